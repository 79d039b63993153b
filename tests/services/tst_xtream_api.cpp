// XtreamApi against real HTTP servers on 127.0.0.1: failover order and time-outs, sign-in
// acceptance, status handling, the merged request cache, background decoding, the short
// programme guide, probe, request addresses, and destruction with requests pending.
#include "http_server.h"
#include "services/xtream_api.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;
using Request = TestHttpServer::Request;

namespace {

// The outcome of a task run to its end: its value, or the kind of the XtreamException.
template <typename T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    QString error;  // the XtreamException kind; "other" for any other exception
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const XtreamException& e) {
        out->error = e.kind();
    } catch (...) {
        out->error = QStringLiteral("other");
    }
    out->done = true;
}

inline QCoro::Task<> collectVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (const XtreamException& e) {
        out->error = e.kind();
    } catch (...) {
        out->error = QStringLiteral("other");
    }
    out->done = true;
}

// Starts a task; the outcome fills in as the event loop runs.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    collect(std::move(task), out);
    return out;
}

std::shared_ptr<Outcome<bool>> startVoid(QCoro::Task<> task)
{
    auto out = std::make_shared<Outcome<bool>>();
    collectVoid(std::move(task), out);
    return out;
}

template <typename O>
bool waitDone(const O& out, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!out->done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return out->done;
}

template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    auto out = start(std::move(task));
    waitDone(out);
    return *out;
}

const QByteArray kSignInOk = R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"2","active_cons":"0","is_trial":"0"},"server_info":{"url":"x"}})";
const QByteArray kCategories = R"([{"category_id":"1","category_name":"News"},{"category_id":2,"category_name":"Sport"}])";

// A stand-in Xtream server: sign-in and the live categories, with a status that tests set.
struct FakeXtream
{
    TestHttpServer http;
    int status = 200;
    QByteArray signIn = kSignInOk;

    FakeXtream()
    {
        http.route("/player_api.php", [this](const Request& r) {
            if (status != 200)
                return Response::withStatus(status);
            if (!r.hasQuery("action"))
                return Response::json(signIn);
            if (r.queryValue("action") == "get_live_categories")
                return Response::json(kCategories);
            return Response::json("[]");
        });
    }
    QString base() const { return http.baseUrl(); }
};

Account accountOn(const QString& server, const QString& primary = {}, const QStringList& backups = {},
                  const QString& username = QStringLiteral("user"), const QString& password = QStringLiteral("pass"))
{
    return Account(QStringLiteral("1"), QStringLiteral("Test"), server, username, password, std::nullopt, false,
                   std::nullopt, primary, backups);
}

// Every time-out generous except those a test means to exercise.
XtreamTimeouts generousTimeouts()
{
    XtreamTimeouts t;
    t.alone = t.first = t.later = t.longAlone = t.longFirst = t.longLater = 20s;
    return t;
}

QString serverNameOf(const QMap<QString, QString>& names, const QString& base)
{
    return names.value(base, base);
}

}  // namespace

class TestXtreamApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidateOrderAndSwitch_data();
    void candidateOrderAndSwitch();
    void timeoutsOfTheFailover_data();
    void timeoutsOfTheFailover();
    void singleCandidateIsOneAttempt();
    void signInAcceptance_data();
    void signInAcceptance();
    void invalidLoginStopsTheFailover();
    void connectionErrors_data();
    void connectionErrors();
    void unusableServerAddress_data();
    void unusableServerAddress();
    void concurrentListRequestsAreMerged();
    void failedListIsNotCached();
    void clearCacheWhileARequestIsPending();
    void detailsAreCachedAndLenient();
    void decodeThread_data();
    void decodeThread();
    void largeListDecodes();
    void shortEpgKeepsRunningAndComing();
    void shortEpgNeverFails_data();
    void shortEpgNeverFails();
    void probeFailsOverAndNeverFails();
    void requestAddress();
    void requestHeaderAndCategoryParameter();
    void destroyingWithRequestsPending();
};

// ---- failover ------------------------------------------------------------------------

void TestXtreamApi::candidateOrderAndSwitch_data()
{
    // Servers are named H (home), B1 and B2; "failing" ones answer 500.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("backups");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QStringList>("contacted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("finalServer");
    QTest::addColumn<QString>("finalPrimary");
    QTest::addColumn<int>("switches");

    const QStringList b12{"B1", "B2"};
    QTest::newRow("home down, first backup answers")
        << "H" << "" << b12 << QStringList{"H"} << false << QStringList{"H", "B1"} << "" << "B1" << "H" << 1;
    QTest::newRow("sign-in on a backup goes home first and back")
        << "B1" << "H" << b12 << QStringList{} << true << QStringList{"H"} << "" << "H" << "" << 1;
    QTest::newRow("list on a backup stays there")
        << "B1" << "H" << b12 << QStringList{} << false << QStringList{"B1"} << "" << "B1" << "H" << 0;
    QTest::newRow("sign-in: home, then the backup in use, then the rest")
        << "B2" << "H" << b12 << QStringList{"H", "B2"} << true << QStringList{"H", "B2", "B1"} << "" << "B1" << "H" << 1;
    QTest::newRow("backup in use answers after home failed")
        << "B2" << "H" << b12 << QStringList{"H"} << true << QStringList{"H", "B2"} << "" << "B2" << "H" << 0;
    QTest::newRow("duplicates tried once")
        << "H" << "" << QStringList{"H", "B1", "B1"} << QStringList{"H"} << false << QStringList{"H", "B1"} << ""
        << "B1" << "H" << 1;
    QTest::newRow("every server down: last error, nothing changes")
        << "H" << "" << b12 << QStringList{"H", "B1", "B2"} << false << QStringList{"H", "B1", "B2"}
        << "connectionError" << "H" << "" << 0;
}

void TestXtreamApi::candidateOrderAndSwitch()
{
    QFETCH(QString, current);
    QFETCH(QString, primary);
    QFETCH(QStringList, backups);
    QFETCH(QStringList, failing);
    QFETCH(bool, signIn);
    QFETCH(QStringList, contacted);
    QFETCH(QString, error);
    QFETCH(QString, finalServer);
    QFETCH(QString, finalPrimary);
    QFETCH(int, switches);

    std::map<QString, std::unique_ptr<FakeXtream>> servers;
    QMap<QString, QString> names;  // base address → name
    QStringList seen;
    for (const QString name : {"H", "B1", "B2"}) {
        auto server = std::make_unique<FakeXtream>();
        names.insert(server->base(), name);
        if (failing.contains(name))
            server->status = 500;
        connect(&server->http, &TestHttpServer::requestReceived, this, [&seen, name] { seen.append(name); });
        servers[name] = std::move(server);
    }
    const auto base = [&](const QString& name) { return name.isEmpty() ? QString() : servers[name]->base(); };
    QStringList backupBases;
    for (const QString& b : backups)
        backupBases.append(base(b));

    QList<Account> switched;
    XtreamApi api(accountOn(base(current), base(primary), backupBases),
                  [&switched](const Account& a) { switched.append(a); }, generousTimeouts());

    QString failure;
    if (signIn) {
        const auto out = run(api.authenticate());
        QVERIFY(out.done);
        failure = out.error;
        if (error.isEmpty())
            QCOMPARE(out.value->status(), QString("Active"));
    } else {
        const auto out = run(api.liveCategories());
        QVERIFY(out.done);
        failure = out.error;
        if (error.isEmpty())
            QCOMPARE(out.value->size(), 2);
    }
    QCOMPARE(failure, error);
    QCOMPARE(seen, contacted);
    QCOMPARE(serverNameOf(names, api.account().server()), finalServer);
    QCOMPARE(serverNameOf(names, api.account().primary()), finalPrimary);
    QCOMPARE(api.account().backups(), backupBases);
    QCOMPARE(switched.size(), switches);
    if (switches > 0)
        QCOMPARE(switched.constLast(), api.account());
}

void TestXtreamApi::timeoutsOfTheFailover_data()
{
    // Two silent servers before one that answers: the wait is the first time-out plus one
    // later one. The time-outs not meant for the request are far longer, so a wrong choice
    // shows as a wait of seconds.
    QTest::addColumn<bool>("list");
    QTest::newRow("short request: 20 s then 12 s in the product") << false;
    QTest::newRow("list request: 180 s then 120 s in the product") << true;
}

void TestXtreamApi::timeoutsOfTheFailover()
{
    QFETCH(bool, list);
    TestHttpServer home, backup1;
    home.route("/player_api.php", Response::noAnswer());
    backup1.route("/player_api.php", Response::noAnswer());
    FakeXtream backup2;

    XtreamTimeouts t = generousTimeouts();
    (list ? t.longFirst : t.first) = 300ms;
    (list ? t.longLater : t.later) = 150ms;

    XtreamApi api(accountOn(home.baseUrl(), {}, {backup1.baseUrl(), backup2.base()}), {}, t);
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (list)
        error = run(api.liveCategories()).error;
    else
        error = run(api.authenticate()).error;
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(error, QString());
    QCOMPARE(api.account().server(), backup2.base());
    QCOMPARE(home.requestCount(), 1);
    QCOMPARE(backup1.requestCount(), 1);
    QVERIFY2(elapsed >= 400, qPrintable(QString::number(elapsed)));  // 450 ms less timer slack
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestXtreamApi::singleCandidateIsOneAttempt()
{
    // No backups, a server answering 500: one attempt, "connectionError", no switch.
    FakeXtream server;
    server.status = 500;
    int switches = 0;
    XtreamApi api(accountOn(server.base()), [&](const Account&) { ++switches; }, generousTimeouts());
    QCOMPARE(run(api.authenticate()).error, XtreamException::ConnectionError);
    QCOMPARE(server.http.requestCount(), 1);
    QCOMPARE(api.account(), accountOn(server.base()));
    QCOMPARE(switches, 0);

    // A silent one waits for the time-out of a lone candidate, not those of a failover.
    TestHttpServer silent;
    silent.route("/player_api.php", Response::noAnswer());
    XtreamTimeouts t = generousTimeouts();
    t.alone = 200ms;
    XtreamApi lone(accountOn(silent.baseUrl()), {}, t);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run(lone.authenticate()).error, XtreamException::ConnectionError);
    QVERIFY(clock.elapsed() >= 180);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(silent.requestCount(), 1);
}

// ---- sign-in and status handling -----------------------------------------------------

void TestXtreamApi::signInAcceptance_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");

    QTest::newRow("auth 1") << kSignInOk << "";
    QTest::newRow("auth missing") << QByteArray(R"({"user_info":{"status":"Active"}})") << "";
    QTest::newRow("auth text 1") << QByteArray(R"({"user_info":{"auth":"1"}})") << "";
    QTest::newRow("auth number 0") << QByteArray(R"({"user_info":{"auth":0,"status":"Active"}})") << "invalidLogin";
    QTest::newRow("auth text 0") << QByteArray(R"({"user_info":{"auth":"0"}})") << "invalidLogin";
    QTest::newRow("no user_info") << QByteArray(R"({"server_info":{}})") << "invalidLogin";
    QTest::newRow("user_info not an object") << QByteArray(R"({"user_info":[1]})") << "invalidLogin";
    QTest::newRow("answer an array") << QByteArray("[]") << "invalidLogin";
    QTest::newRow("answer not JSON") << QByteArray("<html>") << "connectionError";
}

void TestXtreamApi::signInAcceptance()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    FakeXtream server;
    server.signIn = answer;
    XtreamApi api(accountOn(server.base()), {}, generousTimeouts());
    const auto out = run(api.authenticate());
    QCOMPARE(out.error, error);
    if (error.isEmpty())
        QCOMPARE(*out.value, UserInfo::fromJson(Json::parse(answer).value(u"user_info")));
}

void TestXtreamApi::invalidLoginStopsTheFailover()
{
    for (const int status : {401, 403}) {
        FakeXtream home, backup;
        home.status = status;
        int switches = 0;
        XtreamApi api(accountOn(home.base(), {}, {backup.base()}), [&](const Account&) { ++switches; },
                      generousTimeouts());
        QCOMPARE(run(api.authenticate()).error, XtreamException::InvalidLogin);
        QCOMPARE(run(api.liveCategories()).error, XtreamException::InvalidLogin);
        QCOMPARE(backup.http.requestCount(), 0);
        QCOMPARE(switches, 0);
    }
    // A refused sign-in answer on a backup also ends the search there.
    FakeXtream home, backup1, backup2;
    home.status = 502;
    backup1.signIn = R"({"user_info":{"auth":0}})";
    XtreamApi api(accountOn(home.base(), {}, {backup1.base(), backup2.base()}), {}, generousTimeouts());
    QCOMPARE(run(api.authenticate()).error, XtreamException::InvalidLogin);
    QCOMPARE(backup2.http.requestCount(), 0);
}

void TestXtreamApi::connectionErrors_data()
{
    QTest::addColumn<Response>("response");
    QTest::newRow("500") << Response::withStatus(500);
    QTest::newRow("404") << Response::withStatus(404);
    QTest::newRow("204") << Response::withStatus(204);
    QTest::newRow("302 nowhere") << Response::withStatus(302);
    QTest::newRow("invalid JSON") << Response::json("[{\"category_id\":");
    QTest::newRow("empty body") << Response::json("");
    QTest::newRow("closed without answer") << Response::dropConnection();
    QTest::newRow("cut mid-body") << Response::json(QByteArray(4000, ' ') + "[]").cutAfterBytes(1000);
    // What arrived before the cut is valid JSON on its own: only the length tells.
    QTest::newRow("cut after a complete document") << Response::json("[]" + QByteArray(4000, ' ')).cutAfterBytes(1000);
    QTest::newRow("large body cut") << Response::json("[]" + QByteArray(400000, ' ')).cutAfterBytes(300000);
}

void TestXtreamApi::connectionErrors()
{
    QFETCH(Response, response);
    TestHttpServer server;
    server.route("/player_api.php", response);
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    QCOMPARE(run(api.liveCategories()).error, XtreamException::ConnectionError);
    QCOMPARE(run(api.vodInfo("1")).error, XtreamException::ConnectionError);

    server.refuseConnections();
    QCOMPARE(run(api.authenticate()).error, XtreamException::ConnectionError);
}

void TestXtreamApi::unusableServerAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "http://";
    QTest::newRow("nothing listens") << "http://127.0.0.1:1";
}

void TestXtreamApi::unusableServerAddress()
{
    // A stored playlist with a broken address fails like a dead server, for every operation.
    QFETCH(QString, server);
    XtreamApi api(accountOn(server), {}, generousTimeouts());
    QCOMPARE(run(api.authenticate()).error, XtreamException::ConnectionError);
    QCOMPARE(run(api.liveStreams()).error, XtreamException::ConnectionError);
    QVERIFY(run(api.shortEpg("1", 3)).value->isEmpty());
}

// ---- caching -------------------------------------------------------------------------

void TestXtreamApi::concurrentListRequestsAreMerged()
{
    TestHttpServer server;
    server.route("/player_api.php", Response::json(kCategories).delayed(100));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto a = start(api.liveCategories());
    const auto b = start(api.liveCategories());
    const auto other = start(api.vodCategories());
    QVERIFY(waitDone(a) && waitDone(b) && waitDone(other));
    QCOMPARE(a->value->size(), 2);
    QCOMPARE(*a->value, *b->value);
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_live_categories"), 1);
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_vod_categories"), 1);

    // Later calls are served from the cache; another category is another address.
    QCOMPARE(run(api.liveCategories()).value->constFirst().name(), QString("News"));
    run(api.liveStreams(QStringLiteral("7")));
    run(api.liveStreams(QStringLiteral("7")));
    run(api.liveStreams());
    QCOMPARE(server.requestCount(), 4);

    api.clearCache();
    QCOMPARE(run(api.liveCategories()).value->size(), 2);
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_live_categories"), 2);
}

void TestXtreamApi::failedListIsNotCached()
{
    TestHttpServer server;
    int calls = 0;
    server.route("/player_api.php", [&calls](const Request&) {
        return ++calls == 1 ? Response::withStatus(503).delayed(50) : Response::json(kCategories);
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    // Both waiting callers get the failure of the one request.
    const auto a = start(api.seriesCategories());
    const auto b = start(api.seriesCategories());
    QVERIFY(waitDone(a) && waitDone(b));
    QCOMPARE(a->error, XtreamException::ConnectionError);
    QCOMPARE(b->error, XtreamException::ConnectionError);
    QCOMPARE(server.requestCount(), 1);

    const auto again = run(api.seriesCategories());
    QCOMPARE(again.error, QString());
    QCOMPARE(again.value->size(), 2);
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamApi::clearCacheWhileARequestIsPending()
{
    // A reload empties the cache while a list is on its way: callers already waiting still
    // get it, later callers ask again, and the late failure of the old request does not
    // evict the new one.
    TestHttpServer server;
    int calls = 0;
    server.route("/player_api.php", [&calls](const Request&) {
        ++calls;
        return calls == 1 ? Response::withStatus(500).delayed(150) : Response::json(kCategories).delayed(50);
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    const auto old = start(api.liveCategories());
    QVERIFY(server.waitForRequests(1));
    api.clearCache();
    const auto fresh = start(api.liveCategories());
    QVERIFY(waitDone(old) && waitDone(fresh));
    QCOMPARE(old->error, XtreamException::ConnectionError);
    QCOMPARE(fresh->value->size(), 2);
    QCOMPARE(run(api.liveCategories()).value->size(), 2);
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamApi::detailsAreCachedAndLenient()
{
    TestHttpServer server;
    server.route("/player_api.php", {{"action", "get_series_info"}}, [](const Request&) {
        return Response::json(R"({"info":{"plot":"P"},"episodes":{"1":[{"id":"e1","episode_num":1}]}})");
    });
    server.route("/player_api.php", {{"action", "get_vod_info"}}, [](const Request&) {
        return Response::json("[1,2]");  // not an object: an empty record
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto info = run(api.seriesInfo("9"));
    QCOMPARE(info.value->plot(), QString("P"));
    QCOMPARE(info.value->seasons().value(1).size(), 1);
    run(api.seriesInfo("9"));
    QCOMPARE(server.requestCount("/player_api.php", "series_id", "9"), 1);

    const auto vod = run(api.vodInfo("5"));
    QCOMPARE(vod.error, QString());
    QCOMPARE(vod.value->plot(), QString());
    QCOMPARE(vod.value->ext(), QString());
    QCOMPARE(server.requests().constLast().queryValue("vod_id"), QString("5"));
}

// ---- decoding ------------------------------------------------------------------------

void TestXtreamApi::decodeThread_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("small") << 1000 << false;
    QTest::newRow("one byte under 256 KiB") << 262143 << false;
    QTest::newRow("exactly 256 KiB") << 262144 << true;
    QTest::newRow("1 MiB") << (1 << 20) << true;
}

void TestXtreamApi::decodeThread()
{
    QFETCH(int, size);
    QFETCH(bool, onWorker);
    // A JSON string padded to the size.
    QByteArray body = "\"" + QByteArray(size - 2, 'x') + "\"";
    TestHttpServer server;
    server.route("/player_api.php", Response::json(body));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    QThread* decodedOn = nullptr;
    XtreamApi::FetchOptions options;
    options.transform = [&decodedOn](QByteArray bytes) {
        decodedOn = QThread::currentThread();
        return std::any(bytes.size());
    };
    const auto out = run(XtreamApi::_fetch(api.m_shared, api._uri({}), options));
    QCOMPARE(out.error, QString());
    QCOMPARE(std::any_cast<qsizetype>(*out.value), qsizetype(size));
    QVERIFY(decodedOn);
    QCOMPARE(decodedOn != QThread::currentThread(), onWorker);

    // And a plain parse of the same body gives the JSON string.
    const auto json = run(XtreamApi::_fetch(api.m_shared, api._uri({}), XtreamApi::FetchOptions()));
    QCOMPARE(std::any_cast<Json>(*json.value).string().size(), qsizetype(size - 2));
}

void TestXtreamApi::largeListDecodes()
{
    // About 2 MB of channels, invalid UTF-8 in one name and a non-object element.
    QByteArray body = "[";
    for (int i = 0; i < 20000; ++i)
        body += R"({"stream_id":)" + QByteArray::number(i) + R"(,"name":"Channel )" + QByteArray::number(i)
              + R"(","stream_icon":"","category_id":"3","num":")" + QByteArray::number(i + 1) + "\"},";
    body += "\"skip me\",{\"stream_id\":\"last\",\"name\":\"bad \xff byte\"}]";
    QVERIFY(body.size() > 262144);
    TestHttpServer server;
    server.route("/player_api.php", Response::json(body));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto out = run(api.liveStreams(QStringLiteral("3")));
    QCOMPARE(out.error, QString());
    QCOMPARE(out.value->size(), 20001);
    QCOMPARE(out.value->at(1234).id(), QString("1234"));
    QCOMPARE(out.value->at(1234).num(), qint64(1235));
    QCOMPARE(out.value->constLast().name(), QString::fromUtf8("bad \xEF\xBF\xBD byte"));

    // Invalid JSON of that size is still a connection error, decoded in the background.
    server.route("/player_api.php", Response::json(body.chopped(1)));
    QCOMPARE(run(api.vodStreams()).error, XtreamException::ConnectionError);
}

// ---- programme guide -----------------------------------------------------------------

void TestXtreamApi::shortEpgKeepsRunningAndComing()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto item = [](const QByteArray& title, qint64 start, qint64 stop) {
        return R"({"title":")" + title.toBase64() + R"(","start_timestamp":")" + QByteArray::number(start)
               + R"(","stop_timestamp":")" + QByteArray::number(stop) + "\"}";
    };
    const QByteArray answer = "{\"epg_listings\":[" + item("Later", now + 7200, now + 9000) + ","
                              + item("Over", now - 7200, now - 3600) + "," + item("Running", now - 600, now + 600)
                              + "," + item("Next", now + 600, now + 7200) + ",\"junk\",{\"title\":\"\"}"
                              + ",{\"title\":\"Just over\",\"start_timestamp\":" + QByteArray::number(now - 60)
                              + ",\"stop_timestamp\":" + QByteArray::number(now - 1) + "}]}";
    TestHttpServer server;
    server.route("/player_api.php", Response::json(answer));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto out = run(api.shortEpg("42", 5));
    QStringList titles;
    for (const EpgEntry& e : *out.value)
        titles.append(e.title());
    QCOMPARE(titles, (QStringList{"Running", "Next", "Later"}));
    const Request logged = server.requests().constFirst();
    QCOMPARE(logged.queryValue("action"), QString("get_short_epg"));
    QCOMPARE(logged.queryValue("stream_id"), QString("42"));
    QCOMPARE(logged.queryValue("limit"), QString("5"));

    // Not cached: every call asks.
    run(api.shortEpg("42", 5));
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamApi::shortEpgNeverFails_data()
{
    QTest::addColumn<Response>("response");
    QTest::newRow("500") << Response::withStatus(500);
    QTest::newRow("401") << Response::withStatus(401);
    QTest::newRow("not JSON") << Response::json("nope");
    QTest::newRow("an array") << Response::json("[]");
    QTest::newRow("listings not an array") << Response::json(R"({"epg_listings":{"a":1}})");
    QTest::newRow("no listings") << Response::json("{}");
    QTest::newRow("dropped") << Response::dropConnection();
}

void TestXtreamApi::shortEpgNeverFails()
{
    QFETCH(Response, response);
    TestHttpServer server;
    server.route("/player_api.php", response);
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    const auto out = run(api.shortEpg("1", 4));
    QCOMPARE(out.error, QString());
    QVERIFY(out.value->isEmpty());
}

// ---- probe ---------------------------------------------------------------------------

void TestXtreamApi::probeFailsOverAndNeverFails()
{
    // Without backups nothing is sent.
    FakeXtream lone;
    XtreamApi single(accountOn(lone.base()), {}, generousTimeouts());
    QVERIFY(startVoid(single.probe())->done);
    QCOMPARE(lone.http.requestCount(), 0);

    // The server in use is down, a backup answers: the playlist moves to it.
    FakeXtream home, backup;
    home.http.refuseConnections();
    QList<Account> switched;
    XtreamApi api(accountOn(home.base(), {}, {backup.base()}), [&](const Account& a) { switched.append(a); },
                  generousTimeouts());
    auto out = startVoid(api.probe());
    QVERIFY(waitDone(out));
    QVERIFY(out->value.has_value());
    QCOMPARE(api.account().server(), backup.base());
    QCOMPARE(api.account().primary(), home.base());
    QCOMPARE(switched.size(), 1);
    // Not home first: the backup in use is asked first and the home server is left alone.
    home.http.acceptConnections();
    QVERIFY(waitDone(startVoid(api.probe())));
    QCOMPARE(home.http.requestCount(), 0);
    QCOMPARE(backup.http.requestCount(), 2);
    // An address formed on the home server now plays from the backup.
    QCOMPARE(api.rebase(home.base() + "/movie/user/pass/7.mp4"), backup.base() + "/movie/user/pass/7.mp4");

    // Everything down, or a refusal: still no failure.
    backup.status = 401;
    home.status = 500;
    out = startVoid(api.probe());
    QVERIFY(waitDone(out));
    QCOMPARE(out->error, QString());
    QCOMPARE(api.account().server(), backup.base());
}

// ---- addresses and request details ---------------------------------------------------

void TestXtreamApi::requestAddress()
{
    TestHttpServer server;
    server.route("/player_api.php", Response::json("{}"));
    const QString password = QString::fromUtf8("p&=+/é% ?#");
    XtreamApi api(accountOn(server.baseUrl(), {}, {}, QStringLiteral("a b"), password), {}, generousTimeouts());

    QCOMPARE(api._uri({}).toString(QUrl::FullyEncoded),
             server.baseUrl() + "/player_api.php?username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23");
    QCOMPARE(api._uri("get_vod_info", {{"vod_id", "1 2"}, {"x", ""}}).toString(QUrl::FullyEncoded),
             server.baseUrl() + "/player_api.php?username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23"
                                "&action=get_vod_info&vod_id=1+2&x=");

    // What reaches the server decodes back to the same values.
    run(api.vodInfo("1 2"));
    const Request logged = server.requests().constFirst();
    QCOMPARE(logged.rawQuery, QByteArray("username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23&action=get_vod_info&vod_id=1+2"));
    QCOMPARE(logged.queryValue("username"), QString("a b"));
    QCOMPARE(logged.queryValue("password"), password);
}

void TestXtreamApi::requestHeaderAndCategoryParameter()
{
    FakeXtream server;
    XtreamApi api(accountOn(server.base()), {}, generousTimeouts());
    run(api.authenticate());
    run(api.vodStreams(QStringLiteral("12")));
    run(api.series());
    const QList<Request> log = server.http.requests();
    QCOMPARE(log.size(), 3);
    for (const Request& r : log) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    }
    QCOMPARE(log[0].rawQuery, QByteArray("username=user&password=pass"));
    QCOMPARE(log[1].rawQuery, QByteArray("username=user&password=pass&action=get_vod_streams&category_id=12"));
    QCOMPARE(log[2].rawQuery, QByteArray("username=user&password=pass&action=get_series"));
}

// ---- lifetime ------------------------------------------------------------------------

void TestXtreamApi::destroyingWithRequestsPending()
{
    TestHttpServer home;
    home.route("/player_api.php", Response::noAnswer());
    FakeXtream backup;
    int switches = 0;
    auto api = std::make_unique<XtreamApi>(accountOn(home.baseUrl(), {}, {backup.base()}),
                                           [&](const Account&) { ++switches; }, generousTimeouts());
    const auto list = start(api->liveCategories());
    const auto list2 = start(api->liveCategories());
    const auto signIn = start(api->authenticate());
    const auto guide = start(api->shortEpg("1", 2));
    QVERIFY(home.waitForRequests(3));

    api.reset();
    QVERIFY(waitDone(list) && waitDone(list2) && waitDone(signIn) && waitDone(guide));
    QCOMPARE(list->error, XtreamException::ConnectionError);
    QCOMPARE(list2->error, XtreamException::ConnectionError);
    QCOMPARE(signIn->error, XtreamException::ConnectionError);
    QCOMPARE(guide->error, QString());
    QVERIFY(guide->value->isEmpty());
    // The backup was never tried and nobody was told of a switch.
    QCOMPARE(backup.http.requestCount(), 0);
    QCOMPARE(switches, 0);
}

QTEST_GUILESS_MAIN(TestXtreamApi)
#include "tst_xtream_api.moc"
