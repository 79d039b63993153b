// The root and the home shell driven by the keyboard alone: the first screen for the stored
// state, the start check, the sections, back handling, the exit confirmation, re-rendering on a
// language change, and sign-in against a loopback Xtream server with a restart afterwards.
#include "ui_harness.h"
#include "app_run.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/app_root.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/navigator.h"
#include "screens/playlists_screen.h"
#include "screens/start_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/focus_highlight.h"
#include "theme/font_warmup.h"
#include "theme/xt.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/section_nav.h"
#include "widgets/input/tv_text_field.h"

#include <QApplication>
#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// An Xtream server that signs in "user"/"pass" only.
void serveSignIn(TestHttpServer& server)
{
    // Both values have to match. Any other pair gets a reply holding only auth 0, which is how the
    // tests below produce a rejected login without stopping the server.
    server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request& r) {
        if (r.queryValue(QStringLiteral("username")) != QLatin1String("user")
            || r.queryValue(QStringLiteral("password")) != QLatin1String("pass"))
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":0}}");
        return TestHttpServer::Response::json(
            "{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"exp_date\":\"1893456000\",\"max_connections\":\"1\"}}");
    });
}

// Gives an address that had a server a moment ago: the URL is read while the probe listens, and
// the probe is destroyed on return. Tests use it where the playlist need not work or where a
// connection has to fail.
QString deadServer()
{
    TestHttpServer probe;
    return probe.baseUrl();
}

using uitest::focusedName;
using uitest::key;

// The keys go to whatever widget has the focus, not to a named field, so callers check
// focusedName() first to be sure the text lands where they mean it to.
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}


using apptest::Install;
using apptest::playlist;
using apptest::Run;

// Turns a direction from the data table into the language to start with, since the window's
// direction follows its language: Qt::RightToLeft gives "ar", any other value "en".
QString ltrOrRtl(int direction)
{
    return direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en");
}

// The arrow that moves towards the end of a row (right in English, left in Arabic).
int towardsEnd(int direction)
{
    return direction == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right;
}

} // namespace

// Drives the whole window through key presses and checks focus, sections and the navigator's
// stack. An Install holds what is stored and a Run is the program started on it, so playlists are
// stored before the Run is built, and the Install is declared first so that it outlives the Run.
// Replies, layout and fades arrive through the event loop, hence the QTRY_ checks; a plain
// QCOMPARE right after an action demands that the effect is there at once.
class TestShell : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row. The highlight mode lives in a
    // shared instance, so it is set anew here and no test inherits it from the one before.
    void init() { FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional); }

    // --- first screen ------------------------------------------------------------------

    void firstScreenFollowsStoredState_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("screen");
        QTest::newRow("current playlist") << "current" << "startScreen";
        QTest::newRow("playlists, current names none") << "dangling" << "playlistsScreen";
        QTest::newRow("playlists, no current") << "nocurrent" << "playlistsScreen";
        QTest::newRow("nothing stored") << "none" << "loginScreen";
    }

    void firstScreenFollowsStoredState()
    {
        QFETCH(QString, stored);
        QFETCH(QString, screen);
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        // The row's word selects what is stored before the start. "dangling" stores playlist 1 but
        // names 9 as the current one, "nocurrent" names none, and "none" matches no branch, so the
        // install stays empty.
        if (stored == QLatin1String("current"))
            install.storePlaylists({playlist("1", server.baseUrl())}, "1");
        else if (stored == QLatin1String("dangling"))
            install.storePlaylists({playlist("1", server.baseUrl())}, "9");
        else if (stored == QLatin1String("nocurrent"))
            install.storePlaylists({playlist("1", server.baseUrl())}, QString());
        Run run(install, "ar");
        QVERIFY(run.show());
        QCOMPARE(run.nav()->depth(), 1);
        QCOMPARE(run.nav()->top()->objectName(), screen);
        // Only the row with a valid current playlist gets a StartScreen; for the others the cast
        // gives null and the block is skipped. The depth is compared again after the check because
        // a rejected login would push a screen by then.
        if (auto* start = qobject_cast<StartScreen*>(run.nav()->top())) {
            QTRY_VERIFY(start->checkDone());
            QCOMPARE(run.nav()->depth(), 1); // the playlist works: nothing is pushed
        }
        if (screen == QLatin1String("loginScreen"))
            QCOMPARE(focusedName(), QStringLiteral("serverField"));
    }

    void startCheckPushesPlaylistsWhenLoginRejected()
    {
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        // The server accepts only "pass", so the password "wrong" makes the start check fail while
        // the server itself is reachable.
        install.storePlaylists({playlist("1", server.baseUrl(), "wrong")}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        // The home section is there at once, while the check runs.
        auto* start = qobject_cast<StartScreen*>(run.nav()->top());
        QVERIFY(start);
        QCOMPARE(start->currentSection(), QStringLiteral("home"));
        // The playlists screen is pushed on top of the start screen and does not replace it, so
        // the stack grows from 1 to 2 once the reply has been handled.
        QTRY_COMPARE(run.nav()->depth(), 2);
        QCOMPARE(run.nav()->top()->objectName(), QStringLiteral("playlistsScreen"));
        // The playlist's tile holds the focus; choosing it again goes back to a fresh shell.
        QCOMPARE(focusedName(), QStringLiteral("playlist_1"));
    }

    // --- sections ----------------------------------------------------------------------

    void sectionsAreMadeOnFirstVisitAndKept()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        QVERIFY(home);
        QVERIFY(home->page(0));
        // Pages are numbered like the tabs, 0 for Home up to 6 for Settings. Home was made at the
        // start, so the loop begins at 1.
        for (int i = 1; i < 7; ++i)
            QVERIFY2(!home->page(i), "a section never opened has no page");
        // The spy is in place before the first go(), so a signal sent on the first visit would be
        // counted too.
        QSignalSpy liveEntered(run.root->context().liveTabEntered, &ObservableCounter::changed);

        home->go("live");
        QWidget* livePage = home->page(1);
        QVERIFY(livePage);
        // The first visit makes the page and must not count as entering the tab again. Only coming
        // back from another section, as from movie further down, raises the counter.
        QCOMPARE(liveEntered.count(), 0);
        home->go("live"); // Live while Live is current changes nothing
        QCOMPARE(liveEntered.count(), 0);
        home->go("movie");
        QVERIFY(!livePage->isVisible());
        home->go("live");
        QCOMPARE(liveEntered.count(), 1);
        QCOMPARE(home->page(1), livePage); // kept alive
        // An unknown id is ignored: the section stays "live", and the set of visited pages
        // compared at the end gains nothing from it.
        home->go("nowhere");
        QCOMPARE(home->currentSection(), QStringLiteral("live"));
        // Here the change is asked for from a widget inside the shell, the Live page, and not from
        // the shell itself. It has to end in the same place as go().
        goToTab(home->page(1), "series");
        QCOMPARE(home->currentSection(), QStringLiteral("series"));
        // Home, Live, Movies and Series were opened. Guide (2) was not, so it has to be absent.
        QCOMPARE(home->visited(), (QSet<int>{0, 1, 3, 4}));
    }

    void aNewPageIsShownOnTheNextTurn()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        QWidget* homePage = home->page(0);
        QVERIFY(homePage->isVisible());

        // go() makes the page and changes the current section at once, but shows the page only
        // when the event loop runs again. Until then the old page stays visible. The checks up to
        // the QTRY_VERIFY must therefore not process events, or they would miss that state.
        home->go("live");
        QWidget* livePage = home->page(1);
        QVERIFY(livePage);
        QCOMPARE(home->currentSection(), QStringLiteral("live"));
        QVERIFY2(!livePage->isVisible(), "made in this turn, shown in the next");
        QTRY_VERIFY(livePage->isVisible());
        QVERIFY(!homePage->isVisible());

        // Focus inside the page being left goes to the tab of the new section at once.
        auto* field = livePage->findChild<QLineEdit*>();
        QVERIFY(field);
        // Puts the focus inside the Live page, which is about to be hidden. The shell has to move
        // it to a tab itself, otherwise hiding the page would leave the focus to Qt's own choice.
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        home->go("movie");
        QCOMPARE(focusedName(), QStringLiteral("tab_movie"));
        // Moving on before that page is shown: it stays hidden, the last one chosen is shown.
        home->go("series");
        // Movies was made but overtaken before its turn came. Once Series is visible, page 3 must
        // still be hidden, which shows that the delayed step follows the latest choice and not the
        // page it was started for.
        QTRY_VERIFY(home->page(4)->isVisible());
        QVERIFY(!home->page(3)->isVisible());
        QVERIFY(!livePage->isVisible());
        QCOMPARE(home->currentSection(), QStringLiteral("series"));
        // The focus was already on a tab, outside any page, when Series was chosen, so the shell
        // leaves it on the Movies tab.
        QCOMPARE(focusedName(), QStringLiteral("tab_movie"));

        // A page made before is shown at once.
        home->go("live");
        QVERIFY(livePage->isVisible());
        QVERIFY(!home->page(3)->isVisible());
    }

    void fontsArePreparedOnceTheWindowIsUp()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        // Held by pointer so that the test decides when a window goes away; the second one below
        // is destroyed in the middle of its work.
        auto run = std::make_unique<Run>(install, "ar");
        FontWarmup* warmup = run->root->fontWarmup();
        // Gives the event loop a turn while the window is still hidden, so a warm-up that started
        // too early would show up in the next check.
        QCoreApplication::processEvents();
        QVERIFY2(!warmup->started(), "nothing is prepared before the window is shown");
        QVERIFY(run->show());
        QVERIFY(warmup->started());
        QTRY_VERIFY(warmup->finished());
        QCOMPARE(warmup->prepared(), FontWarmup::fonts().size());

        // A window closed while its fonts are being prepared takes the unfinished work with it.
        auto second = std::make_unique<Run>(install, "en");
        QVERIFY(second->show());
        // A QPointer turns null when its object is deleted. That is how the last check sees that
        // the warm-up went with the window.
        QPointer<FontWarmup> running = second->root->fontWarmup();
        // One font per turn of the event loop: checked after every turn, it is caught half-way.
        QVERIFY(QTest::qWaitFor([&] { return running->prepared() > 0; }, 10000));
        // Guards the test itself: had all fonts been prepared already, destroying the window would
        // prove nothing about unfinished work.
        QVERIFY2(!running->finished(), "the fonts were all prepared in one turn");
        second.reset();
        QVERIFY(!running);
    }

    void tabBarByKeyboard_data() { uitest::addDirectionRows(); }

    void tabBarByKeyboard()
    {
        QFETCH(int, direction);
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, ltrOrRtl(direction));
        QVERIFY(run.show());
        QCOMPARE(run.root->layoutDirection(), Qt::LayoutDirection(direction));
        HomeScreen* home = run.home();
        QCOMPARE(focusedName(), QStringLiteral("tab_home"));
        // The tabs follow each other towards the end side of the bar.
        const QStringList ids{"home", "live", "guide", "movie", "series", "downloads", "settings"};
        // Home has the focus already, so six presses reach Settings. In English the first Right
        // goes from tab_home to tab_live; in Arabic the Left arrow does the same.
        for (int i = 1; i < ids.size(); ++i) {
            key(towardsEnd(direction));
            QCOMPARE(focusedName(), QStringLiteral("tab_") + ids[i]);
        }
        key(towardsEnd(direction)); // the last one stays
        QCOMPARE(focusedName(), QStringLiteral("tab_settings"));
        key(Qt::Key_Return);
        QCOMPARE(home->currentSection(), QStringLiteral("settings"));
        // Seen from the leading edge, the home tab comes first.
        const int homeX = home->tabEntry(0)->mapTo(&run.window, QPoint(0, 0)).x();
        const int settingsX = home->tabEntry(6)->mapTo(&run.window, QPoint(0, 0)).x();
        // The comparison has to be true in English and false in Arabic, so one line checks both
        // the normal and the mirrored order.
        QCOMPARE(homeX < settingsX, direction == Qt::LeftToRight);
    }

    void tabBarHeightFollowsWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("height");
        QTest::newRow("desktop window") << QSize(1280, 760) << 70;
        // The shorter side decides, not the width: 960 by 560 has 560 as its shorter side and gets
        // the lower bar, while 1280 by 760 has 760 and keeps 70.
        QTest::newRow("shorter side under 600") << QSize(960, 560) << 62;
    }

    void tabBarHeightFollowsWindowSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, height);
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, "en");
        run.window.resize(size);
        QVERIFY(run.show());
        QWidget* bar = run.home()->findChild<QWidget*>("tabBar");
        QVERIFY(bar);
        QTRY_COMPARE(bar->height(), height);
        // Along the bottom, over the whole width.
        QCOMPARE(bar->mapTo(&run.window, QPoint(0, bar->height())).y(), size.height());
        QCOMPARE(bar->width(), size.width());
    }

    void tvDevicesGetTheSideRail_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("English") << int(Qt::LeftToRight);
        QTest::newRow("Arabic") << int(Qt::RightToLeft);
    }

    void tvDevicesGetTheSideRail()
    {
        QFETCH(int, direction);
        Install install;
        // The platform has to be set before the Run is built, as the shell picks the rail or the
        // bottom bar for the device it starts on.
        install.device.setPlatformName("androidtv");
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, ltrOrRtl(direction));
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        QVERIFY(home->usesSideRail());
        QVERIFY(!home->findChild<QWidget*>("tabBar"));
        QWidget* rail = home->findChild<QWidget*>("sideRail");
        QCOMPARE(rail->width(), 120);
        // On the leading edge.
        const int railX = rail->mapTo(&run.window, QPoint(0, 0)).x();
        // At the left edge in English and not in Arabic; the next line asks the opposite of the
        // right edge. Together they fail both for a rail on the wrong side and for one stretched
        // over the whole window.
        QCOMPARE(railX == 0, direction == Qt::LeftToRight);
        QCOMPARE(railX + rail->width() == run.window.width(), direction == Qt::RightToLeft);
        // The entries are walked with up and down; the current one is filled.
        QCOMPARE(focusedName(), QStringLiteral("tab_home"));
        QVERIFY(home->tabEntry(0)->isSelected());
        key(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("tab_live"));
        key(Qt::Key_Return);
        QCOMPARE(home->currentSection(), QStringLiteral("live"));
        QVERIFY(home->tabEntry(1)->isSelected());
        QVERIFY(!home->tabEntry(0)->isSelected());
    }

    // --- back and exit -----------------------------------------------------------------

    void backFromSectionGoesHome_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("section");
        // Two directions times six sections give twelve rows, named like "en live". Home is left
        // out because back does something else there.
        for (int direction : {int(Qt::LeftToRight), int(Qt::RightToLeft)})
            for (const char* section : {"live", "guide", "movie", "series", "downloads", "settings"})
                QTest::addRow("%s %s", direction == Qt::LeftToRight ? "en" : "ar", section) << direction << QString(section);
    }

    void backFromSectionGoesHome()
    {
        QFETCH(int, direction);
        QFETCH(QString, section);
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, ltrOrRtl(direction));
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        home->go(section);
        // Escape goes to the focused widget, so the focus is put on the current section's tab to
        // have the key start inside the shell.
        home->tabEntry(home->currentIndex())->setFocus();
        key(Qt::Key_Escape);
        QCOMPARE(home->currentSection(), QStringLiteral("home"));
        QCOMPARE(focusedName(), QStringLiteral("tab_home"));
        QVERIFY(!run.nav()->dialogOpen());
        // On Home, back is not consumed by the shell: the exit confirmation opens.
        key(Qt::Key_Escape);
        QVERIFY(run.nav()->dialogOpen());
        QVERIFY(home->exitDialogOpen());
    }

    void exitConfirmation_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("English") << int(Qt::LeftToRight);
        QTest::newRow("Arabic") << int(Qt::RightToLeft);
    }

    void exitConfirmation()
    {
        QFETCH(int, direction);
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, ltrOrRtl(direction));
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        QSignalSpy exit(home, &HomeScreen::exitConfirmed);

        key(Qt::Key_Escape);
        QVERIFY(run.nav()->dialogOpen());
        // The panel is kept so that its address can be compared later: the same pointer after
        // another confirmExit() means that no second dialog was made.
        QWidget* panel = run.nav()->dialogPanel();
        const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        const QString no = direction == Qt::RightToLeft ? QStringLiteral("لا") : QStringLiteral("No");
        const QString yes = direction == Qt::RightToLeft ? QStringLiteral("نعم") : QStringLiteral("Yes");
        QCOMPARE(panel->findChild<QLabel*>("dialogTitle")->text(),
                 direction == Qt::RightToLeft ? QStringLiteral("إغلاق التطبيق") : QStringLiteral("Close the app"));
        // "No" has the focus first and is filled with the primary colour; "Yes" is not.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), no);
        const Xt xt = Xt::of(focused);
        // The pixel lies at half the width and 8 pixels from the top, where the button's fill is
        // expected rather than its label. The colour is polled since it may take a moment to reach
        // the accent.
        QTRY_COMPARE(focused->grab().toImage().pixelColor(focused->width() / 2, 8), xt.accent);
        QPushButton* other = buttons[0] == focused ? buttons[1] : buttons[0];
        QCOMPARE(other->grab().toImage().pixelColor(other->width() / 2, 8), xt.card);

        // A second back while it is open does not open another one: it dismisses it.
        home->confirmExit();
        QCOMPARE(run.nav()->dialogPanel(), panel);

        // The arrows go to "Yes" (towards the end side) and back.
        key(towardsEnd(direction));
        QCOMPARE(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), yes);
        key(direction == Qt::RightToLeft ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), no);
        // Tab stays inside the dialog.
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Tab);
            QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
        }
        // Focus cannot be moved out by hand either.
        home->tabEntry(3)->setFocus();
        QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));

        // Escape dismisses and keeps the program open.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!home->exitDialogOpen());
        QVERIFY(!run.nav()->dialogOpen());
        QVERIFY(run.window.isVisible());
        QCOMPARE(exit.count(), 0);

        // "No" keeps it open as well.
        key(Qt::Key_Escape);
        QVERIFY(run.nav()->dialogOpen());
        // Return is pressed without an arrow first, which works only because a newly opened dialog
        // starts on "No".
        key(Qt::Key_Return);
        QTRY_VERIFY(!home->exitDialogOpen());
        QVERIFY(run.window.isVisible());

        // "Yes" closes the window (and with it the program).
        key(Qt::Key_Escape);
        // The dialog was opened anew and starts on "No" again, so one arrow is needed to reach
        // "Yes" before Return.
        key(towardsEnd(direction));
        key(Qt::Key_Return);
        QTRY_COMPARE(exit.count(), 1);
        QVERIFY(!run.window.isVisible());
    }

    // --- settings re-render the window in place ------------------------------------------

    void languageSwitchRerendersInPlace()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, "1");
        Run run(install, "ar");
        QVERIFY(run.show());
        HomeScreen* home = run.home();
        QCOMPARE(run.root->layoutDirection(), Qt::RightToLeft);
        home->go("movie");
        FocusTile* tab = home->tabEntry(3);
        tab->setFocus();
        QWidget* moviesPage = home->page(3);
        QCOMPARE(tab->accessibleName(), QStringLiteral("الأفلام"));

        // The checks after this line compare pointers taken before the switch: the shell, the
        // Movies page and the focused tab must be the same objects, with new texts and direction.
        // A rebuilt window would look alike but lose the page's state and the focus.
        run.settings.setLanguage("en");
        QCOMPARE(run.root->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(run.home(), home);
        QCOMPARE(home->currentSection(), QStringLiteral("movie"));
        QCOMPARE(home->page(3), moviesPage);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tab));
        QCOMPARE(tab->accessibleName(), QStringLiteral("Movies"));
        // Texts and direction change at once, but the tabs get their new positions in a later
        // layout pass, so this one is polled.
        QTRY_VERIFY(home->tabEntry(0)->mapTo(&run.window, QPoint(0, 0)).x() < tab->mapTo(&run.window, QPoint(0, 0)).x());

        // A palette change recolours at once and fades over from the old picture.
        const QColor tealAccent = Xt::of(home).accent;
        run.settings.setPalette("ruby");
        QVERIFY(Xt::of(home).accent != tealAccent);
        // The label must exist right after the change and disappear by itself. Looking for it only
        // later could miss the fade altogether.
        QVERIFY(run.root->findChild<QLabel*>("themeFade"));
        QTRY_VERIFY(!run.root->findChild<QLabel*>("themeFade"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tab));
        run.settings.setPalette("teal");
        run.settings.setLanguage("ar");
    }

    // --- sign-in and restart ------------------------------------------------------------

    void signInOpensShellAndRestartReturnsThere()
    {
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        {
            // The inner block ends the first run before the second starts, so whatever the second
            // one knows must have come from the install.
            Run run(install, "en");
            QVERIFY(run.show());
            QCOMPARE(focusedName(), QStringLiteral("serverField"));
            type(server.baseUrl());
            key(Qt::Key_Down);
            QCOMPARE(focusedName(), QStringLiteral("usernameField"));
            type("user");
            key(Qt::Key_Return); // moves on
            QCOMPARE(focusedName(), QStringLiteral("passwordField"));
            type("pass");
            key(Qt::Key_Return); // submits
            QTRY_VERIFY(run.home());
            // The shell has replaced the sign-in screen. A depth of 2 would mean that back could
            // lead to the form again.
            QCOMPARE(run.nav()->depth(), 1);
            QCOMPARE(run.home()->currentSection(), QStringLiteral("home"));
            QVERIFY(run.state.current());
            QCOMPARE(run.state.current()->server(), server.baseUrl());
        }
        const QString stored = *install.prefs.getString("accounts");
        // Looks for the bare letters anywhere in the stored text, so a field name containing
        // "pass" would fail as well as the password itself. The secret belongs in the credential
        // store, under the account's id, as checked below.
        QVERIFY(!stored.contains(QLatin1String("pass")));
        QVERIFY(!install.prefs.getString("currentAccount")->isEmpty());
        QCOMPARE(install.credentials.secret(*install.prefs.getString("currentAccount")), QStringLiteral("pass"));

        Run again(install, "en");
        QVERIFY(again.show());
        auto* start = qobject_cast<StartScreen*>(again.nav()->top());
        QVERIFY(start);
        QTRY_VERIFY(start->checkDone());
        // The check has logged in with the stored secret. Had the password been lost, the server
        // would have answered auth 0 and the playlists screen would have been pushed, making the
        // depth 2.
        QCOMPARE(again.nav()->depth(), 1);
    }

    void signInFailureShowsText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en wrong password") << "en" << true << "Wrong username or password";
        QTest::newRow("en unreachable") << "en" << false << "Could not reach the server. Check the URL and your internet.";
        QTest::newRow("ar wrong password") << "ar" << true << "اسم المستخدم أو كلمة المرور غير صحيحة";
        QTest::newRow("ar unreachable") << "ar" << false << "تعذّر الاتصال بالسيرفر، تأكد من الرابط والإنترنت";
    }

    void signInFailureShowsText()
    {
        QFETCH(QString, language);
        QFETCH(bool, reachable);
        QFETCH(QString, expected);
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        Run run(install, language);
        QVERIFY(run.show());
        auto* login = qobject_cast<LoginScreen*>(run.nav()->top());
        QVERIFY(login);
        // Both cases type the same wrong password. Only the address differs, so the expected text
        // shows whether the failure was a refusal or a missing connection.
        login->serverField()->setText(reachable ? server.baseUrl() : deadServer());
        login->usernameField()->setText("user");
        login->passwordField()->setText("nope");
        // Connected before Return is pressed, so the signal cannot be missed, however soon the
        // attempt ends. Its count is also what tells the test that the error text is ready.
        QSignalSpy finished(login, &LoginScreen::submitFinished);
        login->passwordField()->setFocus();
        key(Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(login->errorText(), expected);
        QVERIFY(!login->busy());
        // Nothing was stored and the fields stay as typed.
        QVERIFY(!install.prefs.contains("accounts"));
        QVERIFY(install.credentials.ids().isEmpty());
        QCOMPARE(login->passwordField()->text(), QStringLiteral("nope"));
        QCOMPARE(run.nav()->top(), static_cast<QWidget*>(login));
    }

    // --- playlists screen ---------------------------------------------------------------

    void playlistsScreenByKeyboard()
    {
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        // Two playlists are stored so that one is left after the deletion; with a single one the
        // screen would give way to sign-in, as the next test shows.
        install.storePlaylists({playlist("1", server.baseUrl()), playlist("2", server.baseUrl())}, QString());
        Run run(install, "en");
        QVERIFY(run.show());
        auto* screen = qobject_cast<PlaylistsScreen*>(run.nav()->top());
        QVERIFY(screen);
        // No current playlist: the add tile has the focus; up goes to the last playlist.
        QCOMPARE(focusedName(), QStringLiteral("addPlaylist"));
        key(Qt::Key_Up);
        QCOMPARE(focusedName(), QStringLiteral("playlist_2"));
        // The delete button sits at the end side of its tile.
        key(Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("deleteButton"));
        key(Qt::Key_Return);
        // Deleting happens without a further question: one Return on the button is enough, and the
        // screen itself stays on top with the tile gone.
        QTRY_COMPARE(run.state.accounts().size(), 1);
        QCOMPARE(run.nav()->top(), static_cast<QWidget*>(screen));
        QVERIFY(!screen->tileFor("2"));
        // Choosing the remaining playlist makes it current and opens a fresh shell.
        screen->tileFor("1")->setFocus();
        key(Qt::Key_Return);
        QTRY_VERIFY(run.home());
        QCOMPARE(run.nav()->depth(), 1);
        QCOMPARE(run.state.current()->id(), QStringLiteral("1"));
        QCOMPARE(*install.prefs.getString("currentAccount"), QStringLiteral("1"));
    }

    void deletingLastPlaylistLeadsToSignIn()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, QString());
        Run run(install, "en");
        QVERIFY(run.show());
        auto* screen = qobject_cast<PlaylistsScreen*>(run.nav()->top());
        QVERIFY(screen);
        screen->deleteButtonFor("1")->setFocus();
        key(Qt::Key_Return);
        // The top screen is asked for again on each poll, because the playlists screen held in the
        // local pointer is replaced and must not be used after this.
        QTRY_COMPARE(run.nav()->top()->objectName(), QStringLiteral("loginScreen"));
        QCOMPARE(run.nav()->depth(), 1);
        // With no playlist left this is a first sign-in and not an addition, so the screen must
        // not be in its adding mode. The secret has to be gone along with the playlist.
        QVERIFY(!qobject_cast<LoginScreen*>(run.nav()->top())->adding());
        QVERIFY(install.credentials.ids().isEmpty());
    }

    void addPlaylistOpensSignInWithClose()
    {
        Install install;
        install.storePlaylists({playlist("1", deadServer())}, QString());
        Run run(install, "ar");
        QVERIFY(run.show());
        QCOMPARE(focusedName(), QStringLiteral("addPlaylist"));
        key(Qt::Key_Return);
        // Sign-in is pushed over the playlists screen here, unlike after the last deletion, so
        // there is something to go back to and the close button makes sense.
        QCOMPARE(run.nav()->depth(), 2);
        auto* login = qobject_cast<LoginScreen*>(run.nav()->top());
        QVERIFY(login && login->adding());
        QTRY_VERIFY(login->closeButton()->isVisible());
        QCOMPARE(focusedName(), QStringLiteral("serverField"));
        // Back leaves the sign-in screen again.
        key(Qt::Key_Escape);
        QCOMPARE(run.nav()->depth(), 1);
        QCOMPARE(run.nav()->top()->objectName(), QStringLiteral("playlistsScreen"));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
