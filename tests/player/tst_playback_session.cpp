// The playback session's logic against a fake engine driven by the test, without any widget:
// opening and rebasing, recents and resume positions, stalls, reconnection with back-off and
// failover, stepping, seeking and the wait for the first picture. Timers are shortened.
#include "fake_device_info.h"
#include "fake_engine.h"
#include "http_server.h"
#include "play_items.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "models/saved_item.h"
#include "player/playback_session.h"
#include "player/session_announcer.h"
#include "services/app_state.h"
#include "screens/player/engine_settings.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

using namespace testplay;

// Each test builds a PlaybackSession through open(), which hands it a FakeEngine and keeps a plain
// pointer to it in m_engine. The test then plays the engine's part, reporting positions,
// buffering, errors or ends, and checks how the session answers: its state, the delay it schedules
// and the opens and seeks that reach the engine. The immediate effects are compared directly;
// whatever depends on a timer, the network or a deferred deletion is awaited with the QTRY macros,
// which run the event loop. init() and cleanup() give every run fresh stores and a fresh account,
// so no recents or positions carry over.
class TestPlaybackSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void beginOpensAtTheStartAndAddsTheRecent();
    void networkAddressesAreRebasedLocalFilesAreNot();
    void failoverProbesThenReopensOnTheBackup();
    void noEngineIsAFailure();

    void reconnectionBackOffThenFailed();
    void furtherFailureDuringDelayRestartsTheSameDelay();
    void progressPastTheFailurePointEndsReconnection();
    void liveReconnectionEndsWhenTheNewStreamPlays();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, with init() and cleanup() around each row.
    void streamEndIsAFailureUnlessAtTheEnd_data();
    void streamEndIsAFailureUnlessAtTheEnd();
    void playingOnWhatIsBufferedAfterTheEndKeepsReconnecting();
    void retryButtonStartsCountingAgain();
    void restartPoint_data();
    void restartPoint();
    void stallWatchdog();

    void progressSavedPeriodicallyAndOnLeaving_data();
    void progressSavedPeriodicallyAndOnLeaving();
    void liveChannelKeepsNoPosition();
    void seekIsClamped();
    void operationsTellTheViews();

    void pictureWaitAndRing_data();
    void pictureWaitAndRing();
    void infoPollingKeepsOnlyTheCurrentAnswer();

    void replacedPlayList_data();
    void replacedPlayList();
    void replacedPlayListEndsTheRetries();

private:
    // The returned pointer is borrowed: m_session keeps ownership, and another call to open()
    // replaces the session.
    PlaybackSession* open(QList<PlayItem> items, int index, bool live, std::optional<Ms> start = std::nullopt,
                          PlayerTimings timings = fastTimings());
    // What closing the player does to its session: disposed, then deleted on a later turn
    // of the event loop.
    void leave();

    // The AppState is built on raw pointers to these three stores, so they have to outlive it.
    // cleanup() drops the state and leaves them alone; the next init() replaces them when nothing
    // refers to them any more.
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<PlaybackSession> m_session;
    // Not owned: the engine belongs to the session. The tests still read it after dispose(), but
    // not after the session has been deleted.
    FakeEngine* m_engine = nullptr;
    // Shared with the engine so that its end can be checked after the engine itself is gone, when
    // m_engine may no longer be followed.
    std::shared_ptr<FakeEngine::Log> m_log;
};

// The order follows the dependencies: the settings load from the preferences, and the state takes
// all three stores. The account's server is the one in the movies' addresses, so by default an
// item opens at its own address.
void TestPlaybackSession::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_creds = std::make_unique<MemoryCredentialStore>();
    m_device = std::make_unique<FakeDeviceInfo>(QStringLiteral("machine"));
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_state = std::make_unique<AppState>(m_prefs.get(), m_creds.get(), m_device.get());
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("http://tv.example:8080"),
                               QStringLiteral("u"), QStringLiteral("p")));
}

void TestPlaybackSession::cleanup()
{
    // The session goes first because its options carry a raw pointer to the state; the state goes
    // next, while the stores it was given still exist.
    m_session.reset();
    m_state.reset();
    m_settings.reset();
    m_engine = nullptr;
    m_log.reset();
}

// A session without an engine is still returned, but begin() is then left out, so nothing is
// opened.
PlaybackSession* TestPlaybackSession::open(QList<PlayItem> items, int index, bool live, std::optional<Ms> start,
                                           PlayerTimings timings)
{
    PlaybackSession::Options options;
    options.timings = timings;
    options.engine = engineOptionsFrom(*m_settings);
    options.state = m_state.get();
    // The raw pointer and the log are taken before ownership passes to the session. Moving the
    // unique_ptr does not move the engine, so m_engine stays valid.
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        m_log = engine->log();
        return engine;
    };
    m_session = std::make_unique<PlaybackSession>(std::move(items), index, live, start, options);
    if (m_session->createEngine())
        m_session->begin();
    return m_session.get();
}

// release() is needed so that the unique_ptr does not delete the session a second time. The
// QPointer turns null when the deferred deletion has run, which is what the wait looks for.
// Afterwards m_session is empty and must not be used.
void TestPlaybackSession::leave()
{
    m_session->dispose();
    QPointer<PlaybackSession> session = m_session.release();
    session->deleteLater();
    QTRY_VERIFY(!session);
}

void TestPlaybackSession::beginOpensAtTheStartAndAddsTheRecent()
{
    // The spy has to exist before open(), since the announcement has already been made by the time
    // open() returns.
    QSignalSpy announced(SessionAnnouncer::instance(), &SessionAnnouncer::sessionStarted);
    PlaybackSession* session = open(movies(1), 0, false, 90s);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().value<PlaybackSession*>(), session);
    QVERIFY(m_engine);
    QCOMPARE(m_engine->opens.size(), 1);
    QCOMPARE(m_engine->opens[0].url, QStringLiteral("http://tv.example:8080/movie/u/p/1.mp4"));
    QCOMPARE(m_engine->opens[0].start, std::optional<Ms>(90s));
    QCOMPARE(session->resumeAt(), Ms(90s));
    QCOMPARE(m_state->recents().size(), 1);
    QCOMPARE(m_state->recents().first().key(), QStringLiteral("movie:1"));

    QSignalSpy finished(session, &PlaybackSession::finished);
    session->dispose();
    // A second dispose() must be harmless: finished() is still counted once below.
    session->dispose();
    QCOMPARE(finished.size(), 1);
    QVERIFY(m_log->disposed);
    // Nothing moves a disposed session.
    session->stepItem(1);
    session->retryNow();
    QCOMPARE(m_engine->opens.size(), 1);
    // Two separate steps are checked: dispose() shuts the engine down, and deleting the session
    // destroys it. From here on m_log is the one thing left to ask.
    m_session.reset();
    QVERIFY(m_log->destroyed);
}

void TestPlaybackSession::networkAddressesAreRebasedLocalFilesAreNot()
{
    // The playlist has moved to its backup: addresses formed on the home server play from
    // the backup; a downloaded file is opened as it is.
    m_state->activateAccount(Account(QStringLiteral("p2"), QStringLiteral("P"), QStringLiteral("http://backup.example"),
                               QStringLiteral("u"), QStringLiteral("p"), std::nullopt, false, std::nullopt,
                               QStringLiteral("http://tv.example:8080"), {QStringLiteral("http://backup.example")}));
    // With its saved record removed below, this item has nothing to enter in the recents, and its
    // local path has no server part to swap.
    PlayItem download = movie(7, QStringLiteral("/data/corvel/downloads/movie_7.mp4"));
    download.saved.reset();
    open({movie(1), download}, 0, false);
    QCOMPARE(m_engine->opens.last().url, QStringLiteral("http://backup.example/movie/u/p/1.mp4"));
    m_session->stepItem(1);
    QCOMPARE(m_engine->opens.last().url, QStringLiteral("/data/corvel/downloads/movie_7.mp4"));
    // A download has no saved record: nothing new in the recents.
    QCOMPARE(m_state->recents().size(), 1);
}

void TestPlaybackSession::failoverProbesThenReopensOnTheBackup()
{
    TestHttpServer home;
    TestHttpServer backup;
    backup.route(QStringLiteral("/player_api.php"),
                 TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})"));
    // The probing has to fit within the five seconds a QTRY macro waits by default, so each of its
    // limits is cut to 2 s.
    XtreamTimeouts timeouts;
    timeouts.first = 2s;
    timeouts.later = 2s;
    timeouts.alone = 2s;
    m_state->setXtreamTimeouts(timeouts);
    m_state->activateAccount(Account(QStringLiteral("p3"), QStringLiteral("P"), home.baseUrl(), QStringLiteral("u"),
                               QStringLiteral("p"), std::nullopt, false, std::nullopt, QString(),
                               {backup.baseUrl()}));
    const QString url = home.baseUrl() + QStringLiteral("/movie/u/p/5.mkv");
    open({movie(5, url)}, 0, false);
    QCOMPARE(m_engine->opens.last().url, url);

    // The home server goes down after the first open, so it is the reconnection alone that meets a
    // dead address and has to look for the backup.
    home.refuseConnections();
    m_engine->play(30s, 600s);
    m_engine->fail();
    QVERIFY(m_session->reconnecting());
    QTRY_COMPARE(m_engine->opens.size(), 2);
    // One probe of the backup is enough before the reopen. The path /movie/u/p/5.mkv is kept and
    // just the server part changes, and playback resumes at the 30 s reached before the failure.
    QCOMPARE(backup.requestCount(QStringLiteral("/player_api.php")), 1);
    QCOMPARE(m_engine->opens.last().url, backup.baseUrl() + QStringLiteral("/movie/u/p/5.mkv"));
    QCOMPARE(m_engine->opens.last().start, std::optional<Ms>(30s));
    // Moving to another server still uses up an attempt, like a reopen on the same one.
    QCOMPARE(m_session->attempts(), 1);
}

void TestPlaybackSession::reconnectionBackOffThenFailed()
{
    open(movies(1), 0, false);
    // Both spies are attached after open(), so the recent added by the first open is not counted.
    QSignalSpy recentsChanged(m_state->library(), &LibraryStore::recentsChanged);
    QSignalSpy progressChanged(m_state->library(), &LibraryStore::progressChanged);
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_engine->fail();
        QVERIFY(m_session->reconnecting());
        // The delay grows with the attempts already made: 2 steps for the first, then 4, 6, 8 and
        // 10. The number of attempts rises when the stream is reopened, not when it fails, so it
        // is still equal to the loop counter here.
        QCOMPARE(m_session->retryDelay(), std::optional<Ms>(fastTimings().retryStep * (2 * attempt + 2)));
        QTRY_COMPARE(m_engine->opens.size(), attempt + 2);
        QCOMPARE(m_session->attempts(), attempt + 1);
    }
    // Reconnections record nothing in the recents.
    QCOMPARE(recentsChanged.size(), 0);
    QCOMPARE(progressChanged.size(), 0);
    // The five attempts are used up, so this sixth failure ends in the error state instead of a
    // sixth delay.
    m_engine->fail();
    QVERIFY(m_session->failed());
    QVERIFY(!m_session->reconnecting());
    QCOMPARE(m_session->retryDelay(), std::nullopt);
    // Further errors are ignored in the error state: no reconnection is even scheduled.
    m_engine->fail();
    QVERIFY(!m_session->reconnecting());
    QCOMPARE(m_session->retryDelay(), std::nullopt);
    // Gives a wrongly scheduled reopen time to show itself. The count must stay at 6: the first
    // open and five reconnections.
    QTest::qWait(60);
    QCOMPARE(m_engine->opens.size(), 6);
    QVERIFY(m_session->failed());
}

void TestPlaybackSession::furtherFailureDuringDelayRestartsTheSameDelay()
{
    open(movies(1), 0, false);
    m_engine->fail();
    const auto first = m_session->retryDelay();
    // No reopen has happened yet, so the attempts are still 0 and the delay stays at 2 steps. Were
    // this failure counted as an attempt, it would be 4.
    m_engine->fail();
    QCOMPARE(m_session->retryDelay(), first);
    QCOMPARE(m_session->attempts(), 0);
    QTRY_COMPARE(m_engine->opens.size(), 2);
    QCOMPARE(m_session->attempts(), 1);
}

void TestPlaybackSession::progressPastTheFailurePointEndsReconnection()
{
    open(movies(1), 0, false);
    m_engine->play(10min, 90min);
    m_engine->fail();
    QTRY_COMPARE(m_engine->opens.size(), 2);
    m_engine->fail();
    QTRY_COMPARE(m_engine->opens.size(), 3);
    // Two failures with no progress between them add up; at this count the next delay would be 6
    // steps.
    QCOMPARE(m_session->attempts(), 2);
    // Reopened at 10 minutes; not yet more than a second past the failure.
    m_engine->play(10min + 1s, 90min);
    QVERIFY(m_session->reconnecting());
    m_engine->play(10min + 1500ms, 90min);
    QVERIFY(!m_session->reconnecting());
    QVERIFY(!m_session->failed());
    QCOMPARE(m_session->attempts(), 0);
    // Counting starts again at the shortest delay.
    m_engine->fail();
    // Back at 2 steps rather than 6, which shows that the recovery really cleared the two earlier
    // attempts.
    QCOMPARE(m_session->retryDelay(), std::optional<Ms>(fastTimings().retryStep * 2));
}

void TestPlaybackSession::liveReconnectionEndsWhenTheNewStreamPlays()
{
    // A live channel fails after ten minutes and reopens at its live point, where the
    // engine counts from zero again: playing on ends the reconnection.
    open(channels(2), 0, true);
    m_engine->play(10min);
    m_engine->fail();
    QTRY_COMPARE(m_engine->opens.size(), 2);
    QCOMPARE(m_engine->opens.last().start, std::nullopt);
    // 2 s is far behind the failure at 10 minutes, so the rule for movies, passing the failure
    // point by more than a second, cannot be what decides for a live channel.
    m_engine->play(2s);
    QVERIFY(!m_session->reconnecting());
    QCOMPARE(m_session->attempts(), 0);
}

void TestPlaybackSession::streamEndIsAFailureUnlessAtTheEnd_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("inputOnly");  // the input ended; playback goes on with what is buffered
    QTest::addColumn<Ms>("position");
    QTest::addColumn<Ms>("length");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<std::optional<Ms>>("restart");
    // Stands for "no restart position". The movie rows that expect no failure use it too, as a
    // filler: the test returns before it reads that column.
    const std::optional<Ms> live = std::nullopt;
    QTest::newRow("live: input ends") << true << true << Ms(10min) << Ms(0) << true << live;
    QTest::newRow("live: playback ends") << true << false << Ms(10min) << Ms(0) << true << live;
    // A movie can be read to its end long before it has been played to its end, so the end of the
    // input at 10 of 90 minutes is normal.
    QTest::newRow("movie: input read to the end") << false << true << Ms(10min) << Ms(90min) << false << live;
    QTest::newRow("movie: ends half-way") << false << false << Ms(45min) << Ms(90min) << true
                                          << std::optional<Ms>(45min);
    // This row and the next bracket the tolerance: 6 s short of the length is a broken stream, 40
    // ms short is an ordinary end.
    QTest::newRow("movie: ends 6 s short") << false << false << Ms(90min - 6s) << Ms(90min) << true
                                           << std::optional<Ms>(90min - 6s);
    QTest::newRow("movie: ends at its length") << false << false << Ms(90min - 40ms) << Ms(90min) << false << live;
    // A length of 0 means it is unknown. There is nothing to measure the end against, so it is
    // accepted as the real one.
    QTest::newRow("movie: ends without a known length") << false << false << Ms(45min) << Ms(0) << false << live;
}

void TestPlaybackSession::streamEndIsAFailureUnlessAtTheEnd()
{
    QFETCH(bool, live);
    QFETCH(bool, inputOnly);
    QFETCH(Ms, position);
    QFETCH(Ms, length);
    QFETCH(bool, failure);
    QFETCH(std::optional<Ms>, restart);
    live ? open(channels(2), 0, true) : open(movies(1), 0, false);
    m_engine->play(position, length);
    inputOnly ? m_engine->endInput() : m_engine->end();
    QCOMPARE(m_session->reconnecting(), failure);
    QCOMPARE(m_session->retryDelay().has_value(), failure);
    if (!failure) {
        QVERIFY(!m_session->failed());
        QCOMPARE(m_engine->opens.size(), 1);
        return;
    }
    QCOMPARE(m_session->failedAt(), position);
    // A second report of the same end (the input, then playback) changes nothing.
    m_engine->end();
    // Still the first delay of 2 steps, and one reopen follows: the end reported twice is handled
    // as one failure.
    QCOMPARE(m_session->retryDelay(), std::optional<Ms>(fastTimings().retryStep * 2));
    QTRY_COMPARE(m_engine->opens.size(), 2);
    QCOMPARE(m_engine->opens.last().start, restart);
}

void TestPlaybackSession::playingOnWhatIsBufferedAfterTheEndKeepsReconnecting()
{
    // The connection of a live channel closes; what is buffered still plays for a while,
    // which is no recovery: the reconnection goes ahead.
    open(channels(2), 0, true);
    m_engine->play(10s);
    m_engine->endInput();
    QVERIFY(m_session->reconnecting());
    // 2 s beyond the point where the input ended would look like progress, but the stream has not
    // been reopened yet, so it must not cancel the pending retry.
    m_engine->play(12s);
    QVERIFY(m_session->reconnecting());
    QVERIFY(m_session->retryDelay());
    QTRY_COMPARE(m_engine->opens.size(), 2);
    // The reopened stream plays: that ends the reconnection, and its end counts again.
    m_engine->play(2s);
    QVERIFY(!m_session->reconnecting());
    m_engine->endInput();
    QVERIFY(m_session->reconnecting());
}

void TestPlaybackSession::retryButtonStartsCountingAgain()
{
    open(movies(1), 0, false);
    m_engine->play(5min, 90min);
    for (int i = 0; i < 5; ++i) {
        m_engine->fail();
        QTRY_COMPARE(m_engine->opens.size(), i + 2);
    }
    m_engine->fail();
    QVERIFY(m_session->failed());
    // The retry opens the same movie again, so the list of recents keeps its size. The signal, not
    // the count, shows that the movie was recorded.
    const int recents = int(m_state->recents().size());
    QSignalSpy changed(m_state->library(), &LibraryStore::recentsChanged);

    m_session->retryNow();
    QVERIFY(!m_session->failed());
    QCOMPARE(m_session->attempts(), 0);
    // Compared without waiting: the button reopens at once, with no back-off. The 7 opens are the
    // first, five reconnections and this one.
    QCOMPARE(m_engine->opens.size(), 7);
    // The position reached before the failures survives the error state, so a manual retry does
    // not send the viewer back to the beginning.
    QCOMPARE(m_engine->opens.last().start, std::optional<Ms>(5min));
    // A fresh open: recorded again.
    QVERIFY(changed.size() >= 1);
    QCOMPARE(int(m_state->recents().size()), recents);
    m_engine->fail();
    QCOMPARE(m_session->retryDelay(), std::optional<Ms>(fastTimings().retryStep * 2));
}

void TestPlaybackSession::restartPoint_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("startSeconds");   // -1: none
    QTest::addColumn<int>("playedSeconds");  // 0: failed before the first picture
    QTest::addColumn<int>("restartSeconds"); // -1: none
    QTest::newRow("movie fails at 12 min") << false << -1 << 720 << 720;
    // With no picture there is no position to go by, so the requested start of 300 s is used
    // again; otherwise a failed first open would lose the resume point.
    QTest::newRow("movie fails before its picture, resume 5 min") << false << 300 << 0 << 300;
    QTest::newRow("movie fails before its picture, no start") << false << -1 << 0 << -1;
    // The 600 s played do not matter here: a live channel reopens at its live point.
    QTest::newRow("live channel") << true << -1 << 600 << -1;
}

void TestPlaybackSession::restartPoint()
{
    QFETCH(bool, live);
    QFETCH(int, startSeconds);
    QFETCH(int, playedSeconds);
    QFETCH(int, restartSeconds);
    const std::optional<Ms> start = startSeconds < 0 ? std::nullopt : std::optional<Ms>(Ms(startSeconds * 1000));
    open(live ? channels(1) : movies(1), 0, live, start);
    if (playedSeconds > 0)
        m_engine->play(Ms(playedSeconds * 1000), live ? Ms(0) : 90min);
    const std::optional<Ms> expected =
        restartSeconds < 0 ? std::nullopt : std::optional<Ms>(Ms(restartSeconds * 1000));
    // restartAt() already gives the answer before anything fails, and the reopen must use the same
    // value.
    QCOMPARE(m_session->restartAt(), expected);
    m_engine->fail();
    QTRY_COMPARE(m_engine->opens.size(), 2);
    QCOMPARE(m_engine->opens.last().start, expected);
}

void TestPlaybackSession::stallWatchdog()
{
    const PlayerTimings t = fastTimings();
    open(movies(1), 0, false);
    // Buffering from the open on: the long watchdog before the first picture.
    QCOMPARE(m_session->stallDelay(), std::optional<Ms>(t.stallBeforeStart));
    // Progress counts as the start of playback and ends the buffering, so the long watchdog is
    // cancelled and later stalls get the other delay.
    m_engine->play(3s, 90min);
    QCOMPARE(m_session->stallDelay(), std::nullopt);
    m_engine->setBuffering(true);
    QCOMPARE(m_session->stallDelay(), std::optional<Ms>(t.stallAfterStart));
    // Buffering that ends in time cancels it.
    m_engine->setBuffering(false);
    QCOMPARE(m_session->stallDelay(), std::nullopt);
    m_engine->setBuffering(true);
    QTRY_VERIFY(m_session->reconnecting());
    // The engine reported no error here: the watchdog itself declared the failure, at the last
    // position played.
    QCOMPARE(m_session->failedAt(), Ms(3s));
    QTRY_COMPARE(m_engine->opens.size(), 2);
    // The reopened stream gets its own watchdog (it buffers again from the open).
    QCOMPARE(m_session->stallDelay(), std::optional<Ms>(t.stallBeforeStart));
}

void TestPlaybackSession::progressSavedPeriodicallyAndOnLeaving_data()
{
    QTest::addColumn<int>("positionSeconds");
    QTest::addColumn<int>("durationSeconds");
    QTest::addColumn<bool>("kept");
    // The first two rows lie too near an end to be worth resuming: 10 s in, and 5340 of 5400 s
    // with one minute left. 2700 s is half-way and is kept.
    QTest::newRow("left after 10 s") << 10 << 5400 << false;
    QTest::newRow("left 1 min before the end") << 5340 << 5400 << false;
    QTest::newRow("left in the middle") << 2700 << 5400 << true;
}

void TestPlaybackSession::progressSavedPeriodicallyAndOnLeaving()
{
    QFETCH(int, positionSeconds);
    QFETCH(int, durationSeconds);
    QFETCH(bool, kept);
    // A stored position from an earlier session, replaced or removed now.
    m_state->saveProgress(QStringLiteral("movie:1"), 20min, 90min);
    open(movies(1), 0, false, 20min);

    // Periodic save while playing.
    m_engine->play(30min, 90min);
    // The stored position was 20 minutes, so reading 30 can only mean that a periodic save has
    // taken place.
    QTRY_COMPARE(m_state->progressOf(QStringLiteral("movie:1"))->position(), Ms(30min));

    // Moved on just before leaving, so the kept row must end with this 45-minute position and not
    // the 30 minutes saved earlier.
    m_engine->play(Ms(positionSeconds * 1000LL), Ms(durationSeconds * 1000LL));
    leave();
    // Read when leaving, written on a later turn of the event loop.
    QTRY_COMPARE(m_state->progressOf(QStringLiteral("movie:1")).has_value(), kept);
    if (kept) {
        QCOMPARE(m_state->progressOf(QStringLiteral("movie:1"))->position(), Ms(positionSeconds * 1000LL));
        QCOMPARE(m_state->progressOf(QStringLiteral("movie:1"))->durationMs(), durationSeconds * 1000LL);
    }
}

void TestPlaybackSession::liveChannelKeepsNoPosition()
{
    open(channels(2), 0, true);
    m_engine->play(20min);
    QTest::qWait(150);  // several save periods
    // The channel is left in both ways, by zapping and then by closing, since either could have
    // stored a position.
    m_session->stepItem(1);
    leave();
    // Positions are written on a later turn of the event loop, so checking for their absence
    // straight away would prove nothing.
    QTest::qWait(10);
    QVERIFY(m_state->progress().isEmpty());
}

void TestPlaybackSession::seekIsClamped()
{
    open(movies(1), 0, false);
    m_engine->play(4s, 100s);
    // 4 s - 10 s would be -6 s and is held at 0. Below, 95 s + 10 s is held at the length of 100
    // s, while 50 s + 10 s passes unchanged as 60 s.
    m_session->seekBySeconds(-10);
    QCOMPARE(m_engine->seeks.last(), Ms(0));
    m_engine->play(95s, 100s);
    m_session->seekBySeconds(10);
    QCOMPARE(m_engine->seeks.last(), Ms(100s));
    m_engine->play(50s, 100s);
    m_session->seekBySeconds(10);
    QCOMPARE(m_engine->seeks.last(), Ms(60s));
}

// What the views react to: every open, seek and play/pause is activity (the overlay shows);
// a close asked from outside goes to the views, never once the session has ended.
void TestPlaybackSession::operationsTellTheViews()
{
    // Built by hand instead of with open(), because the spies have to be attached before begin().
    // No state is set, so the session also has to work without one.
    PlaybackSession::Options options;
    options.timings = fastTimings();
    options.engine = engineOptionsFrom(*m_settings);
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    m_session = std::make_unique<PlaybackSession>(movies(2), 0, false, std::nullopt, options);
    QSignalSpy activity(m_session.get(), &PlaybackSession::activity);
    QSignalSpy closeWanted(m_session.get(), &PlaybackSession::closeWanted);
    QVERIFY(m_session->createEngine());
    QCOMPARE(activity.size(), 0);
    m_session->begin();
    QCOMPARE(activity.size(), 1);
    m_engine->play(10s, 100s);
    QCOMPARE(activity.size(), 1);
    m_session->seekBy(5s);
    m_session->seekTo(50s);
    // seekBy() counts from the current 10 s and gives 15 s; seekTo() takes its 50 s as it is.
    QCOMPARE(m_engine->seeks, QList<Ms>({Ms(15s), Ms(50s)}));
    m_session->playOrPause();
    QCOMPARE(m_engine->playOrPauseCount, 1);
    m_session->stepItem(1);
    // The five are begin(), the two seeks, the pause and the step. Plain playback progress added
    // none, as checked above.
    QCOMPARE(activity.size(), 5);

    m_session->requestClose();
    QCOMPARE(closeWanted.size(), 1);
    m_session->dispose();
    m_session->requestClose();
    m_session->playOrPause();
    m_session->seekTo(1s);
    QCOMPARE(closeWanted.size(), 1);
    QCOMPARE(activity.size(), 5);
    QCOMPARE(m_engine->playOrPauseCount, 1);
}

void TestPlaybackSession::noEngineIsAFailure()
{
    PlaybackSession::Options options;
    options.timings = fastTimings();
    options.engine = engineOptionsFrom(*m_settings);
    options.state = m_state.get();
    // A factory may return null; createEngine() then reports false and puts the session in the
    // failed state, with a single change signal.
    options.engineFactory = [](const EngineOptions&, bool) { return std::unique_ptr<PlaybackEngine>(); };
    m_session = std::make_unique<PlaybackSession>(movies(1), 0, false, std::nullopt, options);
    QSignalSpy changed(m_session.get(), &PlaybackSession::stateChanged);
    QVERIFY(!m_session->createEngine());
    QVERIFY(m_session->failed());
    QCOMPARE(changed.size(), 1);
    // Calling begin() without an engine must not crash, nor leave a recent for something that was
    // never opened.
    m_session->begin();
    QVERIFY(m_state->recents().isEmpty());
}

void TestPlaybackSession::pictureWaitAndRing_data()
{
    QTest::addColumn<bool>("soundOnly");
    QTest::newRow("picture") << false;
    QTest::newRow("sound only") << true;
}

// The wait for the first picture: the ring is due once ringAfter has passed without it,
// stays while the engine's own buffering flag comes and goes, and ends with the picture, or
// for a stream that plays without one, pictureGrace after it starts. After it the ring
// follows the engine's buffering.
void TestPlaybackSession::pictureWaitAndRing()
{
    QFETCH(bool, soundOnly);
    PlayerTimings timings = fastTimings();
    // Long enough for the check that no ring shows yet to run before the ring falls due.
    timings.ringAfter = 250ms;
    timings.stallBeforeStart = 60s;  // no reconnection meanwhile
    open(channels(3), 0, true, std::nullopt, timings);
    QSignalSpy pictures(m_session.get(), &PlaybackSession::pictureShown);
    QVERIFY(m_session->awaitingPicture());
    QVERIFY(!m_session->waiting());
    QTRY_VERIFY(m_session->waiting());
    m_engine->setBuffering(false);
    QVERIFY(m_session->waiting());

    if (soundOnly) {
        // setPosition() moves playback on without a picture, while play() in the other branch
        // brings the picture at once. Here the session has started but goes on waiting until
        // pictureGrace runs out.
        m_engine->setPosition(2s);
        QVERIFY(m_session->started());
        QVERIFY(m_session->awaitingPicture());
        QTRY_VERIFY(!m_session->awaitingPicture());
    } else {
        m_engine->play(1s);
        QVERIFY(!m_session->awaitingPicture());
    }
    // pictureShown() is sent once in both cases, so views that listen for it are also released for
    // a sound-only stream.
    QCOMPARE(pictures.size(), 1);
    QVERIFY(!m_session->waiting());
    m_engine->setBuffering(true);
    QVERIFY(m_session->waiting());

    // A zap waits for its own picture again.
    m_session->stepItem(1);
    QVERIFY(m_session->awaitingPicture());
    QVERIFY(!m_session->waiting());
}

void TestPlaybackSession::infoPollingKeepsOnlyTheCurrentAnswer()
{
    open(channels(1), 0, true);
    m_engine->info = {{QStringLiteral("width"), 1280}};
    QSignalSpy infoChanged(m_session.get(), &PlaybackSession::infoChanged);
    // Switching the polling on asks at once, so the first answer is there without waiting for the
    // timer.
    m_session->setInfoPolling(true);
    QCOMPARE(infoChanged.size(), 1);
    QCOMPARE(m_session->info().value(QStringLiteral("width")).toInt(), 1280);
    QTRY_VERIFY(m_engine->streamInfoCount >= 3);
    m_session->setInfoPolling(false);
    // Taken right after switching off; any timer still running would raise the count during the
    // wait below.
    const int polls = m_engine->streamInfoCount;
    QTest::qWait(120);
    QCOMPARE(m_engine->streamInfoCount, polls);
}

// Lets a list of items be a test data column. It has to stand at global scope and before the first
// use of that column type.
Q_DECLARE_METATYPE(QList<PlayItem>)

namespace {

// `count` channels numbered from `first`.
QList<PlayItem> channelsFrom(int first, int count)
{
    QList<PlayItem> items;
    for (int i = 0; i < count; ++i)
        items.append(channel(first + i));
    return items;
}

}  // namespace

// A channel's number follows from the list and the index: channelsFrom(10, 5) holds 10 to 14, so
// index 2 is channel 12. Recall works when the channel left is in the new list, wherever it stands
// there.
void TestPlaybackSession::replacedPlayList_data()
{
    QTest::addColumn<QList<PlayItem>>("replacement");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("reopens");       // a new open (and a new recent) for the replacement
    QTest::addColumn<QString>("playing");    // the channel on screen after it
    QTest::addColumn<QString>("afterStep");  // the channel Channel+ goes to then
    QTest::addColumn<QString>("recalled");   // where recall() goes, or empty when it cannot

    // Playing channel 3 of 1..5, having come from channel 2.
    QTest::newRow("another category's channel")
        << channelsFrom(10, 5) << 2 << true << QStringLiteral("12") << QStringLiteral("13") << QString();
    // The list is 10, 11, 12, 3. Index 1 plays 11, a step leads to 12, and recall finds channel 3,
    // the one playing before the switch.
    QTest::newRow("the list holds the channel left")
        << (channelsFrom(10, 3) << channel(3)) << 1 << true << QStringLiteral("11") << QStringLiteral("12")
        << QStringLiteral("3");
    // The list is 10, 11, 3, 2, 20, and index 2 is the channel already on screen, so the stream is
    // left running. The channel to recall remains 2, which here is also the next one.
    QTest::newRow("the playing channel in the new list plays on")
        << (channelsFrom(10, 2) << channel(3) << channel(2) << channel(20)) << 2 << false << QStringLiteral("3")
        << QStringLiteral("2") << QStringLiteral("2");
    // Index 2 is the last of 30, 31, 32, so a step wraps to 30. Channel 3 is not in the list, so
    // there is nothing to recall.
    QTest::newRow("the new list's last channel steps round")
        << channelsFrom(30, 3) << 2 << true << QStringLiteral("32") << QStringLiteral("30") << QString();
    // Two items allow indexes 0 and 1; 2 is just past the end, so the old list, its next channel 4
    // and its recall to 2 all stay.
    QTest::newRow("index out of range: nothing changes")
        << channelsFrom(10, 2) << 2 << false << QStringLiteral("3") << QStringLiteral("4") << QStringLiteral("2");
    QTest::newRow("an empty list: nothing changes")
        << QList<PlayItem>() << 0 << false << QStringLiteral("3") << QStringLiteral("4") << QStringLiteral("2");
}

void TestPlaybackSession::replacedPlayList()
{
    QFETCH(QList<PlayItem>, replacement);
    QFETCH(int, index);
    QFETCH(bool, reopens);
    QFETCH(QString, playing);
    QFETCH(QString, afterStep);
    QFETCH(QString, recalled);
    PlaybackSession* session = open(channels(5), 1, true);
    // Starting at index 1 and moving to 2 puts channel 3 on screen with channel 2 as the one left,
    // using two opens.
    session->playIndex(2);
    QCOMPARE(m_engine->opens.size(), 2);
    const qsizetype recents = m_state->recents().size();
    QSignalSpy listChanged(session, &PlaybackSession::playListChanged);
    QSignalSpy announced(SessionAnnouncer::instance(), &SessionAnnouncer::sessionStarted);

    const bool valid = index >= 0 && index < replacement.size();
    session->replacePlayList(replacement, index);
    QCOMPARE(listChanged.size(), valid ? 1 : 0);
    QCOMPARE(session->items().size(), valid ? replacement.size() : 5);
    QCOMPARE(session->item().saved->id(), playing);
    // One open per switch, through the same engine; the session is not announced again.
    QCOMPARE(m_engine->opens.size(), reopens ? 3 : 2);
    QCOMPARE(m_engine->opens.last().url, session->item().url);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(m_state->recents().first().id(), playing);
    // Each channel opened by a replacement is new to the recents, so one open adds one entry; when
    // nothing reopens, the list keeps its size.
    QCOMPARE(m_state->recents().size(), recents + (reopens ? 1 : 0));

    // The last-channel key reaches the channel left when the new list holds it.
    QCOMPARE(session->recall(), !recalled.isEmpty());
    if (!recalled.isEmpty()) {
        QCOMPARE(session->item().saved->id(), recalled);
        // A second recall goes back again, which also restores the channel that the step below
        // starts from.
        QVERIFY(session->recall());
        QCOMPARE(session->item().saved->id(), playing);
    }
    // Zapping moves within the list the session has now.
    session->stepItem(1);
    QCOMPARE(session->item().saved->id(), afterStep);
}

void TestPlaybackSession::replacedPlayListEndsTheRetries()
{
    PlaybackSession* session = open(channels(3), 0, true);
    m_engine->fail();
    QVERIFY(session->reconnecting());
    QVERIFY(session->retryDelay());
    // Replaces the list while a retry is pending. That retry was for the old channel and must be
    // dropped, or it would reopen a stream on top of the new one.
    session->replacePlayList(channelsFrom(10, 3), 1);
    QVERIFY(!session->reconnecting());
    QCOMPARE(session->retryDelay(), std::nullopt);
    QCOMPARE(session->attempts(), 0);
    QCOMPARE(m_engine->opens.last().url, channel(11).url);
    // A failure of the new channel counts from the first attempt.
    m_engine->fail();
    QCOMPARE(session->retryDelay(), std::optional<Ms>(fastTimings().retryStep * 2));
    // Three opens in all: the first channel, channel 11, and the single retry of channel 11. A
    // leftover retry would have added another.
    QTRY_COMPARE(m_engine->opens.size(), 3);
    QCOMPARE(m_engine->opens.last().url, channel(11).url);
    // The channel left, from the first list, is not among 10 to 12, so there is nothing to go back
    // to.
    QVERIFY(!session->recall());
}

// Runs the tests under a QCoreApplication: timers, sockets and deferred deletion need its event
// loop, but no display is required.
QTEST_GUILESS_MAIN(TestPlaybackSession)
#include "tst_playback_session.moc"
