// The focus comes back where it left: Back on Home from a detail page lands on the tile that
// opened it, and closing the player on a series page lands on the episode's row, even when
// the rows were made again meanwhile (a recent added, a position saved), in both directions.
#include "fake_engine.h"
#include "http_server.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "screens/home_tab.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/poster_card.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// One season with three episodes. 1002 is the middle one, so it sits at index 1, the value the
// player test expects from the session.
const char kSeriesInfo[] =
    R"({"info":{"plot":"Plot"},"episodes":{"1":[{"id":"1001","episode_num":1,"container_extension":"mkv"},)"
    R"({"id":"1002","episode_num":2,"container_extension":"mkv"},{"id":"1003","episode_num":3,"container_extension":"mkv"}]}})";

} // namespace

// The server and its routes are set up once and serve every test, while the sign-in and the
// navigator are made anew for each. Both tests follow one pattern: focus and open a tile, change
// the saved state behind the opened screen, wait until the old tile is destroyed, then go back and
// look the tile up again.
class TestFocusReturn : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    std::unique_ptr<Navigator> m_navigator;

    // Call it only after init() has made the navigator, or the context carries a null one. The
    // pointers are borrowed: the fixture keeps ownership.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.navigator = m_navigator.get();
        return c;
    }

private slots:
    void initTestCase()
    {
        // The handler looks at the action alone, so any series id gets the same three episodes.
        // The catalogue lists are empty: the tests build their films and series by hand.
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_series_info")
                return TestHttpServer::Response::json(kSeriesInfo);
            if (action == "get_vod_info")
                return TestHttpServer::Response::json(R"({"info":{"plot":"A plot"},"movie_data":{"container_extension":"mp4"}})");
            if (action == "get_vod_categories" || action == "get_series_categories" || action == "get_vod_streams"
                || action == "get_series")
                return TestHttpServer::Response::json("[]");
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        signIn(m_server.baseUrl());
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1280, 800);
        m_navigator->show();
        m_navigator->activateWindow();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus checks depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    }

    void cleanup()
    {
        // The navigator goes first, since its screens were given pointers to the settings and
        // state.
        m_navigator.reset();
        reset();
    }

    // Qt Test runs this first, then the test of the same name once per row; the layout direction
    // travels as an int and is cast back.
    void homeTileAfterADetailPage_data() { uitest::addDirectionRows(); }

    void homeTileAfterADetailPage()
    {
        QFETCH(int, direction);
        m_navigator->setLayoutDirection(Qt::LayoutDirection(direction));
        // Film 2 is added second of three, so it is the middle card whether the row runs newest or
        // oldest first.
        for (const char* id : {"3", "2", "1"}) {
            const VodStream film(id, QStringLiteral("Film %1").arg(id), "", "1", std::nullopt, 100, "mp4");
            m_state->addRecent(SavedItem::movie(film));
            m_state->saveProgress(QStringLiteral("movie:%1").arg(id), 10min, 100min);
        }
        auto* tab = new HomeTab(context());
        m_navigator->push(tab);
        QWidget* row = nullptr;
        QTRY_VERIFY((row = tab->row("continueWatching")));
        QList<PosterCard*> cards = row->findChildren<PosterCard*>();
        QCOMPARE(cards.size(), 3);
        // A QPointer turns null when the card is destroyed, which is how the test later sees that
        // the row was rebuilt.
        QPointer<PosterCard> opener = cards.at(1);
        QCOMPARE(opener->objectName(), QStringLiteral("continue_movie:2"));
        opener->setFocus();
        opener->activate();
        QTRY_VERIFY(qobject_cast<MovieDetailScreen*>(m_navigator->top()));

        // Meanwhile the row is made again, in another order: the old tile goes.
        const VodStream another("4", "Film 4", "", "1", std::nullopt, 100, "mp4");
        m_state->addRecent(SavedItem::movie(another));
        m_state->saveProgress("movie:4", 10min, 100min);
        // Without this wait, Back could find the old card still alive and the test would pass
        // without a rebuilt row.
        QTRY_VERIFY(!opener);

        QVERIFY(m_navigator->handleBack());
        QTRY_COMPARE(m_navigator->top(), static_cast<QWidget*>(tab));
        QTRY_COMPARE(uitest::focusedName(), QStringLiteral("continue_movie:2"));
        // The row is fetched again because the earlier pointer may be stale. The name alone would
        // not show that the focused tile is inside this row.
        QVERIFY(tab->row("continueWatching")->isAncestorOf(QApplication::focusWidget()));
    }

    void episodeRowAfterThePlayer_data() { uitest::addDirectionRows(); }

    void episodeRowAfterThePlayer()
    {
        QFETCH(int, direction);
        m_navigator->setLayoutDirection(Qt::LayoutDirection(direction));
        PlaybackSession::setDefaultEngineFactory([](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); });
        // A failed check returns from the function at once; the guard still clears the factory,
        // which is static and would otherwise outlive this test.
        auto restoreFactory = qScopeGuard([] { PlaybackSession::setDefaultEngineFactory({}); });
        auto* page = new SeriesDetailScreen(context(), Series("900", "The Show", "", "Plot", "1", 8.0, 0));
        m_navigator->push(page);
        QTRY_COMPARE(page->episodeRows().size(), 3);
        // Looks the row up by name on each call, so after a rebuild it finds the new tile, and it
        // gives null while there is none.
        auto rowOf = [page](const QString& id) {
            QWidget* line = page->findChild<QWidget*>(QStringLiteral("episode_") + id);
            return line ? line->findChild<FocusTile*>(QStringLiteral("episodeRow")) : nullptr;
        };
        QPointer<FocusTile> row = rowOf("1002");
        row->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<PlayerScreen*>(m_navigator->top()));
        auto* player = qobject_cast<PlayerScreen*>(m_navigator->top());
        QCOMPARE(player->session()->index(), 1);

        // A position saved while it plays makes the episode rows again.
        m_state->saveProgress("episode:1002", 5min, 40min);
        QTRY_VERIFY(!row);

        player->requestClose();
        QTRY_COMPARE(m_navigator->top(), static_cast<QWidget*>(page));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rowOf("1002")));
    }
};

QTEST_MAIN(TestFocusReturn)
#include "tst_focus_return.moc"
