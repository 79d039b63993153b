// The hidden-categories page against a loopback Xtream server: the adult default, toggling a
// category, "Show all" / "Hide all" over the whole section whatever the search shows, and the
// Live and Movies screens following every change at once.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "screens/library/library_screen.h"
#include "screens/live_screen.h"
#include "screens/settings/hidden_categories_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/section_nav.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using uitest::focusedName;
using uitest::key;

namespace {

// Only category 3 has a name that the adult default hides, so an untouched live section counts 1
// hidden of 4.
const char kLive[] = R"([
  {"category_id":"1","category_name":"News"},
  {"category_id":"2","category_name":"Sports"},
  {"category_id":"3","category_name":"Adult XXX"},
  {"category_id":"4","category_name":"Kids"}])";

// Category 11 is the one hidden by default here. The ids differ from the live ones, so a list
// shows which section it came from.
const char kMovies[] = R"([
  {"category_id":"10","category_name":"Action"},
  {"category_id":"11","category_name":"For adults only"},
  {"category_id":"12","category_name":"Drama"}])";

// Keeps the order of the list. Categories not loaded yet also give an empty list, so the tests
// wait for has_value() before comparing ids.
QStringList idsOf(const std::optional<QList<Category>>& categories)
{
    QStringList ids;
    for (const Category& c : categories.value_or(QList<Category>()))
        ids.append(c.id());
    return ids;
}

} // namespace

// One loopback server serves all the tests, while init() signs in afresh before each and cleanup()
// resets that again, so no choice of hidden categories carries over. The screens opened in a test
// get the same AppState through context(), and that shared state is how a toggle on the page
// reaches the Live or Movies screen beside it. QObject has to stay the first base class for moc.
class TestHiddenCategories : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // Handed out by address in each context; as a member of the test object it outlives the
    // screens, which are local to the tests.
    ObservableCounter m_counter;
    QString m_extraLive; // appended to the live categories

    // Hands out plain pointers without ownership, so it is to be called after init() has signed
    // in, and the screens must be gone before cleanup().
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.liveTabEntered = &m_counter;
        return c;
    }

    std::unique_ptr<HiddenCategoriesScreen> openScreen()
    {
        auto screen = std::make_unique<HiddenCategoriesScreen>(context());
        screen->resize(1000, 700);
        screen->show();
        // Another screen may already be open in the test; the page must be the active window for
        // the focus and key checks to concern it.
        QApplication::setActiveWindow(screen.get());
        // QTRY_COMPARE leaves with a bare return on failure, which a function returning a pointer
        // does not allow, so it sits in a lambda of its own. After a failure the screen is still
        // returned, with the test already marked as failed.
        [&] { QTRY_COMPARE(screen->pane()->state(), AsyncView::State::Content); }();
        return screen;
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole run; the tests differ in their sign-in and state, not in the
        // routes.
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            // A request without an action is the sign-in check, which needs user_info rather than
            // a list.
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_live_categories") {
                QByteArray body(kLive);
                if (!m_extraLive.isEmpty())
                    body.replace("]", "," + m_extraLive.toUtf8() + "]");
                return TestHttpServer::Response::json(body);
            }
            if (action == "get_vod_categories")
                return TestHttpServer::Response::json(kMovies);
            if (action == "get_series_categories")
                return TestHttpServer::Response::json("[]");
            return TestHttpServer::Response::json("[]");
        });
    }

    void init()
    {
        m_extraLive.clear();
        // Signs in before every test, so each starts with no saved choice and the adult default in
        // force.
        signIn(m_server.baseUrl(), {}, quickTimeouts());
    }

    void cleanup()
    {
        reset();
    }

    void adultHiddenByDefaultUntilChosen()
    {
        auto screen = openScreen();
        RemoteKeys keys(screen.get());
        QCOMPARE(screen->section(), QStringLiteral("live"));
        // The page lists hidden categories too, since this is where they are brought back; only
        // the mark on the row differs.
        QCOMPARE(screen->shownIds(), (QStringList{"1", "2", "3", "4"}));
        QVERIFY(screen->rowShowsHidden("3"));
        QVERIFY(!screen->rowShowsHidden("1"));
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 1 / 4"));
        // The first row has the focus; down and select toggles by keyboard alone.
        QCOMPARE(focusedName(), QStringLiteral("category_1"));
        // Two steps down: from category 1 over 2 to 3, the one hidden by default.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("category_3"));
        key(Qt::Key_Return);
        QVERIFY(!screen->rowShowsHidden("3"));
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 0 / 4"));
        // value() gives an empty set for a missing key as well, so this alone does not prove a
        // choice was made; the stored preference checked next does.
        QCOMPARE(m_state->hidden().value("live"), QSet<QString>());
        QVERIFY(m_prefs.getString("hidden_p1").has_value());
        // From now on the saved choice holds: another adult-looking channel group stays visible.
        QVERIFY(!m_state->isHidden("live", Category(QStringLiteral("9"), QStringLiteral("adult 2"))));
        // The movie section still has its default.
        QVERIFY(m_state->isHidden("movie", Category(QStringLiteral("11"), QStringLiteral("For adults only"))));
    }

    // The Live screen is opened first and stays open, so the checks see it react to the page. They
    // compare right after activate() without waiting, which requires the change to arrive within
    // that call.
    void hiddenCategoriesLeaveLiveAndComeBack()
    {
        LiveScreen live(context());
        live.resize(1280, 760);
        live.show();
        QTRY_VERIFY(live.categories().has_value());
        QCOMPARE(idsOf(live.categories()), (QStringList{"1", "2", "4"}));

        auto screen = openScreen();
        // The first toggle starts from the default set, not from an empty one: hidden goes from
        // {3} to {1, 3}, leaving 2 and 4.
        screen->rowFor("1")->activate();
        QCOMPARE(idsOf(live.categories()), (QStringList{"2", "4"}));
        // Hidden is now {1}; category 3 returns to its place in the server's order, not to the
        // end.
        screen->rowFor("3")->activate();
        QCOMPARE(idsOf(live.categories()), (QStringList{"2", "3", "4"}));
        screen->rowFor("1")->activate();
        QCOMPARE(idsOf(live.categories()), (QStringList{"1", "2", "3", "4"}));
    }

    void showAllOnMoviesLeavesLiveDefault()
    {
        std::unique_ptr<LibraryScreen> movies(createMovieScreen(context()));
        movies->resize(1280, 760);
        movies->show();
        QTRY_VERIFY(movies->categories().has_value());
        QCOMPARE(idsOf(movies->categories()), (QStringList{"10", "12"}));

        auto screen = openScreen();
        RemoteKeys keys(screen.get());
        // Focusing the tile is not enough to change section; Return selects it.
        screen->sectionTile("movie")->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(screen->section(), QStringLiteral("movie"));
        // The newly chosen section has its own categories to load, so the content is awaited
        // before the rows are read.
        QTRY_COMPARE(screen->pane()->state(), AsyncView::State::Content);
        QCOMPARE(screen->shownIds(), (QStringList{"10", "11", "12"}));
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 1 / 3"));
        screen->showAllButton()->activate();
        // Category 11 comes back on the open Movies screen without a wait, in its place between 10
        // and 12.
        QCOMPARE(idsOf(movies->categories()), (QStringList{"10", "11", "12"}));
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 0 / 3"));
        // The live section keeps its adult default.
        QVERIFY(!m_state->hidden().contains("live"));
        // No entry for the section means no choice was made, and then the name decides; an entry
        // with an empty set would show this category.
        QVERIFY(m_state->isHidden("live", Category(QStringLiteral("3"), QStringLiteral("Adult XXX"))));
    }

    void searchFiltersRowsOnly_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // Rows hidden by default are listed as well, so an empty search shows all four.
        QTest::newRow("empty") << "" << QStringList{"1", "2", "3", "4"};
        // Blanks around the text and letter case are ignored, leaving "sport", found in "Sports".
        QTest::newRow("case and blanks") << "  sPOrt " << QStringList{"2"};
        // Found in "News", "Sports" and "Kids", at any position in the name; "Adult XXX" has no s.
        QTest::newRow("part of a word") << "s" << QStringList{"1", "2", "4"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }

    void searchFiltersRowsOnly()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        auto screen = openScreen();
        screen->searchField()->setText(search);
        QCOMPARE(screen->shownIds(), shown);
        // The count is over the whole section, and nothing changed what is hidden.
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 1 / 4"));
        // No entry for the section shows that searching did not save anything, not even a copy of
        // the default.
        QVERIFY(!m_state->hidden().contains("live"));
        // "Hide all" acts on every category of the section, the filtered-out ones too.
        screen->hideAllButton()->activate();
        // In the "zzz" row no category is listed at all, yet all four become hidden.
        QCOMPARE(screen->countText(), QStringLiteral("Hidden: 4 / 4"));
        QCOMPARE(m_state->hidden().value("live"), (QSet<QString>{"1", "2", "3", "4"}));
        // Hiding marks the rows but neither removes them nor clears the search.
        QCOMPARE(screen->shownIds(), shown);
    }

    void failedLoadOffersRetry()
    {
        // Declared before the screen, so it outlives the screen that sends requests to it.
        TestHttpServer down;
        // The address is taken while the server still listens; the account keeps it, and the retry
        // later uses the same one.
        const QString base = down.baseUrl();
        down.refuseConnections();
        awaitTask(m_state->login(Account("p2", "Other", m_server.baseUrl(), "user", "pass", std::nullopt, false,
                                         std::nullopt, QString(), {})));
        // The current playlist now points at a server that is gone.
        m_state->activateAccount(Account("p3", "Gone", base, "user", "pass", std::nullopt, false, std::nullopt,
                                         QString(), {}));
        HiddenCategoriesScreen screen(context());
        screen.show();
        QTRY_COMPARE(screen.pane()->state(), AsyncView::State::Error);
        QVERIFY(screen.pane()->retryButton());
        QVERIFY(down.acceptConnections());
        // Set before the retry is clicked. This server gives the movie list to any request, the
        // live categories included.
        down.route("/player_api.php", TestHttpServer::Response::json(kMovies));
        screen.pane()->retryButton()->click();
        QTRY_COMPARE(screen.pane()->state(), AsyncView::State::Content);
        // Ids 10 to 12 under the live section can only come from the second server, as the first
        // one answers live requests with 1 to 4. The retry therefore asked the current playlist's
        // server.
        QCOMPARE(screen.shownIds(), (QStringList{"10", "11", "12"}));
    }
};

// Supplies main() with an application object and runs the private slots; the moc include after it
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHiddenCategories)
#include "tst_hidden_categories.moc"
