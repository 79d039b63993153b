// The reconnection in the real player as the viewer drives it: a server that answers only
// after 10 s is waited for; zapping cancels a pending retry; leaving the player while a
// retry or a failover probe is pending leaves nothing running behind it.
#include "recovery_rig.h"

#include <QTemporaryDir>

using namespace recovery;

namespace {
const QString kDead = QStringLiteral("/live/u/p/1.ts");
const QString kGood = QStringLiteral("/live/u/p/2.ts");
const QByteArray kSignIn = R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"2",)"
                           R"("active_cons":"0","is_trial":"0"},"server_info":{"url":"x"}})";
}

class TestRecoverControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void slowFirstByteIsWaitedFor();
    void zappingCancelsThePendingRetry();
    void leavingWithAPendingRetry_data();
    void leavingWithAPendingRetry();
    void cleanupTestCase();

private:
    // Plays the good channel on a fresh screen until its picture has moved past `past`.
    void playGoodChannel(Rig& rig, TestHttpServer& server, Ms past);

    QTemporaryDir m_dir;
    Media m_media;
};

void TestRecoverControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
}

void TestRecoverControl::playGoodChannel(Rig& rig, TestHttpServer& server, Ms past)
{
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kGood)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, past), 30000);
}

void TestRecoverControl::slowFirstByteIsWaitedFor()
{
    TestHttpServer server;
    server.route(kGood, [&](const TestHttpServer::Request&) { return liveStream(m_media).delayed(10000); });

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kGood)}, 0, true);
    bool gaveUp = false;
    QObject::connect(screen, &PlayerScreen::stateChanged, screen, [&] {
        gaveUp = gaveUp || screen->session()->reconnecting() || screen->session()->failed();
    });
    QCOMPARE(screen->session()->stallDelay(), std::optional<Ms>(45s));
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 1s), 45000);
    QVERIFY(!gaveUp);
    QCOMPARE(server.requestCount(kGood), 1);
}

void TestRecoverControl::zappingCancelsThePendingRetry()
{
    TestHttpServer server;
    server.route(kDead, TestHttpServer::Response::withStatus(404));
    server.route(kGood, [&](const TestHttpServer::Request&) { return liveStream(m_media); });

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kDead), channel(server.baseUrl() + kGood)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting() && screen->session()->retryDelay(), 20000);
    const int deadRequests = server.requestCount(kDead);

    screen->session()->stepItem(1);
    QCOMPARE(screen->session()->index(), 1);
    QVERIFY(!screen->session()->reconnecting());
    QVERIFY(!screen->session()->retryDelay());
    // Playing for longer than the cancelled delay: the dead channel is not asked again.
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 3s), 30000);
    QCOMPARE(server.requestCount(kDead), deadRequests);
    QCOMPARE(screen->session()->index(), 1);
}

void TestRecoverControl::leavingWithAPendingRetry_data()
{
    QTest::addColumn<bool>("duringProbe");
    QTest::newRow("retry delay") << false;
    QTest::newRow("failover probe") << true;
}

void TestRecoverControl::leavingWithAPendingRetry()
{
    QFETCH(bool, duringProbe);
    TestHttpServer server;
    TestHttpServer backup;
    server.route(kDead, TestHttpServer::Response::withStatus(404));
    server.route(kGood, [&](const TestHttpServer::Request&) { return liveStream(m_media); });
    // The failover probe is answered only after 3 s (a slow server).
    server.route(QStringLiteral("/player_api.php"), TestHttpServer::Response::json(kSignIn).delayed(3000));
    backup.route(QStringLiteral("/player_api.php"), TestHttpServer::Response::json(kSignIn).delayed(3000));

    Rig rig(server.baseUrl(), {backup.baseUrl()});
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kDead)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting() && screen->session()->retryDelay(), 20000);
    if (duringProbe)
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(QStringLiteral("/player_api.php")) == 1, 20000);
    const int deadRequests = server.requestCount(kDead);

    rig.close();
    // Long enough for the delay, the probe's answer and a reopen to have come.
    playGoodChannel(rig, server, 5s);
    QCOMPARE(server.requestCount(kDead), deadRequests);
}

void TestRecoverControl::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

QTEST_MAIN(TestRecoverControl)
#include "tst_recover_control.moc"
