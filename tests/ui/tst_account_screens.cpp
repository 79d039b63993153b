// The account button and menu, the subscription screen and deleting playlists, through the
// real shell against a loopback Xtream server; the account texts (expiry, status, days left,
// the support chat address) as tables.
#include "app_run.h"
#include "http_server.h"
#include "scripted_panel.h"
#include "ui_harness.h"

#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/account/account_menu.h"
#include "screens/account/account_screen.h"
#include "screens/account/account_texts.h"
#include "screens/login_screen.h"
#include "screens/playlists_screen.h"
#include "screens/start_screen.h"
#include "widgets/input/focus_tile.h"

#include <QDateTime>
#include <QFrame>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace apptest;
using uitest::focusedName;
using uitest::key;

namespace {

// Signs in "user"/"pass" with the given user_info members (JSON text without braces).
void serveAccount(TestHttpServer& server, const QByteArray& userInfo)
{
    // The handler runs on later requests, after this function has returned, so it holds its own
    // copy of userInfo.
    server.route(QStringLiteral("/player_api.php"), [userInfo](const TestHttpServer::Request& r) {
        // The password is checked before the action, so a wrong one gets auth 0 whatever was asked
        // for.
        if (r.queryValue(QStringLiteral("password")) != QLatin1String("pass"))
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":0}}");
        // A request without an action is the sign-in. The members are put in behind "auth":1 and a
        // comma, so userInfo must hold at least one: "status":"Active" gives
        // {"user_info":{"auth":1,"status":"Active"}}. Any other action gets an empty list.
        if (r.queryValue(QStringLiteral("action")).isEmpty())
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":1," + userInfo + "}}");
        return TestHttpServer::Response::json("[]");
    });
}

// Waits until the start screen's check of the current playlist has finished (it may put the
// playlists screen on top).
void waitStarted(Run& run)
{
    // The start screen is looked up afresh at each poll, and the null test comes first because it
    // may not exist yet.
    QTRY_VERIFY(run.nav()->findChild<StartScreen*>() && run.nav()->findChild<StartScreen*>()->checkDone());
}

// Null when there is no home screen or it has no account button; callers verify the result before
// they use it.
AccountButton* accountButtonOf(HomeScreen* home)
{
    return home ? home->findChild<AccountButton*>() : nullptr;
}

} // namespace

// The text tests call AccountTexts directly with table rows. The screen tests build a server, then
// an Install holding the stored playlists, then a Run on top of both. Locals are destroyed in
// reverse order, so the Run goes first, while its server and its Install still exist.
class TestAccountScreens : public QObject
{
    Q_OBJECT

private slots:
    // --- texts ---------------------------------------------------------------------------

    void expiryLine_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<qint64>("expirySeconds"); // 0: none
        QTest::addColumn<QString>("expected");
        // Noon local time, turned back into local time by the test, so the row gives 5 March in
        // any time zone. The expected text has the day first.
        const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
        QTest::newRow("no information") << "en" << false << qint64(0) << "Expires: Unlimited";
        QTest::newRow("no expiry date") << "en" << true << qint64(0) << "Expires: Unlimited";
        QTest::newRow("a date") << "en" << true << at << "Expires: 05/03/2026";
        // The expected line is put together from the translation table, so this row checks how the
        // parts are joined and not the Arabic wording.
        QTest::newRow("arabic, no information")
            << "ar" << false << qint64(0)
            << Tr::tr("ar", "expires") + QStringLiteral(": ") + Tr::tr("ar", "unlimited");
    }

    void expiryLine()
    {
        QFETCH(QString, lang);
        QFETCH(bool, hasInfo);
        QFETCH(qint64, expirySeconds);
        QFETCH(QString, expected);
        std::optional<UserInfo> info;
        // Two different absences are covered: no account information at all, and information whose
        // expiry is missing (0 in the table). Both must read as unlimited.
        if (hasInfo)
            info = UserInfo(QStringLiteral("Active"),
                            expirySeconds ? std::optional(QDateTime::fromSecsSinceEpoch(expirySeconds)) : std::nullopt, 1, 0,
                            false);
        QCOMPARE(AccountTexts::expiryLine(lang, info), expected);
    }

    void daysLeft_data()
    {
        QTest::addColumn<qint64>("secondsAhead");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("orange");
        // Days are whole ones, rounded down: 3 * 86400 + 5 * 3600 = 277200 seconds is 3.2 days,
        // shown as 3.
        QTest::newRow("3 days 5 hours") << qint64(3 * 86400 + 5 * 3600) << qint64(3) << true;
        // This row and the next two fix the edge of the warning colour: 6 days left is orange, 7
        // is not.
        QTest::newRow("exactly 6 days") << qint64(6 * 86400) << qint64(6) << true;
        QTest::newRow("7 days") << qint64(7 * 86400) << qint64(7) << false;
        // 604799 seconds is just under 7 days, so it counts as 6 and is already orange.
        QTest::newRow("a second short of 7 days") << qint64(7 * 86400 - 1) << qint64(6) << true;
        // A date that has passed gives 0 and not a negative figure, and it still warns.
        QTest::newRow("in the past") << qint64(-2 * 86400 - 60) << qint64(0) << true;
        QTest::newRow("a year") << qint64(365 * 86400) << qint64(365) << false;
    }

    void daysLeft()
    {
        QFETCH(qint64, secondsAhead);
        QFETCH(qint64, days);
        QFETCH(bool, orange);
        // A fixed current time is passed in, so the result does not depend on the clock of the
        // machine.
        const QDateTime now(QDate(2026, 1, 10), QTime(9, 30));
        const qint64 left = AccountTexts::daysLeft(now.addSecs(secondsAhead), now);
        QCOMPARE(left, days);
        // The colour rule is given the computed figure, so a rounding error would show up here as
        // well.
        QCOMPARE(AccountTexts::fewDaysLeft(left), orange);
    }

    void statusText_data()
    {
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("active");
        // Without information the status column is not used; the dash stands for the missing
        // answer. Compare the last row, where the server did answer but with an empty status, and
        // the text stays empty.
        QTest::newRow("no information") << false << "" << "-" << false;
        QTest::newRow("exactly Active") << true << "Active" << "Active" << true;
        // Only the exact spelling "Active" counts as active. Any other text is shown just as the
        // server sent it.
        QTest::newRow("lower case is the server's text") << true << "active" << "active" << false;
        QTest::newRow("expired") << true << "Expired" << "Expired" << false;
        QTest::newRow("empty status") << true << "" << "" << false;
    }

    void statusText()
    {
        QFETCH(bool, hasInfo);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(bool, active);
        const std::optional<UserInfo> info = hasInfo ? std::optional(UserInfo(status, std::nullopt, 1, 0, false)) : std::nullopt;
        QCOMPARE(AccountTexts::statusText("en", info), shown);
        // The active state is judged from the account information and not from the text on show,
        // so it takes no language.
        QCOMPARE(AccountTexts::statusIsActive(info), active);
    }

    void supportChatUrl_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("digits") << "96170123456" << "https://wa.me/96170123456";
        // The number is not tidied up: the plus becomes %2B and each blank %20.
        QTest::newRow("plus and blanks") << "+961 70 123" << "https://wa.me/%2B961%2070%20123";
        // Nothing in the number can add a query, a fragment or another path segment.
        QTest::newRow("query and fragment") << "123?text=hi#x" << "https://wa.me/123%3Ftext%3Dhi%23x";
        // With the slashes encoded as %2F, the two dots stay inside one path segment and cannot
        // climb to another path.
        QTest::newRow("slash") << "12/../34" << "https://wa.me/12%2F..%2F34";
    }

    void supportChatUrl()
    {
        QFETCH(QString, number);
        QFETCH(QString, encoded);
        const QUrl url = AccountTexts::supportChatUrl(number);
        QVERIFY(url.isValid());
        // The fully encoded form is compared because the default one may show some escapes
        // decoded, which would hide a missing one.
        QCOMPARE(url.toString(QUrl::FullyEncoded), encoded);
        QCOMPARE(url.host(), QStringLiteral("wa.me"));
        // The parsed parts are checked as well as the text: a raw "?" or "#" from the number would
        // turn up here as a query or a fragment.
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
    }

    // --- account menu ------------------------------------------------------------------------

    void menuSwitchesPlaylistByKeyboard_data() { uitest::addDirectionRows(); }

    void menuSwitchesPlaylistByKeyboard()
    {
        QFETCH(int, direction);
        TestHttpServer server;
        // The expiry is sent as a quoted string of seconds. The same number is formatted below for
        // the expected date, so both sides use the machine's time zone.
        serveAccount(server, "\"status\":\"Active\",\"exp_date\":\"1893456000\"");
        Install install;
        // Both playlists lead to the same server, so signing in to the second succeeds too. "1" is
        // the current one.
        install.storePlaylists({playlist("1", server.baseUrl()), playlist("2", server.baseUrl())}, "1");
        // The layout direction follows from the language: Arabic for right to left, English for
        // left to right.
        Run run(install, direction == Qt::RightToLeft ? "ar" : "en");
        QVERIFY(run.show());
        waitStarted(run);
        // Kept to be compared with the later home screen. After the switch it is only compared,
        // never followed, as the old shell is replaced.
        HomeScreen* firstHome = run.home();
        AccountButton* button = accountButtonOf(firstHome);
        QVERIFY(button);
        // key() sends to the focused widget, so the button needs the focus before Return can open
        // the menu.
        button->setFocus();
        key(Qt::Key_Return);
        AccountMenu* menu = AccountMenu::openMenu(run.nav());
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // The panel sits at the top end corner of the window.
        const QRect panel = menu->panel()->geometry();
        // The end corner is on the left in a right-to-left layout. Up to about 40 pixels of margin
        // are allowed: in a window 1000 wide, a panel flush with the right edge has right() = 999,
        // and 960 is the least accepted.
        if (direction == Qt::RightToLeft)
            QVERIFY2(panel.left() <= 40, qPrintable(QString::number(panel.left())));
        else
            QVERIFY2(panel.right() >= run.nav()->width() - 40, qPrintable(QString::number(panel.right())));
        // The current playlist's row has the focus; the next one is below it.
        QCOMPARE(focusedName(), QStringLiteral("menuRow_1"));
        QCOMPARE(menu->userText(), QStringLiteral("user"));
        // Only the end is compared, because the label in front of the date differs between the two
        // languages.
        QVERIFY(menu->expiryText().endsWith(formatDate(QDateTime::fromSecsSinceEpoch(1893456000))));
        key(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("menuRow_2"));
        key(Qt::Key_Return);
        // Switching takes a few turns of the event loop, so the new playlist is waited for.
        QTRY_COMPARE(run.state.current()->id(), QStringLiteral("2"));
        // A fresh shell replaces every screen, and the menu is gone.
        QTRY_VERIFY(run.home() && run.home() != firstHome);
        // A depth of 1 shows that nothing from the old shell was left beneath the new home screen.
        QCOMPARE(run.nav()->depth(), 1);
        QTRY_VERIFY(!AccountMenu::openMenu(run.nav()));
    }

    void menuCurrentRowOnlyCloses()
    {
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        Install install;
        install.storePlaylists({playlist("1", server.baseUrl()), playlist("2", server.baseUrl())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        HomeScreen* home = run.home();
        AccountMenu* menu = showAccountMenu(home->context());
        QVERIFY(menu);
        // The QPointer turns null when the menu is deleted, so the test can wait for that without
        // touching a dangling pointer.
        QPointer<AccountMenu> guard(menu);
        QCOMPARE(focusedName(), QStringLiteral("menuRow_1"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!guard);
        // The same id and the same home screen object together show that choosing the current
        // playlist did not rebuild the shell.
        QCOMPARE(run.state.current()->id(), QStringLiteral("1"));
        QCOMPARE(run.home(), home);
        // Escape closes a menu too, and the back request goes no further.
        menu = showAccountMenu(home->context());
        guard = menu;
        key(Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        QCOMPARE(run.home(), home);
        QVERIFY(!home->exitDialogOpen());
        // Opened from the account button by keyboard, the menu gives the focus back to it.
        AccountButton* button = accountButtonOf(home);
        QVERIFY(button);
        button->setFocus();
        key(Qt::Key_Return);
        // This time the menu is opened by the button and not by the test, so it has to be looked
        // up.
        guard = AccountMenu::openMenu(run.nav());
        QVERIFY(guard);
        QTRY_VERIFY(guard->isVisible());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        // QCOMPARE needs both sides to have the same type, hence the cast to QWidget.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(button));
    }

    void menuWithoutAccountInformation()
    {
        // The stored playlist's server is gone: no account information at all.
        TestHttpServer probe;
        // The address is read while the probe still listens; refusing connections afterwards turns
        // it into one that does not answer.
        const QString dead = probe.baseUrl();
        probe.refuseConnections();
        Install install;
        install.storePlaylists({playlist("1", dead)}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        QVERIFY(!run.state.userInfo());
        // The context is taken from the root and not from the home screen, since the failed check
        // may have put the playlists screen on top.
        AccountMenu* menu = showAccountMenu(run.root->context());
        QVERIFY(menu);
        QCOMPARE(menu->expiryText(), QStringLiteral("Expires: Unlimited"));
        // The playlist comes from the stored list, so its row is there although its server cannot
        // be reached.
        QCOMPARE(menu->playlistRows().size(), 1);
    }

    void menuActions_data()
    {
        // Both columns hold object names: the menu row to activate, and the screen that must be on
        // top afterwards.
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("screen");
        QTest::newRow("add playlist") << "menuAddPlaylist" << "loginScreen";
        QTest::newRow("manage playlists") << "menuManagePlaylists" << "playlistsScreen";
        QTest::newRow("subscription") << "menuSubscription" << "accountScreen";
    }

    void menuActions()
    {
        QFETCH(QString, tile);
        QFETCH(QString, screen);
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        Install install;
        install.storePlaylists({playlist("1", server.baseUrl())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        QPointer<AccountMenu> menu = showAccountMenu(run.root->context());
        QVERIFY(menu);
        // The action rows follow the playlist rows; walk there with the arrows.
        for (int i = 0; i < 6 && focusedName() != tile; ++i)
            key(Qt::Key_Down);
        // The walk ends after six steps whether or not it reached the row, so this comparison is
        // what reports a row that is missing or out of reach.
        QCOMPARE(focusedName(), tile);
        key(Qt::Key_Return);
        QTRY_VERIFY(!menu);
        // The home screen and one new screen: the action opened its screen once and left nothing
        // else on the stack.
        QCOMPARE(run.nav()->depth(), 2);
        QCOMPARE(run.nav()->top()->objectName(), screen);
        // Only the "add playlist" row gets a login screen here; for the other two the cast gives
        // null. The screen must be in its adding mode, as an account is already signed in.
        if (auto* login = qobject_cast<LoginScreen*>(run.nav()->top()))
            QVERIFY(login->adding());
    }

    void menuReloadShowsMessage()
    {
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        Install install;
        install.storePlaylists({playlist("1", server.baseUrl())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        AccountMenu* menu = showAccountMenu(run.root->context());
        // Taken after start-up and after the menu has opened, so that only requests made by the
        // reload can raise the count.
        const int before = server.requestCount("/player_api.php");
        menu->reloadTile()->activate();
        // The message is waited for first; it marks the end of the reload, after which the request
        // count can be compared at once.
        QTRY_COMPARE(run.nav()->currentMessage(), QStringLiteral("Data refreshed"));
        // The account information was asked for again.
        QVERIFY(server.requestCount("/player_api.php") > before);
    }

    // --- subscription screen -------------------------------------------------------------------

    void subscriptionFigures_data()
    {
        QTest::addColumn<QByteArray>("userInfo"); // empty: no account information
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("maxConnections");
        QTest::addColumn<QString>("activeConnections");
        // A negative value covers both ways of having no days-left tile: no account information,
        // or information without an expiry date.
        QTest::addColumn<qint64>("daysAhead"); // < 0: no days-left tile
        QTest::addColumn<bool>("orange");
        QTest::addColumn<bool>("trial");
        // With no information the connection figures are dashes. In the rows below, a figure that
        // the server merely left out reads 0.
        QTest::newRow("no information") << QByteArray() << "-" << "-" << "-" << qint64(-1) << false << false;
        // One figure is a JSON string and the other a number, so both forms have to be understood.
        QTest::newRow("active, few days") << QByteArray("\"status\":\"Active\",\"max_connections\":\"2\",\"active_cons\":1")
                                          << "Active" << "2" << "1" << qint64(3) << true << false;
        QTest::newRow("lower-case status, trial") << QByteArray("\"status\":\"active\",\"is_trial\":\"1\"") << "active"
                                                  << "0" << "0" << qint64(10) << false << true;
        QTest::newRow("no expiry date") << QByteArray("\"status\":\"Banned\",\"max_connections\":5") << "Banned" << "5"
                                        << "0" << qint64(-1) << false << false;
    }

    void subscriptionFigures()
    {
        QFETCH(QByteArray, userInfo);
        QFETCH(QString, status);
        QFETCH(QString, maxConnections);
        QFETCH(QString, activeConnections);
        QFETCH(qint64, daysAhead);
        QFETCH(bool, orange);
        QFETCH(bool, trial);
        TestHttpServer server;
        QString base = server.baseUrl();
        // An empty userInfo stands for an unreachable server. Its address was read above, before
        // connections are refused.
        if (userInfo.isEmpty()) {
            server.refuseConnections();
        } else {
            QByteArray info = userInfo;
            if (daysAhead >= 0) {
                // An hour past whole days, so that the figure does not depend on the seconds
                // between the answer and the rendering.
                const qint64 exp = QDateTime::currentSecsSinceEpoch() + daysAhead * 86400 + 3600;
                // For 3 days this is now + 262800 seconds, or 3.04 days. It still rounds down to 3
                // when the screen is drawn a few seconds later.
                info += ",\"exp_date\":\"" + QByteArray::number(exp) + "\"";
            }
            serveAccount(server, info);
        }
        Install install;
        install.storePlaylists({playlist("1", base)}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        // Measured and not assumed to be 1, since an unreachable server may have brought up the
        // playlists screen during start-up.
        const int depth = run.nav()->depth();
        auto* screen = new AccountScreen(run.root->context());
        run.nav()->push(screen);
        // The screen opens with the focus on this button; the Return at the end of the test relies
        // on it.
        QCOMPARE(focusedName(), QStringLiteral("manageButton"));
        // The figures need the server's answer, so it is waited for. In the row without
        // information it would never come, and waiting would only time out.
        if (!userInfo.isEmpty())
            QTRY_VERIFY(run.state.userInfo().has_value());
        QCOMPARE(screen->usernameText(), QStringLiteral("user"));
        QCOMPARE(screen->statusText(), status);
        // Without information the status has no colour of its own, which shows as an invalid
        // QColor.
        QCOMPARE(screen->statusColor().isValid(), !userInfo.isEmpty());
        // Green must match "Active" exactly, in both directions: the "active" and "Banned" rows
        // have a valid colour that is not green.
        QCOMPARE(screen->statusColor() == AccountTexts::green(), status == QLatin1String("Active"));
        QCOMPARE(screen->trialShown(), trial);
        QCOMPARE(screen->figureValue("maxConnections"), maxConnections);
        QCOMPARE(screen->figureValue("activeConnections"), activeConnections);
        if (daysAhead < 0) {
            QCOMPARE(screen->figureValue("expires"), QStringLiteral("Unlimited"));
            // A null string means that there is no such tile; a tile with an empty text would give
            // an empty string that is not null.
            QVERIFY(screen->figureValue("daysLeft").isNull());
        } else {
            QCOMPARE(screen->figureValue("daysLeft"), QString::number(daysAhead) + QStringLiteral(" days"));
            QCOMPARE(screen->figureColor("daysLeft") == AccountTexts::orange(), orange);
        }
        // The device line is checked at both ends against the identity that the running program
        // holds, so no fixed values are needed.
        QVERIFY(screen->deviceText().startsWith(QStringLiteral("MAC: ") + run.state.identity().mac()));
        QVERIFY(screen->deviceText().endsWith(QStringLiteral("    Key: ") + run.state.identity().key()));
        // Its button leads to the playlists screen.
        key(Qt::Key_Return);
        // Two screens above the starting depth: the subscription screen and the playlists screen
        // it opened. From 1 this gives 3.
        QCOMPARE(run.nav()->depth(), depth + 2);
        QCOMPARE(run.nav()->top()->objectName(), QStringLiteral("playlistsScreen"));
    }

    // --- playlists screen ----------------------------------------------------------------------

    void deletingCurrentPlaylistKeepsScreen()
    {
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        Install install;
        // The current playlist is the middle one, so that deleting it leaves one on either side
        // and the test can tell which is chosen: 1, not 3.
        install.storePlaylists({playlist("1", server.baseUrl()), playlist("2", server.baseUrl()),
                                playlist("3", server.baseUrl())},
                               "2");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        auto* screen = new PlaylistsScreen(run.root->context());
        run.nav()->push(screen);
        QCOMPARE(focusedName(), QStringLiteral("playlist_2"));
        // Right leads from the tile of the current playlist to its delete button, and Return there
        // deletes without a further question.
        key(Qt::Key_Right);
        QCOMPARE(focusedName(), QStringLiteral("deleteButton"));
        key(Qt::Key_Return);
        // The first remaining playlist is current, and the screen stays open.
        QTRY_COMPARE(run.state.accounts().size(), 2);
        // Waited for before the next line follows it: reading an empty optional is undefined, and
        // there may be no current playlist just after the deletion.
        QTRY_VERIFY(run.state.current().has_value());
        QCOMPARE(run.state.current()->id(), QStringLiteral("1"));
        QCOMPARE(run.nav()->top(), static_cast<QWidget*>(screen));
        // No tile is found for the deleted playlist, so the open screen has redrawn its list and
        // not only the stored accounts have changed.
        QVERIFY(!screen->tileFor("2"));
        QVERIFY(screen->tileFor("1")->isSelected());
    }

    void playlistsScreenShowsNewlyAssignedPlaylists()
    {
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        // Has to exist before the Run, because its constructor sets it as the program's panel.
        // Being declared earlier, it also outlives the Run, and only then clears that setting.
        ScriptedPanel panel;
        // The assigned playlist points to the same loopback server. Its id 9 becomes "panel-9" in
        // the app, which keeps it apart from the stored ids.
        panel.answers["device"] = QStringLiteral("{\"playlists\":[{\"id\":9,\"title\":\"Shop TV\",\"server\":\"%1\",\"username\":\"user\",\"password\":\"pass\"}]}")
                                      .arg(server.baseUrl())
                                      .toUtf8();
        Install install;
        install.storePlaylists({playlist("1", server.baseUrl())}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        // Start-up may have asked the panel already, so the test waits for the count to rise above
        // this value and not for a fixed number.
        const int asked = panel.count("device");
        auto* screen = new PlaylistsScreen(run.root->context());
        run.nav()->push(screen);
        // Opening asks the panel at once; the assigned playlist joins the list, the current
        // one stays current.
        QTRY_VERIFY(panel.count("device") > asked);
        QTRY_VERIFY(screen->tileFor("panel-9"));
        QCOMPARE(run.state.current()->id(), QStringLiteral("1"));
        QVERIFY(screen->tileFor("1")->isSelected());
        QVERIFY(!screen->tileFor("panel-9")->isSelected());
    }

    void stoppedPlaylistIsNotSwitchedTo_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("account menu") << true;
        QTest::newRow("playlists screen") << false;
    }

    void stoppedPlaylistIsNotSwitchedTo()
    {
        QFETCH(bool, fromMenu);
        TestHttpServer server;
        serveAccount(server, "\"status\":\"Active\"");
        Install install;
        // The final 7 ties this account to entry "7" of the reseller cache stored below, whose
        // status is disabled.
        Account stopped("2", QStringLiteral("List 2"), server.baseUrl(), QStringLiteral("user"), QStringLiteral("pass"),
                        std::nullopt, false, 7);
        install.storePlaylists({playlist("1", server.baseUrl()), stopped}, "1");
        // The reseller cache as the last panel synchronisation left it.
        install.prefs.setString(QStringLiteral("resellers"),
                                QStringLiteral("{\"7\":{\"status\":\"disabled\",\"support\":\"\",\"logo\":\"\"}}"));
        // Created after the cache has been stored, so that the program finds the entry when it
        // starts.
        Run run(install, "en");
        QVERIFY(run.show());
        waitStarted(run);
        // Confirms the setup: were the reseller not seen as stopped, the refusal tested below
        // would have no cause.
        QVERIFY(run.state.isStopped(7));
        // Stays null on the menu path, where no pushed screen has to remain on top.
        QWidget* top = nullptr;
        if (fromMenu) {
            AccountMenu* menu = showAccountMenu(run.root->context());
            QVERIFY(menu && menu->rowFor("2"));
            menu->rowFor("2")->activate();
        } else {
            auto* screen = new PlaylistsScreen(run.root->context());
            run.nav()->push(screen);
            top = screen;
            QVERIFY(screen->tileFor("2"));
            screen->tileFor("2")->activate();
        }
        // The message is waited for first because it proves that the activation was handled.
        // Checked straight away, the unchanged playlist below would pass even if the switch were
        // still to come.
        QTRY_COMPARE(run.nav()->currentMessage(), QStringLiteral("This playlist is stopped. Contact your provider."));
        QCOMPARE(run.state.current()->id(), QStringLiteral("1"));
        if (top)
            QCOMPARE(run.nav()->top(), top);
    }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
