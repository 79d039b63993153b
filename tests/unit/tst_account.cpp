/*
 * Checks how a playlist account cleans up the server addresses it is given, orders its servers,
 * and passes through JSON without its secret. Most tests feed raw text into an Account and compare
 * the getters with normalised values, so the cleaning in the constructor underlies nearly all
 * expected results. The storage tests go on from there: an account is written with toJson(),
 * turned into text, read back with fromJson() and compared as a whole, with the secret removed or
 * put back separately. The tests share no state, so they can run in any order.
 */
#include "models/account.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The slots ending in _data supply the rows for the slot with the same name before the suffix. Qt
// Test finds them by that name, so both have to be renamed together.
class TestAccount : public QObject
{
    Q_OBJECT

private slots:
    void normalizeServer_data();
    void normalizeServer();
    void constructorNormalises();
    void servers_data();
    void servers();
    void sameServers();
    void copyWith();
    void jsonRoundTripWithoutPassword();
    void readsStoredJson_data();
    void readsStoredJson();
    void passwordFromOlderData();
    void kindAndListAddress_data();
    void kindAndListAddress();
};

void TestAccount::normalizeServer_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("port, slash, blanks") << "  Example.COM:8080/ " << "http://example.com:8080";
    // Only scheme and host remain: 443 is the default for https and is left out, and the path, the
    // query and the fragment are cut off.
    QTest::newRow("https default port and path") << "https://Host.tv:443/player_api.php?x=1#f"
                                                 << "https://host.tv";
    QTest::newRow("http default port") << "http://host.tv:80" << "http://host.tv";
    // A port is dropped only if it is the default of the address's own scheme; 443 means something
    // different under http, so removing it would point to another server.
    QTest::newRow("http with 443 keeps it") << "http://host.tv:443" << "http://host.tv:443";
    QTest::newRow("user info dropped") << "http://user:pw@host.tv/x" << "http://host.tv";
    QTest::newRow("capital scheme") << "HTTP://Host.tv" << "http://host.tv";
    QTest::newRow("capitalised first letter") << "Http://my.server.tv:8080" << "http://my.server.tv:8080";
    QTest::newRow("mixed-case https, default port") << "hTTpS://Host.tv:443/" << "https://host.tv";
    // Without a host the slashes are stripped from the end and the bare scheme is left. The result
    // is neither empty nor a usable address, and the number of slashes makes no difference.
    QTest::newRow("capital scheme, no host") << "HTTPS://" << "https:";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks only") << "   \t" << "";
    QTest::newRow("no host") << "http://" << "http:";
    QTest::newRow("no host, many slashes") << "https:////" << "https:";
    QTest::newRow("ip address") << "10.0.0.5:25461" << "http://10.0.0.5:25461";
    // The brackets must survive, because they separate the colons of an IPv6 address from the one
    // before the port.
    QTest::newRow("ipv6") << "http://[::1]:8000/" << "http://[::1]:8000";
}

void TestAccount::normalizeServer()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(Account::normalizeServer(input), expected);
}

void TestAccount::constructorNormalises()
{
    // Designated initialisers have to follow the order in which the fields are declared, and
    // fields left out take their defaults.
    const Account a({.id = "1", .server = "Host.tv:8080/", .primary = "",
                     .backups = {"", "  ", "Backup.tv/", "backup.tv"}});
    QCOMPARE(a.server(), QString("http://host.tv:8080"));
    QCOMPARE(a.primary(), QString());
    // Blank entries dropped, the rest normalised, order and duplicates kept.
    QCOMPARE(a.backups(), QStringList({"http://backup.tv", "http://backup.tv"}));

    // The positional constructor takes the primary as its last argument here, and it is normalised
    // just as the server is.
    const Account b("2", "n", "b.tv", "u", "p", std::nullopt, false, std::nullopt, "HOME.tv/");
    QCOMPARE(b.primary(), QString("http://home.tv"));
    // The home server is the primary when there is one, although the account is currently on b.tv.
    QCOMPARE(b.homeServer(), QString("http://home.tv"));
}

void TestAccount::servers_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("backups");
    // The inputs are raw while the expected list is normalised, so duplicates are recognised after
    // cleaning.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("home and backups") << "a.tv" << "" << QStringList{"b.tv", "c.tv"}
                                      << QStringList{"http://a.tv", "http://b.tv", "http://c.tv"};
    // The first occurrence wins: a.tv followed by the backups a.tv, b.tv, b.tv leaves a.tv and
    // b.tv. The constructor keeps duplicates in backups(), so they are removed when this list is
    // built.
    QTest::newRow("backups repeat the server") << "a.tv" << "" << QStringList{"a.tv", "b.tv", "b.tv"}
                                               << QStringList{"http://a.tv", "http://b.tv"};
    // The account runs on b.tv but its primary is a.tv, so a.tv leads and b.tv, both current
    // server and backup, appears once.
    QTest::newRow("on a backup: home first") << "b.tv" << "a.tv" << QStringList{"b.tv"}
                                             << QStringList{"http://a.tv", "http://b.tv"};
    // Without any server the list still has one entry, an empty string, and is not an empty list.
    QTest::newRow("no server") << "" << "" << QStringList{} << QStringList{""};
}

void TestAccount::servers()
{
    QFETCH(QString, server);
    QFETCH(QString, primary);
    QFETCH(QStringList, backups);
    QFETCH(QStringList, expected);
    const Account a({.id = "1", .server = server, .primary = primary, .backups = backups});
    QCOMPARE(a.servers(), expected);
}

void TestAccount::sameServers()
{
    // The reference list is a.tv, b.tv, c.tv. The checks that must fail each change one thing: the
    // order of the backups, their number, or the home server.
    const Account home({.server = "a.tv", .backups = {"b.tv", "c.tv"}});
    // The same playlist running on a backup still has the same servers.
    QVERIFY(home.sameServers(Account({.server = "b.tv", .primary = "a.tv", .backups = {"b.tv", "c.tv"}})));
    QVERIFY(!home.sameServers(Account({.server = "a.tv", .backups = {"c.tv", "b.tv"}})));
    QVERIFY(!home.sameServers(Account({.server = "a.tv", .backups = {"b.tv"}})));
    QVERIFY(!home.sameServers(Account({.server = "x.tv", .backups = {"b.tv", "c.tv"}})));
}

void TestAccount::copyWith()
{
    const Account a({.id = "7", .name = "Home", .server = "a.tv", .username = "u", .password = "p",
                     .dnsId = 3, .fromPanel = true, .rid = 9, .backups = {"b.tv"}});
    // The primary comes first and the new server second. Both are strings, so swapping them
    // compiles and would exchange home and backup.
    const Account onBackup = a.copyWith("a.tv", "b.tv/");
    QCOMPARE(onBackup.server(), QString("http://b.tv"));
    QCOMPARE(onBackup.primary(), QString("http://a.tv"));
    // With no third argument the backups are carried over, as are the id, the password and the
    // panel fields checked below.
    QCOMPARE(onBackup.backups(), a.backups());
    QCOMPARE(onBackup.id(), a.id());
    QCOMPARE(onBackup.password(), a.password());
    QCOMPARE(onBackup.dnsId(), a.dnsId());
    QCOMPARE(onBackup.rid(), a.rid());
    QVERIFY(onBackup.fromPanel());
    // An empty first argument clears the primary, which is how the account returns to its home
    // server. A list given as the third argument replaces the backups and is cleaned like any
    // other, so the blank entry disappears.
    const Account back = onBackup.copyWith("", "a.tv", QStringList{"c.tv", " "});
    QCOMPARE(back.primary(), QString());
    QCOMPARE(back.backups(), QStringList{"http://c.tv"});
}

void TestAccount::jsonRoundTripWithoutPassword()
{
    const Account a({.id = "1700000000000", .name = "Salon", .server = "a.tv:8080", .username = "u",
                     .password = "secret", .dnsId = 12, .fromPanel = true, .rid = 4,
                     .primary = "home.tv", .backups = {"b.tv"}});
    const QJsonObject json = a.toJson();
    QVERIFY(!json.contains("password"));
    QCOMPARE(json.value("dnsId").toInteger(), 12);
    QCOMPARE(json.value("fromPanel"), QJsonValue(true));
    // Through the stored text, as the playlist list is kept.
    const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    // Starts as true so that the check below passes only if fromJson() itself writes false.
    bool hadPassword = true;
    const Account back = Account::fromJson(stored, &hadPassword);
    QVERIFY(!hadPassword);
    // The text holds no password, so the comparison is with a copy of the account whose password
    // is emptied; the equality then covers the other stored fields together.
    QCOMPARE(back, a.withPassword(QString()));

    // Empty primary and backups are not written; absent ids are null.
    const QJsonObject plain = Account({.id = "2", .server = "x.tv"}).toJson();
    QVERIFY(!plain.contains("primary"));
    QVERIFY(!plain.contains("backups"));
    // For a missing key QJsonObject::value() gives undefined, not null, so this also requires the
    // key to be written with an explicit null.
    QVERIFY(plain.value("dnsId").isNull());
    QVERIFY(plain.value("rid").isNull());
    QCOMPARE(plain.value("fromPanel"), QJsonValue(false));
}

void TestAccount::readsStoredJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("server");
    QTest::addColumn<std::optional<qint64>>("dnsId");
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<QStringList>("backups");
    using Opt = std::optional<qint64>;
    // Numbers and text are interchangeable for ids: 123 becomes "123" and "5" becomes 5. The flag
    // is stricter, and "true" as text reads as false, as does the 1 in the next row.
    QTest::newRow("numbers as text") << QByteArray(R"({"id":123,"server":"a.tv","dnsId":"5","fromPanel":"true"})")
                                     << "123" << "http://a.tv" << Opt(5) << false << QStringList{};
    QTest::newRow("nulls") << QByteArray(R"({"id":null,"server":null,"dnsId":null,"fromPanel":1})")
                           << "" << "" << Opt() << false << QStringList{};
    // A dnsId that is no number leaves the value unset rather than 0, and the rest of the account
    // is still read.
    QTest::newRow("unparsable id") << QByteArray(R"({"id":"x","dnsId":"abc","fromPanel":true})")
                                   << "x" << "" << Opt() << true << QStringList{};
    QTest::newRow("fractional dnsId") << QByteArray(R"({"dnsId":5.0})")
                                      << "" << "" << Opt() << false << QStringList{};
    QTest::newRow("backups with null") << QByteArray(R"({"backups":[null,"b.tv",true]})")
                                       << "" << "" << Opt() << false << QStringList{"http://b.tv", "http://true"};
    QTest::newRow("backups not an array") << QByteArray(R"({"backups":"b.tv"})")
                                          << "" << "" << Opt() << false << QStringList{};
}

void TestAccount::readsStoredJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, server);
    QFETCH(std::optional<qint64>, dnsId);
    QFETCH(bool, fromPanel);
    QFETCH(QStringList, backups);
    // Json::parse() is used here because it keeps 5.0 apart from 5, the difference the fractional
    // row relies on.
    const Account a = Account::fromJson(Json::parse(json));
    QCOMPARE(a.id(), id);
    QCOMPARE(a.server(), server);
    QCOMPARE(a.dnsId(), dnsId);
    QCOMPARE(a.fromPanel(), fromPanel);
    QCOMPARE(a.backups(), backups);
    // Stored documents read the same through Qt's JSON (which holds 5.0 as the integer 5).
    if (QByteArray(QTest::currentDataTag()) != "fractional dnsId")
        QCOMPARE(Account::fromJson(QJsonDocument::fromJson(json).object()), a);
}

void TestAccount::passwordFromOlderData()
{
    bool hadPassword = false;
    // A password stored as a number is taken as its text, and the flag tells the caller that the
    // JSON carried one.
    const Account a = Account::fromJson(Json::parse(R"({"id":"1","password":1234})"), &hadPassword);
    QVERIFY(hadPassword);
    QCOMPARE(a.password(), QString("1234"));
    const Account b = Account::fromJson(Json::parse(R"({"id":"1","password":null})"), &hadPassword);
    QVERIFY(hadPassword);
    // A null password reads as an empty string, not as the word "null".
    QCOMPARE(b.password(), QString());
}

void TestAccount::kindAndListAddress_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Account::Kind>("kind");
    QTest::addColumn<int>("refreshHours");
    // What secret() returns depends on the kind: the password for Xtream, the list address for
    // M3U.
    QTest::addColumn<QString>("secret");
    using K = Account::Kind;
    // Stored before there were other kinds: an Xtream playlist, its password its secret.
    QTest::newRow("no kind") << QByteArray(R"({"id":"1","password":"p"})") << K::Xtream << 24 << "p";
    // A kind that is not recognised falls back to Xtream and keeps its password, as does a
    // playlist with no kind at all.
    QTest::newRow("unknown kind") << QByteArray(R"({"id":"1","kind":"stalker","password":"p"})") << K::Xtream << 24 << "p";
    QTest::newRow("kind not text") << QByteArray(R"({"id":"1","kind":7})") << K::Xtream << 24 << "";
    QTest::newRow("m3u") << QByteArray(R"({"id":"1","kind":"m3u","refreshHours":6,"listAddress":"https://l.tv/a.m3u"})")
                         << K::M3u << 6 << "https://l.tv/a.m3u";
    // The kind is compared without regard to case or surrounding blanks, and the hours may be
    // stored as text.
    QTest::newRow("m3u, letter case") << QByteArray(R"({"id":"1","kind":" M3U ","refreshHours":"12"})") << K::M3u << 12 << "";
    QTest::newRow("m3u, no age") << QByteArray(R"({"id":"1","kind":"m3u"})") << K::M3u << 24 << "";
    // Zero is not accepted as an age and gives the default of 24, the same as a missing value. The
    // next row does so for 1e12, which does not fit into an int.
    QTest::newRow("m3u, age 0") << QByteArray(R"({"id":"1","kind":"m3u","refreshHours":0})") << K::M3u << 24 << "";
    QTest::newRow("m3u, age absurd") << QByteArray(R"({"id":"1","kind":"m3u","refreshHours":1e12})") << K::M3u << 24 << "";
    // An M3U playlist's password field is not its secret.
    QTest::newRow("m3u with a password") << QByteArray(R"({"id":"1","kind":"m3u","password":"p"})") << K::M3u << 24 << "";
}

void TestAccount::kindAndListAddress()
{
    QFETCH(QByteArray, json);
    QFETCH(Account::Kind, kind);
    QFETCH(int, refreshHours);
    QFETCH(QString, secret);
    const Account a = Account::fromJson(Json::parse(json));
    QCOMPARE(a.kind(), kind);
    QCOMPARE(a.refreshHours(), refreshHours);
    QCOMPARE(a.secret(), secret);

    // Stored again, the kind and the age stay and the secret leaves the JSON; read back with
    // the secret from the credential store, the playlist is the same.
    const QJsonObject stored = a.toJson();
    QVERIFY(!stored.contains("password"));
    QVERIFY(!stored.contains("listAddress"));
    // The kind is written in its standard spelling whatever was read: " M3U " is stored as "m3u",
    // and "stalker" as "xtream".
    QCOMPARE(stored.value("kind").toString(), kind == Account::Kind::M3u ? "m3u" : "xtream");
    // The guard is needed because an empty secret is contained in any text. In the Xtream rows the
    // secret is the single letter "p", so a new JSON key or value with a lower-case p would make
    // this check fail.
    if (!secret.isEmpty())
        QVERIFY(!QJsonDocument(stored).toJson().contains(secret.toUtf8()));
    bool hadSecret = true;
    const Account back = Account::fromJson(QJsonDocument::fromJson(QJsonDocument(stored).toJson()).object(), &hadSecret);
    QVERIFY(!hadSecret);
    // withSecret() puts the text back where the kind keeps it, so one call serves both the
    // password and the list address.
    QCOMPARE(back.withSecret(a.secret()), a);
}

// The guiless form creates a QCoreApplication, so these tests run without a display; nothing here
// uses widgets.
QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
