// The movie and series detail pages against a loopback Xtream server: what they show from
// the loose shapes servers send, the actions and their play lists, resume and favourites,
// seasons and episodes with progress, and keyboard walks in both directions.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"

#include "l10n.h"
#include "screens/downloads/download_button.h"
#include "screens/library/action_button.h"
#include "screens/library/detail_layout.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "fake_engine.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// One playRequested signal as a test received it. An empty start means playing from the beginning,
// without a saved position.
struct PlayCall
{
    QList<PlayItem> items;
    int index = -1;
    std::optional<std::chrono::milliseconds> start;
};

// Gives the texts of the action buttons in their order. The download button is among the layout's
// actions too but is not an ActionButton, so it is left out and the expected lists do not name it.
QStringList actionTexts(DetailLayout* layout)
{
    QStringList texts;
    for (QWidget* w : layout->actions()) {
        if (auto* b = qobject_cast<ActionButton*>(w))
            texts.append(b->text());
    }
    return texts;
}

// Episodes keyed by season, out of order, one episode with "info" as an empty array.
const char kSeriesInfo[] =
    "{\"info\":{\"plot\":\"\",\"genre\":\"Crime\",\"cover\":\"\",\"backdrop_path\":[\"http://img/back.jpg\"]},"
    "\"episodes\":{\"1\":[{\"id\":\"1002\",\"title\":\"Second\",\"episode_num\":2,\"container_extension\":\"mkv\","
    "\"info\":{\"duration\":\"00:42:10\"}},{\"id\":\"1001\",\"title\":\"\",\"episode_num\":1,\"info\":"
    "{\"movie_image\":\"http://img/e1.jpg\",\"plot\":\"Pilot plot\"}}],"
    "\"2\":[{\"id\":\"2001\",\"title\":\"Back\",\"episode_num\":1,\"container_extension\":\"mp4\",\"info\":[]}]}}";

// Every field of a movie's details.
const char kFullMovie[] =
    "{\"info\":{\"plot\":\"A plot\",\"genre\":\"Drama\",\"director\":\"Someone\",\"cast\":\"A, B\","
    "\"releasedate\":\"2020-01-02\",\"duration\":\"01:30:00\",\"rating\":\"7.25\","
    "\"movie_image\":\"http://img/cover.jpg\",\"backdrop_path\":[\"http://img/b1.jpg\",\"http://img/b2.jpg\"]},"
    "\"movie_data\":{\"container_extension\":\"mkv\"}}";

// Shows a detail page and waits for its details.
template <typename Screen>
void open(Screen& screen, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    screen.setLayoutDirection(direction);
    screen.resize(1280, 800);
    screen.show();
    // The focus checks need this, as Qt gives the keyboard focus in the active window.
    QApplication::setActiveWindow(&screen);
    // An error ends the wait as well as content does, so tests that depend on one of them compare
    // the state themselves. The macro returns from this helper alone, and the calling test then
    // runs on.
    QTRY_VERIFY(screen.page()->state() != AsyncView::State::Loading);
}

} // namespace

// The server's detail replies are the two byte arrays below, read at the time of each request. A
// test sets them before it opens a page, and can change them between two requests to play a server
// that recovers. The account is signed in anew for each data row.
class TestDetailScreens : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // Empty stands for a server failure: the route answers 500.
    QByteArray m_vodInfo;
    QByteArray m_seriesInfo;

    // No navigator is set here. Tests in which the page is to open the player add one to the copy
    // they get.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        return c;
    }

    // Where the player opens an item: a catalogue stream at its address on the server in use.
    QString addressOf(const PlayItem& item) const
    {
        // A reference is resolved against the signed-in account, so the address has its server,
        // user and password; an item without one has its address in url.
        return item.ref ? m_state->api()->resolve(*item.ref) : item.url;
    }

    // The record from the list, with the values the page falls back to when the details lack them:
    // this icon, the rating passed in and the extension avi.
    static VodStream movie(std::optional<double> rating)
    {
        return VodStream("77", "The Film", "http://img/list-icon.jpg", "1", rating, 0, "avi");
    }

    // The list record of the series. Its cover and plot show through when the details leave theirs
    // empty, and its rating 8.25 is shown as 8.3.
    static Series series()
    {
        return Series("900", "The Show", "http://img/list-cover.jpg", "List plot", "1", 8.25, 0);
    }

private slots:
    void initTestCase()
    {
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            // A request without an action asks for the account itself. The two connections it
            // allows turn up again in the download requests.
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active","max_connections":"2"}})");
            if (action == "get_vod_info")
                return m_vodInfo.isEmpty() ? TestHttpServer::Response::withStatus(500)
                                           : TestHttpServer::Response::json(m_vodInfo);
            if (action == "get_series_info")
                return TestHttpServer::Response::json(m_seriesInfo);
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        signIn(m_server.baseUrl(), {}, quickTimeouts());
        // Put back for each row, as some tests replace it. m_vodInfo is not put back, so a movie
        // test sets its own.
        m_seriesInfo = kSeriesInfo;
    }

    void cleanup()
    {
        reset();
    }

    // The columns after listRating are what the page is to show for the answer together with the
    // list record.
    void movieShapes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<double>>("listRating");
        QTest::addColumn<QString>("poster");
        QTest::addColumn<QString>("backdrop");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<QString>("ext");
        // The details win over the list record throughout: the rating is 7.25, shown as 7.3, and
        // not 6.5; the poster is movie_image, the extension mkv. Of the two backdrops the first is
        // taken.
        QTest::newRow("full")
            << QByteArray(kFullMovie)
            << std::optional<double>(6.5) << "http://img/cover.jpg" << "http://img/b1.jpg"
            << QStringList{"2020-01-02", "01:30:00", "★ 7.3"}
            << QStringList{"Genre: Drama", "Director: Someone", "Cast: A, B"} << "mkv";
        // "info" an empty array: every piece falls back to the list record.
        QTest::newRow("info empty array") << QByteArray(R"({"info":[],"movie_data":{}})") << std::optional<double>(6.5)
                                          << "http://img/list-icon.jpg" << "" << QStringList{"★ 6.5"} << QStringList{}
                                          << "avi";
        // With no rating in the details or in the list there is no chip at all.
        QTest::newRow("info missing, no rating") << QByteArray(R"({"movie_data":null})") << std::optional<double>()
                                                 << "http://img/list-icon.jpg" << "" << QStringList{} << QStringList{}
                                                 << "avi";
        // A rating of zero shows no chip; a duration given in seconds is shown as sent.
        QTest::newRow("zero rating, empty texts")
            << QByteArray(R"({"info":{"rating":0,"genre":"","duration_secs":5400,"duration":"","backdrop_path":[]}})")
            << std::optional<double>(0.0) << "http://img/list-icon.jpg" << "" << QStringList{} << QStringList{} << "avi";
    }

    void movieShapes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<double>, listRating);
        QFETCH(QString, poster);
        QFETCH(QString, backdrop);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, facts);
        QFETCH(QString, ext);
        m_vodInfo = answer;
        MovieDetailScreen screen(context(), movie(listRating));
        open(screen);
        QCOMPARE(screen.page()->state(), AsyncView::State::Content);
        DetailLayout* layout = screen.detail();
        QCOMPARE(layout->titleText(), QStringLiteral("The Film"));
        QCOMPARE(layout->posterUrl(), poster);
        QCOMPARE(layout->backdropUrl(), backdrop);
        QCOMPARE(layout->chipTexts(), chips);
        QCOMPARE(layout->factLines(), facts);
        // The extension is seen in the address that would be played: 77.mkv for the full reply,
        // 77.avi, from the list record, where the reply names none.
        QCOMPARE(addressOf(screen.playItem()), m_server.baseUrl() + QStringLiteral("/movie/user/pass/77.") + ext);
    }

    void movieDetailsFailShowRetry()
    {
        m_vodInfo.clear();
        MovieDetailScreen screen(context(), movie(6.5));
        open(screen);
        QCOMPARE(screen.page()->state(), AsyncView::State::Error);
        // The reply is changed before the click, since the retry asks the server again.
        m_vodInfo = R"({"info":{"plot":"Back"}})";
        screen.page()->retryButton()->click();
        QTRY_COMPARE(screen.page()->state(), AsyncView::State::Content);
        QCOMPARE(screen.detail()->plotText(), QStringLiteral("Back"));
    }

    void movieActionsFollowPositionAndFavourite()
    {
        // The frame rate comes as a fraction; 25/1 has to reach the play item as 25.0.
        m_vodInfo = R"({"info":{"video":{"r_frame_rate":"25/1"}}})";
        MovieDetailScreen screen(context(), movie(6.5));
        QList<PlayCall> calls;
        // With this listener connected the page hands the request over and opens no player.
        connect(&screen, &DetailScreen::playRequested, this, [&](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
            calls.append({items, index, start});
        });
        open(screen);
        QCOMPARE(actionTexts(screen.detail()), (QStringList{"Play", "Add to favorites"}));
        QTRY_VERIFY(screen.findChild<QWidget*>("playButton")->hasFocus());
        QCOMPARE(screen.findChild<DownloadButton*>("downloadButton")->label(), QStringLiteral("Download"));

        // Play from the start: one item with the movie's keys.
        qobject_cast<FocusTile*>(screen.findChild<QWidget*>("playButton"))->activate();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].items.size(), 1);
        const PlayItem item = calls[0].items.first();
        QCOMPARE(item.title, QStringLiteral("The Film"));
        QCOMPARE(item.progressKey, QStringLiteral("movie:77"));
        QCOMPARE(item.saved->kind(), QStringLiteral("movie"));
        QCOMPARE(item.frameRate, std::optional<double>(25.0));
        // These belong to live channels, so a movie leaves them empty.
        QVERIFY(item.logo.isEmpty() && item.number.isEmpty() && item.epgId.isEmpty());
        QCOMPARE(calls[0].start, std::nullopt);

        // A saved position turns Play into Resume (with the position) and Start over.
        m_state->saveProgress("movie:77", 3723s, 7200s);
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds. The actions have to be made again by
        // the time saveProgress() returns, as they are compared without waiting.
        QCOMPARE(actionTexts(screen.detail()), (QStringList{"Resume from 1:02:03", "Start over", "Add to favorites"}));
        qobject_cast<FocusTile*>(screen.findChild<QWidget*>("resumeButton"))->activate();
        QCOMPARE(calls.last().start, std::optional<std::chrono::milliseconds>(3723s));
        // Start over sends no position, though one is saved.
        qobject_cast<FocusTile*>(screen.findChild<QWidget*>("startOverButton"))->activate();
        QCOMPARE(calls.last().start, std::nullopt);

        // The favourite toggles, and the focus stays on the button across the re-render.
        auto* fav = qobject_cast<FocusTile*>(screen.findChild<QWidget*>("favoriteButton"));
        fav->setFocus();
        fav->activate();
        QVERIFY(m_state->isFavorite("movie", "77"));
        QCOMPARE(actionTexts(screen.detail()).last(), QStringLiteral("Remove from favorites"));
        // Compared by name, since the toggle makes the buttons again and the old pointer may be
        // gone by then.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("favoriteButton"));
    }

    // Back from the player, the page's main action has the focus, although the actions were
    // made again while the player was over it (the recents) and once more as it left (the
    // position, stored a moment after): Return resumes at once.
    void focusComesBackFromThePlayer()
    {
        m_vodInfo = kFullMovie;
        Navigator navigator;
        navigator.resize(1280, 800);
        auto* screen = new MovieDetailScreen(context(), movie(6.5));
        QWidget* player = nullptr;
        // Stands in for the player: a plain widget that takes the focus. Adding the recent makes
        // the page build its actions again while it is covered.
        connect(screen, &DetailScreen::playRequested, this, [&](QList<PlayItem> items, int, std::optional<std::chrono::milliseconds>) {
            player = new QWidget;
            player->setFocusPolicy(Qt::StrongFocus);
            navigator.push(player);
            m_state->addRecent(*items.first().saved);
        });
        navigator.push(screen);
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        QTRY_VERIFY(screen->page()->state() != AsyncView::State::Loading);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("playButton"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(player);
        QTRY_VERIFY(player->hasFocus());
        // The button that had the focus is gone when the player leaves.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Runs when the event loop next turns, so the position is stored after remove() has
        // returned. The page thus first shows Play and then has to move the focus on to Resume.
        QTimer::singleShot(0, m_state.get(), [this] { m_state->saveProgress("movie:77", 600s, 7200s); });
        navigator.remove(player);
        // Gives an empty name when nothing has the focus, so a lost focus fails the comparison
        // instead of dereferencing null.
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        // No waiting here: the focus has to be right as soon as remove() returns, so that a key
        // pressed at once is not lost.
        QCOMPARE(focusName(), QStringLiteral("playButton"));
        QTRY_VERIFY(screen->findChild<QWidget*>("resumeButton"));
        QTRY_COMPARE(focusName(), QStringLiteral("resumeButton"));
    }

    // Escape leaves the real player to the detail page, and the next Escape leaves the page:
    // the page's main action has the focus again, although the player went away with the
    // focus and the page made its actions again for the recents and the position stored.
    void escapeLeavesThePlayerThenThePage_data()
    {
        QTest::addColumn<bool>("series");
        QTest::newRow("movie") << false;
        QTest::newRow("episode") << true;
    }

    void escapeLeavesThePlayerThenThePage()
    {
        QFETCH(bool, series);
        m_vodInfo = kFullMovie;
        FakeEngine* engine = nullptr;
        // The factory notes the engine it makes, as the player is opened by the page and the test
        // has no other hold on it. Ownership goes to the caller, so the pointer is used while the
        // player is open and not after.
        PlaybackSession::setDefaultEngineFactory([&engine](const EngineOptions&, bool) {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        });
        // The default factory is static and holds a reference to a local variable. The guard puts
        // it back on any way out of the test, a failed check included.
        auto restoreFactory = qScopeGuard([] { PlaybackSession::setDefaultEngineFactory({}); });

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        // The test passes back requests to the navigator itself, as there is no main window here
        // to do it.
        RemoteKeys keys(&window);
        connect(&keys, &RemoteKeys::backRequested, navigator, [navigator] { navigator->handleBack(); });
        auto* list = new QPushButton(QStringLiteral("list"));
        navigator->push(list);
        window.resize(1280, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->setFocus();

        AppContext c = context();
        c.navigator = navigator;
        // The casts give both branches one type. this->series() is spelled out because the local
        // bool series hides the method.
        QWidget* page = series ? static_cast<QWidget*>(new SeriesDetailScreen(c, this->series()))
                               : static_cast<QWidget*>(new MovieDetailScreen(c, movie(6.5)));
        navigator->push(page);
        const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        QTRY_COMPARE(focusName(), QStringLiteral("playButton"));
        if (series) {
            auto* screen = static_cast<SeriesDetailScreen*>(page);
            QTRY_VERIFY(screen->episodeRows().size() == 2);
            // The second row, so that coming back to it differs from falling back to the first.
            screen->episodeRows().at(1)->setFocus();
            QTRY_COMPARE(focusName(), QStringLiteral("episodeRow"));
        }

        // Sent to the window, not to a widget, so it takes the path of a real key: Qt delivers it
        // to whatever has the focus.
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<PlayerScreen*>(navigator->top()));
        QTRY_VERIFY(engine);
        // Ten minutes into forty: leaving the player stores a position, and the page offers to go
        // on from it.
        engine->play(10min, 40min);
        // Escape has to reach the player, so wait until the focus is on it or inside it.
        QTRY_VERIFY(navigator->top()->isAncestorOf(QApplication::focusWidget()) || navigator->top()->hasFocus());

        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(navigator->top(), page);
        // The position stored on leaving shows; the focus is back where playing started: the
        // movie's main action, the episode's row (made again for the position).
        const QString main = series ? QStringLiteral("continueButton") : QStringLiteral("resumeButton");
        QTRY_VERIFY(page->findChild<QWidget*>(main));
        if (series) {
            QTRY_COMPARE(focusName(), QStringLiteral("episodeRow"));
            // The rows were made again, so the row is looked up anew rather than kept from before.
            QCOMPARE(QApplication::focusWidget(), static_cast<SeriesDetailScreen*>(page)->episodeRows().at(1));
        } else {
            QTRY_COMPARE(focusName(), main);
        }

        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTRY_COMPARE(navigator->top(), list);
    }

    // A page leaves playing to whoever listens to its request; with nobody listening it opens
    // the player itself.
    void playerOpensOnlyWhenNobodyListens()
    {
        m_vodInfo = kFullMovie;
        PlaybackSession::setDefaultEngineFactory([](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); });
        auto restoreFactory = qScopeGuard([] { PlaybackSession::setDefaultEngineFactory({}); });
        Navigator navigator;
        navigator.resize(1280, 800);
        AppContext c = context();
        c.navigator = &navigator;
        auto* screen = new MovieDetailScreen(c, movie(6.5));
        int requests = 0;
        // Kept so that this one listener can be taken away below.
        const QMetaObject::Connection listener =
            connect(screen, &DetailScreen::playRequested, this, [&] { ++requests; });
        navigator.push(screen);
        navigator.show();
        QTRY_VERIFY(screen->findChild<QWidget*>("playButton"));
        // Looks the button up at each press, since the page may have made its actions again.
        auto play = [screen] { qobject_cast<FocusTile*>(screen->findChild<QWidget*>("playButton"))->activate(); };

        play();
        QCOMPARE(requests, 1);
        QCOMPARE(navigator.top(), screen);

        disconnect(listener);
        play();
        // The count stays at one: without a listener the page goes to its own navigator instead.
        QCOMPARE(requests, 1);
        QTRY_VERIFY(qobject_cast<PlayerScreen*>(navigator.top()));
    }

    void seriesShapes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<qint64>>("seasons");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("plot");
        QTest::newRow("episodes by season object") << QByteArray(kSeriesInfo) << QList<qint64>{1, 2}
                                                   << QStringList{"★ 8.3", "2 seasons"} << "List plot";
        // A list has no season numbers as keys, so its places count from one: three inner lists
        // become seasons 1, 2 and 3. The last of them sends episode_num as a string and is taken
        // all the same.
        QTest::newRow("episodes as a list") << QByteArray(R"({"info":{"plot":"Own plot"},"episodes":[[{"id":"5","episode_num":1}],)" R"([{"id":"6","episode_num":1}],[{"id":"7","episode_num":"1"}]]})")
                                            << QList<qint64>{1, 2, 3} << QStringList{"★ 8.3", "3 seasons"} << "Own plot";
        // Without episodes the chip that counts the seasons is left out, and the empty info leaves
        // the plot of the list.
        QTest::newRow("info an array, no episodes") << QByteArray(R"({"info":[],"episodes":[]})") << QList<qint64>{}
                                                    << QStringList{"★ 8.3"} << "List plot";
        QTest::newRow("nothing at all") << QByteArray("{}") << QList<qint64>{} << QStringList{"★ 8.3"}
                                        << "List plot";
    }

    void seriesShapes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<qint64>, seasons);
        QFETCH(QStringList, chips);
        QFETCH(QString, plot);
        m_seriesInfo = answer;
        SeriesDetailScreen screen(context(), series());
        open(screen);
        QCOMPARE(screen.page()->state(), AsyncView::State::Content);
        QCOMPARE(screen.info()->seasons().keys(), seasons);
        QCOMPARE(screen.detail()->chipTexts(), chips);
        QCOMPARE(screen.detail()->plotText(), plot);
        QCOMPARE(screen.seasonTiles().size(), seasons.size());
        // A series without seasons offers no play button; the favourite stays.
        const QStringList actions = seasons.isEmpty() ? QStringList{"Add to favorites"}
                                                      : QStringList{"Play", "Add to favorites"};
        QCOMPARE(actionTexts(screen.detail()), actions);
        // The first season is the one shown while nothing has been watched; with no seasons there
        // is no selection.
        QCOMPARE(screen.selectedSeason(), seasons.isEmpty() ? std::optional<qint64>() : seasons.first());
    }

    void seriesEpisodesAndPlayList()
    {
        SeriesDetailScreen screen(context(), series());
        QList<PlayCall> calls;
        connect(&screen, &DetailScreen::playRequested, this, [&](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
            calls.append({items, index, start});
        });
        // Saved before the page opens, so the first rendering already has to show it.
        m_state->saveProgress("episode:1002", 20min, 42min);
        open(screen);
        QCOMPARE(screen.detail()->backdropUrl(), QStringLiteral("http://img/back.jpg"));
        QCOMPARE(screen.detail()->posterUrl(), QStringLiteral("http://img/list-cover.jpg"));
        QCOMPARE(screen.detail()->factLines(), QStringList{"Genre: Crime"});
        const QList<QWidget*> rows = screen.episodeRows();
        QCOMPARE(rows.size(), 2);
        // Episodes in episode order; an empty title shows the label and number only.
        QCOMPARE(rows[0]->findChild<QLabel*>("episodeTitle")->toolTip(), QStringLiteral("Episode 1"));
        // The reply lists episode 2 ahead of episode 1, so finding it in the second row shows the
        // sorting.
        QCOMPARE(rows[1]->findChild<QLabel*>("episodeTitle")->toolTip(), QStringLiteral("Episode 2  ·  Second"));
        QVERIFY(!rows[0]->findChild<ProgressBar*>());
        // 20 of 42 minutes, about 0.48 of the bar. Episode 1 has no saved position and so no bar
        // at all.
        QCOMPARE(rows[1]->findChild<ProgressBar*>()->fraction(), 20.0 / 42.0);
        QCOMPARE(rows[1]->findChild<QLabel*>("episodeDuration")->text(), QStringLiteral("00:42:10"));

        // An episode row plays the whole season from that episode, at its position.
        qobject_cast<FocusTile*>(rows[1])->activate();
        QCOMPARE(calls.size(), 1);
        // The whole season goes along and the index points at the chosen episode, so the player
        // can move to its neighbours.
        QCOMPARE(calls[0].index, 1);
        QCOMPARE(calls[0].start, std::optional<std::chrono::milliseconds>(20min));
        QCOMPARE(calls[0].items.size(), 2);
        const PlayItem second = calls[0].items[1];
        QCOMPARE(second.title, QStringLiteral("The Show - Season 1 - Episode 2"));
        QCOMPARE(addressOf(second), m_server.baseUrl() + QStringLiteral("/series/user/pass/1002.mkv"));
        QCOMPARE(second.progressKey, QStringLiteral("episode:1002"));
        QCOMPARE(second.saved->data().value("episodeId").toString(), QStringLiteral("1002"));
        QCOMPARE(second.saved->season(), std::optional<qint64>(1));
        // Episode 1001 names no container_extension, and its address then ends in mp4.
        QCOMPARE(addressOf(calls[0].items[0]), m_server.baseUrl() + QStringLiteral("/series/user/pass/1001.mp4"));
    }

    void continueFollowsTheLastWatchedEpisode_data()
    {
        QTest::addColumn<qint64>("season");
        QTest::addColumn<QString>("episodeId");
        QTest::addColumn<qint64>("opensOn");
        QTest::addColumn<QString>("primary");
        // 307 seconds are 5 minutes and 7 seconds, hence 05:07. The season opened on is that of
        // the recent item, not the first.
        QTest::newRow("season 2") << qint64(2) << "2001" << qint64(2) << "Continue Season 2 · Episode 1 (05:07)";
        // A season the server no longer lists: the first season, and no Continue.
        QTest::newRow("season gone") << qint64(7) << "7001" << qint64(1) << "Play";
    }

    void continueFollowsTheLastWatchedEpisode()
    {
        QFETCH(qint64, season);
        QFETCH(QString, episodeId);
        QFETCH(qint64, opensOn);
        QFETCH(QString, primary);
        const Episode episode(episodeId, "Back", 1, "mp4", QString(), QString(), QString());
        // The recent item tells which episode was watched last and in which season; the progress
        // saved next gives the position in it. The Continue label with a time is made from both.
        m_state->addRecent(SavedItem::series(series(), episode, season));
        m_state->saveProgress("episode:" + episodeId, 307s, 40min);
        SeriesDetailScreen screen(context(), series());
        QList<PlayCall> calls;
        connect(&screen, &DetailScreen::playRequested, this, [&](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
            calls.append({items, index, start});
        });
        open(screen);
        QCOMPARE(screen.selectedSeason(), std::optional<qint64>(opensOn));
        QCOMPARE(actionTexts(screen.detail()).first(), primary);
        // Choosing another season leaves the Continue button as it was.
        screen.selectSeason(opensOn == 1 ? 2 : 1);
        QCOMPARE(actionTexts(screen.detail()).first(), primary);
        if (primary.startsWith("Continue")) {
            qobject_cast<FocusTile*>(screen.findChild<QWidget*>("continueButton"))->activate();
            QCOMPARE(calls.last().start, std::optional<std::chrono::milliseconds>(307s));
            QCOMPARE(calls.last().items.first().progressKey, QStringLiteral("episode:2001"));
            // Continue brings the page back to season 2, though season 1 was chosen just before.
            QCOMPARE(screen.selectedSeason(), std::optional<qint64>(2));
        }
    }

    // An episode seen to its end offers the next one, in its season or the next season; the
    // last of all offers none.
    void finishedEpisodeOffersTheNext_data()
    {
        QTest::addColumn<qint64>("season");
        QTest::addColumn<QString>("episodeId");
        QTest::addColumn<QString>("primary");
        // The progress key of the episode that Continue is to play; empty when no episode follows.
        QTest::addColumn<QString>("plays");
        QTest::newRow("next in the season") << qint64(1) << "1001" << "Continue Season 1 · Episode 2" << "episode:1002";
        // 1002 is the last of season 1, so the search goes on into season 2.
        QTest::newRow("first of the next season") << qint64(1) << "1002" << "Continue Season 2 · Episode 1"
                                                  << "episode:2001";
        QTest::newRow("the last episode") << qint64(2) << "2001" << "Play" << "";
    }

    void finishedEpisodeOffersTheNext()
    {
        QFETCH(qint64, season);
        QFETCH(QString, episodeId);
        QFETCH(QString, primary);
        QFETCH(QString, plays);
        // The number is 1 in all three rows, also for 1002, which the server lists as episode 2.
        // The place in the series is found by the id, not by this number.
        const Episode episode(episodeId, "Any", 1, "mp4", QString(), QString(), QString());
        m_state->addRecent(SavedItem::series(series(), episode, season));
        m_state->saveProgress("episode:" + episodeId, 20min, 42min);
        // First a position in the middle, then one a minute from the end. The second counts as
        // seen and removes what the first stored, as the check below shows; the recent item is
        // left to tell what was watched.
        m_state->saveProgress("episode:" + episodeId, 41min, 42min);
        QVERIFY(!m_state->progressOf("episode:" + episodeId));
        SeriesDetailScreen screen(context(), series());
        QList<PlayCall> calls;
        connect(&screen, &DetailScreen::playRequested, this, [&](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
            calls.append({items, index, start});
        });
        open(screen);
        QCOMPARE(actionTexts(screen.detail()).first(), primary);
        if (plays.isEmpty())
            return;
        qobject_cast<FocusTile*>(screen.findChild<QWidget*>("continueButton"))->activate();
        QCOMPARE(calls.last().items.at(calls.last().index).progressKey, plays);
        // The next episode has not been started, so it plays without a position.
        QCOMPARE(calls.last().start, std::nullopt);

        // Once the next episode plays, it is the one to continue.
        m_state->addRecent(*calls.last().items.at(calls.last().index).saved);
        m_state->saveProgress(plays, 5min, 42min);
        QTRY_VERIFY(actionTexts(screen.detail()).first().endsWith("(05:00)"));
    }

    void keyboardWalk_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ltr") << Qt::LeftToRight;
        QTest::newRow("rtl") << Qt::RightToLeft;
    }

    // What the download buttons ask for: the movie in full form beside the actions, each
    // episode in compact form beside its row, under the current playlist's id.
    void downloadRequests()
    {
        m_vodInfo = kFullMovie;
        MovieDetailScreen movieScreen(context(), movie(6.5));
        open(movieScreen);
        auto* button = movieScreen.findChild<DownloadButton*>("downloadButton");
        QVERIFY(button && !button->isCompact());
        QVERIFY(movieScreen.detail()->actions().contains(button));
        const DownloadRequest m = button->request();
        // The key is the playlist's id, p1, followed by the progress key, which keeps the same
        // movie number in two playlists apart.
        QCOMPARE(m.key, QStringLiteral("p1:movie:77"));
        QVERIFY(m.url.endsWith(QStringLiteral("/movie/user/pass/77.mkv")));
        QCOMPARE(m.extension, QStringLiteral("mkv"));
        QCOMPARE(m.title, QStringLiteral("The Film"));
        QCOMPARE(m.subtitle, QString());
        QCOMPARE(m.image, QStringLiteral("http://img/cover.jpg"));
        QCOMPARE(m.progressKey, QStringLiteral("movie:77"));
        QCOMPARE(m.connections, 2);

        SeriesDetailScreen seriesScreen(context(), series());
        open(seriesScreen);
        const QList<QWidget*> rows = seriesScreen.episodeRows();
        QCOMPARE(rows.size(), 2);
        // The button lies beside the row and not in it, so the search starts at the row's parent.
        // That parent has to hold this one row; with a shared one the first row's button would be
        // found.
        auto* compact = rows.at(1)->parentWidget()->findChild<DownloadButton*>("downloadButton");
        QVERIFY(compact && compact->isCompact());
        const DownloadRequest e = compact->request();
        QCOMPARE(e.key, QStringLiteral("p1:episode:1002"));
        QVERIFY(e.url.endsWith(QStringLiteral("/series/user/pass/1002.mkv")));
        QCOMPARE(e.extension, QStringLiteral("mkv"));
        // The title is the series and the subtitle the episode, unlike the play item, which joins
        // the two into one title.
        QCOMPARE(e.title, QStringLiteral("The Show"));
        QCOMPARE(e.subtitle, QStringLiteral("Season 1 - Episode 2"));
        // Neither the details nor this episode give a picture, so the cover of the list is used.
        QCOMPARE(e.image, QStringLiteral("http://img/list-cover.jpg"));
        QCOMPARE(e.progressKey, QStringLiteral("episode:1002"));
        QCOMPARE(e.connections, 2);
        QCOMPARE(compact->toolTip(), QStringLiteral("Download"));
    }

    void keyboardWalk()
    {
        QFETCH(Qt::LayoutDirection, direction);
        SeriesDetailScreen screen(context(), series());
        RemoteKeys keys(&screen);
        open(screen, direction);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("playButton"));
        // The actions and the episodes' download buttons are laid out (before that a move from
        // an action of no height could take an episode's button).
        const auto laidOut = [&screen] {
            if (screen.findChild<QWidget*>("playButton")->height() == 0
                || screen.findChild<QWidget*>("favoriteButton")->height() == 0)
                return false;
            const QList<QWidget*> rows = screen.episodeRows();
            // all_of() is true for an empty list, so rows that are not there yet have to be ruled
            // out first.
            return !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](QWidget* row) {
                auto* button = row ? row->parentWidget()->findChild<DownloadButton*>("downloadButton") : nullptr;
                // The button's place against its row has to fit the direction: to the right of it
                // when left to right, not to the right when mirrored.
                return button && button->isVisible()
                    && (button->geometry().left() > row->geometry().left()) == (row->layoutDirection() == Qt::LeftToRight);
            });
        };
        QTRY_VERIFY(laidOut());
        // End and start follow the reading direction, so one walk serves both rows of data.
        const Qt::Key towardEnd = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key towardStart = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("favoriteButton"));
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("playButton"));
        // Down reaches the season tiles, then the episodes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTRY_VERIFY(qobject_cast<ChoiceTile*>(QApplication::focusWidget()));
        // Down may have landed on either tile, so the focus is set to the first before the walk
        // goes on.
        screen.seasonTiles().first()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("season_1"));
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("season_2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Moving to a tile does not choose it; Return does.
        QTRY_COMPARE(screen.selectedSeason(), std::optional<qint64>(2));
        // Choosing a season must leave the focus on its tile, from where Down goes to the
        // episodes.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("season_2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("episodeRow"));
    }

    void seasonRowKeyPaths_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ltr") << Qt::LeftToRight;
        QTest::newRow("rtl") << Qt::RightToLeft;
    }

    // Down from Play lands on the season shown, not on the tile nearest to Play; Left and
    // Right walk the season row as it is seen and stay on its end tiles.
    void seasonRowKeyPaths()
    {
        QFETCH(Qt::LayoutDirection, direction);
        // Three seasons, sent as a list, so that the row has a middle tile between its two ends.
        m_seriesInfo = R"({"info":{"plot":"Own plot"},"episodes":[[{"id":"5","episode_num":1}],)"
                       R"([{"id":"6","episode_num":1}],[{"id":"7","episode_num":"1"}]]})";
        SeriesDetailScreen screen(context(), series());
        RemoteKeys keys(&screen);
        open(screen, direction);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("playButton"));
        QTRY_COMPARE(screen.seasonTiles().size(), 3);
        // Chosen by a click, so a season other than the first is shown before the keys are tried.
        QTest::mouseClick(screen.seasonTiles().at(2), Qt::LeftButton);
        QTRY_COMPARE(screen.selectedSeason(), std::optional<qint64>(3));
        const auto laidOut = [&screen] {
            const QList<QWidget*> tiles = screen.seasonTiles();
            // The keys are sent once the three tiles are visible and have a width, since a walk
            // along the row as it is seen means nothing before that.
            return tiles.size() == 3 && std::all_of(tiles.cbegin(), tiles.cend(), [](QWidget* t) {
                return t->isVisible() && t->width() > 0;
            });
        };
        QTRY_VERIFY(laidOut());
        const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

        screen.findChild<QWidget*>("playButton")->setFocus();
        QTRY_COMPARE(focused(), QStringLiteral("playButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTRY_COMPARE(focused(), QStringLiteral("season_3"));

        const Qt::Key towardEnd = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key towardStart = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        // The last season is the row's end: the focus stays.
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        // The key is handled before keyClick() returns, so a focus that moved would show here.
        QCOMPARE(focused(), QStringLiteral("season_3"));
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QCOMPARE(focused(), QStringLiteral("season_2"));
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QCOMPARE(focused(), QStringLiteral("season_1"));
        // The first season is the row's other end.
        QTest::keyClick(QApplication::focusWidget(), towardStart);
        QCOMPARE(focused(), QStringLiteral("season_1"));
        QTest::keyClick(QApplication::focusWidget(), towardEnd);
        QCOMPARE(focused(), QStringLiteral("season_2"));
        // Moving along the row chooses nothing.
        QCOMPARE(screen.selectedSeason(), std::optional<qint64>(3));
        // Up leaves the row for the main action (not for the back button above the row's
        // middle); Down comes back to the season shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("playButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The focus was on season 2 when the row was left, yet Down returns to 3, the season
        // shown.
        QTRY_COMPARE(focused(), QStringLiteral("season_3"));
    }
};

QTEST_MAIN(TestDetailScreens)
#include "tst_detail_screens.moc"
