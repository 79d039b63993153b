// The sign-in screen by keyboard: the order of the form, arrows leaving the fields, a pasted
// playlist link, the required checks, the busy state, the layouts and the brand side.
#include "ui_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/app_router.h"
#include "screens/login_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/focus_highlight.h"
#include "theme/theme_controller.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/tv_text_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using uitest::key;

// As uitest::focusedName(), with the eye button of a password field named after the field.
QString focusedName()
{
    // With no focus widget the list is empty, so the loop is skipped and the harness decides what
    // to return.
    QWidget* f = QApplication::focusWidget();
    // The search covers the whole window of the focused widget, so an eye button is found on
    // whichever screen holds it. A focused passwordField eye gives "passwordFieldEye", the name
    // the tab order rows use.
    for (auto* field : f ? f->window()->findChildren<TvTextField*>() : QList<TvTextField*>())
        if (f == field->revealButton())
            return field->objectName() + QStringLiteral("Eye");
    return uitest::focusedName();
}

// A sign-in screen in a window of its own, with the key map over it, in one language.
struct Screen
{
    // Member order matters here. The state takes the addresses of the preferences, credentials and
    // device, so they are declared before it. The window comes after the settings, state and
    // theme, so it and its child widgets are destroyed while those still exist.
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-3")};
    Settings settings;
    AppState state{&prefs, &credentials, &device};
    ThemeController theme;
    QWidget window;
    Navigator* nav = nullptr;
    LoginScreen* login = nullptr;

    // The constructor builds the whole screen but does not show it. A test can still push another
    // screen before calling show().
    Screen(const QString& language, bool adding = false, QSize size = QSize(1280, 760))
    {
        // The language must be stored before settings.load() reads the preferences, and the theme
        // is then applied from the loaded settings.
        prefs.setString(QStringLiteral("language"), language);
        settings.load(&prefs);
        theme.apply(settings.paletteId(), settings.appearance(), settings.language());
        // Six limits of 1.5 seconds keep a sign-in to a host that does not answer short, because
        // the QTRY macros give up after 5 seconds by default.
        state.setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        // The state finishes loading before the sign-in screen is built on it.
        awaitTask(state.load());
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        new RemoteKeys(&window, &window);
        // The flow starts as null because the router is itself built from this context. It is
        // filled in before the sign-in screen receives the context.
        AppContext context{&settings, &state, PlatformServices{&prefs, &credentials, &device}, nav, nullptr};
        // The app flow decides the screens after a sign-in, as in the program.
        context.flow = new AppRouter(context, &window);
        login = new LoginScreen(context, adding);
        nav->push(login);
    }

    bool show()
    {

        // The result goes back to the test so that it can stop with QVERIFY. Without an active
        // window the focus checks would mean nothing.
        return uitest::showActive(window);
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which runs once per row and builds a fresh Screen where it needs one, so typed
// text and sign-ins do not carry over.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test row. The highlight is one shared instance, so a mode left by an
    // earlier test would otherwise reach the next one.
    void init() { FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional); }

    void tabOrderOfTheForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QStringList>("order");
        // After the password comes its eye button; after Log In, the M3U list's button.
        const QStringList plain{"serverField", "usernameField", "passwordField", "passwordFieldEye", "loginButton", "m3uButton"};
        // The close button is expected last in the order, although it sits above the form.
        const QStringList withClose{"serverField", "usernameField", "passwordField", "passwordFieldEye", "loginButton", "m3uButton", "closeButton"};
        // Arabic rows expect the same list as English ones: mirroring the layout must not change
        // the order of the keys.
        QTest::newRow("en") << "en" << false << plain;
        QTest::newRow("ar") << "ar" << false << plain;
        QTest::newRow("en adding") << "en" << true << withClose;
        QTest::newRow("ar adding") << "ar" << true << withClose;
    }

    void tabOrderOfTheForm()
    {
        QFETCH(QString, language);
        QFETCH(bool, adding);
        QFETCH(QStringList, order);
        Screen s(language, adding);
        QVERIFY(s.show());
        QCOMPARE(s.login->layoutDirection(), language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The server field has the initial focus; the optional name field is shown here.
        QVERIFY(s.login->nameField()->isVisible());
        // The walk below counts from the first name, so the starting focus is settled here.
        QCOMPARE(focusedName(), order.first());
        QStringList seen{focusedName()};
        // Starts at 1 because the first name is already in the list. Six names take five presses
        // of Tab.
        for (int i = 1; i < order.size(); ++i) {
            key(Qt::Key_Tab);
            seen.append(focusedName());
        }
        // Comparing whole lists rather than single steps lets the walk finish before anything is
        // judged.
        QCOMPARE(seen, order);
        // Shift+Tab walks back the same way, and the name field comes before the server.
        for (int i = order.size() - 2; i >= 0; --i) {
            // The focus is on the last name, so the way back begins one before it: with six names,
            // i runs from 4 down to 0. Qt reports Shift+Tab as Key_Backtab, hence the key and the
            // modifier together.
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focusedName(), order[i]);
        }
        // One step further back than the list goes, since the name field is not part of it.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("nameField"));
    }

    void arrowsLeaveTheFields_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("expected");
        for (const char* lang : {"en", "ar"}) {
            // The key is cast to int because the type of a value must match its column exactly.
            QTest::addRow("%s down from name", lang) << lang << "nameField" << int(Qt::Key_Down) << "serverField";
            QTest::addRow("%s down from server", lang) << lang << "serverField" << int(Qt::Key_Down) << "usernameField";
            QTest::addRow("%s up from username", lang) << lang << "usernameField" << int(Qt::Key_Up) << "serverField";
            QTest::addRow("%s up from server", lang) << lang << "serverField" << int(Qt::Key_Up) << "nameField";
            QTest::addRow("%s down from password", lang) << lang << "passwordField" << int(Qt::Key_Down) << "loginButton";
            QTest::addRow("%s up from the button", lang) << lang << "loginButton" << int(Qt::Key_Up) << "passwordField";
            // Left and right move the cursor inside a field.
            QTest::addRow("%s left in server", lang) << lang << "serverField" << int(Qt::Key_Left) << "serverField";
            // The expected name equals the start: a sideways arrow must not take the focus out of
            // the field.
            QTest::addRow("%s right in username", lang) << lang << "usernameField" << int(Qt::Key_Right) << "usernameField";
        }
    }

    void arrowsLeaveTheFields()
    {
        QFETCH(QString, language);
        QFETCH(QString, start);
        QFETCH(int, arrow);
        QFETCH(QString, expected);
        Screen s(language);
        QVERIFY(s.show());
        // The start column holds object names, so a renamed widget fails at the check below
        // instead of crashing.
        QWidget* from = s.login->findChild<QWidget*>(start);
        QVERIFY(from);
        from->setFocus();
        if (auto* field = qobject_cast<TvTextField*>(from))
            field->setText("abc");
        // The text set just before gives the sideways arrows something to move through. The rows
        // that start on the button skip it, as the cast gives null there.
        key(arrow);
        QCOMPARE(focusedName(), expected);
    }

    void pastedLinkFillsThreeFields_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        // The host comes out in lower case, port 8080 is kept, and the path with its type and
        // output values is dropped.
        QTest::newRow("m3u link") << "http://Tv.Example.com:8080/get.php?username=jo&password=s3cret&type=m3u_plus&output=ts"
                                  << "http://tv.example.com:8080" << "jo" << "s3cret";
        QTest::newRow("no scheme, encoded") << "  tv.example.com/get.php?username=a%40b&password=p%26q  "
                                            << "http://tv.example.com" << "a@b" << "p&q";
        // Port 443 is the default for https and is dropped. A link without a password still fills
        // the other two fields and leaves the password empty.
        QTest::newRow("https default port") << "https://tv.example.com:443/player_api.php?username=u"
                                            << "https://tv.example.com" << "u" << "";
        // With no sign-in details in the address even the closing slash stays, so the text is
        // exactly what was pasted.
        QTest::newRow("a plain address is left alone") << "http://tv.example.com:8080/"
                                                       << "http://tv.example.com:8080/" << "" << "";
    }

    void pastedLinkFillsThreeFields()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, server);
        QFETCH(QString, username);
        QFETCH(QString, password);
        Screen s("en");
        QVERIFY(s.show());
        QLineEdit* edit = s.login->serverField()->lineEdit();
        edit->setFocus();
        // One insert puts the whole link in as a single change, as a paste does. The test for a
        // typed link sends it key by key and expects a different result.
        edit->insert(pasted);
        QCOMPARE(s.login->serverField()->text(), server);
        QCOMPARE(s.login->usernameField()->text(), username);
        QCOMPARE(s.login->passwordField()->text(), password);
        // Filled in, but never shown: no text on screen carries it.
        if (!password.isEmpty()) {
            // displayText() is what the field paints, with the password masked, while text() would
            // return the password itself. Rows with an empty password are skipped because every
            // string contains the empty string.
            for (const QLineEdit* line : s.login->window()->findChildren<QLineEdit*>())
                QVERIFY2(!line->displayText().contains(password), qPrintable(line->displayText()));
            for (const QLabel* label : s.login->window()->findChildren<QLabel*>())
                QVERIFY2(!label->text().contains(password), qPrintable(label->text()));
        }
    }

    void typedLinkIsTakenApartOnSubmit()
    {
        Screen s("en");
        QVERIFY(s.show());
        QCOMPARE(focusedName(), QStringLiteral("serverField"));
        const QString link = QStringLiteral("http://tv.example.com:8080/get.php?username=demo&password=pw");
        // The keys go to the widget that holds the focus, as a keyboard's would.
        QTest::keyClicks(QApplication::focusWidget(), link);
        // Typing is never cut short on the way.
        QCOMPARE(s.login->serverField()->text(), link);
        QCOMPARE(s.login->usernameField()->text(), QString());
        // Username and password are still empty at this point. Return must therefore split the
        // link before the required checks run, or the submit would stop on the empty fields.
        s.login->passwordField()->setFocus();
        key(Qt::Key_Return);
        // Read straight after the key without waiting: the link is split during the key press,
        // before any answer from the network.
        QCOMPARE(s.login->serverField()->text(), QStringLiteral("http://tv.example.com:8080"));
        QCOMPARE(s.login->usernameField()->text(), QStringLiteral("demo"));
        QCOMPARE(s.login->passwordField()->text(), QStringLiteral("pw"));
        // Waits for the sign-in to end so that the screen is not destroyed in the middle of it.
        QTRY_VERIFY(!s.login->busy());
    }

    void requiredFieldsStopTheSubmit()
    {
        TestHttpServer server;
        Screen s("en");
        QVERIFY(s.show());
        // Three spaces count as an empty username. The server and the password are left untouched,
        // so three fields fail at once.
        s.login->usernameField()->setText("   ");
        s.login->passwordField()->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(s.login->serverField()->errorText(), QStringLiteral("This field is required"));
        QCOMPARE(s.login->usernameField()->errorText(), QStringLiteral("This field is required"));
        QCOMPARE(s.login->passwordField()->errorText(), QStringLiteral("This field is required"));
        QCOMPARE(s.login->nameField()->errorText(), QString()); // optional
        // The focus moves from the password, where Return was pressed, to the first field that
        // failed.
        QCOMPARE(focusedName(), QStringLiteral("serverField"));
        QVERIFY(!s.login->busy());
        QCOMPARE(server.requestCount(), 0);
    }

    void busyWhileSigningIn()
    {
        TestHttpServer server;
        // The 400 ms delay keeps the answer away while the busy state is checked. The answer
        // itself, auth 0, refuses the sign-in.
        server.route("/player_api.php", TestHttpServer::Response::json("{\"user_info\":{\"auth\":0}}").delayed(400));
        Screen s("en");
        QVERIFY(s.show());
        s.login->serverField()->setText(server.baseUrl());
        s.login->usernameField()->setText("u");
        s.login->passwordField()->setText("p");
        // The spy is attached before the submit so that the signal cannot be missed.
        QSignalSpy finished(s.login, &LoginScreen::submitFinished);
        s.login->loginButton()->setFocus();
        key(Qt::Key_Return);
        // Checked without waiting: the screen must already be busy when the key press returns, or
        // a quick second press could start another sign-in.
        QVERIFY(s.login->busy());
        QCOMPARE(s.login->loginButton()->text(), QString()); // the spinner instead
        key(Qt::Key_Return); // does nothing while busy
        s.login->loginButton()->click();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        // Return was pressed twice and the button clicked once, yet one request reached the
        // server.
        QCOMPARE(server.requestCount("/player_api.php"), 1);
        QVERIFY(!s.login->busy());
        QCOMPARE(s.login->loginButton()->text(), QStringLiteral("Log In"));
        QCOMPARE(s.login->errorText(), QStringLiteral("Wrong username or password"));
        // The error follows the language.
        s.settings.setLanguage("ar");
        // Nothing is submitted again here. The message has to be made anew for the current
        // language, not kept as the text it had when the sign-in failed.
        QCOMPARE(s.login->errorText(), QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة"));
    }

    void signInUsesNameOrUsername_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("scheme");
        // The outer spaces are trimmed and the one inside the name stays.
        QTest::newRow("named") << "  Living room " << "Living room" << "http://";
        QTest::newRow("unnamed") << "" << "user" << "http://";
        // As a phone or TV keyboard types it, first letter capitalised.
        QTest::newRow("capitalised scheme") << "" << "user" << "Http://";
    }

    void signInUsesNameOrUsername()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(QString, scheme);
        TestHttpServer server;
        server.route("/player_api.php", TestHttpServer::Response::json("{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}"));
        QVERIFY(server.baseUrl().startsWith(QStringLiteral("http://")));
        Screen s("en");
        QVERIFY(s.show());
        s.login->nameField()->setText(name);
        s.login->serverField()->setText(scheme + server.baseUrl().mid(7) + "/");
        s.login->usernameField()->setText(" user ");
        s.login->passwordField()->setText(" pw ");
        s.login->passwordField()->setFocus();
        key(Qt::Key_Return);
        // current() is null until the sign-in succeeds, so the lines below may use it only after
        // this wait.
        QTRY_VERIFY(s.state.current());
        QCOMPARE(s.state.current()->name(), expected);
        QCOMPARE(s.state.current()->username(), QStringLiteral("user"));
        QCOMPARE(s.state.current()->password(), QStringLiteral("pw"));
        QCOMPARE(s.state.current()->server(), server.baseUrl());
        // Checks what was sent as well as what was stored: the spaces around the password must be
        // gone from the request too.
        QCOMPARE(server.requests().first().queryValue("password"), QStringLiteral("pw"));
        // The shell replaces every screen.
        QTRY_COMPARE(s.nav->top()->objectName(), QStringLiteral("homeScreen"));
        // A depth of 1 means the sign-in screen is no longer underneath, so going back cannot
        // return to it.
        QCOMPARE(s.nav->depth(), 1);
    }

    void brandSideAndLayouts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two widths lie on either side of the switch between the layouts; the exact point is
        // not tested.
        QTest::newRow("en wide") << "en" << 1280 << true;
        QTest::newRow("ar wide") << "ar" << 1280 << true;
        QTest::newRow("en narrow") << "en" << 640 << false;
        QTest::newRow("ar narrow") << "ar" << 640 << false;
    }

    void brandSideAndLayouts()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, wide);
        Screen s(language, false, QSize(width, 700));
        QVERIFY(s.show());
        QCOMPARE(s.login->wideLayout(), wide);
        QCOMPARE(s.login->macLabel()->text(), s.state.identity().mac());
        QVERIFY(!s.login->macLabel()->text().isEmpty());
        // Its caption in the interface language.
        QCOMPARE(s.login->findChild<QLabel*>("macCaption")->text(),
                 language == "ar" ? QStringLiteral("عنوان MAC") : QStringLiteral("MAC address"));
        QWidget* brand = s.login->findChild<QWidget*>("brandSide");
        QWidget* form = s.login->findChild<QWidget*>("formSide");
        // Both rectangles are mapped to the window, so they can be compared even if the two sides
        // have different parents.
        const QRect b(brand->mapTo(&s.window, QPoint(0, 0)), brand->size());
        const QRect f(form->mapTo(&s.window, QPoint(0, 0)), form->size());
        // At 1280 pixels the brand side should be 1280 * 40 / 100 = 512 wide, with two pixels
        // allowed for rounding.
        if (wide) {
            // The brand side takes 40 % on the start side.
            QVERIFY(qAbs(b.width() - width * 40 / 100) <= 2);
            // In Arabic the start side is the right one, so the comparison must come out false
            // there.
            QCOMPARE(b.left() < f.left(), language == "en");
        } else {
            // In the narrow layout the brand side is a band 330 high above the form.
            // QRect::bottom() is the last row inside, so a band from 0 to 329 and a form starting
            // at 330 pass as touching but not overlapping.
            QCOMPARE(b.height(), 330);
            QVERIFY(b.bottom() < f.top());
        }
        // The MAC box holds its caption, the MAC and the wrapped hint one under the other.
        QWidget* box = brand->findChild<QWidget*>("macBox");
        // Direct children only, in the order they were added to the box. The loop relies on that
        // order being the one from top to bottom.
        const QList<QLabel*> lines = box->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < lines.size(); ++i) {
            // A label's geometry is in its parent's coordinates, the same as the box's own rect,
            // so no mapping is needed.
            QVERIFY2(box->rect().contains(lines[i]->geometry()), qPrintable(QString::number(i)));
            // heightForWidth() gives the height the text needs at the width the label received. A
            // lower label would cut off wrapped lines.
            QVERIFY2(lines[i]->height() >= lines[i]->heightForWidth(lines[i]->width()),
                     qPrintable(QStringLiteral("line %1: %2 of %3").arg(i).arg(lines[i]->height()).arg(lines[i]->heightForWidth(lines[i]->width()))));
            if (i > 0)
                QVERIFY(lines[i - 1]->geometry().bottom() < lines[i]->geometry().top());
        }
        // Not adding, nothing to go back to: no close button.
        QVERIFY(!s.login->closeButton()->isVisible());
    }

    void closeButtonWhenAdding()
    {
        Screen s("en");
        // No platform services and no flow: this screen is opened and closed but does not sign in.
        AppContext context{&s.settings, &s.state, PlatformServices{}, s.nav, nullptr};
        auto* adding = new LoginScreen(context, true);
        // Goes on top of the fixture's own sign-in screen, making the depth 2, so there is a
        // screen to go back to.
        s.nav->push(adding);
        QVERIFY(s.show());
        QVERIFY(adding->closeButton()->isVisible());
        // The close button is at the top end corner; up from the name field reaches it.
        adding->nameField()->setFocus();
        key(Qt::Key_Up);
        // Compares the widget itself rather than its name, since two sign-in screens exist and
        // only this one's button is meant.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(adding->closeButton()));
        key(Qt::Key_Return);
        // Return on the button removes the added screen, depth 2 to 1, and the first sign-in
        // screen must be the same object as before.
        QCOMPARE(s.nav->depth(), 1);
        QCOMPARE(s.nav->top(), static_cast<QWidget*>(s.login));
    }

    void codeKeyOutsideApplePlatforms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invalidLogin") << "invalidLogin" << "invalidLogin";
        QTest::newRow("connectionError") << "connectionError" << "connectionError";
        // The expected key is chosen at run time, so the row holds on both kinds of platform: off
        // Apple's, codeInvalid becomes codeInvalidC.
        QTest::newRow("codeInvalid") << "codeInvalid" << (LoginScreen::apple() ? "codeInvalid" : "codeInvalidC");
        QTest::newRow("resellerCode") << "resellerCode" << (LoginScreen::apple() ? "resellerCode" : "resellerCodeC");
        // Stays the same everywhere. The match must be on the whole key, as resellerCode is the
        // beginning of this one and does change.
        QTest::newRow("resellerCodes") << "resellerCodes" << "resellerCodes";
    }

    void codeKeyOutsideApplePlatforms()
    {
        // Inside this test the local name hides the key() helper that presses keys.
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(LoginScreen::codeKey(key), expected);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
