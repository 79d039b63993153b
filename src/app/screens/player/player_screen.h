#pragma once

#include "models/play_item.h"
#include "player/playback_engine.h"
#include "player/playback_session.h"
#include "player/player_timings.h"
#include "screens/app_context.h"
#include "screens/navigator.h"
#include "screens/player/tracks_dialog.h"
#include "services/settings.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChannelCategories;
class ChannelListPanel;
class NumberEntry;
class NextEpisodeCard;
class PlayerErrorBox;
class PlayerInfoPanel;
class PlayerOverlay;
class PlayerRecording;
class PlayerStatusLayer;
class QGraphicsOpacityEffect;
class QKeyEvent;
class QPropertyAnimation;
class QTimer;

// The full-screen player: the view of one playback session (which plays one item of a play
// list through its own engine, reconnects, fails over and saves positions), with the picture,
// the overlay, the audio and subtitle dialog and the stream-info panel on top. The screen
// keeps what is its own: the overlay's showing and fading, the focus, the keys, the pointer,
// the picture's fit and the layout of its layers.
//
// The session is built with the screen and starts at the first show.
// Ownership: the navigator owns the screen (playerRoute pushes it); the screen owns its
// session. UI thread only.
class PlayerScreen : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;
    using EngineFactory = PlaybackSession::EngineFactory;

    struct Options
    {
        PlayerTimings timings;
        // Builds the engine when the screen starts; empty: the session's default factory,
        // else PlaybackEngine::create with the context's awake lock.
        EngineFactory engineFactory;
        // Live channels: the categories the channel list steps through; null: only the
        // play list's own channels.
        std::shared_ptr<ChannelCategories> categories;
    };

    PlayerScreen(AppContext context, QList<PlayItem> items, int index, bool live,
                 std::optional<Duration> start = std::nullopt, Options options = {},
                 QWidget* parent = nullptr);
    ~PlayerScreen() override;

    // The playback this screen shows; owned by the screen, never null.
    PlaybackSession* session() const { return m_session; }
    const AppContext& context() const { return m_context; }
    QString language() const;

    // The view's own state.
    bool overlayShown() const { return m_overlayShown; }
    bool overlayFocused() const { return m_overlayFocused; }
    VideoFit fit() const { return m_fit; }
    bool infoShown() const { return m_showInfo; }
    bool overlayTimerActive() const;

    PlayerOverlay* overlay() const { return m_overlay; }
    PlayerInfoPanel* infoPanel() const { return m_infoPanel; }
    PlayerStatusLayer* statusLayer() const { return m_status; }
    PlayerErrorBox* errorBox() const { return m_errorBox; }
    TracksDialog* tracksDialog() const { return m_tracks; }
    // The channel number being typed (live channels only).
    NumberEntry* numberEntry() const { return m_numberEntry; }
    // The channel list over the picture (live channels: Enter or Select with the overlay
    // hidden opens it).
    ChannelListPanel* channelList() const { return m_channelList; }
    void openChannelList();
    // The countdown to the next episode, shown at the end of an episode with one after it
    // while the autoNext setting is on.
    NextEpisodeCard* nextEpisodeCard() const { return m_nextCard; }
    // Record now (live channels when the context has a recorder; else null).
    PlayerRecording* recording() const { return m_recording; }
    // The focus handles: "player" (the screen), "play", "top", "seekbar", "bottomRow".
    QWidget* focusHandle(const QString& name) const;
    // The style the subtitles are drawn with: 32 x the subtitleScale setting, above the
    // overlay's bottom controls while they show.
    SubtitleStyle subtitleStyle() const;

    // Overlay.
    void showOverlay();
    void hideOverlay();
    void cycleFitMode();
    void showTracks();
    void toggleInfo();

    // Keys reaching the screen (nothing focused, or unhandled by the focused control).
    // Returns whether the key was handled.
    bool onKey(QKeyEvent* event);

    void requestClose();
    bool handleBack() override;

    // Ends playback (idempotent; the destructor runs it too).
    void dispose();

signals:
    // After every state update of the player (the session's, the overlay, fit, panel).
    void stateChanged();
    // Once, when the player closes itself (the navigator removes it too).
    void closeRequested();
    // A double-click on the picture: the window around the player toggles full screen.
    void fullScreenToggleRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startPlayback();
    // The session's first picture is up: the overlay's countdown runs from it.
    void onPictureShown();
    void onInfoChanged();
    void focusControl(const QString& handle);
    // Closing: refused while the info panel shows or while the overlay shows with a
    // control focused; a refused close hides the panel, else the overlay.
    bool closeRefused() const;
    bool isMounted() const { return !m_disposed; }
    void refreshState();
    void layoutLayers();
    void onFocusChanged(QWidget* old, QWidget* now);
    void setOverlayVisible(bool shown);
    // Hands the fit and the subtitle style to the engine's view.
    void applySubtitleStyle();
    // The item played to its end: the next episode's countdown, when there is one.
    void onItemEnded();
    void playNextEpisode();

    AppContext m_context;
    std::unique_ptr<Settings> m_ownSettings;  // defaults, when the context has no settings
    PlaybackSession* m_session = nullptr;
    bool m_startedOnce = false;
    bool m_disposed = false;

    bool m_overlayShown = true;
    QTimer* m_overlayTimer = nullptr;
    bool m_overlayFocused = false;
    VideoFit m_fit = VideoFit::Contain;
    bool m_showInfo = false;

    QWidget* m_view = nullptr;
    PlayerStatusLayer* m_status = nullptr;
    PlayerErrorBox* m_errorBox = nullptr;
    PlayerOverlay* m_overlay = nullptr;
    QGraphicsOpacityEffect* m_overlayOpacity = nullptr;
    QPropertyAnimation* m_overlayFade = nullptr;
    PlayerInfoPanel* m_infoPanel = nullptr;
    NumberEntry* m_numberEntry = nullptr;
    ChannelListPanel* m_channelList = nullptr;
    NextEpisodeCard* m_nextCard = nullptr;
    PlayerRecording* m_recording = nullptr;  // live channels with a recorder
    int m_nextFrom = -1;  // the index whose end the card counts down from
    QPointer<TracksDialog> m_tracks;
    QMetaObject::Connection m_focusConnection;
    QPointer<QWidget> m_activeWindow;  // the active window the video view was adopted into
};
