// The desktop download service against a real HTTP server on loopback: exact bytes over
// one or several Range connections, servers that refuse ranges or cut connections,
// retries, pause and resume, a restart that continues from the bytes on disk, and files
// that cannot be written.
#include "http_server.h"
#include "transfer_checks.h"

#include "download_store.h"
#include "http_download_service.h"

#include <QSet>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/types.h>

// Drives the download service end to end: a test sets up a loopback server, builds a task with
// makeTask, starts the service over a fresh temporary folder and lets the event loop run until the
// status it waits for arrives. StatusLog gathers the service's signals, so a test can check both
// the final status and the ones passed on the way. The result is then judged from outside, by the
// hash of the file on disk and by the Range headers the server recorded. The log has to be
// attached before start(), and start() has to succeed before enqueue(). The program also serves as
// its own child process, which one test kills in the middle of a transfer.
Q_DECLARE_METATYPE(DownloadStatus)

namespace {

// An upper bound in milliseconds. The QTRY macros return as soon as their condition holds, so the
// full minute passes only when a test is failing.
constexpr int kTimeout = 60000;

// The default id "t1" is the one StatusLog::status() and the reason, progress and SQL lookups
// below use, so a test that passes another id must pass it there too.
DownloadTask makeTask(const QUrl& url, int chunks, const QString& id = QStringLiteral("t1"))
{
    DownloadTask task;
    task.taskId = id;
    task.url = url.toString();
    task.filename = id + QStringLiteral(".mp4");
    task.directory = QStringLiteral("downloads");
    task.group = QStringLiteral("videos");
    // Five retries after the first attempt make six attempts in all, the number
    // httpErrorsRetryThenFail counts at the server.
    task.retries = 5;
    task.headers.insert(QStringLiteral("User-Agent"), QStringLiteral("CorvelPlayer/1.0"));
    task.displayName = QStringLiteral("Title");
    task.creationTime = QDateTime::currentDateTimeUtc();
    // With one chunk the type, the address list and allowPause keep their defaults, which is what
    // makes the task a plain single connection that refuses to pause.
    if (chunks > 1) {
        task.taskType = DownloadTask::kParallelType;
        task.urls = {task.url};
        task.chunks = chunks;
        task.allowPause = true;
    }
    return task;
}

// Follows one service's signals: the last status of every task and every status seen.
struct StatusLog
{
    // The lambdas hold this object's address, so a log must stay where it was built and cannot be
    // copied to follow the same service. The service is the context object, so the connections end
    // with it. Attach the log before start(), since a restarted service may report on stored tasks
    // from then on.
    explicit StatusLog(DownloadService* service)
    {
        QObject::connect(service, &DownloadService::statusChanged, service,
                         [this](const QString& id, DownloadStatus status, const QString& reason) {
                             last[id] = status;
                             reasons[id] = reason;
                             seen.append(status);
                         });
        QObject::connect(service, &DownloadService::progressChanged, service,
                         [this](const QString& id, double p, qint64 size) {
                             progress[id] = p;
                             ++progressUpdates;
                         });
    }
    // A task without any signal yet reads as Queued. Waiting for Running, Complete or Failed
    // therefore cannot succeed before the service has really reported it, but Queued itself does
    // not prove that a signal came.
    DownloadStatus status(const QString& id = QStringLiteral("t1")) const { return last.value(id, DownloadStatus::Queued); }

    QHash<QString, DownloadStatus> last;
    QHash<QString, QString> reasons;
    QHash<QString, double> progress;
    // Statuses are appended without their task id, in order of arrival. That is enough here
    // because a log follows a service with a single task; with two tasks the entries could not be
    // told apart.
    QList<DownloadStatus> seen;
    int progressUpdates = 0;
};

}  // namespace

class TestDownloadService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no database
    // or partial file is carried from one row to the next.
    void init();
    void exactBytes_data();
    void exactBytes();
    void serverRefusingRanges();
    void connectionCutMidChunkResumes();
    void answerForAnotherRangeIsRetried();
    void httpErrorsRetryThenFail_data();
    void httpErrorsRetryThenFail();
    void pauseAndResumeParallel();
    void singleConnectionCannotPause();
    void restartContinuesFromBytesOnDisk();
    void killedMidTransferResumes();
    void recordStoreHasSchemaVersionAndWal();
    void unwritableFileFailsKeepingPartial();
    void deletedFolderFails();

private:
    // Belongs to the test and not to a service, so that the restart tests can open a second
    // service over the files and records the first one left.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownloadService::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its directory
    // from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The sizes are chosen not to divide evenly: 3145745 bytes over two chunks leave a remainder of 1,
// and 5242883 over four leave 3, so a wrong last chunk shows in the hash. The last row has more
// chunks than bytes.
void TestDownloadService::exactBytes_data()
{
    QTest::addColumn<int>("chunks");
    QTest::addColumn<qint64>("size");
    QTest::newRow("one connection") << 1 << qint64(3 * 1024 * 1024 + 17);
    QTest::newRow("two chunks") << 2 << qint64(3 * 1024 * 1024 + 17);
    QTest::newRow("four chunks") << 4 << qint64(5 * 1024 * 1024 + 3);
    QTest::newRow("fewer bytes than chunks") << 4 << qint64(3);
}

void TestDownloadService::exactBytes()
{
    QFETCH(int, chunks);
    QFETCH(qint64, size);
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), chunks);
    QVERIFY(service.enqueue(task));
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);

    // The expected bytes are generated again instead of being read from the server, so a byte that
    // is missing, doubled or written at a wrong offset changes the hash.
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    QCOMPARE(QFileInfo(service.filePath(task)).size(), size);
    const auto records = service.records(QStringLiteral("videos"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().status, DownloadStatus::Complete);
    QCOMPARE(records.first().expectedSize, size);
    QCOMPARE(log.progress.value(QStringLiteral("t1")), 1.0);
    QVERIFY(log.seen.contains(DownloadStatus::Running));
    // Counts the requests with a Range header; rangeOf gives -1 as the start when there is none.
    // Four chunks over 3 bytes must give 1 + min(4, 3) = 4 ranged requests, because a chunk cannot
    // be empty, and two chunks over a large file give 3.
    int ranged = 0;
    for (const auto& request : server.requests()) {
        QCOMPARE(request.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
        if (rangeOf(request).first >= 0)
            ++ranged;
    }
    // A parallel task asks for one byte first, then one Range per chunk.
    if (chunks > 1)
        QCOMPARE(ranged, 1 + int(qMin<qint64>(chunks, size)));
    else
        QCOMPARE(ranged, 0);
}

// Refusing ranges is not an error: the parallel task has to finish as one plain download. The
// request count of exactly 2 shows that no retry was spent on finding this out.
void TestDownloadService::serverRefusingRanges()
{
    const qint64 size = 2 * 1024 * 1024 + 5;
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size).withRanges(false));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);
    service.enqueue(task);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    // The probe, then one plain connection.
    QCOMPARE(server.requestCount(), 2);
    // A start of -1 means the last request had no Range header, so the whole file was asked for.
    QCOMPARE(rangeOf(server.requests().last()).first, qint64(-1));
}

void TestDownloadService::connectionCutMidChunkResumes()
{
    const qint64 size = 4 * 1024 * 1024;
    // Well inside a chunk: a quarter of the 4 MiB file is 1048576 bytes, so a connection cut here
    // leaves most of its chunk still to fetch.
    const qint64 cut = 100000;
    TestHttpServer server;
    QAtomicInt served = 0;
    // The probe answers; each chunk's first connection closes after `cut` body bytes.
    server.route(QStringLiteral("/movie/1.mp4"), [&served, size, cut](const TestHttpServer::Request&) {
        // Takes the number before the increment: 0 is the probe, 1 to 4 are the first chunk
        // connections, and from 5 on the answers are uncut, so the retries can finish.
        const int n = served.fetchAndAddRelaxed(1);
        auto response = TestHttpServer::Response::generated(size);
        if (n >= 1 && n <= 4)
            response.cutAfterBytes(cut);
        return response;
    });
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    // A short delay keeps the wait between attempts small against the timeout of the test.
    service.setRetryDelay(20);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);
    service.enqueue(task);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    QVERIFY(log.seen.contains(DownloadStatus::WaitingToRetry));
    // The retried connections continue where the cut ones stopped: a chunk that had bytes asks
    // for the rest of it only. (A chunk aborted with the others before its first byte starts
    // again at its start, so not every retry is mid-chunk.)
    const auto requests = server.requests();
    // The probe and four chunks make five requests, so a sixth proves that something was retried.
    QVERIFY(requests.size() > 5);
    QSet<qint64> chunkStarts;
    // Requests 1 to 4 should be the first attempts at the four chunks. Four different starts
    // confirm it; had a retry slipped in among them, the set would be smaller and the check below
    // would compare against wrong starts.
    for (int i = 1; i <= 4; ++i)
        chunkStarts.insert(rangeOf(requests[i]).first);
    QCOMPARE(chunkStarts.size(), 4);
    int resumedMidChunk = 0;
    // A retry that continues starts at an offset that is no chunk start: a chunk from 1048576 with
    // 100000 bytes on disk goes on at 1148576. A negative start would mean the service had given
    // up on ranges.
    for (int i = 5; i < requests.size(); ++i) {
        const qint64 from = rangeOf(requests[i]).first;
        QVERIFY2(from >= 0, qPrintable(QStringLiteral("request %1 asked for the whole file again").arg(i)));
        if (!chunkStarts.contains(from))
            ++resumedMidChunk;
    }
    QVERIFY2(resumedMidChunk > 0, "every retried connection started its chunk again from its start");
}

// The service has to compare the Content-Range of an answer with what it asked for. Status and
// body length alone cannot reveal the mistake here, since both are as expected.
void TestDownloadService::answerForAnotherRangeIsRetried()
{
    const qint64 size = 2 * 1024 * 1024;
    TestHttpServer server;
    QAtomicInt served = 0;
    // The first attempt's chunks past the first get the file's first bytes, labelled as such:
    // written at the offset asked for, they would corrupt the file.
    server.route(QStringLiteral("/movie/1.mp4"), [&served, size](const TestHttpServer::Request& request) {
        const int n = served.fetchAndAddRelaxed(1);
        const auto [from, to] = rangeOf(request);
        // The probe (n = 0) and the chunk that starts at 0 get correct answers, and so does
        // everything from the sixth request on, so the retry can succeed.
        if (n >= 1 && n <= 4 && from > 0) {
            // The body is as long as the range asked for; a range without an end runs to the end
            // of the file. Asked for 524288-1048575, the server sends 524288 bytes labelled
            // 0-524287, so only the label gives them away.
            const qint64 length = (to >= 0 ? to + 1 : size) - from;
            return TestHttpServer::Response::withStatus(206, TestHttpServer::generatedBytes(0, length))
                .header("Content-Range", "bytes 0-" + QByteArray::number(length - 1) + "/" + QByteArray::number(size));
        }
        return TestHttpServer::Response::generated(size);
    });
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    service.setRetryDelay(20);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);
    service.enqueue(task);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    QVERIFY(log.seen.contains(DownloadStatus::WaitingToRetry));
}

// A 404 that lasts ends in its own status, NotFound, while the server errors end in Failed. The
// parallel row checks that a task split in chunks fails in the same way.
void TestDownloadService::httpErrorsRetryThenFail_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<DownloadStatus>("expected");
    QTest::newRow("404") << 404 << 1 << DownloadStatus::NotFound;
    QTest::newRow("500") << 500 << 1 << DownloadStatus::Failed;
    QTest::newRow("503 parallel") << 503 << 3 << DownloadStatus::Failed;
}

void TestDownloadService::httpErrorsRetryThenFail()
{
    QFETCH(int, httpStatus);
    QFETCH(int, chunks);
    QFETCH(DownloadStatus, expected);
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::withStatus(httpStatus, "no"));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    service.setRetryDelay(5);
    StatusLog log(&service);
    QVERIFY(service.start());
    service.enqueue(makeTask(server.url(QStringLiteral("/movie/1.mp4")), chunks));
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), expected, kTimeout);
    // This holds for the parallel row too: its attempts end at the refused probe, so none of them
    // opens chunk connections and an attempt still costs one request.
    QCOMPARE(server.requestCount(), 6);  // the first attempt and 5 retries
    QVERIFY(log.seen.contains(DownloadStatus::WaitingToRetry));
    QCOMPARE(log.reasons.value(QStringLiteral("t1")), QStringLiteral("HTTP %1").arg(httpStatus));
    QVERIFY(!log.seen.contains(DownloadStatus::Complete));
}

// The throttle keeps the transfer unfinished long enough to be paused. What is checked is that the
// bytes fetched before the pause are not fetched again after it.
void TestDownloadService::pauseAndResumeParallel()
{
    const qint64 size = 4 * 1024 * 1024;
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size).throttled(1024 * 1024));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);
    service.enqueue(task);
    // Five percent of 4 MiB is about 209715 bytes, so there is something on disk worth keeping
    // when the pause comes.
    QTRY_VERIFY_WITH_TIMEOUT(log.progress.value(QStringLiteral("t1"), 0) > 0.05, kTimeout);
    QVERIFY(service.pause(QStringLiteral("t1")));
    // Compared without waiting, so the Paused signal has to be emitted before pause() returns.
    QCOMPARE(log.status(), DownloadStatus::Paused);
    // Requests from this index on belong to the resumed transfer. Pausing a task that is already
    // paused is refused and must not change that.
    const int before = server.requestCount();
    QVERIFY(!service.pause(QStringLiteral("t1")));
    QVERIFY(service.resume(QStringLiteral("t1")));
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    const auto requests = server.requests();
    qint64 asked = 0;
    for (int i = before; i < requests.size(); ++i) {
        const auto [from, to] = rangeOf(requests[i]);
        // Both ends of a range are included, so 0-99 counts as 100 bytes. The sum staying below
        // the file size proves that part of the file was kept.
        asked += to - from + 1;
    }
    QVERIFY(asked < size);
    QVERIFY(!service.resume(QStringLiteral("t1")));
}

void TestDownloadService::singleConnectionCannotPause()
{
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(1024 * 1024).throttled(256 * 1024));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    service.enqueue(makeTask(server.url(QStringLiteral("/movie/1.mp4")), 1));
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Running, kTimeout);
    // A task with one chunk was not given allowPause, so the call is refused, and the transfer
    // goes on undisturbed to Complete.
    QVERIFY(!service.pause(QStringLiteral("t1")));
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
}

// Two services run one after the other over the same folder. The stall fixes exactly how much the
// first one can store, so the second one's requests can be checked to the byte.
void TestDownloadService::restartContinuesFromBytesOnDisk()
{
    const qint64 size = 4 * 1024 * 1024;
    const qint64 before = 256 * 1024;
    TestHttpServer server;
    // Every connection stalls after `before` bytes until the program goes.
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size).stallAfter(before, 600000));
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);
    {
        HttpDownloadService service(m_dir->path());
        service.setNotificationsEnabled(false);
        StatusLog log(&service);
        QVERIFY(service.start());
        service.enqueue(task);
        // The four chunks stall at 262144 bytes apiece, 1048576 together, so this waits for a
        // progress of 0.25, when no more bytes can come. Leaving the block then destroys the
        // service, as a program exit would.
        QTRY_VERIFY_WITH_TIMEOUT(log.progress.value(QStringLiteral("t1"), 0) >= double(4 * before) / size, kTimeout);
    }
    server.clearRoutes();
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size));
    // Forgets the first run's requests, so that the sum below covers the second run alone.
    server.clearRequests();

    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    // Nothing is enqueued in this run: start() itself has to find the unfinished record and take
    // the transfer up again.
    QVERIFY(service.start());
    QCOMPARE(service.records(QStringLiteral("videos")).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    qint64 asked = 0;
    for (const auto& request : server.requests()) {
        const auto [from, to] = rangeOf(request);
        // A start of 0 would be a first chunk begun again, and -1 a request for the whole file.
        QVERIFY(from > 0);
        asked += to - from + 1;
    }
    // Exactly the remainder, 4194304 - 1048576 = 3145728 bytes: nothing is fetched twice and
    // nothing is left out.
    QCOMPARE(asked, size - 4 * before);
}

// Unlike the restart test, the first program gets no chance to tidy up, so the second one has to
// continue from whatever had reached the disk and the database by then.
void TestDownloadService::killedMidTransferResumes()
{
    const qint64 size = 8 * 1024 * 1024;
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size).throttled(1024 * 1024));
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 4);

    // This test program, started again as the downloading program, is killed mid-transfer.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These two variables make main() take the downloading branch instead of running the tests, so
    // the child needs no arguments.
    environment.insert(QStringLiteral("CORVEL_DOWNLOAD_CHILD_FOLDER"), m_dir->path());
    environment.insert(QStringLiteral("CORVEL_DOWNLOAD_CHILD_URL"), task.url);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const QString database = QDir(m_dir->path()).filePath(QStringLiteral("downloads.sqlite"));
    qint64 stored = 0;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(database), kTimeout);
    {
        // Watched read-only: opening it as a store would also set it up (journal mode,
        // tables), which contends with the child setting it up at the same moment.
        QSqlDatabase watch = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("watch"));
        watch.setDatabaseName(database);
        watch.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.open(), kTimeout);
        // The lambda runs again at each poll, so the sum has to start from 0 each time. While the
        // child has not created the table the query fails and the sum stays 0. A child that has
        // ended also stops the wait, and the check after the block then reports it.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            stored = 0;
            QSqlQuery query(watch);
            if (query.exec(QStringLiteral("SELECT done FROM chunks WHERE task_id = 't1'"))) {
                while (query.next())
                    stored += query.value(0).toLongLong();
            }
            return stored >= 1024 * 1024 || child.state() != QProcess::Running;
        }()), kTimeout);
        watch.close();
    }
    // Done after the block, since the connection may be removed only when no QSqlDatabase or
    // QSqlQuery uses it any longer.
    QSqlDatabase::removeDatabase(QStringLiteral("watch"));
    QVERIFY2(child.state() == QProcess::Running, "the downloading program ended before it was killed");
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    // QProcess reports death by a signal as CrashExit, so this confirms that the child was killed
    // and did not end by itself.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    server.clearRoutes();
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size));
    server.clearRequests();
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Complete, kTimeout);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    qint64 asked = 0;
    for (const auto& request : server.requests()) {
        const auto [from, to] = rangeOf(request);
        QVERIFY(from > 0);
        asked += to - from + 1;
    }
    // An upper bound and not an equality, because the child went on storing bytes between the last
    // poll and the kill. With 1048576 bytes seen stored, at most 7340032 of the 8388608 may be
    // asked for again.
    QVERIFY2(asked <= size - stored, qPrintable(QStringLiteral("asked again for %1 of %2 bytes").arg(asked).arg(size)));
}

void TestDownloadService::recordStoreHasSchemaVersionAndWal()
{
    {
        // Starting the service once and letting it go is enough to create the database; no task is
        // needed.
        HttpDownloadService service(m_dir->path());
        QVERIFY(service.start());
    }
    const QString path = QDir(m_dir->path()).filePath(QStringLiteral("downloads.sqlite"));
    QVERIFY(QFile::exists(path));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        QCOMPARE(query.value(0).toInt(), DownloadStore::kSchemaVersion);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        // SQLite keeps the WAL mode in the database file, so this separate connection sees what
        // the service set.
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        // A database from a newer version is not touched.
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    db.close();
    // Drops the last handle to the connection, as removeDatabase() needs. The query is already
    // gone with its block.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    HttpDownloadService newer(m_dir->path());
    // The version was raised to 99 above, so start() has to refuse, and enqueue() has to refuse in
    // turn on a service that did not start.
    QVERIFY(!newer.start());
    QVERIFY(!newer.enqueue(makeTask(QUrl(QStringLiteral("http://127.0.0.1:9/x")), 1)));
}

void TestDownloadService::unwritableFileFailsKeepingPartial()
{
    // A file size limit stands in for a full disk: writes past it fail with EFBIG.
    const qint64 size = 3 * 1024 * 1024;
    const rlim_t limit = 1024 * 1024;
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 1);

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error the service can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit, so the old value can be set again later without privileges.
    small.rlim_cur = limit;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    service.enqueue(task);
    // Also stops at Complete, so that a wrong outcome shows at once and not after the timeout. The
    // limit holds for the whole process and is lifted before the checks that follow.
    QTRY_VERIFY_WITH_TIMEOUT(log.status() == DownloadStatus::Failed || log.status() == DownloadStatus::Complete, kTimeout);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(log.status(), DownloadStatus::Failed);
    QVERIFY(!log.reasons.value(QStringLiteral("t1")).isEmpty());
    const QFileInfo file(service.filePath(task));
    QVERIFY(file.exists());
    // The partial file stays: some bytes were written, and no more than the 1048576 the limit
    // allows.
    QVERIFY(file.size() > 0 && file.size() <= qint64(limit));
    QCOMPARE(service.records(QStringLiteral("videos")).first().status, DownloadStatus::Failed);
}

void TestDownloadService::deletedFolderFails()
{
    // The folder goes while the file is open and being written: the transfer must not end
    // "complete" with its bytes in a file that no longer has a name.
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(1024 * 1024).throttled(256 * 1024));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    StatusLog log(&service);
    QVERIFY(service.start());
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")), 1);
    service.enqueue(task);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Running, kTimeout);
    // Removes the folder that holds the file, and tries again if something in it could not be
    // deleted at the first call.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(QFileInfo(service.filePath(task)).absolutePath()).removeRecursively(), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(log.status(), DownloadStatus::Failed, kTimeout);
    QVERIFY(!log.seen.contains(DownloadStatus::Complete));
    QVERIFY(!log.reasons.value(QStringLiteral("t1")).isEmpty());
}

// Started with CORVEL_DOWNLOAD_CHILD_URL set, the program downloads that address with four
// connections into CORVEL_DOWNLOAD_CHILD_FOLDER until it is killed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString childUrl = qEnvironmentVariable("CORVEL_DOWNLOAD_CHILD_URL");
    if (!childUrl.isEmpty()) {
        HttpDownloadService service(qEnvironmentVariable("CORVEL_DOWNLOAD_CHILD_FOLDER"));
        service.setNotificationsEnabled(false);
        // Exit code 2 tells that the download could not begin; the parent then finds the child no
        // longer running.
        if (!service.start() || !service.enqueue(makeTask(QUrl(childUrl), 4)))
            return 2;
        // Keeps the event loop running even after the download is complete, so that the process
        // ends only from outside.
        return QCoreApplication::exec();
    }
    TestDownloadService test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_download_service.moc"
