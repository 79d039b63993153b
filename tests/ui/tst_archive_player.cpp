// The player on a channel with an archive, driven by keys: a pause remembers the instant and
// the resume plays the archive from it, the seek row and the distance to live show while
// behind live, Left/Right then seek in the archive instead of showing the controls, and the
// Back to live control is reached by arrows and returns to the live stream, in both
// languages. Start over opens the programme on air from its start.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_guide.h"
#include "memory_preferences.h"
#include "play_items.h"

#include "screens/navigator.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace std::chrono_literals;
using namespace testplay;
using uitest::focusedName;
using uitest::key;
using uitest::sendKey;
using Ms = std::chrono::milliseconds;

class TestArchivePlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pauseResumeAndBackToLiveByKeys_data();
    void pauseResumeAndBackToLiveByKeys();
    void startOverOpensTheProgrammeOnAir();

private:
    PlayerScreen* open(const QString& lang, bool withGuide);

    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MemoryGuide> m_guide;
    std::unique_ptr<Navigator> m_navigator;
    QPointer<PlayerScreen> m_screen;
    FakeEngine* m_engine = nullptr;
    // The playlist's server: its login answer (with the server's clock) and archive answers
    // that are media, so the client finds its address form; the stand-in engine plays nothing.
    TestHttpServer m_server;
};

void TestArchivePlayer::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_creds = std::make_unique<MemoryCredentialStore>();
    m_device = std::make_unique<FakeDeviceInfo>(QStringLiteral("machine"));
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_state = std::make_unique<AppState>(m_prefs.get(), m_creds.get(), m_device.get());
    m_server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request&) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return TestHttpServer::Response::json(
            QStringLiteral(R"({"user_info":{"auth":1,"status":"Active","username":"u"},)"
                           R"("server_info":{"timezone":"UTC","timestamp_now":%1,"time_now":"%2"}})")
                .arg(now)
                .arg(QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .toUtf8());
    });
    m_server.route(QStringLiteral("/timeshift/*"), [](const TestHttpServer::Request&) {
        QByteArray packets(188 * 8, '\0');
        for (int i = 0; i < 8; ++i)
            packets[i * 188] = 0x47;
        return TestHttpServer::Response::text(packets, "video/mp2t");
    });
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), m_server.baseUrl(), QStringLiteral("u"),
                                     QStringLiteral("p")));
    m_guide = std::make_unique<MemoryGuide>();
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1280, 720);
    m_navigator->push(new QWidget);
    QVERIFY(uitest::showActive(*m_navigator));
}

void TestArchivePlayer::cleanup()
{
    delete m_screen.data();
    m_navigator.reset();
    m_guide.reset();
    m_state.reset();
    m_settings.reset();
    m_engine = nullptr;
}

PlayerScreen* TestArchivePlayer::open(const QString& lang, bool withGuide)
{
    m_settings->setLanguage(lang);
    m_navigator->setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    context.guide = withGuide ? m_guide.get() : nullptr;
    PlayerScreen::Options options;
    options.timings = fastTimings();
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    PlayItem item = channel(1);
    item.ref = StreamRef{QStringLiteral("p1"), StreamRef::Kind::Live, QStringLiteral("1"), QStringLiteral("ts")};
    item.epgId = QStringLiteral("1");
    item.archiveDays = 2;
    m_screen = new PlayerScreen(context, {item, channel(2)}, 0, true, std::nullopt, options);
    m_navigator->push(m_screen);
    m_engine->play(5s);
    m_engine->showPicture();
    return m_screen;
}

void TestArchivePlayer::pauseResumeAndBackToLiveByKeys_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Arabic") << QStringLiteral("ar");
}

void TestArchivePlayer::pauseResumeAndBackToLiveByKeys()
{
    QFETCH(QString, lang);
    PlayerScreen* screen = open(lang, false);
    PlaybackSession* session = screen->session();
    PlayerOverlay* overlay = screen->overlay();
    QVERIFY(overlay->backToLiveButton());
    QVERIFY(!overlay->backToLiveButton()->isVisibleTo(overlay));
    QVERIFY(!overlay->seekBar()->isVisibleTo(overlay));

    sendKey(screen, Qt::Key_Space);
    QVERIFY(session->livePaused());
    QCOMPARE(m_engine->playOrPauseCount, 1);
    QCOMPARE(m_engine->opens.size(), 1);
    QVERIFY(overlay->backToLiveButton()->isVisibleTo(overlay));
    // The distance to live shows from the pause on.
    QVERIFY(overlay->seekBar()->isVisibleTo(overlay));
    QVERIFY(overlay->findChild<QLabel*>(QStringLiteral("behindLive"))->isVisibleTo(overlay));

    sendKey(screen, Qt::Key_Space);
    QVERIFY(session->timeShifted());
    QTRY_COMPARE(m_engine->opens.size(), 2);
    m_engine->play(2s, 60s);
    m_engine->showPicture();
    QVERIFY(overlay->seekBar()->isVisibleTo(overlay));
    auto* behind = overlay->findChild<QLabel*>(QStringLiteral("behindLive"));
    QVERIFY(behind && behind->isVisibleTo(overlay));
    QVERIFY(!behind->text().isEmpty());
    QVERIFY(!overlay->findChild<QLabel*>(QStringLiteral("liveBadge"))->isVisibleTo(overlay));

    // Left and Right seek in the archive now (not past the pause instant, nor past live);
    // inside the open the engine seeks.
    sendKey(screen, Qt::Key_Left);
    QCOMPARE(m_engine->seeks.size(), 1);
    QCOMPARE(m_engine->seeks.first(), Ms(0));
    QCOMPARE(m_engine->opens.size(), 2);

    // OK brings the controls up on play; the arrows walk the row to Back to live.
    sendKey(screen, Qt::Key_Return);
    QCOMPARE(focusedName(), QStringLiteral("play"));
    for (int i = 0; i < 4 && focusedName() != QLatin1String("backToLive"); ++i)
        key(Qt::Key_Right);
    QCOMPARE(focusedName(), QStringLiteral("backToLive"));
    // Up leaves the row for the seek bar, Down comes back to the row.
    key(Qt::Key_Up);
    QCOMPARE(focusedName(), QStringLiteral("seekbar"));
    key(Qt::Key_Down);
    QCOMPARE(focusedName(), QStringLiteral("play"));
    for (int i = 0; i < 4 && focusedName() != QLatin1String("backToLive"); ++i)
        key(Qt::Key_Right);
    key(Qt::Key_Left);
    QVERIFY(focusedName() != QLatin1String("backToLive"));
    key(Qt::Key_Right);
    QCOMPARE(focusedName(), QStringLiteral("backToLive"));
    key(Qt::Key_Return);
    QVERIFY(!session->timeShifted());
    QCOMPARE(m_engine->opens.size(), 3);
    QCOMPARE(m_engine->opens.last().url, m_engine->opens.first().url);
    QVERIFY(!overlay->backToLiveButton()->isVisibleTo(overlay));
    QVERIFY(overlay->findChild<QLabel*>(QStringLiteral("liveBadge"))->isVisibleTo(overlay));
    // Returning to live added no second recent.
    QCOMPARE(m_state->recents().size(), 1);
}

void TestArchivePlayer::startOverOpensTheProgrammeOnAir()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() - 1200, Qt::UTC);
    m_guide->setProgrammes(QStringLiteral("1"), {{QStringLiteral("1"), start, start.addSecs(3600),
                                                  QStringLiteral("Evening news"), QString()}});
    PlayerScreen* screen = open(QStringLiteral("en"), true);
    PlayerOverlay* overlay = screen->overlay();
    QVERIFY(overlay->startOverButton());
    QTRY_VERIFY(overlay->startOverButton()->isVisibleTo(overlay));
    // The channel's information carries the archive mark with its days.
    QVERIFY(overlay->programmeLabel()->text().contains(QStringLiteral("Archive: 2 days")));

    sendKey(screen, Qt::Key_Return);
    for (int i = 0; i < 3 && focusedName() != QLatin1String("startOver"); ++i)
        key(Qt::Key_Left);
    QCOMPARE(focusedName(), QStringLiteral("startOver"));
    key(Qt::Key_Return);
    PlaybackSession* session = screen->session();
    QVERIFY(session->timeShifted());
    QCOMPARE(session->timeline().origin(), start);
    QCOMPARE(session->timeline().programmeEnd(), start.addSecs(3600));
    QCOMPARE(session->length(), Ms(3600s));
    QTRY_COMPARE(m_engine->opens.size(), 2);
    QCOMPARE(session->item().progressKey, ArchiveTimeline::progressKey(QStringLiteral("1"), start));
}

QTEST_MAIN(TestArchivePlayer)
#include "tst_archive_player.moc"
