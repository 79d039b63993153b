// The download manager over the real desktop download service and a loopback HTTP server:
// the task a request becomes, one transfer at a time, the stored waiting queue across a
// restart, pause, resume, removal and the one-time fallback to a single connection.
#include "http_server.h"
#include "transfer_checks.h"
#include "memory_preferences.h"

#include "http_download_service.h"
#include "services/downloads.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Tests the download manager together with the real service beneath it. A test adds requests to a
// Program, which pairs one service with one manager, and polls the entry of a key until it reaches
// the expected status. Two things outlive a Program: the data folder, with the files and the
// service's records, and the preferences, with the waiting queue; building a second Program over
// both is how a restart is played. The order of transfers is read from the paths the server saw,
// and file contents are compared by hash. A Program does nothing until downloads.start() is
// called.
Q_DECLARE_METATYPE(DownloadStatus)

namespace {

constexpr int kTimeout = 60000;

// The service and the manager of one run of the program over a data folder that outlives them.
struct Program
{
    // The preferences are borrowed, not owned: the test keeps them, so that a second Program can
    // read the queue the first one stored.
    Program(const QString& folder, MemoryPreferences* preferences)
        : service(folder)
        , downloads(&service, preferences)
    {
        service.setNotificationsEnabled(false);
        // Tests that exhaust the retries go through six or twelve attempts, so the pause between
        // them is kept short.
        service.setRetryDelay(5);
    }
    // Declared before the manager, which receives its address. The service is thus built first and
    // destroyed last, and the manager never holds a pointer to a service that is gone.
    HttpDownloadService service;
    Downloads downloads;

    // An unknown key reads as Cancelled, a status no test here waits for, so a lost entry shows up
    // as a failure and not as a success.
    DownloadStatus status(const QString& key) const
    {
        const auto entry = downloads.byKey(key);
        return entry ? entry->status : DownloadStatus::Cancelled;
    }
    // False both for an entry that is being transferred and for a key that has no entry at all.
    bool waiting(const QString& key) const
    {
        const auto entry = downloads.byKey(key);
        return entry && entry->waiting;
    }
};

// The id ties the parts together: "a" gives the key pl1:movie:a, the path /movie/a.mp4 on the
// server and the title "Movie a". The tests look entries up and set routes by these forms.
DownloadRequest request(const TestHttpServer& server, const QString& id, int connections = 1)
{
    DownloadRequest r;
    r.key = QStringLiteral("pl1:movie:") + id;
    r.url = server.url(QStringLiteral("/movie/%1.mp4").arg(id)).toString();
    r.extension = QStringLiteral("mp4");
    r.title = QStringLiteral("Movie ") + id;
    r.progressKey = QStringLiteral("movie:") + id;
    r.connections = connections;
    return r;
}

// Has to build the same text as the key in request() above, or the lookups would find nothing.
QString key(const QString& id)
{
    return QStringLiteral("pl1:movie:") + id;
}

QByteArray generatedSha256(qint64 size)
{
    // In lower-case hex, the form in which it is compared with the hash of the downloaded file.
    return QCryptographicHash::hash(TestHttpServer::generatedBytes(0, size), QCryptographicHash::Sha256).toHex();
}

// The ids of the waiting queue as stored, in order.
QStringList storedQueue(const MemoryPreferences& preferences)
{
    QStringList ids;
    // A stored item is the JSON text of a whole task, from which just the id is taken. If the
    // preference was never written, the queue reads as empty.
    for (const QString& text : preferences.getStringList(Downloads::kWaitingKey).value_or(QStringList()))
        ids.append(DownloadTask::fromJsonText(text).taskId);
    return ids;
}

// The paths of the requests the server saw, each once, in order of first arrival.
QStringList requestedPaths(const TestHttpServer& server)
{
    // Chunks and retries ask for the same path many times; keeping the first arrival leaves the
    // order in which the transfers began.
    QStringList paths;
    for (const auto& r : server.requests()) {
        if (!paths.contains(r.path))
            paths.append(r.path);
    }
    return paths;
}

}  // namespace

class TestDownloads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void taskFromRequest_data();
    void taskFromRequest();
    void metadataDecoding_data();
    void metadataDecoding();
    void streamHeadersAreSent_data();
    void streamHeadersAreSent();
    void oneTransferAtATime();
    void addingTwiceAndAfterFailure();
    void pauseParallelLetsNextStart();
    void pauseSingleHasNoEffect();
    void fallbackToSingleConnectionOnce();
    void failedSingleConnectionIsNotReplaced();
    void resumeAfterFailureQueuesAgain();
    void queueSurvivesRestart();
    void removal();

private:
    // The folder and the preferences together are what a restart leaves behind. Both live in the
    // test, outside any Program.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MemoryPreferences> m_preferences;
};

// Replaces both stores before each test and each data row, so that no queue or record from an
// earlier one is picked up by start().
void TestDownloads::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_preferences = std::make_unique<MemoryPreferences>();
}

void TestDownloads::taskFromRequest_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("chunks");

    // The key becomes the task id, with the colons turned into underscores, and the id plus the
    // extension becomes the file name.
    QTest::newRow("movie") << "p1:movie:42" << "mkv" << "" << 1 << "p1_movie_42" << "p1_movie_42.mkv" << "Title" << 1;
    QTest::newRow("empty extension") << "p1:movie:42" << "" << "" << 1 << "p1_movie_42" << "p1_movie_42.mp4" << "Title" << 1;
    // A hyphen stays as it is in the id, and a subtitle is joined to the title with " - ".
    QTest::newRow("episode") << "p-1:episode:7" << "mp4" << "S1 E2" << 2 << "p-1_episode_7" << "p-1_episode_7.mp4"
                             << "Title - S1 E2" << 2;
    // One underscore replaces one character, the accented letter included: the run ":é." becomes
    // three underscores, giving a_b_c___1.
    QTest::newRow("odd characters") << "a/b c:é.1" << "ts" << "" << 3 << "a_b_c___1" << "a_b_c___1.ts" << "Title" << 3;
    // An extension with path characters is dropped for mp4, as an empty one is, so the file name
    // cannot lead out of the download folder.
    QTest::newRow("extension climbing folders") << "k" << "../../x" << "" << 1 << "k" << "k.mp4" << "Title" << 1;
    // The number of connections is held between 1 and 4: 0 and -3 become 1, and 6 becomes 4.
    QTest::newRow("no connections") << "k" << "mp4" << "" << 0 << "k" << "k.mp4" << "Title" << 1;
    QTest::newRow("negative connections") << "k" << "mp4" << "" << -3 << "k" << "k.mp4" << "Title" << 1;
    QTest::newRow("six connections") << "k" << "mp4" << "" << 6 << "k" << "k.mp4" << "Title" << 4;
}

void TestDownloads::taskFromRequest()
{
    QFETCH(QString, key);
    QFETCH(QString, extension);
    QFETCH(QString, subtitle);
    QFETCH(int, connections);
    DownloadRequest r;
    r.key = key;
    // Ends in .mkv although several rows expect .mp4, which shows that the file name follows the
    // extension of the request and not the address.
    r.url = QStringLiteral("http://127.0.0.1:1/movie/u/p/42.mkv");
    r.extension = extension;
    r.title = QStringLiteral("Title");
    r.subtitle = subtitle;
    r.connections = connections;
    const DownloadTask task = Downloads::taskFor(r, {{QStringLiteral("key"), key}});

    QTEST(task.taskId, "taskId");
    QTEST(task.filename, "filename");
    QTEST(task.displayName, "displayName");
    QTEST(task.chunks, "chunks");
    // Being parallel and being pausable both follow from having more than one chunk; a single
    // connection has neither.
    QCOMPARE(task.isParallel(), task.chunks > 1);
    QCOMPARE(task.allowPause, task.chunks > 1);
    QCOMPARE(task.directory, QStringLiteral("downloads"));
    QCOMPARE(task.group, QStringLiteral("videos"));
    QCOMPARE(task.retries, 5);
    QCOMPARE(task.headers.value(QStringLiteral("User-Agent")), QStringLiteral("CorvelPlayer/1.0"));
    // The stored form gives the same task back.
    const QJsonObject json = task.toJson();
    // The fields are checked by name because tasks are stored as this text, and a field that went
    // missing would be lost at the next start.
    for (const char* field : {"taskId", "url", "filename", "directory", "baseDirectory", "group", "updates", "headers",
                              "displayName", "metaData", "creationTime", "retries", "allowPause", "taskType"})
        QVERIFY2(json.contains(QLatin1String(field)), field);
    // The chunk count is written for parallel tasks alone. Read back without it, a single task
    // must still have 1 chunk, as the comparison below checks.
    QCOMPARE(json.contains(QStringLiteral("chunks")), task.isParallel());
    const DownloadTask back = DownloadTask::fromJsonText(task.toJsonText());
    QCOMPARE(back.taskId, task.taskId);
    QCOMPARE(back.filename, task.filename);
    QCOMPARE(back.chunks, task.chunks);
    QCOMPARE(back.taskType, task.taskType);
    // The time has to survive the text form without losing precision, or the two values would
    // differ.
    QCOMPARE(back.creationTime, task.creationTime);
    QCOMPARE(back.headers, task.headers);
    // The key travels inside the metadata, so an entry can be matched to its key after a restart
    // even though the id no longer shows the original characters.
    QCOMPARE(Downloads::decodeMeta(back.metaData).value(QStringLiteral("key")), key);
}

// Text that is not a JSON object, whether an array, broken or empty, has to decode to an empty map
// and not to an error.
void TestDownloads::metadataDecoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("object") << R"({"key":"a","title":"T"})" << 2;
    QTest::newRow("array") << "[1,2]" << 0;
    QTest::newRow("garbage") << "{not json" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestDownloads::metadataDecoding()
{
    QFETCH(QString, text);
    // The cast is needed because QTEST compares with a column declared as int.
    QTEST(int(Downloads::decodeMeta(text).size()), "count");
}

void TestDownloads::streamHeadersAreSent_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one connection") << 1;
    QTest::newRow("four connections") << 4;
}

void TestDownloads::streamHeadersAreSent()
{
    // A file whose stream asks for headers of its own: served only to a client that sends
    // them, on every connection (the parallel one probes and asks for ranges).
    QFETCH(int, connections);
    const qint64 size = 3 * 1024 * 1024;
    TestHttpServer server;
    // Answers 403 unless the three values arrive unchanged, spaces, commas and semicolon included.
    // The User-Agent of the request must therefore replace the default one, on the probe and the
    // chunk connections as well.
    server.route(QStringLiteral("/movie/a.mp4"), [size](const TestHttpServer::Request& r) {
        if (r.header("User-Agent") != "Kodi/20 (X11; Linux, like TV)" || r.header("Referer") != "https://portal.example/"
            || r.header("X-Token") != "t1,t2")
            return TestHttpServer::Response::withStatus(403);
        return TestHttpServer::Response::generated(size);
    });
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    DownloadRequest r = request(server, QStringLiteral("a"), connections);
    // X-Bad holds a line break that would start a second header line if it were sent. The rest of
    // the request has to go out without it.
    r.headers = {QStringLiteral("Kodi/20 (X11; Linux, like TV)"), QStringLiteral("https://portal.example/"),
                 {{"X-Token", "t1,t2"}, {"X-Bad", "a\r\nHost: x"}}};
    program.downloads.add(r);
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(program.downloads.byKey(key(QStringLiteral("a")))->path), generatedSha256(size));
    // The download succeeding does not show that X-Bad was left out, since the route does not look
    // at it, so the recorded requests are checked one by one.
    for (const auto& request : server.requests())
        QCOMPARE(request.header("X-Bad"), QByteArray());
}

void TestDownloads::oneTransferAtATime()
{
    const qint64 size = 1024 * 1024;
    TestHttpServer server;
    // Slowed down so that a is still being transferred when b is added and the waiting state is
    // checked.
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(size).throttled(2 * 1024 * 1024));
    server.route(QStringLiteral("/movie/b.mp4"), TestHttpServer::Response::generated(size / 2));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a")));
    program.downloads.add(request(server, QStringLiteral("b")));
    QCOMPARE(program.downloads.list().size(), 2);
    QCOMPARE(program.downloads.list().first().key(), key(QStringLiteral("b")));  // newest first
    // Checked right after add(), before the event loop runs: the first request has gone straight
    // to the service and the second one waits.
    QVERIFY(!program.waiting(key(QStringLiteral("a"))));
    QVERIFY(program.waiting(key(QStringLiteral("b"))));
    // The stored queue holds waiting tasks only; the one being transferred is already in the
    // service's own records.
    QCOMPARE(storedQueue(*m_preferences), QStringList{QStringLiteral("pl1_movie_b")});

    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("b"))), DownloadStatus::Complete, kTimeout);
    // No waiting here on purpose: when b is complete, a must have been complete before it.
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete);
    QCOMPARE(requestedPaths(server), (QStringList{QStringLiteral("/movie/a.mp4"), QStringLiteral("/movie/b.mp4")}));
    // b was asked for only after a had all its bytes.
    QCOMPARE(server.requestCount(QStringLiteral("/movie/a.mp4")), 1);
    const auto a = *program.downloads.byKey(key(QStringLiteral("a")));
    QCOMPARE(a.progress, 1.0);
    QCOMPARE(a.size, size);
    QCOMPARE(fileSha256(a.path), generatedSha256(size));
    // Handing b to the service has also taken it out of the stored queue, so a restart would not
    // download it again.
    QVERIFY(storedQueue(*m_preferences).isEmpty());
}

void TestDownloads::addingTwiceAndAfterFailure()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::withStatus(404));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a")));
    // Adding a key whose transfer is under way leaves the one entry it has.
    program.downloads.add(request(server, QStringLiteral("a")));
    QCOMPARE(program.downloads.list().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::NotFound, kTimeout);

    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(4000));
    // After a failure the same call starts the transfer afresh, and the list size of 1 shows that
    // the failed entry was replaced and not joined by a second one.
    program.downloads.add(request(server, QStringLiteral("a")));
    QCOMPARE(program.downloads.list().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(program.downloads.byKey(key(QStringLiteral("a")))->path), generatedSha256(4000));
    // A complete one is not downloaded again.
    const int requests = server.requestCount();
    program.downloads.add(request(server, QStringLiteral("a")));
    QCOMPARE(program.downloads.list().size(), 1);
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete);
    QCOMPARE(server.requestCount(), requests);
}

// A paused transfer gives up its place, so the next in the queue can run, and it does not take the
// place back by itself when that one ends.
void TestDownloads::pauseParallelLetsNextStart()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(4 * 1024 * 1024).throttled(256 * 1024));
    server.route(QStringLiteral("/movie/b.mp4"), TestHttpServer::Response::generated(2000));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    // Two connections, since a single one could not be paused.
    program.downloads.add(request(server, QStringLiteral("a"), 2));
    program.downloads.add(request(server, QStringLiteral("b")));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Running, kTimeout);
    QVERIFY(program.waiting(key(QStringLiteral("b"))));
    program.downloads.pause(*program.downloads.byKey(key(QStringLiteral("a"))));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("b"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Paused);

    // The throttle is taken away so that the rest of the 4 MiB arrives quickly once resumed.
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(4 * 1024 * 1024));
    program.downloads.resume(*program.downloads.byKey(key(QStringLiteral("a"))));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(program.downloads.byKey(key(QStringLiteral("a")))->path), generatedSha256(4 * 1024 * 1024));
}

// The counterpart of the test above: as the single connection cannot pause, it keeps its place and
// b goes on waiting until it is done.
void TestDownloads::pauseSingleHasNoEffect()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(512 * 1024).throttled(256 * 1024));
    server.route(QStringLiteral("/movie/b.mp4"), TestHttpServer::Response::generated(2000));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a")));
    program.downloads.add(request(server, QStringLiteral("b")));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Running, kTimeout);
    program.downloads.pause(*program.downloads.byKey(key(QStringLiteral("a"))));
    // Pausing a waiting entry does nothing either.
    program.downloads.pause(*program.downloads.byKey(key(QStringLiteral("b"))));
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Running);
    QVERIFY(program.waiting(key(QStringLiteral("b"))));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("b"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete);
    QCOMPARE(requestedPaths(server).first(), QStringLiteral("/movie/a.mp4"));
}

void TestDownloads::fallbackToSingleConnectionOnce()
{
    const qint64 size = 300000;
    TestHttpServer server;
    // A server that breaks on Range requests but serves the whole file.
    server.route(QStringLiteral("/movie/a.mp4"), [size](const TestHttpServer::Request& r) {
        // Refuses the probe of a parallel task at every attempt, while a request without a Range
        // header gets the whole file.
        if (!r.header("Range").isEmpty())
            return TestHttpServer::Response::withStatus(500);
        return TestHttpServer::Response::generated(size).withRanges(false);
    });
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a"), 4));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    const auto a = *program.downloads.byKey(key(QStringLiteral("a")));
    // The entry now carries a task for one connection, which cannot be paused, under the same id,
    // so the same entry and file name go on being used.
    QVERIFY(!a.task.isParallel());
    QVERIFY(!a.task.allowPause);
    QCOMPARE(a.task.taskId, QStringLiteral("pl1_movie_a"));
    QCOMPARE(fileSha256(a.path), generatedSha256(size));
    // Six parallel attempts, the first and five retries, ended at the probe; the seventh request
    // is the plain one that brought the file.
    QCOMPARE(server.requestCount(), 6 + 1);
}

// The fallback happens once: when the single connection uses up its attempts as well, no further
// task takes its place.
void TestDownloads::failedSingleConnectionIsNotReplaced()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::withStatus(502));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a"), 3));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Failed, kTimeout);
    // Six tries in parallel form, six over one connection, then it stays failed.
    QCOMPARE(server.requestCount(), 12);
    // Not busy means the entry no longer holds up the queue, and the reason remains for showing.
    QVERIFY(!program.downloads.byKey(key(QStringLiteral("a")))->busy());
    QVERIFY(!program.downloads.byKey(key(QStringLiteral("a")))->reason.isEmpty());
}

void TestDownloads::resumeAfterFailureQueuesAgain()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::withStatus(404));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a")));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::NotFound, kTimeout);
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(5000));
    // On a failed entry there is nothing paused to continue, so resume() downloads it again just
    // as adding it would.
    program.downloads.resume(*program.downloads.byKey(key(QStringLiteral("a"))));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(program.downloads.byKey(key(QStringLiteral("a")))->path), generatedSha256(5000));
}

// Covers the two sources a restart reads from: the transfer in progress comes back from the
// service's records, the waiting ones from the preferences.
void TestDownloads::queueSurvivesRestart()
{
    const qint64 size = 2 * 1024 * 1024;
    TestHttpServer server;
    // The stall leaves a unfinished, with some bytes on disk, for as long as the first program
    // runs, so b and c cannot start.
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(size).stallAfter(128 * 1024, 600000));
    server.route(QStringLiteral("/movie/b.mp4"), TestHttpServer::Response::generated(1000));
    server.route(QStringLiteral("/movie/c.mp4"), TestHttpServer::Response::generated(2000));
    {
        Program program(m_dir->path(), m_preferences.get());
        program.downloads.start();
        program.downloads.add(request(server, QStringLiteral("a"), 2));
        program.downloads.add(request(server, QStringLiteral("b")));
        program.downloads.add(request(server, QStringLiteral("c")));
        QTRY_VERIFY_WITH_TIMEOUT(program.downloads.byKey(key(QStringLiteral("a")))->progress > 0, kTimeout);
        // Stored newest first, so c, added last, stands before b.
        QCOMPARE(storedQueue(*m_preferences), (QStringList{QStringLiteral("pl1_movie_c"), QStringLiteral("pl1_movie_b")}));
    }
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(size));
    server.clearRequests();

    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    // Checked straight after start(): the three entries are there before any transfer has gone on.
    QCOMPARE(program.downloads.list().size(), 3);
    QVERIFY(program.downloads.byKey(key(QStringLiteral("a")))->busy());
    QVERIFY(program.waiting(key(QStringLiteral("b"))));
    QVERIFY(program.waiting(key(QStringLiteral("c"))));
    // The title was not passed in again; it comes from the task text in the stored queue.
    QCOMPARE(program.downloads.byKey(key(QStringLiteral("c")))->title(), QStringLiteral("Movie c"));
    // c is waited for first because it is last in line; b and a are then expected to be finished
    // already.
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("c"))), DownloadStatus::Complete, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("b"))), DownloadStatus::Complete, kTimeout);
    QCOMPARE(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete);
    // a continued from its bytes on disk, then the older waiting entry before the newer one.
    QCOMPARE(requestedPaths(server),
             (QStringList{QStringLiteral("/movie/a.mp4"), QStringLiteral("/movie/b.mp4"), QStringLiteral("/movie/c.mp4")}));
    for (const auto& r : server.requests()) {
        // The first chunk also had bytes on disk, so no request for a may begin at offset 0.
        if (r.path == QLatin1String("/movie/a.mp4"))
            QVERIFY(!r.header("Range").startsWith("bytes=0-"));
    }
    QCOMPARE(fileSha256(program.downloads.byKey(key(QStringLiteral("a")))->path), generatedSha256(size));
}

void TestDownloads::removal()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/a.mp4"), TestHttpServer::Response::generated(3000));
    // Never answers, so b holds the service's only place until it is removed.
    server.route(QStringLiteral("/movie/b.mp4"), TestHttpServer::Response::noAnswer());
    server.route(QStringLiteral("/movie/c.mp4"), TestHttpServer::Response::generated(3000));
    Program program(m_dir->path(), m_preferences.get());
    program.downloads.start();
    program.downloads.add(request(server, QStringLiteral("a")));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("a"))), DownloadStatus::Complete, kTimeout);
    // Kept beforehand, because the entry that knows the path is gone after the removal.
    const QString path = program.downloads.byKey(key(QStringLiteral("a")))->path;
    QVERIFY(QFile::exists(path));
    program.downloads.remove(*program.downloads.byKey(key(QStringLiteral("a"))));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!program.downloads.byKey(key(QStringLiteral("a"))));
    // The service's record has to go too, or the entry would come back at the next start.
    QVERIFY(program.service.records(Downloads::kGroup).isEmpty());

    // b hangs; c waits behind it. Removing c rewrites the stored queue; removing b frees the service.
    program.downloads.add(request(server, QStringLiteral("b")));
    program.downloads.add(request(server, QStringLiteral("c")));
    QCOMPARE(storedQueue(*m_preferences), QStringList{QStringLiteral("pl1_movie_c")});
    program.downloads.remove(*program.downloads.byKey(key(QStringLiteral("c"))));
    QVERIFY(storedQueue(*m_preferences).isEmpty());
    program.downloads.add(request(server, QStringLiteral("c")));
    QVERIFY(program.waiting(key(QStringLiteral("c"))));
    // Removing the active transfer has to end it and let the next in line begin; c could not
    // complete otherwise, as b never finishes.
    program.downloads.remove(*program.downloads.byKey(key(QStringLiteral("b"))));
    QTRY_COMPARE_WITH_TIMEOUT(program.status(key(QStringLiteral("c"))), DownloadStatus::Complete, kTimeout);
    // Only c is left: a and b were removed, and adding c a second time made no duplicate.
    QCOMPARE(program.downloads.list().size(), 1);
}

// Runs with a QCoreApplication, which gives the event loop that the network and the QTRY waits
// need, without a display.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"
