// Which screen shows after what the user does, through the real root against a loopback Xtream
// server: signing in (with nothing stored, or adding a playlist), switching playlists (on the
// playlists screen or in the account menu) and deleting them (one of several, or the last one,
// which signs out). The screens only report what happened; the app flow puts the next screen.
#include "app_run.h"
#include "http_server.h"
#include "ui_harness.h"

#include "screens/account/account_menu.h"
#include "screens/app_router.h"
#include "screens/login_screen.h"
#include "screens/playlists_screen.h"
#include "screens/start_screen.h"
#include "theme/focus_highlight.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/tv_text_field.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace apptest;
using uitest::focusedName;

namespace {

// Signs in "user"/"pass" only.
void serveSignIn(TestHttpServer& server)
{
    server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request& r) {
        if (r.queryValue(QStringLiteral("username")) != QLatin1String("user")
            || r.queryValue(QStringLiteral("password")) != QLatin1String("pass"))
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":0}}");
        if (r.queryValue(QStringLiteral("action")).isEmpty())
            return TestHttpServer::Response::json("{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}");
        return TestHttpServer::Response::json("[]");
    });
}

QString topName(const Run& run)
{
    return run.nav()->top() ? run.nav()->top()->objectName() : QString();
}

} // namespace

class TestAppFlow : public QObject
{
    Q_OBJECT

private slots:
    void init() { FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional); }

    void screenAfterUserAction_data()
    {
        QTest::addColumn<int>("stored");      // playlists stored before the start (ids 1, 2, ...)
        QTest::addColumn<bool>("current");    // whether the first of them is current
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("playlists");   // how many there are afterwards
        QTest::addColumn<QString>("screen");  // the top screen afterwards
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("focus");

        QTest::newRow("sign-in, nothing stored") << 0 << false << "signIn" << 1 << "homeScreen" << 1 << "tab_home";
        QTest::newRow("sign-in adding a playlist") << 1 << true << "addAndSignIn" << 2 << "homeScreen" << 1 << "tab_home";
        QTest::newRow("switch on the playlists screen") << 2 << true << "switchOnScreen" << 2 << "homeScreen" << 1 << "tab_home";
        QTest::newRow("switch in the account menu") << 2 << true << "switchInMenu" << 2 << "homeScreen" << 1 << "tab_home";
        QTest::newRow("delete one of two") << 2 << true << "deleteSecond" << 1 << "playlistsScreen" << 2 << "playlist_1";
        QTest::newRow("delete one of two, none current") << 2 << false << "deleteSecond" << 1 << "playlistsScreen" << 1 << "addPlaylist";
        QTest::newRow("delete the last: signed out") << 1 << true << "deleteFirst" << 0 << "loginScreen" << 1 << "serverField";
        QTest::newRow("delete the last, none current: signed out")
            << 1 << false << "deleteFirst" << 0 << "loginScreen" << 1 << "serverField";
    }

    void screenAfterUserAction()
    {
        QFETCH(int, stored);
        QFETCH(bool, current);
        QFETCH(QString, action);
        QFETCH(int, playlists);
        QFETCH(QString, screen);
        QFETCH(int, depth);
        QFETCH(QString, focus);

        TestHttpServer server;
        serveSignIn(server);
        Install install;
        QList<Account> accounts;
        for (int i = 1; i <= stored; ++i)
            accounts.append(playlist(QString::number(i), server.baseUrl()));
        install.storePlaylists(accounts, current ? QStringLiteral("1") : QString());
        Run run(install, "en");
        QVERIFY(run.show());
        QVERIFY(run.root->flow());
        QCOMPARE(run.root->context().flow, static_cast<AppFlow*>(run.root->flow()));
        if (auto* start = run.nav()->findChild<StartScreen*>())
            QTRY_VERIFY(start->checkDone());

        // The playlists screen, as the user opens it: first, or from the account menu.
        const auto openPlaylists = [&run]() -> PlaylistsScreen* {
            if (auto* shown = qobject_cast<PlaylistsScreen*>(run.nav()->top()))
                return shown;
            AccountMenu* menu = showAccountMenu(run.root->context());
            if (!menu)
                return nullptr;
            menu->manageTile()->activate();
            return qobject_cast<PlaylistsScreen*>(run.nav()->top());
        };
        const auto signIn = [&run, &server]() -> bool {
            auto* login = qobject_cast<LoginScreen*>(run.nav()->top());
            if (!login)
                return false;
            login->nameField()->setText(QStringLiteral("Added"));
            login->serverField()->setText(server.baseUrl());
            login->usernameField()->setText(QStringLiteral("user"));
            login->passwordField()->setText(QStringLiteral("pass"));
            login->loginButton()->click();
            return true;
        };

        if (action == QLatin1String("signIn")) {
            QCOMPARE(topName(run), QStringLiteral("loginScreen"));
            QVERIFY(signIn());
        } else if (action == QLatin1String("addAndSignIn")) {
            AccountMenu* menu = showAccountMenu(run.root->context());
            QVERIFY(menu);
            menu->addTile()->activate();
            QCOMPARE(run.nav()->depth(), 2);
            auto* login = qobject_cast<LoginScreen*>(run.nav()->top());
            QVERIFY(login && login->adding());
            QVERIFY(signIn());
        } else if (action == QLatin1String("switchOnScreen")) {
            PlaylistsScreen* list = openPlaylists();
            QVERIFY(list && list->tileFor("2"));
            list->tileFor("2")->activate();
            QTRY_COMPARE(run.state.current()->id(), QStringLiteral("2"));
        } else if (action == QLatin1String("switchInMenu")) {
            AccountMenu* menu = showAccountMenu(run.root->context());
            QVERIFY(menu && menu->rowFor("2"));
            menu->rowFor("2")->activate();
            QTRY_COMPARE(run.state.current()->id(), QStringLiteral("2"));
        } else if (action.startsWith(QLatin1String("delete"))) {
            PlaylistsScreen* list = openPlaylists();
            const QString id = action == QLatin1String("deleteSecond") ? QStringLiteral("2") : QStringLiteral("1");
            QVERIFY(list && list->deleteButtonFor(id));
            list->deleteButtonFor(id)->setFocus();
            list->deleteButtonFor(id)->click();
        } else {
            QFAIL("unknown action");
        }

        QTRY_COMPARE(int(run.state.accounts().size()), playlists);
        QTRY_COMPARE(topName(run), screen);
        QTRY_COMPARE(run.nav()->depth(), depth);
        QTRY_COMPARE(focusedName(), focus);
        if (auto* login = qobject_cast<LoginScreen*>(run.nav()->top()))
            QVERIFY(!login->adding());
        // A home shell that follows a sign-in or a switch shows the current playlist.
        if (screen == QLatin1String("homeScreen"))
            QVERIFY(run.state.current().has_value());
    }

    void startCheckFailurePutsPlaylistsAboveStart()
    {
        // The stored password is refused: the start screen stays below the playlists screen.
        TestHttpServer server;
        serveSignIn(server);
        Install install;
        install.storePlaylists({playlist("1", server.baseUrl(), "wrong")}, "1");
        Run run(install, "en");
        QVERIFY(run.show());
        auto* start = qobject_cast<StartScreen*>(run.nav()->top());
        QVERIFY(start);
        QTRY_VERIFY(start->checkDone());
        QCOMPARE(run.nav()->depth(), 2);
        QCOMPARE(topName(run), QStringLiteral("playlistsScreen"));
        // A check that ends once the start screen has left the stack (another screen took
        // over meanwhile) changes nothing.
        run.nav()->replaceAll(new QWidget);
        QVERIFY(!run.nav()->contains(start));
        run.root->flow()->currentPlaylistFailed(start);
        QCOMPARE(run.nav()->depth(), 1);
        QCOMPARE(topName(run), QString());
    }
};

QTEST_MAIN(TestAppFlow)
#include "tst_app_flow.moc"
