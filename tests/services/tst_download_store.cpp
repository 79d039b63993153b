// The download records read back from a damaged store: chunk lists that no transfer could
// have written are dropped (the file then starts over), damaged numbers read as unknown,
// stored task texts that could write outside the downloads folder are refused; and a
// transfer that meets such a record over loopback HTTP still ends with the exact file.
#include "http_server.h"
#include "transfer_checks.h"

#include "download_store.h"
#include "http_download_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Checks how DownloadStore and DownloadTask read rows that differ from what the program writes.
// Each test lets the store create the database and save a sound record, changes rows with plain
// SQL through writeRows(), and compares what the store then returns with the expectation in its
// _data table. The last test goes a step further: it puts a partial file beside the changed
// record, starts HttpDownloadService on both and adds up the bytes requested from a
// TestHttpServer. The task id t1 ties the record, the chunk rows and the file together.
Q_DECLARE_METATYPE(DownloadStatus)

namespace {

// Milliseconds; bounds the one wait in this file, in transferAfterDamagedChunks().
constexpr int kTimeout = 60000;

// The id is fixed because the chunk rows are inserted for 't1'. More than one chunk makes a
// parallel task, as the tests of stored chunk lists need.
DownloadTask makeTask(const QString& url, int chunks)
{
    DownloadTask task;
    task.taskId = QStringLiteral("t1");
    task.url = url;
    task.filename = QStringLiteral("t1.mp4");
    task.directory = QStringLiteral("downloads");
    task.group = QStringLiteral("videos");
    task.retries = 2;
    task.creationTime = QDateTime::currentDateTimeUtc();
    if (chunks > 1) {
        task.taskType = DownloadTask::kParallelType;
        task.urls = {url};
        task.chunks = chunks;
        task.allowPause = true;
    }
    return task;
}

// Runs statements on the store's database file beside the program's own connection, as
// damage from outside would arrive.
void writeRows(const QString& path, const QStringList& statements)
{
    {
        // A connection name of its own keeps this handle apart from the store's. The block ends
        // the database and query objects before removeDatabase(), which must not run while they
        // exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        // A failing check in a helper returns only from the helper, so callers that must not go on
        // ask QTest::currentTestFailed() afterwards.
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement + QStringLiteral(": ") + query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

QString chunkRows(const QString& values)
{
    // The column order matches the tuples in the data tables, with the task id put in front by the
    // caller.
    return values.isEmpty() ? QString()
                            : QStringLiteral("INSERT INTO chunks (task_id, idx, first, last, done) VALUES %1").arg(values);
}

}  // namespace

// init() gives every data row a new folder and so a new database, which keeps the damage of one
// row from reaching the next.
class TestDownloadStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void storedChunks_data();
    void storedChunks();
    void damagedRecordNumbers_data();
    void damagedRecordNumbers();
    void storedTaskText_data();
    void storedTaskText();
    void transferAfterDamagedChunks_data();
    void transferAfterDamagedChunks();

private:
    // The service keeps its records under the same name in its folder, so a store opened here and
    // a service built on m_dir work on one database.
    QString databasePath() const { return QDir(m_dir->path()).filePath(QStringLiteral("downloads.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownloadStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDownloadStore::storedChunks_data()
{
    QTest::addColumn<QString>("rows");  // (idx, first, last, done), ...
    QTest::addColumn<bool>("kept");

    // What transfers write.
    QTest::newRow("four chunks part done")
        << "(0, 0, 249, 100), (1, 250, 499, 250), (2, 500, 749, 0), (3, 750, 999, 17)" << true;
    // A last byte of -1 marks an unknown length. It is accepted only for a single chunk that
    // starts at byte 0, and done then has no end to be measured against.
    QTest::newRow("one connection, length unknown") << "(0, 0, -1, 5000)" << true;
    QTest::newRow("one connection, nothing yet") << "(0, 0, -1, 0)" << true;
    // The last byte is inclusive: 0 to 4999 is 5000 bytes, so done = 5000 is a full chunk and not
    // one past its end.
    QTest::newRow("one connection complete") << "(0, 0, 4999, 5000)" << true;
    QTest::newRow("one-byte chunks") << "(0, 0, 0, 1), (1, 1, 1, 0), (2, 2, 2, 0)" << true;
    // The upper edge of what is accepted, last = 2^40 - 1. The row "1 TiB file" below goes one
    // byte further, to 2^40, and is refused.
    QTest::newRow("last byte below 1 TiB") << "(0, 0, 1099511627775, 12)" << true;

    // What they never write.
    QTest::newRow("negative first") << "(0, -100, 99, 0)" << false;
    QTest::newRow("negative done") << "(0, 0, 99, -1)" << false;
    // Bytes 0 to 99 are 100, so 101 done is one too many. The second chunk is sound, yet nothing
    // is kept: one bad row discards the whole list.
    QTest::newRow("done past the chunk's end") << "(0, 0, 99, 101), (1, 100, 199, 0)" << false;
    QTest::newRow("last before first") << "(0, 0, 99, 0), (1, 100, 50, 0)" << false;
    // A chunk must begin right after the one before it, here at 100. With the gap accepted, bytes
    // 100 to 199 would belong to no chunk and never be fetched.
    QTest::newRow("gap between chunks") << "(0, 0, 99, 100), (1, 200, 299, 0)" << false;
    QTest::newRow("overlapping chunks") << "(0, 0, 199, 100), (1, 100, 299, 0)" << false;
    QTest::newRow("chunks out of order") << "(0, 500, 999, 0), (1, 0, 499, 0)" << false;
    QTest::newRow("first chunk not at byte 0") << "(0, 100, 199, 0)" << false;
    // With an open end in the list, the chunks no longer add up to a known file.
    QTest::newRow("unknown length beside others") << "(0, 0, 99, 0), (1, 100, -1, 0)" << false;
    QTest::newRow("unknown length not at byte 0") << "(0, 100, -1, 0)" << false;
    QTest::newRow("last below -1") << "(0, 0, -2, 0)" << false;
    // The two chunks join without a gap, 2^62 - 1 being followed by 2^62, so the size of the
    // numbers is the only thing wrong.
    QTest::newRow("offset 2^62") << "(0, 0, 4611686018427387903, 0), (1, 4611686018427387904, 4611686018427387905, 0)"
                                 << false;
    // This is 2^63 - 1, where computing a length as last - first + 1 would overflow a signed
    // 64-bit integer.
    QTest::newRow("last at the largest integer") << "(0, 0, 9223372036854775807, 0)" << false;
    // Without a known end there is no chunk length to compare done with, so it needs a limit of
    // its own.
    QTest::newRow("done 2^62 of unknown length") << "(0, 0, -1, 4611686018427387904)" << false;
    QTest::newRow("1 TiB file") << "(0, 0, 1099511627776, 0)" << false;
    // Five adjacent chunks, each sound in itself, for a task that was saved with four.
    QTest::newRow("more chunks than a task has")
        << "(0, 0, 9, 0), (1, 10, 19, 0), (2, 20, 29, 0), (3, 30, 39, 0), (4, 40, 49, 0)" << false;
    // SQLite stores a value of another type in a column when it cannot convert it without loss, so
    // text, fractions and blobs can really turn up where integers belong.
    QTest::newRow("text for a number") << "(0, 0, 'ninety-nine', 0)" << false;
    QTest::newRow("fraction for a number") << "(0, 0, 99.5, 0)" << false;
    QTest::newRow("blob for a number") << "(0, x'00', 99, 0)" << false;
}

void TestDownloadStore::storedChunks()
{
    QFETCH(QString, rows);
    QFETCH(bool, kept);
    {
        // The store creates the tables and the t1 record, and is closed again before the raw rows
        // go in.
        DownloadStore store(databasePath());
        QVERIFY(store.open());
        store.saveRecord({makeTask(QStringLiteral("http://127.0.0.1:9/x"), 4), DownloadStatus::Paused, 0.1, 1000, {}});
    }
    // Puts the task id into every tuple: "(0, 0, -1, 0)" becomes "('t1', 0, 0, -1, 0)". It works
    // on a copy, since replace() changes the string in place and rows is counted below.
    writeRows(databasePath(), {chunkRows(QString(rows).replace(QLatin1Char('('), QStringLiteral("('t1', ")))});
    if (QTest::currentTestFailed())
        return;

    DownloadStore store(databasePath());
    QVERIFY(store.open());
    const QList<DownloadChunk> chunks = store.chunks(QStringLiteral("t1"));
    // Each tuple has one opening parenthesis, so their number is the number of chunks. The result
    // is the full list or an empty one, not the sound part of a damaged list.
    QCOMPARE(chunks.size(), kept ? int(rows.count(QLatin1Char('('))) : 0);
    // What is kept is stored again unchanged.
    store.saveChunks(QStringLiteral("t1"), chunks);
    const QList<DownloadChunk> again = store.chunks(QStringLiteral("t1"));
    QCOMPARE(again.size(), chunks.size());
    for (int i = 0; i < chunks.size(); ++i) {
        QCOMPARE(again[i].first, chunks[i].first);
        QCOMPARE(again[i].last, chunks[i].last);
        QCOMPARE(again[i].done, chunks[i].done);
    }
}

void TestDownloadStore::damagedRecordNumbers_data()
{
    // The first three columns are SQL literals pasted into the UPDATE as they stand, so text
    // values bring their own single quotes. The want columns hold what the record should read as.
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("wantProgress");
    QTest::addColumn<qint64>("wantSize");
    QTest::addColumn<DownloadStatus>("wantStatus");

    QTest::newRow("as written") << "0.25" << "4000" << "'paused'" << 0.25 << qint64(4000) << DownloadStatus::Paused;
    QTest::newRow("size unknown") << "0" << "-1" << "'running'" << 0.0 << qint64(-1) << DownloadStatus::Running;
    // Finite values outside 0 to 1 move to the nearer end: 7.5 reads as 1 and -3 as 0.
    QTest::newRow("progress past the end") << "7.5" << "4000" << "'complete'" << 1.0 << qint64(4000)
                                           << DownloadStatus::Complete;
    QTest::newRow("negative progress") << "-3" << "4000" << "'paused'" << 0.0 << qint64(4000) << DownloadStatus::Paused;
    // The literal is too large for a double and becomes infinity in SQLite. It counts as unknown
    // and reads as 0, not as 1 like other values that are too large.
    QTest::newRow("infinite progress") << "9e999" << "4000" << "'paused'" << 0.0 << qint64(4000)
                                       << DownloadStatus::Paused;
    QTest::newRow("text progress") << "'half'" << "4000" << "'paused'" << 0.0 << qint64(4000) << DownloadStatus::Paused;
    // Any size that cannot be right becomes -1, the value for an unknown size; the progress beside
    // it is kept.
    QTest::newRow("negative size") << "0.5" << "-4000" << "'paused'" << 0.5 << qint64(-1) << DownloadStatus::Paused;
    QTest::newRow("size 2^62") << "0.5" << "4611686018427387904" << "'paused'" << 0.5 << qint64(-1)
                               << DownloadStatus::Paused;
    QTest::newRow("fraction size") << "0.5" << "4000.5" << "'paused'" << 0.5 << qint64(-1) << DownloadStatus::Paused;
    // A status name that is not known reads as Failed, and the rest of the record stays usable.
    QTest::newRow("unknown status") << "0.5" << "4000" << "'exploded'" << 0.5 << qint64(4000) << DownloadStatus::Failed;
}

void TestDownloadStore::damagedRecordNumbers()
{
    QFETCH(QString, progress);
    QFETCH(QString, size);
    QFETCH(QString, status);
    QFETCH(double, wantProgress);
    QFETCH(qint64, wantSize);
    QFETCH(DownloadStatus, wantStatus);
    {
        DownloadStore store(databasePath());
        QVERIFY(store.open());
        // Saved with an unknown size and no progress, so that the numbers expected below can only
        // come from the UPDATE.
        store.saveRecord({makeTask(QStringLiteral("http://127.0.0.1:9/x"), 1), DownloadStatus::Paused, 0, -1, {}});
    }
    // Needs no WHERE clause, because the table holds just the one task saved above.
    writeRows(databasePath(), {QStringLiteral("UPDATE tasks SET progress = %1, expected_size = %2, status = %3")
                                   .arg(progress, size, status)});
    if (QTest::currentTestFailed())
        return;

    DownloadStore store(databasePath());
    QVERIFY(store.open());
    const QList<DownloadRecord> records = store.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().progress, wantProgress);
    QCOMPARE(records.first().expectedSize, wantSize);
    QCOMPARE(records.first().status, wantStatus);
}

void TestDownloadStore::storedTaskText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<qint64>("creationMs");

    // Left open on purpose: each row appends its own members and the closing brace.
    const QString base = QStringLiteral(R"({"taskId":"t1","url":"http://127.0.0.1:9/x","filename":"t1.mp4",)"
                                        R"("taskType":"ParallelDownloadTask",)");
    QTest::newRow("as written") << base + R"("directory":"downloads","retries":5,"chunks":4,"creationTime":1700000000000})"
                                << true << 5 << 4 << qint64(1700000000000);
    // Rows that are refused give placeholder numbers in the last three columns; the test returns
    // before it compares them.
    QTest::newRow("absolute directory") << base + R"("directory":"/home/someone/.config"})" << false << 0 << 1 << qint64(0);
    // The JSON escapes stand for \share\x, a path that starts with a backslash.
    QTest::newRow("backslash directory") << base + R"("directory":"\\share\\x"})" << false << 0 << 1 << qint64(0);
    // Begins inside the downloads folder but climbs out of it: one ".." cancels "downloads" and
    // the next leaves the base folder.
    QTest::newRow("directory climbing out") << base + R"("directory":"downloads/../../x"})" << false << 0 << 1 << qint64(0);
    QTest::newRow("file name with a folder") << QString(base).replace("t1.mp4", "a/b.mp4") + "\"directory\":\"d\"}"
                                             << false << 0 << 1 << qint64(0);
    // Numbers that are too large are cut to the limits of DownloadTask and do not cost the user
    // the task. The missing directory is no reason for refusal either.
    QTest::newRow("retries beyond reason") << base + R"("retries":2000000000,"chunks":4000})" << true
                                           << DownloadTask::kMaxRetries << DownloadTask::kMaxChunks << qint64(0);
    // The lower limits are 0 retries and 1 chunk.
    QTest::newRow("negative retries and chunks") << base + R"("retries":-7,"chunks":-2})" << true << 0 << 1 << qint64(0);
    // Neither this nor the next value fits into 64-bit milliseconds: the range ends near 9.22e18
    // on both sides, and -9.3e18 lies just below it. Both read as 0, the start of the epoch.
    QTest::newRow("creation time past any date") << base + R"("creationTime":1e300})" << true << 0 << 1 << qint64(0);
    QTest::newRow("creation time before any date") << base + R"("creationTime":-9.3e18})" << true << 0 << 1 << qint64(0);
    QTest::newRow("not an object") << QStringLiteral(R"(["t1"])") << false << 0 << 1 << qint64(0);
}

void TestDownloadStore::storedTaskText()
{
    QFETCH(QString, text);
    QFETCH(bool, kept);
    QFETCH(int, retries);
    QFETCH(int, chunks);
    QFETCH(qint64, creationMs);
    const DownloadTask task = DownloadTask::fromJsonText(text);
    // fromJsonText() reports a refused text by returning a task with an empty id.
    QCOMPARE(!task.taskId.isEmpty(), kept);

    // The same text in the record store: a refused one is not listed.
    DownloadStore store(databasePath());
    QVERIFY(store.open());
    store.saveRecord({makeTask(QStringLiteral("http://127.0.0.1:9/x"), 1), DownloadStatus::Paused, 0, -1, {}});
    // Doubling the single quotes keeps the JSON one SQL string. The store is still open, so it has
    // to read the row as it is now and not as it was saved.
    writeRows(databasePath(), {QStringLiteral("UPDATE tasks SET task = '%1'").arg(QString(text).replace("'", "''"))});
    QCOMPARE(store.records().size(), kept ? 1 : 0);
    if (!kept)
        return;

    QCOMPARE(task.retries, retries);
    QCOMPARE(task.chunks, chunks);
    QCOMPARE(task.creationTime.toMSecsSinceEpoch(), creationMs);
    // What is read is written and read back the same.
    const DownloadTask back = DownloadTask::fromJsonText(task.toJsonText());
    // Compared as text, which covers all the members that are written; the limited values must
    // come out the same on the second pass.
    QCOMPARE(back.toJsonText(), task.toJsonText());
}

void TestDownloadStore::transferAfterDamagedChunks_data()
{
    QTest::addColumn<QString>("rows");     // (idx, first, last, done), ...
    QTest::addColumn<qint64>("onDisk");    // leading bytes of the file already in place
    QTest::addColumn<qint64>("fetched");   // bytes the transfer asks for again; -1: the whole file, probe first

    // 64 KiB: the stored record of a four-connection task that was stopped part way.
    QTest::newRow("sound chunks continue")
        << "(0, 0, 32767, 16384), (1, 32768, 65535, 0)" << qint64(16384) << qint64(65536 - 16384);
    // Bytes 16384 to 32767 are in no chunk. Continuing from this list would leave a hole in the
    // file, so all of it has to be fetched again.
    QTest::newRow("gap between chunks") << "(0, 0, 16383, 16384), (1, 32768, 65535, 0)" << qint64(16384) << qint64(-1);
    QTest::newRow("first chunk not at byte 0") << "(0, 1000, 65535, 0)" << qint64(0) << qint64(-1);
    QTest::newRow("unknown length beside others")
        << "(0, 0, 32767, 32768), (1, 32768, -1, 0)" << qint64(32768) << qint64(-1);
    QTest::newRow("offset 2^62") << "(0, 0, 4611686018427387904, 0)" << qint64(0) << qint64(-1);
}

void TestDownloadStore::transferAfterDamagedChunks()
{
    QFETCH(QString, rows);
    QFETCH(qint64, onDisk);
    QFETCH(qint64, fetched);
    const qint64 size = 65536;
    TestHttpServer server;
    server.route(QStringLiteral("/movie/1.mp4"), TestHttpServer::Response::generated(size));
    const DownloadTask task = makeTask(server.url(QStringLiteral("/movie/1.mp4")).toString(), 4);
    {
        DownloadStore store(databasePath());
        QVERIFY(store.open());
        // Stored as Queued so that the service takes the task up from start(), without an
        // enqueue().
        store.saveRecord({task, DownloadStatus::Queued, 0.25, size, {}});
    }
    writeRows(databasePath(), {chunkRows(QString(rows).replace(QLatin1Char('('), QStringLiteral("('t1', ")))});
    if (QTest::currentTestFailed())
        return;
    // The partial file has to be in place before the service starts, so its folder is made here.
    QDir(m_dir->path()).mkpath(QStringLiteral("downloads"));
    HttpDownloadService service(m_dir->path());
    service.setNotificationsEnabled(false);
    service.setRetryDelay(10);
    QFile partial(service.filePath(task));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    // These are the true leading bytes of the file. In the sound case they are not requested
    // again, so the final hash also proves that the service left them alone.
    partial.write(TestHttpServer::generatedBytes(0, onDisk));
    partial.close();

    DownloadStatus status = DownloadStatus::Queued;
    // Connected before start(), so that no status of the stored task is missed.
    connect(&service, &DownloadService::statusChanged, this,
            [&status](const QString&, DownloadStatus now, const QString&) { status = now; });
    QVERIFY(service.start());
    // Waits for any end status, so that a failure shows up at once in the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(status == DownloadStatus::Complete || status == DownloadStatus::Failed
                                 || status == DownloadStatus::NotFound, kTimeout);
    QCOMPARE(status, DownloadStatus::Complete);
    QCOMPARE(QFileInfo(service.filePath(task)).size(), size);
    QCOMPARE(fileSha256(service.filePath(task)), sha256(TestHttpServer::generatedBytes(0, size)));
    // The stored size must be the real one at the end, whatever the damaged list claimed.
    QCOMPARE(service.records(QStringLiteral("videos")).first().expectedSize, size);

    const auto requests = server.requests();
    QVERIFY(!requests.isEmpty());
    if (fetched < 0) {
        // Started over: the one-byte probe, then the whole file in fresh chunks.
        QVERIFY(rangeOf(requests.first()) == std::make_pair(qint64(0), qint64(0)));
        // From here on fetched holds a real byte count. Its being equal to size also tells the
        // loop that this is a transfer that started over.
        fetched = size;
    }
    qint64 asked = 0;
    for (const auto& request : requests) {
        const auto [from, to] = rangeOf(request);
        // The probe's byte is requested again by the first chunk, so counting it would give 65537.
        // In the sound case fetched is 49152 and a probe is not skipped, which makes the checks
        // below fail.
        if (from == 0 && to == 0 && fetched == size)
            continue;
        QVERIFY(from >= 0 && to >= from);
        asked += to - from + 1;
    }
    // An exact match: fewer bytes would mean a hole in the file, more would mean that stored bytes
    // were fetched twice.
    QCOMPARE(asked, fetched);
}

// Supplies a main() with a QCoreApplication, whose event loop the HTTP transfers need, and works
// without a display.
QTEST_GUILESS_MAIN(TestDownloadStore)
#include "tst_download_store.moc"
