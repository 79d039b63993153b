// The player route with the real engine (libmpv with null audio and video outputs) on a
// movie generated at set-up and served over loopback HTTP: it starts playing where it was
// asked to, records the movie in the recents, and stores the resume position when the user
// leaves. The picture is decoded but not shown: without a window system there is no OpenGL
// for the engine's video surface, so a plain widget stands in for it.
#include "await_task.h"
#include "fake_device_info.h"
#include "headless_engine.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "player/mpv_engine.h"
#include "screens/navigator.h"
#include "screens/player/player_route.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

using namespace std::chrono_literals;

class TestPlayerScreenMpv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsThroughTheRouteAndSavesOnLeaving();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString m_movie;
};

void TestPlayerScreenMpv::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
    // Headless: without an audio output mpv drops the audio tracks.
    qputenv("CORVEL_MPV_AO", "null");
    PlaybackSession::setDefaultEngineFactory([](const EngineOptions& options, bool) {
        return std::make_unique<HeadlessEngine>(options);
    });
    m_movie = m_dir.filePath(QStringLiteral("movie.mkv"));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                  "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=40",
                  "-f", "lavfi", "-i", "sine=frequency=440:duration=40",
                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p",
                  "-c:a", "aac", m_movie});
    QVERIFY(ffmpeg.waitForFinished(120000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

void TestPlayerScreenMpv::playsThroughTheRouteAndSavesOnLeaving()
{
    TestHttpServer server;
    server.serveFile(QStringLiteral("/movie/u/p/9.mkv"), m_movie, "video/x-matroska");

    MemoryPreferences prefs;
    MemoryCredentialStore creds;
    FakeDeviceInfo device(QStringLiteral("machine"));
    Settings settings;
    settings.load(&prefs);
    AppState state(&prefs, &creds, &device);
    state.activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), server.baseUrl(), QStringLiteral("u"),
                            QStringLiteral("p")));

    Navigator navigator;
    navigator.resize(960, 560);
    navigator.push(new QWidget);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));

    PlayItem movie;
    movie.title = QStringLiteral("Test pattern");
    movie.url = server.baseUrl() + QStringLiteral("/movie/u/p/9.mkv");
    movie.progressKey = QStringLiteral("movie:9");
    movie.saved = SavedItem(QStringLiteral("movie"), QStringLiteral("9"), movie.title, QString(), QJsonObject());

    AppContext context;
    context.settings = &settings;
    context.state = &state;
    context.navigator = &navigator;
    QCoro::Task<> route = playerRoute(context, {movie}, 0, false, 20s);

    auto* screen = qobject_cast<PlayerScreen*>(navigator.top());
    QVERIFY(screen);
    QCOMPARE(UpdateGate::playerOpen()->value(), 1);
    QVERIFY(screen->session()->engine());
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->started(), 20000);
    QVERIFY(screen->session()->engine()->position() >= 20s);
    QCOMPARE(screen->session()->engine()->duration() / 1s, 40);
    QVERIFY(!screen->session()->reconnecting());
    QVERIFY(!screen->session()->failed());
    QVERIFY(server.requestCount(QStringLiteral("/movie/u/p/9.mkv")) >= 1);
    QCOMPARE(server.requests().first().header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    QCOMPARE(state.recents().size(), 1);
    QCOMPARE(state.recents().first().key(), QStringLiteral("movie:9"));

    // Leave with Escape while the screen itself has the focus.
    screen->setFocus();
    QTest::keyClick(screen, Qt::Key_Escape);
    awaitTask(std::move(route), 10000);
    QCOMPARE(navigator.depth(), 1);
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
    QTRY_VERIFY(state.progressOf(QStringLiteral("movie:9")).has_value());
    QVERIFY(state.progressOf(QStringLiteral("movie:9"))->position() >= 20s);
    QCOMPARE(state.progressOf(QStringLiteral("movie:9"))->durationMs() / 1000, 40);
}

void TestPlayerScreenMpv::cleanupTestCase()
{
    // The engine releases its mpv core on a worker thread: let that finish before the
    // temporary files (mpv's cache among them) and the process go away.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
}

QTEST_MAIN(TestPlayerScreenMpv)
#include "tst_player_screen_mpv.moc"
