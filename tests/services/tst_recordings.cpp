// The recordings store and the recorder without an engine: the states a stored list is read
// back in (what a killed run left), the disk-space checks before and during a recording, and a
// write that fails at a file-size limit (RLIMIT_FSIZE: a file-system limit a test can set
// without privileges) leaving the file with what was written and the row saying why.
#include "http_server.h"
#include "memory_preferences.h"

#include "services/recording/recorder.h"
#include "services/recording/recording_store.h"
#include "services/recording/stream_tee.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

// Exercises the store and the recorder on real files, with the preferences in memory. The store
// tests write a list or a row, load it and compare what comes back, often through a second store
// on the same preferences to prove that the change was saved. The recorder tests start a recording
// through the tee, act as the viewer by requesting its relay address, and wait for the recorder to
// stop by itself before comparing the row with the file.
class TestRecordings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedStatesReadBack_data();
    void storedStatesReadBack();
    void unreadableListKeepsNothingAndLosesNothing();
    void removeDeletesFileAndRow();
    void diskSpace_data();
    void diskSpace();
    void writeErrorStopsWithFileKept();

private:
    // Shared by the tests, which keep apart by using file names or subfolders of their own.
    QTemporaryDir m_dir;
};

void TestRecordings::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestRecordings::storedStatesReadBack_data()
{
    // state stored, bytes in the file (-1: no file) → state read, reason read
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<RecordingState>("state");
    QTest::addColumn<QString>("reason");
    // A killed recording is judged by its file: with bytes it counts as done but interrupted,
    // without any it has failed.
    QTest::newRow("killed while recording, file has bytes") << "recording" << 1880 << RecordingState::Done << "recordingInterrupted";
    QTest::newRow("killed while recording, empty file") << "recording" << 0 << RecordingState::Failed << "recordingNoData";
    QTest::newRow("killed while recording, no file") << "recording" << -1 << RecordingState::Failed << "recordingNoData";
    QTest::newRow("done stays done") << "done" << 1880 << RecordingState::Done << "";
    QTest::newRow("scheduled stays scheduled") << "scheduled" << -1 << RecordingState::Scheduled << "";
    QTest::newRow("missed stays missed") << "missed" << -1 << RecordingState::Missed << "";
    // A state the store does not know becomes failed, even with data in the file, and gets no
    // reason.
    QTest::newRow("unknown state") << "paused" << 1880 << RecordingState::Failed << "";
}

void TestRecordings::storedStatesReadBack()
{
    QFETCH(QString, stored);
    QFETCH(int, bytes);
    QFETCH(RecordingState, state);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("states-%1.ts").arg(QTest::currentDataTag()));
    // The rows with -1 need the file to be absent, while 0 below creates an empty one.
    QFile::remove(path);
    if (bytes >= 0) {
        // Lives in this block only, so the bytes are flushed and the file closed before the store
        // measures it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, '\x47'));
    }
    MemoryPreferences prefs;
    // The stored size of 10 matches none of the files, so a repaired row can only show the right
    // size if it was taken from the disk.
    QJsonObject row{{"id", "r1"}, {"channelId", "1001"}, {"channelName", "News"}, {"path", path},
                    {"start", 1700000000}, {"state", stored}, {"size", 10}};
    prefs.setString(RecordingStore::kPrefix + QStringLiteral("p1"),
                    QString::fromUtf8(QJsonDocument(QJsonArray{row}).toJson()));

    RecordingStore store(&prefs);
    QSignalSpy changed(&store, &RecordingStore::recordingsChanged);
    store.load(QStringLiteral("p1"));
    // One signal per load, also when the load had to repair a row and store it again.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store.recordings().size(), 1);
    const Recording r = store.recordings().first();
    QCOMPARE(r.state, state);
    QCOMPARE(r.reason, reason);
    QCOMPARE(r.channelName, QStringLiteral("News"));
    if (stored == QLatin1String("recording")) {
        // A missing file, -1 in the table, counts as size 0.
        QCOMPARE(r.size, qint64(qMax(bytes, 0)));
        // The stored row has no end, as the killed run never wrote one; the repair must supply it.
        QVERIFY(r.end.isValid());
        // The repair is stored: a second start reads the same.
        RecordingStore again(&prefs);
        again.load(QStringLiteral("p1"));
        QCOMPARE(again.recordings().first(), r);
    }
}

void TestRecordings::unreadableListKeepsNothingAndLosesNothing()
{
    MemoryPreferences prefs;
    prefs.setString(RecordingStore::kPrefix + QStringLiteral("p1"), QStringLiteral("[{\"id\": broken"));
    RecordingStore store(&prefs);
    store.load(QStringLiteral("p1"));
    QVERIFY(store.recordings().isEmpty());
    // The text that could not be parsed is kept under a key of its own, so a list saved later does
    // not destroy it.
    QVERIFY(prefs.getString(RecordingStore::kPrefix + QStringLiteral("p1.unreadable")).has_value());
    // Rows without an id or a channel are left out, the others kept.
    prefs.setString(RecordingStore::kPrefix + QStringLiteral("p2"),
                    QStringLiteral(R"([{"id":"a"},{"id":"b","channelId":"7","state":"done"},3])"));
    store.load(QStringLiteral("p2"));
    // Of the three entries, "a" has no channel and 3 is not an object, which leaves "b".
    QCOMPARE(store.recordings().size(), 1);
    QCOMPARE(store.recordings().first().id, QStringLiteral("b"));
}

void TestRecordings::removeDeletesFileAndRow()
{
    MemoryPreferences prefs;
    RecordingStore store(&prefs);
    Recording r;
    r.id = QStringLiteral("x");
    r.channelId = QStringLiteral("1");
    QVERIFY(!store.put(r));  // no playlist
    store.load(QStringLiteral("p1"));
    // Sets the folder within which remove() may delete files; the second half of this test depends
    // on it.
    store.setFolder(m_dir.path());
    r.path = m_dir.filePath(QStringLiteral("remove.ts"));
    QFile file(r.path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QVERIFY(store.put(r));
    store.remove(r.id);
    QVERIFY(store.recordings().isEmpty());
    QVERIFY(!QFile::exists(r.path));
    // A fresh store on the same preferences shows that the row is gone from the stored list, not
    // just from memory.
    RecordingStore again(&prefs);
    again.load(QStringLiteral("p1"));
    QVERIFY(again.recordings().isEmpty());

    // A stored path outside the recordings folder names no file of ours: the row goes, the
    // file stays.
    QTemporaryDir elsewhere;
    // Differs from the removed row only in its id and in a path inside another temporary folder.
    Recording stray = r;
    stray.id = QStringLiteral("stray");
    stray.path = elsewhere.filePath(QStringLiteral("precious.ts"));
    QFile other(stray.path);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    QVERIFY(store.put(stray));
    store.remove(stray.id);
    QVERIFY(!store.byId(stray.id));
    QVERIFY(QFile::exists(stray.path));
}

void TestRecordings::diskSpace_data()
{
    // free space before the start, free space once it runs → the start's answer, the reason
    QTest::addColumn<qint64>("freeBefore");
    QTest::addColumn<qint64>("freeDuring");
    QTest::addColumn<QString>("startAnswer");
    QTest::addColumn<QString>("reason");
    const qint64 mb = 1024 * 1024;
    // The margin for a start lies between the 400 MB refused here and the 2000 MB accepted below.
    QTest::newRow("below the margin: refused") << 400 * mb << 400 * mb << "recordingNoSpace" << "";
    QTest::newRow("disk fills while recording") << 2000 * mb << 10 * mb << "" << "recordingDiskFull";
    // An empty reason marks a recording that simply reached its planned end.
    QTest::newRow("plenty: runs to its planned end") << 2000 * mb << 2000 * mb << "" << "";
}

void TestRecordings::diskSpace()
{
    QFETCH(qint64, freeBefore);
    QFETCH(qint64, freeDuring);
    QFETCH(QString, startAnswer);
    QFETCH(QString, reason);
    TestHttpServer server;
    server.route(QStringLiteral("/live.ts"),
                 TestHttpServer::Response::generated(64 * 1024 * 1024, "video/mp2t").throttled(2 * 1024 * 1024));
    MemoryPreferences prefs;
    RecordingStore store(&prefs);
    store.load(QStringLiteral("p1"));
    qint64 free = freeBefore;
    Recorder::Options options;
    options.folder = m_dir.filePath(QStringLiteral("space"));
    // Reads the variable by reference, so assigning it later changes what the recorder finds at
    // its next check.
    options.freeSpace = [&free](const QString&) { return free; };
    // Checked each second, so a full disk is noticed before the planned end three seconds away,
    // which would stop the recording without a reason.
    options.checkEveryMs = 1000;
    Recorder recorder(&store, options);
    Recording what;
    what.channelId = QStringLiteral("1001");
    what.channelName = QStringLiteral("News");
    what.plannedEnd = QDateTime::currentDateTimeUtc().addSecs(3);
    QCOMPARE(recorder.start(what, Recorder::Source::Tee), startAnswer);
    if (!startAnswer.isEmpty()) {
        QVERIFY(!recorder.active());
        // A refused start must leave no row behind.
        QVERIFY(store.recordings().isEmpty());
        return;
    }
    QCOMPARE(store.recordings().first().state, RecordingState::Recording);
    QNetworkAccessManager network;
    // The tee records what passes through its relay, so nothing reaches the file until a viewer
    // asks for this address.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(recorder.tee()->relayAddress(server.url("/live.ts").toString())))));
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { reply->readAll(); });
    // The disk may fill only once something is written, because the row is expected to end as done
    // with a size above 0.
    QTRY_VERIFY(recorder.tee()->bytesWritten() > 0);
    free = freeDuring;
    QSignalSpy stopped(&recorder, &Recorder::stopped);
    QVERIFY(stopped.wait(10000));
    const Recording row = store.recordings().first();
    QCOMPARE(row.reason, reason);
    // Both ways of stopping count as done, since the file is usable up to there; only the reason
    // tells them apart.
    QCOMPARE(row.state, RecordingState::Done);
    QVERIFY(row.size > 0);
    QCOMPARE(QFileInfo(row.path).size(), row.size);
}

void TestRecordings::writeErrorStopsWithFileKept()
{
    TestHttpServer server;
    server.route(QStringLiteral("/live.ts"), TestHttpServer::Response::generated(16 * 1024 * 1024, "video/mp2t"));
    MemoryPreferences prefs;
    RecordingStore store(&prefs);
    store.load(QStringLiteral("p1"));
    Recorder::Options options;
    options.folder = m_dir.filePath(QStringLiteral("limit"));
    // Plenty of free space is reported because the space check would stop with the same reason;
    // this way only the failed write can be the cause.
    options.freeSpace = [](const QString&) { return qint64(100) << 30; };
    Recorder recorder(&store, options);
    Recording what;
    what.channelId = QStringLiteral("1001");

    // Files this process writes stop growing at 1 MB; past it a write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Copied so that the hard limit stays as it was. Only the soft limit is lowered, and that one
    // can be raised again without privileges.
    rlimit limit = old;
    limit.rlim_cur = 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Also runs when a failed check returns early; otherwise the 1 MB limit would stay on the
    // process for whatever it writes next.
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &old); });

    QCOMPARE(recorder.start(what, Recorder::Source::Tee), QString());
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(recorder.tee()->relayAddress(server.url("/live.ts").toString())))));
    // Counts what the viewer gets, apart from what the file holds.
    qint64 received = 0;
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += reply->readAll().size(); });
    QSignalSpy stopped(&recorder, &Recorder::stopped);
    QVERIFY(stopped.wait(20000));
    const Recording row = store.recordings().first();
    QCOMPARE(row.reason, QStringLiteral("recordingDiskFull"));
    QCOMPARE(row.state, RecordingState::Done);
    // The row must give what really reached the disk, not what the recorder tried to write.
    QCOMPARE(QFileInfo(row.path).size(), row.size);
    QVERIFY(row.size > 0 && row.size <= 1024 * 1024);
    // What reached the file is the start of what was sent (the generated body), and the
    // stream goes on to the viewer after the file stopped.
    QTRY_VERIFY(received > 2 * 1024 * 1024);
}

// The tests need an event loop for the network and the timers but no display, so they run without
// a GUI application.
QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
