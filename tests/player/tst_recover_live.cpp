// A live channel in the real player against a loopback server that fails the way IPTV
// servers do: the connection closed or reset mid-stream, a server that stops sending, one
// that refuses connections until the player gives up, and a primary server that goes down
// while a backup is up. Each time the viewer sees "Reconnecting..." and then a moving
// picture again (or the error with Retry), never a frozen one.
#include "recovery_rig.h"

#include <QPushButton>
#include <QTemporaryDir>

using namespace recovery;

namespace {
const QString kPath = QStringLiteral("/live/u/p/1.ts");
}

class TestRecoverLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endOfStreamReconnects_data();
    void endOfStreamReconnects();
    void silentServerReconnects();
    void refusedUntilTheErrorThenRetryPlays();
    void primaryDownMovesToTheBackup();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Media m_media;
};

void TestRecoverLive::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
}

void TestRecoverLive::endOfStreamReconnects_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed") << false;
    QTest::newRow("reset") << true;
}

void TestRecoverLive::endOfStreamReconnects()
{
    QFETCH(bool, reset);
    TestHttpServer server;
    RequestClock clock(server);
    // The first connection ends after about 4 s of the channel; later ones play on.
    std::atomic<int> served = 0;
    const qint64 cut = m_media.liveRate * 4;
    server.route(kPath, [&](const TestHttpServer::Request&) {
        TestHttpServer::Response response = liveStream(m_media);
        if (served++ == 0)
            reset ? response.resetAfterBytes(cut) : response.cutAfterBytes(cut);
        return response;
    });

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kPath)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 500ms), 20000);

    // The end of the input is noticed at once, while the buffered picture still plays.
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting(), 20000);
    const qint64 failedAt = clock.now();
    QCOMPARE(screen->statusLayer()->mode(), PlayerStatusLayer::Mode::Reconnecting);
    QCOMPARE(screen->session()->retryDelay(), std::optional<Ms>(2s));
    QCOMPARE(server.requestCount(kPath), 1);

    // The first retry comes after 2 s, at the live point (no Range), and the picture moves.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(kPath) == 2, 20000);
    const QList<RequestClock::Entry> retries = clock.since(kPath, failedAt);
    QCOMPARE(retries.size(), 1);
    QVERIFY2(retries.first().atMs - failedAt >= 1500, qPrintable(QString::number(retries.first().atMs - failedAt)));
    QVERIFY2(retries.first().range.isEmpty() || retries.first().range == "bytes=0-", retries.first().range.constData());
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 2s), 20000);
    QCOMPARE(screen->session()->attempts(), 0);
    // Without a view to show it, the reopened stream's picture counts as there after the
    // player's grace for streams with no picture; the ring then goes.
    QTRY_COMPARE_WITH_TIMEOUT(screen->statusLayer()->mode(), PlayerStatusLayer::Mode::None,
                              int(screen->session()->timings().pictureGrace.count()) + 5000);
}

void TestRecoverLive::silentServerReconnects()
{
    TestHttpServer server;
    RequestClock clock(server);
    // The first connection stays open but sends nothing after about 3 s of the channel.
    std::atomic<int> served = 0;
    server.route(kPath, [&](const TestHttpServer::Request&) {
        TestHttpServer::Response response = liveStream(m_media);
        if (served++ == 0)
            response.stallAfter(m_media.liveRate * 3, 600000);
        return response;
    });

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kPath)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 500ms), 20000);

    // The picture runs dry; the stall watchdog of a started stream (15 s) reconnects.
    qint64 stalledAt = -1;
    QObject::connect(screen->session()->engine(), &PlaybackEngine::changed, screen, [&] {
        if (stalledAt < 0 && screen->session()->engine()->buffering())
            stalledAt = clock.now();
    });
    QTRY_VERIFY_WITH_TIMEOUT(stalledAt >= 0, 20000);
    QCOMPARE(screen->session()->stallDelay(), std::optional<Ms>(15s));
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(kPath) == 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 2s), 20000);
}

void TestRecoverLive::refusedUntilTheErrorThenRetryPlays()
{
    TestHttpServer server;
    server.route(kPath, [&](const TestHttpServer::Request&) { return liveStream(m_media); });

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kPath)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 500ms), 20000);

    // Each delay the player waits, when it starts it.
    QList<std::pair<Ms, qint64>> delays;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(screen, &PlayerScreen::stateChanged, screen, [&] {
        const std::optional<Ms> delay = screen->session()->retryDelay();
        if (delay && (delays.isEmpty() || delays.last().first != *delay))
            delays.append({*delay, clock.elapsed()});
    });

    server.refuseConnections();
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->failed(), 90000);
    QVERIFY(!screen->session()->reconnecting());
    QCOMPARE(screen->session()->attempts(), 5);
    QList<Ms> waited;
    for (const auto& [delay, at] : delays)
        waited.append(delay);
    QCOMPARE(waited, (QList<Ms>{2s, 4s, 6s, 8s, 10s}));
    // Each attempt starts only when its delay has run (a failure during a delay restarts it).
    for (qsizetype i = 1; i < delays.size(); ++i)
        QVERIFY(delays[i].second - delays[i - 1].second >= delays[i - 1].first.count() - 100);
    QVERIFY(screen->errorBox()->isVisibleTo(screen));
    QCOMPARE(screen->errorBox()->message(), QStringLiteral("This content could not be played"));

    // The server is back; Retry plays.
    QVERIFY(server.acceptConnections());
    const int before = server.requestCount(kPath);
    screen->errorBox()->retryButton()->click();
    QVERIFY(!screen->session()->failed());
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 1s), 20000);
    QCOMPARE(server.requestCount(kPath), before + 1);
    QVERIFY(!screen->errorBox()->isVisibleTo(screen));
}

void TestRecoverLive::primaryDownMovesToTheBackup()
{
    TestHttpServer primary;
    TestHttpServer backup;
    for (TestHttpServer* server : {&primary, &backup}) {
        server->route(kPath, [&](const TestHttpServer::Request&) { return liveStream(m_media); });
        server->route(QStringLiteral("/player_api.php"), TestHttpServer::Response::json(
            R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"2",)"
            R"("active_cons":"0","is_trial":"0"},"server_info":{"url":"x"}})"));
    }

    Rig rig(primary.baseUrl(), {backup.baseUrl()});
    PlayerScreen* screen = rig.open({channel(primary.baseUrl() + kPath)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 500ms), 20000);
    QCOMPARE(backup.requestCount(), 0);

    // The primary fails (its open connection cut, every request answered 503); nobody
    // touches the player.
    primary.route(QStringLiteral("*"), TestHttpServer::Response::withStatus(503));
    primary.dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(backup.requestCount(kPath) >= 1, 30000);
    QCOMPARE(rig.state().api()->account().server(), backup.baseUrl());
    QVERIFY(primary.requestCount(QStringLiteral("/player_api.php")) >= 1);  // asked first, failed
    QVERIFY(backup.requestCount(QStringLiteral("/player_api.php")) >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 2s), 20000);
    QCOMPARE(primary.requestCount(kPath), 1);
}

void TestRecoverLive::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

QTEST_MAIN(TestRecoverLive)
#include "tst_recover_live.moc"
