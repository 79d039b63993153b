// LiveScreen against a loopback Xtream server: which channels each category and search
// shows, the first selection, counts, favourites, recents after playing, the order editor,
// keyboard walks in both directions, and the play items handed to the player.
#include "await_task.h"
#include "ui_harness.h"
#include "http_server.h"
#include "memory_guide.h"
#include "signed_in.h"

#include "l10n.h"
#include "screens/live_screen.h"
#include "services/app_state.h"
#include "services/archive_window.h"
#include "services/background_pool.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/browse/channel_list_view.h"
#include "widgets/browse/epg_card.h"
#include "theme/focus_highlight.h"
#include "widgets/images/image_loader.h"
#include "widgets/browse/live_preview.h"
#include "widgets/input/number_entry.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The "live categories" answer. Category 3 is never shown: the tests expect its channel and its
// count to be missing without hiding it first. The rows a user sees are therefore 1, 2 and 4, and
// that order decides the first selection.
const char kCategories[] = R"([
  {"category_id":"1","category_name":"News"},
  {"category_id":"2","category_name":"Sports"},
  {"category_id":"3","category_name":"Adult XXX"},
  {"category_id":"4","category_name":"أخبار عربية"}])";

// The full list, sent when no category is asked for. Of its six channels, 301 sits in hidden
// category 3 and 901 in category 99, which kCategories does not have, so four are left for "all".
// The numbers start at 7, so a channel's number never equals its position in the list.
const char kStreams[] = R"([
  {"stream_id":101,"name":"BBC News","category_id":"1","num":7},
  {"stream_id":102,"name":"CNN","category_id":"1","num":8},
  {"stream_id":201,"name":"Sky Sports","category_id":"2","num":9},
  {"stream_id":301,"name":"Hot","category_id":"3","num":10},
  {"stream_id":401,"name":"الجزيرة","category_id":"4","num":11},
  {"stream_id":901,"name":"Orphan news","category_id":"99","num":12}])";

// Reduces a list to its ids in their order, so one QCOMPARE checks both which channels are there
// and how they are sorted.
QStringList idsOf(const QList<LiveStream>& channels)
{
    QStringList ids;
    for (const LiveStream& c : channels)
        ids.append(c.id());
    return ids;
}

// The same for saved items, so favourites read from the state compare with the same literals as
// the channels on screen.
QStringList idsOf(const QList<SavedItem>& items)
{
    QStringList ids;
    for (const SavedItem& i : items)
        ids.append(i.id());
    return ids;
}

} // namespace

// The data of a test run in both directions of text.
void bothDirections()
{
    // The column name has to be exactly the one that the tests fetch with
    // QFETCH(Qt::LayoutDirection, direction).
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("ltr") << Qt::LeftToRight;
    QTest::newRow("rtl") << Qt::RightToLeft;
}

// The server's answers are set up once in initTestCase(); init() then signs in anew before each
// test and cleanup() drops that session. Favourites, recents and order therefore start fresh in
// each test, while the members below live for the whole run. QObject has to be the first base, as
// moc requires.
class TestLiveScreen : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // Handed to each screen by pointer, so it has to outlive them. refocusOnReturnToTheTab()
    // raises it to act as the user entering the Live tab.
    ObservableCounter m_counter;
    // Put into the context by guideCardReadsTheStoredGuide() alone; the other tests open the
    // screen without setting a guide.
    MemoryGuide m_guide;
    // Filled by the server's handler in the order of the requests. init() does not clear it, so a
    // test that compares it has to clear it first.
    QStringList m_shortEpgAsked; // stream ids of the short guide requests
    // Makes the full list fail with status 500, and holds that answer until the test releases
    // "all". A request for one category still succeeds, so the screen can open while its counts
    // are pending.
    bool m_failAll = false;
    // Makes the category request fail at once, with nothing held back. Both flags are read when a
    // request arrives, so a test can change them between two requests of the same screen.
    bool m_failCategories = false;

    // The pointers are borrowed. Tests keep their screen in a local variable, so it is gone before
    // cleanup() resets the state and settings it points to.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.liveTabEntered = &m_counter;
        return c;
    }

    // Takes the channel from the full list, so it carries the server's number, which the answers
    // for a single category leave out. It needs m_failAll off. An unknown id gives a default
    // LiveStream, not a test failure.
    LiveStream channel(const QString& id)
    {
        const QList<LiveStream> all = awaitTask(m_state->api()->liveStreams());
        for (const LiveStream& c : all)
            if (c.id() == id)
                return c;
        return {};
    }

    // Waits only for loading to end, so Empty and Error pass too and the caller has to check the
    // state it expects. On a timeout the macro returns from this helper only: the failure is
    // recorded, but the calling test runs on.
    static void waitLoaded(LiveScreen& screen)
    {
        QTRY_VERIFY(screen.channelPane()->state() != AsyncView::State::Loading);
    }

    // Returns once the categories are known and the first selected category has finished loading.
    // It does not wait for the counts or for the autofocus, which tests wait for themselves where
    // they need them.
    std::unique_ptr<LiveScreen> openScreen(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        auto screen = std::make_unique<LiveScreen>(context());
        screen->setLayoutDirection(direction);
        screen->resize(1280, 760);
        screen->show();
        // A widget reports hasFocus() only in the active window, so the focus checks and the
        // keyboard walks depend on this.
        QApplication::setActiveWindow(screen.get());
        // On failure QTRY_VERIFY runs a plain "return;", which does not compile in a function that
        // returns a pointer. The lambda returns void and takes that return; the code after it then
        // still runs.
        [&] { QTRY_VERIFY(screen->categories().has_value()); }();
        waitLoaded(*screen);
        return screen;
    }

private slots:
    void initTestCase()
    {
        // One handler serves the whole protocol and branches on the "action" query value. A
        // request with no action is the account check, and it must report an active account for
        // signing in to work.
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_live_categories")
                return m_failCategories ? TestHttpServer::Response::withStatus(500)
                                        : TestHttpServer::Response::json(kCategories);
            if (action == "get_live_streams") {
                const QString category = r.queryValue("category_id");
                // No category means the full list, which searches, counts and channel() rely on.
                // The failing variant is tagged "all" so that countsAndTheirFailure() can decide
                // when it arrives.
                if (category.isEmpty())
                    return m_failAll ? TestHttpServer::Response::withStatus(500).heldBy("all")
                                     : TestHttpServer::Response::json(kStreams);
                // Answers for one category differ from the full list on purpose: they have no
                // "num", and those of category 1 carry the archive fields. Channel 102 has 5 days
                // but its archive flag is 0, so it must count as having none. Category 4 gets
                // "[]", although the full list has 401 in it.
                QByteArray body = "[";
                if (category == "1")
                    body += R"({"stream_id":101,"name":"BBC News","category_id":"1","tv_archive":"1","tv_archive_duration":3},)"
                            R"({"stream_id":102,"name":"CNN","category_id":"1","tv_archive":0,"tv_archive_duration":5})";
                if (category == "2")
                    body += R"({"stream_id":201,"name":"Sky Sports","category_id":"2"})";
                return TestHttpServer::Response::json(body + "]");
            }
            // Notes who asked, then sends an empty guide, so a card that had to ask the server
            // ends up in the Empty state.
            if (action == "get_short_epg") {
                m_shortEpgAsked.append(r.queryValue("stream_id"));
                return TestHttpServer::Response::json(R"({"epg_listings":[]})");
            }
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        // The flags are cleared before signing in, so a failure switched on by the previous test
        // cannot reach this test's first requests.
        m_failAll = false;
        m_failCategories = false;
        signIn(m_server.baseUrl(), {}, quickTimeouts());
    }

    void cleanup()
    {
        reset();
    }

    void channelsBySearchAndCategory_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("expected");
        // Favourites and recents newest first, from the saved items.
        QTest::newRow("fav") << "" << "fav" << QStringList{"101", "201"};
        // Channel 102 is added before 401, so newest first gives 401, 102.
        QTest::newRow("recent") << "" << "recent" << QStringList{"401", "102"};
        QTest::newRow("one category") << "" << "2" << QStringList{"201"};
        // Hidden (adult) and unknown categories are left out.
        QTest::newRow("all") << "" << "all" << QStringList{"101", "102", "201", "401"};
        // A search runs over every visible category, whatever row is selected.
        QTest::newRow("search from fav") << "news" << "fav" << QStringList{"101"};
        // The spaces around the text are trimmed and the case is ignored, so "  cNn " finds CNN.
        // Sports is selected and does not hold that channel, so the match comes from outside the
        // selected row.
        QTest::newRow("search ignores case") << "  cNn " << "2" << QStringList{"102"};
        QTest::newRow("search arabic") << "الج" << "1" << QStringList{"401"};
        // Channel 301 is named "Hot" and is in the server's full list, but its category is hidden,
        // so the result is empty and not an error.
        QTest::newRow("search hidden channel") << "hot" << "all" << QStringList{};
    }

    void channelsBySearchAndCategory()
    {
        QFETCH(QString, search);
        QFETCH(QString, selected);
        QFETCH(QStringList, expected);
        // The order of these calls matters: 201 becomes a favourite first and 101 second, so the
        // favourites read 101, 201.
        m_state->toggleFavorite(SavedItem::live(channel("201")));
        m_state->toggleFavorite(SavedItem::live(channel("101")));
        m_state->addRecent(SavedItem::live(channel("102")));
        m_state->addRecent(SavedItem::live(channel("401")));
        auto screen = openScreen();
        // The category is chosen before the text is typed, because the end of the test checks that
        // the search left this selection alone.
        screen->selectCategory(selected);
        waitLoaded(*screen);
        screen->searchField()->setText(search);
        waitLoaded(*screen);
        QCOMPARE(screen->searchText(), search.trimmed());
        QCOMPARE(idsOf(screen->channels()), expected);
        QCOMPARE(screen->channelPane()->state(),
                 expected.isEmpty() ? AsyncView::State::Empty : AsyncView::State::Content);
        // With no match the pane shows its empty message in place of the list, so the list widget
        // is compared only when there is something to show.
        if (!expected.isEmpty())
            QCOMPARE(idsOf(screen->channelList()->channels()), expected);

        // Clearing the field brings the selected category's list back.
        screen->searchField()->clear();
        waitLoaded(*screen);
        QCOMPARE(screen->selectedCategory(), selected);
    }

    void archiveMarkOnTheRowsAndInThePlayItems()
    {
        // The channel that keeps an archive carries its mark with the days, the other none;
        // its play item can pause live TV.
        auto screen = openScreen();
        // Only the answer for category 1 has archive fields, so the marks are checked on this list
        // and not on "all".
        screen->selectCategory(QStringLiteral("1"));
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channelList()->channels()), (QStringList{"101", "102"}));
        QCOMPARE(screen->channelList()->archiveMarkOf(0), QStringLiteral("Archive: 3 days"));
        QCOMPARE(screen->channelList()->archiveMarkOf(1), QString());
        // The play items are built from the same channels: 101 passes its 3 days on, while 102
        // gives 0 because its flag is off, despite the 5 days in its data.
        const QList<PlayItem> items = livePlayItems(*m_state->api(), QStringLiteral("ts"), screen->channels());
        QCOMPARE(items.at(0).archiveDays, 3);
        QCOMPARE(items.at(1).archiveDays, 0);
    }

    void searchLeftWhileTheListIsPreparedIsDropped()
    {
        // The first search prepares the full list on a worker; clearing the field meanwhile
        // shows the selected category at once, and the search's late result must not replace it.
        auto screen = openScreen();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("1"));
        // Starts with no permits, so a job that acquires it blocks until release(). The jobs hold
        // it by reference, and so waitForDone() has to finish before it goes out of scope.
        QSemaphore gate;
        QThreadPool* pool = backgroundPool();
        const int workers = pool->maxThreadCount();
        // One blocking job for each thread the pool may run. With even one fewer, a free worker
        // could prepare the list before the field is cleared, and the race under test would not
        // happen.
        for (int i = 0; i < workers; ++i)
            pool->start([&gate] { gate.acquire(); }); // the workers busy: the list waits its turn
        screen->searchField()->setText("sky");
        QCOMPARE(screen->channelPane()->state(), AsyncView::State::Loading);
        screen->searchField()->clear();
        // Checked with no wait: the channels of category 1 were already loaded, so clearing the
        // field has to bring them back in the same call, while the workers are still blocked.
        QCOMPARE(idsOf(screen->channels()), (QStringList{"101", "102"}));
        // One permit for each blocked job. Once they finish, the queued preparation gets its
        // thread and delivers the result that nobody wants any more.
        gate.release(workers);
        QVERIFY(pool->waitForDone(5000));
        // waitForDone() covers the work on the threads, but a result handed back to this thread
        // needs the event loop. This wait gives the late result its chance to do harm, so the
        // checks below mean something.
        QTest::qWait(100);
        QCOMPARE(idsOf(screen->channels()), (QStringList{"101", "102"}));
        QCOMPARE(idsOf(screen->channelList()->channels()), (QStringList{"101", "102"}));
        QCOMPARE(screen->channelPane()->state(), AsyncView::State::Content);

        // Typed again, the prepared list answers; a hidden category leaves the results at once.
        screen->searchField()->setText("sky");
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channels()), QStringList{"201"});
        // Arguments are the section, the categories concerned and the ids to hide. The search for
        // "sky" is still active and its only match is in Sports, so the result goes from 201 to
        // nothing.
        m_state->setHidden("live", {Category("2", "Sports")}, {"2"});
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channels()), QStringList{});
    }

    void firstSelectionFollowsTheCustomOrder()
    {
        // The list holds what the user sees, without hidden category 3. Position 0 counts within
        // it, so moving 4 there gives 4, 1, 2.
        const QList<Category> visible{Category("1", "News"), Category("2", "Sports"), Category("4", "أخبار عربية")};
        m_state->moveCategory(visible, "4", 0);
        auto screen = openScreen();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("4"));
        // The order alone picks the first selection: category 4 is opened even though the server
        // sends no channels for it.
        QCOMPARE(idsOf(screen->channels()), QStringList{});
        // The column: recent, fav, all, then the categories in the user's order.
        QStringList rows;
        for (const CategoryItem& row : screen->categoryList()->view()->rows())
            rows.append(row.id);
        QCOMPARE(rows, (QStringList{"recent", "fav", "all", "4", "1", "2"}));
    }

    void allCategoriesHiddenStartsOnAllWithNothing()
    {
        // The ids decide what is hidden, not the names: category 4 is passed here as "B", which is
        // not what the server calls it, and its channel must still disappear from "all".
        m_state->setHidden("live", {Category("1", "News"), Category("2", "Sports"), Category("3", "A"), Category("4", "B")},
                           {"1", "2", "3", "4"});
        auto screen = openScreen();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("all"));
        // With no visible category left, "all" filters out all six channels. That is an empty list
        // and not an error.
        QCOMPARE(screen->channelPane()->state(), AsyncView::State::Empty);
    }

    void countsAndTheirFailure()
    {
        m_state->toggleFavorite(SavedItem::live(channel("201")));
        {
            // The inner block destroys this screen before the account is switched below, so only
            // the second screen asks for the list that fails.
            auto screen = openScreen();
            // The counts come from the full list, which openScreen() does not wait for.
            QTRY_VERIFY(screen->counts().contains("all"));
            // Six channels less 301 (hidden category) and 901 (unknown category) make 4. News has
            // 101 and 102, so 2. A hidden category has no entry at all, not a zero.
            QCOMPARE(screen->counts().value("all"), 4);
            QCOMPARE(screen->counts().value("1"), 2);
            QVERIFY(!screen->counts().contains("3"));
            const QList<CategoryItem> rows = screen->categoryList()->view()->rows();
            // Rows 0 to 2 are recents, favourites and "all", so index 3 is the first real
            // category. The checks further down use the same indexes.
            QCOMPARE(rows[2].count, std::optional<qsizetype>(4)); // "all"
            QCOMPARE(rows[3].count, std::optional<qsizetype>(2)); // News
        }
        // Switching to the account already in use is what forces a new request. With the old
        // client the list could come from its cache, and the failure would never be seen.
        awaitTask(m_state->switchTo(*m_state->current())); // a fresh client, no cache
        m_failAll = true;
        // Read before the screen opens, so that the wait below ends with this very request and not
        // with one that settled earlier.
        const int settled = m_server.settledCount("all") + 1;
        // Returns although the full list is still held back: opening depends on the categories and
        // the selected category's own list, and on neither the counts nor the full list.
        auto screen = openScreen();
        QVERIFY(m_server.waitForHeld("all"));
        m_server.release("all"); // the count's list fails
        QVERIFY(m_server.waitForSettled("all", settled));
        QVERIFY(screen->counts().isEmpty());
        const QList<CategoryItem> rows = screen->categoryList()->view()->rows();
        QCOMPARE(rows[0].count, std::optional<qsizetype>(0)); // recents: local, always known
        QCOMPARE(rows[1].count, std::optional<qsizetype>(1)); // favourites
        // A count that could not be loaded is absent, not 0, so the user is not told that a
        // category is empty when nothing is known about it.
        QCOMPARE(rows[2].count, std::nullopt);
        QCOMPARE(rows[3].count, std::nullopt);
    }

    void failedCategoriesShowRetry()
    {
        // Again a fresh client, so the categories have to be requested from the server that is
        // about to fail.
        awaitTask(m_state->switchTo(*m_state->current()));
        m_failCategories = true;
        // Built by hand because openScreen() waits for the categories to arrive, and here they do
        // not until the retry.
        auto screen = std::make_unique<LiveScreen>(context());
        screen->show();
        QTRY_COMPARE(screen->categoryPane()->state(), AsyncView::State::Error);
        QCOMPARE(screen->categoryPane()->errorText(), Tr::tr("en", "connectionError"));
        // The server has to recover before the click, as the click sends the new request. The
        // first selection is then made just as on a normal start.
        m_failCategories = false;
        screen->categoryPane()->retryButton()->click();
        QTRY_COMPARE(screen->categoryPane()->state(), AsyncView::State::Content);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("1"));
    }

    void heartInFavoritesRemovesTheRowAtOnce()
    {
        m_state->toggleFavorite(SavedItem::live(channel("201")));
        m_state->toggleFavorite(SavedItem::live(channel("101")));
        auto screen = openScreen();
        screen->selectCategory("fav");
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channels()), (QStringList{"101", "201"}));
        // Focus is given before the row is removed, so the hasFocus() check below shows that it
        // survived the change of the list.
        screen->channelList()->setFocus();
        screen->channelList()->onToggleFavorite(0);
        // No wait here: the row has to be gone when the call returns, both from the screen's
        // channels and from the list widget.
        QCOMPARE(idsOf(screen->channels()), QStringList{"201"});
        QCOMPARE(idsOf(screen->channelList()->channels()), QStringList{"201"});
        QVERIFY(screen->channelList()->hasFocus()); // the list was rebuilt in place
        QVERIFY(!m_state->isFavorite("live", "101"));

        // Elsewhere a heart changes the favourites but not the list.
        screen->selectCategory("1");
        waitLoaded(*screen);
        // Row 1 is 102. With 201 left from before, there are now two favourites, and the column's
        // count has to follow although the list on screen stays the same.
        screen->channelList()->onToggleFavorite(1);
        QVERIFY(m_state->isFavorite("live", "102"));
        QCOMPARE(idsOf(screen->channels()), (QStringList{"101", "102"}));
        QCOMPARE(screen->categoryList()->view()->rows()[1].count, std::optional<qsizetype>(2));
    }

    void watchedChannelLeadsRecentsOnReturn()
    {
        // The call order gives 102, 101 as the starting list, so playing row 1 picks the channel
        // that is not already in front.
        m_state->addRecent(SavedItem::live(channel("101")));
        m_state->addRecent(SavedItem::live(channel("102")));
        auto screen = openScreen();
        QList<std::pair<QStringList, int>> played;
        // Stands in for the player, which is not part of this test. The recents change while
        // playRequested is still being handled, so the screen has to cope with its own list
        // changing under it.
        QObject::connect(screen.get(), &LiveScreen::playRequested, [&](QList<LiveStream> channels, int index) {
            played.append({idsOf(channels), index});
            // What the player does when the channel starts.
            m_state->addRecent(SavedItem::live(channels.at(index)));
        });
        screen->selectCategory("recent");
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channels()), (QStringList{"102", "101"}));
        screen->playChannel(screen->channels(), 1);
        QCOMPARE(played.size(), 1);
        QCOMPARE(played[0].second, 1);
        QCOMPARE(screen->previewedChannel()->id(), QStringLiteral("101"));
        waitLoaded(*screen);
        // Channel 101 moved to the front and is not listed twice: watching a channel again
        // replaces its older entry.
        QCOMPARE(idsOf(screen->channels()), (QStringList{"101", "102"}));
    }

    // A channel the stored guide has shows its now and next from it at once, with no request;
    // one it has not asks the server's short guide, as before; a new guide shows at once.
    void guideCardReadsTheStoredGuide()
    {
        // Times are relative to now, so the test does not depend on the clock. In seconds from
        // now, Headlines runs from -600 to 1200, Sport from 1200 to 3000 and Weather from 3000 to
        // 3600, so Headlines has 20 minutes left to be the current programme.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto programme = [](const char* title, const QDateTime& start, int minutes) {
            GuideProgramme p;
            p.title = QString::fromUtf8(title);
            p.start = start;
            p.end = start.addSecs(minutes * 60);
            return p;
        };
        // The guide is shared by the whole class, so it is emptied before it gets this test's
        // programmes.
        m_guide.clear();
        m_guide.setProgrammes("101", {programme("Headlines", now.addSecs(-600), 30), programme("Sport", now.addSecs(1200), 30),
                                      programme("Weather", now.addSecs(3000), 10)});
        m_shortEpgAsked.clear();
        // openScreen() makes its own context without a guide, so this screen is built here, with
        // the guide added before construction.
        AppContext c = context();
        c.guide = &m_guide;
        LiveScreen screen(c);
        screen.resize(1280, 760);
        screen.show();
        QTRY_VERIFY(screen.categories().has_value());
        waitLoaded(screen);
        QVERIFY(screen.epgCard());
        QCOMPARE(screen.epgCard()->streamId(), QStringLiteral("101"));
        // Compared without waiting, since a stored guide has to be on the card straight away.
        // Going through the server would leave it loading at this point.
        QCOMPARE(screen.epgCard()->state(), EpgCard::State::Entries);
        QCOMPARE(screen.epgCard()->nowTitle(), QStringLiteral("Headlines"));
        QCOMPARE(screen.epgCard()->listedTitles(), (QStringList{"Sport", "Weather"}));

        screen.channelList()->setFocus();
        QTest::keyClick(screen.channelList(), Qt::Key_Down);
        QCOMPARE(screen.epgCard()->streamId(), QStringLiteral("102"));
        // Channel 102 has no stored programmes, so the card has to wait for the server, and the
        // empty answer brings it to Empty. Hence the retrying compare here and a plain one for
        // 101.
        QTRY_COMPARE(screen.epgCard()->state(), EpgCard::State::Empty);
        QTest::keyClick(screen.channelList(), Qt::Key_Up);
        QCOMPARE(screen.epgCard()->nowTitle(), QStringLiteral("Headlines"));
        // Only 102 was asked for. Channel 101 was shown twice, at the start and again after
        // Key_Up, and both times without a request.
        QCOMPARE(m_shortEpgAsked, QStringList{"102"});

        m_guide.setProgrammes("101", {programme("Breaking", now.addSecs(-60), 30)});
        // The screen learns of the new programmes through this announcement. The card then changes
        // at once, and the request log stays as it was.
        m_guide.announceChange();
        QCOMPARE(screen.epgCard()->nowTitle(), QStringLiteral("Breaking"));
        QCOMPARE(m_shortEpgAsked, QStringList{"102"});
    }

    void previewFollowsTheCursorAndKeepsItsChannel()
    {
        auto screen = openScreen();
        QCOMPARE(screen->selectedCategory(), QStringLiteral("1"));
        // Nothing previewed yet: the card shows the first channel of the list.
        QVERIFY(!screen->previewedChannel());
        // The card and previewedChannel() are separate things: the card falls back on the first
        // channel of the list, while previewedChannel() stays empty until the cursor moves or a
        // channel is played.
        QCOMPARE(screen->preview()->channel().id(), QStringLiteral("101"));
        QVERIFY(screen->epgCard());
        QCOMPARE(screen->epgCard()->streamId(), QStringLiteral("101"));
        screen->channelList()->setFocus();
        QTest::keyClick(screen->channelList(), Qt::Key_Down);
        QCOMPARE(screen->previewedChannel()->id(), QStringLiteral("102"));
        QCOMPARE(screen->epgCard()->streamId(), QStringLiteral("102"));
        // A category change (made in the column) keeps the preview until a row of the new
        // list gains focus.
        screen->categoryList()->view()->setFocus();
        screen->selectCategory("2");
        waitLoaded(*screen);
        QCOMPARE(screen->preview()->channel().id(), QStringLiteral("102"));
        screen->channelList()->setFocus();
        QCOMPARE(screen->preview()->channel().id(), QStringLiteral("201"));
    }

    // A logo that arrives repaints the rows that show it, not the whole list.
    void aLogoThatArrivesRepaintsOnlyItsRows()
    {
        // Port 1 on the own machine is expected to refuse, so no logo ever loads. Rows 1 and 3
        // share this address and the other rows each have their own.
        const QString shared = QStringLiteral("http://127.0.0.1:1/shared.png");
        QList<LiveStream> channels;
        for (int i = 0; i < 30; ++i)
            channels.append(LiveStream(QString::number(i), QStringLiteral("Channel %1").arg(i),
                                       i == 1 || i == 3 ? shared : QStringLiteral("http://127.0.0.1:1/%1.png").arg(i),
                                       QStringLiteral("1"), i + 1));
        ChannelListView view;
        view.resize(500, 600);
        view.setChannels(channels);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The shared logo has to be requested before the checks on it can mean anything.
        QTRY_VERIFY(view.requestedLogos().contains(shared));
        // No logo of the view is still on its way (every unreachable address has failed and
        // repainted its rows) before the recording.
        const auto settled = [&] {
            for (const QString& url : view.requestedLogos())
                if (ImageLoader::instance()->isPending(url))
                    return false;
            // Not pending is not enough on its own, so the shared logo must also be known to have
            // failed. By then its rows have had their repaint for the failure.
            return ImageLoader::instance()->failed(shared);
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
        // Delivers repaints already queued by the last failures, so the recorder does not count
        // them as caused by the signal.
        QCoreApplication::processEvents();

        // Adds up the regions of all paint events. It returns false so that each event still
        // reaches the view and painting goes on as usual. It is declared after the view, so it is
        // destroyed first, and Qt then drops the filter by itself.
        struct Recorder : QObject
        {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } recorder;
        // The filter goes on the viewport, because that is where the rows are painted and what the
        // partRect() coordinates refer to.
        view.viewport()->installEventFilter(&recorder);
        // Sends by hand the signal that an arriving image would send, so no real download is
        // needed.
        emit ImageLoader::instance()->ready(shared);
        QTRY_VERIFY(!recorder.painted.isEmpty());
        // Leaves time for paints that come late, since an unwanted repaint of the whole list might
        // be one of them.
        QTest::qWait(50);
        for (int row : {1, 3})
            QVERIFY2(recorder.painted.contains(view.partRect(row, ChannelListView::Part::Row)),
                     qPrintable(QStringLiteral("row %1 repainted").arg(row)));
        // The neighbours on both sides of rows 1 and 3. A repaint of the area that spans both
        // would include row 2 and fail here.
        for (int row : {0, 2, 4})
            QVERIFY2(!recorder.painted.intersects(view.partRect(row, ChannelListView::Part::Row)),
                     qPrintable(QStringLiteral("row %1 left alone").arg(row)));
    }

    void rowTextsSitOnTheStartSide_data() { bothDirections(); }

    // The name and the number of a row start next to the logo, on the start side, in either
    // direction (the painter's own direction must not flip them to the far side).
    void rowTextsSitOnTheStartSide()
    {
        QFETCH(Qt::LayoutDirection, direction);
        // The application's direction is shared by all tests, so it is kept and put back right
        // after the picture is taken, before the pixel checks that may end the test early.
        const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
        QGuiApplication::setLayoutDirection(direction);
        ChannelListView view;
        view.setLayoutDirection(direction);
        view.resize(500, 200);
        view.setChannels({LiveStream(QStringLiteral("1"), QStringLiteral("News"), QString(), QStringLiteral("1"), 1)});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shot = view.viewport()->grab().toImage();
        QGuiApplication::setLayoutDirection(before);

        const QRect row = view.partRect(0, ChannelListView::Part::Row);
        // The heart sits at the far end, so it bounds the text area. Left to right, with a row
        // starting at 0 and a heart at 460, the area is x 70 to 459. Right to left, it runs from
        // just after the heart to 70 pixels before the row's end.
        const QRect heart = view.partRect(0, ChannelListView::Part::Heart);
        // Between the logo (44 px and its margins at the start) and the heart.
        const QRect text = direction == Qt::RightToLeft ? QRect(heart.right() + 1, row.top(), row.right() - 70 - heart.right(), row.height())
                                                        : QRect(row.left() + 70, row.top(), heart.left() - row.left() - 70, row.height());
        // Text: the pixels far from the row's own colour (the commonest in the area).
        QHash<QRgb, int> colours;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                ++colours[shot.pixel(x, y)];
        // Starts from a colour that normally does not occur, whose count is then 0, so the first
        // real colour replaces it. From then on only a higher count wins, which leaves the
        // background.
        QRgb tile = 0;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            if (it.value() > colours.value(tile))
                tile = it.key();
        // The sum and the count give the average x of the text pixels. A short name at the start
        // side pulls that average well away from the middle.
        qint64 sum = 0;
        qint64 count = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                if (qAbs(qGray(shot.pixel(x, y)) - qGray(tile)) > 80)
                    sum += x, ++count;
        // Guards the division below, and makes a row with no visible text fail here instead of
        // giving a meaningless average.
        QVERIFY(count > 20);
        const double middle = text.center().x();
        if (direction == Qt::RightToLeft)
            QVERIFY2(sum / double(count) > middle, "drawn on the right, next to the logo");
        else
            QVERIFY2(sum / double(count) < middle, "drawn on the left, next to the logo");
    }

    void keyboardWalkThroughBothPanes_data() { bothDirections(); }

    void keyboardWalkThroughBothPanes()
    {
        QFETCH(Qt::LayoutDirection, direction);
        auto screen = openScreen(direction);
        // Takes part in the key handling for as long as it lives, so it is declared after the
        // screen and destroyed before it.
        RemoteKeys keys(screen.get());
        // Left and right swap with the direction, so the rest of the walk is written once in terms
        // of start and end.
        const Qt::Key towardEnd = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key towardStart = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        CategoryView* categories = screen->categoryList()->view();
        QTRY_VERIFY(categories->hasFocus()); // the selected category has autofocus
        QCOMPARE(categories->currentId(), QStringLiteral("1"));

        // Down the column to Sports and open it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Moving the cursor is not selecting: Sports opens only with the Return below, which is
        // why currentId() and selectedCategory() are checked separately.
        QCOMPARE(categories->currentId(), QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        waitLoaded(*screen);
        QCOMPARE(screen->selectedCategory(), QStringLiteral("2"));

        // Across to the channels: the row under the cursor becomes the preview.
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QVERIFY(screen->channelList()->hasFocus());
        QCOMPARE(screen->previewedChannel()->id(), QStringLiteral("201"));
        // The row is the list's only stop: on to the preview card.
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QCOMPARE(QApplication::focusWidget(), screen->preview());

        QList<int> plays;
        QObject::connect(screen.get(), &LiveScreen::playRequested,
                         [&](QList<LiveStream>, int index) { plays.append(index); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The index is a position in the current list, and 201 is the only channel of Sports, so
        // it is 0. The Return on the row later adds a second 0.
        QCOMPARE(plays, QList<int>{0});

        // Back on the row, OK opens the channel: the favourites stay as they were.
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QVERIFY(screen->channelList()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(plays, (QList<int>{0, 0}));
        // An empty favourites list shows that Return on the row did not press its heart.
        QVERIFY(m_state->favoritesOf("live").isEmpty());

        // And back to the column.
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QVERIFY(categories->hasFocus());

        // Up from the top of the column reaches the search field.
        categories->setCurrent("recent");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), screen->searchField());
    }

    void favouriteKeyOnTheRowUnderTheCursor_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("key");
        QTest::newRow("ltr F") << Qt::LeftToRight << int(Qt::Key_F);
        QTest::newRow("rtl F") << Qt::RightToLeft << int(Qt::Key_F);
        QTest::newRow("ltr favourites key") << Qt::LeftToRight << int(Qt::Key_Favorites);
        QTest::newRow("rtl favourites key") << Qt::RightToLeft << int(Qt::Key_Favorites);
    }

    void favouriteKeyOnTheRowUnderTheCursor()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, key);
        auto screen = openScreen(direction);
        RemoteKeys keys(screen.get());
        int plays = 0;
        QObject::connect(screen.get(), &LiveScreen::playRequested, [&](QList<LiveStream>, int) { ++plays; });
        ChannelListView* list = screen->channelList();
        list->setFocus();
        // The cursor leaves the first row before the key is pressed, so a key that acted on row 0
        // would mark 101 and be caught.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key(key));
        QVERIFY(m_state->isFavorite("live", "102"));
        QVERIFY(!m_state->isFavorite("live", "101"));
        QCOMPARE(plays, 0);
        QVERIFY(list->hasFocus());
        // A held key toggles once.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        QApplication::sendEvent(list, &repeat);
        QApplication::sendEvent(list, &repeat);
        QApplication::sendEvent(list, &release);
        QVERIFY(!m_state->isFavorite("live", "102"));
        // With Ctrl it is no favourite key.
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(m_state->favoritesOf("live").isEmpty());
    }

    void typedNumberPlaysItsChannel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("played");   // the channel's id; empty: none
        QTest::addColumn<QString>("message");  // what the entry says then
        // The "all" answer numbers its channels (num 7 to 12); category 1's answer does not,
        // so its two channels go by their positions.
        QTest::newRow("en, the server's number") << "en" << "all" << "9" << "201" << QString();
        QTest::newRow("ar, the server's number") << "ar" << "all" << "11" << "401" << QString();
        QTest::newRow("en, the position") << "en" << "1" << "2" << "102" << QString();
        QTest::newRow("ar, the position") << "ar" << "1" << "1" << "101" << QString();
        // "all" has four channels, so a second position exists, yet nothing plays: where the list
        // has the server's numbers, the position is not used as a fallback. In category 1 the two
        // positions are all there is, so 42 finds nothing either.
        QTest::newRow("en, missing") << "en" << "all" << "2" << QString() << QStringLiteral("No channel 2");
        QTest::newRow("ar, missing") << "ar" << "1" << "42" << QString() << QStringLiteral("لا توجد قناة برقم 42");
    }

    void typedNumberPlaysItsChannel()
    {
        QFETCH(QString, language);
        QFETCH(QString, category);
        QFETCH(QString, typed);
        QFETCH(QString, played);
        QFETCH(QString, message);
        // Set before the screen is built, as the expected message is in this language and the
        // layout direction follows from it.
        m_settings->setLanguage(language);
        auto screen = openScreen(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        screen->selectCategory(category);
        waitLoaded(*screen);
        QStringList plays;
        QObject::connect(screen.get(), &LiveScreen::playRequested,
                         [&](QList<LiveStream> channels, int index) { plays.append(channels.at(index).id()); });
        // The number is acted on once no digit has followed for this long. A short pause keeps the
        // test quick, but it still has to be longer than the gap between two simulated digits.
        screen->numberEntry()->setPause(40ms);
        ChannelListView* list = screen->channelList();
        list->setFocus();
        // Key_0 to Key_9 are consecutive, so adding the digit's value gives its key: "9" becomes
        // Key_9, and "11" is two presses of Key_1.
        for (QChar digit : typed)
            QTest::keyClick(list, Qt::Key(Qt::Key_0 + digit.digitValue()));
        // Has to come before the pause runs out, since afterwards the entry shows the outcome:
        // nothing if a channel played, the message if none was found.
        QCOMPARE(screen->numberEntry()->shownText(), typed);
        QTRY_VERIFY(!screen->numberEntry()->typing());
        QCOMPARE(plays, played.isEmpty() ? QStringList() : QStringList{played});
        QCOMPARE(screen->numberEntry()->shownText(), message);
        // The cursor has to be on the channel that was played, not on the row where typing began.
        if (!played.isEmpty())
            QCOMPARE(list->channels().at(list->currentRow()).id(), played);
    }

    void recallPlaysThePreviousChannel_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("the remote's recall key") << int(Qt::Key_LastNumberRedial);
    }

    void recallPlaysThePreviousChannel()
    {
        QFETCH(int, key);
        auto screen = openScreen();
        // Sends the press and the release straight to the list, so the list and the screen have to
        // handle the recall key with no RemoteKeys present.
        const auto press = [&] {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(screen->channelList(), &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(screen->channelList(), &up);
        };
        QStringList plays;
        QObject::connect(screen.get(), &LiveScreen::playRequested, [&](QList<LiveStream> channels, int index) {
            plays.append(channels.at(index).id());
            m_state->addRecent(SavedItem::live(channels.at(index)));  // as the player does
        });
        ChannelListView* list = screen->channelList();
        list->setFocus();
        // One channel watched: nothing to go back to.
        screen->playChannel(screen->channels(), 0);
        press();
        QCOMPARE(plays, QStringList{"101"});
        // Two: back and forth between them; the one from another category plays from the recents.
        m_state->addRecent(SavedItem::live(channel("201")));
        press();
        press();
        QCOMPARE(plays, (QStringList{"101", "101", "201"}));
        // Channel 201 is not in the News list on screen, so playing it leaves the cursor on 101.
        QCOMPARE(list->channels().at(list->currentRow()).id(), QStringLiteral("101"));
    }

    void favouritesMoveByKeys_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("upKey");
        QTest::addColumn<int>("downKey");
        QTest::addColumn<int>("modifiers");
        // Two directions times two sets of keys make four rows. The up and down keys are the same
        // in both directions, because only left and right are mirrored.
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            const char* side = direction == Qt::LeftToRight ? "ltr" : "rtl";
            QTest::addRow("%s shift arrows", side) << direction << int(Qt::Key_Up) << int(Qt::Key_Down) << int(Qt::ShiftModifier);
            QTest::addRow("%s channel keys", side) << direction << int(Qt::Key_ChannelUp) << int(Qt::Key_ChannelDown) << int(Qt::NoModifier);
        }
    }

    // In Favorites the channel under the cursor moves down and up by keys, the cursor goes
    // with it, the hint says how, and the order is what the store keeps for the playlist.
    void favouritesMoveByKeys()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, upKey);
        QFETCH(int, downKey);
        QFETCH(int, modifiers);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // Added in reverse, because the newest favourite comes first: the list starts as 101, 102,
        // 201.
        for (const char* id : {"201", "102", "101"})
            m_state->toggleFavorite(SavedItem::live(channel(id)));
        auto screen = openScreen(direction);
        RemoteKeys keys(screen.get());
        screen->selectCategory("fav");
        waitLoaded(*screen);
        ChannelListView* list = screen->channelList();
        QCOMPARE(idsOf(list->channels()), QStringList({"101", "102", "201"}));
        QVERIFY(screen->moveHint()->isVisible());
        QCOMPARE(screen->moveHint()->text(), Tr::tr("en", "favoritesMoveHint"));
        list->setFocus();
        QCOMPARE(list->currentRow(), 0);

        // Each press swaps the channel with its neighbour. Channel 101 goes from row 0 to 1 and
        // then to 2, and currentRow() follows it, so repeated presses keep moving the same
        // channel.
        uitest::sendKey(list, downKey, mods);
        QCOMPARE(idsOf(list->channels()), QStringList({"102", "101", "201"}));
        QCOMPARE(list->currentRow(), 1);
        uitest::sendKey(list, downKey, mods);
        QCOMPARE(idsOf(list->channels()), QStringList({"102", "201", "101"}));
        QCOMPARE(list->currentRow(), 2);
        // At the end nothing moves and the focus stays in the list.
        uitest::sendKey(list, downKey, mods);
        QCOMPARE(idsOf(list->channels()), QStringList({"102", "201", "101"}));
        QVERIFY(list->hasFocus());
        uitest::sendKey(list, upKey, mods);
        QCOMPARE(idsOf(list->channels()), QStringList({"102", "101", "201"}));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->channels().at(list->currentRow()).id(), QStringLiteral("101"));
        // Plain arrows still only move the cursor.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(idsOf(list->channels()), QStringList({"102", "101", "201"}));

        // Stored for the playlist: a new screen over the same state shows that order.
        QCOMPARE(idsOf(m_state->favoritesOf("live")), QStringList({"102", "101", "201"}));
        // With the screen gone and the playlist loaded again, the order still has to be there, so
        // it cannot live in the list widget alone.
        screen.reset();
        m_state->library()->load(QStringLiteral("p1"));
        QCOMPARE(idsOf(m_state->favoritesOf("live")), QStringList({"102", "101", "201"}));
    }

    // Elsewhere the keys that move favourites move nothing and the hint is not shown.
    void noMovesOutsideFavourites()
    {
        // Gives favourites 101, 102, the same order as in category 1. If the key moved 101 after
        // all, the stored order would become 102, 101, and the second compare below would catch
        // it.
        for (const char* id : {"102", "101"})
            m_state->toggleFavorite(SavedItem::live(channel(id)));
        auto screen = openScreen();
        screen->selectCategory("1");
        waitLoaded(*screen);
        QVERIFY(!screen->moveHint()->isVisible());
        ChannelListView* list = screen->channelList();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(idsOf(list->channels()), QStringList({"101", "102"}));
        QCOMPARE(idsOf(m_state->favoritesOf("live")), QStringList({"101", "102"}));
        // A search over Favorites lists matches, not the order.
        screen->selectCategory("fav");
        waitLoaded(*screen);
        QVERIFY(screen->moveHint()->isVisible());
        screen->searchField()->setText("n");
        // Favorites is still the selected row, so it is the search text alone that hides the hint.
        QTRY_VERIFY(!screen->moveHint()->isVisible());
    }

    void rowsNeverTakeTheFocusToTheirHeart_data() { bothDirections(); }

    // Whichever way the focus comes into the list (sideways from the preview or the column,
    // up from below), it lands on a row that shows its focus, and OK plays.
    void rowsNeverTakeTheFocusToTheirHeart()
    {
        QFETCH(Qt::LayoutDirection, direction);
        // A bar under the screen, as the shell's tab bar.
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(1280, 840);
        auto* column = new QVBoxLayout(&window);
        // Owned by the window, like the button below, so neither is deleted by hand.
        auto* screen = new LiveScreen(context(), &window);
        column->addWidget(screen, 1);
        auto* tab = new QPushButton(QStringLiteral("Live"), &window);
        column->addWidget(tab);
        // Set on the whole window and not on the screen, since the walk also starts from the
        // button outside the screen.
        RemoteKeys keys(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(screen->categories().has_value());
        waitLoaded(*screen);
        QList<int> plays;
        QObject::connect(screen, &LiveScreen::playRequested,
                         [&](QList<LiveStream>, int index) { plays.append(index); });
        const Qt::Key towardEnd = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key towardStart = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        ChannelListView* list = screen->channelList();
        list->setFocus();
        // Leaves the cursor on row 1, so each later play must report index 1. Coming back to the
        // list and landing on the first row would report 0.
        QTest::keyClick(list, Qt::Key_Down);
        // Every sideways press from a row leaves the list, in both directions.
        QTest::keyClick(list, towardEnd);
        QCOMPARE(QApplication::focusWidget(), screen->preview());
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, towardStart);
        QCOMPARE(QApplication::focusWidget(), screen->categoryList()->view());
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Return);
        // Up from the bar below.
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_Up);
        // Where Up lands depends on the layout, so another target is allowed. If it is the list,
        // Return has to play the row under the cursor.
        if (list->hasFocus())
            QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(plays.first(), 1);
        for (int index : plays)
            QCOMPARE(index, 1);
        QVERIFY(m_state->favoritesOf("live").isEmpty());
    }

    void searchFieldStepsBackToTheList_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("category");
        QTest::newRow("ltr escape") << Qt::LeftToRight << int(Qt::Key_Escape) << "1";
        QTest::newRow("rtl escape") << Qt::RightToLeft << int(Qt::Key_Escape) << "1";
        QTest::newRow("ltr back key") << Qt::LeftToRight << int(Qt::Key_Back) << "1";
        QTest::newRow("rtl back key") << Qt::RightToLeft << int(Qt::Key_Back) << "1";
        // No channel to return to: the column takes the focus.
        QTest::newRow("ltr empty favourites") << Qt::LeftToRight << int(Qt::Key_Escape) << "fav";
        QTest::newRow("rtl empty favourites") << Qt::RightToLeft << int(Qt::Key_Back) << "fav";
    }

    void searchFieldStepsBackToTheList()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, key);
        QFETCH(QString, category);
        auto screen = openScreen(direction);
        RemoteKeys keys(screen.get());
        // Counts the Back presses that no widget used. Of the three pressed below, the first
        // clears the text and the second leaves the field, so only the third may be counted.
        QSignalSpy back(&keys, &RemoteKeys::backRequested);
        screen->selectCategory(category);
        waitLoaded(*screen);
        QLineEdit* field = screen->searchField();
        field->setFocus();
        // "sport" matches only Sky Sports, and as a search covers all visible categories it is
        // found from category 1 and from empty favourites alike.
        QTest::keyClicks(field, "sport");
        waitLoaded(*screen);
        QCOMPARE(idsOf(screen->channels()), QStringList{"201"});

        // Back clears the field and stays in it; the category's list comes back.
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(field->text(), QString());
        QVERIFY(field->hasFocus());
        QCOMPARE(back.count(), 0);
        waitLoaded(*screen);
        QCOMPARE(screen->searchText(), QString());
        QCOMPARE(screen->selectedCategory(), category);

        // Back on the empty field returns to the list.
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(back.count(), 0);
        // An empty list has no row to take the focus, so with no favourites it goes to the
        // selected category's column instead.
        if (category == QLatin1String("fav"))
            QCOMPARE(QApplication::focusWidget(), screen->categoryList()->view());
        else
            QVERIFY(screen->channelList()->hasFocus());

        // Only Back from the list leaves the section.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(back.count(), 1);
    }

    void everyFocusStopShowsItsFocus_data() { bothDirections(); }

    void everyFocusStopShowsItsFocus()
    {
        QFETCH(Qt::LayoutDirection, direction);
        // Fixes how focus is displayed, so the result does not depend on what kind of input the
        // earlier tests left behind.
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
        auto screen = openScreen(direction);
        const QWidget* window = screen->window();
        QList<QWidget*> stops;
        // Finds the stops by itself, so a focusable widget added to the screen later is checked
        // too. Skipped are those that Tab cannot reach, hidden or disabled ones, those that pass
        // focus to another widget, and those in another window.
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || w->focusProxy()
                || w->window() != window)
                continue;
            // The first picture has to show the widget without focus. If it still had it, both
            // pictures would be the same and the check would fail wrongly.
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            QVERIFY(!w->hasFocus());
            const QImage before = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QVERIFY(w->hasFocus());
            const QString name = QStringLiteral("%1 %2").arg(w->metaObject()->className(), w->objectName());
            // Retried because the highlight may need a moment to appear. Any difference in the
            // picture is enough, whatever form it takes.
            QTRY_VERIFY2(w->grab().toImage() != before, qPrintable(name + " shows no focus"));
            stops.append(w);
        }
        // Keeps the loop from passing with nothing checked: if a filter skipped too much, one of
        // these four main stops would be missing.
        for (QWidget* expected : {static_cast<QWidget*>(screen->searchField()),
                                  static_cast<QWidget*>(screen->categoryList()->view()),
                                  static_cast<QWidget*>(screen->channelList()), static_cast<QWidget*>(screen->preview())})
            QVERIFY(stops.contains(expected));
    }

    void orderEditorThroughTheScreen()
    {
        auto screen = openScreen();
        CategoryList* list = screen->categoryList();
        QTRY_VERIFY(list->view()->hasFocus());
        QVERIFY(!list->resetButton()->isVisible());
        list->editButton()->activate();
        // Puts the cursor on the "up" part of the Sports row, a part used in edit mode, so the
        // mode has to be switched on first.
        list->view()->setCurrent("2", CategoryView::Part::Up);
        list->view()->activateCurrent();
        // Sports was second and moves above News. The stored order lists only the visible
        // categories, so 3 is not in it.
        QCOMPARE(m_state->order().value("live"), (QStringList{"2", "1", "4"}));
        QCOMPARE(list->view()->currentId(), QStringLiteral("2"));
        QVERIFY(list->view()->hasFocus());
        QVERIFY(list->resetButton()->isVisible());
        list->resetButton()->activate();
        QVERIFY(!m_state->hasCustomOrder());
        // Index 3 is the first row after recents, favourites and "all", so News leads again after
        // the reset.
        QCOMPARE(list->view()->rows()[3].id, QStringLiteral("1"));
        // The selection stays where the user put it.
        QCOMPARE(screen->selectedCategory(), QStringLiteral("1"));
    }

    void refocusOnReturnToTheTab()
    {
        auto screen = openScreen();
        QTRY_VERIFY(screen->categoryList()->view()->hasFocus());
        // Moves the focus away from the column first, otherwise the check after the counter
        // changes would pass without anything happening.
        screen->searchField()->setFocus();
        m_counter.increment();
        QTRY_VERIFY(screen->categoryList()->view()->hasFocus());
        QCOMPARE(screen->categoryList()->view()->currentId(), QStringLiteral("1"));
    }

    void playItemsForThePlayer()
    {
        // The chosen format becomes the ending of the address, as the ".m3u8" below shows.
        m_settings->setLiveFormat("m3u8");
        // Given in an order of its own, with a last channel that is not from the server and has
        // number 0, which means it has none.
        const QList<LiveStream> channels{channel("201"), channel("101"),
                                         LiveStream("555", "Local", "", "1", 0)};
        const QList<PlayItem> items = livePlayItems(*m_state->api(), m_settings->liveFormat(), channels);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].title, QStringLiteral("Sky Sports"));
        // The item carries a reference and no address. The address is made from it when
        // api()->resolve() is called, here from the server, the account, the channel id and the
        // format.
        QVERIFY(items[0].ref && items[0].url.isEmpty());
        QCOMPARE(m_state->api()->resolve(*items[0].ref), m_server.baseUrl() + "/live/user/pass/201.m3u8");
        // The server's number; the position in the list for a channel without one.
        QCOMPARE(items[0].number, QStringLiteral("9"));
        QCOMPARE(items[1].number, QStringLiteral("7"));
        // The third channel has no number of its own, so it gets its position counted from 1:
        // index 2 becomes "3".
        QCOMPARE(items[2].number, QStringLiteral("3"));
        QVERIFY(items[0].progressKey.isEmpty());
        QCOMPARE(items[0].epgId, QStringLiteral("201"));
        QVERIFY(!items[0].frameRate);
        QVERIFY(items[0].saved);
        // The saved form has to hold enough to put the channel in recents or favourites later: a
        // key made of the section and the id, plus its category and number.
        QCOMPARE(items[0].saved->key(), QStringLiteral("live:201"));
        QCOMPARE(items[0].saved->data().value("categoryId").toString(), QStringLiteral("2"));
        QCOMPARE(items[0].saved->data().value("num").toInteger(), 9);
    }
};

QTEST_MAIN(TestLiveScreen)
#include "tst_live_screen.moc"
