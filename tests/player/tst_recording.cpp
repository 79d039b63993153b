// Recording what plays, with the real engine (libmpv, null outputs): the channel plays on
// through the recorder's tee and the file holds exactly the bytes the server sent from the
// start of the recording; a recording process killed mid-way leaves a file that plays from its
// start; and a subscription that allows one connection is never asked for a second one.
#include "../e2e/e2e_harness.h"
#include "recovery_rig.h"

#include "player/session_recording.h"
#include "screens/player/player_recording.h"
#include "screens/player/record_mark.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_store.h"
#include "services/recording/stream_tee.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

using namespace recovery;

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The helper process of the kill test: records the stream at argv[1] through the tee into
// argv[2] (a client reading the relay stands in for the engine) and says "recording" once the
// file has bytes, then goes on until it is killed.
int recordHelper(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    StreamTee tee;
    if (!tee.start() || !tee.startWriting(QString::fromLocal8Bit(argv[2])))
        return 3;
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(tee.relayAddress(QString::fromLocal8Bit(argv[1])))));
    bool said = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &app, [&] {
        reply->readAll();
        if (!said && tee.bytesWritten() > 200000) {
            said = true;
            fputs("recording\n", stdout);
            fflush(stdout);
        }
    });
    return app.exec();
}
}  // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileIsWhatTheServerSent_data();
    void fileIsWhatTheServerSent();
    void killedRecordingPlaysFromItsStart();
    void oneConnectionRecordsWhatItWatches();
    void playlistChannelRecordsThroughTheEngine();

private:
    struct Recording
    {
        std::unique_ptr<RecordingStore> store;
        std::unique_ptr<Recorder> recorder;
    };
    Recording makeRecorder(Rig& rig);

    QTemporaryDir m_dir;
    Media m_media;
    TestHttpServer m_server;
};

void TestRecording::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, true));
    QVERIFY(m_server.isListening());
}

void TestRecording::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

TestRecording::Recording TestRecording::makeRecorder(Rig& rig)
{
    Recording r;
    r.store = std::make_unique<RecordingStore>(&rig.preferences());
    r.store->load(QStringLiteral("p1"));
    Recorder::Options options;
    options.folder = m_dir.path() + QStringLiteral("/recordings");
    options.freeSpace = [](const QString&) { return qint64(100) << 30; };
    r.recorder = std::make_unique<Recorder>(r.store.get(), options);
    Recorder* recorder = r.recorder.get();
    RecordingStore* store = r.store.get();
    rig.extendContext = [recorder, store](AppContext& context) {
        context.recorder = recorder;
        context.recordings = store;
    };
    return r;
}

void TestRecording::fileIsWhatTheServerSent_data()
{
    // cut: each connection ends after that many bytes (0: never) and the engine reconnects
    // through the tee; the file is then what each connection sent, one after the other.
    QTest::addColumn<qint64>("cut");
    QTest::newRow("one connection") << qint64(0);
    QTest::newRow("server cuts") << qint64(400000);
}

void TestRecording::fileIsWhatTheServerSent()
{
    QFETCH(qint64, cut);
    const QString path = QStringLiteral("/live/u/p/%1.ts").arg(cut ? 2 : 1);
    int served = 0;
    m_server.route(path, [&](const TestHttpServer::Request&) {
        ++served;
        TestHttpServer::Response response = liveStream(m_media);
        if (cut)
            response.cutAfterBytes(cut);
        return response;
    });
    Rig rig(m_server.baseUrl());
    Recording r = makeRecorder(rig);
    PlayerScreen* screen = rig.open({channel(m_server.baseUrl() + path)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    QVERIFY(screen->recording());
    SessionRecording* recording = screen->recording()->recording();
    const int before = served;

    QCOMPARE(recording->start(QStringLiteral("News"), {}), QString());
    QVERIFY(recording->recording());
    // The channel plays on through the tee, and the mark shows.
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms) && served > before, 20000);
    QTRY_VERIFY(screen->recording()->mark()->isVisible());
    const qint64 want = cut ? 3 * cut : 900000;
    QTRY_VERIFY_WITH_TIMEOUT(r.recorder->tee()->bytesWritten() > want, 30000);
    recording->stop();
    QVERIFY(!recording->recording());
    QVERIFY(!screen->recording()->mark()->isVisible());

    const ::Recording row = r.store->recordings().value(0);
    QCOMPARE(row.state, RecordingState::Done);
    QCOMPARE(row.title, QStringLiteral("News"));
    const QByteArray file = readAll(row.path);
    QCOMPARE(row.size, file.size());
    const QByteArray source = readAll(m_media.live);
    if (!cut) {
        QVERIFY(file.size() > want);
        QVERIFY2(file == source.left(file.size()), "the file differs from what the server sent");
    } else {
        // Whole connections of `cut` bytes, and the one being sent when it stopped.
        const QByteArray piece = source.left(cut);
        for (qint64 at = 0; at < file.size(); at += cut)
            QVERIFY2(file.mid(at, cut) == piece.left(qMin(cut, file.size() - at)), qPrintable(QString::number(at)));
        QVERIFY(file.size() > 2 * cut);
    }
    // The recording stopped, the channel plays on.
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    rig.close();
    m_server.clearRoutes();
}

void TestRecording::killedRecordingPlaysFromItsStart()
{
    m_server.route(QStringLiteral("/live/u/p/9.ts"), [&](const TestHttpServer::Request&) { return liveStream(m_media); });
    const QString file = m_dir.path() + QStringLiteral("/killed.ts");
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVEL_RECORD_HELPER"), QStringLiteral("1"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationFilePath(),
                 {m_server.baseUrl() + QStringLiteral("/live/u/p/9.ts"), file});
    QVERIFY(helper.waitForStarted(10000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += helper.readAllStandardOutput()).contains("recording"), 20000);
    const qint64 size = QFileInfo(file).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > size, 10000);  // killed while it writes
    ::kill(pid_t(helper.processId()), SIGKILL);
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo(file).size() > 200000);

    Rig rig(m_server.baseUrl());
    PlayerScreen* screen = rig.open({channel(file, QStringLiteral("Recording"))}, 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 200ms), 20000);
    rig.close();
    m_server.clearRoutes();
}

void TestRecording::oneConnectionRecordsWhatItWatches()
{
    const QString mediaDir = m_dir.path() + QStringLiteral("/provider-media");
    const e2e::RunResult made =
        e2e::run(QStringLiteral("bash"),
                 {e2e::sourceDir() + QStringLiteral("/tools/fake-provider/make_media.sh"), QStringLiteral("--tiny"),
                  QStringLiteral("--media-dir"), mediaDir},
                 QProcessEnvironment::systemEnvironment(), 180000);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    e2e::Provider provider(QStringLiteral("one-connection"), m_dir.path(), mediaDir);
    QString error;
    QVERIFY2(provider.start({QStringLiteral("--one-connection"), QStringLiteral("--username"), QStringLiteral("u"),
                             QStringLiteral("--password"), QStringLiteral("p")},
                            &error),
             qPrintable(error));
    const auto events = [&](const QString& what) {
        int count = 0;
        for (const QJsonObject& entry : provider.requests())
            count += entry.value(QStringLiteral("stream")).toString() == what ? 1 : 0;
        return count;
    };

    Rig rig(provider.base());
    Recording r = makeRecorder(rig);
    QList<PlayItem> items{channel(provider.base() + QStringLiteral("/live/u/p/1001.ts"), QStringLiteral("One")),
                          channel(provider.base() + QStringLiteral("/live/u/p/1002.ts"), QStringLiteral("Two"))};
    PlayerScreen* screen = rig.open(items, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    SessionRecording* recording = screen->recording()->recording();
    QCOMPARE(recording->start({}, {}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(r.recorder->tee()->bytesWritten() > 100000, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    // A zap stops the recording and keeps the file; the next channel opens as before.
    QSignalSpy stopped(recording, &SessionRecording::recordingStopped);
    QTest::keyClick(screen, Qt::Key_Down);
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toString(), QStringLiteral("recordingZapped"));
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms) && screen->session()->index() == 1, 20000);
    rig.close();

    QCOMPARE(r.store->recordings().value(0).state, RecordingState::Done);
    QCOMPARE(r.store->recordings().value(0).reason, QStringLiteral("recordingZapped"));
    QVERIFY(QFileInfo(r.store->recordings().value(0).path).size() > 100000);
    QCOMPARE(events(QStringLiteral("refused")), 0);
    for (const QJsonObject& entry : provider.requests()) {
        if (entry.value(QStringLiteral("stream")).toString() == QStringLiteral("open"))
            QVERIFY2(entry.value(QStringLiteral("open")).toInt() == 1,
                     qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    }
    QVERIFY(events(QStringLiteral("open")) >= 3);  // watched, reopened through the tee, zapped
}

void TestRecording::playlistChannelRecordsThroughTheEngine()
{
    // A playlist channel: the engine's own stream recording writes a file of what it demuxes
    // (not the server's bytes; a copy of the playlist would be of no use), and the channel is
    // not reopened.
    HlsChannel hls(m_server, m_media, QStringLiteral("/live/u/p/5.m3u8"));
    Rig rig(m_server.baseUrl());
    Recording r = makeRecorder(rig);
    PlayerScreen* screen = rig.open({channel(m_server.baseUrl() + QStringLiteral("/live/u/p/5.m3u8"))}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    SessionRecording* recording = screen->recording()->recording();
    QCOMPARE(recording->start({}, {}), QString());
    QCOMPARE(r.recorder->source(), Recorder::Source::Engine);
    const QString path = r.recorder->current().path;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 50000, 20000);
    QVERIFY(playingPast(screen, 300ms));
    recording->stop();
    rig.close();
    QVERIFY(enginesReleased());
    const ::Recording row = r.store->recordings().value(0);
    QCOMPARE(row.state, RecordingState::Done);
    QVERIFY(row.size > 50000);

    Rig player(m_server.baseUrl());
    PlayerScreen* replay = player.open({channel(path, QStringLiteral("Recording"))}, 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(replay, 200ms), 20000);
    player.close();
    m_server.clearRoutes();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("CORVEL_RECORD_HELPER"))
        return recordHelper(argc, argv);
    QApplication app(argc, argv);
    TestRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recording.moc"
