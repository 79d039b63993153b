// The search screen against a loopback Xtream server: the pause before searching, the
// matching rule and its limits, failed lists, only the latest search shown, and the
// favourites form following AppState.
#include "await_task.h"
#include "http_server.h"
#include "memory_guide.h"
#include "signed_in.h"

#include "screens/navigator.h"
#include "screens/search_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/poster_card.h"
#include "widgets/controls/back_button.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds the JSON array as text: the first object opens it, and the later ones bring their own
// leading comma. The fillers get ids from 1000 up, so a count of 300 ends at 1299. Four named
// movies surround them, of which 8 and 7 are in adult category 66.
QByteArray manyMovies(int count)
{
    // A title of the adult category comes first: a common word must not bring it.
    QByteArray body = R"([{"stream_id":8,"name":"Popular Night","category_id":"66"})";
    for (int i = 0; i < count; ++i)
        body += QStringLiteral(R"(,{"stream_id":%1,"name":"Popular Film %1","category_id":"1"})").arg(1000 + i).toUtf8();
    body += R"(,{"stream_id":5,"name":"abyss","category_id":"1"},{"stream_id":6,"name":"ABBA live","category_id":"1"})"
            R"(,{"stream_id":7,"name":"Abandon","category_id":"66"}])";
    return body;
}

// Works for channels, movies and series alike through id(). The order is kept, so comparing the
// ids also checks the order of the results.
template <typename T>
QStringList idsOf(const QList<T>& items)
{
    QStringList ids;
    for (const T& item : items)
        ids.append(item.id());
    return ids;
}

} // namespace

// The server and its route last for the whole run, while signing in and resetting happen around
// each test and data row. The flag and the counter are shared with the route handler: tests use
// them to make the live list fail and to see how often lists are requested.
class TestSearchScreen : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    MemoryGuide m_guide;
    bool m_failLive = false;
    int m_listRequests = 0;

    // Hands out plain pointers to the current settings and state. Call it after signing in, and
    // again once m_state is replaced, or the context points to a destroyed object.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        return c;
    }

private slots:
    void initTestCase()
    {
        // The handler reads the members when a request arrives, so a test can still set m_failLive
        // long after the route was added.
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_live_streams") {
                // The three list actions are counted and the category actions are not, so the
                // counter shows whether a search fetched its lists again.
                ++m_listRequests;
                return m_failLive ? TestHttpServer::Response::withStatus(500)
                                  : TestHttpServer::Response::json(
                                        R"([{"stream_id":1,"name":"Abu Dhabi TV","category_id":"9"},{"stream_id":2,"name":"CNN","category_id":"9"},)"
                                        R"({"stream_id":3,"name":"Abby Late","category_id":"66"}])");
            }
            // Each section has an adult category, hidden while the user never chose.
            if (action == "get_live_categories")
                return TestHttpServer::Response::json(
                    R"([{"category_id":"9","category_name":"News"},{"category_id":"66","category_name":"XXX Channels"}])");
            if (action == "get_vod_categories")
                return TestHttpServer::Response::json(
                    R"([{"category_id":"1","category_name":"Films"},{"category_id":"66","category_name":"Adult films"}])");
            if (action == "get_series_categories")
                return TestHttpServer::Response::json(
                    R"([{"category_id":"3","category_name":"Drama"},{"category_id":"67","category_name":"Series +18"}])");
            if (action == "get_vod_streams") {
                ++m_listRequests;
                // 304 movies, 300 of them visible ones with a common word, which is far more than
                // the 40 a search keeps.
                return TestHttpServer::Response::json(manyMovies(300));
            }
            if (action == "get_series") {
                ++m_listRequests;
                return TestHttpServer::Response::json(
                    R"([{"series_id":70,"name":"The ABC Murders","category_id":"3"},{"series_id":71,"name":"Abbey","category_id":"67"}])");
            }
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        // Put back before signing in, so a failure switched on by one test does not reach the next
        // and the count starts from zero.
        m_failLive = false;
        m_listRequests = 0;
        signIn(m_server.baseUrl(), {}, quickTimeouts());
    }

    void cleanup()
    {
        reset();
    }

    void queries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<QStringList>("series");
        // Case and surrounding spaces do not matter; the match is a plain substring.
        QTest::newRow("ab") << "ab" << QStringList{"1"} << QStringList{"5", "6"} << QStringList{"70"};
        // Trimmed and in lower case this is "aby", which is in "abyss" but not in "Abu Dhabi TV"
        // or "ABBA live".
        QTest::newRow("upper, spaces") << "  ABY " << QStringList{} << QStringList{"5"} << QStringList{};
        // Matches the end of "CNN": the text may stand anywhere in a name.
        QTest::newRow("inside a word") << "nn" << QStringList{"2"} << QStringList{} << QStringList{};
        QTest::newRow("nothing") << "zz" << QStringList{} << QStringList{} << QStringList{};
    }

    void queries()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, channels);
        QFETCH(QStringList, movies);
        QFETCH(QStringList, series);
        SearchScreen screen(context());
        screen.resize(1200, 800);
        screen.show();
        screen.searchField()->setText(typed);
        // The search waits for the pause and then for the server, so the test polls until one of
        // the two final states is reached.
        QTRY_VERIFY(screen.body() == SearchScreen::Body::Results || screen.body() == SearchScreen::Body::Empty);
        QCOMPARE(screen.query(), typed.trimmed().toLower());
        // The results are set in the Empty state too, with empty lists, so they can be read before
        // telling the states apart. For "ab", channel 3 and series 71 match by name but are
        // missing because their categories are hidden.
        QCOMPARE(idsOf(screen.results()->channels), channels);
        QCOMPARE(idsOf(screen.results()->movies), movies);
        QCOMPARE(idsOf(screen.results()->series), series);
        if (channels.isEmpty() && movies.isEmpty() && series.isEmpty()) {
            QCOMPARE(screen.emptyText(), QStringLiteral("No results"));
        } else {
            // A section without matches has no row at all: row() gives null, not an empty row.
            QCOMPARE(screen.row("live") != nullptr, !channels.isEmpty());
            QCOMPARE(screen.row("movies") != nullptr, !movies.isEmpty());
        }
    }

    void popularWordKeepsTheFirstFortyInServerOrder()
    {
        SearchScreen screen(context());
        screen.show();
        screen.searchField()->setText("popular");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        // Of 300 visible matches the first 40 stay, ids 1000 to 1039. "Popular Night" comes before
        // them in the server's list but is hidden, and it has to be dropped before the limit is
        // applied: the other way round, 39 movies would be left, ending at 1038.
        QCOMPARE(screen.results()->movies.size(), 40);
        QCOMPARE(screen.results()->movies.first().id(), QStringLiteral("1000"));
        QCOMPARE(screen.results()->movies.last().id(), QStringLiteral("1039"));
        // The row title carries the count.
        QCOMPARE(screen.row("movies")->findChild<QLabel*>("rowTitle")->text(), QStringLiteral("Movies  (40)"));
        // One card for each movie kept, so the limit also bounds the number of widgets.
        QCOMPARE(screen.row("movies")->findChildren<PosterCard*>().size(), 40);
    }

    void typingQuicklySearchesOncePerPause()
    {
        SearchScreen screen(context());
        screen.show();
        // No event loop runs between these calls, so the pause cannot run out and the first three
        // texts start no search.
        for (const char* text : {"a", "ab", "abb", "abba"})
            screen.searchField()->setText(text);
        QCOMPARE(screen.searchesStarted(), 0);
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        QCOMPARE(screen.searchesStarted(), 1);
        // The last text counts: "abba" matches movie 6 alone, while "ab" would have brought 5 as
        // well.
        QCOMPARE(idsOf(screen.results()->movies), QStringList{"6"});
        // One letter clears the results and shows the search icon again.
        screen.searchField()->setText("a");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Idle);
        // Idle has no results object, unlike Empty, which has one with empty lists.
        QVERIFY(!screen.results());
        // The lists come from the client's cache the second time.
        const int requests = m_listRequests;
        screen.searchField()->setText("cnn");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        // The count was taken after the first search had fetched the lists, so a new text must be
        // matched without raising it.
        QCOMPARE(m_listRequests, requests);
    }

    void failedListCountsAsEmpty()
    {
        // Set before the first search, so the live list is answered with status 500 while movies
        // and series arrive as usual.
        m_failLive = true;
        SearchScreen screen(context());
        screen.show();
        screen.searchField()->setText("ab");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        // The failed list ends up as an empty section and does not keep the others from being
        // shown.
        QVERIFY(screen.results()->channels.isEmpty());
        // The extra parentheses stop the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(idsOf(screen.results()->movies), (QStringList{"5", "6"}));
        QVERIFY(!screen.row("live"));
    }

    void backClearsTheFieldBeforeLeaving_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("key");
        QTest::newRow("ltr escape") << Qt::LeftToRight << int(Qt::Key_Escape);
        QTest::newRow("rtl back key") << Qt::RightToLeft << int(Qt::Key_Back);
    }

    void backClearsTheFieldBeforeLeaving()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, key);
        SearchScreen screen(context());
        screen.setLayoutDirection(direction);
        screen.resize(1200, 800);
        // The test does not register a search field itself, so the clearing below relies on the
        // screen having arranged it. Declared after the screen, so it is destroyed first.
        RemoteKeys keys(&screen);
        QSignalSpy back(&keys, &RemoteKeys::backRequested);
        screen.show();
        // hasFocus() and the focus handling need an active window, so the screen is made active
        // before the field is focused.
        QApplication::setActiveWindow(&screen);
        screen.searchField()->setFocus();
        // Typed as key events, not with setText(), which also shows that letters still reach the
        // field with RemoteKeys on the screen.
        QTest::keyClicks(screen.searchField(), "ab");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        QTest::keyClick(screen.searchField(), Qt::Key(key));
        QCOMPARE(screen.searchField()->text(), QString());
        QVERIFY(screen.searchField()->hasFocus());
        // The first Back is used up by clearing the text, so no request to leave goes out yet.
        QCOMPARE(back.count(), 0);
        // No results on an empty field: nothing to return to, so Back leaves.
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Idle);
        // Sent after Idle is reached, because the results disappear a little later than the text,
        // and while they are shown there is still something to return to.
        QTest::keyClick(screen.searchField(), Qt::Key(key));
        QCOMPARE(back.count(), 1);
    }

    // The back arrow points where every other page's does, in both directions and when the
    // direction changes under the open screen.
    void backArrowAsOnEveryPage()
    {
        SearchScreen screen(context());
        QWidget page;
        auto* pageBack = new BackButton(&page);
        // Gives an empty string when the button or its label is missing. The loop therefore checks
        // for a non-empty arrow first, or two missing labels would compare as equal.
        const auto arrow = [](QWidget* button) {
            const QLabel* label = button ? button->findChild<QLabel*>() : nullptr;
            return label ? label->text() : QString();
        };
        QWidget* searchBack = screen.findChild<QWidget*>(QStringLiteral("backButton"));
        QVERIFY(searchBack);
        // Three turns cover a change from right-to-left to left-to-right and back, so an arrow
        // chosen once at construction fails. The last turn leaves the page right-to-left, which
        // the check after the loop relies on.
        for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft}) {
            screen.setLayoutDirection(direction);
            page.setLayoutDirection(direction);
            QVERIFY(!arrow(searchBack).isEmpty());
            QCOMPARE(arrow(searchBack), arrow(pageBack));
        }
        // (The arrows do point differently in the two directions.)
        const QString rightToLeft = arrow(pageBack);
        page.setLayoutDirection(Qt::LeftToRight);
        QVERIFY(arrow(pageBack) != rightToLeft);
    }

    void leavesOutHiddenCategories_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<QStringList>("series");
        // Channels, movies and series for "ab", in that order. With News hidden channel 1 goes,
        // and with category 66 shown channel 3 and movie 7 appear; series 71 stays hidden by
        // default.
        const QStringList ownChoice[] = {{"3"}, {"5", "6", "7"}, {"70"}};
        const QStringList byDefault[] = {{"1"}, {"5", "6"}, {"70"}};
        // The user's choice: News hidden, the adult live and movie categories shown; the
        // series section keeps the default.
        QTest::newRow("adult hidden by default") << "" << false << byDefault[0] << byDefault[1] << byDefault[2];
        QTest::newRow("the user's choice") << "" << true << ownChoice[0] << ownChoice[1] << ownChoice[2];
        QTest::newRow("choice after a restart") << "restart" << true << ownChoice[0] << ownChoice[1] << ownChoice[2];
        QTest::newRow("another playlist") << "switch" << true << byDefault[0] << byDefault[1] << byDefault[2];
        QTest::newRow("back to the first") << "switch back" << true << ownChoice[0] << ownChoice[1] << ownChoice[2];
    }

    void leavesOutHiddenCategories()
    {
        QFETCH(QString, then);
        QFETCH(bool, choose);
        QFETCH(QStringList, channels);
        QFETCH(QStringList, movies);
        QFETCH(QStringList, series);
        const Account first = *m_state->current();
        // Same server under another id, so both playlists receive the same lists and a difference
        // in the results comes from the hidden categories.
        const Account second("p2", "Second", m_server.baseUrl(), "user2", "pass", std::nullopt, false, std::nullopt,
                             QString(), {});
        if (choose) {
            // Chosen while the first playlist is current: the section, its categories, and the ids
            // to hide.
            m_state->setHidden("live", {Category("9", "News"), Category("66", "XXX Channels")}, {"9"});
            // Hiding nothing is a choice too: it brings back the adult category that stays hidden
            // as long as the user has not chosen.
            m_state->setHidden("movie", {Category("1", "Films"), Category("66", "Adult films")}, {});
        }
        if (then == "restart") {
            // Plays a restart: a new AppState loads from the same preferences and credentials. The
            // old one is destroyed here, which is why the screen and its context are built further
            // down.
            m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
            awaitTask(m_state->load());
            QVERIFY(m_state->api());
        } else if (then.startsWith("switch")) {
            // Makes the second playlist current, where the choice made above must not apply. In
            // the "switch back" row the first one then becomes current again and has its choice
            // back.
            awaitTask(m_state->login(second));
            QCOMPARE(m_state->currentId(), std::optional<QString>("p2"));
            if (then == "switch back")
                awaitTask(m_state->switchTo(first));
        }
        SearchScreen screen(context());
        screen.show();
        screen.searchField()->setText("ab");
        QTRY_COMPARE(screen.body(), SearchScreen::Body::Results);
        QCOMPARE(idsOf(screen.results()->channels), channels);
        QCOMPARE(idsOf(screen.results()->movies), movies);
        QCOMPARE(idsOf(screen.results()->series), series);
        // Checks what is drawn against the expected list as well, so a hidden movie cannot turn up
        // as a card.
        QCOMPARE(screen.row("movies")->findChildren<PosterCard*>().size(), movies.size());
    }

    void favouritesFollowAppState()
    {
        // The second argument selects the favourites form. It has its state at once, so the next
        // checks do not poll.
        SearchScreen screen(context(), true);
        screen.show();
        QCOMPARE(screen.body(), SearchScreen::Body::Empty);
        QCOMPARE(screen.emptyText(), QStringLiteral("Nothing here"));
        m_state->toggleFavorite(SavedItem::movie(VodStream("5", "abyss", "", "1", std::nullopt, 0, "mp4")));
        m_state->toggleFavorite(SavedItem::live(LiveStream::fromJson(Json::parse(R"({"stream_id":2,"name":"CNN"})"))));
        // Checked without polling, so the results have to be updated within toggleFavorite(). The
        // row widgets may follow later, hence the QTRY below.
        QCOMPARE(screen.body(), SearchScreen::Body::Results);
        QCOMPARE(idsOf(screen.results()->movies), QStringList{"5"});
        QCOMPARE(idsOf(screen.results()->channels), QStringList{"2"});
        QTRY_VERIFY(screen.row("live"));
        QVERIFY(!screen.row("series"));

        // A channel tile plays the row's channels from that tile.
        QList<LiveStream> played;
        // Not a valid position, so the later check for 0 fails if the signal does not arrive.
        int index = -1;
        QObject::connect(&screen, &SearchScreen::playRequested, [&](QList<LiveStream> channels, int i) {
            played = channels;
            index = i;
        });
        screen.row("live")->findChild<FocusTile*>()->activate();
        QCOMPARE(idsOf(played), QStringList{"2"});
        QCOMPARE(index, 0);
    }

    // Programmes of the stored guide are found by the words of their titles and descriptions,
    // on visible channels only; Enter on one opens its card, whose Watch plays its channel.
    void findsProgrammes()
    {
        // Drops the milliseconds, so that the programme times are whole seconds.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        const auto programme = [](const char* title, const char* description, const QDateTime& start) {
            GuideProgramme p;
            p.title = QString::fromUtf8(title);
            p.description = QString::fromUtf8(description);
            p.start = start;
            p.end = start.addSecs(3600);
            return p;
        };
        // Programmes are stored by channel id, and 2 is CNN. "storm" is not in the title "Weather"
        // but is found in "Storms" in its description; "World tonight" has it in neither.
        m_guide.setProgrammes("2", {programme("World tonight", "The day's news", now.addSecs(3600)),
                                    programme("Weather", "Storms over the coast", now.addSecs(7200))});
        m_guide.setProgrammes("3", {programme("Late storms", "", now.addSecs(3600))}); // a hidden channel
        Navigator navigator;
        navigator.resize(1200, 800);
        AppContext c = context();
        c.guide = &m_guide;
        c.navigator = &navigator;
        auto* screen = new SearchScreen(c);
        navigator.push(screen);
        navigator.show();
        QList<LiveStream> played;
        QObject::connect(screen, &SearchScreen::playRequested, [&](QList<LiveStream> channels, int) { played = channels; });

        screen->searchField()->setText("storm");
        QTRY_VERIFY(screen->body() == SearchScreen::Body::Results);
        // No channel, movie or series is named like this, so the Results state comes from the one
        // programme. "Late storms" matches too, but its channel is in a hidden category.
        QCOMPARE(screen->results()->programmes.size(), 1);
        QCOMPARE(screen->results()->programmes.first().first.title, QStringLiteral("Weather"));
        // A result pairs the programme with its channel, which the tile names and Watch plays.
        QCOMPARE(screen->results()->programmes.first().second.name(), QStringLiteral("CNN"));
        QTRY_VERIFY(screen->row("programmes"));
        auto* tile = screen->row("programmes")->findChild<FocusTile*>();
        QVERIFY(tile);
        const QStringList texts = [&] {
            QStringList t;
            for (QLabel* label : tile->findChildren<QLabel*>())
                t.append(label->text());
            return t;
        }();
        QVERIFY(texts.contains(QStringLiteral("Weather")));
        QVERIFY(texts.contains(QStringLiteral("CNN")));
        tile->activate();
        QTRY_VERIFY(navigator.dialogOpen());
        auto buttons = navigator.dialogPanel()->findChildren<QPushButton*>();
        // findChildren() goes through children in the order they were added, so this also requires
        // Watch to come before the card's other buttons.
        QCOMPARE(buttons.first()->text(), QStringLiteral("Watch"));
        buttons.first()->click();
        QTRY_COMPARE(idsOf(played), QStringList{"2"});

        // Without a guide, or for words no programme has, there is no programmes row.
        screen->searchField()->setText("cnn");
        // The body is still Results from "storm", so waiting for that alone would pass at once on
        // the old search; the query tells the new one apart.
        QTRY_VERIFY(screen->body() == SearchScreen::Body::Results && screen->query() == QStringLiteral("cnn"));
        QTRY_VERIFY(screen->results().has_value());
        // CNN's programmes do not have "cnn" in their own texts: the channel's name counts for the
        // live row, not for its programmes.
        QVERIFY(screen->results()->programmes.isEmpty());
        QVERIFY(!screen->row("programmes"));
    }
};

// initTestCase() runs once ahead of the tests, so the route is there before init() signs in for
// the first time.
QTEST_MAIN(TestSearchScreen)
#include "tst_search_screen.moc"
