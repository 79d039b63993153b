// The stores behind AppState tell each change by its own signal, with what it was about,
// and send no other: views that show one thing are not woken by another.
#include "fake_device_info.h"
#include "await_task.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "config.h"
#include "services/app_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Playlists differ only in their id and name. They all sign in with the same user and password, so
// one stub reply on the test server serves each of them.
Account playlist(const QString& id, const QString& server)
{
    return Account(id, QStringLiteral("Playlist ") + id, server, QStringLiteral("user"), QStringLiteral("pass"),
                   std::nullopt, false, std::nullopt, QString(), {});
}

SavedItem movie(const QString& id)
{
    return SavedItem(QStringLiteral("movie"), id, QStringLiteral("Movie ") + id, QString(), {});
}

// The episode id travels in the item's extra JSON. It is what links a series in the recents to a
// position saved under a key such as "episode:e7".
SavedItem seriesAt(const QString& id, const QString& episodeId)
{
    return SavedItem(QStringLiteral("series"), id, QStringLiteral("Series ") + id, QString(),
                     QJsonObject{{QStringLiteral("episodeId"), episodeId}});
}

SavedItem channel(const QString& id)
{
    return SavedItem(QStringLiteral("live"), id, QStringLiteral("Channel ") + id, QString(), {});
}

} // namespace

// Each row builds a fresh AppState with the same library, connects the recorders only then, makes
// one change through act and compares the recorded list with the expected one. The comparison
// covers names, arguments and order, so a signal too many fails a row just as a missing one does.
class TestStoreSignals : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // AppState is given plain pointers to these three, so they are declared before m_state and are
    // destroyed after it.
    MemoryPreferences m_prefs;
    MemoryCredentialStore m_credentials;
    FakeDeviceInfo m_device{QStringLiteral("machine-1")};
    std::unique_ptr<AppState> m_state;
    // Every signal of the three stores, in the order sent: "name" or "name(argument)".
    QStringList m_heard;

    // Must run once per AppState, after the library is set up: earlier, the signals of the setup
    // would be recorded too, and a second call would record each signal twice.
    void listen()
    {
        // The returned lambda keeps the bare pointer to the name, which works because each name
        // passed is a string literal and lives as long as the program.
        const auto record = [this](const char* name) {
            return [this, name] { m_heard.append(QLatin1String(name)); };
        };
        const auto recordWith = [this](const char* name) {
            return [this, name](const QString& what) {
                m_heard.append(QLatin1String(name) + QLatin1Char('(') + what + QLatin1Char(')'));
            };
        };
        // The connections end with the stores that send, so destroying m_state after a row leaves
        // none behind for the next.
        AccountStore* accounts = m_state->accountStore();
        connect(accounts, &AccountStore::accountsChanged, this, record("accountsChanged"));
        connect(accounts, &AccountStore::currentChanged, this, record("currentChanged"));
        connect(accounts, &AccountStore::userInfoChanged, this, record("userInfoChanged"));
        PanelSync* panel = m_state->panelSync();
        connect(panel, &PanelSync::resellersChanged, this, record("resellersChanged"));
        connect(panel, &PanelSync::panelInfoChanged, this, record("panelInfoChanged"));
        connect(panel, &PanelSync::updateChanged, this, record("updateChanged"));
        connect(panel, &PanelSync::assignedApplied, this, record("assignedApplied"));
        LibraryStore* library = m_state->library();
        connect(library, &LibraryStore::favoritesChanged, this, recordWith("favoritesChanged"));
        connect(library, &LibraryStore::recentsChanged, this, recordWith("recentsChanged"));
        connect(library, &LibraryStore::progressChanged, this, recordWith("progressChanged"));
        connect(library, &LibraryStore::hiddenChanged, this, recordWith("hiddenChanged"));
        connect(library, &LibraryStore::orderChanged, this, recordWith("orderChanged"));
    }

    // Makes the one change a row names. The text has to match the row's name exactly; one that
    // matches nothing fails the test instead of passing as a change that sends nothing.
    void act(const QString& change)
    {
        AppState& s = *m_state;
        const QList<Category> categories{Category(QStringLiteral("1"), QStringLiteral("News")),
                                         Category(QStringLiteral("2"), QStringLiteral("Sport"))};
        // These branches count on the setup. Movie 2 is already a favourite and movie 5 is not, so
        // the same toggle removes one and adds the other. Movie 2 stands at 30 of 120 minutes: 40
        // moves it on, 119 counts as seen to the end. Movie 3 has no position, and 5 seconds are
        // too few to make one.
        if (change == QLatin1String("favourite added"))
            s.toggleFavorite(movie(QStringLiteral("5")));
        else if (change == QLatin1String("favourite removed"))
            s.toggleFavorite(movie(QStringLiteral("2")));
        else if (change == QLatin1String("channel watched"))
            s.addRecent(channel(QStringLiteral("9")));
        else if (change == QLatin1String("position saved"))
            s.saveProgress(QStringLiteral("movie:2"), 40min, 120min);
        else if (change == QLatin1String("film seen to the end"))
            s.saveProgress(QStringLiteral("movie:2"), 119min, 120min);
        else if (change == QLatin1String("too early to keep"))
            s.saveProgress(QStringLiteral("movie:3"), 5s, 120min);
        else if (change == QLatin1String("episode seen to the end"))
            s.saveProgress(QStringLiteral("episode:e7"), 40min, 40min);
        else if (change == QLatin1String("categories hidden"))
            s.setHidden(QStringLiteral("movie"), categories, {QStringLiteral("2")});
        else if (change == QLatin1String("category moved"))
            s.moveCategory(categories, QStringLiteral("2"), 0);
        else if (change == QLatin1String("order reset"))
            s.resetOrder();
        else if (change == QLatin1String("playlist signed in"))
            awaitTask(s.login(playlist(QStringLiteral("3"), m_server.baseUrl())));
        else if (change == QLatin1String("playlist switched"))
            awaitTask(s.switchTo(s.accounts().first()));
        else if (change == QLatin1String("status refreshed"))
            awaitTask(s.refreshUserInfo());
        else if (change == QLatin1String("other playlist removed"))
            awaitTask(s.remove(s.accounts().first()));
        else if (change == QLatin1String("current playlist removed"))
            awaitTask(s.remove(*s.current()));
        else if (change == QLatin1String("panel messages read"))
            awaitTask(s.loadPanelInfo());
        else
            QFAIL(qPrintable(QStringLiteral("unknown change ") + change));
    }

private slots:
    void initTestCase()
    {
        // Every sign-in and status request gets this same accepted answer, whichever playlist
        // asks. The routes are set once and serve all rows.
        m_server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
        });
        // The panel knows nothing of this device and says nothing.
        m_server.route(QStringLiteral("/api.php"), TestHttpServer::Response::json("{}"));
    }

    void cleanup()
    {
        // The state goes first, while the panel configuration it may be using is still in place.
        // That configuration is global, so it is emptied here to keep one row's panel out of the
        // next.
        m_state.reset();
        Config::setPanel({}, QString());
    }

    void eachChangeSendsItsOwnSignal_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("heard");

        // The change text serves both as the name of the row and as the value act looks up. The
        // panel is off unless a row asks for it.
        const auto row = [](const char* change, QStringList heard, bool panel = false) {
            QTest::newRow(change) << panel << QString::fromLatin1(change) << heard;
        };
        // Library signals differ in what they carry: favourites, recents, hidden and order name
        // the kind, here "movie" and not the id 5, while progress names the full key, such as
        // "movie:2".
        row("favourite added", {"favoritesChanged(movie)"});
        row("favourite removed", {"favoritesChanged(movie)"});
        row("channel watched", {"recentsChanged(live)"});
        row("position saved", {"progressChanged(movie:2)"});
        row("film seen to the end", {"progressChanged(movie:2)"});
        // The empty list expects silence: a position that is not kept must not wake the views.
        row("too early to keep", {});
        // Finishing e7 also touches the recents, because series 8 was added there with e7 as its
        // episode. The film seen to the end is in the recents as well but sends only
        // progressChanged. The order of the two signals is part of the check.
        row("episode seen to the end", {"recentsChanged(series)", "progressChanged(episode:e7)"});
        row("categories hidden", {"hiddenChanged(movie)"});
        // moveCategory and resetOrder are called without a kind, and the signal still names
        // "live".
        row("category moved", {"orderChanged(live)"});
        row("order reset", {"orderChanged(live)"});
        row("playlist signed in", {"accountsChanged", "currentChanged"});
        // The status of the playlist switched to is asked again after the switch.
        row("playlist switched", {"currentChanged", "userInfoChanged"});
        row("status refreshed", {"userInfoChanged"});
        row("other playlist removed", {"accountsChanged"});
        // Removing the current playlist changes which one is current, yet unlike a switch it is
        // not expected to send userInfoChanged.
        row("current playlist removed", {"accountsChanged", "currentChanged"});
        row("panel messages read", {"panelInfoChanged", "updateChanged"}, true);
    }

    void eachChangeSendsItsOwnSignal()
    {
        QFETCH(bool, panel);
        QFETCH(QString, change);
        QFETCH(QStringList, heard);

        // Two playlists, the second current, with a library of each kind.
        m_prefs.clear();
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        // Set before the first sign-in, so that the requests to the local server already run with
        // these limits.
        m_state->setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        awaitTask(m_state->load());
        awaitTask(m_state->login(playlist(QStringLiteral("1"), m_server.baseUrl())));
        // The second sign-in makes playlist 2 current, so the library entries below belong to it
        // and playlist 1 is the "other" one.
        awaitTask(m_state->login(playlist(QStringLiteral("2"), m_server.baseUrl())));
        m_state->toggleFavorite(movie(QStringLiteral("2")));
        m_state->addRecent(movie(QStringLiteral("2")));
        m_state->addRecent(seriesAt(QStringLiteral("8"), QStringLiteral("e7")));
        m_state->saveProgress(QStringLiteral("movie:2"), 30min, 120min);
        m_state->saveProgress(QStringLiteral("episode:e7"), 10min, 40min);
        m_state->moveCategory({Category(QStringLiteral("1"), QStringLiteral("News")),
                               Category(QStringLiteral("2"), QStringLiteral("Sport"))},
                              QStringLiteral("1"), 1);
        // Configured only after the setup, so the sign-ins above run without a panel and just the
        // change itself can reach it.
        if (panel)
            Config::setPanel({m_server.baseUrl()}, QStringLiteral("test-key"));

        listen();
        // The list belongs to the test object, which all rows share, so what the previous row
        // recorded is dropped here.
        m_heard.clear();
        act(change);
        // What a change starts in the background (a status asked again) has its turn.
        QTRY_COMPARE(m_heard.size(), heard.size());
        // The wait above ends as soon as the count is right, at once for an empty list. These 50
        // ms give a surplus signal time to arrive and fail the comparison.
        QTest::qWait(50);
        QCOMPARE(m_heard, heard);
    }
};

QTEST_GUILESS_MAIN(TestStoreSignals)
#include "tst_store_signals.moc"
