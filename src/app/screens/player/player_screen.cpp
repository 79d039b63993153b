#include "screens/player/player_screen.h"

#include "l10n.h"
#include "screens/player/player_info_panel.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_status.h"
#include "screens/player/tracks_dialog.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/theme.h"
#include "widgets/controls/update_gate.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// QT_LOGGING_RULES="corvel.playback.debug=true" logs where each item starts to play and where
// it ends (by its index in the list, never by its address: that carries the credentials).
Q_LOGGING_CATEGORY(lcPlayback, "corvel.playback", QtInfoMsg)

constexpr auto kProgressBeyondFailure = 1s;
// A movie or episode whose playback ends closer than this to its length has really ended
// (containers round their length, and the last frame starts before it).
constexpr auto kEndTolerance = 5s;
// Room between the subtitles and the controls under them.
constexpr int kSubtitleGap = 16;

// Keeps the failover probe and the reopen after it alive while the screen may go away.
QCoro::Task<> probeThenReopen(QPointer<PlayerScreen> screen, std::shared_ptr<XtreamApi> api,
                              std::function<void()> reopen)
{
    if (api)
        co_await api->probe();
    if (screen)
        reopen();
}

PlayerScreen::EngineFactory& defaultEngineFactory()
{
    static PlayerScreen::EngineFactory factory;
    return factory;
}

} // namespace

void PlayerScreen::setDefaultEngineFactory(EngineFactory factory)
{
    defaultEngineFactory() = std::move(factory);
}

PlayerScreen::PlayerScreen(AppContext context, QList<PlayItem> items, int index, bool live,
                           std::optional<Duration> start, Options options, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_items(std::move(items))
    , m_live(live)
    , m_start(start)
    , m_options(std::move(options))
{
    if (!m_context.settings) {
        m_ownSettings = std::make_unique<Settings>();
        m_context.settings = m_ownSettings.get();
    }
    Q_ASSERT(!m_items.isEmpty());
    if (m_items.isEmpty())
        m_items.append(PlayItem{});
    m_index = std::clamp(index, 0, int(m_items.size()) - 1);

    setObjectName(QStringLiteral("player"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    // Arrows are the screen's own keys (zapping, seeking, reaching the controls): the
    // window's key map offers them here before moving the focus.
    setProperty("remoteOwnArrows", true);

    // Always the dark variant of the current palette's theme, on black.
    const Theme dark = buildTheme(AppPalette::byId(m_context.settings ? m_context.settings->paletteId() : QString()), true);
    QPalette pal = dark.palette;
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    const QString lang = language();
    m_status = new PlayerStatusLayer(Tr::tr(lang, QStringLiteral("reconnecting")), this);
    m_errorBox = new PlayerErrorBox(Tr::tr(lang, QStringLiteral("playError")), Tr::tr(lang, QStringLiteral("retry")), this);
    connect(m_errorBox, &PlayerErrorBox::retryRequested, this, [this] { retryNow(); });

    m_overlay = new PlayerOverlay(this);
    m_overlayOpacity = new QGraphicsOpacityEffect(m_overlay);
    m_overlayOpacity->setOpacity(1.0);
    m_overlay->setGraphicsEffect(m_overlayOpacity);
    m_overlayFade = new QPropertyAnimation(m_overlayOpacity, "opacity", this);
    m_overlayFade->setEasingCurve(QEasingCurve::Linear);
    connect(m_overlayFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_overlayShown) {
            m_overlay->hide();
            applySubtitleStyle();
        }
    });

    m_infoPanel = new PlayerInfoPanel(lang, this);

    m_saveTimer = makeTimer(false);
    m_overlayTimer = makeTimer(true);
    m_stallTimer = makeTimer(true);
    m_retryTimer = makeTimer(true);
    // A reconnection waits its whole delay: a coarse timer may end up to 5 % early.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    m_infoTimer = makeTimer(false);
    m_ringTimer = makeTimer(true);
    m_pictureGrace = makeTimer(true);
    connect(m_ringTimer, &QTimer::timeout, this, [this] { refreshState(); });
    connect(m_pictureGrace, &QTimer::timeout, this, [this] { onPictureShown(); });
    connect(m_saveTimer, &QTimer::timeout, this, [this] { storeProgress(); });
    connect(m_overlayTimer, &QTimer::timeout, this, [this] {
        // The item's name stays until its picture is there (the countdown starts again then).
        if (!m_awaitingPicture)
            hideOverlay();
    });
    connect(m_stallTimer, &QTimer::timeout, this, [this] { onFailure(); });
    connect(m_infoTimer, &QTimer::timeout, this, [this] { pollInfo(); });
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (!isMounted() || !m_reconnecting)
            return;
        ++m_attempts;
        const std::optional<Duration> restart = m_retryRestart;
        QPointer<PlayerScreen> self(this);
        // The probe may move the playlist to a backup server; the reopen then goes
        // through rebase onto it. It never fails.
        probeThenReopen(self, m_context.state ? m_context.state->api() : nullptr, [self, restart] {
            if (self && self->isMounted() && self->m_reconnecting)
                self->openStream(restart, true);
        });
    });

    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &PlayerScreen::onFocusChanged);
    layoutLayers();
    refreshState();
}

PlayerScreen::~PlayerScreen()
{
    disconnect(m_focusConnection);
    dispose();
}

QTimer* PlayerScreen::makeTimer(bool singleShot)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(singleShot);
    return timer;
}

QString PlayerScreen::language() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

std::optional<PlayerScreen::Duration> PlayerScreen::retryDelay() const
{
    if (!m_retryTimer->isActive())
        return std::nullopt;
    return Duration(m_retryTimer->interval());
}

std::optional<PlayerScreen::Duration> PlayerScreen::stallDelay() const
{
    if (!m_stallTimer->isActive())
        return std::nullopt;
    return Duration(m_stallTimer->interval());
}

bool PlayerScreen::overlayTimerActive() const
{
    return m_overlayTimer->isActive();
}

QWidget* PlayerScreen::focusHandle(const QString& name) const
{
    if (name == QLatin1String("player"))
        return const_cast<PlayerScreen*>(this);
    return m_overlay->handle(name);
}

SubtitleStyle PlayerScreen::subtitleStyle() const
{
    SubtitleStyle style;
    style.fontSize = 32.0 * (m_context.settings ? m_context.settings->subtitleScale() : 1.0);
    // While the controls show (also while they fade out), the subtitles go above them.
    if (m_overlay && (m_overlayShown || m_overlay->isVisible()))
        style.bottomMargin = m_overlay->controlsHeight() + kSubtitleGap;
    return style;
}

void PlayerScreen::applySubtitleStyle()
{
    if (m_engine && !m_disposed)
        m_engine->view(m_fit, subtitleStyle());
}

// ---------------------------------------------------------------------------------------
// Start and end

void PlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_startedOnce) {
        m_startedOnce = true;
        startPlayback();
    }
}

void PlayerScreen::startPlayback()
{
    UpdateGate::playerOpen()->add(1);

    // The engine choice and the outside player belong to other platforms: everything
    // plays here, whatever the settings hold.
    if (m_context.settings)
        (void)(m_live ? m_context.settings->engine() : m_context.settings->engineVod());
    m_external = false;

    if (m_options.engineFactory)
        m_engine = m_options.engineFactory(*m_context.settings, m_live);
    else if (defaultEngineFactory())
        m_engine = defaultEngineFactory()(*m_context.settings, m_live);
    else
        m_engine = PlaybackEngine::create(*m_context.settings, m_live, m_context.services.awakeLock);
    if (!m_engine) {
        m_failed = true;
        refreshState();
        return;
    }
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::errorOccurred, this, [this] { onFailure(); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::changed, this, [this] { onEngineChange(); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::inputEnded, this, [this] { onStreamEnd(false); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::ended, this, [this] { onStreamEnd(true); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::pictureShown, this, [this] { onPictureShown(); }));

    m_view = m_engine->view(m_fit, subtitleStyle());
    if (m_view && !m_view->parent()) {
        // The first OpenGL view of a window makes the toolkit create the window anew, with
        // an OpenGL surface; the new one is not the active window, and no widget would have
        // the keys (in the player, nor on the page it returns to). It is made active again.
        if (QWidget* top = window(); top != this && top->isActiveWindow()) {
            m_activeWindow = top;
            top->installEventFilter(this);
        }
    }
    if (m_view) {
        m_view->setParent(this);
        m_view->setMouseTracking(true);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->lower();
        m_view->show();
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, [this] { applySubtitleStyle(); });
    layoutLayers();

    m_saveTimer->start(m_options.timings.saveEvery);
    setFocus(Qt::OtherFocusReason);
    openStream(m_start);
}

bool PlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_activeWindow && event->type() == QEvent::WinIdChange && m_activeWindow->internalWinId()) {
        QPointer<QWidget> top = m_activeWindow;
        // Once the new window is shown.
        QTimer::singleShot(0, this, [top] {
            if (top && top->isVisible() && !top->isActiveWindow())
                top->activateWindow();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerScreen::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_activeWindow)
        m_activeWindow->removeEventFilter(this);
    if (m_startedOnce)
        UpdateGate::playerOpen()->add(-1);

    for (QTimer* timer : {m_overlayTimer, m_saveTimer, m_retryTimer, m_stallTimer, m_infoTimer, m_ringTimer, m_pictureGrace})
        timer->stop();
    // Read now from the engine that is still alive; stored once the screen has gone.
    if (m_engine) {
        const QString key = item().progressKey;
        if (!key.isEmpty() && m_context.state) {
            const Duration position = m_engine->position();
            const Duration duration = m_engine->duration();
            QPointer<AppState> state(m_context.state);
            QTimer::singleShot(0, m_context.state, [state, key, position, duration] {
                if (state)
                    state->saveProgress(key, position, duration);
            });
        }
    }
    for (const QMetaObject::Connection& c : std::as_const(m_subs))
        disconnect(c);
    m_subs.clear();
    if (m_tracks)
        m_tracks->done();
    if (m_engine)
        m_engine->dispose();
}

// ---------------------------------------------------------------------------------------
// Playback

void PlayerScreen::openStream(std::optional<Duration> start, bool isRetry)
{
    if (!isMounted() || !m_engine)
        return;
    m_retryTimer->stop();
    m_failed = false;
    if (!isRetry) {
        m_attempts = 0;
        m_reconnecting = false;
        m_resumeAt = start.value_or(Duration{0});
    } else {
        // The reopened stream counts its position from where it starts; progress past
        // the failure is measured from there (a live channel starts again at zero).
        m_failedAt = start.value_or(Duration{0});
    }
    m_started = false;
    // Until the picture comes, the overlay keeps the item's name up; the ring joins it when
    // the wait goes on.
    m_awaitingPicture = true;
    m_ringTimer->start(m_options.timings.ringAfter);
    m_pictureGrace->stop();
    // Each open gets its own stall watchdog: the next change event starts it when the
    // engine buffers (an earlier item's or attempt's watchdog does not carry over).
    m_stallTimer->stop();
    m_wasBuffering = false;
    m_streamEnded = false;

    // A catalogue stream opens at its address on the server in use now; an address given as
    // it is was formed on one of the playlist's servers and moves onto that one.
    const std::shared_ptr<XtreamApi> api = m_context.state ? m_context.state->api() : nullptr;
    const QString url = item().url;
    QString address = url;
    if (item().ref)
        address = api ? api->resolve(*item().ref) : QString();
    else if (api && !PlaybackEngine::isLocalFile(url))
        address = api->rebase(url);
    const std::optional<SavedItem> saved = item().saved;
    m_engine->open(address, start);
    if (!isMounted())
        return;
    if (!isRetry && saved && m_context.state)
        m_context.state->addRecent(*saved);
    refreshState();
    showOverlay();
}

void PlayerScreen::onEngineChange()
{
    if (!isMounted() || !m_engine)
        return;
    const bool buffering = m_engine->buffering();
    if (buffering != m_wasBuffering) {
        m_wasBuffering = buffering;
        m_stallTimer->stop();
        if (buffering)
            m_stallTimer->start(m_started ? m_options.timings.stallAfterStart : m_options.timings.stallBeforeStart);
    }
    const Duration position = m_engine->position();
    if (!buffering && position > Duration{0}) {
        if (!m_started) {
            matchFrameRate();
            m_started = true;
            if (m_awaitingPicture)
                m_pictureGrace->start(m_options.timings.pictureGrace);
            qCDebug(lcPlayback, "playing item %d from %lld ms", m_index, qlonglong(position.count()));
        }
        m_resumeAt = position;
        // What is still buffered after the stream ended plays on without ending anything.
        if ((m_failed || m_reconnecting) && !m_streamEnded && position > m_failedAt + kProgressBeyondFailure) {
            m_retryTimer->stop();
            m_failed = false;
            m_reconnecting = false;
            m_attempts = 0;
        }
    }
    refreshState();
}

void PlayerScreen::onFailure()
{
    if (!isMounted() || m_failed || !m_engine)
        return;
    m_stallTimer->stop();
    m_failedAt = m_engine->position();
    if (m_attempts < 5) {
        m_retryRestart = restartAt();
        m_reconnecting = true;
        m_retryTimer->stop();
        m_retryTimer->start(m_options.timings.retryStep * (2 * m_attempts + 2));
    } else {
        m_reconnecting = false;
        m_failed = true;
        m_awaitingPicture = false;
        m_ringTimer->stop();
        m_pictureGrace->stop();
    }
    refreshState();
}

void PlayerScreen::onPictureShown()
{
    if (!isMounted() || !m_awaitingPicture)
        return;
    m_awaitingPicture = false;
    m_ringTimer->stop();
    m_pictureGrace->stop();
    // The overlay's countdown runs from the picture (unless the user keeps it busy).
    if (m_overlayShown && !m_overlayTimer->isActive() && !m_tracks)
        m_overlayTimer->start(m_options.timings.overlayHide);
    refreshState();
}

void PlayerScreen::onStreamEnd(bool playbackEnded)
{
    if (!isMounted() || !m_engine || m_streamEnded)
        return;
    if (!m_live) {
        // A file's input ends normally once it is read; only where playback stops counts.
        if (!playbackEnded)
            return;
        const Duration duration = m_engine->duration();
        if (duration <= Duration{0} || m_engine->position() + kEndTolerance >= duration) {
            qCDebug(lcPlayback, "item %d ended at %lld ms", m_index, qlonglong(m_engine->position().count()));
            return;  // the real end: the last frame stays
        }
    }
    m_streamEnded = true;
    onFailure();
}

std::optional<PlayerScreen::Duration> PlayerScreen::restartAt() const
{
    if (m_live)
        return std::nullopt;
    if (m_engine && m_engine->position() > Duration{0})
        return m_engine->position();
    if (m_resumeAt > Duration{0})
        return m_resumeAt;
    return std::nullopt;
}

void PlayerScreen::retryNow()
{
    openStream(restartAt());
}

void PlayerScreen::matchFrameRate()
{
    // Display refresh-rate matching belongs to other platforms: the setting is read and
    // the display mode stays as it is.
    if (m_context.settings)
        (void)m_context.settings->frameRate();
}

void PlayerScreen::storeProgress(bool deferred)
{
    const QString key = item().progressKey;
    if (key.isEmpty() || !m_engine || !m_context.state)
        return;
    const Duration position = m_engine->position();
    const Duration duration = m_engine->duration();
    if (!deferred) {
        m_context.state->saveProgress(key, position, duration);
        return;
    }
    QPointer<AppState> state(m_context.state);
    QTimer::singleShot(0, m_context.state, [state, key, position, duration] {
        if (state)
            state->saveProgress(key, position, duration);
    });
}

void PlayerScreen::stepItem(int delta)
{
    const int count = int(m_items.size());
    if (count <= 1 || !isMounted())
        return;
    storeProgress();
    m_index = ((m_index + delta) % count + count) % count;
    openStream();
}

void PlayerScreen::seekBySeconds(int seconds)
{
    seekBy(Duration(qint64(seconds) * 1000));
}

void PlayerScreen::seekBy(Duration delta)
{
    if (!m_engine || !isMounted())
        return;
    Duration target = m_engine->position() + delta;
    if (target < Duration{0})
        target = Duration{0};
    const Duration duration = m_engine->duration();
    if (duration > Duration{0} && target > duration)
        target = duration;
    m_engine->seek(target);
    showOverlay();
}

// ---------------------------------------------------------------------------------------
// Overlay

void PlayerScreen::showOverlay()
{
    if (!isMounted())
        return;
    m_overlayTimer->stop();
    if (!m_overlayShown) {
        m_overlayShown = true;
        setOverlayVisible(true);
        refreshState();
    }
    // The overlay stays while the tracks dialog is open.
    if (!m_tracks)
        m_overlayTimer->start(m_options.timings.overlayHide);
}

void PlayerScreen::hideOverlay()
{
    m_overlayTimer->stop();
    if (!isMounted())
        return;
    if (m_overlayShown) {
        m_overlayShown = false;
        setOverlayVisible(false);
    }
    setFocus(Qt::OtherFocusReason);
    refreshState();
}

void PlayerScreen::setOverlayVisible(bool shown)
{
    // The pointer hides over the picture with the overlay; moving it brings both back.
    if (shown)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
    m_overlay->setInteractive(shown);
    m_overlayFade->stop();
    const int fade = int(m_options.timings.fade.count());
    if (shown) {
        m_overlay->show();
        m_overlay->raise();
        if (m_infoPanel->isVisible())
            m_infoPanel->raise();
    }
    if (fade <= 0 || !isVisible()) {
        m_overlayOpacity->setOpacity(shown ? 1.0 : 0.0);
        m_overlay->setVisible(shown);
        applySubtitleStyle();
        return;
    }
    if (shown)
        applySubtitleStyle();
    m_overlayFade->setDuration(fade);
    m_overlayFade->setStartValue(m_overlayOpacity->opacity());
    m_overlayFade->setEndValue(shown ? 1.0 : 0.0);
    m_overlayFade->start();
}

void PlayerScreen::focusControl(const QString& handle)
{
    showOverlay();
    QPointer<PlayerScreen> self(this);
    // After the next frame, so that a control that was hidden exists again.
    QTimer::singleShot(0, this, [self, handle] {
        if (!self || !self->isMounted() || !self->m_overlayShown)
            return;
        if (QWidget* target = self->focusHandle(handle); target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void PlayerScreen::onFocusChanged(QWidget*, QWidget* now)
{
    if (m_disposed)
        return;
    const bool inOverlay = now && m_overlay->isAncestorOf(now);
    if (inOverlay != m_overlayFocused)
        m_overlayFocused = inOverlay;
    // Moving between the controls is interaction: the overlay stays.
    if (inOverlay && m_overlayShown)
        showOverlay();
}

void PlayerScreen::cycleFitMode()
{
    switch (m_fit) {
    case VideoFit::Contain: m_fit = VideoFit::Cover; break;
    case VideoFit::Cover: m_fit = VideoFit::Fill; break;
    case VideoFit::Fill: m_fit = VideoFit::Contain; break;
    }
    applySubtitleStyle();
    refreshState();
    showOverlay();
}

bool PlayerScreen::hasTrackChoices() const
{
    if (!m_engine)
        return false;
    return m_engine->audioTracks().size() >= 2 || !m_engine->subtitleTracks().isEmpty();
}

void PlayerScreen::showTracks()
{
    if (!isMounted())
        return;
    m_overlayTimer->stop();
    if (!m_engine || m_tracks)
        return;
    if (m_engine->audioTracks().size() < 2 && m_engine->subtitleTracks().isEmpty()) {
        showOverlay();
        return;
    }
    m_tracks = new TracksDialog(m_engine.get(), m_context.settings, language(), this);
    connect(m_tracks, &TracksDialog::finished, this, [this] {
        m_tracks = nullptr;
        if (isMounted()) {
            showOverlay();
            if (!focusWidget() || !isAncestorOf(focusWidget()))
                setFocus(Qt::OtherFocusReason);
        }
    });
    m_tracks->open();
}

void PlayerScreen::toggleInfo()
{
    m_infoTimer->stop();
    ++m_infoGeneration;
    if (m_showInfo) {
        m_showInfo = false;
        m_infoPanel->hide();
        refreshState();
        return;
    }
    if (!isMounted())
        return;
    m_showInfo = true;
    // The verdict judges what the polls from now on measure.
    m_infoPanel->resetHealth();
    m_infoPanel->setInfo(m_info, m_engine && m_engine->buffering(), false);
    m_infoPanel->show();
    m_infoPanel->raise();
    layoutLayers();
    refreshState();
    pollInfo();
    m_infoTimer->start(m_options.timings.infoPoll);
}

void PlayerScreen::pollInfo()
{
    if (!m_engine || !m_showInfo)
        return;
    QPointer<PlayerScreen> self(this);
    const quint64 generation = m_infoGeneration;
    auto poll = [](QPointer<PlayerScreen> self, PlaybackEngine* engine, quint64 generation) -> QCoro::Task<> {
        QVariantMap info;
        try {
            info = co_await engine->streamInfo();
        } catch (...) {
            info.clear();
        }
        if (!self || !self->isMounted() || !self->m_showInfo || self->m_infoGeneration != generation)
            co_return;
        self->m_info = info;
        self->m_infoPanel->setInfo(info, self->m_engine && self->m_engine->buffering());
        self->layoutLayers();
        emit self->stateChanged();
    };
    poll(self, m_engine.get(), generation);
}

// ---------------------------------------------------------------------------------------
// Keys, pointer, closing

bool PlayerScreen::onKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isMounted())
        return false;
    const int key = event->key();
    QWidget* focused = QApplication::focusWidget();
    if (m_overlayShown && focused && focused != this && isAncestorOf(focused)) {
        if (key == Qt::Key_Escape) {
            hideOverlay();
            return true;
        }
        showOverlay();
        return false;
    }

    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_ChannelUp:
        if (m_live)
            stepItem(-1);
        else
            focusControl(QStringLiteral("top"));
        return true;
    case Qt::Key_Down:
    case Qt::Key_ChannelDown:
        if (m_live)
            stepItem(1);
        else
            focusControl(QStringLiteral("play"));
        return true;
    case Qt::Key_Menu:
    case Qt::Key_Info:
    case Qt::Key_T:
        showTracks();
        return true;
    case Qt::Key_Left:
    case Qt::Key_AudioRewind:
        if (m_live)
            showOverlay();
        else
            seekBySeconds(-10);
        return true;
    case Qt::Key_Right:
    case Qt::Key_AudioForward:
        if (m_live)
            showOverlay();
        else
            seekBySeconds(10);
        return true;
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusControl(QStringLiteral("play"));
        return true;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        if (m_engine)
            m_engine->playOrPause();
        showOverlay();
        return true;
    case Qt::Key_MediaNext:
        stepItem(1);
        return true;
    case Qt::Key_MediaPrevious:
        stepItem(-1);
        return true;
    case Qt::Key_Escape:
        requestClose();
        return true;
    default:
        return false;
    }
}

void PlayerScreen::keyPressEvent(QKeyEvent* event)
{
    if (onKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool PlayerScreen::closeRefused() const
{
    return m_showInfo || (m_overlayShown && m_overlayFocused);
}

bool PlayerScreen::handleBack()
{
    if (m_tracks) {
        m_tracks->done();
        return true;
    }
    if (!closeRefused())
        return false;
    if (m_showInfo)
        toggleInfo();
    else
        hideOverlay();
    return true;
}

void PlayerScreen::requestClose()
{
    if (handleBack() || m_disposed)
        return;
    dispose();
    emit closeRequested();
    if (m_context.navigator)
        m_context.navigator->remove(this);
}

void PlayerScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isMounted()) {
        if (m_overlayShown) {
            // Hide without moving the focus.
            m_overlayTimer->stop();
            m_overlayShown = false;
            setOverlayVisible(false);
            refreshState();
        } else {
            showOverlay();
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PlayerScreen::mouseMoveEvent(QMouseEvent* event)
{
    showOverlay();
    QWidget::mouseMoveEvent(event);
}

void PlayerScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isMounted()) {
        emit fullScreenToggleRequested();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void PlayerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void PlayerScreen::layoutLayers()
{
    const QRect all = rect();
    if (m_view)
        m_view->setGeometry(all);
    m_status->setGeometry(all);
    m_errorBox->setGeometry(all);
    m_overlay->setGeometry(all);
    if (m_tracks)
        m_tracks->setGeometry(all);
    // The verdict wraps: the panel's height is the one its layout needs at its width.
    const int panelHeight = m_infoPanel->hasHeightForWidth() ? m_infoPanel->heightForWidth(360)
                                                             : m_infoPanel->sizeHint().height();
    const int x = isRightToLeft() ? width() - 24 - 360 : 24;
    m_infoPanel->setGeometry(x, 80, 360, panelHeight);

    if (m_view)
        m_view->lower();
    m_status->raise();
    m_errorBox->raise();
    m_overlay->raise();
    m_infoPanel->raise();
    if (m_tracks)
        m_tracks->raise();
}

void PlayerScreen::refreshState()
{
    if (m_disposed)
        return;
    const bool buffering = m_engine && m_engine->buffering();
    // Before the first picture the ring waits a moment (a quick picture needs none), then
    // stays until the picture; after it, the ring follows the engine's buffering.
    const bool waiting = m_awaitingPicture ? !m_ringTimer->isActive() : buffering;
    if (m_reconnecting)
        m_status->setMode(PlayerStatusLayer::Mode::Reconnecting);
    else if (waiting && !m_failed)
        m_status->setMode(PlayerStatusLayer::Mode::Buffering);
    else
        m_status->setMode(PlayerStatusLayer::Mode::None);
    m_errorBox->setVisible(m_failed);
    m_overlay->refresh();
    emit stateChanged();
}
