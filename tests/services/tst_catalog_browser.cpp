// The catalogue browser against a loopback Xtream server, without widgets: which categories
// and items each playlist shows (hidden and adult categories left out), the counts, the sort
// modes, filtering by name, the first matches for Search, and requests with no client; and
// the sorting and counting helpers it is made of.
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "services/app_state.h"
#include "services/browse/catalog_browser.h"
#include "services/browse/catalog_sort.h"
#include "services/xtream_exception.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The categories carry no adult flag, only names, so "Adult XXX" is the one detail that sets
// category 3 apart. Tests that make no choice of their own expect it to be hidden.
const char kMovieCategories[] = R"([)" R"({"category_id":"1","category_name":"Action"},)" R"({"category_id":"2","category_name":"Drama"},)" R"({"category_id":"3","category_name":"Adult XXX"}])";

// Server order: b, a, c, d, adult, orphan.
const char kMovies[] = R"([)" R"({"stream_id":11,"name":"Beta Strike","category_id":"1","rating":"7.5","added":"1700000300"},)" R"({"stream_id":12,"name":"alpha run","category_id":"1","rating":0,"added":"1700000100"},)" R"({"stream_id":21,"name":"Crying Game","category_id":"2","rating":"","added":"1700000400"},)" R"({"stream_id":22,"name":"Delta Blues","category_id":"2","rating":"9","added":"1700000200"},)" R"({"stream_id":31,"name":"Hot Alpha","category_id":"3","rating":"5"},)" R"({"stream_id":91,"name":"Orphan Alpha","category_id":"99"}])";

// Category 7 plays the part for channels that category 3 plays for movies: hidden by default
// because of its name.
const char kLiveCategories[] = R"([)" R"({"category_id":"5","category_name":"News"},)" R"({"category_id":"6","category_name":"Sports"},)" R"({"category_id":"7","category_name":"XXX Channels"}])";

// Channel 103 matches both "bbc" and "xxx" but sits in category 7, so a search that returns it has
// skipped the category filter.
const char kChannels[] = R"([)" R"({"stream_id":101,"name":"BBC News","category_id":"5"},)" R"({"stream_id":102,"name":"Sky Sports","category_id":"6"},)" R"({"stream_id":103,"name":"BBC Night XXX","category_id":"7"},)" R"({"stream_id":104,"name":"BBC Two","category_id":"5"}])";

// Keeps the list's order, so comparing the result checks the sorting as well as the selection. T
// only needs an id() that converts to QString.
template <typename T>
QStringList idsOf(const QList<T>& items)
{
    QStringList ids;
    for (const T& item : items)
        ids.append(item.id());
    return ids;
}

// The error kind a task ends with, or empty when it succeeds.
template <typename T>
QString errorOf(QCoro::Task<T> task)
{
    // Only XtreamException is turned into a value. Any other exception leaves the helper and fails
    // the test that called it.
    try {
        awaitTask(std::move(task));
    } catch (const XtreamException& e) {
        return e.kind();
    }
    return QString();
}

struct Item
{
    QString name;
    qint64 added = 0;
    // Empty means unrated, which the rating sort must keep apart from a real rating of 0.
    std::optional<double> rating;
};

QStringList namesOf(const QList<Item>& items)
{
    QStringList names;
    for (const Item& i : items)
        names.append(i.name);
    return names;
}

QList<Item> sorted(const QList<Item>& items, const QString& mode)
{
    // The accessors go in the order added, name, rating.
    return sortItems<Item>(items, mode, [](const Item& i) { return i.added; }, [](const Item& i) { return i.name; },
                           [](const Item& i) { return i.rating; });
}

struct Channel
{
    // Held as bytes so that the tests' accessor can return a QByteArrayView into the item without
    // making a copy. The view is valid only while the item lives.
    QByteArray category;
};

// Takes the list by value, so it is kept in the coroutine's own frame and doesn't depend on the
// caller's variable.
QCoro::Task<QList<Channel>> listOf(QList<Channel> items)
{
    co_return items;
}

QCoro::Task<QList<Channel>> failingList()
{
    throw XtreamException::connectionError();
    // Never reached, but it makes this function a coroutine. Without it the exception would be
    // thrown at the call itself, before categoryCounts had a task to wait for.
    co_return {};
}

// categoryCounts waits for its visible ids as a task too, so a fixed list has to be wrapped.
QCoro::Task<QStringList> idsOfTask(QStringList ids)
{
    co_return ids;
}

} // namespace

// One loopback server serves the whole run, while each test gets a fresh AppState signed in to
// playlist "p1". Tests that need a list not yet fetched sign in to "p2" and then set m_failItems.
// The state holds pointers to the preferences, credentials and device, so these are declared
// before it and destroyed after it.
class TestCatalogBrowser : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    MemoryPreferences m_prefs;
    MemoryCredentialStore m_credentials;
    FakeDeviceInfo m_device{QStringLiteral("machine-1")};
    std::unique_ptr<AppState> m_state;
    // Read by the server's handler at each request, so a test can switch it on after signing in.
    bool m_failItems = false;

    // Every playlist points at the same server and so sees the same catalogue. A different id and
    // user are enough to give it its own hidden categories and its own cached lists.
    Account playlist(const QString& id, const QString& user) const
    {
        return Account(id, id, m_server.baseUrl(), user, "pass", std::nullopt, false, std::nullopt, QString(), {});
    }

private slots:
    void initTestCase()
    {
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            const QString category = r.queryValue("category_id");
            // A request without an action is the sign-in check, and this answer accepts any user.
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_vod_categories")
                return TestHttpServer::Response::json(kMovieCategories);
            if (action == "get_live_categories")
                return TestHttpServer::Response::json(kLiveCategories);
            // Placed after the sign-in and category answers, so m_failItems breaks only the item
            // lists. Moved higher, it would also make login or the category request fail, and the
            // tests would no longer show what a missing list does.
            if (m_failItems)
                return TestHttpServer::Response::withStatus(500);
            if (action == "get_vod_streams" && category.isEmpty())
                return TestHttpServer::Response::json(kMovies);
            // Category 2 is the only one answered on its own. Asking for the movies of another
            // single category ends in the 404 below.
            if (action == "get_vod_streams" && category == "2")
                return TestHttpServer::Response::json(
                    R"([{"stream_id":21,"name":"Crying Game","category_id":"2"},{"stream_id":22,"name":"Delta Blues","category_id":"2"}])");
            if (action == "get_live_streams" && category.isEmpty())
                return TestHttpServer::Response::json(kChannels);
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        // Hidden categories chosen by an earlier test would otherwise carry over and change what
        // is visible by default.
        m_prefs.clear();
        m_failItems = false;
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        // Short limits, so that a request that hangs fails the test in seconds.
        m_state->setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        awaitTask(m_state->load());
        awaitTask(m_state->login(playlist("p1", "user")));
    }

    // Drops the state before the next init() clears the preferences it points to.
    void cleanup() { m_state.reset(); }

    // The helpers.

    void sortModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("server keeps order") << "server" << QStringList{"b", "Zulu", "alpha", "C"};
        QTest::newRow("unknown keeps order") << "popular" << QStringList{"b", "Zulu", "alpha", "C"};
        // A plain character comparison would put the capitals first: C, Zulu, alpha, b.
        QTest::newRow("az ignores case") << "az" << QStringList{"alpha", "b", "C", "Zulu"};
        QTest::newRow("za") << "za" << QStringList{"Zulu", "C", "b", "alpha"};
        // The added values run 40, 30, 20, 10 in this order.
        QTest::newRow("added newest first") << "added" << QStringList{"alpha", "C", "Zulu", "b"};
        // Ratings 8, none, 0 (and 9.5): unrated sinks below a rating of 0.
        QTest::newRow("rating") << "rating" << QStringList{"C", "b", "alpha", "Zulu"};
    }

    void sortModes()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        const QList<Item> items{{"b", 10, 8.0}, {"Zulu", 20, std::nullopt}, {"alpha", 40, 0.0}, {"C", 30, 9.5}};
        const QList<Item> copy = items;
        QCOMPARE(namesOf(sorted(items, mode)), expected);
        QCOMPARE(namesOf(items), namesOf(copy)); // the input is never changed
    }

    void countsOnlyVisibleCategories()
    {
        // "hidden" and the empty category match none of the ids 1, 2 and 3, so four of the six
        // items are counted: three in 1, one in 2, none in 3.
        const QList<Channel> items{{"1"}, {"1"}, {"2"}, {"hidden"}, {""}, {"1"}};
        const auto counts = awaitTask(categoryCounts<Channel>(listOf(items), idsOfTask({"1", "2", "3"}),
                                                              [](const Channel& c) { return QByteArrayView(c.category); }));
        QVERIFY(counts);
        QCOMPARE(counts->value("1"), 3);
        QCOMPARE(counts->value("2"), 1);
        QCOMPARE(counts->value("3"), 0);
        QVERIFY(!counts->contains("hidden"));
        QCOMPARE(counts->value("all"), 4); // the sum of the visible categories
    }

    // The exception from the list is swallowed and comes back as an empty optional, so callers can
    // tell "not known" from a count of 0.
    void countingFailureGivesNothing()
    {
        const auto counts = awaitTask(categoryCounts<Channel>(failingList(), idsOfTask({"1"}),
                                                              [](const Channel& c) { return QByteArrayView(c.category); }));
        QVERIFY(!counts);
    }

    // The browser.

    void visibleCategoriesPerPlaylist_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<qsizetype>("all");
        const QStringList byDefault{"1", "2"};
        const QStringList byDefaultItems{"11", "12", "21", "22"};
        // Choosing shows the adult category unless it is chosen too.
        const QStringList ownChoice{"2", "3"};
        // Category 2 gives 21 and 22, category 3 gives 31, hence the total of 3. By default it is
        // two from category 1 and two from category 2, hence 4.
        const QStringList ownChoiceItems{"21", "22", "31"};
        QTest::newRow("adult hidden by default") << "" << false << byDefault << byDefaultItems << qsizetype(4);
        QTest::newRow("the user's choice") << "" << true << ownChoice << ownChoiceItems << qsizetype(3);
        QTest::newRow("another playlist") << "switch" << true << byDefault << byDefaultItems << qsizetype(4);
        QTest::newRow("back to the first") << "switch back" << true << ownChoice << ownChoiceItems << qsizetype(3);
    }

    void visibleCategoriesPerPlaylist()
    {
        QFETCH(QString, then);
        QFETCH(bool, choose);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, items);
        QFETCH(qsizetype, all);
        // A copy, because current() refers to another playlist after the login below.
        const Account first = *m_state->current();
        // The second argument holds the categories the user was offered, the third the ids hidden
        // among them. Category 3 was offered and not hidden, so it becomes visible. Category 2 was
        // not offered and stays visible.
        if (choose)
            m_state->setHidden("movie", {Category("1", "Action"), Category("3", "Adult XXX")}, {"1"});
        // Matches "switch" and "switch back" alike; the second goes on to return to the first
        // playlist.
        if (then.startsWith("switch")) {
            awaitTask(m_state->login(playlist("p2", "user2")));
            if (then == "switch back")
                awaitTask(m_state->switchTo(first));
        }
        CatalogBrowser<VodStream> browser(m_state.get());
        const QList<Category> server = awaitTask(browser.categories());
        // categories() returns the server's full list. Hiding happens only in visibleCategories().
        QCOMPARE(server.size(), 3);
        QCOMPARE(CatalogBrowser<VodStream>::idsOf(browser.visibleCategories(server)), categories);
        // This overload works out the visible categories itself, while the next one is handed
        // them. Both must give the same items.
        QCOMPARE(idsOf(awaitTask(browser.visibleItems(QString()))), items);
        QCOMPARE(idsOf(awaitTask(browser.visibleItems(categories, QString(), "server"))), items);
        const std::optional<CategoryCounts> counts = awaitTask(browser.countsOfVisible());
        QVERIFY(counts);
        QCOMPARE(counts->value("all"), all);
        QCOMPARE(counts->keys(), (QStringList(categories) << "all"));
        // "alpha run" is in Action, "Hot Alpha" in the adult category.
        const QStringList matches = categories.contains("3") ? QStringList{"31"} : QStringList{"12"};
        // "alpha" also matches 91, whose category 99 is not on the server's list, so it must be
        // missing under either choice.
        QCOMPARE(idsOf(awaitTask(browser.firstMatches("alpha", 40))), matches);
    }

    void countsOfTheGivenCategories()
    {
        CatalogBrowser<VodStream> browser(m_state.get());
        // The given ids are used as they are: the adult category is counted here although it is
        // hidden by default. Five of the six movies fall in these three categories.
        const std::optional<CategoryCounts> counts = awaitTask(browser.counts({"1", "2", "3"}));
        QVERIFY(counts);
        QCOMPARE(counts->value("1"), 2);
        QCOMPARE(counts->value("2"), 2);
        QCOMPARE(counts->value("3"), 1);
        QVERIFY(!counts->contains("99")); // an orphan counts nowhere
        QCOMPARE(counts->value("all"), 5);

        // A list that can't be read gives no counts (a new playlist: nothing cached yet).
        awaitTask(m_state->login(playlist("p2", "user2")));
        // The browser was made while "p1" was signed in, yet the calls below use "p2": it asks the
        // state for the current client on each call.
        m_failItems = true;
        QVERIFY(!awaitTask(browser.counts({"1"})));
        QVERIFY(!awaitTask(browser.countsOfVisible()));
    }

    void itemsByQueryAndSortMode_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, server order") << "" << "server" << QStringList{"11", "12", "21", "22"};
        QTest::newRow("all, a-z") << "" << "az" << QStringList{"12", "11", "21", "22"};
        QTest::newRow("all, z-a") << "" << "za" << QStringList{"22", "21", "11", "12"};
        // By the added times, which end in 400, 300, 200 and 100 in this order.
        QTest::newRow("all, added") << "" << "added" << QStringList{"21", "11", "22", "12"};
        // Unrated titles come after titles rated 0.
        QTest::newRow("all, rating") << "" << "rating" << QStringList{"22", "11", "12", "21"};
        // Hidden and orphan titles stay out of search.
        QTest::newRow("query") << "alpha" << "server" << QStringList{"12"};
        QTest::newRow("query ignores case") << "ALPHA" << "server" << QStringList{"12"};
        // "Beta Strike", "Crying Game" and "Delta Blues" contain an "e"; "alpha run" does not.
        QTest::newRow("query, sorted") << "e" << "az" << QStringList{"11", "21", "22"};
        QTest::newRow("no match") << "zzz" << "az" << QStringList{};
    }

    void itemsByQueryAndSortMode()
    {
        QFETCH(QString, query);
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        CatalogBrowser<VodStream> browser(m_state.get());
        QCOMPARE(idsOf(awaitTask(browser.visibleItems({"1", "2"}, query, mode))), expected);
    }

    void oneCategorySorted()
    {
        CatalogBrowser<VodStream> browser(m_state.get());
        // With no mode given, the server's order is kept.
        QCOMPARE(idsOf(awaitTask(browser.categoryItems("2"))), (QStringList{"21", "22"}));
        QCOMPARE(idsOf(awaitTask(browser.categoryItems("2", "za"))), (QStringList{"22", "21"}));
    }

    void channelsByQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all visible") << "" << QStringList{"101", "102", "104"};
        QTest::newRow("query") << "bbc" << QStringList{"101", "104"};
        QTest::newRow("adult channel left out") << "xxx" << QStringList{};
    }

    void channelsByQuery()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        CatalogBrowser<LiveStream> browser(m_state.get());
        QCOMPARE(idsOf(awaitTask(browser.visibleItems(query))), expected);
    }

    void preparedOncePerList()
    {
        CatalogBrowser<VodStream> browser(m_state.get());
        // Nothing is prepared until the first request for items.
        QVERIFY(!browser.lastPrepared());
        awaitTask(browser.visibleItems({"1", "2"}, "a", "server"));
        const auto prepared = browser.lastPrepared();
        QVERIFY(prepared);
        // Both the query and the sort mode differ from the first call, which shows that the
        // preparation depends on neither, only on the list and the visible ids.
        awaitTask(browser.visibleItems({"1", "2"}, "be", "az"));
        QCOMPARE(browser.lastPrepared(), prepared); // the client's cached list: the same preparation
        awaitTask(browser.visibleItems({"2"}, "", "server"));
        QVERIFY(browser.lastPrepared() != prepared); // other visible categories: prepared again
        QCOMPARE(browser.lastPrepared()->visibleIds, QStringList{"2"});
    }

    void firstMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("under the limit") << "a" << qsizetype(40) << QStringList{"11", "12", "21", "22"};
        // All four visible titles contain an "a". The limit keeps the first two as the server sent
        // them, not the first two by name.
        QTest::newRow("cut at the limit, server order") << "a" << qsizetype(2) << QStringList{"11", "12"};
        QTest::newRow("hidden and orphan left out") << "alpha" << qsizetype(40) << QStringList{"12"};
        QTest::newRow("no match") << "qq" << qsizetype(40) << QStringList{};
    }

    void firstMatches()
    {
        QFETCH(QString, query);
        QFETCH(qsizetype, limit);
        QFETCH(QStringList, expected);
        CatalogBrowser<VodStream> browser(m_state.get());
        QCOMPARE(idsOf(awaitTask(browser.firstMatches(query, limit))), expected);
    }

    void firstMatchesOfAFailedListIsEmpty()
    {
        awaitTask(m_state->login(playlist("p2", "user2")));
        m_failItems = true;
        CatalogBrowser<VodStream> browser(m_state.get());
        // The failed request ends as an empty list, not as an exception, so awaitTask returns
        // normally.
        QCOMPARE(awaitTask(browser.firstMatches("a", 40)).size(), 0);
    }

    void longListsSortedOnAWorkerAsAtOnce()
    {
        // Over the in-place size the sort runs on the pool; it must order as the direct sort.
        QList<VodStream> items;
        const qsizetype n = CatalogBrowser<VodStream>::kSortInPlace + 500;
        // 7919 is prime, so unless n is a multiple of it the names run through every number from 0
        // to n - 1 once, in scattered order. Five padded digits make text order match number
        // order. The i % 10 value repeats, so many entries tie, and both ways of sorting must
        // order ties alike.
        for (qsizetype i = 0; i < n; ++i)
            items.append(VodStream(QString::number(i), QStringLiteral("t%1").arg((i * 7919) % n, 5, 10, QLatin1Char('0')),
                                   QString(), "1", double(i % 10), i, "mp4"));
        for (const QString mode : {"az", "za", "added", "rating"}) {
            const QList<VodStream> direct = CatalogBrowser<VodStream>::sortedNow(items, mode);
            QCOMPARE(idsOf(awaitTask(CatalogBrowser<VodStream>::sorted(items, mode))), idsOf(direct));
        }
        const QList<VodStream> az = CatalogBrowser<VodStream>::sortedNow(items, "az");
        // The lowest and highest names must be at the ends, which checks the direct sort itself
        // and not only that the two sorts agree.
        QCOMPARE(az.first().name(), QStringLiteral("t00000"));
        QCOMPARE(az.last().name(), QStringLiteral("t%1").arg(n - 1, 5, 10, QLatin1Char('0')));
    }

    void withoutClient_data()
    {
        QTest::addColumn<bool>("withState");
        QTest::newRow("signed out") << true;
        QTest::newRow("no state") << false;
    }

    void withoutClient()
    {
        QFETCH(bool, withState);
        // Separate, empty preferences, so load() finds no saved playlist and creates no client.
        // m_prefs already holds "p1" from init().
        MemoryPreferences prefs;
        AppState signedOut(&prefs, &m_credentials, &m_device);
        awaitTask(signedOut.load());
        QVERIFY(!signedOut.api());
        CatalogBrowser<VodStream> browser(withState ? &signedOut : nullptr);
        QVERIFY(!browser.hasClient());
        const QString connection = XtreamException::ConnectionError;
        // Calls that return categories or items report the missing client as a connection error.
        // The counts and firstMatches below hide it behind an empty result.
        QCOMPARE(errorOf(browser.categories()), connection);
        QCOMPARE(errorOf(browser.categoryItems("1")), connection);
        QCOMPARE(errorOf(browser.visibleItems({"1"}, QString(), "server")), connection);
        QCOMPARE(errorOf(browser.visibleItems(QString())), connection);
        QVERIFY(!awaitTask(browser.counts({"1"})));
        QVERIFY(!awaitTask(browser.countsOfVisible()));
        QCOMPARE(awaitTask(browser.firstMatches("a", 40)).size(), 0);
    }

    void clientGoneWhileWaiting()
    {
        // The request keeps the client it started with; the state may go away meanwhile.
        auto browser = std::make_unique<CatalogBrowser<LiveStream>>(m_state.get());
        QCoro::Task<QList<LiveStream>> channels = browser->visibleItems("bbc");
        // The task is still pending here, so the rest of it must not touch the browser's members.
        browser.reset();
        QCOMPARE(idsOf(awaitTask(std::move(channels))), (QStringList{"101", "104"}));
    }
};

// No widgets are needed, but the application object is: the server and the awaited requests run on
// its event loop.
QTEST_GUILESS_MAIN(TestCatalogBrowser)
#include "tst_catalog_browser.moc"
