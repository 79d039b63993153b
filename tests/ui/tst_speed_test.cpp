// The speed test against the local provider's speed-test host (a real HTTP server on
// 127.0.0.1 whose throughput is limited to a known rate): the measured figures, the live
// figure, a stalled download, and closing the page in the middle of a test.
#include "../e2e/e2e_harness.h"
#include "memory_preferences.h"
#include "ui_harness.h"

#include "screens/settings/speed_test_screen.h"
#include "services/settings.h"
#include "services/speed_test.h"
#include "widgets/input/focus_tile.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Bytes per second each way: 22 Mbit/s, in the middle of the HD verdict (10 to 35 Mbit/s), so
// that the measuring tolerance below never reaches another verdict.
constexpr qint64 kRate = 2'750'000;

// The provider's switches and its count of speed-test transfers in progress.
QJsonObject controlState(int port, const QString& query = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /__control?" + query.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

int countOf(const QList<QJsonObject>& log, const QString& method, const QString& path)
{
    int n = 0;
    for (const QJsonObject& entry : log)
        if (entry.value("method").toString() == method && entry.value("path").toString() == path)
            ++n;
    return n;
}

} // namespace

class TestSpeedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<e2e::Provider> m_provider;
    Settings m_settings;

    // A provider of its own for each test, with a request log of its own.
    bool startProvider(const QStringList& args)
    {
        const QString name = QString::fromLatin1(QTest::currentTestFunction());
        m_provider = std::make_unique<e2e::Provider>(name, m_dir.path(), m_dir.path() + "/media");
        QString error;
        if (!m_provider->start(args, &error)) {
            qWarning().noquote() << error;
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_settings.setLanguage("en");
    }

    void cleanup() { m_provider.reset(); }

    void verdicts_data()
    {
        QTest::addColumn<double>("mbps");
        QTest::addColumn<QString>("key");
        QTest::newRow("35.0") << 35.0 << "speed4k";
        QTest::newRow("34.9") << 34.9 << "speedHd";
        QTest::newRow("10.0") << 10.0 << "speedHd";
        QTest::newRow("9.99") << 9.99 << "speedSd";
        QTest::newRow("5.0") << 5.0 << "speedSd";
        QTest::newRow("4.9") << 4.9 << "speedLow";
        QTest::newRow("0") << 0.0 << "speedLow";
    }

    void verdicts()
    {
        QFETCH(double, mbps);
        QFETCH(QString, key);
        QCOMPARE(SpeedTest::verdictKey(mbps), key);
    }

    void hostFromEnvironmentOrSetting()
    {
        qunsetenv("CORVEL_SPEEDTEST_URL");
        QCOMPARE(SpeedTest::hostUrl("https://speed.example"), QUrl("https://speed.example"));
        qputenv("CORVEL_SPEEDTEST_URL", "http://127.0.0.1:9");
        QCOMPARE(SpeedTest::hostUrl("https://speed.example"), QUrl("http://127.0.0.1:9"));
        qunsetenv("CORVEL_SPEEDTEST_URL");
        // The stored setting, when it is an http(s) address; the public host otherwise.
        MemoryPreferences prefs;
        QCOMPARE(SpeedTest::configuredHost(&prefs), QString::fromLatin1(SpeedTest::kDefaultHost));
        prefs.setString("speedTestUrl", "http://10.0.0.2:8080");
        QCOMPARE(SpeedTest::configuredHost(&prefs), QStringLiteral("http://10.0.0.2:8080"));
        prefs.setString("speedTestUrl", "file:///etc/passwd");
        QCOMPARE(SpeedTest::configuredHost(&prefs), QString::fromLatin1(SpeedTest::kDefaultHost));
    }

    // The whole test with the real phase lengths: the figures land near the provider's rate.
    void measuresTheLimitedRate()
    {
        QVERIFY(startProvider({"--speed-limit", QString::number(kRate)}));
        qputenv("CORVEL_SPEEDTEST_URL", m_provider->base().toUtf8());
        AppContext context;
        context.settings = &m_settings;
        SpeedTestScreen screen(context);
        screen.resize(900, 700);
        screen.show();
        QCOMPARE(screen.phaseText(), QStringLiteral("Press start to test your internet speed"));
        QCOMPARE(screen.bigNumberText(), QStringLiteral("\u2014 Mbps"));
        QCOMPARE(screen.cardValue("ping"), QStringLiteral("\u2014"));
        QSignalSpy ended(&screen, &SpeedTestScreen::testEnded);
        screen.startButton()->activate();
        QVERIFY(screen.test());
        QCOMPARE(screen.test()->base(), QUrl(m_provider->base()));
        QVERIFY(screen.progressShown());
        QVERIFY(!screen.startButton()->isEnabled());

        // The running figure is shown while the download goes on.
        double liveSeen = 0;
        QString liveText;
        connect(screen.test(), &SpeedTest::changed, &screen, [&] {
            if (screen.test()->phase() == SpeedTest::Phase::Download && screen.test()->live() > liveSeen) {
                liveSeen = screen.test()->live();
                liveText = screen.bigNumberText();
            }
        });
        QVERIFY(ended.wait(45000));
        qunsetenv("CORVEL_SPEEDTEST_URL");
        SpeedTest* test = screen.test();
        QCOMPARE(test->phase(), SpeedTest::Phase::Done);
        const double expected = double(kRate) * 8 / 1e6;
        qInfo("limit %.1f Mbit/s: ping %.1f ms, download %.1f Mbit/s, upload %.1f Mbit/s", expected, *test->pingMs(),
              *test->downMbps(), *test->upMbps());
        QVERIFY2(std::abs(*test->downMbps() - expected) <= 0.15 * expected,
                 qPrintable(QStringLiteral("download %1 Mbit/s").arg(*test->downMbps())));
        QVERIFY2(std::abs(*test->upMbps() - expected) <= 0.15 * expected,
                 qPrintable(QStringLiteral("upload %1 Mbit/s").arg(*test->upMbps())));
        QVERIFY(test->pingMs().has_value());
        QVERIFY(liveSeen > 0);
        QCOMPARE(liveText, QString::number(liveSeen, 'f', 1) + QStringLiteral(" Mbps"));

        QCOMPARE(screen.phaseText(), QStringLiteral("Download"));
        QCOMPARE(screen.bigNumberText(), QString::number(*test->downMbps(), 'f', 1) + QStringLiteral(" Mbps"));
        QCOMPARE(screen.verdictText(), QStringLiteral("Good: enough for FHD/HD"));
        QCOMPARE(screen.cardValue("upload"), QString::number(*test->upMbps(), 'f', 1) + QStringLiteral(" Mbps"));
        QVERIFY(!screen.progressShown());
        QVERIFY(screen.startButton()->isEnabled());
        QCOMPARE(screen.startButton()->accessibleName(), QStringLiteral("Test again"));

        // Six pings, then parallel downloads and uploads on their own connections.
        const QList<QJsonObject> log = m_provider->requests();
        int pings = 0;
        for (const QJsonObject& entry : log)
            if (entry.value("path").toString() == "/__down" && entry.value("query").toObject().value("bytes") == "0")
                ++pings;
        QCOMPARE(pings, 6);
        QVERIFY(countOf(log, "GET", "/__down") > 6 + 3);
        QVERIFY(countOf(log, "POST", "/__up") >= 3);
        QCOMPARE(controlState(m_provider->port()).value("speed_active").toInt(), 0);
    }

    void stalledDownloadEndsThePhase()
    {
        QVERIFY(startProvider({}));
        QCOMPARE(controlState(m_provider->port(), "speed_stall=1").value("speed_stall").toInt(), 1);
        QPointer<SpeedTest> test = new SpeedTest(QUrl(m_provider->base()));
        QElapsedTimer downloadClock;
        connect(test, &SpeedTest::changed, this, [&] {
            if (test->phase() == SpeedTest::Phase::Download && !downloadClock.isValid())
                downloadClock.start();
        });
        QSignalSpy finished(test.data(), &SpeedTest::finished);
        test->run();
        QVERIFY(finished.wait(30000));
        // No byte came: the test fails once the phase stops waiting, and no upload starts.
        QCOMPARE(test->phase(), SpeedTest::Phase::Failed);
        QCOMPARE(test->failure(), QStringLiteral("no data"));
        QVERIFY(test->pingMs().has_value());
        QVERIFY(!test->downMbps().has_value());
        QVERIFY2(downloadClock.elapsed() < 13000 + 3000, qPrintable(QString::number(downloadClock.elapsed())));
        QVERIFY(downloadClock.elapsed() >= 13000 - 100);
        QCOMPARE(countOf(m_provider->requests(), "POST", "/__up"), 0);
        // The stalled connections were closed with the phase.
        QTRY_COMPARE(controlState(m_provider->port()).value("speed_active").toInt(), 0);
        test->dispose();
        QTRY_VERIFY(!test);
    }

    void closingMidTestStopsEveryTransfer()
    {
        // Slow enough that the download is far from over when the page closes.
        QVERIFY(startProvider({"--speed-limit", "500000"}));
        qputenv("CORVEL_SPEEDTEST_URL", m_provider->base().toUtf8());
        AppContext context;
        context.settings = &m_settings;
        auto* screen = new SpeedTestScreen(context);
        screen->show();
        screen->start();
        qunsetenv("CORVEL_SPEEDTEST_URL");
        QPointer<SpeedTest> test = screen->test();
        QTRY_VERIFY_WITH_TIMEOUT(test->phase() == SpeedTest::Phase::Download && test->live() > 0, 20000);
        QTRY_COMPARE(controlState(m_provider->port()).value("speed_active").toInt(), 4);

        delete screen;
        // Every transfer ends at once, the test winds down without going on to the upload,
        // and nothing is left that could start another request.
        QTRY_COMPARE_WITH_TIMEOUT(controlState(m_provider->port()).value("speed_active").toInt(), 0, 3000);
        QTRY_VERIFY(!test);
        const QList<QJsonObject> log = m_provider->requests();
        QCOMPARE(countOf(log, "POST", "/__up"), 0);
    }
};

QTEST_MAIN(TestSpeedTest)
#include "tst_speed_test.moc"
