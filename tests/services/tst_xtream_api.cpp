// XtreamApi against real HTTP servers on 127.0.0.1: failover order and time-outs, sign-in
// acceptance, status handling, probe, request addresses and background decoding.
#include "xtream_test_helpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <map>
#include <memory>

using Response = TestHttpServer::Response;
using Request = TestHttpServer::Request;

namespace {

// Falls back to the address itself when it is not in the map. An empty address therefore stays
// empty, which is how the rows express "no primary", and an unexpected address shows up in full in
// the failure message.
QString serverNameOf(const QMap<QString, QString>& names, const QString& base)
{
    return names.value(base, base);
}

}  // namespace

// Named as XtreamApi's friend: the address and decoding tests reach uri and fetchWithRetry.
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
    void compressedAnswer();
    void untrustedCertificateIsRefused();
    void decodeThread_data();
    void decodeThread();
    void probeFailsOverAndNeverFails();
    void requestAddress();
    void requestHeaderAndCategoryParameter();
};

void TestXtreamApi::candidateOrderAndSwitch_data()
{
    // Servers are named H (home), B1 and B2; "failing" ones answer 500.
    QTest::addColumn<QString>("current");
    // Empty while the account is on its home server. When a backup is in use, this holds the home
    // address and "current" holds the backup.
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("backups");
    QTest::addColumn<QStringList>("failing");
    // True runs authenticate(), which puts the home server ahead of the one in use. False runs
    // liveCategories(), which starts with the server in use.
    QTest::addColumn<bool>("signIn");
    // The exact order in which requests arrive, so a server missing here must not have been asked
    // at all.
    QTest::addColumn<QStringList>("contacted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("finalServer");
    QTest::addColumn<QString>("finalPrimary");
    QTest::addColumn<int>("switches");

    const QStringList b12{"B1", "B2"};
    QTest::newRow("home down, first backup answers")
        << "H" << "" << b12 << QStringList{"H"} << false << QStringList{"H", "B1"} << "" << "B1" << "H" << 1;
    // B1 is in use and H is its primary. H is asked first and answers, so it becomes the server
    // again, the primary is cleared and the move counts as one switch.
    QTest::newRow("sign-in on a backup goes home first and back")
        << "B1" << "H" << b12 << QStringList{} << true << QStringList{"H"} << "" << "H" << "" << 1;
    QTest::newRow("list on a backup stays there")
        << "B1" << "H" << b12 << QStringList{} << false << QStringList{"B1"} << "" << "B1" << "H" << 0;
    // The order is H, then B2 because it is in use, then B1 as the remaining backup. H and B2
    // fail, so the account moves from B2 to B1 while the primary stays H.
    QTest::newRow("sign-in: home, then the backup in use, then the rest")
        << "B2" << "H" << b12 << QStringList{"H", "B2"} << true << QStringList{"H", "B2", "B1"} << "" << "B1" << "H" << 1;
    // No switch is reported although H was tried first: the server that finally answers, B2, is
    // the one the account already had.
    QTest::newRow("backup in use answers after home failed")
        << "B2" << "H" << b12 << QStringList{"H"} << true << QStringList{"H", "B2"} << "" << "B2" << "H" << 0;
    // B1 is listed twice and must still be a single candidate. The account's own backup list keeps
    // both entries, as the comparison of backups() in the test checks.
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

    // Held by pointer so that each server stays at a fixed address while the map grows, and so
    // that an account can be built from the names in a row.
    std::map<QString, std::unique_ptr<FakeXtream>> servers;
    QMap<QString, QString> names;  // base address → name
    // One list shared by the three servers, because separate counters could not show the order
    // between them.
    QStringList seen;
    for (const QString name : {"H", "B1", "B2"}) {
        auto server = std::make_unique<FakeXtream>();
        names.insert(server->base(), name);
        if (failing.contains(name))
            server->status = 500;
        // The name is captured by value since the loop variable is gone by the time a request
        // arrives; the list is captured by reference to collect from all three servers.
        connect(&server->http, &TestHttpServer::requestReceived, this, [&seen, name] { seen.append(name); });
        servers[name] = std::move(server);
    }
    // The empty name has to be handled before the lookup: operator[] would add a null entry for an
    // unknown key, and base() would then be called on it.
    const auto base = [&](const QString& name) { return name.isEmpty() ? QString() : servers[name]->base(); };
    QStringList backupBases;
    for (const QString& b : backups)
        backupBases.append(base(b));

    // Keeps a copy of each account reported through the callback, so both the number of switches
    // and the last reported state can be compared.
    QList<Account> switched;
    XtreamApi api(accountOn(base(current), base(primary), backupBases),
                  [&switched](const Account& a) { switched.append(a); }, generousTimeouts());

    QString failure;
    if (signIn) {
        const auto out = runTask(api.authenticate());
        QVERIFY(out.done);
        failure = out.error;
        // The value is read only in rows that expect success. In the failing row there is no
        // result to look at.
        if (error.isEmpty())
            QCOMPARE(out.value->status(), QString("Active"));
    } else {
        const auto out = runTask(api.liveCategories());
        QVERIFY(out.done);
        failure = out.error;
        if (error.isEmpty())
            QCOMPARE(out.value->size(), 2);
    }
    QCOMPARE(failure, error);
    // Compares names and order together: a skipped server, a repeated one or a wrong sequence each
    // fails here.
    QCOMPARE(seen, contacted);
    QCOMPARE(serverNameOf(names, api.account().server()), finalServer);
    QCOMPARE(serverNameOf(names, api.account().primary()), finalPrimary);
    // A switch changes the server and the primary but leaves the backup list as it was, order and
    // duplicates included.
    QCOMPARE(api.account().backups(), backupBases);
    QCOMPARE(switched.size(), switches);
    // The callback must receive the state the client itself ends up with, otherwise whoever stores
    // the reported account would keep a different one.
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

// Shortens just the pair of time-outs meant for the kind of request under test and leaves the
// others generous, then measures the whole failover with a clock.
void TestXtreamApi::timeoutsOfTheFailover()
{
    QFETCH(bool, list);
    TestHttpServer home, backup1;
    home.route("/player_api.php", Response::noAnswer());
    backup1.route("/player_api.php", Response::noAnswer());
    FakeXtream backup2;

    // Start from long values so that a time-out picked from the wrong pair cannot pass unnoticed.
    XtreamTimeouts t = generousTimeouts();
    (list ? t.longFirst : t.first) = 300ms;
    (list ? t.longLater : t.later) = 150ms;

    // Home stays silent for 300 ms and backup1 for 150 ms, then backup2 answers at once: about 450
    // ms in total.
    XtreamApi api(accountOn(home.baseUrl(), {}, {backup1.baseUrl(), backup2.base()}), {}, t);
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (list)
        error = runTask(api.liveCategories()).error;
    else
        error = runTask(api.authenticate()).error;
    // Taken before the comparisons so that only the request itself is measured.
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(error, QString());
    QCOMPARE(api.account().server(), backup2.base());
    // One request per silent server: a time-out moves on to the next candidate and does not repeat
    // the same one.
    QCOMPARE(home.requestCount(), 1);
    QCOMPARE(backup1.requestCount(), 1);
    // If the later time-out were applied to both silent servers, the wait would be about 150 + 150
    // = 300 ms and fail this bound.
    QVERIFY2(elapsed >= 400, qPrintable(QString::number(elapsed)));  // 450 ms less timer slack
    // The upper bound is loose to tolerate a slow machine, yet still below a wait caused by one of
    // the generous time-outs.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

void TestXtreamApi::singleCandidateIsOneAttempt()
{
    // No backups, a server answering 500: one attempt, "connectionError", no switch.
    FakeXtream server;
    server.status = 500;
    int switches = 0;
    XtreamApi api(accountOn(server.base()), [&](const Account&) { ++switches; }, generousTimeouts());
    QCOMPARE(runTask(api.authenticate()).error, XtreamException::ConnectionError);
    QCOMPARE(server.http.requestCount(), 1);
    // The account must compare equal to a freshly built one: a failure leaves server, primary and
    // backups untouched.
    QCOMPARE(api.account(), accountOn(server.base()));
    QCOMPARE(switches, 0);

    // A silent one waits for the time-out of a lone candidate, not those of a failover.
    TestHttpServer silent;
    silent.route("/player_api.php", Response::noAnswer());
    XtreamTimeouts t = generousTimeouts();
    // Only the time-out for a lone candidate is short. Using one of the failover values instead
    // would break the upper bound below.
    t.alone = 200ms;
    XtreamApi lone(accountOn(silent.baseUrl()), {}, t);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runTask(lone.authenticate()).error, XtreamException::ConnectionError);
    // Allows 20 ms of timer slack under the 200 ms time-out.
    QVERIFY(clock.elapsed() >= 180);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(silent.requestCount(), 1);
}

void TestXtreamApi::signInAcceptance_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");

    QTest::newRow("auth 1") << kSignInOk << "";
    // A missing "auth" counts as accepted; only an explicit zero, as number or text, is a refusal.
    QTest::newRow("auth missing") << QByteArray(R"({"user_info":{"status":"Active"}})") << "";
    QTest::newRow("auth text 1") << QByteArray(R"({"user_info":{"auth":"1"}})") << "";
    // The zero decides even though the status says "Active".
    QTest::newRow("auth number 0") << QByteArray(R"({"user_info":{"auth":0,"status":"Active"}})") << "invalidLogin";
    QTest::newRow("auth text 0") << QByteArray(R"({"user_info":{"auth":"0"}})") << "invalidLogin";
    QTest::newRow("no user_info") << QByteArray(R"({"server_info":{}})") << "invalidLogin";
    QTest::newRow("user_info not an object") << QByteArray(R"({"user_info":[1]})") << "invalidLogin";
    // Valid JSON of the wrong shape means the login is refused, while text that cannot be parsed,
    // as in the next row, is treated as a server fault. The difference matters because a refusal
    // ends the failover and a fault does not.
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
    const auto out = runTask(api.authenticate());
    QCOMPARE(out.error, error);
    // The expected user is built from the same bytes with UserInfo::fromJson, so this checks that
    // authenticate() hands over the whole "user_info" record and not just that it succeeded.
    if (error.isEmpty())
        QCOMPARE(*out.value, UserInfo::fromJson(Json::parse(answer).value(u"user_info")));
}

void TestXtreamApi::invalidLoginStopsTheFailover()
{
    // Both statuses mean the server understood the request and refused the user, so asking a
    // backup would be pointless.
    for (const int status : {401, 403}) {
        FakeXtream home, backup;
        home.status = status;
        int switches = 0;
        XtreamApi api(accountOn(home.base(), {}, {backup.base()}), [&](const Account&) { ++switches; },
                      generousTimeouts());
        QCOMPARE(runTask(api.authenticate()).error, XtreamException::InvalidLogin);
        // Lists follow the same rule as the sign-in: the refusal is reported as such and the
        // backup is not asked.
        QCOMPARE(runTask(api.liveCategories()).error, XtreamException::InvalidLogin);
        QCOMPARE(backup.http.requestCount(), 0);
        QCOMPARE(switches, 0);
    }
    // A refused sign-in answer on a backup also ends the search there.
    FakeXtream home, backup1, backup2;
    // A 502 is a server fault, so the search goes on to backup1. That one answers with auth 0,
    // which is final, and backup2 must see no request.
    home.status = 502;
    backup1.signIn = R"({"user_info":{"auth":0}})";
    XtreamApi api(accountOn(home.base(), {}, {backup1.base(), backup2.base()}), {}, generousTimeouts());
    QCOMPARE(runTask(api.authenticate()).error, XtreamException::InvalidLogin);
    QCOMPARE(backup2.http.requestCount(), 0);
}

// Each row is an answer that must end as a connection error, whether the fault lies in the status,
// the content or the transfer.
void TestXtreamApi::connectionErrors_data()
{
    QTest::addColumn<Response>("response");
    QTest::newRow("500") << Response::withStatus(500);
    QTest::newRow("404") << Response::withStatus(404);
    // A success status without content is not enough: there is no JSON document to decode.
    QTest::newRow("204") << Response::withStatus(204);
    QTest::newRow("302 nowhere") << Response::withStatus(302);
    QTest::newRow("invalid JSON") << Response::json("[{\"category_id\":");
    QTest::newRow("empty body") << Response::json("");
    QTest::newRow("closed without answer") << Response::dropConnection();
    // The document starts with 4,000 spaces, so a cut at 1,000 bytes leaves nothing but white
    // space.
    QTest::newRow("cut mid-body") << Response::json(QByteArray(4000, ' ') + "[]").cutAfterBytes(1000);
    // What arrived before the cut is valid JSON on its own: only the length tells.
    QTest::newRow("cut after a complete document") << Response::json("[]" + QByteArray(4000, ' ')).cutAfterBytes(1000);
    // The body is 400,002 bytes and 300,000 of them arrive. That is beyond the 262,144 bytes from
    // which decodeThread expects a worker, so the length has to be checked for large answers too.
    QTest::newRow("large body cut") << Response::json("[]" + QByteArray(400000, ' ')).cutAfterBytes(300000);
}

void TestXtreamApi::connectionErrors()
{
    QFETCH(Response, response);
    TestHttpServer server;
    server.route("/player_api.php", response);
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    QCOMPARE(runTask(api.liveCategories()).error, XtreamException::ConnectionError);
    // A details request goes through the same checks as a list, so the same answer must give the
    // same error.
    QCOMPARE(runTask(api.vodInfo("1")).error, XtreamException::ConnectionError);

    // From here on the failure comes from the connection itself and no longer from an answer.
    server.refuseConnections();
    QCOMPARE(runTask(api.authenticate()).error, XtreamException::ConnectionError);
}

void TestXtreamApi::unusableServerAddress_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "http://";
    // A well-formed address where the connection is refused, next to the two that cannot be turned
    // into a usable request.
    QTest::newRow("nothing listens") << "http://127.0.0.1:1";
}

void TestXtreamApi::unusableServerAddress()
{
    // A stored playlist with a broken address fails like a dead server, for every operation.
    QFETCH(QString, server);
    XtreamApi api(accountOn(server), {}, generousTimeouts());
    QCOMPARE(runTask(api.authenticate()).error, XtreamException::ConnectionError);
    QCOMPARE(runTask(api.liveStreams()).error, XtreamException::ConnectionError);
    // The short guide has no error to report: an unusable server simply gives an empty list.
    QVERIFY(runTask(api.shortEpg("1", 3)).value->isEmpty());
}

void TestXtreamApi::compressedAnswer()
{
    // Content-Length counts the compressed bytes: the answer is still whole.
    const QByteArray deflated = qCompress(kCategories).mid(4);  // the zlib stream without Qt's size prefix
    TestHttpServer server;
    // The network layer unpacks the body before the client sees it, so the received size no longer
    // matches the announced length. A plain comparison of the two would reject this answer as cut
    // off.
    server.route("/player_api.php", Response::json(deflated).header("Content-Encoding", "deflate"));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    const auto out = runTask(api.liveCategories());
    QCOMPARE(out.error, QString());
    QCOMPARE(out.value->size(), 2);
}

// The sizes sit on both sides of the limit: 262,143 bytes are still decoded on the calling thread,
// 262,144 already go to a worker.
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
    // The two quotes count towards the size, which is why the padding is two characters shorter.
    // The body is then exactly as long as the row says.
    TestHttpServer server;
    server.route("/player_api.php", Response::json(body));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    QThread* decodedOn = nullptr;
    XtreamApi::FetchOptions options;
    // Stands in for the JSON decoding and notes the thread it runs on. It returns the byte count
    // so that the test can also tell that the complete body was handed over.
    options.transform = [&decodedOn](QByteArray bytes) {
        decodedOn = QThread::currentThread();
        return std::any(bytes.size());
    };
    // Calls the fetch directly, below the cache and the typed methods, because only there can a
    // transform be supplied. The task is finished before decodedOn is read.
    const auto out = runTask(XtreamApi::fetchWithRetry(api.m_shared, api.uri({}), options));
    QCOMPARE(out.error, QString());
    // std::any_cast needs the exact stored type and throws otherwise, hence qsizetype on both
    // sides, as returned by QByteArray::size().
    QCOMPARE(std::any_cast<qsizetype>(*out.value), qsizetype(size));
    // A null pointer would also differ from the current thread, so the worker rows could pass
    // without the transform having run.
    QVERIFY(decodedOn);
    QCOMPARE(decodedOn != QThread::currentThread(), onWorker);

    // And a plain parse of the same body gives the JSON string.
    const auto json = runTask(XtreamApi::fetchWithRetry(api.m_shared, api.uri({}), XtreamApi::FetchOptions()));
    // The quotes are not part of the decoded string: a body of 1,000 bytes gives 998 characters.
    QCOMPARE(std::any_cast<Json>(*json.value).string().size(), qsizetype(size - 2));
}

void TestXtreamApi::probeFailsOverAndNeverFails()
{
    // Without backups nothing is sent.
    FakeXtream lone;
    XtreamApi single(accountOn(lone.base()), {}, generousTimeouts());
    // There is no waiting here: with a single candidate the probe must be complete as soon as it
    // is started.
    QVERIFY(startVoidTask(single.probe())->done);
    QCOMPARE(lone.http.requestCount(), 0);

    // The server in use fails, a backup answers: the playlist moves to it.
    FakeXtream home, backup;
    home.status = 503;
    QList<Account> switched;
    XtreamApi api(accountOn(home.base(), {}, {backup.base()}), [&](const Account& a) { switched.append(a); },
                  generousTimeouts());
    auto out = startVoidTask(api.probe());
    QVERIFY(waitDone(out));
    // A void task has no result to compare, so the presence of a value is what marks it as
    // finished without an exception.
    QVERIFY(out->value.has_value());
    QCOMPARE(home.http.requestCount(), 1);
    QCOMPARE(backup.http.requestCount(), 1);
    QCOMPARE(api.account().server(), backup.base());
    // The former server is remembered as primary, so a later sign-in can try to return to it.
    QCOMPARE(api.account().primary(), home.base());
    QCOMPARE(switched.size(), 1);
    // Not home first: the backup in use is asked first and the home server is left alone.
    home.status = 200;
    QVERIFY(waitDone(startVoidTask(api.probe())));
    // Still the one request of the first probe although home would answer again. Only a sign-in
    // goes back to the home server.
    QCOMPARE(home.http.requestCount(), 1);
    QCOMPARE(backup.http.requestCount(), 2);
    // An address formed on the home server now plays from the backup.
    QCOMPARE(api.rebase(home.base() + "/movie/user/pass/7.mp4"), backup.base() + "/movie/user/pass/7.mp4");

    // Everything down, or a refusal: still no failure.
    backup.status = 401;
    home.status = 500;
    // The backup in use refuses and home fails. An ordinary request would report an error here,
    // but a probe swallows it and leaves the account where it was.
    out = startVoidTask(api.probe());
    QVERIFY(waitDone(out));
    QCOMPARE(out->error, QString());
    QCOMPARE(api.account().server(), backup.base());
}

void TestXtreamApi::requestAddress()
{
    TestHttpServer server;
    server.route("/player_api.php", Response::json("{}"));
    // Characters that would change the query if sent as they are: & and = separate parameters, +
    // reads as a space, % starts an escape and # would end the query. The é shows that UTF-8 is
    // used.
    const QString password = QString::fromUtf8("p&=+/é% ?#");
    XtreamApi api(accountOn(server.baseUrl(), {}, {}, QStringLiteral("a b"), password), {}, generousTimeouts());

    // A space becomes +, so a real plus sign has to become %2B to remain distinguishable. The é
    // turns into its two UTF-8 bytes, %C3%A9.
    QCOMPARE(api.uri({}).toString(QUrl::FullyEncoded),
             server.baseUrl() + "/player_api.php?username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23");
    // A parameter with an empty value is kept as "x=" and not dropped, and the extra parameters
    // follow the action in the order given.
    QCOMPARE(api.uri("get_vod_info", {{"vod_id", "1 2"}, {"x", ""}}).toString(QUrl::FullyEncoded),
             server.baseUrl() + "/player_api.php?username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23"
                                "&action=get_vod_info&vod_id=1+2&x=");

    // What reaches the server decodes back to the same values.
    runTask(api.vodInfo("1 2"));
    const Request logged = server.requests().constFirst();
    QCOMPARE(logged.rawQuery, QByteArray("username=a+b&password=p%26%3D%2B%2F%C3%A9%25+%3F%23&action=get_vod_info&vod_id=1+2"));
    QCOMPARE(logged.queryValue("username"), QString("a b"));
    // The round trip matters more than the spelling: a server that decodes the form encoding gets
    // the original password back.
    QCOMPARE(logged.queryValue("password"), password);
}

void TestXtreamApi::requestHeaderAndCategoryParameter()
{
    FakeXtream server;
    XtreamApi api(accountOn(server.base()), {}, generousTimeouts());
    runTask(api.authenticate());
    runTask(api.vodStreams(QStringLiteral("12")));
    runTask(api.series());
    // runTask waits for each call to finish, so the log has the same order as the three calls
    // above.
    const QList<Request> log = server.http.requests();
    QCOMPARE(log.size(), 3);
    for (const Request& r : log) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    }
    // The sign-in is the bare address without any action parameter.
    QCOMPARE(log[0].rawQuery, QByteArray("username=user&password=pass"));
    QCOMPARE(log[1].rawQuery, QByteArray("username=user&password=pass&action=get_vod_streams&category_id=12"));
    // Without a category the parameter is left out entirely, not sent empty.
    QCOMPARE(log[2].rawQuery, QByteArray("username=user&password=pass&action=get_series"));
}

void TestXtreamApi::untrustedCertificateIsRefused()
{
    // An https server with a certificate nobody vouches for (self-signed, here): the sign-in
    // fails with the usual message; nothing is accepted silently.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // A missing tool fails the test instead of skipping it, so the check cannot silently disappear
    // from a run.
    QVERIFY2(!openssl.isEmpty(), "openssl is needed to make the test certificate (scripts/setup.sh installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out",
                         dir.filePath("cert.pem")});
    // Generating the key takes a varying amount of time, hence the long limit. The exit code must
    // be checked too, as a failed run also counts as finished.
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    QFile keyFile(dir.filePath("key.pem"));
    QFile certFile(dir.filePath("cert.pem"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    QSslServer server;
    server.setSslConfiguration(tls);
    int handshakes = 0;
    // Counts handshakes to prove that the client really reached the TLS stage. Without this, a
    // server that was never contacted would give the same error and the test would pass for the
    // wrong reason.
    connect(&server, &QSslServer::startedEncryptionHandshake, this, [&handshakes] { ++handshakes; });
    QVERIFY(server.listen(QHostAddress::LocalHost));

    // The port is picked by the system when listening starts, so the address can only be formed
    // now.
    XtreamApi api(accountOn(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort())), {}, generousTimeouts());
    const auto outcome = runTask(api.authenticate());
    QCOMPARE(outcome.error, XtreamException::ConnectionError);
    QVERIFY(handshakes >= 1);
}

QTEST_GUILESS_MAIN(TestXtreamApi)
#include "tst_xtream_api.moc"
