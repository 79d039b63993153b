#pragma once

#include "models/guide_programme.h"
#include "models/play_item.h"
#include "player/archive_timeline.h"
#include "player/engine_options.h"
#include "player/playback_engine.h"
#include "player/player_timings.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class AwakeLock;
class CatalogSource;
class GuideData;
class QTimer;

// One playback of a play list (channels of a category, episodes of a season, one movie or
// one downloaded file) through its own playback engine, without any widget: the views (the
// player screen, its overlay and panels, the desktop's media keys) read its state and call
// its operations.
//
// It owns the engine from createEngine() to dispose(): an item's stream reference is resolved
// by the playlist's catalogue source when it opens (an address given as it is moves onto the
// server in use, XtreamApi::rebase), the item is added to the recents, the resume position
// is saved every 10 s and on leaving, stalls and errors lead to reconnection with a growing
// delay and a server failover (XtreamApi::probe), and the list can be stepped through. A
// stream that ends early (a live channel always does, a movie when it stops well before its
// length) is a failure like any other.
//
// Ownership: whoever builds it (the player screen makes it its child); the state and the awake lock are not owned and must outlive it. UI thread only.
class PlaybackSession : public QObject
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;
    using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>(const EngineOptions&, bool live)>;

    struct Options
    {
        PlayerTimings timings;
        // Builds the engine; empty: the default factory, else PlaybackEngine::create with
        // the awake lock (held by the video surface while a video plays).
        EngineFactory engineFactory;
        // Handed to the engine factory (the engine's decoder and languages); the session
        // itself reads nothing from it.
        EngineOptions engine;
        // The recents, the resume positions and the Xtream client; may be null.
        AppState* state = nullptr;
        AwakeLock* awakeLock = nullptr;
        // The frameRate setting: display refresh-rate matching belongs to other platforms,
        // so it changes nothing here.
        QString frameRate;
        // Resolves the items' references (the archive's addresses too); null: the state's
        // client. Not owned; must outlive the session.
        CatalogSource* source = nullptr;
        // The stored guide: the programme on air (start over) and the one after an archive
        // programme. Not owned; may be null.
        GuideData* guide = nullptr;
        // The wall clock (UTC); empty: the system's.
        std::function<QDateTime()> clock;
    };

    // The factory every session uses when its options name none; an empty one (the default)
    // means PlaybackEngine::create. For programs and tests that play without a window
    // system (a video surface without OpenGL).
    static void setDefaultEngineFactory(EngineFactory factory);

    PlaybackSession(QList<PlayItem> items, int index, bool live, std::optional<Duration> start, Options options,
                    QObject* parent = nullptr);
    ~PlaybackSession() override;

    // What the session was given.
    const QList<PlayItem>& items() const { return m_items; }
    bool live() const { return m_live; }
    const PlayerTimings& timings() const { return m_options.timings; }
    AppState* state() const { return m_options.state; }

    // State.
    int index() const { return m_index; }
    const PlayItem& item() const { return m_items.at(m_index); }
    PlaybackEngine* engine() const { return m_engine.get(); }
    bool started() const { return m_started; }
    // The current open has not put its first picture on the screen yet.
    bool awaitingPicture() const { return m_awaitingPicture; }
    // Long enough without data for the ring: before the first picture once ringAfter has
    // passed since the open (a quick picture needs none), after it while the engine buffers.
    bool waiting() const;
    bool reconnecting() const { return m_reconnecting; }
    bool failed() const { return m_failed; }
    // Why the item cannot play, as a text key, when it is known ("archiveUnavailable": the
    // server answers no archive address form); empty for the usual failure.
    const QString& failureKey() const { return m_failureKey; }
    int attempts() const { return m_attempts; }
    Duration resumeAt() const { return m_resumeAt; }
    Duration failedAt() const { return m_failedAt; }
    bool external() const { return m_external; }
    bool disposed() const { return m_disposed; }
    bool hasTrackChoices() const;

    // The pending timers (inactive ones report std::nullopt).
    std::optional<Duration> retryDelay() const;
    std::optional<Duration> stallDelay() const;

    // Where a reopen of the current item starts: the position, else the resume point; never
    // for a live channel.
    std::optional<Duration> restartAt() const;

    // Builds the engine and connects to it (once). False when no engine could be made: the
    // session is failed. Announces the session (SessionAnnouncer) first.
    bool createEngine();
    // Starts the periodic position saves and opens the current item at the start position.
    void begin();

    void stepItem(int delta);
    // Opens the item at index (a typed channel number, a pick from a list); nothing when it
    // is out of range or already playing. Every switch keeps the item left for recall().
    void playIndex(int index);
    // Switches back to the item played before the current one (the last channel); false
    // when there is none.
    bool recall();
    // Plays items[index] from a new play list (another category's channels): Channel +/-
    // then step through it. The item left is saved and recall() returns to it when the new
    // list holds it (by its reference); an item already playing stays open without a new
    // connection. Nothing when items is empty or index is out of range. Emits playListChanged.
    void replacePlayList(QList<PlayItem> items, int index);
    // The item recall() goes back to, or -1.
    int previousIndex() const { return m_previousIndex; }
    void seekBySeconds(int seconds);
    // Relative, clamped to the item's length.
    void seekBy(Duration delta);
    void seekTo(Duration position);
    // On a live channel with an archive, a pause remembers its instant and the resume plays
    // the archive from there; otherwise it toggles the engine.
    void playOrPause();

    // Archive playback (a programme of the archive, or live TV resumed after a pause). The
    // positions of the views are then from the programme's start (or the pause instant).
    bool timeShifted() const { return m_timeline.active(); }
    const ArchiveTimeline& timeline() const { return m_timeline; }
    // Live TV is paused and resumes from the archive.
    bool livePaused() const { return m_livePausedAt.isValid(); }
    // The current item is a channel whose archive can be played.
    bool hasArchive() const;
    // The engine's position and length, or the programme's while time-shifted (from the
    // pause instant to now while live TV is paused, the position at its start).
    Duration position() const;
    Duration length() const;
    // The wall-clock time on screen while time-shifted or paused (invalid otherwise).
    QDateTime playingAt() const;
    // How far behind live the picture is, while time-shifted or paused.
    std::optional<Duration> behindLive() const;
    // The programme on air now from its start (from the guide); false when none is known.
    bool startOver();
    // Plays `programme` of the current channel from the archive, from its start.
    void playProgramme(const GuideProgramme& programme);
    // Leaves the archive for the channel's live stream.
    void backToLive();
    // A fresh open at the restart point (the Retry button).
    void retryNow();
    // Asks the views to close the player as Back does (they apply their own rules first).
    void requestClose();

    // What the engine opens for a stream's resolved address (a relay that records what it
    // plays); empty: the address itself. Files and archive programmes never go through it.
    void setStreamRoute(std::function<QString(const QString&)> route) { m_route = std::move(route); }
    // Opens the current item again now, as a zap would but adding no recent.
    void reopen();

    // The stream-info figures, polled every infoPoll while on.
    void setInfoPolling(bool on);
    bool infoPolling() const { return m_infoPolling; }
    const QVariantMap& info() const { return m_info; }

    // Ends playback (idempotent; the destructor runs it too): the position is read now and
    // stored on a later turn of the event loop, the engine is disposed.
    void dispose();

signals:
    // After every state update (flags, index, the engine's state).
    void stateChanged();
    // An open, a zap, a seek or play/pause: the views show their controls.
    void activity();
    // The first picture of the current open is up (or a stream without one plays).
    void pictureShown();
    // New stream-info figures have come (see info()).
    void infoChanged();
    // requestClose() was called.
    void closeWanted();
    // Once, from dispose().
    void finished();
    // A movie or episode played to its real end (the last picture stays).
    void itemEnded();
    // replacePlayList() gave the session another play list.
    void playListChanged();

private:
    QDateTime now() const;
    // Sets the timeline (and the resume key) from the current item's reference.
    void takeItemTimeline();
    // An archive programme ran to its end: the next one of the guide, else live.
    void advanceProgramme();
    void openStream(std::optional<Duration> start = std::nullopt, bool isRetry = false);
    // The request headers the item's source asks for its stream (none for a file or an
    // address given as it is).
    StreamHeaders headersOf(const PlayItem& item) const;
    void onEngineChange();
    void onFailure();
    // Fails the item at once, without retries, for a reason retrying cannot mend.
    void failNow(const QString& reason);
    // The engine's input or playback ended: a live channel has lost its connection; a movie
    // or episode that stops well before its length has too, and one at its end stays there.
    void onStreamEnd(bool playbackEnded);
    void onPictureShown();
    void onRetryDue();
    void storeProgress();
    void matchFrameRate();
    void pollInfo();
    QTimer* makeTimer(bool singleShot);

    QList<PlayItem> m_items;
    bool m_live;
    std::optional<Duration> m_start;
    Options m_options;
    bool m_engineCreated = false;
    bool m_disposed = false;

    std::unique_ptr<PlaybackEngine> m_engine;
    QList<QMetaObject::Connection> m_subs;
    int m_index = 0;
    int m_previousIndex = -1;
    bool m_external = false;
    bool m_started = false;
    bool m_awaitingPicture = false;
    Duration m_resumeAt{0};
    bool m_wasBuffering = false;
    bool m_streamEnded = false;  // the current open's stream ended early: no recovery from it
    bool m_reconnecting = false;
    bool m_failed = false;
    QString m_failureKey;
    int m_attempts = 0;
    Duration m_failedAt{0};
    std::optional<Duration> m_retryRestart;  // where the pending retry reopens
    bool m_infoPolling = false;
    QVariantMap m_info;
    quint64 m_infoGeneration = 0;  // tells a poll answer from one of an earlier panel

    ArchiveTimeline m_timeline;
    QDateTime m_livePausedAt;
    bool m_quietOpen = false;       // the next open adds no recent (back to live, a seek)
    quint64 m_openGeneration = 0;   // tells a resolved archive address from a later open's

    QTimer* m_saveTimer = nullptr;
    QTimer* m_stallTimer = nullptr;
    QTimer* m_retryTimer = nullptr;
    QTimer* m_infoTimer = nullptr;
    QTimer* m_ringTimer = nullptr;     // runs from an open until the ring may show
    QTimer* m_pictureGrace = nullptr;  // from the start of a stream that shows no picture
    std::function<QString(const QString&)> m_route;
};
