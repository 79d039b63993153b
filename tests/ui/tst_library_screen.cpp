// The Movies and Series screens against a loopback Xtream server: which titles each category,
// search and sort mode shows, the first selection, hidden and adult filtering, counts,
// progress on posters, reloading after a detail page, and keyboard walks through the grid in
// both directions.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"

#include "screens/library/library_screen.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/parental_lock.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/input/remote_keys.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/browse/sort_button.h"
#include "widgets/browse/sort_menu.h"
#include "widgets/input/choice_tile.h"
#include "l10n.h"
#include "ui_harness.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Drives the Movies and Series screens with the small lists below, served by a loopback Xtream
// server. openScreen() builds and shows a screen and returns once its categories and first titles
// are in; a test then selects, searches, sorts or presses keys and compares the ids in the grid.
// Steps that load again are followed by waitLoaded() before the result is read. Recents,
// favourites, positions and locks go in through m_state, before the screen opens or while it
// shows, and two flags change what the server answers. The last test uses the grid widget alone,
// with generated items.
const char kCategories[] = R"([)" R"({"category_id":"1","category_name":"Action"},)" R"({"category_id":"2","category_name":"Drama"},)" R"({"category_id":"3","category_name":"Adult XXX"}])";

// Server order: b, a, c, d, hidden, orphan.
const char kMovies[] = R"([)" R"({"stream_id":11,"name":"Beta Strike","category_id":"1","rating":"7.5","added":"1700000300","container_extension":"mkv"},)" R"({"stream_id":12,"name":"alpha run","category_id":"1","rating":0,"added":"1700000100"},)" R"({"stream_id":21,"name":"Crying Game","category_id":"2","rating":"","added":"1700000400"},)" R"({"stream_id":22,"name":"Delta Blues","category_id":"2","rating":"9","added":"1700000200"},)" R"({"stream_id":31,"name":"Hot Alpha","category_id":"3","rating":"5"},)" R"({"stream_id":91,"name":"Orphan Alpha","category_id":"99"}])";

// The second series has the later last_modified, so sorting by time added reverses the server's
// order. The category ids are the same as for movies, because one category list serves both
// sections.
const char kSeries[] = R"([)" R"({"series_id":501,"name":"Night Shift","category_id":"1","cover":"","rating":"8","last_modified":"1700000000"},)" R"({"series_id":502,"name":"Day One","category_id":"2","rating":"6","last_modified":"1700000500"}])";

// Does the server's part of a request with a category_id: keeps the matching entries in their
// order and gives "[]" when none match. toString() returns an empty string for a JSON number, so
// the ids in the lists above have to be quoted to be found.
QByteArray filtered(const char* list, const QString& category, const char* key = "category_id")
{
    const QJsonArray all = QJsonDocument::fromJson(list).array();
    QJsonArray kept;
    for (const QJsonValue& v : all)
        if (v.toObject().value(QLatin1String(key)).toString() == category)
            kept.append(v);
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

// Shared rows for tests that run once from left to right and once from right to left. The column
// name has to match the QFETCH in the test that uses it.
void bothDirections()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("ltr") << Qt::LeftToRight;
    QTest::newRow("rtl") << Qt::RightToLeft;
}

} // namespace

class TestLibraryScreen : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // When set, the title lists fail with a 500 while the categories still load. The screen
    // therefore opens as usual and the error shows in the grid pane.
    bool m_failItems = false;
    // When set, both category lists come back empty but the titles are still served, so no title
    // belongs to a category the screen knows.
    bool m_hideAll = false;

    // The pointers are borrowed, so a screen must not outlive m_settings and m_state. The
    // navigator is null unless a test opens a detail page and passes its own.
    AppContext context(Navigator* navigator = nullptr)
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.navigator = navigator;
        return c;
    }

    // Reads the title through the signed-in API, so items saved in the tests carry the same fields
    // as those the screen gets from the server. An unknown id gives a default VodStream and no
    // error.
    VodStream movie(const QString& id)
    {
        for (const VodStream& m : awaitTask(m_state->api()->vodStreams()))
            if (m.id() == id)
                return m;
        return {};
    }

    static void waitLoaded(LibraryScreen& screen)
    {
        // Anything but Loading ends the wait, so Empty and Error count as loaded too. Call this
        // after the action that starts the load: a pane still showing its earlier result passes at
        // once.
        QTRY_VERIFY(screen.gridPane()->state() != AsyncView::State::Loading);
    }

    std::unique_ptr<LibraryScreen> openScreen(const QString& section = "movie",
                                              Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        std::unique_ptr<LibraryScreen> screen(section == "movie" ? createMovieScreen(context())
                                                                 : createSeriesScreen(context()));
        // The direction is set before the screen is shown, so the first layout is already mirrored
        // where the test asks for it.
        screen->setLayoutDirection(direction);
        screen->resize(1280, 760);
        screen->show();
        // Keyboard focus goes to widgets of the active window, and several tests look at
        // QApplication::focusWidget().
        QApplication::setActiveWindow(screen.get());
        // QTRY_VERIFY contains a plain "return;", which does not compile in a function that
        // returns a value, so it sits in a lambda returning nothing. After a timeout only the
        // lambda ends, and openScreen() goes on with the failure recorded.
        [&] { QTRY_VERIFY(screen->categories().has_value()); }();
        waitLoaded(*screen);
        return screen;
    }

private slots:
    void initTestCase()
    {
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            const QString category = r.queryValue("category_id");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_vod_categories" || action == "get_series_categories")
                return TestHttpServer::Response::json(m_hideAll ? "[]" : kCategories);
            // This check has to stay above the two list branches, which would otherwise answer
            // first and make the flag useless.
            if (m_failItems && (action == "get_vod_streams" || action == "get_series"))
                return TestHttpServer::Response::withStatus(500);
            // Without a category_id the whole list is returned, hidden and orphan titles included.
            // Leaving those out is up to the screen, and the tests rely on that.
            if (action == "get_vod_streams")
                return TestHttpServer::Response::json(category.isEmpty() ? QByteArray(kMovies) : filtered(kMovies, category));
            if (action == "get_series")
                return TestHttpServer::Response::json(category.isEmpty() ? QByteArray(kSeries) : filtered(kSeries, category));
            // Needed by the test that opens a detail page and waits for its info; the other tests
            // stay on the grid.
            if (action == "get_vod_info")
                return TestHttpServer::Response::json(R"({"info":{"plot":"p"},"movie_data":{}})");
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        // Both flags are put back here and not at the end of the tests that set them, because a
        // failed check returns early and would skip that.
        m_failItems = false;
        m_hideAll = false;
        signIn(m_server.baseUrl(), {}, quickTimeouts());
    }

    void cleanup()
    {
        reset();
    }

    void firstCategoryIsSelectedAndCounted()
    {
        auto screen = openScreen();
        // The adult category is hidden while the user never chose.
        QCOMPARE(screen->categories()->size(), 2);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("1"));
        QCOMPARE(screen->itemIds(), (QStringList{"11", "12"}));
        // The counts can arrive later than the titles of the selected category, so they are waited
        // for separately.
        QTRY_VERIFY(screen->counts().contains("all"));
        // Six movies are served and four are counted: 31 is in the hidden adult category, and 91
        // is in category 99, which the server never lists.
        QCOMPARE(screen->counts().value("all"), 4);
        QCOMPARE(screen->counts().value("1"), 2);
        QCOMPARE(screen->counts().value("2"), 2);
        QVERIFY(!screen->counts().contains("3"));
    }

    void allCategoriesHiddenStartsOnAllAndShowsNothing()
    {
        m_hideAll = true;
        auto screen = openScreen();
        // With no category to select first, the screen falls back to "all". The server still sends
        // six movies, but none is in a visible category, so the grid is empty.
        QCOMPARE(screen->selectedCategory(), QStringLiteral("all"));
        QCOMPARE(screen->gridPane()->state(), AsyncView::State::Empty);
    }

    void itemsBySelectionSearchAndSort_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, server order") << "all" << "" << "server" << QStringList{"11", "12", "21", "22"};
        // Sorting ignores case: "alpha run" comes before "Beta Strike", although a capital B has a
        // lower code than a small a.
        QTest::newRow("all, a-z") << "all" << "" << "az" << QStringList{"12", "11", "21", "22"};
        QTest::newRow("all, z-a") << "all" << "" << "za" << QStringList{"22", "21", "11", "12"};
        // The added times end in 400 for 21, 300 for 11, 200 for 22 and 100 for 12, so the newest
        // comes first.
        QTest::newRow("all, added") << "all" << "" << "added" << QStringList{"21", "11", "22", "12"};
        // Unrated titles come after titles rated 0.
        QTest::newRow("all, rating") << "all" << "" << "rating" << QStringList{"22", "11", "12", "21"};
        QTest::newRow("category") << "2" << "" << "az" << QStringList{"21", "22"};
        // Search covers every visible category and ignores case; hidden and orphan titles stay out.
        QTest::newRow("search") << "2" << " ALPHA " << "server" << QStringList{"12"};
        // All four visible names contain an "a". The search leaves the Continue watching list
        // behind, and with it that list's own order, so the chosen sort applies again.
        QTest::newRow("search from resume is sorted") << "resume" << "a" << "az"
                                                      << QStringList{"12", "11", "21", "22"};
        // Continue watching keeps recents order (newest first), unsorted.
        QTest::newRow("resume") << "resume" << "" << "az" << QStringList{"22", "11"};
        QTest::newRow("fav sorted") << "fav" << "" << "az" << QStringList{"12", "22"};
    }

    void itemsBySelectionSearchAndSort()
    {
        QFETCH(QString, selected);
        QFETCH(QString, search);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        // The sort mode is stored before the screen is opened, so the first load already has to
        // use it.
        m_settings->setSort("movie", sort);
        // The order of these calls is what the "resume" row expects: 22 is added last and comes
        // first, 11 follows, and 21 is skipped for want of a position.
        m_state->addRecent(SavedItem::movie(movie("11")));
        m_state->addRecent(SavedItem::movie(movie("21"))); // no position: not continued
        m_state->addRecent(SavedItem::movie(movie("22")));
        m_state->saveProgress("movie:11", 20min, 90min);
        m_state->saveProgress("movie:22", 30min, 90min);
        m_state->toggleFavorite(SavedItem::movie(movie("22")));
        m_state->toggleFavorite(SavedItem::movie(movie("12")));
        auto screen = openScreen();
        screen->selectCategory(selected);
        waitLoaded(*screen);
        // The selection is loaded before the search text is set, so the search has to take over
        // from a list already on display. For rows with no search the text does not change, and
        // the selected list stays.
        screen->searchField()->setText(search);
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), expected);
        QCOMPARE(screen->grid()->count(), expected.size());
    }

    void sortMenuReloadsTheGrid()
    {
        auto screen = openScreen();
        screen->selectCategory("all");
        waitLoaded(*screen);
        screen->sortButton()->choose("za");
        waitLoaded(*screen);
        // The mode is stored under the section's name, so sorting movies leaves the order of the
        // series alone.
        QCOMPARE(m_settings->sort("movie"), QStringLiteral("za"));
        QCOMPARE(screen->itemIds(), (QStringList{"22", "21", "11", "12"}));
    }

    void sortMenuWorksByKeys_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ltr") << Qt::LeftToRight;
        QTest::newRow("rtl") << Qt::RightToLeft;
    }

    // The sort menu is a list of tiles inside the window: it opens on the current mode,
    // chosen and focused; Up and Down walk it and stay at its ends; Back closes it with
    // nothing changed; OK on another mode sorts the grid and closes it.
    void sortMenuWorksByKeys()
    {
        using uitest::key;
        QFETCH(Qt::LayoutDirection, direction);
        m_settings->setSort("movie", "az");
        auto screen = openScreen("movie", direction);
        // Declared after the screen, so it is destroyed before the screen it works on.
        RemoteKeys keys(screen.get());
        screen->selectCategory("all");
        waitLoaded(*screen);
        const QStringList sortedAz = screen->itemIds();
        SortButton* button = screen->sortButton();
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
        key(Qt::Key_Return);
        SortMenu* menu = button->menu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        // The menu is a child widget and not a popup window of its own, so the focus stays inside
        // the same window and the keys keep arriving there.
        QVERIFY(!menu->isWindow());
        QCOMPARE(menu->window(), screen->window());
        QCOMPARE(menu->modes(), (QStringList{"server", "added", "az", "za", "rating"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(menu->tile("az")));
        for (ChoiceTile* tile : menu->tiles())
            QCOMPARE(tile->isSelected(), tile == menu->tile("az"));
        // The panel must not cover the button. The button's lower edge is mapped into the menu's
        // parent so that it can be compared with the panel's position.
        QVERIFY(menu->panel()->geometry().top() >= button->mapTo(menu->parentWidget(), QPoint(0, button->height())).y());

        const auto focusedTile = [menu] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        key(Qt::Key_Down);
        QCOMPARE(focusedTile(), QStringLiteral("sort_za"));
        // From "za" the first Down reaches "rating", the last of the five modes, and the second
        // one tests that the focus does not wrap round or leave the menu.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QCOMPARE(focusedTile(), QStringLiteral("sort_rating"));
        // The tiles form a single column, so Left and Right have nothing to reach in either
        // direction of reading.
        for (const int k : {Qt::Key_Left, Qt::Key_Right})
            key(k);
        QCOMPARE(focusedTile(), QStringLiteral("sort_rating"));
        // Four steps lead from "rating" up to "server"; the fifth has to stay there.
        for (int i = 0; i < 5; ++i)
            key(Qt::Key_Up);
        QCOMPARE(focusedTile(), QStringLiteral("sort_server"));

        // Back: closed, the mode and the grid as they were, the focus on the button.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!button->menu());
        QCOMPARE(m_settings->sort("movie"), QStringLiteral("az"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
        QCOMPARE(screen->itemIds(), sortedAz);

        // OK on another mode: stored, sorted, shown on the button, closed.
        key(Qt::Key_Return);
        QVERIFY(button->menu());
        // The menu opens on "az" again although the focus had reached "server" before Back: moving
        // the focus does not choose a mode.
        QCOMPARE(focusedTile(), QStringLiteral("sort_az"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!button->menu());
        waitLoaded(*screen);
        QCOMPARE(m_settings->sort("movie"), QStringLiteral("za"));
        QCOMPARE(screen->itemIds(), (QStringList{"22", "21", "11", "12"}));
        QCOMPARE(button->labelText(), Tr::tr(Tr::resolveLanguage(m_settings->language()), "sort_za"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
    }

    void sortMenuClicks()
    {
        auto screen = openScreen();
        screen->selectCategory("all");
        waitLoaded(*screen);
        SortButton* button = screen->sortButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        SortMenu* menu = button->menu();
        QVERIFY(menu);
        // A click on the shade beside the panel closes it unchanged.
        QPoint outside = menu->panel()->geometry().bottomRight() + QPoint(20, 20);
        // The point lies 20 pixels to the right of and below the panel's corner, so the click
        // lands on the menu itself and not on a tile.
        QTest::mouseClick(menu, Qt::LeftButton, {}, outside);
        QTRY_VERIFY(!button->menu());
        QCOMPARE(m_settings->sort("movie"), QStringLiteral("server"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The first menu was closed and is gone, so the pointer has to be taken from the button
        // again.
        menu = button->menu();
        QVERIFY(menu);
        ChoiceTile* rating = menu->tile("rating");
        QTest::mouseClick(rating, Qt::LeftButton, {}, rating->rect().center());
        QTRY_VERIFY(!button->menu());
        QCOMPARE(m_settings->sort("movie"), QStringLiteral("rating"));
    }

    void itemsFailShowTheErrorAndRetry()
    {
        m_failItems = true;
        // openScreen() returns here too, because the categories load and the Error state ends
        // waitLoaded().
        auto screen = openScreen();
        QCOMPARE(screen->gridPane()->state(), AsyncView::State::Error);
        m_failItems = false;
        // Loading again is the whole retry: the category stays selected, and the same request now
        // succeeds.
        screen->loadItems();
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), (QStringList{"11", "12"}));
    }

    void seriesUseTheirOwnListAndAddedTime()
    {
        m_settings->setSort("series", "added");
        auto screen = openScreen("series");
        screen->selectCategory("all");
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), (QStringList{"502", "501"}));
    }

    void progressFollowsTheSavedPosition()
    {
        m_state->addRecent(SavedItem::movie(movie("11")));
        auto screen = openScreen();
        QCOMPARE(screen->grid()->cellAt(0).title, QStringLiteral("Beta Strike"));
        QCOMPARE(screen->grid()->cellAt(0).rating, std::optional<double>(7.5));
        // Having been watched recently gives no bar by itself; it takes a saved position.
        QVERIFY(!screen->grid()->cellAt(0).progress);
        // A position saved while the grid is shown gives a bar at once, in every category.
        m_state->saveProgress("movie:11", 45min, 90min);
        // 45 of 90 minutes gives 0.5. The cell is read with no waiting in between, so the grid has
        // to take the new position as it is saved.
        QCOMPARE(screen->grid()->cellAt(0).progress, std::optional<double>(0.5));
        screen->selectCategory("all");
        waitLoaded(*screen);
        QCOMPARE(screen->grid()->cellAt(0).progress, std::optional<double>(0.5));
        QVERIFY(!screen->grid()->cellAt(1).progress);
        // A removed position removes the title from Continue watching on the next load.
        screen->selectCategory("resume");
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), QStringList{"11"});
        // Five seconds of 90 minutes is too little to count as in progress, so the save ends the
        // film's place in Continue watching. Selecting the list again loads it afresh and shows it
        // empty.
        m_state->saveProgress("movie:11", 5s, 90min);
        screen->selectCategory("resume");
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), QStringList{});
    }

    // While the parental lock is closed, Continue watching and Favorites (the lists and their
    // counts) leave out titles of an adult or a locked category; the PIN brings them back.
    void lockLeavesClosedTitlesOut_data()
    {
        QTest::addColumn<QString>("closedId");
        QTest::newRow("adult category") << "31";
        QTest::newRow("locked category") << "21";
    }

    void lockLeavesClosedTitlesOut()
    {
        QFETCH(QString, closedId);
        // Every category shown (the user chose to see the adult one too): only the lock hides.
        m_state->setHidden("movie", {Category("1", "Action"), Category("2", "Drama"), Category("3", "Adult XXX")}, {});
        ParentalLock* lock = m_state->parentalLock();
        // Category 2 is locked for both data rows, but title 31 is in category 3. In the first row
        // it is thus closed as an adult title alone, without a lock set by hand.
        lock->setCategoryLocked("movie", "2", true);
        QCOMPARE(lock->setPin(QString(), "1357"), ParentalLock::Result::Accepted);
        lock->close();
        // Title 11 is in an open category and is saved in the same way, so the lists are never
        // empty and a lock that hid everything would be noticed.
        for (const QString& id : {QStringLiteral("11"), closedId}) {
            m_state->toggleFavorite(SavedItem::movie(movie(id)));
            m_state->addRecent(SavedItem::movie(movie(id)));
            m_state->saveProgress("movie:" + id, 30min, 90min);
        }
        auto screen = openScreen();
        // Reads the number shown in the category column. The result is empty both for a row that
        // is missing and for one without a count.
        const auto countOf = [&](const QString& id) {
            for (const CategoryItem& row : screen->categoryList()->view()->rows()) {
                if (row.id == id)
                    return row.count;
            }
            return std::optional<qsizetype>();
        };
        const auto shows = [&](const QString& list, const QStringList& ids) {
            screen->selectCategory(list);
            waitLoaded(*screen);
            QStringList shown = screen->itemIds();
            // Both lists run from the latest to the oldest, while the expected ids are written in
            // ascending order, so the shown ids are sorted before the comparison.
            shown.sort();
            return shown == ids && countOf(list) == std::optional<qsizetype>(ids.size());
        };
        for (const QString& list : {QStringLiteral("resume"), QStringLiteral("fav")})
            QVERIFY2(shows(list, {"11"}), qPrintable(list));

        QCOMPARE(lock->enter("1357"), ParentalLock::Result::Accepted);
        // Each try of the waiting check selects the list and loads it again, so the test passes as
        // soon as both the list and its count include the title that was closed.
        for (const QString& list : {QStringLiteral("resume"), QStringLiteral("fav")})
            QTRY_VERIFY2(shows(list, QStringList({"11", closedId})), qPrintable(list));

        lock->close();
        for (const QString& list : {QStringLiteral("resume"), QStringLiteral("fav")})
            QTRY_VERIFY2(shows(list, {"11"}), qPrintable(list));
    }

    // A position saved while the section shows (every few seconds behind the player) moves
    // the bars and the Continue watching count in place: the grid and the category column
    // are not loaded or made again. A favourite moves the Favorites count the same way.
    void savedPositionReloadsNothing()
    {
        // Both movies are recent but only 11 has a position, so the count of Continue watching
        // starts at 1. Film 12 enters it below, when its first position is saved.
        m_state->addRecent(SavedItem::movie(movie("12")));
        m_state->addRecent(SavedItem::movie(movie("11")));
        m_state->saveProgress("movie:11", 30min, 90min);
        auto screen = openScreen();
        CategoryView* categories = screen->categoryList()->view();
        const auto countOf = [&](const QString& id) {
            for (const CategoryItem& row : categories->rows()) {
                if (row.id == id)
                    return row.count;
            }
            return std::optional<qsizetype>();
        };
        QCOMPARE(countOf("resume"), std::optional<qsizetype>(1));
        const QStringList shown = screen->itemIds();
        // The spies are made after openScreen() has finished, so they count none of the first
        // load. A reload would pass through the Loading state, and a rebuilt category column would
        // reset its model.
        QSignalSpy loads(screen->gridPane(), &AsyncView::stateChanged);
        QSignalSpy columnResets(categories->model(), &QAbstractItemModel::modelReset);

        m_state->saveProgress("movie:11", 45min, 90min);
        QCOMPARE(screen->grid()->cellAt(0).progress, std::optional<double>(0.5));
        // 30 of 60 minutes gives 0.5 and makes film 12 resumable, which raises the count to 2
        // without a reload.
        m_state->saveProgress("movie:12", 30min, 60min);
        QCOMPARE(screen->grid()->cellAt(1).progress, std::optional<double>(0.5));
        QCOMPARE(countOf("resume"), std::optional<qsizetype>(2));

        m_state->toggleFavorite(SavedItem::movie(movie("12")));
        QCOMPARE(countOf("fav"), std::optional<qsizetype>(1));

        // Gives queued events and short timers a chance to run, so that a reload that was merely
        // put off would still show up in the spies.
        QTest::qWait(50);
        QCOMPARE(loads.count(), 0);
        QCOMPARE(columnResets.count(), 0);
        QCOMPARE(screen->itemIds(), shown);
    }

    // A series under Continue watching carries the bar of the episode last played, as on Home.
    void seriesShowTheirLastEpisodesPosition()
    {
        // The id is that of a series on the server, whose name there is "Night Shift".
        const Series show("501", "Old Show", "", "", "1", std::nullopt, 0);
        m_state->addRecent(SavedItem::series(show, Episode("e5", "Five", 5, "mp4", "", "", ""), 1));
        // The position is stored under the episode and not under series 501, so the poster can
        // only get its 10 of 40 minutes, 0.25, through the episode kept in the recent entry.
        m_state->saveProgress("episode:e5", 10min, 40min);
        auto screen = openScreen("series");
        screen->selectCategory("resume");
        waitLoaded(*screen);
        QCOMPARE(screen->itemIds(), QStringList{"501"});
        QCOMPARE(screen->grid()->cellAt(0).progress, std::optional<double>(0.25));
    }

    void unfavouritedTitleLeavesTheGridOnReturn()
    {
        Navigator navigator;
        navigator.resize(1280, 760);
        navigator.show();
        m_state->toggleFavorite(SavedItem::movie(movie("12")));
        m_state->toggleFavorite(SavedItem::movie(movie("22")));
        std::unique_ptr<LibraryScreen> screen(createMovieScreen(context(&navigator)));
        navigator.push(screen.get());
        QTRY_VERIFY(screen->categories().has_value());
        screen->selectCategory("fav");
        waitLoaded(*screen);
        // In the server sort mode favourites are shown latest first: 22 was added after 12, so the
        // item opened at index 0 is 22.
        QCOMPARE(screen->itemIds(), (QStringList{"22", "12"}));
        screen->openItem(0);
        auto* detail = qobject_cast<MovieDetailScreen*>(navigator.top());
        QVERIFY(detail);
        QTRY_VERIFY(detail->info().has_value());
        // The title is already a favourite, so toggling removes it. It happens while the detail
        // page covers the grid, which must have caught up after the return.
        m_state->toggleFavorite(SavedItem::movie(detail->stream()));
        navigator.pop();
        QTRY_COMPARE(screen->itemIds(), QStringList{"12"});
        navigator.remove(screen.get());
        // release() gives the pointer up without deleting, so the unique_ptr no longer destroys
        // the screen at the end of the test once the navigator has removed it.
        screen.release();
    }

    void gridKeyboardWalk_data() { bothDirections(); }

    void gridKeyboardWalk()
    {
        QFETCH(Qt::LayoutDirection, direction);
        auto screen = openScreen("movie", direction);
        RemoteKeys keys(screen.get());
        // In a mirrored layout the next poster is on the left, so the arrow keys change places
        // while the order of the indexes stays the same.
        const Qt::Key forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key backward = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        CategoryView* categories = screen->categoryList()->view();
        QTRY_VERIFY(categories->hasFocus()); // the selected category has autofocus
        // Up the column to All and open it, then across into the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        // Moving the cursor in the column does not select anything yet; Return does, and starts
        // the load waited for below.
        QCOMPARE(categories->currentId(), QStringLiteral("all"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitLoaded(*screen);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("all"));
        PosterGridView* grid = screen->grid();
        QTest::keyClick(QApplication::focusWidget(), forward);
        QTRY_VERIFY(grid->hasFocus());
        QCOMPARE(grid->currentIndex(), 0);
        QTest::keyClick(grid, forward);
        QTest::keyClick(grid, forward);
        QCOMPARE(grid->currentIndex(), 2);
        // The third poster sits further toward the end side than the first.
        const QRect first = grid->cellRect(0);
        const QRect third = grid->cellRect(2);
        QVERIFY(direction == Qt::LeftToRight ? third.left() > first.left() : third.left() < first.left());
        QTest::keyClick(grid, backward);
        QCOMPARE(grid->currentIndex(), 1);
        // One row only: Down and Up leave the grid (ignored), the cursor stays.
        QTest::keyClick(grid, Qt::Key_Down);
        // Four titles fit side by side at this width, so there is no second row to move to.
        QCOMPARE(grid->currentIndex(), 1);

        // OK opens on release, auto-repeat never does.
        int opened = -1;
        // Replaces what the grid does on activation, so OK just records the index and no detail
        // page is opened.
        grid->onActivate = [&](int index) { opened = index; };
        QTest::keyPress(grid, Qt::Key_Return);
        QCOMPARE(opened, -1);
        QTest::keyRelease(grid, Qt::Key_Return);
        QCOMPARE(opened, 1);
        opened = -1;
        // The last argument marks this release as an auto-repeat, as sent while a key is held
        // down.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &repeat);
        QCOMPARE(opened, -1);

        // From the grid's first column back to the category column.
        QTest::keyClick(grid, backward);
        QTest::keyClick(QApplication::focusWidget(), backward);
        QTRY_VERIFY(categories->hasFocus());
    }

    void gridBuildsOnlyWhatIsInSight()
    {
        PosterGridView grid;
        grid.resize(900, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        int reads = 0;
        // The grid gets a number of items and a function that makes one cell, not a list. Counting
        // the calls shows that it asks for the cells it paints and does not walk through all
        // 150000.
        grid.setItems(150000, [&](int i) {
            ++reads;
            return PosterCell{QString::number(i), QStringLiteral("http://127.0.0.1:9/p%1.jpg").arg(i), 7.0, std::nullopt};
        });
        // Paints at once, without waiting for the event loop, so the cells have been read when the
        // limits are checked.
        grid.repaint();
        const auto [first, last] = grid.itemsInSight();
        QCOMPARE(first, 0);
        QVERIFY(last < 40);
        QVERIFY(reads < 200);
        QVERIFY(grid.requestedPosters().size() <= last + 1);
        // Down by keys scrolls, and the posters that scrolled away are let go.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&grid, Qt::Key_Down);
        // Ten rows down end at index 50, so five posters stand side by side at a width of 900.
        QCOMPARE(grid.currentIndex(), 50);
        grid.repaint();
        // Poster 0 must no longer be requested and poster 50 must be, so the set of requests
        // follows the view and does not grow with every scroll.
        QVERIFY(!grid.requestedPosters().contains(QStringLiteral("http://127.0.0.1:9/p0.jpg")));
        QVERIFY(grid.requestedPosters().contains(QStringLiteral("http://127.0.0.1:9/p50.jpg")));
        QVERIFY(grid.cellRect(50).intersects(grid.viewport()->rect()));
    }
};

QTEST_MAIN(TestLibraryScreen)
#include "tst_library_screen.moc"
