// A stream's own request headers with the real engine (libmpv, null outputs) over loopback
// HTTP: the session opens a channel with the User-Agent, Referer and other fields its source
// asks for, a server that wants them refuses the open without them, and the open after one
// with headers sends the program's own User-Agent and nothing of the earlier stream's.
#include "recovery_rig.h"

#include "player/mpv_engine.h"
#include "player/playback_session.h"
#include "services/catalog_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace recovery;

namespace {

const QByteArray kAgent = "VLC/3.0.18 LibVLC/3.0.18 (like Gecko, really)";
const QByteArray kReferrer = "https://portal.example/watch?a=1,b=2";

// Channel 7 asks for its headers (when `withHeaders`); channel 8 for none. Both play from
// the test server at /live/<id>.ts.
class HeaderSource : public CatalogSource
{
public:
    explicit HeaderSource(TestHttpServer& server) : m_server(server) {}

    QString sourceId() const override { return QStringLiteral("p1"); }
    QCoro::Task<QList<Category>> liveCategories() override { co_return {}; }
    QCoro::Task<QList<Category>> vodCategories() override { co_return {}; }
    QCoro::Task<QList<Category>> seriesCategories() override { co_return {}; }
    QCoro::Task<QList<LiveStream>> liveStreams(std::optional<QString>) override { co_return {}; }
    QCoro::Task<QList<VodStream>> vodStreams(std::optional<QString>) override { co_return {}; }
    QCoro::Task<QList<Series>> series(std::optional<QString>) override { co_return {}; }
    QCoro::Task<SeriesInfo> seriesInfo(QString) override { co_return SeriesInfo(); }
    QCoro::Task<VodInfo> vodInfo(QString) override { co_return VodInfo(); }
    QCoro::Task<QList<EpgEntry>> shortEpg(QString, int) override { co_return {}; }

    QString resolve(const StreamRef& ref) const override
    {
        return m_server.url(QStringLiteral("/live/%1.ts").arg(ref.id)).toString();
    }
    StreamHeaders requestHeaders(const StreamRef& ref) const override
    {
        if (!withHeaders || ref.id != QLatin1String("7"))
            return {};
        return {QString::fromUtf8(kAgent), QString::fromUtf8(kReferrer), {{"X-Token", "t1,t2"}}};
    }

    bool withHeaders = true;

private:
    TestHttpServer& m_server;
};

PlayItem channelOf(const QString& id)
{
    PlayItem item;
    item.title = QStringLiteral("Channel ") + id;
    item.ref = StreamRef{QStringLiteral("p1"), StreamRef::Kind::Live, id, QStringLiteral("ts")};
    return item;
}

} // namespace

class TestStreamHeaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openOptionsCarryTheHeaders();
    void channelPlaysOnlyWithItsHeaders_data();
    void channelPlaysOnlyWithItsHeaders();
    void nextOpenSendsTheProgramsOwnAgent();

private:
    struct Run
    {
        explicit Run(const Media& media) : rig(server.baseUrl()), source(server)
        {
            // Channel 7 as a server that checks who asks; channel 8 answers anyone.
            server.route(QStringLiteral("/live/7.ts"), [&media](const TestHttpServer::Request& request) {
                if (request.header("User-Agent") != kAgent || request.header("Referer") != kReferrer
                    || request.header("X-Token") != "t1,t2")
                    return TestHttpServer::Response::withStatus(403);
                return liveStream(media);
            });
            server.route(QStringLiteral("/live/8.ts"), [&media](const TestHttpServer::Request&) { return liveStream(media); });
        }
        PlaybackSession::Options options()
        {
            PlaybackSession::Options o;
            o.timings.retryStep = 20ms;
            o.state = &rig.state();
            o.source = &source;
            return o;
        }
        TestHttpServer server;
        Rig rig;
        HeaderSource source;
    };

    QTemporaryDir m_dir;
    Media m_media;
};

void TestStreamHeaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
}

void TestStreamHeaders::openOptionsCarryTheHeaders()
{
    const auto optionsOf = [](const StreamHeaders& headers) {
        QHash<QByteArray, QByteArray> map;
        for (const auto& [name, value] : MpvEngine::openOptions(false, {}, headers))
            map.insert(name, value);
        return map;
    };
    // None: the program's agent, no Referer, and the header list emptied for this file.
    const QHash<QByteArray, QByteArray> plain = optionsOf({});
    QCOMPARE(plain.value("user-agent"), QByteArray("CorvelPlayer/1.0"));
    QVERIFY(!plain.contains("referrer"));
    QCOMPARE(plain.value("http-header-fields"), QByteArray());
    // Commas of a field are escaped (mpv splits its list on them); a field that would
    // break the request (a line break, no name) is left out.
    const QHash<QByteArray, QByteArray> own = optionsOf(
        {QString::fromUtf8(kAgent), QString::fromUtf8(kReferrer),
         {{"X-Token", "t1,t2"}, {"Origin", "https://portal.example"}, {"X-Bad", "a\r\nHost: evil"}, {"", "x"}}});
    QCOMPARE(own.value("user-agent"), kAgent);
    QCOMPARE(own.value("referrer"), kReferrer);
    QCOMPARE(own.value("http-header-fields"), QByteArray("X-Token: t1\\,t2,Origin: https://portal.example"));
}

void TestStreamHeaders::channelPlaysOnlyWithItsHeaders_data()
{
    QTest::addColumn<bool>("withHeaders");
    QTest::newRow("with its headers") << true;
    QTest::newRow("without them") << false;
}

void TestStreamHeaders::channelPlaysOnlyWithItsHeaders()
{
    QFETCH(bool, withHeaders);
    Run run(m_media);
    run.source.withHeaders = withHeaders;
    PlaybackSession session({channelOf(QStringLiteral("7"))}, 0, true, std::nullopt, run.options());
    QSignalSpy shown(&session, &PlaybackSession::pictureShown);
    QVERIFY(session.createEngine());
    session.begin();
    if (withHeaders) {
        QVERIFY(shown.wait(20000));
        QVERIFY(!session.failed());
        const QList<TestHttpServer::Request> requests = run.server.requests();
        QVERIFY(!requests.isEmpty());
        for (const TestHttpServer::Request& request : requests)
            QCOMPARE(request.header("User-Agent"), kAgent);
    } else {
        // Refused on every attempt: the session gives up, as for any stream that fails.
        QTRY_VERIFY_WITH_TIMEOUT(session.failed(), 20000);
        QCOMPARE(shown.count(), 0);
        QVERIFY(run.server.requestCount(QStringLiteral("/live/7.ts")) >= 2);
    }
    session.dispose();
}

void TestStreamHeaders::nextOpenSendsTheProgramsOwnAgent()
{
    Run run(m_media);
    PlaybackSession session({channelOf(QStringLiteral("7")), channelOf(QStringLiteral("8"))}, 0, true, std::nullopt,
                            run.options());
    QSignalSpy shown(&session, &PlaybackSession::pictureShown);
    QVERIFY(session.createEngine());
    session.begin();
    QVERIFY(shown.wait(20000));

    // The same engine opens the next channel: nothing of the first one's headers is left.
    run.server.clearRequests();
    session.stepItem(1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 2, 20000);
    QCOMPARE(session.index(), 1);
    QList<TestHttpServer::Request> requests;
    for (const TestHttpServer::Request& request : run.server.requests()) {
        if (request.path == QLatin1String("/live/8.ts"))
            requests.append(request);
    }
    QVERIFY(!requests.isEmpty());
    for (const TestHttpServer::Request& request : requests) {
        QCOMPARE(request.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
        QCOMPARE(request.header("Referer"), QByteArray());
        QCOMPARE(request.header("X-Token"), QByteArray());
    }
    session.dispose();
}

QTEST_MAIN(TestStreamHeaders)
#include "tst_stream_headers.moc"
