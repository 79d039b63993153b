// M3U playlists in the program's state, over lists served on loopback: adding one (stored,
// current, its catalogue there at once), the reader's failures storing nothing, an edit, a
// refresh that fails keeping the list shown, removal dropping the cached list, the next start
// reading the cached list, a playlist switched while its list loads, and the counts of
// categories when an entry is in several groups.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"

#include "services/browse/catalog_browser.h"
#include "services/m3u/m3u_source.h"
#include "services/xtream_exception.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the account state through whole playlist lifecycles and checks what is left in memory, in
// the preferences, in the list folder and in the server's request counts. Most tests sign in to
// this three-entry list first, then add, edit, refresh, switch or remove through the state and
// read the entries back from its current source. The entry counts asserted below depend on this
// text: three entries, two groups, with Sport Two in both groups.
const QByteArray kList = "#EXTM3U\n"
                         "#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",News One\nhttp://s.test/live/1.ts\n"
                         "#EXTINF:-1 group-title=\"Sport;News\",Sport Two\nhttp://s.test/live/2.ts\n"
                         "#EXTINF:-1 group-title=\"Sport\",Sport Three\nhttp://s.test/live/3.ts\n";

// Turns a thrown XtreamException into its kind, so a failure can be compared as a string. A task
// that succeeds gives a null string, which fails a comparison with an expected kind; other
// exception types pass through.
QString failureOf(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const XtreamException& e) {
        return e.kind();
    }
    return QString();
}

} // namespace

// The state, preferences, credentials and device used below come from SignedIn. The temporary
// directory and the server live as long as the test object, while init and cleanup renew the rest
// around each test.
class TestM3uPlaylists : public QObject, public SignedIn
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    QString m_lists;
    int m_case = 0;

    // The id also shapes the name, so "m1" becomes "List m1", which the edit test relies on.
    Account listAccount(const QString& id, const QString& address, int hours = 24) const
    {
        return Account({.id = id, .name = QStringLiteral("List ") + id, .kind = Account::Kind::M3u,
                        .listAddress = address, .refreshHours = hours});
    }

private slots:
    // Runs before each test function and each data row. The counter gives every run its own list
    // folder, so no cached list carries over, and the routes are set again because some tests
    // replace /list.m3u.
    void init()
    {
        m_lists = m_dir.filePath(QStringLiteral("lists%1").arg(++m_case));
        m_server.clearRoutes();
        m_server.route("/list.m3u", TestHttpServer::Response::text(kList, "audio/x-mpegurl"));
    }
    void cleanup() { reset(); }

    void addedListIsCurrentAndSurvivesARestart()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        QVERIFY(m_state->current());
        QCOMPARE(m_state->current()->kind(), Account::Kind::M3u);
        QVERIFY(!m_state->api());
        QVERIFY(!m_state->userInfo());
        QVERIFY(awaitTask(m_state->currentWorks()));
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 3);
        QVERIFY(QFile::exists(m_state->accountStore()->listFile("m1")));
        QVERIFY(m_state->listReadAt(*m_state->current()).isValid());
        // The address is a secret: the credential store holds it, the stored JSON does not.
        QVERIFY(!m_prefs.getString("accounts").value_or(QString()).contains("list.m3u"));

        // The next start reads the cached list: no download.
        const int asked = m_server.requestCount("/list.m3u");
        // A new state over the same preferences and credentials stands in for a restart. The
        // folder is set before load so that it looks where the first state wrote its list.
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->accountStore()->setListFolder(m_lists);
        awaitTask(m_state->load());
        QCOMPARE(m_state->current()->listAddress(), m_server.url("/list.m3u").toString());
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 3);
        QCOMPARE(m_server.requestCount("/list.m3u"), asked);
    }

    void failuresStoreNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");
        QTest::newRow("html") << QByteArray("<!DOCTYPE html><html><body>Login</body></html>") << 200 << "m3uHtml";
        QTest::newRow("json") << QByteArray("{\"user_info\":{\"auth\":0}}") << 200 << "m3uJson";
        QTest::newRow("empty") << QByteArray("#EXTM3U\n") << 200 << "m3uEmpty";
        // One complete entry isn't enough: the text stops inside the second #EXTINF line, with no
        // address after it, and the whole list is refused.
        QTest::newRow("truncated") << QByteArray("#EXTM3U\n#EXTINF:-1,One\nhttp://s.test/1\n#EXTINF:-1,Cut") << 200
                                   << "m3uTruncated";
        QTest::newRow("status") << QByteArray("no") << 404 << "m3uNetwork";
    }

    void failuresStoreNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, kind);
        m_server.route("/bad.m3u", status == 200 ? TestHttpServer::Response::text(body)
                                                 : TestHttpServer::Response::withStatus(status, body));
        // Stored accounts are cleared before the state loads, so the checks for an empty account
        // list and an absent "accounts" value start from nothing.
        m_prefs.clear();
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->accountStore()->setListFolder(m_lists);
        awaitTask(m_state->load());
        // Created after load, so it counts only signals that the failed add would send.
        QSignalSpy accounts(m_state->accountStore(), &AccountStore::accountsChanged);
        QCOMPARE(failureOf(m_state->addList(listAccount("x", m_server.url("/bad.m3u").toString()))), kind);
        QVERIFY(m_state->accounts().isEmpty());
        QVERIFY(!m_state->current());
        QCOMPARE(accounts.size(), 0);
        QVERIFY(!QFile::exists(m_state->accountStore()->listFile("x")));
        QVERIFY(!m_prefs.getString("accounts"));
    }

    // A local path that doesn't exist and a refused connection both end in the same kind as an
    // HTTP error status.
    void missingFileAndUnreachableServer()
    {
        m_prefs.clear();
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        m_state->accountStore()->setListFolder(m_lists);
        awaitTask(m_state->load());
        QCOMPARE(failureOf(m_state->addList(listAccount("f", m_dir.filePath("none.m3u")))), "m3uNetwork");
        QCOMPARE(failureOf(m_state->addList(listAccount("u", "http://127.0.0.1:1/list.m3u"))), "m3uNetwork");
        QVERIFY(m_state->accounts().isEmpty());
    }

    // An add with an id already in the store replaces that account instead of adding a second.
    // Only a changed address causes a read, and the new details are kept only if that read
    // succeeds.
    void editKeepsTheListOrReadsTheNewOne()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        const int asked = m_server.requestCount("/list.m3u");
        Account edited = listAccount("m1", m_server.url("/list.m3u").toString(), 6);
        awaitTask(m_state->addList(edited));
        QCOMPARE(m_server.requestCount("/list.m3u"), asked); // same address: nothing read
        QCOMPARE(m_state->accounts().size(), 1);
        QCOMPARE(m_state->current()->refreshHours(), 6);
        QCOMPARE(m_state->current()->name(), "List m1");

        // Another address that gives HTML: the playlist stays as it was.
        m_server.route("/page", TestHttpServer::Response::text("<html></html>", "text/html"));
        QCOMPARE(failureOf(m_state->addList(listAccount("m1", m_server.url("/page").toString()))), "m3uHtml");
        QCOMPARE(m_state->current()->listAddress(), m_server.url("/list.m3u").toString());
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 3);
    }

    // refreshList returns the failure's kind instead of throwing it, and an empty string on
    // success. The shared pointer taken first lets the test check that a failed refresh leaves the
    // very same source object in place.
    void failedRefreshKeepsTheListShown()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        const std::shared_ptr<CatalogSource> source = m_state->source();
        QCOMPARE(awaitTask(source->liveStreams()).size(), 3);
        m_server.route("/list.m3u", TestHttpServer::Response::text("<html>down</html>", "text/html"));
        QCOMPARE(awaitTask(m_state->refreshList(*m_state->current())), "m3uHtml");
        QCOMPARE(m_state->source(), source);
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 3);

        m_server.route("/list.m3u", TestHttpServer::Response::text(kList + "#EXTINF:-1,Four\nhttp://s.test/4\n"));
        // The spy starts after the failed refresh, so the single signal counted belongs to the
        // successful one.
        QSignalSpy accounts(m_state->accountStore(), &AccountStore::accountsChanged);
        QCOMPARE(awaitTask(m_state->refreshList(*m_state->current())), QString());
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 4);
        QCOMPARE(accounts.size(), 1); // the playlists screen shows the new read time
    }

    void removalDropsTheCachedList()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        // The path is taken while the account still exists, because the check after removal needs
        // it.
        const QString file = m_state->accountStore()->listFile("m1");
        QVERIFY(QFile::exists(file));
        awaitTask(m_state->remove(*m_state->current()));
        QVERIFY(!QFile::exists(file));
        QVERIFY(m_state->accounts().isEmpty());
        QVERIFY(!m_state->source());
    }

    void playlistSwitchedWhileItsListLoads()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        // A copy, since the current account changes when the slow one is activated.
        const Account first = *m_state->current();
        m_server.route("/slow.m3u", TestHttpServer::Response::text(kList).heldBy("slow"));
        // A second list whose first read is held: the store makes its source and starts reading.
        const Account slow = listAccount("s2", m_server.url("/slow.m3u").toString());
        // The accounts are set directly because addList reads the list before it finishes, and
        // this response is held back.
        m_state->accountStore()->setAccounts({first, slow});
        m_state->activateAccount(slow);
        // Without this wait the switch could happen before the download had begun, and the test
        // would miss the case it is for.
        QVERIFY(m_server.waitForHeld("slow"));
        // A screen's call waiting on that source.
        std::optional<qsizetype> seen;
        // The source is a by-value parameter, so the coroutine's frame shares ownership of it
        // across the co_await. The result goes out through a pointer to a local that outlives the
        // call.
        auto waiting = [](std::shared_ptr<CatalogSource> source, std::optional<qsizetype>* out) -> QCoro::Task<> {
            const QList<LiveStream> live = co_await source->liveStreams();
            *out = live.size();
        };
        // A weak pointer watches the source without keeping it alive.
        std::weak_ptr<CatalogSource> slowSource = m_state->source();
        QCoro::Task<> call = waiting(m_state->source(), &seen);
        // The user switches back: the store drops the loading source.
        awaitTask(m_state->switchTo(first));
        QCOMPARE(m_state->source()->sourceId(), "m1");
        // Released only after the switch, so the list arrives when the state has already moved to
        // the other source. The waiting call must still get its three entries.
        m_server.release("slow");
        QVERIFY(m_server.waitForSettled("slow"));
        awaitTask(std::move(call));
        QCOMPARE(seen, std::optional<qsizetype>(3));
        // The last owner may let go in a later turn of the event loop, so the check is retried
        // instead of made once.
        QTRY_VERIFY(slowSource.expired());
        QCOMPARE(awaitTask(m_state->source()->liveStreams()).size(), 3);
    }

    // The two categories add up to 4 while "all" gives 3, because Sport Two counts once in each of
    // its groups but only once in the total.
    void countsSeeEveryGroupOfAnEntry()
    {
        signInToList(m_server.url("/list.m3u").toString(), m_lists);
        CatalogBrowser<LiveStream> browser(m_state.get());
        const QList<Category> categories = awaitTask(browser.categories());
        QCOMPARE(categories.size(), 2);
        const std::optional<CategoryCounts> counts = awaitTask(browser.counts(CatalogBrowser<LiveStream>::idsOf(categories)));
        QVERIFY(counts);
        QCOMPARE(counts->value(categories[0].id()), 2); // News: News One and Sport Two
        QCOMPARE(counts->value(categories[1].id()), 2); // Sport: Sport Two and Sport Three
        QCOMPARE(counts->value("all"), 3);
        QCOMPARE(awaitTask(browser.categoryItems(categories[0].id())).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestM3uPlaylists)
#include "tst_m3u_playlists.moc"
