// Synchronisation with the provider panel against the local provider (its panel and its
// Xtream server on 127.0.0.1): assigned playlists appear, change and disappear; the reseller
// cache and its host rewrite; code sign-in across a reseller's hosts; the panel's messages.
#include "../e2e/e2e_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "prerequisite.h"

#include "config.h"
#include "services/app_state.h"
#include "services/panel_api.h"
#include "services/xtream_exception.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Given to the provider at start and to Config::setPanel() before each test, so both ends hold the
// same key; the panel.conf test writes it into its file as well.
const QString PanelKey = QStringLiteral("test-panel-key");

// The address and body are taken by value because the coroutine suspends while the request runs:
// references to the caller's temporaries could dangle by then. An answer that is not a JSON object
// comes back as an empty object, not as an error.
QCoro::Task<QJsonObject> postControl(QNetworkAccessManager* nam, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Resumes when the reply has finished. deleteLater() only schedules the deletion for the event
    // loop, so the reply can still be read below.
    QNetworkReply* reply = co_await nam->post(request, body);
    reply->deleteLater();
    co_return QJsonDocument::fromJson(reply->readAll()).object();
}

// An address where nothing listens (a port that was just free).
QString deadServer()
{
    // listen() without a port lets the system choose a free one. The address is built while the
    // probe still holds the port; leaving the function closes it, and later connections there are
    // refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

// Builds one assigned playlist in the panel's JSON form. Zero or empty optional values are left
// out, so dns = 0 and rid = 0 mean no host and no reseller. The app derives its account id from
// the number: id 2 shows up as "panel-2".
QJsonObject playlist(int id, const QString& server, const QString& password = QStringLiteral("demo"),
                     const QString& title = QString(), QJsonArray backups = {}, int dns = 0, int rid = 0)
{
    QJsonObject entry{{"id", id}, {"server", server}, {"username", "demo"}, {"password", password},
                      {"backups", backups}};
    if (!title.isEmpty())
        entry.insert("title", title);
    if (dns)
        entry.insert("dns_id", dns);
    if (rid)
        entry.insert("rid", rid);
    return entry;
}

// Keeps the list's order, so a comparison with the result checks the position of the accounts as
// well as which ones exist.
QStringList idsOf(const QList<Account>& accounts)
{
    QStringList ids;
    for (const Account& a : accounts)
        ids.append(a.id());
    return ids;
}

} // namespace

// Runs the real AppState against one provider that is started once and shared by the test
// functions. init() resets the provider and builds a new state; a test then changes the panel
// through control() or assign(), lets the state synchronise, and checks both the state and the
// provider's request log. The log keeps growing across tests, so the helpers read it from
// m_logStart on.
class TestPanelSync : public QObject
{
    Q_OBJECT

private:
    // Declared before m_provider, which works inside this directory: members are destroyed in
    // reverse order, so the provider goes first.
    QTemporaryDir m_dir;
    std::unique_ptr<e2e::Provider> m_provider;
    QNetworkAccessManager m_nam;
    // AppState receives pointers to the preferences, credentials and device, so these three must
    // outlive it and stay declared above m_state. Several tests build a second state on the same
    // preferences to act out a restart.
    MemoryPreferences m_prefs;
    // init() does not empty this store as it does the preferences; a test that relies on a stored
    // password writes it itself.
    MemoryCredentialStore m_credentials;
    FakeDeviceInfo m_device{QStringLiteral("panel-sync-test")};
    std::unique_ptr<AppState> m_state;
    // Length of the provider's log when the test began. With 40 entries at that time, mid(40)
    // starts at the first request of this test.
    qsizetype m_logStart = 0;
    // Tests keep raw pointers to these servers. The vector may move its unique_ptrs when it grows,
    // but the servers stay where they are, so the pointers hold until the next init() clears the
    // list.
    std::vector<std::unique_ptr<TestHttpServer>> m_failing;

    // A server of this test that answers every request with 503: a host that is down, yet
    // logs what reached it.
    TestHttpServer* failingServer()
    {
        m_failing.push_back(std::make_unique<TestHttpServer>());
        m_failing.back()->route(QStringLiteral("*"), TestHttpServer::Response::withStatus(503));
        return m_failing.back().get();
    }

    // Posts a change to the provider's control address and waits for the answer, so the next
    // statement can rely on it. It uses the provider's address directly and not Config, and
    // therefore works with no panel configured. One object may carry several changes at once.
    QJsonObject control(const QJsonObject& change)
    {
        return awaitTask(postControl(&m_nam, QUrl(m_provider->base() + QStringLiteral("/__panel")),
                                     QJsonDocument(change).toJson(QJsonDocument::Compact)));
    }
    // Assigns these playlists to this test's device.
    void assign(const QJsonArray& playlists)
    {
        // The key is the MAC of the present m_state, so a test that replaces the state assigns
        // afterwards. An empty array still sends the key: the device is then known to have nothing
        // assigned.
        control({{"assign", QJsonObject{{m_state->identity().mac(), playlists}}}});
    }
    // The requests of this test to the provider's path.
    qsizetype requestsTo(const QString& path) const
    {
        qsizetype count = 0;
        // The comparison yields 0 or 1, which is added to the count.
        for (const QJsonObject& r : m_provider->requests().mid(m_logStart))
            count += r.value("path").toString() == path;
        return count;
    }
    // The panel requests of this test.
    QList<QJsonObject> panelRequests(const QString& action) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& r : m_provider->requests().mid(m_logStart)) {
            if (r.value("path").toString() == QLatin1String("/api.php") && r.value("action").toString() == action)
                out.append(r);
        }
        return out;
    }
    // Panel and Xtream server share this base address, so requests to both land in one log and are
    // told apart by their path.
    QString server() const { return m_provider->base(); }

private slots:
    // Runs once before the tests. If it fails, Qt Test does not run the test functions, which
    // could do nothing without the provider.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_provider = std::make_unique<e2e::Provider>(QStringLiteral("panel"), m_dir.path(), m_dir.path() + "/media");
        QString error;
        if (!m_provider->start({QStringLiteral("--panel-key"), PanelKey}, &error))
            QFAIL(qPrintable(error));
    }

    // Runs before each test function. The reset is posted before the log position is taken, so it
    // does not count as a request of the test. The panel is set again each time because
    // noPanelRequestsNothing() leaves it empty.
    void init()
    {
        m_failing.clear();
        control({{"reset", true}});
        m_logStart = m_provider->requests().size();
        m_prefs.clear();
        Config::setPanel({m_provider->base()}, PanelKey);
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        // These limits belong to this AppState object; a test that builds another one has to set
        // those it needs again.
        m_state->setPanelAttemptTimeout(2s);
        m_state->setXtreamTimeouts({.alone = 3s, .first = 3s, .later = 3s, .longAlone = 5s, .longFirst = 5s,
                                    .longLater = 5s});
        awaitTask(m_state->load());
    }

    // Playlist 1 sits on a host that answers 503, so the sign-in moves on to 2, which becomes
    // current. Playlist 3 would work just as well, which shows that the order of the assignment
    // decides.
    void freshDeviceSignsInTheFirstWorkingPlaylist()
    {
        TestHttpServer* down = failingServer();
        assign({playlist(1, down->baseUrl(), "demo", "Down"), playlist(2, server(), "demo", "Works"),
                playlist(3, server(), "demo", "Third")});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        // Proves that playlist 1 was tried and not merely passed over.
        QVERIFY(down->requestCount(QStringLiteral("/player_api.php")) > 0);
        QCOMPARE(m_state->current()->id(), QStringLiteral("panel-2"));
        QCOMPARE(m_state->userInfo()->status(), QStringLiteral("Active"));
        // The others are added without being signed in; nothing is reported for them.
        QCOMPARE(idsOf(m_state->accounts()), (QStringList{"panel-1", "panel-2", "panel-3"}));
        QVERIFY(panelRequests("report").isEmpty());
        // A second check changes nothing: no playlist is signed in again, added or withdrawn.
        // (The panel information that the sign-in asked for may still be on its way, and the
        // state reports its arrival as a change of its own: that is no sign of the check.)
        const qsizetype signIns = requestsTo(QStringLiteral("/player_api.php"));
        // Without this, the later comparison of sign-in counts could hold trivially as 0 == 0.
        QVERIFY(signIns > 0);
        const int downAsked = down->requestCount(QStringLiteral("/player_api.php"));
        QVERIFY(!awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), (QStringList{"panel-1", "panel-2", "panel-3"}));
        QCOMPARE(m_state->current()->id(), QStringLiteral("panel-2"));
        QCOMPARE(requestsTo(QStringLiteral("/player_api.php")), signIns);
        QCOMPARE(down->requestCount(QStringLiteral("/player_api.php")), downAsked);
        QVERIFY(panelRequests("report").isEmpty());
    }

    void changedPasswordReplacesAndReactivates()
    {
        assign({playlist(1, server()), playlist(2, server())});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), (QStringList{"panel-1", "panel-2"}));
        // Holding the old object keeps its address in use, so the pointer comparison below cannot
        // be fooled by a new object placed at the same address.
        const std::shared_ptr<XtreamApi> before = m_state->api();

        // Same id, new password: the entry is replaced and moves behind panel-2 in the list. It
        // was the current playlist, so it is also activated again with a new XtreamApi, yet
        // applyAssigned() returns false, unlike at the first sign-in.
        assign({playlist(1, server(), "changed"), playlist(2, server())});
        QVERIFY(!awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), (QStringList{"panel-2", "panel-1"}));
        QCOMPARE(m_state->current()->password(), QStringLiteral("changed"));
        QVERIFY(m_state->api() != before);
        QCOMPARE(m_state->api()->account().password(), QStringLiteral("changed"));
    }

    void withdrawnPlaylistsDisappear()
    {
        assign({playlist(1, server()), playlist(2, server())});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        // The user's own playlist is never withdrawn.
        awaitTask(m_state->login(Account(QStringLiteral("own"), QStringLiteral("Mine"), server(),
                                         QStringLiteral("demo"), QStringLiteral("demo"))));
        // Makes the first account of the list current before the withdrawal; the end of the test
        // expects "own" to be current once the panel's playlists are gone.
        awaitTask(m_state->switchTo(m_state->accounts().first()));

        assign({});
        QVERIFY(!awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), QStringList{"own"});
        QCOMPARE(m_state->current()->id(), QStringLiteral("own"));
    }

    // With no other playlist to switch to, the withdrawn one is kept, so the device is not left
    // without any. In withdrawnPlaylistsDisappear() the user's own playlist is there to take over.
    void currentAndOnlyPanelPlaylistStays()
    {
        assign({playlist(1, server())});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        assign({});
        awaitTask(m_state->applyAssigned());
        QCOMPARE(idsOf(m_state->accounts()), QStringList{"panel-1"});
        // No answer is not an empty assignment.
        control({{"answer_status", 503}});
        assign({playlist(2, server())});
        // Had the 503 been taken for an answer, panel-1 would be dropped or panel-2 would appear.
        // Neither may happen.
        QVERIFY(!awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), QStringList{"panel-1"});
    }

    void olderPanelAccountRemoved()
    {
        // A stored panel account whose id is plain "panel", without the number that assigned
        // playlists carry. The preferences are filled before the new state is built, because the
        // one from init() has already loaded empty ones.
        m_prefs.setString("accounts", "[{\"id\":\"panel\",\"name\":\"Old\",\"server\":\"http://old.example\",\"username\":\"u\",\"fromPanel\":true}]");
        m_prefs.setString("currentAccount", "panel");
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->setPanelAttemptTimeout(2s);
        awaitTask(m_state->load());
        QCOMPARE(m_state->current()->id(), QStringLiteral("panel"));

        assign({playlist(5, server())});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        QCOMPARE(idsOf(m_state->accounts()), QStringList{"panel-5"});
        // The stored choice must follow as well, or the next start would look for an account that
        // no longer exists.
        QCOMPARE(m_prefs.getString("currentAccount"), std::optional<QString>("panel-5"));
    }

    // The numbers 4 and 9 tie the playlist to host 4 of reseller 9, which lets a moved host be
    // matched to the account although its address differs.
    void hostRewriteKeepsAnAccountOnItsBackup()
    {
        const QString oldHome = deadServer();
        const QString backup = server();
        // The playlist runs on the backup of its host (its home did not answer).
        assign({playlist(1, oldHome, "demo", "P", QJsonArray{backup}, 4, 9)});
        QVERIFY(awaitTask(m_state->applyAssigned()));
        // server() is the address in use; primary() holds the home address while the account runs
        // on a backup, and is empty while it runs at home.
        QCOMPARE(m_state->current()->server(), backup);
        QCOMPARE(m_state->current()->primary(), oldHome);

        // The panel moves host 4 of reseller 9 to a new address with the same backup.
        const QString newHome = QStringLiteral("http://new-home.example:8080");
        // The host list and the assignment change in a single post, so the synchronisation finds
        // both with the same new address.
        control({{"resellers", QJsonObject{{"9", QJsonObject{{"status", "ok"}, {"support", "+1 9"}, {"logo", "l.png"},
                  {"hosts", QJsonArray{QJsonObject{{"id", 4}, {"url", newHome}, {"backups", QJsonArray{backup}}}}}}}}},
                 {"assign", QJsonObject{{m_state->identity().mac(),
                                         QJsonArray{playlist(1, newHome, "demo", "P", QJsonArray{backup}, 4, 9)}}}}});
        awaitTask(m_state->syncWithPanel());
        const Account account = m_state->current().value();
        // Only the home address is rewritten. The account stays on the backup that works; the new
        // home is a name under the reserved .example domain and could not serve it.
        QCOMPARE(account.server(), backup);
        QCOMPARE(account.primary(), newHome);
        // The running XtreamApi has its own view of the account and must learn the new home too.
        QCOMPARE(m_state->api()->account().primary(), newHome);
        QCOMPARE(m_state->supportNumber(), QStringLiteral("+1 9"));
        QCOMPARE(m_state->brandLogo(), QStringLiteral("l.png"));
        QVERIFY(m_state->syncTimer() && m_state->syncTimer()->isActive());
        QCOMPARE(m_state->syncTimer()->interval(), 60000);
    }

    // The counterpart of the previous test: this account runs on its home address and not on a
    // backup, so the rewrite moves the address in use and primary() stays empty.
    void hostRewriteMovesAUserPlaylist()
    {
        control({{"resellers", QJsonObject{{"2", QJsonObject{{"status", "ok"},
                  {"hosts", QJsonArray{QJsonObject{{"id", 1}, {"url", server()}, {"backups", QJsonArray{}}}}}}}}}});
        // A playlist typed in by the user on host 1 of reseller 2, at an address the panel has since moved.
        Account own({.id = "own", .name = "Mine", .server = deadServer(), .username = "demo", .password = "demo",
                     .dnsId = 1, .rid = 2});
        // Leaves the preferences and the credential store as a saved sign-in would, with the
        // password filed under the account's id, before the state that loads them is built.
        m_prefs.setString("accounts", QString::fromUtf8(QJsonDocument(QJsonArray{own.toJson()}).toJson()));
        awaitTask(m_credentials.writePassword("own", "demo"));
        m_prefs.setString("currentAccount", "own");
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->setPanelAttemptTimeout(2s);
        awaitTask(m_state->load());

        awaitTask(m_state->syncWithPanel());
        QCOMPARE(m_state->current()->server(), server());
        QVERIFY(m_state->current()->primary().isEmpty());
        // Reported to the panel with its host and reseller.
        QTRY_VERIFY(!panelRequests("report").isEmpty());
        const QJsonObject fields = panelRequests("report").first().value("query").toObject();
        QCOMPARE(fields.value("dns_id").toString(), QStringLiteral("1"));
        QCOMPARE(fields.value("rid").toString(), QStringLiteral("2"));
        QCOMPARE(fields.value("password").toString(), QStringLiteral("***"));
    }

    // One account on each of the resellers 3, 4 and 5, with only 5 cached beforehand. After the
    // synchronisation 3 ("disabled") is stopped, 4 (empty status) is not, and 5, which the panel
    // is not told about here, keeps its cached "gone" and stays stopped.
    void resellerCache()
    {
        control({{"resellers", QJsonObject{{"3", QJsonObject{{"status", "disabled"}, {"support", "+3"}}},
                                           {"4", QJsonObject{{"status", ""}}}}}});
        m_prefs.setString("accounts", "[{\"id\":\"a\",\"name\":\"A\",\"server\":\"http://a.example\",\"username\":\"u\",\"rid\":3}, {\"id\":\"b\",\"name\":\"B\",\"server\":\"http://b.example\",\"username\":\"u\",\"rid\":4}, {\"id\":\"c\",\"name\":\"C\",\"server\":\"http://c.example\",\"username\":\"u\",\"rid\":5}]");
        m_prefs.setString("resellers", "{\"5\":{\"status\":\"gone\",\"support\":\"+5\",\"logo\":\"\"}}");
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->setPanelAttemptTimeout(2s);
        awaitTask(m_state->load());
        QVERIFY(m_state->isStopped(5));

        awaitTask(m_state->syncWithPanel());
        QVERIFY(m_state->isStopped(3));
        QVERIFY(!m_state->isStopped(4));
        // Reseller 5 is "unknown" to the panel now: its cached entry stays.
        QVERIFY(m_state->isStopped(5));
        QCOMPARE(m_state->resellers().value(5).support, QStringLiteral("+5"));
        // An account without a reseller, whether given as 0 or as no value, never counts as
        // stopped.
        QVERIFY(!m_state->isStopped(0));
        QVERIFY(!m_state->isStopped(std::nullopt));

        // The cache survives a restart (without hosts).
        AppState restarted(&m_prefs, &m_credentials, &m_device);
        awaitTask(restarted.load());
        QVERIFY(restarted.isStopped(3));
        QCOMPARE(restarted.resellers().value(3).support, QStringLiteral("+3"));
    }

    void panelInfo()
    {
        // A full cached answer, with an update notice stored for version 0.9, while the running
        // version is 1.0.3.
        m_prefs.setString("panelInfo", "{\"login\":{\"title\":\"Cached\",\"text\":\"\"},\"notice\":null,\"welcome\":null, \"home\":null,\"manualHost\":true,\"pair\":false,\"matches\":false, \"update\":{\"mode\":\"force\",\"title\":\"Old\",\"text\":\"\",\"url\":\"\",\"min\":\"\"},\"updateFor\":\"0.9\"}");
        control({{"config", QJsonObject{{"login_message", QJsonObject{{"title", "Fresh"}}},
                                        {"update", QJsonObject{{"mode", "optional"}, {"title", "New"}}},
                                        {"matches", true}}}});
        // The spy must exist before the task is created: a QCoro task starts running at the call
        // and goes on to its first suspension, so the signal for the cache is emitted before
        // loadPanelInfo() returns.
        QSignalSpy changed(m_state->panelSync(), &PanelSync::panelInfoChanged);
        auto task = m_state->loadPanelInfo();
        // The cache is shown first; an update notice cached by another version is not.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_state->loginMessage()->title, QStringLiteral("Cached"));
        QVERIFY(m_state->manualHost());
        QVERIFY(!m_state->update());
        // A task can only be moved, not copied. From here on the event loop runs and the
        // provider's answer can arrive.
        awaitTask(std::move(task));
        QCOMPARE(m_state->loginMessage()->title, QStringLiteral("Fresh"));
        // The cache said true and the new configuration does not mention it, so it falls back to
        // false: a new answer replaces the cached information as a whole.
        QVERIFY(!m_state->manualHost());
        QVERIFY(m_state->matches());
        QCOMPARE(m_state->update()->title, QStringLiteral("New"));
        const Json stored = Json::parse(m_prefs.getString("panelInfo")->toUtf8());
        // The notice is stored together with the running version, which is what decides at the
        // next start whether it may be shown from the cache.
        QCOMPARE(stored[u"updateFor"].string(), QStringLiteral("1.0.3"));
        QCOMPARE(stored[u"update"][u"mode"].string(), QStringLiteral("optional"));
    }

    // Each row lists the reseller's hosts in order. The failure column is compared with
    // XtreamException::kind().
    void codeSignIn_data()
    {
        QTest::addColumn<QStringList>("hosts");  // "live", "dead", "refuses"
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("failure");  // empty: signed in on the "live" host

        QTest::newRow("only the second answers") << QStringList{"dead", "live", "dead"} << "shop" << "";
        QTest::newRow("all refuse") << QStringList{"refuses", "refuses", "refuses"} << "shop" << "invalidLogin";
        // A refused login outweighs unreachable hosts: the user has to learn that the password is
        // wrong, not that the connection failed. Only when no host answers is it a
        // connectionError.
        QTest::newRow("one refuses, others down") << QStringList{"dead", "refuses", "dead"} << "shop" << "invalidLogin";
        QTest::newRow("none reachable") << QStringList{"dead", "dead"} << "shop" << "connectionError";
        QTest::newRow("no hosts") << QStringList{} << "shop" << "connectionError";
        // A working host does not help here: the missing code is reported by its own kind.
        QTest::newRow("empty code") << QStringList{"live"} << "" << "codeRequired";
        // The provider is told only about the code "shop".
        QTest::newRow("unknown code") << QStringList{"live"} << "nope" << "codeInvalid";
    }
    // Builds one reseller, number 6, from the row's hosts, signs in with its code and checks
    // either the resulting account or the kind of the exception.
    void codeSignIn()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, code);
        QFETCH(QString, failure);

        QJsonArray hostList;
        int liveId = 0;
        QList<TestHttpServer*> tried;  // the down hosts before the first that answers, with their backups
        for (int i = 0; i < hosts.size(); ++i) {
            // Every host gets a backup that answers 503, so a backup can never be the reason for a
            // successful sign-in.
            TestHttpServer* backup = failingServer();
            TestHttpServer* down = hosts[i] == "dead" ? failingServer() : nullptr;
            // "refuses": the live server under another name, where the test signs in with a wrong password.
            const QString url = down ? down->baseUrl()
                              : hosts[i] == "refuses" ? server().replace("127.0.0.1", "localhost")
                                                      : server();
            // For "dead, live, dead" this records the first host and its backup. The third host
            // comes after the one that answers, so the test demands nothing of it.
            if (down && !hosts.mid(0, i).contains("live") && !hosts.mid(0, i).contains("refuses"))
                tried << down << backup;
            // Ids start at 10: a live host in second place (i = 1) gets 11, which the account must
            // carry later as its dnsId.
            if (hosts[i] == "live")
                liveId = 10 + i;
            hostList.append(QJsonObject{{"id", 10 + i}, {"url", url}, {"backups", QJsonArray{backup->baseUrl()}}});
        }
        control({{"resellers", QJsonObject{{"6", QJsonObject{{"status", "ok"}, {"support", "+6"}, {"hosts", hostList}}}}},
                 {"codes", QJsonObject{{"shop", 6}}}});
        // The "refuses" hosts lead to the same provider, which accepts "demo", so the refusal has
        // to come from the password.
        const QString password = hosts.contains("refuses") ? QStringLiteral("wrong") : QStringLiteral("demo");
        // Only "shop" leads to the hosts, so other codes have nothing to check. QVERIFY2 leaves
        // just this lambda when it fails; the failure is still recorded for the test.
        const auto checkTried = [&] {
            if (code != QLatin1String("shop"))
                return;
            for (TestHttpServer* host : tried)
                QVERIFY2(host->requestCount(QStringLiteral("/player_api.php")) > 0, qPrintable(host->baseUrl()));
        };
        try {
            awaitTask(m_state->loginWithCode("demo", password, code, QString()));
            // Reached only when nothing was thrown, so a row that names a failure must fail here.
            QVERIFY2(failure.isEmpty(), "signed in");
            checkTried();
        } catch (const XtreamException& error) {
            checkTried();
            QCOMPARE(error.kind(), failure);
            // A failed sign-in must not leave a half-made account behind.
            QVERIFY(m_state->accounts().isEmpty());
            return;
        }
        const Account account = m_state->current().value();
        QCOMPARE(account.server(), server());
        QCOMPARE(account.dnsId(), std::optional<qint64>(liveId));
        QCOMPARE(account.rid(), std::optional<qint64>(6));
        // No name was passed, so the account is called after the user name.
        QCOMPARE(account.name(), QStringLiteral("demo"));
        QCOMPARE(account.backups().size(), 1);
        // Signing in with a code makes it the user's own playlist, not an assigned one, even
        // though the panel supplied the host.
        QVERIFY(!account.fromPanel());
        QVERIFY(!m_state->isStopped(6));
        QCOMPARE(m_state->resellers().value(6).status, QStringLiteral("ok"));
        QCOMPARE(m_state->supportNumber(), QStringLiteral("+6"));
    }

    // panel.conf sets how often the assignment check runs; anything but a whole number of
    // seconds from 1 to a day keeps the minute.
    void syncIntervalFromTheConfigurationFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("not set") << QByteArray() << 60000;
        QTest::newRow("one second") << QByteArray("sync_interval_s = 1") << 1000;
        QTest::newRow("upper case, no blanks") << QByteArray("SYNC_INTERVAL_S=2") << 2000;
        QTest::newRow("zero") << QByteArray("sync_interval_s = 0") << 60000;
        QTest::newRow("negative") << QByteArray("sync_interval_s = -3") << 60000;
        QTest::newRow("not a number") << QByteArray("sync_interval_s = soon") << 60000;
        QTest::newRow("a fraction") << QByteArray("sync_interval_s = 2.5") << 60000;
        // A day is 24 * 3600 = 86400 seconds, so this is the first value beyond the range.
        QTest::newRow("over a day") << QByteArray("sync_interval_s = 86401") << 60000;
        QTest::newRow("commented out") << QByteArray("# sync_interval_s = 1") << 60000;
    }
    // Points XDG_CONFIG_HOME at a temporary directory holding its own panel.conf, reloads the
    // configuration, and checks the interval first in Config and then on the running timer.
    void syncIntervalFromTheConfigurationFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, intervalMs);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QVERIFY(QDir().mkpath(config.filePath("corvel-player")));
        QFile conf(config.filePath("corvel-player/panel.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("urls = " + server().toUtf8() + "\nkey = " + PanelKey.toUtf8() + "\n" + line + "\n");
        // Closing writes out the buffered text; reloadPanel() might otherwise read an incomplete
        // file.
        conf.close();
        // An unset variable and an empty one both read as an empty array, so whether it was set is
        // remembered separately.
        const bool hadHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        // Runs on every way out, also when a failing check returns early. The variable is restored
        // before the reload, so the interval of this row is dropped, and setPanel() then points
        // back to the provider.
        const auto restore = qScopeGuard([&] {
            if (hadHome)
                qputenv("XDG_CONFIG_HOME", home);
            else
                qunsetenv("XDG_CONFIG_HOME");
            Config::reloadPanel();
            Config::setPanel({m_provider->base()}, PanelKey);
        });
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        Config::reloadPanel();
        QCOMPARE(Config::panelSyncIntervalMs(), intervalMs);

        // The synchronisation's periodic check runs at that interval.
        Config::setPanel({m_provider->base()}, PanelKey);
        awaitTask(m_state->syncWithPanel());
        QVERIFY(m_state->syncTimer());
        QCOMPARE(m_state->syncTimer()->interval(), intervalMs);
        // Waiting for a tick of the default interval would take a minute per row, so only the
        // short ones are watched. The count is taken after the first synchronisation, and the time
        // allowed is ten intervals: 10 s for 1000 ms.
        if (intervalMs < 60000) {
            const qsizetype checks = panelRequests("device").size();
            QTRY_VERIFY_WITH_TIMEOUT(panelRequests("device").size() > checks, intervalMs * 10);
        }
    }

    // Goes through the steps that would otherwise contact the panel: synchronising, checking the
    // assignment, loading its information, signing in and removing an account.
    void noPanelRequestsNothing()
    {
        Config::setPanel({}, QString());
        const int before = int(m_provider->requests().size());
        QVERIFY(!awaitTask(m_state->syncWithPanel()));
        QVERIFY(!awaitTask(m_state->applyAssigned()));
        awaitTask(m_state->loadPanelInfo());
        awaitTask(m_state->login(Account(QStringLiteral("own"), QStringLiteral("Mine"), server(), QStringLiteral("demo"),
                                         QStringLiteral("demo"), std::nullopt, false, std::nullopt, QString(),
                                         {deadServer()})));
        awaitTask(m_state->remove(m_state->current().value()));
        QVERIFY(!m_state->syncTimer());
        // A request of our own after all that: once it is in the log, anything sent before it
        // had every chance to be there too.
        control({});
        const auto markerLogged = [&] {
            const QList<QJsonObject> log = m_provider->requests().mid(before);
            return std::any_of(log.cbegin(), log.cend(),
                               [](const QJsonObject& r) { return r.value("path").toString() == "/__panel"; });
        };
        // The log may lag behind the answer to control(), so the marker is awaited before the
        // entries are judged.
        QTRY_VERIFY(markerLogged());
        // Sign-ins to the Xtream server and the marker itself may be in the log; only the panel's
        // own path is forbidden.
        for (const QJsonObject& r : m_provider->requests().mid(before))
            QVERIFY2(r.value("path").toString() != QLatin1String("/api.php"), "a panel request was sent");
    }
};

// Runs the tests with a QCoreApplication: network and timers get their event loop, and no display
// is needed.
QTEST_GUILESS_MAIN(TestPanelSync)
#include "tst_panel_sync.moc"
