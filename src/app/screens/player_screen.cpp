/*
 * Plays the items of a list through one engine and tries to keep each one running. The first show
 * builds the engine and _open() loads an item; the engine's signals then come back through
 * _onEngineChange() and _onFailure(), which maintain the started, reconnecting and failed flags
 * and the attempt count. A failure arms the retry timer, which probes the server and reopens,
 * until progress clears the flags or the attempts run out. _update() turns the flags into what the
 * layers show. dispose() ends it all, and callbacks that arrive later stop at the _mounted() test.
 */
#include "screens/player_screen.h"

#include "l10n.h"
#include "screens/player_info_panel.h"
#include "screens/player_overlay.h"
#include "screens/player_status.h"
#include "screens/tracks_dialog.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/theme.h"
#include "widgets/update_gate.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// How far playback must get beyond the failure point before a reconnection counts as successful.
// After a failure at 60 s, a position of 61 s still belongs to the attempt and 61.1 s ends it.
constexpr auto kProgressBeyondFailure = 1s;

// Keeps the failover probe and the reopen after it alive while the screen may go away.
QCoro::Task<> probeThenReopen(QPointer<PlayerScreen> screen, std::shared_ptr<XtreamApi> api,
                              std::function<void()> reopen)
{
    // Without an api the reopen runs at once. The parameters are taken by value so that the
    // coroutine holds them across the wait, and the screen is tested only afterwards because it
    // can be destroyed meanwhile.
    if (api)
        co_await api->probe();
    if (screen)
        reopen();
}

PlayerScreen::EngineFactory& defaultEngineFactory()
{
    // Created on first use and shared by all player screens. It is read when a screen starts, so a
    // change affects players started later and not a running one.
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
        // From here on m_context.settings is set, which _start() relies on when it dereferences
        // the pointer. These defaults live as long as the screen.
        m_ownSettings = std::make_unique<Settings>();
        m_context.settings = m_ownSettings.get();
    }
    // A debug build stops here on an empty list. A release build goes on with one blank item, so
    // that item() has something to return.
    Q_ASSERT(!m_items.isEmpty());
    if (m_items.isEmpty())
        m_items.append(PlayItem{});
    // With five items, an index of 9 becomes 4 and -1 becomes 0. The list must not be empty at
    // this point, or the upper bound would fall below the lower one.
    _index = std::clamp(index, 0, int(m_items.size()) - 1);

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
    connect(m_errorBox, &PlayerErrorBox::retryRequested, this, [this] { _retry(); });

    m_overlay = new PlayerOverlay(this);
    m_overlayOpacity = new QGraphicsOpacityEffect(m_overlay);
    m_overlayOpacity->setOpacity(1.0);
    m_overlay->setGraphicsEffect(m_overlayOpacity);
    m_overlayFade = new QPropertyAnimation(m_overlayOpacity, "opacity", this);
    m_overlayFade->setEasingCurve(QEasingCurve::Linear);
    // The signal follows a fade in as well as a fade out, so the flag decides. The overlay has to
    // stay visible until its fade out is over.
    connect(m_overlayFade, &QPropertyAnimation::finished, this, [this] {
        if (!_overlayShown)
            m_overlay->hide();
    });

    m_infoPanel = new PlayerInfoPanel(lang, this);

    _saveTimer = _timer(false);
    _overlayTimer = _timer(true);
    _stallTimer = _timer(true);
    _retryTimer = _timer(true);
    _infoTimer = _timer(false);
    connect(_saveTimer, &QTimer::timeout, this, [this] { _saveProgress(); });
    connect(_overlayTimer, &QTimer::timeout, this, [this] { _hideOverlay(); });
    // Buffering that outlasts its limit is handled exactly like an error reported by the engine.
    connect(_stallTimer, &QTimer::timeout, this, [this] { _onFailure(); });
    connect(_infoTimer, &QTimer::timeout, this, [this] { _pollInfo(); });
    connect(_retryTimer, &QTimer::timeout, this, [this] {
        if (!_mounted() || !_reconnecting)
            return;
        // Counted before the probe, so that if this attempt fails too, the next delay is already
        // the longer one.
        ++_attempts;
        // Copied now, because another failure during the probe can overwrite the member.
        const std::optional<Duration> restart = m_retryRestart;
        QPointer<PlayerScreen> self(this);
        // The probe may move the playlist to a backup server; the reopen then goes
        // through rebase onto it. It never fails.
        probeThenReopen(self, m_context.state ? m_context.state->api() : nullptr, [self, restart] {
            // Tested again after the wait: if the user has closed the player or zapped to another
            // item meanwhile, _reconnecting is off or the screen is disposed, and a late reopen
            // would disturb the new state.
            if (self && self->_mounted() && self->_reconnecting)
                self->_open(restart, true);
        });
    });

    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &PlayerScreen::_onFocusChanged);
    _layoutLayers();
    _update();
}

PlayerScreen::~PlayerScreen()
{
    // The signal comes from the application and outlives the screen's members. QWidget destroys
    // the child widgets after those members are gone, and a focus change at that time must not
    // reach the slot.
    disconnect(m_focusConnection);
    dispose();
}

QTimer* PlayerScreen::_timer(bool singleShot)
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
    if (!_retryTimer->isActive())
        return std::nullopt;
    // This is the whole delay the timer was started with, not the time left.
    return Duration(_retryTimer->interval());
}

std::optional<PlayerScreen::Duration> PlayerScreen::stallDelay() const
{
    if (!_stallTimer->isActive())
        return std::nullopt;
    return Duration(_stallTimer->interval());
}

bool PlayerScreen::overlayTimerActive() const
{
    return _overlayTimer->isActive();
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
    return style;
}

// ---------------------------------------------------------------------------------------
// Start and end

void PlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets this event each time it is shown. Without the flag a second show would build
    // another engine and raise the player count in UpdateGate again.
    if (!m_startedOnce) {
        m_startedOnce = true;
        _start();
    }
}

void PlayerScreen::_start()
{
    // Balanced by the -1 in dispose(), which is skipped for a screen that was never shown.
    UpdateGate::playerOpen()->add(1);

    // The engine choice and the outside player belong to other platforms: everything
    // plays here, whatever the settings hold.
    if (m_context.settings)
        (void)(m_live ? m_context.settings->engine() : m_context.settings->engineVod());
    _external = false;

    // The screen's own factory comes before the shared default, and the built-in engine is used
    // when neither is set.
    if (m_options.engineFactory)
        _engine = m_options.engineFactory(*m_context.settings, m_live);
    else if (defaultEngineFactory())
        _engine = defaultEngineFactory()(*m_context.settings, m_live);
    else
        _engine = PlaybackEngine::create(*m_context.settings, m_live, m_context.services.awakeLock);
    // With no engine the error box appears at once, and neither the save timer nor an item is
    // started.
    if (!_engine) {
        _failed = true;
        _update();
        return;
    }
    // Both connections are kept in a list so that dispose() can cut them before it shuts the
    // engine down.
    _subs.append(connect(_engine.get(), &PlaybackEngine::errorOccurred, this, [this] { _onFailure(); }));
    _subs.append(connect(_engine.get(), &PlaybackEngine::changed, this, [this] { _onEngineChange(); }));

    m_view = _engine->view(_fit, subtitleStyle());
    if (m_view) {
        m_view->setParent(this);
        // With tracking on, moves without a pressed button are delivered too; those the view
        // leaves unhandled go on to the screen and bring up the overlay.
        m_view->setMouseTracking(true);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->lower();
        m_view->show();
    }
    if (m_context.settings) {
        connect(m_context.settings, &Settings::changed, this, [this] {
            // view() is called for its arguments here: it hands the engine the present fit and
            // subtitle size after a settings change.
            if (_engine && !m_disposed)
                _engine->view(_fit, subtitleStyle());
        });
    }
    _layoutLayers();

    _saveTimer->start(m_options.timings.saveEvery);
    setFocus(Qt::OtherFocusReason);
    _open(m_start);
}

void PlayerScreen::dispose()
{
    if (m_disposed)
        return;
    // Set before anything else, so that whatever the steps below trigger, such as the dialog's
    // finished() handler, already finds the screen closed.
    m_disposed = true;
    if (m_startedOnce)
        UpdateGate::playerOpen()->add(-1);

    for (QTimer* timer : {_overlayTimer, _saveTimer, _retryTimer, _stallTimer, _infoTimer})
        timer->stop();
    // Read now from the engine that is still alive; stored once the screen has gone.
    if (_engine) {
        const QString key = item().progressKey;
        if (!key.isEmpty() && m_context.state) {
            const Duration position = _engine->position();
            const Duration duration = _engine->duration();
            QPointer<AppState> state(m_context.state);
            // The state is the timer's context object, not the screen: a call bound to the screen
            // would be dropped when the screen is destroyed, and the last position would be lost.
            QTimer::singleShot(0, m_context.state, [state, key, position, duration] {
                if (state)
                    state->saveProgress(key, position, duration);
            });
        }
    }
    // Cut first, so that a signal sent while the engine shuts down is not taken for a change or a
    // failure.
    for (const QMetaObject::Connection& c : std::as_const(_subs))
        disconnect(c);
    _subs.clear();
    if (m_tracks)
        m_tracks->done();
    if (_engine)
        _engine->dispose();
}

// ---------------------------------------------------------------------------------------
// Playback

void PlayerScreen::_open(std::optional<Duration> start, bool isRetry)
{
    if (!_mounted() || !_engine)
        return;
    // A pending retry belongs to the previous open and would otherwise replace the stream opened
    // now.
    _retryTimer->stop();
    _failed = false;
    // A new item or the Retry button starts with a clean count. An automatic retry keeps the count
    // and the reconnecting flag, so the delays go on growing and the status stays up until there
    // is real progress.
    if (!isRetry) {
        _attempts = 0;
        _reconnecting = false;
        _resumeAt = start.value_or(Duration{0});
    } else {
        // The reopened stream counts its position from where it starts; progress past
        // the failure is measured from there (a live channel starts again at zero).
        _failedAt = start.value_or(Duration{0});
    }
    _started = false;
    // Each open gets its own stall watchdog: the next change event starts it when the
    // engine buffers (an earlier item's or attempt's watchdog does not carry over).
    _stallTimer->stop();
    _wasBuffering = false;

    const QString url = item().url;
    QString address = url;
    // Local files keep their path. Network addresses are rebased on each open, which is how a
    // retry picks up a server change made by the probe.
    if (!PlaybackEngine::isLocalFile(url)) {
        if (m_context.state && m_context.state->api())
            address = m_context.state->api()->rebase(url);
    }
    const std::optional<SavedItem> saved = item().saved;
    _engine->open(address, start);
    // If a signal raised during open() has led to the player being closed, nothing more may be
    // recorded or shown.
    if (!_mounted())
        return;
    // Retries do not add the item to the recents again.
    if (!isRetry && saved && m_context.state)
        m_context.state->addRecent(*saved);
    _update();
    _showOverlay();
}

void PlayerScreen::_onEngineChange()
{
    if (!_mounted() || !_engine)
        return;
    const bool buffering = _engine->buffering();
    // Only a switch between buffering and playing touches the watchdog. Restarting it on each
    // change event would let a stalled stream that still sends events run on without limit. The
    // default limit is 45 s before the first position and 15 s after it.
    if (buffering != _wasBuffering) {
        _wasBuffering = buffering;
        _stallTimer->stop();
        if (buffering)
            _stallTimer->start(_started ? m_options.timings.stallAfterStart : m_options.timings.stallBeforeStart);
    }
    const Duration position = _engine->position();
    // Zero or buffering positions are ignored, so that a stream that has just been reopened does
    // not wipe the last good resume point.
    if (!buffering && position > Duration{0}) {
        if (!_started) {
            _matchFrameRate();
            _started = true;
        }
        _resumeAt = position;
        // A live retry has _failedAt at zero, so it recovers once it has played for more than a
        // second. Clearing the count makes the next failure start again with the shortest delay.
        if ((_failed || _reconnecting) && position > _failedAt + kProgressBeyondFailure) {
            _retryTimer->stop();
            _failed = false;
            _reconnecting = false;
            _attempts = 0;
        }
    }
    _update();
}

void PlayerScreen::_onFailure()
{
    // After giving up, further errors are ignored until a new open clears _failed. Errors during a
    // reconnection do pass: they restart the wait without using up an attempt, since the count
    // rises only when the timer fires.
    if (!_mounted() || _failed || !_engine)
        return;
    _stallTimer->stop();
    _failedAt = _engine->position();
    // _attempts is the number of reopens already tried. Counts 0 to 4 wait 2, 4, 6, 8 and 10 s at
    // the default step; a failure with five behind it shows the error box.
    if (_attempts < 5) {
        m_retryRestart = _restartAt();
        _reconnecting = true;
        _retryTimer->stop();
        _retryTimer->start(m_options.timings.retryStep * (2 * _attempts + 2));
    } else {
        _reconnecting = false;
        _failed = true;
    }
    _update();
}

std::optional<PlayerScreen::Duration> PlayerScreen::_restartAt() const
{
    // A live channel has no place to return to and reopens without a start.
    if (m_live)
        return std::nullopt;
    if (_engine && _engine->position() > Duration{0})
        return _engine->position();
    // Covers an engine that reports zero, for instance after a reopen that never played. If
    // playback had reached 300 s, that is still the restart point; if it never began, this is the
    // start first asked for.
    if (_resumeAt > Duration{0})
        return _resumeAt;
    return std::nullopt;
}

void PlayerScreen::_retry()
{
    // Opened as a fresh start, not as a retry, so the user gets the full number of automatic
    // attempts again.
    _open(_restartAt());
}

void PlayerScreen::_matchFrameRate()
{
    // Display refresh-rate matching belongs to other platforms: the setting is read and
    // the display mode stays as it is.
    if (m_context.settings)
        (void)m_context.settings->frameRate();
}

void PlayerScreen::_saveProgress(bool deferred)
{
    // An item without a key has no stored progress.
    const QString key = item().progressKey;
    if (key.isEmpty() || !_engine || !m_context.state)
        return;
    const Duration position = _engine->position();
    const Duration duration = _engine->duration();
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

void PlayerScreen::_step(int delta)
{
    const int count = int(m_items.size());
    if (count <= 1 || !_mounted())
        return;
    // Must come before the index changes, because the key is taken from the current item.
    _saveProgress();
    // Wraps in both directions. With five items, a step of -1 from 0 gives -1, then 4; a step of 1
    // from 4 gives 0. The added count is needed because % keeps the sign of a negative number.
    _index = ((_index + delta) % count + count) % count;
    _open();
}

void PlayerScreen::_seek(int seconds)
{
    _seekBy(Duration(qint64(seconds) * 1000));
}

void PlayerScreen::_seekBy(Duration delta)
{
    if (!_engine || !_mounted())
        return;
    Duration target = _engine->position() + delta;
    // The target is kept within the item: from 4 s, ten seconds back gives 0, and from 95 s of
    // 100, ten forward gives 100. A duration of zero sets no upper limit.
    if (target < Duration{0})
        target = Duration{0};
    const Duration duration = _engine->duration();
    if (duration > Duration{0} && target > duration)
        target = duration;
    _engine->seek(target);
    _showOverlay();
}

// ---------------------------------------------------------------------------------------
// Overlay

void PlayerScreen::_showOverlay()
{
    if (!_mounted())
        return;
    // Restarting the countdown on each call keeps the overlay up while keys or the mouse are in
    // use. The fade and the update run only when it was hidden.
    _overlayTimer->stop();
    if (!_overlayShown) {
        _overlayShown = true;
        _setOverlayVisible(true);
        _update();
    }
    // The overlay stays while the tracks dialog is open.
    if (!m_tracks)
        _overlayTimer->start(m_options.timings.overlayHide);
}

void PlayerScreen::_hideOverlay()
{
    _overlayTimer->stop();
    if (!_mounted())
        return;
    if (_overlayShown) {
        _overlayShown = false;
        _setOverlayVisible(false);
    }
    // Gives the focus back to the screen, so that the keys act as player shortcuts again and not
    // on a hidden control.
    setFocus(Qt::OtherFocusReason);
    _update();
}

void PlayerScreen::_setOverlayVisible(bool shown)
{
    m_overlay->setInteractive(shown);
    m_overlayFade->stop();
    const int fade = int(m_options.timings.fade.count());
    if (shown) {
        m_overlay->show();
        m_overlay->raise();
        // Raising the overlay would otherwise leave it covering the info panel.
        if (m_infoPanel->isVisible())
            m_infoPanel->raise();
    }
    // With no fade time, or while the screen itself is not visible, the final state is set
    // directly.
    if (fade <= 0 || !isVisible()) {
        m_overlayOpacity->setOpacity(shown ? 1.0 : 0.0);
        m_overlay->setVisible(shown);
        return;
    }
    m_overlayFade->setDuration(fade);
    // Starts from the present opacity, so a fade reversed halfway carries on from there without a
    // jump.
    m_overlayFade->setStartValue(m_overlayOpacity->opacity());
    m_overlayFade->setEndValue(shown ? 1.0 : 0.0);
    m_overlayFade->start();
}

void PlayerScreen::_focusControl(const QString& handle)
{
    _showOverlay();
    QPointer<PlayerScreen> self(this);
    // After the next frame, so that a control that was hidden exists again.
    QTimer::singleShot(0, this, [self, handle] {
        if (!self || !self->_mounted() || !self->_overlayShown)
            return;
        // A name without a widget, or a control that is not visible, leaves the focus where it is.
        if (QWidget* target = self->focusHandle(handle); target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void PlayerScreen::_onFocusChanged(QWidget*, QWidget* now)
{
    if (m_disposed)
        return;
    // The signal covers the whole application, so the new widget can be null or lie in another
    // window; both count as outside. _closeRefused() uses the result.
    const bool inOverlay = now && m_overlay->isAncestorOf(now);
    if (inOverlay != _overlayFocused)
        _overlayFocused = inOverlay;
    // Moving between the controls is interaction: the overlay stays.
    if (inOverlay && _overlayShown)
        _showOverlay();
}

void PlayerScreen::_cycleFit()
{
    switch (_fit) {
    case VideoFit::Contain: _fit = VideoFit::Cover; break;
    case VideoFit::Cover: _fit = VideoFit::Fill; break;
    case VideoFit::Fill: _fit = VideoFit::Contain; break;
    }
    if (_engine && !m_disposed)
        _engine->view(_fit, subtitleStyle());
    _update();
    _showOverlay();
}

bool PlayerScreen::_hasTrackChoices() const
{
    if (!_engine)
        return false;
    return _engine->audioTracks().size() >= 2 || !_engine->subtitleTracks().isEmpty();
}

void PlayerScreen::_showTracks()
{
    if (!_mounted())
        return;
    _overlayTimer->stop();
    if (!_engine || m_tracks)
        return;
    // With nothing to choose, the overlay is shown in place of an empty dialog.
    if (_engine->audioTracks().size() < 2 && _engine->subtitleTracks().isEmpty()) {
        _showOverlay();
        return;
    }
    m_tracks = new TracksDialog(_engine.get(), m_context.settings, language(), this);
    connect(m_tracks, &TracksDialog::finished, this, [this] {
        // Cleared by hand because the dialog is deleted only later. While the pointer is still
        // set, _showOverlay() would not start the countdown and the overlay would stay up.
        m_tracks = nullptr;
        if (_mounted()) {
            _showOverlay();
            if (!focusWidget() || !isAncestorOf(focusWidget()))
                setFocus(Qt::OtherFocusReason);
        }
    });
    m_tracks->open();
}

void PlayerScreen::_toggleInfo()
{
    _infoTimer->stop();
    ++m_infoGeneration;
    if (_showInfo) {
        _showInfo = false;
        m_infoPanel->hide();
        _update();
        return;
    }
    if (!_mounted())
        return;
    _showInfo = true;
    // Shows the last known values until the first answer arrives.
    m_infoPanel->setInfo(_info, _engine && _engine->buffering());
    m_infoPanel->show();
    m_infoPanel->raise();
    _layoutLayers();
    _update();
    // Polls at once, since the timer first fires a full interval later.
    _pollInfo();
    _infoTimer->start(m_options.timings.infoPoll);
}

void PlayerScreen::_pollInfo()
{
    if (!_engine || !_showInfo)
        return;
    QPointer<PlayerScreen> self(this);
    const quint64 generation = m_infoGeneration;
    // The lambda captures nothing and takes its data by value: the coroutine can outlive the
    // lambda object, and captures would then be gone when it resumes.
    auto poll = [](QPointer<PlayerScreen> self, PlaybackEngine* engine, quint64 generation) -> QCoro::Task<> {
        QVariantMap info;
        try {
            info = co_await engine->streamInfo();
        } catch (...) {
            // A failed query empties the panel for this round, and the timer asks again.
            info.clear();
        }
        // During the wait the screen may have gone, or the panel may have been closed and
        // reopened. Opened as generation 1, closed as 2 and opened again as 3, the panel drops an
        // answer asked for under 1.
        if (!self || !self->_mounted() || !self->_showInfo || self->m_infoGeneration != generation)
            co_return;
        self->_info = info;
        self->m_infoPanel->setInfo(info, self->_engine && self->_engine->buffering());
        self->_layoutLayers();
        emit self->stateChanged();
    };
    poll(self, _engine.get(), generation);
}

// ---------------------------------------------------------------------------------------
// Keys, pointer, closing

bool PlayerScreen::_onKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || !_mounted())
        return false;
    const int key = event->key();
    QWidget* focused = QApplication::focusWidget();
    // While a control inside the screen has the focus, keys belong to it: the overlay's countdown
    // is renewed and the key is reported as unhandled. Escape is the exception and hides the
    // overlay.
    if (_overlayShown && focused && focused != this && isAncestorOf(focused)) {
        if (key == Qt::Key_Escape) {
            _hideOverlay();
            return true;
        }
        _showOverlay();
        return false;
    }

    switch (key) {
    // For a live channel these keys zap through the list; for other items they move the focus to
    // the controls.
    case Qt::Key_Up:
    case Qt::Key_ChannelUp:
        if (m_live)
            _step(-1);
        else
            _focusControl(QStringLiteral("top"));
        return true;
    case Qt::Key_Down:
    case Qt::Key_ChannelDown:
        if (m_live)
            _step(1);
        else
            _focusControl(QStringLiteral("play"));
        return true;
    case Qt::Key_Menu:
    case Qt::Key_Info:
    case Qt::Key_T:
        _showTracks();
        return true;
    // Live channels are not seeked, so the arrows just show the overlay there; other items jump by
    // ten seconds.
    case Qt::Key_Left:
    case Qt::Key_AudioRewind:
        if (m_live)
            _showOverlay();
        else
            _seek(-10);
        return true;
    case Qt::Key_Right:
    case Qt::Key_AudioForward:
        if (m_live)
            _showOverlay();
        else
            _seek(10);
        return true;
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _focusControl(QStringLiteral("play"));
        return true;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        if (_engine)
            _engine->playOrPause();
        _showOverlay();
        return true;
    case Qt::Key_MediaNext:
        _step(1);
        return true;
    case Qt::Key_MediaPrevious:
        _step(-1);
        return true;
    // Goes through the same steps as Back, so an open info panel is closed first and the player
    // only after that.
    case Qt::Key_Escape:
        _requestClose();
        return true;
    default:
        return false;
    }
}

void PlayerScreen::keyPressEvent(QKeyEvent* event)
{
    if (_onKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool PlayerScreen::_closeRefused() const
{
    return _showInfo || (_overlayShown && _overlayFocused);
}

bool PlayerScreen::handleBack()
{
    // One call undoes one layer: the dialog, then the info panel, then the overlay. False means
    // that nothing was left to close and the caller may leave the player.
    if (m_tracks) {
        m_tracks->done();
        return true;
    }
    if (!_closeRefused())
        return false;
    if (_showInfo)
        _toggleInfo();
    else
        _hideOverlay();
    return true;
}

void PlayerScreen::_requestClose()
{
    // If Back had something to close, that is all this request does. The disposed test keeps
    // closeRequested() from being sent twice.
    if (handleBack() || m_disposed)
        return;
    dispose();
    emit closeRequested();
    // The last step, because the navigator owns the screen: no member is used after it.
    if (m_context.navigator)
        m_context.navigator->remove(this);
}

void PlayerScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _mounted()) {
        if (_overlayShown) {
            // Hide without moving the focus.
            _overlayTimer->stop();
            _overlayShown = false;
            _setOverlayVisible(false);
            _update();
        } else {
            _showOverlay();
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PlayerScreen::mouseMoveEvent(QMouseEvent* event)
{
    _showOverlay();
    QWidget::mouseMoveEvent(event);
}

void PlayerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layoutLayers();
}

void PlayerScreen::_layoutLayers()
{
    const QRect all = rect();
    if (m_view)
        m_view->setGeometry(all);
    m_status->setGeometry(all);
    m_errorBox->setGeometry(all);
    m_overlay->setGeometry(all);
    if (m_tracks)
        m_tracks->setGeometry(all);
    const QSize panel = m_infoPanel->sizeHint();
    // The panel is 360 px wide and 24 px from the leading edge. In a right-to-left window 1280 px
    // wide, x is 896.
    const int x = isRightToLeft() ? width() - 24 - 360 : 24;
    m_infoPanel->setGeometry(x, 80, 360, panel.height());

    // The order sets the stacking: each raise() goes above the ones before, so the tracks dialog
    // ends on top and the picture stays at the bottom.
    if (m_view)
        m_view->lower();
    m_status->raise();
    m_errorBox->raise();
    m_overlay->raise();
    m_infoPanel->raise();
    if (m_tracks)
        m_tracks->raise();
}

void PlayerScreen::_update()
{
    if (m_disposed)
        return;
    const bool buffering = _engine && _engine->buffering();
    // Reconnecting is tested first because a reopened stream buffers as well, and the caption
    // should stay up meanwhile. After giving up, the ring is hidden in favour of the error box.
    if (_reconnecting)
        m_status->setMode(PlayerStatusLayer::Mode::Reconnecting);
    else if (buffering && !_failed)
        m_status->setMode(PlayerStatusLayer::Mode::Buffering);
    else
        m_status->setMode(PlayerStatusLayer::Mode::None);
    m_errorBox->setVisible(_failed);
    m_overlay->refresh();
    // Sent last, so that listeners find the layers in line with the flags.
    emit stateChanged();
}
