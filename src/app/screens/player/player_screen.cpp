/*
 * Runs full-screen playback: builds the session and the layers over the video, turns keys and
 * pointer input into session calls, and decides which layer shows and holds the focus. The
 * constructor only wires things up; the first show event creates the engine, adopts its video view
 * and begins playback. From then on the session's signals drive the screen, refreshState() redraws
 * the controls, and one timer hides them again. Closing goes through requestClose(), which first
 * gives open layers the chance to take the request. dispose() ends playback once, whether it is
 * reached by closing or by destruction.
 */
#include "screens/player/player_screen.h"

#include "screens/player/channel_list_panel.h"
#include "widgets/input/number_entry.h"
#include "widgets/input/remote_keys.h"

#include "l10n.h"
#include "screens/player/engine_settings.h"
#include "screens/player/next_episode_card.h"
#include "screens/player/player_info_panel.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_recording.h"
#include "screens/player/player_status.h"
#include "screens/player/tracks_dialog.h"
#include "services/settings.h"
#include "theme/theme.h"
#include "widgets/controls/update_gate.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Room between the subtitles and the controls under them.
constexpr int kSubtitleGap = 16;

} // namespace

PlayerScreen::PlayerScreen(AppContext context, QList<PlayItem> items, int index, bool live,
                           std::optional<Duration> start, Options options, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    // A context without settings gets a set owned by the screen, so the code below, and
    // onItemEnded() later, can use the pointer without a check.
    if (!m_context.settings) {
        m_ownSettings = std::make_unique<Settings>();
        m_context.settings = m_ownSettings.get();
    }
    PlaybackSession::Options sessionOptions;
    sessionOptions.timings = options.timings;
    sessionOptions.engineFactory = std::move(options.engineFactory);
    sessionOptions.engine = engineOptionsFrom(*m_context.settings);
    sessionOptions.state = m_context.state;
    sessionOptions.awakeLock = m_context.services.awakeLock;
    sessionOptions.frameRate = m_context.settings->frameRate();
    sessionOptions.guide = m_context.guide;
    // The session is created before the layers because the status layer, the error box, the
    // overlay and the channel list are all given it.
    m_session = new PlaybackSession(std::move(items), index, live, start, std::move(sessionOptions), this);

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
    m_status->follow(m_session);
    m_errorBox->follow(m_session, lang);

    m_overlay = new PlayerOverlay(m_session, m_context.settings, lang, this, m_context.guide);
    m_channelList = new ChannelListPanel(m_session, m_context.guide, lang, this);
    if (options.categories)
        m_channelList->setCategories(std::move(options.categories));
    m_numberEntry = new NumberEntry(this);
    m_numberEntry->setLanguage(lang);
    m_numberEntry->setPause(m_session->timings().numberPause);
    // The typed number is a channel's number, not its place in the list, so it is looked up first.
    // A negative index means no item has it: the entry then says so and the current channel plays
    // on.
    connect(m_numberEntry, &NumberEntry::numberEntered, this, [this](int number) {
        const int index = indexOfNumber(m_session->items(), number);
        if (index < 0)
            m_numberEntry->showMissing(number);
        else
            m_session->playIndex(index);
    });
    connect(m_overlay, &PlayerOverlay::closeRequested, this, &PlayerScreen::requestClose);
    connect(m_overlay, &PlayerOverlay::tracksRequested, this, &PlayerScreen::showTracks);
    connect(m_overlay, &PlayerOverlay::fitRequested, this, &PlayerScreen::cycleFitMode);
    connect(m_overlay, &PlayerOverlay::infoRequested, this, &PlayerScreen::toggleInfo);
    connect(m_overlay, &PlayerOverlay::interacted, this, &PlayerScreen::showOverlay);
    if (live && m_context.recorder) {
        m_recording = new PlayerRecording(m_context, m_session, this);
        connect(m_overlay, &PlayerOverlay::recordRequested, m_recording, &PlayerRecording::openCard);
    }
    m_overlayOpacity = new QGraphicsOpacityEffect(m_overlay);
    m_overlayOpacity->setOpacity(1.0);
    m_overlay->setGraphicsEffect(m_overlayOpacity);
    m_overlayFade = new QPropertyAnimation(m_overlayOpacity, "opacity", this);
    m_overlayFade->setEasingCurve(QEasingCurve::Linear);
    // Runs when a fade reaches its end, not when stop() cuts it short. After a fade-in
    // m_overlayShown is true and nothing happens. After a fade-out the overlay is really hidden,
    // and only then do the subtitles move down into its place.
    connect(m_overlayFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_overlayShown) {
            m_overlay->hide();
            applySubtitleStyle();
        }
    });

    m_infoPanel = new PlayerInfoPanel(lang, this);
    m_nextCard = new NextEpisodeCard(lang, this);
    connect(m_nextCard, &NextEpisodeCard::playNextRequested, this, &PlayerScreen::playNextEpisode);

    m_overlayTimer = new QTimer(this);
    m_overlayTimer->setSingleShot(true);
    connect(m_overlayTimer, &QTimer::timeout, this, [this] {
        // The item's name stays until its picture is there (the countdown starts again then).
        if (!m_session->awaitingPicture())
            hideOverlay();
    });

    connect(m_session, &PlaybackSession::stateChanged, this, &PlayerScreen::refreshState);
    connect(m_session, &PlaybackSession::activity, this, &PlayerScreen::showOverlay);
    connect(m_session, &PlaybackSession::pictureShown, this, &PlayerScreen::onPictureShown);
    connect(m_session, &PlaybackSession::infoChanged, this, &PlayerScreen::onInfoChanged);
    connect(m_session, &PlaybackSession::closeWanted, this, &PlayerScreen::requestClose);
    connect(m_session, &PlaybackSession::itemEnded, this, &PlayerScreen::onItemEnded);
    // Another item opened, a seek back into the episode or play/pause: no countdown.
    connect(m_session, &PlaybackSession::activity, this, [this] { m_nextCard->cancel(); });

    // The connection is kept so that the destructor can cut it before the children go.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &PlayerScreen::onFocusChanged);
    // Needs the layers created above, since it places them without null checks; only the video
    // view, the recording part and the tracks dialog may be missing.
    layoutLayers();
    refreshState();
}

PlayerScreen::~PlayerScreen()
{
    // Destroying child widgets can move the focus. Without this, onFocusChanged() could run on a
    // screen that is already partly destroyed.
    disconnect(m_focusConnection);
    dispose();
}

QString PlayerScreen::language() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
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
    // The size is 32 times the user's scale, so a scale of 1.5 gives 48. With controls reaching up
    // 120 pixels, the bottom margin becomes 120 + 16 = 136.
    SubtitleStyle style;
    style.fontSize = 32.0 * (m_context.settings ? m_context.settings->subtitleScale() : 1.0);
    // While the controls show (also while they fade out), the subtitles go above them.
    if (m_overlay && (m_overlayShown || m_overlay->isVisible()))
        style.bottomMargin = m_overlay->controlsHeight() + kSubtitleGap;
    return style;
}

void PlayerScreen::applySubtitleStyle()
{
    // Calling view() again hands the engine the current fit and style; the returned widget is not
    // needed here, as startPlayback() has already adopted it.
    if (m_session->engine() && !m_disposed)
        m_session->engine()->view(m_fit, subtitleStyle());
}

// ---------------------------------------------------------------------------------------
// Start and end

void PlayerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but playback starts only once. The flag is set before the
    // start, so dispose() takes back the update gate's count even when no engine could be created.
    if (!m_startedOnce) {
        m_startedOnce = true;
        startPlayback();
    }
}

void PlayerScreen::startPlayback()
{
    UpdateGate::playerOpen()->add(1);

    // The engine choice belongs to other platforms: everything plays here, whatever the
    // settings hold.
    if (m_context.settings)
        (void)(m_session->live() ? m_context.settings->engine() : m_context.settings->engineVod());

    // Without an engine there is no view to place and begin() is not called; the layers stay as
    // the constructor left them.
    if (!m_session->createEngine())
        return;
    PlaybackEngine* engine = m_session->engine();
    m_view = engine->view(m_fit, subtitleStyle());
    if (m_view && !m_view->parent()) {
        // The first OpenGL view of a window makes the toolkit create the window anew, with
        // an OpenGL surface; the new one is not the active window, and no widget would have
        // the keys (in the player, nor on the page it returns to). It is made active again.
        if (QWidget* top = window(); top != this && top->isActiveWindow()) {
            m_activeWindow = top;
            top->installEventFilter(this);
        }
    }
    // The view becomes a child at the bottom of the stack and refuses the focus, so keys keep
    // coming to the screen. Mouse tracking lets it notice movement with no button pressed.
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

    // Focus and geometry are settled before begin(), so the session starts with the view in place
    // and the keys arriving here.
    setFocus(Qt::OtherFocusReason);
    m_session->begin();
}

bool PlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The event also comes when the window loses its id, so an id of 0 is ignored and only the
    // newly made window counts. The guarded pointer covers a window that is destroyed before the
    // queued call runs.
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
    // Set before anything is torn down, so calls that come back during the teardown, such as
    // refreshState() or applySubtitleStyle(), return early and leave the engine alone. It also
    // makes the destructor's call do nothing after a normal close.
    m_disposed = true;
    if (m_activeWindow)
        m_activeWindow->removeEventFilter(this);
    if (m_startedOnce)
        UpdateGate::playerOpen()->add(-1);
    m_overlayTimer->stop();
    m_nextCard->cancel();
    if (m_tracks)
        m_tracks->done();
    m_session->dispose();
}

void PlayerScreen::onItemEnded()
{
    if (!isMounted() || m_session->live() || !m_context.settings->autoNext())
        return;
    const int next = m_session->index() + 1;
    const QList<PlayItem>& items = m_session->items();
    // Episodes only, and never round from the last one to the first.
    if (next >= items.size() || !m_session->item().progressKey.startsWith(QLatin1String("episode:")))
        return;
    // Remembers which item the countdown belongs to, so playNextEpisode() can tell whether the
    // session has moved on since. For the last of 5 items, index 4, next is 5 and the method has
    // already returned.
    m_nextFrom = m_session->index();
    m_nextCard->setGeometry(rect());
    m_nextCard->start(items.at(next).title, m_session->timings().nextCountdown);
    m_nextCard->playNowButton()->setFocus(Qt::OtherFocusReason);
    refreshState();
}

void PlayerScreen::playNextEpisode()
{
    // If item 2 ended but the session is now at item 5, a late request must not step on from
    // there. Resetting m_nextFrom to -1 below makes a second request for the same ending fail this
    // test too.
    if (!isMounted() || m_session->index() != m_nextFrom)
        return;
    m_nextFrom = -1;
    m_nextCard->cancel();
    setFocus(Qt::OtherFocusReason);
    m_session->stepItem(1);
}

void PlayerScreen::onPictureShown()
{
    // The overlay's countdown runs from the picture (unless the user keeps it busy).
    if (isMounted() && m_overlayShown && !m_overlayTimer->isActive() && !m_tracks)
        m_overlayTimer->start(m_session->timings().overlayHide);
}

// ---------------------------------------------------------------------------------------
// Overlay

void PlayerScreen::showOverlay()
{
    if (!isMounted())
        return;
    // Each call starts the countdown afresh, so repeated input keeps the controls up. Stopping
    // first matters when the tracks dialog is open: the timer is then not started again.
    m_overlayTimer->stop();
    if (!m_overlayShown) {
        m_overlayShown = true;
        setOverlayVisible(true);
        refreshState();
    }
    // The overlay stays while the tracks dialog is open.
    if (!m_tracks)
        m_overlayTimer->start(m_session->timings().overlayHide);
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
    // Done even when the overlay was already hidden: with the focus back on the screen, arrows zap
    // or seek again instead of going to a control.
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
    // Stopping a running fade leaves the opacity where it is, and the new fade starts from that
    // value. Shown again at 0.4, the overlay goes from 0.4 to 1.0 without a jump.
    m_overlayFade->stop();
    const int fade = int(m_session->timings().fade.count());
    if (shown) {
        m_overlay->show();
        m_overlay->raise();
        if (m_infoPanel->isVisible())
            m_infoPanel->raise();
    }
    // With no fade time, or while the screen itself is not visible, no animation runs and its
    // finished handler never comes, so visibility and subtitles are settled here.
    if (fade <= 0 || !isVisible()) {
        m_overlayOpacity->setOpacity(shown ? 1.0 : 0.0);
        m_overlay->setVisible(shown);
        applySubtitleStyle();
        return;
    }
    // On showing, the subtitles make room before the controls fade in. On hiding they wait for the
    // end of the fade, because the overlay still covers their place until then.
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
    // At once when the control is there, so the overlay's first frame shows the focus on it;
    // otherwise after the next frame, when a control that was hidden exists again.
    if (QWidget* target = focusHandle(handle); target && target->isVisible() && target->focusPolicy() != Qt::NoFocus) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    QTimer::singleShot(0, this, [this, handle] {
        if (!isMounted() || !m_overlayShown)
            return;
        if (QWidget* target = focusHandle(handle); target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void PlayerScreen::onFocusChanged(QWidget*, QWidget* now)
{
    if (m_disposed)
        return;
    // The overlay itself does not count, only widgets inside it. closeRefused() reads the stored
    // result to decide whether Back should first leave the controls.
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

void PlayerScreen::showTracks()
{
    if (!isMounted())
        return;
    m_overlayTimer->stop();
    PlaybackEngine* engine = m_session->engine();
    if (!engine || m_tracks)
        return;
    // With nothing to choose from, the dialog is not opened and the controls are shown instead.
    if (!m_session->hasTrackChoices()) {
        showOverlay();
        return;
    }
    m_tracks = new TracksDialog(engine, m_context.settings, language(), this);
    // m_tracks is cleared before showOverlay(), which would otherwise take the dialog for open and
    // not start the countdown. The screen takes the focus only when none of its own widgets has
    // it.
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
    // Polling stops on both paths and is turned on again only at the end of opening, once the
    // panel has been reset, filled and placed.
    m_session->setInfoPolling(false);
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
    PlaybackEngine* engine = m_session->engine();
    m_infoPanel->setInfo(m_session->info(), engine && engine->buffering(), false);
    m_infoPanel->show();
    m_infoPanel->raise();
    layoutLayers();
    refreshState();
    m_session->setInfoPolling(true);
}

void PlayerScreen::onInfoChanged()
{
    if (!isMounted() || !m_showInfo)
        return;
    PlaybackEngine* engine = m_session->engine();
    m_infoPanel->setInfo(m_session->info(), engine && engine->buffering());
    // New figures can change how the verdict wraps, so the panel's height is worked out again.
    layoutLayers();
    emit stateChanged();
}

// ---------------------------------------------------------------------------------------
// Keys, pointer, closing

bool PlayerScreen::onKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isMounted())
        return false;
    const int key = event->key();
    // While the countdown shows, only OK and Back are taken over here; any other key falls through
    // to its usual meaning below.
    if (m_nextCard->active()) {
        switch (key) {
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            playNextEpisode();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Back:
            m_nextCard->cancel();
            setFocus(Qt::OtherFocusReason);
            refreshState();
            return true;
        default:
            break;
        }
    }
    // Live channels offer the key to the number entry first, then to recall, then to recording.
    // The first to take it ends the search, so this order decides who wins a shared key.
    if (m_session->live()) {
        if (m_numberEntry->handleKey(event))
            return true;
        if (RemoteKeys::isRecallKey(event)) {
            m_session->recall();
            return true;
        }
        if (m_recording && m_recording->handleKey(event))
            return true;
    }
    QWidget* focused = QApplication::focusWidget();
    // A control has the focus: apart from Escape, the key only renews the countdown and is
    // reported as not handled, so the zapping and seeking below do not act on it.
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
        // Up steps back one channel on live and Down steps forward one. Movies and episodes use
        // the same keys to reach the top bar and the play button.
        if (m_session->live())
            m_session->stepItem(-1);
        else
            focusControl(QStringLiteral("top"));
        return true;
    case Qt::Key_Down:
    case Qt::Key_ChannelDown:
        if (m_session->live())
            m_session->stepItem(1);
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
        // A live stream at its live edge is not sought, so the key only shows the controls. Once
        // time-shifted, it moves 10 seconds like a movie.
        if (m_session->live() && !m_session->timeShifted())
            showOverlay();
        else
            m_session->seekBySeconds(-10);
        return true;
    case Qt::Key_Right:
    case Qt::Key_AudioForward:
        if (m_session->live() && !m_session->timeShifted())
            showOverlay();
        else
            m_session->seekBySeconds(10);
        return true;
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a fresh press over the bare picture opens the channel list; a repeat from a held
        // key, or a press while the controls show, goes to the play button.
        if (m_session->live() && !m_overlayShown && !event->isAutoRepeat())
            openChannelList();
        else
            focusControl(QStringLiteral("play"));
        return true;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        m_session->playOrPause();
        return true;
    case Qt::Key_MediaNext:
        m_session->stepItem(1);
        return true;
    case Qt::Key_MediaPrevious:
        m_session->stepItem(-1);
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

void PlayerScreen::openChannelList()
{
    if (!isMounted() || !m_session->live())
        return;
    // Comes before open() because hideOverlay() puts the focus on the screen and would take it
    // from the list if it ran afterwards.
    hideOverlay();
    layoutLayers();
    m_channelList->open();
}

// Closes at most one layer per call, and false means there was none left to close. With the info
// panel open and the focus on a control, the first Back closes the panel, the second hides the
// controls, and a third finds nothing here.
bool PlayerScreen::handleBack()
{
    // Back on the countdown stays on the last picture.
    if (m_nextCard->active()) {
        m_nextCard->cancel();
        setFocus(Qt::OtherFocusReason);
        refreshState();
        return true;
    }
    if (m_channelList->isOpen()) {
        m_channelList->close();
        return true;
    }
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
    // A request can be used up by closing a layer, in which case the player stays. After dispose()
    // further requests are ignored, so closeRequested() is emitted once at most.
    if (handleBack() || m_disposed)
        return;
    // Playback ends before the signal and before the navigator removes the screen, so whoever
    // reacts to either finds the session already disposed.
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
    // The base class treats a double click as another press, which would toggle the controls
    // again, so the left button is finished here.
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
    // The panel sits 24 pixels from the reading side's start edge. In a right-to-left layout 1920
    // wide, x is 1920 - 24 - 360 = 1536.
    const int x = isRightToLeft() ? width() - 24 - 360 : 24;
    m_infoPanel->setGeometry(x, 80, 360, panelHeight);
    const int listWidth = qMin(ChannelListPanel::kWidth, width());
    m_channelList->setGeometry(isRightToLeft() ? width() - listWidth : 0, 0, listWidth, height());

    if (m_view)
        m_view->lower();
    // The calls from here on set the stacking order, each layer landing above the ones before it.
    // The recording mark is raised inside its own layout(), which puts it between the status layer
    // and the error box; the tracks dialog comes last and covers everything.
    m_status->raise();
    if (m_recording)
        m_recording->layout(all);
    m_errorBox->raise();
    m_overlay->raise();
    m_infoPanel->raise();
    m_channelList->raise();
    m_numberEntry->raise();
    m_nextCard->setGeometry(all);
    m_nextCard->raise();
    if (m_tracks)
        m_tracks->raise();
}

void PlayerScreen::refreshState()
{
    // After dispose() the overlay must not be redrawn, because it reads its figures from the
    // session and its engine.
    if (m_disposed)
        return;
    // The status layer and the error box follow the session themselves.
    m_overlay->refresh();
    emit stateChanged();
}
