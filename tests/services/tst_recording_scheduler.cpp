// Recordings planned from the guide, with a clock the test moves: the margins a schedule takes,
// which overlaps the account's connections allow, what a restart before, during and after a
// slot makes of a stored schedule (kept, recording for what remains, missed and announced
// once), the question asked when the player holds the only connection, and a capture that
// waits out a server outage but gives up on a stream that never answers.
#include "http_server.h"
#include "memory_preferences.h"

#include "services/recording/recording_scheduler.h"
#include "services/recording/recording_store.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {
// Zero point of the minute counts in this test. It is fixed and in UTC, so at(28) is 20:28 on 1
// March 2026 whatever the date or time zone of the machine.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);

// Negative minutes lie before the base: at(-60) is 19:00 the same day.
QDateTime at(int minutes)
{
    return kBase.addSecs(qint64(minutes) * 60);
}

// A stored row planned over [from, to) minutes from the base.
Recording planned(const QString& channel, int from, int to, RecordingState state = RecordingState::Scheduled)
{
    // The caller gives the slot with its margins already in it, unlike programme() below, which
    // takes the bare programme times. planned("1", 28, 95) is the row that programme("1", 30, 90)
    // leads to.
    Recording r;
    r.id = RecordingStore::newId();
    r.channelId = channel;
    r.channelName = QStringLiteral("Channel ") + channel;
    r.title = QStringLiteral("Programme");
    // Two minutes after the slot opens, matching the early margin the scheduler takes, so
    // planned() lookups by programme start find such a row as they would a real one.
    r.programmeStart = at(from + 2);
    r.plannedStart = at(from);
    r.plannedEnd = at(to);
    r.state = state;
    // Only a running row has begun, so only it gets a start; rows made as done or missed carry
    // none.
    if (state == RecordingState::Recording)
        r.start = at(from);
    return r;
}

// Times are the programme's own; the scheduler adds the margins itself when it is asked.
RecordingScheduler::Programme programme(const QString& channel, int from, int to)
{
    return {channel, QStringLiteral("Channel ") + channel, QStringLiteral("News"), at(from), at(to)};
}
}  // namespace

// Each test builds a Fixture, binds it with setUp(), then loads a playlist, which is what lets the
// store take rows and the scheduler act on them. Time passes only when a test assigns the clock;
// after that either check() is called or the event loop is left to run. The results are read from
// the store's rows, the scheduler's signals and the size of the files that real requests to the
// local server produced.
class TestRecordingScheduler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void schedule_data();
    void schedule();
    void restart_data();
    void restart();
    void restartWhileRecordingContinues();
    void cancelRemovesTheSchedule();
    void onePlayerConnection_data();
    void onePlayerConnection();
    void captureOutlastsAnOutage();
    void streamThatNeverAnswersFails();

private:
    // The order of the members matters: the store points to the preferences, and the scheduler to
    // the store and the network. Built in this order and destroyed in reverse, the scheduler goes
    // first, while what it points to still exists.
    struct Fixture
    {
        MemoryPreferences preferences;
        RecordingStore store{&preferences};
        QNetworkAccessManager network;
        RecordingScheduler scheduler{&store, &network};
        // Read through a reference at each call of the scheduler's clock, so a plain assignment
        // moves time for it.
        QDateTime clock = kBase;
    };
    // To be called before the playlist is loaded, since loading can already start or miss a stored
    // row and needs the clock and the hooks in place.
    void setUp(Fixture& f, int connections);

    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

void TestRecordingScheduler::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.isListening());
    // A live channel: no length, paced, so a capture keeps its connection open.
    m_server.route(QStringLiteral("/live/u/p/1.ts"), [](const TestHttpServer::Request&) {
        return TestHttpServer::Response::generated(50'000'000, "video/mp2t").withRanges(false).withoutLength().throttled(200'000);
    });
    // A second channel that really streams: cancelRemovesTheSchedule records it after dropping
    // channel 1.
    m_server.route(QStringLiteral("/live/u/p/2.ts"), [](const TestHttpServer::Request&) {
        return TestHttpServer::Response::generated(50'000'000, "video/mp2t").withRanges(false).withoutLength().throttled(200'000);
    });
}

void TestRecordingScheduler::init()
{
    // Runs before each test and each data row, so no file of an earlier one can satisfy a size
    // check. The removal takes the folder itself too, hence the mkpath after it.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
}

void TestRecordingScheduler::setUp(Fixture& f, int connections)
{
    f.store.setFolder(m_dir.path());
    // Holds the fixture by reference, so the fixture must stay where it is for as long as the
    // scheduler lives. The connection count below is copied instead, because the parameter ends
    // with this call.
    f.scheduler.now = [&f] { return f.clock; };
    f.scheduler.allowedConnections = [connections] { return connections; };
    // 100 GiB, so that how full the machine's own disk is cannot refuse or stop a recording here.
    f.scheduler.freeSpace = [](const QString&) { return qint64(100) << 30; };
    // Channel "1" becomes /live/u/p/1.ts on the local server, which is how the channel names in
    // these tests pick a route.
    f.scheduler.targetOf = [this](const QString& channel) {
        return RecordingScheduler::Target{m_server.baseUrl() + QStringLiteral("/live/u/p/") + channel + QStringLiteral(".ts"), {}};
    };
}

// The margins are two minutes before and five after: a programme at 30 to 90 is planned from 28 to
// 95. In refused rows the last two columns are fillers that schedule() returns too early to read.
void TestRecordingScheduler::schedule_data()
{
    // rows stored before (channel, from, to in minutes), connections allowed, the programme
    // asked for (channel, from, to) → the answer; planned start and end (minutes) when taken
    QTest::addColumn<QList<Recording>>("before");
    QTest::addColumn<int>("connections");
    QTest::addColumn<RecordingScheduler::Programme>("asked");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("plannedFrom");
    QTest::addColumn<int>("plannedTo");
    const QList<Recording> none;
    QTest::newRow("a future programme takes both margins") << none << 1 << programme("1", 30, 90) << "" << 28 << 95;
    // The planned start is not moved up to the present: -10 less 2 gives -12, although the clock
    // stands at 0.
    QTest::newRow("the programme on now records what remains") << none << 1 << programme("1", -10, 50) << "" << -12 << 55;
    // It ended at -6, and -6 plus 5 is -1, already behind the clock at 0.
    QTest::newRow("an ended programme whose late margin is past") << none << 1 << programme("1", -60, -6)
                                                                 << "recordingEnded" << 0 << 0;
    // It ended at -2, so the late margin runs to 3 and three minutes can still be recorded.
    QTest::newRow("an ended programme still in its late margin") << none << 1 << programme("1", -60, -2) << "" << -62 << 3;
    // The asked slot is 58 to 125, so both would need the connection from 58 to 70.
    QTest::newRow("overlap with one connection is refused")
        << QList<Recording>{planned("2", 20, 70)} << 1 << programme("1", 60, 120) << "recordingNoConnectionFree" << 0 << 0;
    QTest::newRow("overlap with two connections is taken")
        << QList<Recording>{planned("2", 20, 70)} << 2 << programme("1", 60, 120) << "" << 58 << 125;
    // The stored slot 28 to 65 belongs to a programme ending at 60, just when the asked one
    // begins. With the margins they share 58 to 65, and that is enough to refuse.
    QTest::newRow("the margins alone make an overlap")
        << QList<Recording>{planned("2", 28, 65)} << 1 << programme("1", 60, 90) << "recordingNoConnectionFree" << 0 << 0;
    // One slot ends at 58 and the other begins at 58. The end is not part of a slot, so touching
    // is no overlap.
    QTest::newRow("one after the other on one connection")
        << QList<Recording>{planned("2", 28, 58)} << 1 << programme("1", 60, 90) << "" << 58 << 95;
    // The asked slot 58 to 95 meets both others between 58 and 70, which makes three at the same
    // moment.
    QTest::newRow("a third at once with two connections is refused")
        << QList<Recording>{planned("2", 20, 70), planned("3", 50, 100)} << 2 << programme("1", 60, 90)
        << "recordingNoConnectionFree" << 0 << 0;
    // The asked slot 58 to 95 overlaps both rows, but the first ends at 62 and the second begins
    // at 75, so no moment needs more than two. Counting the overlapping rows instead of the
    // busiest moment would refuse this one.
    QTest::newRow("two that never meet leave room for a third with two connections")
        << QList<Recording>{planned("2", 20, 62), planned("3", 75, 100)} << 2 << programme("1", 60, 90) << "" << 58 << 95;
    // The invalid end stands for an open one: the row began at -5 and still counts against a slot
    // that opens at 58.
    QTest::newRow("a running recording without an end holds its connection")
        << QList<Recording>{[] { Recording r = planned("2", -5, 0, RecordingState::Recording); r.plannedEnd = {}; return r; }()}
        << 1 << programme("1", 60, 90) << "recordingNoConnectionFree" << 0 << 0;
    // Their slots of 20 to 70 would overlap 58 to 95; it is the state that keeps them from
    // counting.
    QTest::newRow("done and missed rows hold none")
        << QList<Recording>{planned("2", 20, 70, RecordingState::Done), planned("3", 20, 70, RecordingState::Missed)} << 1
        << programme("1", 60, 90) << "" << 58 << 95;
    // Two connections are allowed, so a shortage cannot be the cause of the refusal: it has to
    // come from the same channel and programme start being there already.
    QTest::newRow("the same programme twice") << QList<Recording>{[] {
        Recording r = planned("1", 28, 95);
        r.programmeStart = at(30);
        return r;
    }()} << 2 << programme("1", 30, 90) << "recordingExists" << 0 << 0;
    // The same overlap is taken with two connections allowed, so 0 must not be read as no limit.
    QTest::newRow("unknown connections count as one")
        << QList<Recording>{planned("2", 20, 70)} << 0 << programme("1", 60, 120) << "recordingNoConnectionFree" << 0 << 0;
}

void TestRecordingScheduler::schedule()
{
    QFETCH(QList<Recording>, before);
    QFETCH(int, connections);
    QFETCH(RecordingScheduler::Programme, asked);
    QFETCH(QString, answer);
    QFETCH(int, plannedFrom);
    QFETCH(int, plannedTo);
    Fixture f;
    setUp(f, connections);
    f.store.load(QStringLiteral("pl"));
    // Stored straight, not through the scheduler: none of them is due at the base time.
    f.scheduler.now = [] { return at(-1000); };
    // With the clock 1000 minutes back, even the row that began at -5 lies ahead while it is
    // stored, so the scheduler finds nothing due in it.
    for (const Recording& r : before)
        QVERIFY(f.store.put(r));
    // Back to the base time before the question, because whether a programme has ended is judged
    // by this clock.
    f.scheduler.now = [&f] { return f.clock; };

    QCOMPARE(f.scheduler.schedule(asked), answer);
    // Looked up by the programme's own start, not by the start of the slot two minutes earlier.
    const std::optional<Recording> row = f.scheduler.planned(asked.channelId, asked.start);
    // A refusal must leave the list as it was. For a duplicate the lookup does find a row, the one
    // stored before, so only the count is checked there.
    if (!answer.isEmpty()) {
        if (answer != QLatin1String("recordingExists"))
            QVERIFY(!row);
        QCOMPARE(f.store.recordings().size(), before.size());
        return;
    }
    QVERIFY(row);
    QCOMPARE(row->state, RecordingState::Scheduled);
    QCOMPARE(row->plannedStart, at(plannedFrom));
    QCOMPARE(row->plannedEnd, at(plannedTo));
    QCOMPARE(row->title, asked.title);
    QCOMPARE(row->channelName, asked.channelName);
    // Stored: another run reads it back as it was.
    RecordingStore again(&f.preferences);
    again.load(QStringLiteral("pl"));
    // Compares the whole row, so a field lost or rounded on its way through the stored text shows
    // up here.
    QCOMPARE(again.byId(row->id), row);
}

void TestRecordingScheduler::restart_data()
{
    // the slot stored (minutes), the clock at the restart → the row's state after the
    // restart, whether it was announced as missed
    QTest::addColumn<int>("now");
    QTest::addColumn<RecordingState>("state");
    QTest::addColumn<bool>("missed");
    QTest::newRow("before the slot stays scheduled") << -5 << RecordingState::Scheduled << false;
    QTest::newRow("at its start records") << 0 << RecordingState::Recording << false;
    QTest::newRow("during the slot records what remains") << 20 << RecordingState::Recording << false;
    QTest::newRow("after the slot is missed") << 45 << RecordingState::Missed << true;
    QTest::newRow("long after the slot is missed too") << 60 * 24 * 3 << RecordingState::Missed << true;
}

// Two runs that share nothing but the stored text: the first schedules and is destroyed with its
// scope, then its text is copied into a new fixture whose clock stands at the time of the restart.
void TestRecordingScheduler::restart()
{
    QFETCH(int, now);
    QFETCH(RecordingState, state);
    QFETCH(bool, missed);
    MemoryPreferences preferences;
    QString id;
    {
        // The run that scheduled it: the slot is [0, 40) minutes.
        RecordingStore store(&preferences);
        store.load(QStringLiteral("pl"));
        QNetworkAccessManager network;
        RecordingScheduler scheduler(&store, &network);
        scheduler.now = [] { return at(-60); };
        // Programme minutes 2 to 35 with the margins give the slot 0 to 40 that the table's clock
        // values refer to.
        QCOMPARE(scheduler.schedule(programme("1", 2, 35)), QString());
        id = store.recordings().first().id;
    }
    Fixture f;
    f.preferences.setString(RecordingStore::kPrefix + QStringLiteral("pl"),
                            *preferences.getString(RecordingStore::kPrefix + QStringLiteral("pl")));
    setUp(f, 1);
    f.clock = at(now);
    // The spies are attached before the load, since the load is what sets off the start or the
    // miss.
    QSignalSpy missedSpy(&f.scheduler, &RecordingScheduler::missed);
    QSignalSpy startedSpy(&f.scheduler, &RecordingScheduler::started);
    f.store.load(QStringLiteral("pl"));
    // What is due happens from the event loop.
    if (state == RecordingState::Recording)
        QTRY_COMPARE(startedSpy.size(), 1);
    else if (missed)
        QTRY_COMPARE(missedSpy.size(), 1);
    // One more pass of the event loop, so that a second signal, or a start in the row that should
    // stay scheduled, would be seen by the checks below.
    QTest::qWait(0);
    QCOMPARE(f.store.byId(id)->state, state);
    QCOMPARE(missedSpy.size(), missed ? 1 : 0);
    if (state == RecordingState::Recording) {
        QCOMPARE(f.scheduler.running(), 1);
        const Recording r = *f.store.byId(id);
        // The row tells when recording really began, not when it was planned: restarted at 20 it
        // starts at 20 and still ends at 40.
        QCOMPARE(r.start, at(now));
        QCOMPARE(r.plannedEnd, at(40));
        // Bytes must be in the file before the clock passes the end, because the checks after it
        // expect a finished row with a size.
        QTRY_VERIFY(QFileInfo(r.path).size() > 0);
        // Past its end plus margin it stops by itself, the file kept.
        f.clock = at(41);
        // check() is not called here: the scheduler has to notice the end of the slot on its own.
        QTRY_COMPARE(f.store.byId(id)->state, RecordingState::Done);
        QCOMPARE(f.scheduler.running(), 0);
        QVERIFY(f.store.byId(id)->size > 0);
    }
    if (state == RecordingState::Scheduled) {
        // At its time it starts while the program runs.
        f.clock = at(0);
        // Called directly, check() starts what is due before it returns, so the signal count can
        // be compared without waiting.
        f.scheduler.check();
        QCOMPARE(startedSpy.size(), 1);
        QCOMPARE(f.store.byId(id)->state, RecordingState::Recording);
        // Ended before the list is read again below, because a row still recording at a load is
        // taken for one that a killed run left behind.
        f.scheduler.stopAll(QStringLiteral("recordingClosed"));
    }
    // A missed one is told of once: reading the list again says nothing more.
    f.store.load(QStringLiteral("pl"));
    QTest::qWait(10);
    QCOMPARE(missedSpy.size(), missed ? 1 : 0);
}

void TestRecordingScheduler::restartWhileRecordingContinues()
{
    // The last run was killed while it recorded the slot [0, 40): its row was left recording.
    Fixture f;
    setUp(f, 1);
    // This first load only chooses the playlist; without one the store refuses to take a row.
    f.store.load(QStringLiteral("pl"));
    Recording killed = planned("1", 0, 40, RecordingState::Recording);
    killed.path = m_dir.filePath(QStringLiteral("1-killed.ts"));
    {
        QFile file(killed.path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 18,800 bytes. The killed run must have left data, as a recording row with an empty file
        // is read back as failed instead of done.
        file.write(QByteArray(188 * 100, 'G'));
    }
    f.scheduler.now = [] { return at(-1000); };
    QVERIFY(f.store.put(killed));
    // 15 minutes into the slot 0 to 40, so 25 remain to be recorded.
    f.clock = at(15);
    f.scheduler.now = [&f] { return f.clock; };
    QSignalSpy started(&f.scheduler, &RecordingScheduler::started);
    f.store.load(QStringLiteral("pl"));
    QTRY_COMPARE(started.size(), 1);
    // The old file is kept as it was; the rest of the slot records into a new row and file.
    const Recording before = *f.store.byId(killed.id);
    QCOMPARE(before.state, RecordingState::Done);
    QCOMPARE(before.reason, QStringLiteral("recordingContinued"));
    QCOMPARE(QFileInfo(killed.path).size(), 188 * 100);
    QCOMPARE(f.store.recordings().size(), 2);
    // The new row stands ahead of the killed one in the list.
    const Recording rest = f.store.recordings().first();
    QVERIFY(rest.id != killed.id);
    QCOMPARE(rest.state, RecordingState::Recording);
    QCOMPARE(rest.plannedEnd, at(40));
    QVERIFY(rest.path != killed.path);
    // Both rows come from one programme; the lookup has to give the one that goes on, not the
    // finished part.
    QCOMPARE(f.scheduler.planned(QStringLiteral("1"), killed.programmeStart)->id, rest.id);
    // At 15 the slot still has time left, yet a recording that was stopped must not be taken up
    // again by the load that follows.
    f.scheduler.stopAll(QStringLiteral("recordingClosed"));
    // Read again, nothing starts twice.
    f.store.load(QStringLiteral("pl"));
    QTest::qWait(20);
    QCOMPARE(started.size(), 1);
}

void TestRecordingScheduler::cancelRemovesTheSchedule()
{
    Fixture f;
    setUp(f, 1);
    f.store.load(QStringLiteral("pl"));
    QCOMPARE(f.scheduler.schedule(programme("1", 30, 60)), QString());
    // Takes the programme's start, 30, not the planned start, 28. Nothing was recorded yet, so the
    // row goes altogether.
    QVERIFY(f.scheduler.cancel(QStringLiteral("1"), at(30)));
    QVERIFY(f.store.recordings().isEmpty());
    // The connection is free again for another programme then.
    QCOMPARE(f.scheduler.schedule(programme("2", 30, 60)), QString());
    // A running one stops with its file kept.
    f.clock = at(28);
    f.scheduler.check();
    QCOMPARE(f.scheduler.running(), 1);
    // Waits for data on disk, so that the cancel has a file to keep.
    QTRY_VERIFY(f.store.recordings().first().path.size() > 0 && QFileInfo(f.store.recordings().first().path).size() > 0);
    // The same call on a running recording stops it and leaves the row as done instead of removing
    // it.
    QVERIFY(f.scheduler.cancel(QStringLiteral("2"), at(30)));
    QCOMPARE(f.scheduler.running(), 0);
    QCOMPARE(f.store.recordings().first().state, RecordingState::Done);
    QVERIFY(QFileInfo::exists(f.store.recordings().first().path));
}

void TestRecordingScheduler::onePlayerConnection_data()
{
    // connections allowed, the channel the player shows, the answer to the question (-1: not
    // asked) → the row's state, a connection of the scheduler's own open
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("watching");
    QTest::addColumn<int>("answer");
    QTest::addColumn<RecordingState>("state");
    QTest::addColumn<bool>("captures");
    QTest::newRow("nothing watched records") << 1 << "" << -1 << RecordingState::Recording << true;
    QTest::newRow("another channel, the user lets it go") << 1 << "7" << 1 << RecordingState::Recording << true;
    // Refusing to give up the only connection fails the recording; it is not put off or asked
    // about again.
    QTest::newRow("another channel, the user keeps watching") << 1 << "7" << 0 << RecordingState::Failed << false;
    QTest::newRow("two connections need no question") << 2 << "7" << -1 << RecordingState::Recording << true;
    // The player already receives this channel, so the recording needs no connection of the
    // scheduler's own and running() stays 0.
    QTest::newRow("the same channel records through the player") << 1 << "1" << -1 << RecordingState::Recording << false;
}

void TestRecordingScheduler::onePlayerConnection()
{
    QFETCH(int, connections);
    QFETCH(QString, watching);
    QFETCH(int, answer);
    QFETCH(RecordingState, state);
    QFETCH(bool, captures);
    Fixture f;
    setUp(f, connections);
    f.store.load(QStringLiteral("pl"));
    QString shown = watching;
    int asked = 0;
    f.scheduler.watchingChannel = [&shown] { return shown; };
    // Plays the player's part: it stores the row as recording itself and reports whether the store
    // took it.
    f.scheduler.recordThroughPlayer = [&f](const Recording& r) {
        Recording running = r;
        running.state = RecordingState::Recording;
        running.start = f.clock;
        return f.store.put(running);
    };
    // Answers 20 ms later, so the reply arrives from the event loop after check() has returned, as
    // a user's would. On a yes the channel is cleared first, because by then the player must have
    // released its connection.
    f.scheduler.askToStopWatching = [&](Recording, QString) -> QCoro::Task<bool> {
        ++asked;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (answer == 1)
            shown.clear();  // the player let its connection go
        co_return answer == 1;
    };
    QCOMPARE(f.scheduler.schedule(programme("1", 30, 60)), QString());
    f.clock = at(28);
    f.scheduler.check();
    // Waits for the row to leave its scheduled state, which in the asked cases happens only after
    // the answer.
    QTRY_VERIFY(f.store.recordings().first().state != RecordingState::Scheduled);
    const Recording r = f.store.recordings().first();
    QCOMPARE(r.state, state);
    QCOMPARE(asked, answer < 0 ? 0 : 1);
    QCOMPARE(f.scheduler.running(), captures ? 1 : 0);
    if (state == RecordingState::Failed)
        QCOMPARE(r.reason, QStringLiteral("recordingKeptWatching"));
    f.scheduler.stopAll(QStringLiteral("recordingClosed"));
}

void TestRecordingScheduler::captureOutlastsAnOutage()
{
    // The body ends after a while, then the server is away for six tries, then back.
    std::atomic<int> asked = 0;
    m_server.route(QStringLiteral("/live/u/p/3.ts"), [&asked](const TestHttpServer::Request&) {
        // Counts the requests from 0: the first gets a body that ends after 60,000 bytes, 1 to 6
        // get a 503, and from 7 on the stream is back.
        const int n = asked++;
        if (n == 0)
            return TestHttpServer::Response::generated(60'000, "video/mp2t").withRanges(false).withoutLength();
        if (n <= 6)
            return TestHttpServer::Response::withStatus(503);
        return TestHttpServer::Response::generated(50'000'000, "video/mp2t").withRanges(false).withoutLength().throttled(200'000);
    });
    Fixture f;
    setUp(f, 1);
    // A short pause between tries, so that the six refused ones do not hold up the test.
    f.scheduler.captureRetryMs = 10;
    f.store.load(QStringLiteral("pl"));
    QCOMPARE(f.scheduler.schedule(programme("3", 30, 60)), QString());
    f.clock = at(28);
    f.scheduler.check();
    QCOMPARE(f.scheduler.running(), 1);
    const QString path = f.store.recordings().first().path;
    // The first body gives only 60,000 bytes, so more than 100,000 in this same file proves that
    // data from after the outage was added to it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 100'000, 20000);
    // One request that ended, six refused and one that streams again make eight.
    QVERIFY(asked >= 8);
    QCOMPARE(f.store.recordings().first().state, RecordingState::Recording);
    f.scheduler.stopAll(QStringLiteral("recordingClosed"));
}

// The counterpart of the outage test: here no byte ever arrives, so the retries must come to an
// end and the recording must fail with a reason.
void TestRecordingScheduler::streamThatNeverAnswersFails()
{
    Fixture f;
    setUp(f, 1);
    f.scheduler.captureRetryMs = 10;
    // Replaces the hook from setUp() with a path that has no route, whatever the channel.
    f.scheduler.targetOf = [this](const QString&) {
        return RecordingScheduler::Target{m_server.baseUrl() + QStringLiteral("/nothing/here.ts"), {}};
    };
    QSignalSpy failed(&f.scheduler, &RecordingScheduler::failed);
    f.store.load(QStringLiteral("pl"));
    QCOMPARE(f.scheduler.schedule(programme("4", 30, 60)), QString());
    f.clock = at(28);
    f.scheduler.check();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(f.scheduler.running(), 0);
    QCOMPARE(f.store.recordings().first().state, RecordingState::Failed);
    QCOMPARE(f.store.recordings().first().reason, QStringLiteral("recordingStreamFailed"));
}

QTEST_MAIN(TestRecordingScheduler)
#include "tst_recording_scheduler.moc"
