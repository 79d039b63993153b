// Scheduled recordings with the real parts: a programme scheduled ahead is captured in the
// background from a loopback live stream into a file the real engine (libmpv) plays; in
// one-connection mode a recording that starts while another channel plays asks first and
// never has two streams open at the provider (its request log says so), and one of the channel
// on screen is recorded through the player without a second stream; and a programme of the
// archive saved through the download manager is byte for byte what the provider serves.
#include "../e2e/e2e_harness.h"
#include "recovery_rig.h"

#include "http_download_service.h"
#include "screens/downloads/recording_notices.h"
#include "screens/guide/archive_download.h"
#include "screens/navigator.h"
#include "services/downloads.h"
#include "services/task_runner.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_scheduler.h"
#include "services/recording/stream_tee.h"
#include "services/recording/recording_store.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace recovery;

namespace {
// A fixed instant for the test cases that move the scheduler's clock by hand, so their result does
// not depend on when they run.
const QDateTime kBase = QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);

// Minutes from `kBase`, negative for before it: at(-30) is 19:30 UTC, at(36) is 20:36.
QDateTime at(int minutes)
{
    return kBase.addSecs(qint64(minutes) * 60);
}

// Spins an event loop until the whole body is in. A timeout gives an empty array, which the caller
// must check for, since two empty bodies would compare equal.
QByteArray fetch(const QString& url)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    // Connected before the event loop runs again, so the end of even a very quick reply is seen.
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(60000))
        return {};
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}
}  // namespace

// The cases share the folder and the media made in `initTestCase`, but each keeps its files in a
// folder of its own below `m_dir`. Only `scheduledRecordingPlays` streams from `m_server`; the
// others start a provider each, so a request log holds the streams of one case.
class TestScheduledRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scheduledRecordingPlays();
    void oneConnectionAsksAndNeverOpensTwo();
    void sameChannelRecordsThroughThePlayer();
    void archiveDownloadIsWhatTheProviderServes();

private:
    bool startProvider(e2e::Provider& provider, const QStringList& args);

    QTemporaryDir m_dir;
    Media m_media;
    QString m_providerMedia;
    TestHttpServer m_server;
};

// Makes two sets of media: the live one for the loopback route, and the folder every provider is
// started on. If this fails, Qt Test runs none of the cases.
void TestScheduledRecording::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
    QVERIFY(m_server.isListening());
    m_providerMedia = m_dir.path() + QStringLiteral("/provider-media");
    const e2e::RunResult made =
        e2e::run(QStringLiteral("bash"),
                 {e2e::sourceDir() + QStringLiteral("/tools/fake-provider/make_media.sh"), QStringLiteral("--tiny"),
                  QStringLiteral("--media-dir"), m_providerMedia},
                 QProcessEnvironment::systemEnvironment(), 180000);
    QVERIFY2(made.exitCode == 0, made.err.constData());
}

void TestScheduledRecording::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

// Adds the login u / p to the arguments of the case. It reports by its return value because
// QVERIFY can only leave a void function: the caller has to check the result, or the case would go
// on without a provider.
bool TestScheduledRecording::startProvider(e2e::Provider& provider, const QStringList& args)
{
    QString error;
    const bool started = provider.start(args + QStringList{QStringLiteral("--username"), QStringLiteral("u"),
                                                            QStringLiteral("--password"), QStringLiteral("p")},
                                        &error);
    if (!started)
        qWarning() << error;
    return started;
}

// Drives the scheduler through one programme by moving a clock: too early at 19:30, within the
// start margin at 19:58, past the end margin at 20:36. The file is then opened in a player of its
// own.
void TestScheduledRecording::scheduledRecordingPlays()
{
    // The path has to match what `targetOf` below builds for channel "9".
    m_server.route(QStringLiteral("/live/u/p/9.ts"), [&](const TestHttpServer::Request&) { return liveStream(m_media); });
    MemoryPreferences preferences;
    RecordingStore store(&preferences);
    store.setFolder(m_dir.path() + QStringLiteral("/scheduled"));
    store.load(QStringLiteral("p1"));
    QNetworkAccessManager network;
    RecordingScheduler scheduler(&store, &network);
    QDateTime clock = at(-30);
    // Captures the variable by reference: assigning to `clock` is all it takes to move the
    // scheduler's time.
    scheduler.now = [&clock] { return clock; };
    // 100 GiB, so the real disk of the machine has no say in whether the recording starts. The
    // cast comes first because the shift would overflow an int.
    scheduler.freeSpace = [](const QString&) { return qint64(100) << 30; };
    scheduler.targetOf = [this](const QString& channel) {
        return RecordingScheduler::Target{m_server.baseUrl() + QStringLiteral("/live/u/p/") + channel + QStringLiteral(".ts"), {}};
    };
    // An empty string means the programme was accepted; otherwise the comparison prints the text
    // that came back.
    QCOMPARE(scheduler.schedule({QStringLiteral("9"), QStringLiteral("Nine"), QStringLiteral("News"), at(0), at(30)}),
             QString());
    QSignalSpy started(&scheduler, &RecordingScheduler::started);
    QSignalSpy stopped(&scheduler, &RecordingScheduler::stopped);
    // Half an hour ahead is outside the start margin, so this check must start nothing.
    scheduler.check();
    QCOMPARE(started.size(), 0);

    // Its time comes (the start margin): the capture runs in the background.
    clock = at(-2);
    scheduler.check();
    QCOMPARE(started.size(), 1);
    // Taken while the capture runs and used again after it: the finished recording has to be this
    // same file.
    const QString path = store.recordings().first().path;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 3 * m_media.liveRate, 30000);
    // The file is flushed as it goes: what is on disk now plays even if the program died here.
    QCOMPARE(store.recordings().first().state, RecordingState::Recording);
    // The programme ends at 20:30 and recordings run five minutes over, to 20:35, so 20:36 is past
    // both. There is no `check()` here: the running capture has to notice the time by itself.
    clock = at(36);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
    const Recording done = store.recordings().first();
    QCOMPARE(done.state, RecordingState::Done);
    QCOMPARE(done.size, QFileInfo(path).size());

    Rig rig(m_server.baseUrl());
    PlayerScreen* screen = rig.open({channel(path, QStringLiteral("Recording"))}, 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 1000ms), 20000);
    rig.close();
    m_server.clearRoutes();
}

// Plays channel 1001, lets a recording of 1002 fall due, and answers the question with "Record".
// The player has to give up its stream before the capture opens one, which the provider's log then
// confirms.
void TestScheduledRecording::oneConnectionAsksAndNeverOpensTwo()
{
    e2e::Provider provider(QStringLiteral("scheduled-one"), m_dir.path(), m_providerMedia);
    QVERIFY(startProvider(provider, {QStringLiteral("--one-connection")}));
    Rig rig(provider.base());
    Settings settings;
    settings.load(&rig.preferences());
    // The button texts are compared in English below.
    settings.setLanguage(QStringLiteral("en"));
    Navigator navigator;
    navigator.resize(800, 450);
    navigator.show();
    AppContext context;
    context.settings = &settings;
    context.state = &rig.state();
    context.navigator = &navigator;

    RecordingStore store(&rig.preferences());
    store.setFolder(m_dir.path() + QStringLiteral("/one"));
    store.load(QStringLiteral("p1"));
    QNetworkAccessManager network;
    RecordingScheduler scheduler(&store, &network);
    QDateTime clock = at(-30);
    scheduler.now = [&clock] { return clock; };
    scheduler.freeSpace = [](const QString&) { return qint64(100) << 30; };
    // With a single connection the scheduler cannot simply open a second stream beside the
    // player's.
    scheduler.allowedConnections = [] { return 1; };
    AppState* state = &rig.state();
    // Resolved when the scheduler asks, through the same source the player uses, so both go to the
    // same provider with the same login.
    scheduler.targetOf = [state](const QString& channel) {
        const StreamRef ref = state->source()->liveRef(channel, QStringLiteral("ts"));
        return RecordingScheduler::Target{state->source()->resolve(ref), {}};
    };
    RecordingNotices notices(context, &scheduler);

    // Watching one channel.
    PlayItem watched;
    watched.title = QStringLiteral("One");
    watched.ref = state->source()->liveRef(QStringLiteral("1001"), QStringLiteral("ts"));
    auto* screen = new PlayerScreen(context, {watched}, 0, true, std::nullopt, {});
    navigator.push(screen);
    // The player's stream must really be open before the recording falls due, or there would be no
    // conflict to ask about.
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);

    // A recording of another one starts: the question comes first, answered by keyboard.
    QCOMPARE(scheduler.schedule({QStringLiteral("1002"), QStringLiteral("Two"), QStringLiteral("Match"), at(0), at(30)}),
             QString());
    clock = at(-2);
    scheduler.check();
    QTRY_VERIFY(navigator.dialogPanel());
    // Nothing may be captured while the question is unanswered.
    QCOMPARE(scheduler.running(), 0);
    const QList<QPushButton*> buttons = navigator.dialogPanel()->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Record"));
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Keep watching"));
    QTest::keyClick(buttons.at(0), Qt::Key_Space);
    // Waited for, not checked at once: the player's stream has to end before the capture can
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.running(), 1, 20000);
    // Only the pointer's value is compared; the screen must not be used from here on, as it may
    // already be deleted.
    QVERIFY(!navigator.contains(screen));
    const QString path = store.recordings().first().path;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 100000, 20000);
    scheduler.stopAll(QStringLiteral("recordingClosed"));

    int opened = 0;
    for (const QJsonObject& entry : provider.requests()) {
        const QString what = entry.value(QStringLiteral("stream")).toString();
        QVERIFY2(what != QLatin1String("refused"), qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        if (what == QLatin1String("open")) {
            ++opened;
            // Here "open" is the number of streams open at that moment, counting the new one: 1
            // means it was alone, 2 would mean an overlap.
            QVERIFY2(entry.value(QStringLiteral("open")).toInt() == 1,
                     qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        }
    }
    // Without this, a log with no streams in it would pass the loop above.
    QVERIFY(opened >= 2);  // watched, then recorded
}

// The programme is on the channel being watched, so the scheduler hands it to the player's
// recorder. One stream then serves both the picture and the file.
void TestScheduledRecording::sameChannelRecordsThroughThePlayer()
{
    e2e::Provider provider(QStringLiteral("scheduled-same"), m_dir.path(), m_providerMedia);
    QVERIFY(startProvider(provider, {QStringLiteral("--one-connection")}));
    Rig rig(provider.base());
    Settings settings;
    settings.load(&rig.preferences());
    settings.setLanguage(QStringLiteral("en"));
    Navigator navigator;
    navigator.resize(800, 450);
    navigator.show();
    RecordingStore store(&rig.preferences());
    store.setFolder(m_dir.path() + QStringLiteral("/same"));
    store.load(QStringLiteral("p1"));
    Recorder::Options options;
    options.folder = store.folder();
    options.freeSpace = [](const QString&) { return qint64(100) << 30; };
    Recorder recorder(&store, options);
    AppContext context;
    context.settings = &settings;
    context.state = &rig.state();
    context.navigator = &navigator;
    // The store and the recorder in the context are what let the player record; the case before
    // leaves them out.
    context.recordings = &store;
    context.recorder = &recorder;

    QNetworkAccessManager network;
    RecordingScheduler scheduler(&store, &network);
    // The player's recorder keeps the real clock: so does this test.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    scheduler.allowedConnections = [] { return 1; };
    AppState* state = &rig.state();
    scheduler.targetOf = [state](const QString& channel) {
        const StreamRef ref = state->source()->liveRef(channel, QStringLiteral("ts"));
        return RecordingScheduler::Target{state->source()->resolve(ref), {}};
    };
    RecordingNotices notices(context, &scheduler);

    PlayItem watched;
    watched.title = QStringLiteral("Two");
    watched.ref = state->source()->liveRef(QStringLiteral("1002"), QStringLiteral("ts"));
    auto* screen = new PlayerScreen(context, {watched}, 0, true, std::nullopt, {});
    navigator.push(screen);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);

    // A programme of 30 minutes that begins in one minute, so the very first check already finds
    // it due.
    QCOMPARE(scheduler.schedule({QStringLiteral("1002"), QStringLiteral("Two"), QStringLiteral("Match"), now.addSecs(60),
                                 now.addSecs(1860)}),
             QString());
    scheduler.check();  // its start margin has begun
    // No question: the player records what it shows, through its tee.
    QVERIFY(!navigator.dialogOpen());
    // The scheduler has no capture of its own: the recording belongs to `recorder`.
    QCOMPARE(scheduler.running(), 0);
    QVERIFY(recorder.active());
    QCOMPARE(store.recordings().size(), 1);
    QCOMPARE(store.recordings().first().state, RecordingState::Recording);
    QCOMPARE(store.recordings().first().title, QStringLiteral("Match"));
    // The end of the programme plus the margin of 300 seconds: 2160 seconds from `now`.
    QCOMPARE(store.recordings().first().plannedEnd, now.addSecs(1860 + 300));
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.tee()->bytesWritten() > 100000, 20000);
    // The guide still knows it as the programme's recording, and cancelling it there stops
    // the player's recording with the file kept; the channel plays on.
    QVERIFY(scheduler.planned(QStringLiteral("1002"), now.addSecs(60)));
    QVERIFY(scheduler.cancel(QStringLiteral("1002"), now.addSecs(60)));
    QVERIFY(!recorder.active());
    QCOMPARE(store.recordings().first().state, RecordingState::Done);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
    navigator.remove(screen);
    QTRY_VERIFY(!navigator.contains(screen));

    for (const QJsonObject& entry : provider.requests()) {
        const QString what = entry.value(QStringLiteral("stream")).toString();
        QVERIFY2(what != QLatin1String("refused"), qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        if (what == QLatin1String("open"))
            QVERIFY2(entry.value(QStringLiteral("open")).toInt() == 1,
                     qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    }
}

// Saves a past programme through the download manager, then fetches the same address directly and
// compares the two.
void TestScheduledRecording::archiveDownloadIsWhatTheProviderServes()
{
    e2e::Provider provider(QStringLiteral("archive-download"), m_dir.path(), m_providerMedia);
    QVERIFY(startProvider(provider, {}));
    Rig rig(provider.base());
    Settings settings;
    settings.load(&rig.preferences());
    HttpDownloadService service(m_dir.path() + QStringLiteral("/downloads-data"));
    Downloads downloads(&service, &rig.preferences());
    downloads.start();
    AppContext context;
    context.settings = &settings;
    context.state = &rig.state();
    context.downloads = &downloads;

    // Yesterday's programme of a channel that keeps three days.
    const LiveStream channel = LiveStream::fromJson(*Json::tryParse(
        R"({"stream_id":"1002","name":"Two","tv_archive":1,"tv_archive_duration":3})"));
    // The real date, not `kBase`: the programme has to lie within the three days the channel
    // keeps.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    // The integer division drops the seconds, so the programme starts on a whole minute: 125 / 60
    // * 60 gives 120. It lasts 600 seconds.
    GuideProgramme programme{QStringLiteral("1002"), QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() / 60 * 60, Qt::UTC),
                             QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() / 60 * 60 + 600, Qt::UTC),
                             QStringLiteral("Yesterday's match"), QString()};
    bool added = false;
    bool finished = false;
    // Two flags, so that a refusal ends the wait below at once and fails on `added`, not on the
    // timeout.
    runFor(&downloads, downloadArchive(context, channel, programme), [&](bool ok) {
        added = ok;
        finished = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    QVERIFY(added);
    // Must be built from the same channel and start as the download, or the lookup finds nothing.
    const QString key = archiveDownloadKey(QStringLiteral("p1"), QStringLiteral("1002"), programme.start);
    // The lookup is tested before it is followed, as it may find no entry.
    QTRY_VERIFY_WITH_TIMEOUT(downloads.byKey(key) && downloads.byKey(key)->status == DownloadStatus::Complete, 60000);
    const Download done = *downloads.byKey(key);
    QCOMPARE(done.title(), programme.title);
    QVERIFY(done.subtitle().contains(QStringLiteral("Two")));
    QFile file(done.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Uses the address the download itself stored, so both bodies come from the same request.
    const QByteArray served = fetch(done.task.url);
    QVERIFY(!served.isEmpty());
    // The sizes go first: a file cut short then fails with two plain numbers, not with two
    // digests.
    QCOMPARE(saved.size(), served.size());
    QCOMPARE(QCryptographicHash::hash(saved, QCryptographicHash::Sha256),
             QCryptographicHash::hash(served, QCryptographicHash::Sha256));
}

QTEST_MAIN(TestScheduledRecording)
#include "tst_scheduled_recording.moc"
