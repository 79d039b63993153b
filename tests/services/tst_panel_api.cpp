// The provider panel client: the form it posts, failover over its addresses (time-outs,
// statuses, bodies that are not JSON), the remembered address and its 30 minutes, learnt
// mirrors, and the decoding of its answers. Scripted panels on loopback.
#include "await_task.h"
#include "http_server.h"
#include "memory_preferences.h"

#include "config.h"
#include "services/panel_api.h"
#include "services/xtream_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;

namespace {

// The test clock counts in microseconds, so the 30 minutes below are 1,800,000,000.
constexpr qint64 kMinute = 60'000'000;  // microseconds

// A client with a failover state of its own and a short time limit per address.
PanelApi client(const QStringList& urls)
{
    PanelApi api(DeviceIdentity(QStringLiteral("0a:1b:2c:3d:4e"), QStringLiteral("123456"), QStringLiteral("linux")),
                 QStringLiteral("linux-1.0.3"), urls);
    // An address that never answers costs this long before the next is tried, so a short limit
    // keeps the time-out row quick.
    api.setAttemptTimeout(600ms);
    return api;
}

// What a scripted panel does with a request.
Response behaviour(const QString& name)
{
    // The flag in this answer lets a test tell a decoded body from a default configuration, where
    // it is false.
    if (name == QLatin1String("ok"))
        return Response::json("{\"manual_host\":true}");
    if (name == QLatin1String("timeout"))
        return Response::noAnswer();
    // The body is the same as for "ok", so the status alone has to make the client move on.
    if (name == QLatin1String("503"))
        return Response::json("{\"manual_host\":true}", 503);
    if (name == QLatin1String("html"))
        return Response::text("<html>maintenance</html>", "text/html");
    // The byte E9 is é in Latin-1, but on its own before a quote it is not valid UTF-8. The rest
    // of the text is well-formed JSON, so the encoding is the one thing wrong with it.
    if (name == QLatin1String("latin1"))
        return Response::json("{\"manual_host\":true,\"x\":\"\xe9\"}");
    if (name == QLatin1String("404json"))
        return Response::json("{\"error\":\"not found\"}", 404);
    // Valid JSON, but not the object the client expects. It still counts as an answer from a
    // panel, unlike the HTML above.
    if (name == QLatin1String("array"))
        return Response::json("[1,2]");
    if (name == QLatin1String("drop"))
        return Response::dropConnection();
    // A name that is not listed gets a server error, so a misspelt row does not pass for a working
    // panel.
    return Response::withStatus(500);
}

Json parse(const char* text)
{
    return Json::parse(QByteArray(text));
}

} // namespace

class TestPanelApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so every case starts from
    // the same panel settings. The key is the one expected in the field "k" below.
    void init() { Config::setPanel({}, QStringLiteral("app-key")); }

    void formFieldsInOrder()
    {
        TestHttpServer panel;
        panel.route(QStringLiteral("/api.php"), Response::json("{}"));
        // The account is running on a backup while its primary names the home server, so the two
        // can be told apart in the form. The user name and password hold characters with a meaning
        // in form encoding, such as &, =, + and %, and one letter outside ASCII.
        const Account account({.id = QStringLiteral("1"), .name = QStringLiteral("Ma liste"),
                               .server = QStringLiteral("http://backup.example:8080"),
                               .username = QStringLiteral("us er&x=1"), .password = QStringLiteral("p+a%ss=&é"),
                               .dnsId = 7, .rid = 3, .primary = QStringLiteral("http://home.example")});
        awaitTask(client({panel.baseUrl()}).report(account));

        const TestHttpServer::Request request = panel.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QStringList names;
        for (const auto& [name, value] : request.formItems())
            names.append(name);
        // The lists are compared in sequence, so a field that is added, lost or moved fails the
        // test.
        QCOMPARE(names, (QStringList{"k", "mac", "key", "version", "action", "username", "password", "title",
                                     "server", "dns_id", "rid"}));
        QCOMPARE(request.formValue("k"), QStringLiteral("app-key"));
        QCOMPARE(request.formValue("action"), QStringLiteral("report"));
        QCOMPARE(request.formValue("version"), QStringLiteral("linux-1.0.3"));
        // Reserved characters survive the form encoding unchanged.
        QCOMPARE(request.formValue("username"), QStringLiteral("us er&x=1"));
        QCOMPARE(request.formValue("password"), QStringLiteral("p+a%ss=&é"));
        // The home server, not the backup in use.
        QCOMPARE(request.formValue("server"), QStringLiteral("http://home.example"));
        QCOMPARE(request.formValue("dns_id"), QStringLiteral("7"));
    }

    void configAndMatchesSendNoDevice()
    {
        TestHttpServer panel;
        panel.route(QStringLiteral("/api.php"), Response::json("{}"));
        // The base address ends in three slashes to show that they are stripped before the path is
        // joined on.
        const PanelApi api = client({panel.baseUrl() + QStringLiteral("///")});
        awaitTask(api.config(5));
        // A rid of 0 stands for none: the field is left out of the form and not sent as 0. Compare
        // the first two field lists below.
        awaitTask(api.config(0));
        awaitTask(api.matches());
        // Each call was awaited before the next one began, so the requests are recorded in the
        // order of the calls.
        const QList<TestHttpServer::Request> requests = panel.requests();
        QCOMPARE(requests.size(), 3);
        // Trailing slashes of a base address give exactly one before api.php.
        QCOMPARE(requests.at(0).target, QByteArray("/api.php"));
        const auto names = [](const TestHttpServer::Request& r) {
            QStringList out;
            for (const auto& [name, value] : r.formItems())
                out.append(name);
            return out;
        };
        // None of the three lists has the mac and key fields that the report form carries, and the
        // matches request leaves out the version too.
        QCOMPARE(names(requests.at(0)), (QStringList{"k", "action", "version", "rid"}));
        QCOMPARE(names(requests.at(1)), (QStringList{"k", "action", "version"}));
        QCOMPARE(names(requests.at(2)), (QStringList{"k", "action"}));
    }

    void failover_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("secondAsked");
        QTest::addColumn<int>("remembered");  // index of the remembered address, -1: none

        // In the rows that move on, the first address gives nothing usable, the second answers,
        // and the second is the one remembered.
        QTest::newRow("time-out moves on") << "timeout" << true << true << 1;
        QTest::newRow("dropped connection moves on") << "drop" << true << true << 1;
        QTest::newRow("503 moves on") << "503" << true << true << 1;
        QTest::newRow("HTML moves on") << "html" << true << true << 1;
        QTest::newRow("malformed UTF-8 moves on") << "latin1" << true << true << 1;
        // A JSON body under 404 comes from a panel that was reached, so the search ends there. The
        // call returns no configuration, yet the address is remembered because it did answer.
        QTest::newRow("404 with JSON is final") << "404json" << false << false << 0;
        QTest::newRow("200 with an array is final") << "array" << false << false << 0;
        QTest::newRow("first answers") << "ok" << true << false << 0;
    }
    void failover()
    {
        QFETCH(QString, first);
        QFETCH(bool, answered);
        QFETCH(bool, secondAsked);
        QFETCH(int, remembered);

        TestHttpServer a;
        TestHttpServer b;
        a.route(QStringLiteral("/api.php"), behaviour(first));
        b.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("ok")));
        MemoryPreferences store;
        PanelApi api = client({a.baseUrl(), b.baseUrl()});
        // The store is attached before the first request, so the address that answers is written
        // to it as well as kept in the client. Both are checked at the end.
        api.loadLastAddress(&store, {});

        const std::optional<PanelConfig> answer = awaitTask(api.config());
        QCOMPARE(answer.has_value(), answered);
        // The flag is true in the scripted answer and false by default, so it shows that the body
        // was really decoded.
        if (answer)
            QVERIFY(answer->manualHost);
        QVERIFY(a.requestCount(QStringLiteral("/api.php")) > 0);  // (Qt sends again once on a dropped connection)
        // Asking the second address after a final answer is as wrong as not asking it after a
        // failure, so both directions are checked.
        QCOMPARE(b.requestCount(QStringLiteral("/api.php")) > 0, secondAsked);
        const QString expected = remembered == 0 ? a.baseUrl() : b.baseUrl();
        QCOMPARE(api.lastAddress(), expected);
        QCOMPARE(store.getString(QStringLiteral("panel_last")), std::optional<QString>(expected));
    }

    void everyAddressFailing()
    {
        TestHttpServer a;
        TestHttpServer b;
        a.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("503")));
        b.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("html")));
        // The middle entry cannot be used as an address. It must be passed over without ending the
        // search, or the last panel would never be asked.
        const PanelApi api = client({a.baseUrl(), QStringLiteral("::not a url"), b.baseUrl()});
        QVERIFY(!awaitTask(api.assigned()));
        // Each was asked, past the unusable address.
        QCOMPARE(a.requestCount(QStringLiteral("/api.php")), 1);
        QCOMPARE(b.requestCount(QStringLiteral("/api.php")), 1);
        // An address is remembered when it answers, so a round in which none did leaves the value
        // empty.
        QCOMPARE(api.lastAddress(), QString());
    }

    void rememberedMirrorFor30Minutes_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<bool>("mirrorFirst");
        QTest::newRow("at once") << qint64(0) << true;
        // The limit itself still counts as within the period; one microsecond more ends it.
        QTest::newRow("exactly 30 minutes") << 30 * kMinute << true;
        QTest::newRow("30 minutes and 1 µs") << 30 * kMinute + 1 << false;
    }
    void rememberedMirrorFor30Minutes()
    {
        QFETCH(qint64, elapsed);
        QFETCH(bool, mirrorFirst);
        // Declared before the client, so it outlives the clock function that refers to it.
        qint64 now = 1'700'000'000'000'000;

        TestHttpServer primary;
        TestHttpServer mirror;
        primary.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("503")));
        mirror.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("ok")));
        MemoryPreferences store;
        PanelApi api = client({primary.baseUrl(), mirror.baseUrl()});
        // The clock reads the variable by reference, so adding to it later moves the client's time
        // without any waiting.
        api.setClock([&now] { return now; });
        api.loadLastAddress(&store, {});
        // The primary answers 503 and the mirror answers properly, so this call makes the mirror
        // the remembered address and starts its 30 minutes.
        QVERIFY(awaitTask(api.config()));
        QCOMPARE(api.lastAddress(), mirror.baseUrl());
        // The client's clock runs in microseconds, but the stored time is in milliseconds:
        // 1,700,000,000,000,000 is saved as 1,700,000,000,000.
        QCOMPARE(store.getInt(QStringLiteral("panel_idx_at")), std::optional<qint64>(now / 1000));

        // The request from the first round is forgotten, or the count at the end could not be 0.
        // The primary is then made healthy, so the order of the addresses alone decides which one
        // answers.
        primary.clearRequests();
        primary.clearRoutes();
        primary.route(QStringLiteral("/api.php"), behaviour(QStringLiteral("ok")));
        now += elapsed;
        QVERIFY(awaitTask(api.config()));
        // A count of 0 means the mirror was asked first and its answer ended the search. After the
        // period the configured order holds again, and the primary gets the request.
        QCOMPARE(primary.requestCount() == 0, mirrorFirst);
    }

    void storedStateRestored_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<qint64>("oldIndex");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expectedLast");
        QTest::addColumn<QStringList>("expectedExtra");

        const QStringList none;
        QTest::newRow("last address") << "https://b.example" << qint64(0) << "" << "https://b.example" << none;
        // Without a stored address, the older setting is read as an index into the configured
        // list: 1 picks the second of the two addresses. Index 0 restores nothing, and 2 lies past
        // the end and is ignored.
        QTest::newRow("older index 1") << "" << qint64(1) << "" << "https://b.example" << none;
        QTest::newRow("older index 0") << "" << qint64(0) << "" << "" << none;
        QTest::newRow("older index out of range") << "" << qint64(2) << "" << "" << none;
        // Stored mirrors go through the same cleaning as new ones: the first is put in lower case
        // and loses its slash, while the plain http address and the number are dropped.
        QTest::newRow("mirrors cleaned") << "" << qint64(0) << "[\"HTTPS://M.example/\",\"http://x.example\",3]" << ""
                                         << QStringList{"https://m.example"};
        // Text that cannot be parsed costs the mirrors only; the last address is still restored.
        QTest::newRow("mirrors unreadable") << "https://a.example" << qint64(0) << "[not json" << "https://a.example"
                                            << none;
    }
    void storedStateRestored()
    {
        QFETCH(QString, last);
        QFETCH(qint64, oldIndex);
        QFETCH(QString, extra);
        QFETCH(QString, expectedLast);
        QFETCH(QStringList, expectedExtra);
        MemoryPreferences store;
        // A row without a value leaves the key unset, as in a store that never held it.
        if (!last.isEmpty())
            store.setString(QStringLiteral("panel_last"), last);
        store.setInt(QStringLiteral("panel_idx"), oldIndex);
        if (!extra.isEmpty())
            store.setString(QStringLiteral("panel_extra"), extra);
        PanelApi api = client({});
        // The client was made without addresses, so the two given here are the list that the older
        // index refers to.
        api.loadLastAddress(&store, {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")});
        QCOMPARE(api.lastAddress(), expectedLast);
        QCOMPARE(api.extraAddresses(), expectedExtra);
    }

    void cleanPanels_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("expected");
        // Spaces around the address and the slashes after it are removed, and scheme and host are
        // put in lower case.
        QTest::newRow("capitals and trailing slash") << "[\" HTTPS://Mirror.Example.com// \"]"
                                                     << QStringList{"https://mirror.example.com"};
        QTest::newRow("port kept") << "[\"https://m.example:8443\"]" << QStringList{"https://m.example:8443"};
        // A mirror must be a bare https address. In order, these fail for plain http, a path, a
        // query, a fragment, a user name and password, a space in the host, the host localhost,
        // and two values that are not strings.
        QTest::newRow("dropped") << "[\"http://a.example\",\"https://a.example/p\",\"https://a.example?q=1\", \"https://a.example#f\",\"https://u:p@a.example\",\"https://a .example\",\"https://localhost\",7,null]"
                                 << QStringList{};
        // The two differ only in case and slash, so duplicates have to be found after cleaning,
        // not before.
        QTest::newRow("duplicates once") << "[\"https://a.example\",\"https://A.example/\"]"
                                         << QStringList{"https://a.example"};
        // The first five are kept in the order given, and the rest are dropped.
        QTest::newRow("at most five") << "[\"https://a1.ex\",\"https://a2.ex\",\"https://a3.ex\",\"https://a4.ex\", \"https://a5.ex\",\"https://a6.ex\",\"https://a7.ex\"]"
                                      << QStringList{"https://a1.ex", "https://a2.ex", "https://a3.ex",
                                                     "https://a4.ex", "https://a5.ex"};
        // Host labels stay under 64 characters; the whole address is 199 or 200 long.
        const QString labels = (QString(49, QLatin1Char('a')) + QLatin1Char('.')).repeated(3);
        // The scheme takes 8 characters, the three labels with their dots 150, the last label 38
        // and the ending 3, which makes 199. One more letter gives 200, the first length refused.
        const QString long199 = QStringLiteral("https://") + labels + QString(38, QLatin1Char('b')) + QStringLiteral(".ex");
        const QString long200 = QStringLiteral("https://") + labels + QString(39, QLatin1Char('b')) + QStringLiteral(".ex");
        QTest::newRow("199 kept, 200 dropped") << QStringLiteral("[\"%1\",\"%2\"]").arg(long199, long200)
                                               << QStringList{long199};
    }
    void cleanPanels()
    {
        QFETCH(QString, items);
        QFETCH(QStringList, expected);
        QCOMPARE(PanelApi::cleanPanels(Json::parse(items.toUtf8())), expected);
    }

    void mirrorsLearntFromConfig()
    {
        TestHttpServer panel;
        QByteArray answer = "{\"panels\":[\"https://m1.example\",\"https://m2.example\"]}";
        // The handler reads the answer by reference, so assigning a new text below changes what
        // the panel sends next without a new route.
        panel.route(QStringLiteral("/api.php"), [&answer](const TestHttpServer::Request&) { return Response::json(answer); });
        MemoryPreferences store;
        PanelApi api = client({panel.baseUrl()});
        api.loadLastAddress(&store, {});

        awaitTask(api.config());
        QCOMPARE(api.extraAddresses(), (QStringList{"https://m1.example", "https://m2.example"}));
        // Learnt mirrors come after the configured address. The panel therefore goes on answering
        // first in the calls below, and the example hosts are not contacted.
        QCOMPARE(api.addressList(), (QStringList{panel.baseUrl(), "https://m1.example", "https://m2.example"}));

        answer = "{\"manual_host\":false}";  // no "panels": kept
        awaitTask(api.config());
        QCOMPARE(api.extraAddresses().size(), 2);

        answer = "{\"panels\":[]}";  // an empty list clears them
        awaitTask(api.config());
        QVERIFY(api.extraAddresses().isEmpty());
        // The cleared list is stored as an empty array, so the old mirrors do not come back at the
        // next load.
        QCOMPARE(store.getString(QStringLiteral("panel_extra")), std::optional<QString>(QStringLiteral("[]")));
    }

    void configDecoding()
    {
        // One answer mixes well-formed and odd fields, to show that an odd one is converted or
        // ignored without spoiling the others.
        const PanelConfig config = PanelApi::decodeConfig(parse("{ \"login_message\": {\"title\": \"Hi\", \"text\": 5}, \"notice\": {\"title\": \"\", \"text\": \"\"}, \"welcome\": {\"image\": \"http://i/x.png\"}, \"home_greeting\": \"not an object\", \"manual_host\": \"true\", \"pair\": 1, \"matches\": true, \"update\": {}}"));
        // A number where text is expected is turned into text.
        QCOMPARE(config.login->text, QStringLiteral("5"));
        // A message whose title and text are both empty counts as no message, while the one below
        // with just an image is kept.
        QVERIFY(!config.notice);
        QCOMPARE(config.welcome->image, QStringLiteral("http://i/x.png"));
        QVERIFY(!config.home);
        // Only a JSON true switches a flag on: the string "true" and the number 1 both leave it
        // off.
        QVERIFY(!config.manualHost);
        QVERIFY(!config.pair);
        QVERIFY(config.matches);
        // An empty object still counts as an update entry, with the mode "optional" and nothing
        // forced.
        QVERIFY(config.update);
        QVERIFY(!config.update->force);
        QCOMPARE(config.update->key(), QStringLiteral("{mode: optional, title: , text: , url: , min: }"));
    }

    void assignedDecoding_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("names");

        // This form has one account and no id, so the id is built from the user name, which also
        // serves as the name because there is no title.
        QTest::newRow("older single form") << "{\"assigned\":{\"server\":\"h.example\",\"username\":\"u\",\"password\":\"p\"}}"
                                           << QStringList{"panel-u"} << QStringList{"u"};
        // The number 12 is taken as an id. A title that is present but empty stays empty and is
        // not replaced by the user name, unlike in the row above.
        QTest::newRow("numeric id, empty title")
            << "{\"playlists\":[{\"id\":12,\"title\":\"\",\"server\":\"h\",\"username\":\"u\",\"password\":\"p\"}]}"
            << QStringList{"panel-12"} << QStringList{""};
        // An entry without a password or one that is not an object is left out alone; the valid
        // entry after them is still read.
        QTest::newRow("empty password skipped")
            << "{\"playlists\":[{\"id\":1,\"server\":\"h\",\"username\":\"u\",\"password\":\"\"},\"x\", {\"id\":2,\"title\":\"B\",\"server\":\"h\",\"username\":\"v\",\"password\":\"q\"}]}"
            << QStringList{"panel-2"} << QStringList{"B"};
        QTest::newRow("nothing assigned") << "{\"playlists\":[]}" << QStringList{} << QStringList{};
    }
    void assignedDecoding()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, names);
        const QList<Account> accounts = PanelApi::decodeAssigned(Json::parse(answer.toUtf8()));
        QStringList gotIds, gotNames;
        for (const Account& a : accounts) {
            gotIds.append(a.id());
            gotNames.append(a.name());
            // Each decoded account is marked as coming from the panel, in the older form as well.
            QVERIFY(a.fromPanel());
        }
        QCOMPARE(gotIds, ids);
        QCOMPARE(gotNames, names);
    }

    void assignedAccountFields()
    {
        const QList<Account> accounts = PanelApi::decodeAssigned(parse("{\"playlists\":[ {\"id\":\"9\",\"title\":\"T\",\"server\":\" H.Example:8080/ \",\"username\":\"u\",\"password\":\"p\",\"dns_id\":\"4\", \"rid\":2,\"backups\":[\" b1.example \",\"\",null,\"b2.example\"]}]}"));
        QCOMPARE(accounts.size(), 1);
        const Account& a = accounts.first();
        QCOMPARE(a.server(), QStringLiteral("http://h.example:8080"));
        // The id arrives as the string "4" and is read as a number, just like the plain 2 of the
        // next field.
        QCOMPARE(a.dnsId(), std::optional<qint64>(4));
        QCOMPARE(a.rid(), std::optional<qint64>(2));
        // The empty string and the null are dropped, and the other two backups are cleaned in the
        // same way as the server.
        QCOMPARE(a.backups(), (QStringList{"http://b1.example", "http://b2.example"}));
        QVERIFY(a.primary().isEmpty());
    }

    void resellersDecoding()
    {
        const auto result = PanelApi::decodeResellers(parse("{\"resellers\":{ \"3\": {\"status\":\"disabled\",\"support\":\"+1 5\",\"logo\":\"l\",\"hosts\":[ {\"id\":1,\"url\":\"http://a\",\"backups\":[\"http://b\"],\"title\":\"x\"}, {\"id\":2}, {\"url\":\"http://c\"}]}, \"x\": {\"status\":\"ok\"}, \"4\": \"not an object\"}}"));
        QVERIFY(result);
        // Keys must be numbers and values objects: "x" fails the first rule and "4" the second, so
        // 3 alone remains.
        QCOMPARE(result->keys(), QList<qint64>{3});
        const ResellerInfo info = result->value(3);
        QVERIFY(info.stopped());
        // A host needs both an id and an address. The second entry has no url and the third no id,
        // so one of three is left.
        QCOMPARE(info.hosts.size(), 1);
        QCOMPARE(info.hosts.first().backups, QStringList{"http://b"});
        // A list where an object is expected gives no result at all, which a caller can tell from
        // a result without resellers.
        QVERIFY(!PanelApi::decodeResellers(parse("{\"resellers\":[]}")));
    }

    void codeErrors_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");
        QTest::newRow("required") << QByteArray("{\"error\":\"code_required\"}") << 200 << "codeRequired";
        QTest::newRow("invalid") << QByteArray("{\"error\":\"code_invalid\"}") << 200 << "codeInvalid";
        QTest::newRow("unavailable") << QByteArray("{\"error\":\"code_unavailable\"}") << 200 << "codeUnavailable";
        // An error text that is not one of the three known codes is reported as a connection
        // error.
        QTest::newRow("other text") << QByteArray("{\"error\":\"boom\"}") << 200 << "connectionError";
        // The code is known, but it counts only under status 200. Under 403 the same body becomes
        // a connection error.
        QTest::newRow("error under another status") << QByteArray("{\"error\":\"code_invalid\"}") << 403
                                                    << "connectionError";
        QTest::newRow("no answer") << QByteArray("<html>") << 200 << "connectionError";
    }
    void codeErrors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, kind);
        TestHttpServer panel;
        panel.route(QStringLiteral("/api.php"), Response::json(answer, status));
        try {
            awaitTask(client({panel.baseUrl()}).codeHosts(QStringLiteral("abc")));
            // Every row expects an exception, so a call that returns normally has to fail the test
            // here.
            QFAIL("no failure");
        } catch (const XtreamException& error) {
            QCOMPARE(error.kind(), kind);
        }
    }

    void pairStartDecoding()
    {
        TestHttpServer panel;
        QByteArray answer = "{\"code\":\"K7Q2\",\"url\":\"https://p.example/pair?c=K7Q2\",\"page\":\"https://p.example/pair\"}";
        panel.route(QStringLiteral("/api.php"), [&answer](const TestHttpServer::Request&) { return Response::json(answer); });
        const PanelApi api = client({panel.baseUrl()});
        const std::optional<PairStart> start = awaitTask(api.pairStart());
        QVERIFY(start);
        // The answer gives no expiry time, so the default of 600 seconds applies.
        QCOMPARE(start->seconds, 600);
        QCOMPARE(start->code, QStringLiteral("K7Q2"));
        // Without a code there is nothing to pair with, so the result is empty even though an
        // expiry time is given.
        answer = "{\"code\":\"\",\"expires\":30}";
        QVERIFY(!awaitTask(api.pairStart()));
    }

    void matchesDecoding()
    {
        // The first match mixes numbers sent as text, a null and a word in place of a number. The
        // plain string after it is not a match and is skipped, so two entries remain.
        const MatchDay day = MatchDay::fromJson(parse("{\"on\":true,\"updated\":\"1700000000\",\"matches\":[ {\"league\":\"د\",\"league_en\":\"League\",\"home\":\"أ\",\"home_en\":\"\",\"away\":\"ب\",\"away_en\":\"B\",\"st\":\"NS\", \"ts\":1700000000,\"hg\":\"2\",\"ag\":null,\"min\":\"x\",\"live\":\"true\",\"note\":\"  beIN 1  \"}, \"skipped\", {\"st\":\"TBD\",\"ts\":0}]}"));
        QVERIFY(day.on);
        QVERIFY(!day.error);
        QCOMPARE(day.updated->toSecsSinceEpoch(), 1700000000);
        QCOMPARE(day.matches.size(), 2);
        const MatchItem& first = day.matches.first();
        QVERIFY(first.notStarted());
        // The string "2" is read as a number. The null and the "x" below give no value instead of
        // 0, so an unknown score does not look like a real one.
        QCOMPARE(first.homeGoals, std::optional<qint64>(2));
        QVERIFY(!first.awayGoals);
        QVERIFY(!first.minute);
        // The string "true" does not switch the flag on, as in the configuration.
        QVERIFY(!first.live);
        QCOMPARE(first.note, QStringLiteral("beIN 1"));
        // Choosing a language returns a copy with the names replaced. The English home name is
        // empty, so the original one stays; the away team and the league have English names and
        // take them.
        const MatchItem english = first.inLanguage(QStringLiteral("en"));
        QCOMPARE(english.home, QStringLiteral("أ"));
        QCOMPARE(english.away, QStringLiteral("B"));
        QCOMPARE(english.league, QStringLiteral("League"));
        // The copy no longer carries the separate English name, since its main field already holds
        // the chosen one.
        QVERIFY(english.awayEn.isEmpty());
        QCOMPARE(first.inLanguage(QStringLiteral("ar")).away, QStringLiteral("ب"));
        // Both "NS" and "TBD" count as not started. A time stamp of 0 means no known kick-off, not
        // the start of 1970.
        QVERIFY(day.matches.at(1).notStarted());
        QVERIFY(!day.matches.at(1).kickoff);
        // An answer without the "on" field leaves the matches switched off.
        QVERIFY(!MatchDay::fromJson(parse("{\"matches\":[]}")).on);
    }
};

QTEST_GUILESS_MAIN(TestPanelApi)
#include "tst_panel_api.moc"
