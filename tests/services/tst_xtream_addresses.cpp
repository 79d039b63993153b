// The addresses XtreamApi forms without a request: stream addresses, the references that
// resolve to them, and rebase.
#include "services/xtream_api.h"

#include <QTest>
#include <QUrl>

namespace {

// server is the one in use. primary is the home server when that is a different one, as after a
// failover, and is empty when the server in use is the home server itself.
Account account(const QString& server, const QString& primary, const QStringList& backups,
                const QString& username = QStringLiteral("user"), const QString& password = QStringLiteral("pass"))
{
    return Account(QStringLiteral("1"), QStringLiteral("P"), server, username, password, std::nullopt, false,
                   std::nullopt, primary, backups);
}

}  // namespace

// The accounts are often given the server as "TV.example:8080/", while s() is the form expected in
// addresses: scheme added, host in lower case, no slash at the end.
class TestXtreamAddresses : public QObject
{
    Q_OBJECT

    static QString s() { return QStringLiteral("http://tv.example:8080"); }

private Q_SLOTS:
    void streamAddresses_data();
    void streamAddresses();
    void referencesOfAnotherPlaylist();
    void guideAddress();
    void rebase_data();
    void rebase();
};

void TestXtreamAddresses::streamAddresses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");

    const QString s = this->s();
    QTest::newRow("live ts") << "live" << "user" << "pass" << "42" << "ts" << s + "/live/user/pass/42.ts";
    QTest::newRow("live m3u8") << "live" << "user" << "pass" << "42" << "m3u8" << s + "/live/user/pass/42.m3u8";
    QTest::newRow("movie") << "movie" << "user" << "pass" << "7" << "mkv" << s + "/movie/user/pass/7.mkv";
    // Episodes are the one kind whose path differs from its name: they are found under /series/.
    QTest::newRow("episode") << "episode" << "user" << "pass" << "9001" << "mp4" << s + "/series/user/pass/9001.mp4";
    // Credentials go in as they are, without encoding.
    QTest::newRow("credentials unencoded") << "movie" << "a b" << "p@ss/é" << "7" << "mp4"
                                           << s + QString::fromUtf8("/movie/a b/p@ss/é/7.mp4");
}

void TestXtreamAddresses::streamAddresses()
{
    QFETCH(QString, kind);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, id);
    QFETCH(QString, ext);
    QFETCH(QString, expected);

    // A kind other than "live" or "movie" is taken as an episode in the choices below.
    XtreamApi api(account("TV.example:8080/", {}, {}, username, password));
    const QString url = kind == "live" ? api.liveUrl(id, ext) : kind == "movie" ? api.movieUrl(id, ext) : api.episodeUrl(id, ext);
    QCOMPARE(url, expected);
    // The reference the screens hand the player resolves to the same address.
    const StreamRef ref = kind == "live" ? api.liveRef(id, ext) : kind == "movie" ? api.movieRef(id, ext) : api.episodeRef(id, ext);
    // The source of a reference is the id of the account, not a server, which is what lets it
    // outlive a change of server.
    QCOMPARE(ref.source, QStringLiteral("1"));
    QCOMPARE(ref.id, id);
    QCOMPARE(ref.container, ext);
    QCOMPARE(api.resolve(ref), expected);

    // After a failover the same reference opens on the server in use.
    XtreamApi moved(account("http://b1.tv:8000", "TV.example:8080/", {"http://b1.tv:8000"}, username, password));
    QCOMPARE(moved.resolve(ref), QString(expected).replace(s(), "http://b1.tv:8000"));
}

void TestXtreamAddresses::guideAddress()
{
    // xmltv.php beside the player API, credentials encoded as a query needs them, on the
    // server in use (a backup after a failover).
    XtreamApi api(account("TV.example:8080/", {}, {}, QStringLiteral("a b"), QStringLiteral("p&s=1")));
    // Left as it is, the "&" in "p&s=1" would end the password after "p" and start a parameter
    // named s. Stream addresses put credentials in the path and do not encode them.
    QCOMPARE(api.guideAddress(), s() + "/xmltv.php?username=a%20b&password=p%26s%3D1");
    QCOMPARE(QUrl(api.guideAddress()).host(), QStringLiteral("tv.example"));
    XtreamApi moved(account("http://b1.tv:8000", "TV.example:8080/", {"http://b1.tv:8000"}));
    QCOMPARE(moved.guideAddress(), QStringLiteral("http://b1.tv:8000/xmltv.php?username=user&password=pass"));
}

void TestXtreamAddresses::referencesOfAnotherPlaylist()
{
    XtreamApi api(account("http://tv.example", {}, {}));
    StreamRef ref = api.movieRef("7", "mp4");
    // The api belongs to account 1. Stream ids mean something only within their own playlist, so a
    // reference from playlist 2 must give an empty address and not movie 7 of this one.
    ref.source = QStringLiteral("2");
    QVERIFY(api.resolve(ref).isEmpty());
}

// rebase moves an address formed on one of the account's servers to the server in use and leaves
// everything else untouched. An empty primary means that server is itself the home server.
void TestXtreamAddresses::rebase_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("backups");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    const QString home = "http://home.tv", b1 = "http://b1.tv:8000", b2 = "https://b2.tv";
    QTest::newRow("formed on a backup, back home") << home << "" << QStringList{b1, b2} << b1 + "/movie/u/p/7.mp4"
                                                   << home + "/movie/u/p/7.mp4";
    QTest::newRow("formed at home, now on a backup") << b2 << home << QStringList{b1, b2} << home + "/live/u/p/1.ts"
                                                     << b2 + "/live/u/p/1.ts";
    // Neither end is the home server here: the backups have to be recognised among themselves too.
    QTest::newRow("formed on the other backup") << b2 << home << QStringList{b1, b2} << b1 + "/series/u/p/3.mkv"
                                                << b2 + "/series/u/p/3.mkv";
    QTest::newRow("already on the server in use") << b1 << home << QStringList{b1} << b1 + "/movie/u/p/7.mp4"
                                                  << b1 + "/movie/u/p/7.mp4";
    QTest::newRow("unrelated host") << home << "" << QStringList{b1} << "http://cdn.other/x.mp4" << "http://cdn.other/x.mp4";
    // Only a whole server followed by "/" matches: not a host that merely starts the same.
    QTest::newRow("longer host name") << home << "" << QStringList{b1} << "http://b1.tv:80001/x" << "http://b1.tv:80001/x";
    // The address is exactly a backup with no "/" after it, so it does not count as a match and
    // comes back unchanged.
    QTest::newRow("server without a path") << home << "" << QStringList{b1} << b1 << b1;
    QTest::newRow("no backups") << home << "" << QStringList{} << "http://home.tv/a" << "http://home.tv/a";
    // A downloaded file has a path instead of a server and must still open from the disk after a
    // failover.
    QTest::newRow("a local file") << home << "" << QStringList{b1} << "/downloads/7.mp4" << "/downloads/7.mp4";
}

void TestXtreamAddresses::rebase()
{
    QFETCH(QString, server);
    QFETCH(QString, primary);
    QFETCH(QStringList, backups);
    QFETCH(QString, url);
    QFETCH(QString, expected);

    // The account alone supplies the known servers, so no request is needed to learn them.
    XtreamApi api(account(server, primary, backups));
    QCOMPARE(api.rebase(url), expected);
}

QTEST_GUILESS_MAIN(TestXtreamAddresses)
#include "tst_xtream_addresses.moc"
