// AppState: playlists, start-up restore, sign-in, removal, the identity check and the
// library of the current playlist, against real HTTP servers on loopback.
#include "fake_device_info.h"
#include "await_task.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "services/app_state.h"
#include "services/xtream_api.h"
#include "services/xtream_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// An Xtream server that accepts user/pass and answers the sign-in with this status; with a
// gate, each answer waits for server.release(gate).
void serveSignIn(TestHttpServer& server, const QString& status = QStringLiteral("Active"), const QString& gate = {})
{
    // The lambda takes status and gate by value because it runs on later requests, after
    // serveSignIn() has returned. Other credentials get "auth":0, which the client reports as
    // invalidLogin. A test that wants another answer later calls clearRoutes() and then
    // serveSignIn() again.
    server.route(QStringLiteral("/player_api.php"), [status, gate](const TestHttpServer::Request& r) {
        if (r.queryValue(QStringLiteral("username")) != QLatin1String("user")
            || r.queryValue(QStringLiteral("password")) != QLatin1String("pass"))
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":0}}").heldBy(gate);
        // The status is pasted into the JSON without escaping, so a value with a quote or a
        // backslash would break the body. Numbers are sent as strings here, and sign-in has to
        // accept them in that form.
        const QByteArray body = "{\"user_info\":{\"auth\":1,\"status\":\"" + status.toUtf8()
                                + "\",\"exp_date\":\"1893456000\",\"max_connections\":\"2\",\"active_cons\":\"0\",\"is_trial\":\"0\"}}";
        return TestHttpServer::Response::json(body).heldBy(gate);
    });
}

// The user name is fixed to the one serveSignIn() accepts, and the default password matches too. A
// test that wants a refused sign-in therefore has to pass a different password.
Account account(const QString& id, const QString& server, const QString& password = QStringLiteral("pass"),
                QStringList backups = {})
{
    return Account(id, QStringLiteral("Playlist ") + id, server, QStringLiteral("user"), password, std::nullopt,
                   false, std::nullopt, QString(), std::move(backups));
}

QString deadServer()
{
    // A port that was just free: connections to it are refused.
    TestHttpServer probe;
    // The address is read while the probe still listens. Returning destroys the probe and frees
    // its port, which is what makes later connections fail.
    const QString url = probe.baseUrl();
    return url;
}

Category category(const QString& id, const QString& name)
{
    return Category(id, name);
}

// Reduces categories to their ids in list order, so that one QCOMPARE checks both membership and
// order and names the first id that differs.
QStringList idsOf(const QList<Category>& categories)
{
    QStringList ids;
    for (const Category& c : categories)
        ids.append(c.id());
    return ids;
}

// Does the same for saved items. A key joins kind and id, so movie(2) appears as "movie:2", the
// form that saveProgress() and progressOf() take as well.
QStringList keysOf(const QList<SavedItem>& items)
{
    QStringList keys;
    for (const SavedItem& item : items)
        keys.append(item.key());
    return keys;
}

// Builds a distinct item per number: movie(7) has the key "movie:7" and the name "Movie 7".
// Calling it twice with one number gives items that the favourites and the recents treat as the
// same entry.
SavedItem movie(int i)
{
    return SavedItem(QStringLiteral("movie"), QString::number(i), QStringLiteral("Movie %1").arg(i), QString(), {});
}

} // namespace

// Runs AppState on in-memory stores that belong to the fixture and not to the state. A restart is
// therefore played by building a second AppState on the same members: what it knows must have come
// through m_prefs or m_credentials. The usual path is serveSignIn(), loadedState(), login(), then
// the action under test and a look at both the state and the raw stored values.
class TestAppState : public QObject
{
    Q_OBJECT

    MemoryPreferences m_prefs;
    // Holds the secret of a playlist under the playlist's id, apart from m_prefs. Tests look into
    // both stores to see on which side a value ended up.
    MemoryCredentialStore m_credentials;
    FakeDeviceInfo m_device{QStringLiteral("machine-1")};

    // The state gets plain pointers to the fixture's members, so it must not outlive them; the
    // tests keep it in a local unique_ptr. The timeouts are set before load() or login() can send
    // a request, so a server that does not answer costs a test seconds at most.
    std::unique_ptr<AppState> makeState()
    {
        auto state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        state->setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        return state;
    }

    // Waits until load() has finished, so a test may inspect the state at once. Preferences that a
    // test wants restored must be written before this call, because load() reads them here.
    std::unique_ptr<AppState> loadedState()
    {
        auto state = makeState();
        awaitTask(state->load());
        return state;
    }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // row sees the playlists of the row before. Assigning a new MemoryCredentialStore empties the
    // store but leaves the object at the same address.
    void init()
    {
        m_prefs.clear();
        m_credentials = MemoryCredentialStore();
    }

    // --- sign-in and restart ---------------------------------------------------------

    void loginStoresPlaylistAndPasswordApartAndSurvivesRestart()
    {
        TestHttpServer server;
        serveSignIn(server);
        {
            // The inner scope destroys the first state before the stores are read and the second
            // state is built, so nothing can be carried over in memory.
            auto state = loadedState();
            // The spy is attached after loading and before login(), so the expected count of 1
            // covers the sign-in alone: one login must announce the new current playlist once, not
            // once per internal step.
            QSignalSpy changed(state->accountStore(), &AccountStore::currentChanged);
            awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
            QCOMPARE(changed.count(), 1);
            QVERIFY(state->current());
            QCOMPARE(state->userInfo()->status(), QStringLiteral("Active"));
        }
        const QString stored = *m_prefs.getString(QStringLiteral("accounts"));
        // Looking for "pass" also rules out a "password" key, since the key contains the same
        // letters. Neither the value nor an empty field for it may be left in the stored list.
        QVERIFY(!stored.contains(QStringLiteral("pass")));
        QCOMPARE(m_credentials.secret(QStringLiteral("1")), QStringLiteral("pass"));
        QCOMPARE(*m_prefs.getString(QStringLiteral("currentAccount")), QStringLiteral("1"));
        QVERIFY(m_prefs.contains(QStringLiteral("userInfo_1")));

        auto restarted = loadedState();
        QVERIFY(restarted->current());
        // The list in the preferences holds no password, so load() has to join the account with
        // its secret from m_credentials. Without that, the client built for the restored playlist
        // would be refused by the server.
        QCOMPARE(restarted->current()->password(), QStringLiteral("pass"));
        QVERIFY(restarted->api());
        QCOMPARE(restarted->userInfo()->status(), QStringLiteral("Active"));
        QVERIFY(awaitTask(restarted->currentWorks()));
    }

    // Both rows sign in with a wrong password. In the second row nothing listens at the address,
    // so the refused connection decides the kind before a server could judge the password.
    void loginFailureChangesNothing_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << true << QStringLiteral("invalidLogin");
        QTest::newRow("server down") << false << QStringLiteral("connectionError");
    }

    void loginFailureChangesNothing()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, kind);
        TestHttpServer server;
        serveSignIn(server);
        const QString url = reachable ? server.baseUrl() : deadServer();
        auto state = loadedState();
        // Stays empty if login() returns normally, so a missing exception fails the comparison
        // with the expected kind. awaitTask() passes the exception of the task on to the caller,
        // which is why an ordinary try block is enough.
        QString raised;
        try {
            awaitTask(state->login(account(QStringLiteral("1"), url, QStringLiteral("wrong"))));
        } catch (const XtreamException& e) {
            raised = e.kind();
        }
        QCOMPARE(raised, kind);
        // A failed sign-in must leave no half-made playlist: no entry in the list, no current id
        // and no secret in the credential store.
        QVERIFY(state->accounts().isEmpty());
        QVERIFY(!state->currentId());
        QVERIFY(m_prefs.keys().filter(QStringLiteral("account")).isEmpty());
        QVERIFY(m_credentials.ids().isEmpty());
    }

    // An id identifies a playlist, so signing in again under "a" replaces the entry instead of
    // adding a second one. The replaced entry goes to the end: a, b, c becomes b, c, a, and the
    // renamed playlist is the current one.
    void loginWithExistingIdReplacesAndMovesToEnd()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            awaitTask(state->login(account(id, server.baseUrl())));
        Account renamed(QStringLiteral("a"), QStringLiteral("Renamed"), server.baseUrl(), QStringLiteral("user"),
                        QStringLiteral("pass"));
        awaitTask(state->login(renamed));
        QStringList order;
        for (const Account& a : state->accounts())
            order.append(a.id());
        QCOMPARE(order, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
        QCOMPARE(state->current()->name(), QStringLiteral("Renamed"));
    }

    // The home server answers 503, so login() goes on to the backup address. The account then
    // works with the backup as server() and remembers the home address as primary(); both have to
    // survive a restart, or the original address would be lost.
    void loginThroughBackupKeepsHomeAsPrimary()
    {
        TestHttpServer backup;
        serveSignIn(backup);
        TestHttpServer failing;
        failing.route(QStringLiteral("/player_api.php"), TestHttpServer::Response::withStatus(503));
        const QString home = failing.baseUrl();
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), home, QStringLiteral("pass"), {backup.baseUrl()})));
        // The home server is asked exactly once: a 503 leads straight to the backup without a
        // second try.
        QCOMPARE(failing.requestCount(), 1);
        QCOMPARE(state->current()->server(), backup.baseUrl());
        QCOMPARE(state->current()->primary(), home);

        auto restarted = loadedState();
        QCOMPARE(restarted->current()->server(), backup.baseUrl());
        QCOMPARE(restarted->current()->primary(), home);
    }

    // Here the home server works at sign-in and fails afterwards, so the change of server happens
    // inside refreshUserInfo(). The new address must reach the account list and the preferences,
    // not just the client that made the request.
    void failoverDuringRefreshIsStored()
    {
        TestHttpServer home;
        serveSignIn(home);
        TestHttpServer backup;
        serveSignIn(backup);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), home.baseUrl(), QStringLiteral("pass"), {backup.baseUrl()})));
        home.route(QStringLiteral("/player_api.php"), TestHttpServer::Response::withStatus(503));
        // Counted after the route was changed and before the refresh, so the check below sees one
        // request to the failing home server, however many the sign-in needed.
        const int homeAsked = home.requestCount();
        awaitTask(state->refreshUserInfo());
        QCOMPARE(home.requestCount(), homeAsked + 1);
        QCOMPARE(state->accounts().first().server(), backup.baseUrl());
        // Polls instead of checking once, because the list may be written after the refresh task
        // has ended. The "primary" field in the stored text shows that the home address was saved
        // next to the backup.
        QTRY_VERIFY(m_prefs.getString(QStringLiteral("accounts"))->contains(QStringLiteral("\"primary\"")));
    }

    // --- stored data -------------------------------------------------------------------

    void currentAccountNamingNoPlaylistGivesNoCurrent()
    {
        TestHttpServer server;
        serveSignIn(server);
        {
            auto state = loadedState();
            awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        }
        // Points the stored id at a playlist that does not exist. Loading does not fall back to
        // the first playlist, as remove() does: the list keeps its one entry, there is no client,
        // and currentWorks() gives false instead of failing.
        m_prefs.setString(QStringLiteral("currentAccount"), QStringLiteral("gone"));
        auto state = loadedState();
        QCOMPARE(state->accounts().size(), 1);
        QVERIFY(!state->current());
        QVERIFY(!state->api());
        QVERIFY(!awaitTask(state->currentWorks()));
    }

    // The first row is cut off in the middle and cannot be parsed. The second is valid JSON of the
    // wrong shape, an object where a list is expected, and must be treated the same way.
    void unreadableStoredDataIsKeptAsideAndTreatedAsAbsent_data()
    {
        QTest::addColumn<QString>("accounts");
        QTest::newRow("not json") << QStringLiteral("[{\"id\":");
        QTest::newRow("not an array") << QStringLiteral("{\"id\":\"1\"}");
    }

    void unreadableStoredDataIsKeptAsideAndTreatedAsAbsent()
    {
        QFETCH(QString, accounts);
        m_prefs.setString(QStringLiteral("accounts"), accounts);
        m_prefs.setString(QStringLiteral("currentAccount"), QStringLiteral("1"));
        auto state = loadedState();
        QVERIFY(state->accounts().isEmpty());
        QVERIFY(!state->current());
        // The original text is kept character for character under a second key, so a later save of
        // the now empty list does not destroy the only copy.
        QCOMPARE(*m_prefs.getString(QStringLiteral("accounts.unreadable")), accounts);
    }

    // Damage in the data that belongs to one playlist must not cost the playlist itself. The
    // account loads and becomes current although its user info and favourites cannot be parsed and
    // no password exists for it in either store; the damaged parts read as absent or empty.
    void unreadableUserInfoIsIgnored()
    {
        m_prefs.setString(QStringLiteral("accounts"),
                          QString::fromUtf8("[{\"id\":\"1\",\"name\":\"n\",\"server\":\"http://127.0.0.1:1\",\"username\":\"u\"}]"));
        m_prefs.setString(QStringLiteral("currentAccount"), QStringLiteral("1"));
        m_prefs.setString(QStringLiteral("userInfo_1"), QStringLiteral("{oops"));
        m_prefs.setString(QStringLiteral("favorites_1"), QStringLiteral("not json"));
        auto state = loadedState();
        QVERIFY(state->current());
        QVERIFY(!state->userInfo());
        QVERIFY(state->favorites().isEmpty());
    }

    // Lists that still carry the password inside the account must keep working. load() accepts it
    // from there, and the next saveAccounts() writes the list without the field and puts the
    // secret into the credential store.
    void legacyPasswordInAccountsMovesToCredentialStore()
    {
        TestHttpServer server;
        serveSignIn(server);
        m_prefs.setString(QStringLiteral("accounts"),
                          QString::fromUtf8("[{\"id\":\"1\",\"name\":\"n\",\"server\":\"%1\",\"username\":\"user\",\"password\":\"pass\"}]")
                              .arg(server.baseUrl()));
        m_prefs.setString(QStringLiteral("currentAccount"), QStringLiteral("1"));
        auto state = loadedState();
        QCOMPARE(state->current()->password(), QStringLiteral("pass"));
        awaitTask(state->saveAccounts());
        QVERIFY(!m_prefs.getString(QStringLiteral("accounts"))->contains(QStringLiteral("password")));
        QCOMPARE(m_credentials.secret(QStringLiteral("1")), QStringLiteral("pass"));
    }

    // The address of an M3U list can carry a token, so it is handled as the secret of its
    // playlist: it is absent from the stored list and kept in m_credentials under the id, where an
    // Xtream playlist keeps its password.
    void m3uListAddressIsKeptLikeAPassword()
    {
        const QString list = QStringLiteral("https://lists.example/get?token=s3cr3t");
        const Account m3u({.id = QStringLiteral("2"), .name = QStringLiteral("List"), .kind = Account::Kind::M3u,
                           .listAddress = list, .refreshHours = 6});
        {
            auto state = loadedState();
            // Sets the list directly, since the test is about storage and needs no sign-in.
            // saveAccounts() then has to split both kinds of account between the two stores.
            state->accountStore()->setAccounts({account(QStringLiteral("1"), QStringLiteral("http://x.tv")), m3u});
            awaitTask(state->saveAccounts());
            state->activateAccount(state->accounts().first());
            // An Xtream playlist: its source is its client.
            QVERIFY(state->api());
            // Both pointers are brought to the same base type so that the comparison is about
            // identity: source() must hand out the very client that api() returns, not a second
            // one.
            QCOMPARE(state->source(), std::static_pointer_cast<CatalogSource>(state->api()));
        }
        const QString stored = *m_prefs.getString(QStringLiteral("accounts"));
        QVERIFY(!stored.contains(QStringLiteral("s3cr3t")));
        QVERIFY(stored.contains(QStringLiteral("\"kind\":\"m3u\"")));
        QCOMPARE(m_credentials.secret(QStringLiteral("2")), list);
        QCOMPARE(m_credentials.secret(QStringLiteral("1")), QStringLiteral("pass"));

        // Makes the M3U playlist current for the next start. The first state had activated the
        // Xtream one.
        m_prefs.setString(QStringLiteral("currentAccount"), QStringLiteral("2"));
        auto restarted = loadedState();
        QCOMPARE(restarted->accounts().size(), 2);
        QCOMPARE(restarted->accounts().first().kind(), Account::Kind::Xtream);
        QCOMPARE(restarted->accounts().first().password(), QStringLiteral("pass"));
        QVERIFY(restarted->current());
        // Compares the whole account, so the list address joined in from the credential store and
        // the refresh interval must both have come back unchanged.
        QCOMPARE(*restarted->current(), m3u);
        // What only Xtream has is absent for a playlist of another kind.
        QVERIFY(!restarted->api());
        QVERIFY(!restarted->userInfo());
    }

    // --- removal -----------------------------------------------------------------------

    void removingCurrentMakesFirstRemainingCurrent()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            awaitTask(state->login(account(id, server.baseUrl())));
        // Gives c some data of its own, so the checks after the removal can show that it is
        // deleted. The key exists right after the call, without waiting for a task.
        state->toggleFavorite(movie(1));
        QVERIFY(m_prefs.contains(QStringLiteral("favorites_c")));

        awaitTask(state->remove(*state->current()));
        QCOMPARE(*state->currentId(), QStringLiteral("a"));
        QCOMPARE(*m_prefs.getString(QStringLiteral("currentAccount")), QStringLiteral("a"));
        QVERIFY(!m_prefs.contains(QStringLiteral("favorites_c")));
        QVERIFY(!m_prefs.contains(QStringLiteral("userInfo_c")));
        QVERIFY(!m_credentials.contains(QStringLiteral("c")));
        // The favourites now belong to a, which has none. An item left here would mean that c's
        // list stayed in memory after the switch.
        QVERIFY(state->favorites().isEmpty());
    }

    // With nothing left to select, the currentAccount key is removed, while the account list stays
    // as an empty array. A later start thus finds readable data with no playlists in it.
    void removingLastPlaylistLeavesNoCurrent()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("a"), server.baseUrl())));
        awaitTask(state->remove(*state->current()));
        QVERIFY(!state->currentId());
        QVERIFY(!state->api());
        QVERIFY(!m_prefs.contains(QStringLiteral("currentAccount")));
        QCOMPARE(*m_prefs.getString(QStringLiteral("accounts")), QStringLiteral("[]"));
    }

    // --- the identity check ------------------------------------------------------------

    void resultOfReplacedClientIsDropped()
    {
        TestHttpServer slow;
        serveSignIn(slow, QStringLiteral("Active"));
        TestHttpServer other;
        serveSignIn(other, QStringLiteral("Active"));
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("b"), other.baseUrl())));
        awaitTask(state->login(account(QStringLiteral("a"), slow.baseUrl())));

        slow.clearRoutes();
        // From here on a's server reports "Expired" and holds the answer back. The differing
        // status is what would betray a late result written into b's user info.
        serveSignIn(slow, QStringLiteral("Expired"), QStringLiteral("late"));
        auto refresh = state->refreshUserInfo();      // on a's client, answered late
        // Waits until the request has really reached the server. Without this the switch could
        // come before the request, and the test would pass without an answer ever being late.
        QVERIFY(slow.waitForHeld(QStringLiteral("late")));
        awaitTask(state->switchTo(state->accounts().first()));  // b becomes current
        slow.release(QStringLiteral("late"));
        // The task is awaited to its end before the checks, so the late answer has had its chance
        // to do harm. It must end without an exception, although its client is no longer the
        // current one.
        awaitTask(std::move(refresh));
        QCOMPARE(*state->currentId(), QStringLiteral("b"));
        QCOMPARE(state->userInfo()->status(), QStringLiteral("Active"));
    }

    // A playlist fails on a definite refusal: an expired status or rejected credentials. An empty
    // status counts as working, and so does a server that cannot be reached, where login() would
    // raise connectionError.
    void currentWorks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("works");
        QTest::newRow("active") << QStringLiteral("Active") << true << QStringLiteral("pass") << true;
        QTest::newRow("empty status") << QString() << true << QStringLiteral("pass") << true;
        QTest::newRow("expired") << QStringLiteral("Expired") << true << QStringLiteral("pass") << false;
        QTest::newRow("wrong password") << QStringLiteral("Active") << true << QStringLiteral("x") << false;
        QTest::newRow("unreachable, no panel") << QStringLiteral("Active") << false << QStringLiteral("pass") << true;
    }

    void currentWorks()
    {
        QFETCH(QString, status);
        QFETCH(bool, reachable);
        QFETCH(QString, password);
        QFETCH(bool, works);
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        // Signs in with good data first, so the stored user info says "Active" in each row. The
        // "expired" row can give false only if currentWorks() goes by the server's new answer and
        // not by that stored status.
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        // The stored playlist now has other credentials or a server that went away.
        Account changed(QStringLiteral("1"), QStringLiteral("n"), reachable ? server.baseUrl() : deadServer(),
                        QStringLiteral("user"), password);
        server.clearRoutes();
        serveSignIn(server, status);
        // The changed account keeps the id "1". switchTo() accepts it even with a wrong password
        // or an unreachable server; finding that out is left to currentWorks().
        awaitTask(state->switchTo(changed));
        QCOMPARE(awaitTask(state->currentWorks()), works);
    }

    // --- library -----------------------------------------------------------------------

    void toggleFavoriteTwice()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        state->toggleFavorite(movie(1));
        state->toggleFavorite(movie(2));
        QCOMPARE(keysOf(state->favorites()), (QStringList{QStringLiteral("movie:2"), QStringLiteral("movie:1")}));
        state->toggleFavorite(movie(1));
        state->toggleFavorite(movie(1));
        QCOMPARE(keysOf(state->favorites()), (QStringList{QStringLiteral("movie:1"), QStringLiteral("movie:2")}));
        QVERIFY(state->isFavorite(QStringLiteral("movie"), QStringLiteral("2")));

        auto restarted = loadedState();
        QCOMPARE(keysOf(restarted->favorites()), keysOf(state->favorites()));
    }

    // The limit counts per kind. The channel is the oldest of 42 entries, yet it stays, while
    // movie 1 is pushed out by movie 41; the remaining movies run from 41 down to 2.
    void recentsKeepFortyPerKind()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        state->addRecent(SavedItem(QStringLiteral("live"), QStringLiteral("ch"), QStringLiteral("Channel"), {}, {}));
        for (int i = 1; i <= 41; ++i)
            state->addRecent(movie(i));
        QCOMPARE(state->recentOf(QStringLiteral("movie")).size(), 40);
        QCOMPARE(state->recentOf(QStringLiteral("movie")).first().id(), QStringLiteral("41"));
        QCOMPARE(state->recentOf(QStringLiteral("movie")).last().id(), QStringLiteral("2"));
        QCOMPARE(state->recentOf(QStringLiteral("live")).size(), 1);
        // There are 41 recents at this point, 40 movies and one channel, and recentLibrary() cuts
        // them to 12.
        QCOMPARE(state->recentLibrary().size(), 12);

        state->addRecent(movie(30));  // watched again: moves to the front, no duplicate
        QCOMPARE(state->recents().first().id(), QStringLiteral("30"));
        QCOMPARE(state->recentOf(QStringLiteral("movie")).size(), 40);
    }

    // What matters near the end is the time left, not the share watched: 95 of 100 minutes leaves
    // 300 s and is kept, while 550 of 600 s is a smaller share but leaves 50 s and is dropped.
    // With 60 s left a position is dropped, with 70 s it is kept. Ten seconds after the start is
    // too early to store.
    void saveProgress_data()
    {
        QTest::addColumn<qint64>("positionS");
        QTest::addColumn<qint64>("durationS");
        QTest::addColumn<bool>("stored");
        QTest::newRow("movie at 95 of 100 min") << qint64(95 * 60) << qint64(100 * 60) << true;
        QTest::newRow("movie at 99 of 100 min") << qint64(99 * 60) << qint64(100 * 60) << false;
        QTest::newRow("movie at 10 s") << qint64(10) << qint64(100 * 60) << false;
        QTest::newRow("episode at 9:10 of 10:00") << qint64(550) << qint64(600) << false;
        QTest::newRow("episode at 8:50 of 10:00") << qint64(530) << qint64(600) << true;
        QTest::newRow("no duration") << qint64(530) << qint64(0) << false;
    }

    void saveProgress()
    {
        QFETCH(qint64, positionS);
        QFETCH(qint64, durationS);
        QFETCH(bool, stored);
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        // This first position is itself stored. A row that expects nothing therefore shows that
        // the second call deleted the existing entry, not merely that it wrote none.
        state->saveProgress(QStringLiteral("movie:7"), 60s, 6000s);  // an earlier position
        state->saveProgress(QStringLiteral("movie:7"), std::chrono::seconds(positionS), std::chrono::seconds(durationS));
        const std::optional<Progress> p = state->progressOf(QStringLiteral("movie:7"));
        // Without a duration the time left cannot be worked out, so the call changes nothing and
        // the 60 s from before remain, read back as 60000 ms. The row ends here because the entry
        // exists although "stored" is false.
        if (durationS == 0) {
            QCOMPARE(p->positionMs(), 60000);  // ignored: the earlier entry stays
            return;
        }
        QCOMPARE(p.has_value(), stored);
        if (stored)
            QCOMPARE(p->positionMs(), positionS * 1000);
        auto restarted = loadedState();
        QCOMPARE(restarted->progressOf(QStringLiteral("movie:7")).has_value(), stored);
    }

    // Both movies are recent, but movie 2 has no saved position, so it is left out. The list joins
    // the recents with the progress entries by key.
    void continueWatchingNeedsAPosition()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        state->addRecent(movie(1));
        state->addRecent(movie(2));
        state->saveProgress(QStringLiteral("movie:1"), 600s, 6000s);
        QCOMPARE(keysOf(state->continueWatching(QStringLiteral("movie"))), QStringList{QStringLiteral("movie:1")});
    }

    // The default goes by the category name, without regard to case and also in Arabic. A digit
    // alone is not enough, as "Sports 1" shows.
    void hiddenByDefaultUntilAChoiceIsSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("XXX in capitals") << QStringLiteral("Movies XXX") << true;
        QTest::newRow("+18") << QStringLiteral("Night +18") << true;
        QTest::newRow("18+") << QStringLiteral("18+ Only") << true;
        QTest::newRow("adult") << QStringLiteral("ADULT zone") << true;
        QTest::newRow("arabic for adults") << QStringLiteral("أفلام للكبار") << true;
        QTest::newRow("children") << QStringLiteral("Kids") << false;
        QTest::newRow("sports") << QStringLiteral("Sports 1") << false;
    }

    void hiddenByDefaultUntilAChoiceIsSaved()
    {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        const Category subject = category(QStringLiteral("9"), name);
        const Category other = category(QStringLiteral("1"), QStringLiteral("News"));
        QCOMPARE(state->isHidden(QStringLiteral("live"), subject), hidden);
        // Saves a choice for one section: the categories on show and the ids to hide among them.
        // From then on the choice decides instead of the name, so the subject becomes visible even
        // with a name that is hidden by default, and "News" is hidden. The id "gone" is not among
        // the given categories and is not stored.
        state->setHidden(QStringLiteral("live"), {subject, other}, {QStringLiteral("1"), QStringLiteral("gone")});
        QVERIFY(!state->isHidden(QStringLiteral("live"), subject));
        QVERIFY(state->isHidden(QStringLiteral("live"), other));
        QCOMPARE(state->hidden().value(QStringLiteral("live")), QSet<QString>{QStringLiteral("1")});
        QCOMPARE(state->isHidden(QStringLiteral("movie"), subject), hidden);  // other sections keep the default
    }

    void categoryOrder()
    {
        TestHttpServer server;
        serveSignIn(server);
        auto state = loadedState();
        awaitTask(state->login(account(QStringLiteral("1"), server.baseUrl())));
        const QList<Category> shown{category("1", "A"), category("2", "B"), category("3", "C")};
        QVERIFY(!state->hasCustomOrder());
        // A target beyond the end is limited to the last place, so moving "1" to 99 in 1, 2, 3
        // gives 2, 3, 1.
        state->moveCategory(shown, QStringLiteral("1"), 99);
        QCOMPARE(idsOf(state->orderCategories(shown)), (QStringList{"2", "3", "1"}));
        // A category the stored order does not know comes after the ordered ones, in server order.
        const QList<Category> fromServer{category("4", "D"), category("1", "A"), category("2", "B"), category("3", "C")};
        QCOMPARE(idsOf(state->filterCategories(QStringLiteral("live"), fromServer)), (QStringList{"2", "3", "1", "4"}));
        // The custom order applies to the live section; movies keep the order the server sent.
        // None of these names is hidden by default, so the filter drops nothing here.
        QCOMPARE(idsOf(state->filterCategories(QStringLiteral("movie"), fromServer)), (QStringList{"4", "1", "2", "3"}));
        // An id that is not in the list leaves the stored order as it was.
        state->moveCategory(shown, QStringLiteral("missing"), 0);
        QCOMPARE(idsOf(state->orderCategories(shown)), (QStringList{"2", "3", "1"}));

        auto restarted = loadedState();
        QCOMPARE(idsOf(restarted->orderCategories(shown)), (QStringList{"2", "3", "1"}));
        // Forgets the stored order, so the categories come back in the order in which they are
        // passed in.
        restarted->resetOrder();
        QVERIFY(!restarted->hasCustomOrder());
        QCOMPARE(idsOf(restarted->orderCategories(shown)), (QStringList{"1", "2", "3"}));
    }
};

// Starts the tests with a QCoreApplication: the network code needs an event loop but no display.
// The .moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
