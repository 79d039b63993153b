#pragma once

#include "models/play_item.h"
#include "player/playback_engine.h"
#include "screens/app_context.h"
#include "screens/navigator.h"
#include "screens/tracks_dialog.h"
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
};

// The full-screen player: plays one item of a play list (channels of a category, episodes
// of a season, one movie or one downloaded file) through its own playback engine, with the
// overlay, the audio and subtitle dialog and the stream-info panel on top.
//
// It owns the engine from the first show to dispose(): network addresses are moved onto
// the server in use (XtreamApi::rebase), the item is added to the recents, the resume
// position is saved every 10 s and on leaving, stalls and errors lead to reconnection with
// a growing delay and a server failover (XtreamApi::probe), and the user can zap between
// items. The operations with a leading underscore are the player's own; the overlay and
// its panels call them, and tests drive them directly.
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
    int index() const { return _index; }
    const PlayItem& item() const { return m_items.at(_index); }
    PlaybackEngine* engine() const { return _engine.get(); }
    bool overlayShown() const { return _overlayShown; }
    bool overlayFocused() const { return _overlayFocused; }
    bool started() const { return _started; }
    bool reconnecting() const { return _reconnecting; }
    bool failed() const { return _failed; }
    int attempts() const { return _attempts; }
    Duration resumeAt() const { return _resumeAt; }
    Duration failedAt() const { return _failedAt; }
    VideoFit fit() const { return _fit; }
    bool infoShown() const { return _showInfo; }
    const QVariantMap& info() const { return _info; }
    bool external() const { return _external; }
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
    // The style the subtitles are drawn with: 32 x the subtitleScale setting.
    SubtitleStyle subtitleStyle() const;

    // Playback.
    void _open(std::optional<Duration> start = std::nullopt, bool isRetry = false);
    void _onEngineChange();
    void _onFailure();
    std::optional<Duration> _restartAt() const;
    void _saveProgress(bool deferred = false);
    void _step(int delta);
    void _seek(int seconds);
    void _seekBy(Duration delta);
    // The Retry button of the error box: a fresh open at the restart point.
    void _retry();
    // Reads the frameRate setting; the display mode is never changed on this platform.
    void _matchFrameRate();

    // Overlay.
    void _showOverlay();
    void _hideOverlay();
    void _focusControl(const QString& handle);
    void _cycleFit();
    void _showTracks();
    void _toggleInfo();
    bool _hasTrackChoices() const;

    // Keys reaching the screen (nothing focused, or unhandled by the focused control).
    // Returns whether the key was handled.
    bool _onKey(QKeyEvent* event);

    // Closing: refused while the info panel shows or while the overlay shows with a
    // control focused; a refused close hides the panel, else the overlay.
    bool _closeRefused() const;
    void _requestClose();
    bool handleBack() override;

    // Ends playback (idempotent; the destructor runs it too).
    void dispose();

signals:
    // After every state update of the player (flags, index, fit, panel).
    void stateChanged();
    // Once, when the player closes itself (the navigator removes it too).
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PlayerOverlay;
    void _start();
    bool _mounted() const { return !m_disposed; }
    void _update();
    void _layoutLayers();
    void _onFocusChanged(QWidget* old, QWidget* now);
    void _setOverlayVisible(bool shown);
    void _pollInfo();
    QTimer* _timer(bool singleShot);

    AppContext m_context;
    std::unique_ptr<Settings> m_ownSettings;  // defaults, when the context has no settings
    QList<PlayItem> m_items;
    bool m_live;
    std::optional<Duration> m_start;
    Options m_options;
    bool m_startedOnce = false;
    bool m_disposed = false;

    std::unique_ptr<PlaybackEngine> _engine;
    int _index = 0;
    bool _external = false;
    QList<QMetaObject::Connection> _subs;
    QTimer* _saveTimer = nullptr;
    bool _overlayShown = true;
    QTimer* _overlayTimer = nullptr;
    bool _overlayFocused = false;
    bool _started = false;
    Duration _resumeAt{0};
    bool _wasBuffering = false;
    QTimer* _stallTimer = nullptr;
    bool _reconnecting = false;
    bool _failed = false;
    int _attempts = 0;
    Duration _failedAt{0};
    QTimer* _retryTimer = nullptr;
    std::optional<Duration> m_retryRestart;  // where the pending retry reopens
    VideoFit _fit = VideoFit::Contain;
    bool _showInfo = false;
    QTimer* _infoTimer = nullptr;
    QVariantMap _info;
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
};
