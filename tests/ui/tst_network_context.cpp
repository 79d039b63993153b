// The network context: every client given it names the program with the one User-Agent on
// every request it sends (failover attempts, speed-test connections, download chunks, pictures),
// and panel clients keep their failover state apart. Loopback servers log what they receive.
#include "await_task.h"
#include "http_server.h"
#include "memory_preferences.h"

#include "config.h"
#include "http_download_service.h"
#include "services/downloads.h"
#include "services/network_context.h"
#include "services/panel_api.h"
#include "services/speed_test.h"
#include "services/xtream_api.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/logo.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;

namespace {

// Encodes a small solid picture in memory. The image routes need bytes that really decode, because
// the tests wait for a picture in the cache and for the mark to show its logo; arbitrary bytes
// would still produce the request but fail there.
QByteArray png()
{
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a client with a fixed identity, so two clients made from the same addresses differ in
// nothing but their own state. The order of the addresses matters: the tests put the failing
// server first. The failover test leaves the network context out, the User-Agent test passes it.
PanelApi panelClient(const QStringList& urls, const NetworkContext* network = nullptr)
{
    PanelApi api(DeviceIdentity(QStringLiteral("0a:1b:2c:3d:4e"), QStringLiteral("123456"), QStringLiteral("linux")),
                 QStringLiteral("linux-1.0.3"), urls, network);
    api.setAttemptTimeout(600ms);
    return api;
}

} // namespace

// Two independent tests over loopback servers. The first is driven by a table: a row names a
// client, a branch runs that client until its work is finished, and one shared check at the end
// reads the logged headers. The second compares clients through the servers' request counts, so a
// change in how often a server is asked breaks it even when the answers stay right.
class TestNetworkContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The download rows keep their files below this directory, so a failure to create it stops
        // the run here and not as a puzzling download error later.
        QVERIFY(m_dir.isValid());
        // Done once, before any test function builds a panel client. The addresses are not set
        // here for the clients to pick up: panelClient() passes them in.
        Config::setPanel({}, QStringLiteral("app-key"));
        // The program's image loader (the brand mark's) sends through the test's context.
        ImageLoader::install(&m_network);
    }

    // Qt Test calls the function of the same name without the suffix once for a row. The string
    // selects the branch there, so a new row needs a branch too.
    void everyRequestNamesTheProgram_data()
    {
        QTest::addColumn<QString>("client");
        // The primary server fails where a client can fail over, so the backup is asked too.
        QTest::newRow("Xtream sign-in over a backup") << "xtream";
        QTest::newRow("Xtream list") << "xtream-list";
        QTest::newRow("panel over a second address") << "panel";
        QTest::newRow("speed test: ping, download, upload") << "speed-test";
        QTest::newRow("downloads over two connections") << "downloads";
        QTest::newRow("download service, a task naming no agent") << "download-service";
        QTest::newRow("image loader") << "image-loader";
        QTest::newRow("brand mark") << "brand-mark";
    }
    // The servers are declared before the branches, so they outlive the clients made inside them,
    // and their logs can still be read once those clients are gone. A branch must wait for its
    // client to finish; otherwise the check at the end would see part of the traffic.
    void everyRequestNamesTheProgram()
    {
        QFETCH(QString, client);
        TestHttpServer primary;
        TestHttpServer backup;
        QVERIFY(primary.isListening() && backup.isListening());
        // How many servers must have been asked. A branch that fails over raises it to 2, which
        // makes the final check demand a logged request from both; without it a client that
        // skipped one of them could pass.
        int expectedServers = 1;

        if (client.startsWith(QLatin1String("xtream"))) {
            const QByteArray signIn = R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})";
            const QByteArray categories = R"([{"category_id":"1","category_name":"News"}])";
            const bool list = client == QLatin1String("xtream-list");
            // One path serves both calls: a request with an "action" in its query gets the
            // categories, one without gets the sign-in answer. The bodies are captured by
            // reference, so the requests have to be over before this block ends, which awaiting
            // the client ensures.
            const auto answers = [&](const TestHttpServer::Request& r) {
                return Response::json(r.hasQuery(QStringLiteral("action")) ? categories : signIn);
            };
            if (list)
                primary.route(QStringLiteral("/player_api.php"), answers);
            else
                primary.route(QStringLiteral("/player_api.php"), Response::withStatus(503));
            // Routed in both rows, but the list row leaves this server out of the account's
            // backups, so there the primary has to answer alone.
            backup.route(QStringLiteral("/player_api.php"), answers);
            const Account account({.id = QStringLiteral("1"), .name = QStringLiteral("P"),
                                   .server = primary.baseUrl(), .username = QStringLiteral("u"),
                                   .password = QStringLiteral("p"),
                                   .backups = list ? QStringList() : QStringList{backup.baseUrl()}});
            XtreamApi api(account, {}, {}, &m_network);
            if (list) {
                // The canned body holds one category, so a size of 1 shows that the answer was
                // parsed and not merely received.
                QCOMPARE(awaitTask(api.liveCategories()).size(), 1);
            } else {
                awaitTask(api.authenticate());
                // After the primary's 503 the client's account must point at the backup: the
                // sign-in really moved, and did not just end.
                QCOMPARE(api.account().server(), backup.baseUrl());
                expectedServers = 2;
            }
        } else if (client == QLatin1String("panel")) {
            // The 503 pushes the client on to its second address, so both a failed and a
            // successful attempt are logged.
            primary.route(QStringLiteral("/api.php"), Response::withStatus(503));
            backup.route(QStringLiteral("/api.php"), Response::json("{\"manual_host\":true}"));
            const PanelApi api = panelClient({primary.baseUrl(), backup.baseUrl()}, &m_network);
            QVERIFY(awaitTask(api.config()));
            expectedServers = 2;
        } else if (client == QLatin1String("speed-test")) {
            primary.route(QStringLiteral("/__down"), Response::generated(4096));
            primary.route(QStringLiteral("/__up"), Response::withStatus(200));
            // Small sizes and short phases keep the row quick, while two connections in either
            // direction still put parallel requests under the header check.
            SpeedTestLimits limits;
            limits.pings = 3;
            limits.downloadConnections = 2;
            limits.downloadRequestBytes = 4096;
            limits.downloadFor = 150ms;
            limits.downloadWait = 3s;
            limits.uploadConnections = 2;
            limits.uploadPayloadBytes = 4096;
            limits.uploadFor = 150ms;
            limits.uploadWait = 3s;
            limits.tick = 50ms;
            // Created with new and given up through dispose(), not delete, so the phase has to be
            // read before that call.
            auto* test = new SpeedTest(QUrl(primary.baseUrl()), limits, &m_network);
            awaitTask(test->run());
            QCOMPARE(test->phase(), SpeedTest::Phase::Done);
            test->dispose();
            QVERIFY(primary.requestCount(QStringLiteral("/__up")) > 0);
            // More than the 3 pings: even if all of them used this path, a fourth request must
            // have been a real download.
            QVERIFY(primary.requestCount(QStringLiteral("/__down")) > limits.pings);
        } else if (client == QLatin1String("downloads")) {
            primary.route(QStringLiteral("/movie/7.mp4"), Response::generated(64 * 1024));
            MemoryPreferences preferences;
            // The row's name becomes the folder, so the two download rows do not share files or
            // records.
            HttpDownloadService service(m_dir.filePath(client), &m_network);
            service.setNotificationsEnabled(false);
            // Works through pointers to the service and the preferences, so it is declared after
            // both and destroyed before them.
            Downloads downloads(&service, &preferences);
            downloads.start();
            DownloadRequest request;
            request.key = QStringLiteral("pl1:movie:7");
            request.url = primary.url(QStringLiteral("/movie/7.mp4")).toString();
            request.title = QStringLiteral("Seven");
            request.connections = 2;
            downloads.add(request);
            // Polls with the event loop running, for at most 10 seconds. The lookup is tested
            // before it is dereferenced, since the key may not be listed yet.
            QTRY_VERIFY_WITH_TIMEOUT(downloads.byKey(request.key)
                                         && downloads.byKey(request.key)->status == DownloadStatus::Complete,
                                     10000);
            QVERIFY(primary.requestCount(QStringLiteral("/movie/7.mp4")) >= 3); // a probe, then a range each
        } else if (client == QLatin1String("download-service")) {
            primary.route(QStringLiteral("/movie/8.mp4"), Response::generated(16 * 1024));
            HttpDownloadService service(m_dir.filePath(client), &m_network);
            service.setNotificationsEnabled(false);
            // Here the service is used directly, without Downloads in front of it, so the test has
            // to start it before enqueueing.
            QVERIFY(service.start());
            DownloadTask task;
            task.taskId = QStringLiteral("t8");
            task.url = primary.url(QStringLiteral("/movie/8.mp4")).toString();
            task.filename = QStringLiteral("8.mp4");
            task.directory = QStringLiteral("downloads");
            task.group = QStringLiteral("videos");
            // Guards the premise of the row: with no headers in the task, the User-Agent can come
            // only from the service side.
            QVERIFY(task.headers.isEmpty());
            QVERIFY(service.enqueue(task));
            // The list is checked for emptiness first, because first() on an empty list is not
            // allowed.
            QTRY_VERIFY_WITH_TIMEOUT(!service.records(QStringLiteral("videos")).isEmpty()
                                         && service.records(QStringLiteral("videos")).first().status
                                                == DownloadStatus::Complete,
                                     10000);
        } else if (client == QLatin1String("image-loader")) {
            primary.route(QStringLiteral("/poster.png"), Response::text(png(), "image/png"));
            ImageLoader loader(QString(), &m_network);
            const QString url = primary.url(QStringLiteral("/poster.png")).toString();
            loader.request(url, this);
            // No longer pending says that the transfer ended, not that it worked; the cached
            // picture checked next tells the two apart.
            QTRY_VERIFY(!loader.isPending(url));
            QVERIFY(!loader.cached(url).isNull());
        } else if (client == QLatin1String("brand-mark")) {
            primary.route(QStringLiteral("/logo.png"), Response::text(png(), "image/png"));
            // Takes no network context. Its requests carry the right name because initTestCase()
            // installed the shared loader with the test's own.
            BrandMark mark(40);
            const QString url = primary.url(QStringLiteral("/logo.png")).toString();
            mark.setLogoUrl(url);
            // Through the program's image loader, not a transfer of its own.
            QVERIFY(ImageLoader::instance()->isPending(url));
            QTRY_COMPARE(mark.state(), BrandMark::State::ProviderLogo);
        } else {
            // A row whose name matches no branch fails here instead of reaching the checks with
            // nothing sent.
            QFAIL("unknown client");
        }

        QList<TestHttpServer::Request> requests = primary.requests();
        // Both logs are checked separately before they are joined, as a joined list could hide an
        // empty one.
        if (expectedServers == 2) {
            QVERIFY(!primary.requests().isEmpty());
            QVERIFY(!backup.requests().isEmpty());
            requests += backup.requests();
        }
        QVERIFY(!requests.isEmpty());
        for (const TestHttpServer::Request& request : std::as_const(requests)) {
            // The literal pins the text that goes over the wire; the next comparison ties it to
            // the shared constant. Changing the constant alone therefore fails here.
            QCOMPARE(request.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
            QCOMPARE(request.header("User-Agent"), NetworkContext::userAgent());
        }
    }

    // The failover state (the address that answered, its time, the learnt mirrors) is the
    // client's: another client starts from its first address and knows no mirror, while a
    // client made from the first with withDevice() shares it.
    void panelClientsKeepSeparateFailoverState()
    {
        // The first address fails and the second answers with a mirror, so a single call teaches a
        // client both things that make up its state. The request count of the failing server then
        // shows who started from the top of the list.
        TestHttpServer down;
        TestHttpServer up;
        down.route(QStringLiteral("/api.php"), Response::withStatus(503));
        up.route(QStringLiteral("/api.php"), Response::json("{\"panels\":[\"https://m1.example\"]}"));
        const QStringList urls{down.baseUrl(), up.baseUrl()};
        MemoryPreferences firstStore;
        MemoryPreferences secondStore;
        PanelApi first = panelClient(urls);
        PanelApi second = panelClient(urls);
        // Separate stores, so anything the second client knew could not have come from saved
        // preferences.
        first.loadLastAddress(&firstStore, {});
        second.loadLastAddress(&secondStore, {});

        QVERIFY(awaitTask(first.config()));
        QCOMPARE(down.requestCount(), 1);
        QCOMPARE(first.lastAddress(), up.baseUrl());
        QCOMPARE(first.extraAddresses(), QStringList{"https://m1.example"});
        // Configured addresses keep their order and the learnt one goes to the end: 2 given plus 1
        // mirror makes 3.
        QCOMPARE(first.addressList(), (QStringList{down.baseUrl(), up.baseUrl(), "https://m1.example"}));
        QCOMPARE(second.lastAddress(), QString());
        QVERIFY(second.extraAddresses().isEmpty());
        QCOMPARE(second.addressList(), urls);
        // Nothing may have been written to the second store on account of the first client's
        // success.
        QVERIFY(!secondStore.getString(QStringLiteral("panel_last")));

        // The first goes straight to the address that answered; the second starts over.
        QVERIFY(awaitTask(first.config()));
        // Still 1: the failing server was not asked again, so the remembered address was tried
        // before the configured order.
        QCOMPARE(down.requestCount(), 1);
        QVERIFY(awaitTask(second.config()));
        // Up from 1 to 2, because the second client had to find out about the failing server for
        // itself.
        QCOMPARE(down.requestCount(), 2);
        QCOMPARE(second.lastAddress(), up.baseUrl());

        // A client for another device over the first's state goes where the first went.
        const PanelApi sibling = first.withDevice(
            DeviceIdentity(QStringLiteral("ff:ee:dd:cc:bb"), QStringLiteral("654321"), QStringLiteral("linux")),
            QStringLiteral("linux-1.0.3"), urls);
        QCOMPARE(sibling.lastAddress(), up.baseUrl());
        QVERIFY(awaitTask(sibling.assigned()));
        // Unchanged at 2, so the sibling did not begin at the first address.
        QCOMPARE(down.requestCount(), 2);
        // The last logged request is the sibling's and carries its own device: the failover state
        // is shared, the identity is not.
        QCOMPARE(up.requests().constLast().formValue(QStringLiteral("mac")), QStringLiteral("ff:ee:dd:cc:bb"));
    }

private:
    QTemporaryDir m_dir;
    // Handed out by address, also to the program's image loader, so it is a member that lives
    // through all the test functions.
    NetworkContext m_network;
};

QTEST_MAIN(TestNetworkContext)
#include "tst_network_context.moc"
