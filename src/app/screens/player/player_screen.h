#pragma once

#include "models/play_item.h"
#include "player/playback_engine.h"
#include "screens/app_context.h"
#include "screens/navigator.h"
#include "screens/player/tracks_dialog.h"
#include "services/settings.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlayerErrorBox;
class PlayerInfoPanel;
class PlayerOverlay;
class PlayerStatusLayer;
class QGraphicsOpacityEffect;
class QKeyEvent;
class QPropertyAnimation;
class QTimer;

// How long the player's timers run. The defaults are the product's; tests shorten them.
struct PlayerTimings
{
    std::chrono::milliseconds overlayHide{5'000};       // the overlay hides after this long
    std::chrono::milliseconds saveEvery{10'000};        // periodic resume-position save
    std::chrono::milliseconds stallBeforeStart{45'000}; // buffering before the first position
    std::chrono::milliseconds stallAfterStart{15'000};  // buffering once the item has played
    // One step of the reconnection back-off: attempt n waits (2n + 2) steps, 2 to 10 s.
    std::chrono::milliseconds retryStep{1'000};
    std::chrono::milliseconds infoPoll{1'000};          // stream-info panel refresh
    std::chrono::milliseconds fade{200};                // overlay fade in and out
    // An open that has shown no picture after this long shows the buffering ring.
    std::chrono::milliseconds ringAfter{500};
    // A stream that plays without a picture (sound only) ends the wait for it this long
    // after it starts.
    std::chrono::milliseconds pictureGrace{2'000};
};

// The full-screen player: plays one item of a play list (channels of a category, episodes
// of a season, one movie or one downloaded file) through its own playback engine, with the
// overlay, the audio and subtitle dialog and the stream-info panel on top.
//
// It owns the engine from the first show to dispose(): network addresses are moved onto
// the server in use (XtreamApi::rebase), the item is added to the recents, the resume
// position is saved every 10 s and on leaving, stalls and errors lead to reconnection with
// a growing delay and a server failover (XtreamApi::probe), and the user can zap between
// items. A stream that ends early (a live channel always does, a movie when it stops well
// before its length) is a failure like any other. The public operations are the player's
// own; the overlay and its panels call them, and tests drive them directly.
//
// Ownership: the navigator owns the screen (playerRoute pushes it). UI thread only.
class PlayerScreen : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;
    using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>(const Settings&, bool live)>;

    struct Options
    {
        PlayerTimings timings;
        // Builds the engine when the screen starts; empty: PlaybackEngine::create with the
        // context's awake lock (held by the video surface while a video plays).
        EngineFactory engineFactory;
    };

    // The factory every player uses when its options name none; an empty one (the default)
    // means PlaybackEngine::create. For programs and tests that play without a window
    // system (a video surface without OpenGL).
    static void setDefaultEngineFactory(EngineFactory factory);

    PlayerScreen(AppContext context, QList<PlayItem> items, int index, bool live,
                 std::optional<Duration> start = std::nullopt, Options options = {},
                 QWidget* parent = nullptr);
    ~PlayerScreen() override;

    // What the screen was given.
    const QList<PlayItem>& items() const { return m_items; }
    bool live() const { return m_live; }
    const AppContext& context() const { return m_context; }
    const PlayerTimings& timings() const { return m_options.timings; }
    QString language() const;

    // State.
    int index() const { return m_index; }
    const PlayItem& item() const { return m_items.at(m_index); }
    PlaybackEngine* engine() const { return m_engine.get(); }
    bool overlayShown() const { return m_overlayShown; }
    bool overlayFocused() const { return m_overlayFocused; }
    bool started() const { return m_started; }
    // The current open has not put its first picture on the screen yet: the item's name
    // stays in the overlay meanwhile (and the ring once the wait has lasted).
    bool awaitingPicture() const { return m_awaitingPicture; }
    bool reconnecting() const { return m_reconnecting; }
    bool failed() const { return m_failed; }
    int attempts() const { return m_attempts; }
    Duration resumeAt() const { return m_resumeAt; }
    Duration failedAt() const { return m_failedAt; }
    VideoFit fit() const { return m_fit; }
    bool infoShown() const { return m_showInfo; }
    const QVariantMap& info() const { return m_info; }
    bool external() const { return m_external; }
    bool disposed() const { return m_disposed; }

    // The pending timers (inactive ones report std::nullopt).
    std::optional<Duration> retryDelay() const;
    std::optional<Duration> stallDelay() const;
    bool overlayTimerActive() const;

    PlayerOverlay* overlay() const { return m_overlay; }
    PlayerInfoPanel* infoPanel() const { return m_infoPanel; }
    PlayerStatusLayer* statusLayer() const { return m_status; }
    PlayerErrorBox* errorBox() const { return m_errorBox; }
    TracksDialog* tracksDialog() const { return m_tracks; }
    // The focus handles: "player" (the screen), "play", "top", "seekbar", "bottomRow".
    QWidget* focusHandle(const QString& name) const;
    // The style the subtitles are drawn with: 32 x the subtitleScale setting, above the
    // overlay's bottom controls while they show.
    SubtitleStyle subtitleStyle() const;

    std::optional<Duration> restartAt() const;
    void stepItem(int delta);
    void seekBySeconds(int seconds);
    void seekBy(Duration delta);
    // The Retry button of the error box: a fresh open at the restart point.
    void retryNow();

    // Overlay.
    void showOverlay();
    void hideOverlay();
    void cycleFitMode();
    void showTracks();
    void toggleInfo();
    bool hasTrackChoices() const;

    // Keys reaching the screen (nothing focused, or unhandled by the focused control).
    // Returns whether the key was handled.
    bool onKey(QKeyEvent* event);

    void requestClose();
    bool handleBack() override;

    // Ends playback (idempotent; the destructor runs it too).
    void dispose();

signals:
    // After every state update of the player (flags, index, fit, panel).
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
    // Playback.
    void openStream(std::optional<Duration> start = std::nullopt, bool isRetry = false);
    void onEngineChange();
    void onFailure();
    // The engine's input or playback ended: a live channel has lost its connection; a movie
    // or episode that stops well before its length has too, and one at its end stays there.
    void onStreamEnd(bool playbackEnded);
    // The first picture of the current open is up (or a stream without one plays).
    void onPictureShown();
    void storeProgress(bool deferred = false);
    // Reads the frameRate setting; the display mode is never changed on this platform.
    void matchFrameRate();
    void focusControl(const QString& handle);
    // Closing: refused while the info panel shows or while the overlay shows with a
    // control focused; a refused close hides the panel, else the overlay.
    bool closeRefused() const;

    friend class PlayerOverlay;
    void startPlayback();
    bool isMounted() const { return !m_disposed; }
    void refreshState();
    void layoutLayers();
    void onFocusChanged(QWidget* old, QWidget* now);
    void setOverlayVisible(bool shown);
    // Hands the fit and the subtitle style to the engine's view.
    void applySubtitleStyle();
    void pollInfo();
    QTimer* makeTimer(bool singleShot);

    AppContext m_context;
    std::unique_ptr<Settings> m_ownSettings;  // defaults, when the context has no settings
    QList<PlayItem> m_items;
    bool m_live;
    std::optional<Duration> m_start;
    Options m_options;
    bool m_startedOnce = false;
    bool m_disposed = false;

    std::unique_ptr<PlaybackEngine> m_engine;
    int m_index = 0;
    bool m_external = false;
    QList<QMetaObject::Connection> m_subs;
    QTimer* m_saveTimer = nullptr;
    bool m_overlayShown = true;
    QTimer* m_overlayTimer = nullptr;
    bool m_overlayFocused = false;
    bool m_started = false;
    bool m_awaitingPicture = false;
    QTimer* m_ringTimer = nullptr;     // runs from an open until the ring may show
    QTimer* m_pictureGrace = nullptr;  // from the start of a stream that shows no picture
    Duration m_resumeAt{0};
    bool m_wasBuffering = false;
    bool m_streamEnded = false;  // the current open's stream ended early: no recovery from it
    QTimer* m_stallTimer = nullptr;
    bool m_reconnecting = false;
    bool m_failed = false;
    int m_attempts = 0;
    Duration m_failedAt{0};
    QTimer* m_retryTimer = nullptr;
    std::optional<Duration> m_retryRestart;  // where the pending retry reopens
    VideoFit m_fit = VideoFit::Contain;
    bool m_showInfo = false;
    QTimer* m_infoTimer = nullptr;
    QVariantMap m_info;
    quint64 m_infoGeneration = 0;  // tells a poll answer from one of an earlier panel

    QWidget* m_view = nullptr;
    PlayerStatusLayer* m_status = nullptr;
    PlayerErrorBox* m_errorBox = nullptr;
    PlayerOverlay* m_overlay = nullptr;
    QGraphicsOpacityEffect* m_overlayOpacity = nullptr;
    QPropertyAnimation* m_overlayFade = nullptr;
    PlayerInfoPanel* m_infoPanel = nullptr;
    QPointer<TracksDialog> m_tracks;
    QMetaObject::Connection m_focusConnection;
    QPointer<QWidget> m_activeWindow;  // the active window the video view was adopted into
};
