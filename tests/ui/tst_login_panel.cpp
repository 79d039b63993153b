// The sign-in screen with a provider panel: the host or code form, the switch to a server
// address, the panel's messages, the texts of code failures, and the assignment check that
// signs in by itself. A scripted panel and Xtream server on loopback.
#include "ui_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "scripted_panel.h"

#include "config.h"
#include "l10n.h"
#include "screens/home_screen.h"
#include "screens/app_router.h"
#include "screens/login_screen.h"
#include "screens/navigator.h"
#include "screens/pair_card.h"
#include "screens/playlists_screen.h"
#include "services/app_state.h"
#include "services/panel_api.h"
#include "services/settings.h"
#include "theme/theme_controller.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/tv_text_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;

namespace {

using Panel = ScriptedPanel;

// An Xtream server that accepts demo / demo.
void serveXtream(TestHttpServer& xtream)
{
    // The handler runs for each request and looks at the login in its query. A refusal is an
    // ordinary JSON answer with auth 0, not an HTTP error, so the client has to read the body to
    // tell the two apart.
    xtream.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request& r) {
        const bool ok = r.queryValue(QStringLiteral("username")) == QLatin1String("demo")
                        && r.queryValue(QStringLiteral("password")) == QLatin1String("demo");
        return Response::json(ok ? "{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}" : "{\"user_info\":{\"auth\":0}}");
    });
}

struct Screen
{
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-panel")};
    Settings settings;
    AppState state{&prefs, &credentials, &device};
    ThemeController theme;
    QWidget window;
    Navigator* nav = nullptr;
    // A successful sign-in replaces this screen with the home shell. The QPointer becomes null if
    // the screen is deleted, where a plain pointer would be left dangling.
    QPointer<LoginScreen> login;

    // openNow false: the state is loaded and the window made, the sign-in screen waits for open().
    explicit Screen(bool adding = false, const QString& language = QStringLiteral("en"),
                    const QString& platform = QStringLiteral("linux"), bool openNow = true)
    {
        device.setPlatformName(platform);
        prefs.setString(QStringLiteral("language"), language);
        settings.load(&prefs);
        theme.apply(settings.paletteId(), settings.appearance(), settings.language());
        state.setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        awaitTask(state.load());
        window.resize(1280, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        new RemoteKeys(&window, &window);
        if (openNow)
            open(adding);
    }
    void open(bool adding = false)
    {
        AppContext context{&settings, &state, PlatformServices{&prefs, &credentials, &device}, nav, nullptr};
        // The app flow decides the screens after a sign-in, as in the program.
        context.flow = new AppRouter(context, &window);
        login = new LoginScreen(context, adding);
        nav->push(login);
    }
    bool show() { return uitest::showActive(window); }
    QString top() const { return nav->top() ? QString::fromLatin1(nav->top()->metaObject()->className()) : QString(); }
};

// A panel on a thread of its own whose answers to the device's playlists ("device") are held
// until the test lets them go, one per release(); other actions answer {} at once. While an
// answer is held the panel answers nothing else.
struct HeldPanel
{
    QSemaphore releases;
    QAtomicInt held;  // "device" requests that reached the panel
    QByteArray assigned = "{\"playlists\":[]}";
    TestHttpServer server{TestHttpServer::Threading::OwnThread};

    HeldPanel()
    {
        server.route(QStringLiteral("/api.php"), [this](const TestHttpServer::Request& r) {
            if (r.formValue(QStringLiteral("action")) != QLatin1String("device"))
                return Response::json("{}");
            held.fetchAndAddRelaxed(1);
            releases.tryAcquire(1, 60000);
            return Response::json(assigned);
        });
        Config::setPanel({server.baseUrl()}, QStringLiteral("key"));
    }
    ~HeldPanel()
    {
        releases.release(1000);
        Config::setPanel({}, QString());
    }
    HeldPanel(const HeldPanel&) = delete;
    HeldPanel& operator=(const HeldPanel&) = delete;
    void release() { releases.release(1); }
};

} // namespace

class TestLoginPanel : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Config::setPanel({}, QString()); }

    void hostOrCodeForm()
    {
        Panel panel;
        panel.answers["config"] = "{\"login_message\":{\"title\":\"Holiday\",\"text\":\"Support closes at 6\"}, \"welcome\":{\"title\":\"Hello\",\"text\":\"Your TV, everywhere\"}}";
        Screen s;
        QVERIFY(s.show());
        QVERIFY(s.login->panelMode());
        // The configuration arrives after the screen is shown, so this first check waits for it.
        // The texts below come from the same answer and need no wait of their own.
        QTRY_VERIFY(s.login->loginMessageTitle()->isVisible());
        QCOMPARE(s.login->loginMessageTitle()->text(), QStringLiteral("Holiday"));
        QCOMPARE(s.login->welcomeTitle()->text(), QStringLiteral("Hello"));
        QCOMPARE(s.login->welcomeText()->text(), QStringLiteral("Your TV, everywhere"));
        // The username takes the focus; a code is asked for, never a server.
        QCOMPARE(uitest::focusedName(), QStringLiteral("usernameField"));
        QVERIFY(s.login->hostField()->isVisible());
        QVERIFY(!s.login->serverField()->isVisible());
        // The configuration above has no manual_host, so the switch to a server address stays
        // hidden; manualServerSwitch() covers the other case.
        QVERIFY(!s.login->serverSwitch()->isVisible());
        // The timer exists because this screen is not adding a playlist. It is tested for null
        // first, as addingNeverChecks() expects no timer at all.
        QVERIFY(s.login->pollTimer() && s.login->pollTimer()->isActive());
        QCOMPARE(s.login->pollTimer()->interval(), 10000);
    }

    void manualServerSwitch()
    {
        Panel panel;
        panel.answers["config"] = "{\"manual_host\":true}";
        Screen s;
        QVERIFY(s.show());
        // The switch appears once the configuration with manual_host has arrived, so it cannot be
        // focused earlier.
        QTRY_VERIFY(s.login->serverSwitch()->isVisible());
        QCOMPARE(s.login->serverSwitch()->text(), QStringLiteral("Sign in with a server URL"));
        s.login->serverSwitch()->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(s.login->useServer());
        QVERIFY(s.login->serverField()->isVisible());
        QVERIFY(!s.login->hostField()->isVisible());
        QCOMPARE(s.login->serverSwitch()->text(), QStringLiteral("Sign in with a code"));
        // The focus must move along with the form, because the host field that belongs to the
        // other mode is now hidden.
        QCOMPARE(uitest::focusedName(), QStringLiteral("serverField"));

        // Signs in on the typed server, with no code asked of the panel.
        TestHttpServer xtream;
        serveXtream(xtream);
        s.login->usernameField()->setText("demo");
        s.login->passwordField()->setText("demo");
        s.login->serverField()->setText(xtream.baseUrl());
        QTest::mouseClick(s.login->loginButton(), Qt::LeftButton);
        QTRY_COMPARE(s.top(), QStringLiteral("HomeScreen"));
        QCOMPARE(panel.count("code"), 0);
        QCOMPARE(s.state.current()->server(), xtream.baseUrl());
    }

    void codeFailureTexts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // Unlike the other fields, an empty code does not stop the submit: the request goes out
        // and the panel's own answer supplies the message.
        QTest::newRow("empty code passes the form") << QByteArray("{\"error\":\"code_required\"}") << ""
                                                    << "Enter the code";
        QTest::newRow("wrong") << QByteArray("{\"error\":\"code_invalid\"}") << "zz" << "Wrong code";
        QTest::newRow("unavailable") << QByteArray("{\"error\":\"code_unavailable\"}") << "zz"
                                     << "This code is not available now. Contact your provider.";
        // "HOSTS" is a marker and not JSON. The test replaces it with a list holding the loopback
        // server, whose address is not known until that server runs. The code is accepted here and
        // the host then refuses the login.
        QTest::newRow("host refuses") << QByteArray("HOSTS") << "shop" << "Wrong username or password";
    }
    void codeFailureTexts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, code);
        QFETCH(QString, text);
        Panel panel;
        TestHttpServer xtream;
        serveXtream(xtream);
        panel.answers["code"] = answer == "HOSTS"
            ? QStringLiteral("{\"rid\":2,\"hosts\":[{\"id\":1,\"url\":\"%1\"}]}").arg(xtream.baseUrl()).toUtf8()
            : answer;
        // Built for adding, so no assignment check runs in the background while the code is tried.
        Screen s(true);
        QVERIFY(s.show());
        s.login->usernameField()->setText("demo");
        // This password matters in the "host refuses" row, where the server accepts demo / demo
        // and nothing else. In the other rows the panel's answer already ends the attempt.
        s.login->passwordField()->setText("wrong");
        s.login->hostField()->setText(code);
        s.login->hostField()->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(s.login->errorText(), text);
        QVERIFY(!s.login->busy());
        // One submit makes one code request, whatever the failure, and the typed code stays in the
        // field to be corrected.
        QCOMPARE(panel.count("code"), 1);
        QCOMPARE(s.login->hostField()->text(), code);
    }

    // The panel's form at the default window size, with the panel's message and welcome and
    // the server switch shown, keeps Log In inside the window when errors appear: one under
    // the form for a refused code, or one under each empty field.
    void logInStaysInsideTheWindowWithAnError_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("emptyFields");
        QTest::newRow("english, refused code") << "en" << false;
        QTest::newRow("arabic, refused code") << "ar" << false;
        QTest::newRow("english, empty fields") << "en" << true;
        QTest::newRow("arabic, empty fields") << "ar" << true;
    }

    void logInStaysInsideTheWindowWithAnError()
    {
        QFETCH(QString, lang);
        QFETCH(bool, emptyFields);
        Panel panel;
        panel.answers["config"] = "{\"manual_host\":true,\"login_message\":{\"title\":\"Holiday\",\"text\":"
                                  "\"Support closes at 6 today and opens again tomorrow morning\"},"
                                  " \"welcome\":{\"title\":\"Hello\",\"text\":\"Your TV, everywhere\"}}";
        panel.answers["code"] = "{\"error\":\"code_invalid\"}";
        Screen s(false, lang);
        s.window.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QVERIFY(s.show());
        QCOMPARE(s.window.size(), QSize(1280, 760));
        QTRY_VERIFY(s.login->loginMessageTitle()->isVisible());
        QTRY_VERIFY(s.login->serverSwitch()->isVisible());
        if (!emptyFields) {
            s.login->usernameField()->setText("demo");
            s.login->passwordField()->setText("wrong");
            s.login->hostField()->setText("zz");
        }
        s.login->hostField()->setFocus();
        uitest::key(Qt::Key_Return);
        if (emptyFields)
            QTRY_VERIFY(!s.login->usernameField()->errorText().isEmpty());
        else
            QTRY_VERIFY(!s.login->errorText().isEmpty());
        QTRY_VERIFY(!s.login->busy());
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        QPushButton* button = s.login->loginButton();
        const QRect onWindow(button->mapTo(&s.window, QPoint(0, 0)), button->size());
        QVERIFY2(s.window.rect().contains(onWindow),
                 qPrintable(QStringLiteral("Log In at %1,%2 %3x%4").arg(onWindow.x()).arg(onWindow.y())
                                .arg(onWindow.width()).arg(onWindow.height())));
        // Not scrolled out of its view either.
        QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
    }

    // Over the sign-in screen (its brand on one side, its form on the other) a notice and a
    // dialog sit in the middle of the window, in both directions.
    void noticesAndDialogsCentredOnTheWindow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("arabic") << "ar";
    }

    void noticesAndDialogsCentredOnTheWindow()
    {
        QFETCH(QString, lang);
        Panel panel;
        Screen s(false, lang);
        s.window.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QVERIFY(s.show());
        const auto centreOf = [&s](const QWidget* w) { return QRect(w->mapTo(&s.window, QPoint(0, 0)), w->size()).center(); };
        const QPoint middle = s.window.rect().center();
        s.nav->showMessage(Tr::tr(lang, QStringLiteral("resellerStopped")));
        auto* bar = s.nav->findChild<QLabel*>(QStringLiteral("messageBar"));
        QTRY_VERIFY(bar && bar->isVisible());
        QVERIFY2(qAbs(centreOf(bar).x() - middle.x()) <= 2, qPrintable(QString::number(centreOf(bar).x())));
        QVERIFY(QRect(bar->mapTo(&s.window, QPoint(0, 0)), bar->size()).bottom() < s.window.height());
        auto task = s.nav->showDialog(Tr::tr(lang, QStringLiteral("exitTitle")), Tr::tr(lang, QStringLiteral("exitAsk")),
                                      {Tr::tr(lang, QStringLiteral("yes")), Tr::tr(lang, QStringLiteral("no"))});
        QTRY_VERIFY(s.nav->dialogPanel() && s.nav->dialogPanel()->isVisible());
        const QPoint dialog = centreOf(s.nav->dialogPanel());
        QVERIFY2((dialog - middle).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("%1,%2").arg(dialog.x()).arg(dialog.y())));
        s.nav->dismissDialog();
    }

    // Enter in the password goes on to the next field, never to the show-password button:
    // what is typed next lands in that field and the password stays hidden. Without a panel
    // the password is the last field and Enter signs in.
    void enterInThePasswordMovesOn_data()
    {
        QTest::addColumn<bool>("withPanel");
        QTest::addColumn<bool>("serverAddress");
        QTest::addColumn<QString>("next");
        QTest::newRow("panel, code") << true << false << "hostField";
        QTest::newRow("panel, server address") << true << true << "serverField";
        QTest::newRow("no panel: signs in") << false << false << "";
    }
    void enterInThePasswordMovesOn()
    {
        QFETCH(bool, withPanel);
        QFETCH(bool, serverAddress);
        QFETCH(QString, next);
        std::optional<Panel> panel;
        if (withPanel) {
            panel.emplace();
            panel->answers["config"] = "{\"manual_host\":true}";
        }
        TestHttpServer xtream;
        serveXtream(xtream);
        Screen s(true);
        QVERIFY(s.show());
        QCOMPARE(s.login->panelMode(), withPanel);
        if (serverAddress) {
            QTRY_VERIFY(s.login->serverSwitch()->isVisible());
            QTest::mouseClick(s.login->serverSwitch(), Qt::LeftButton);
            QTRY_VERIFY(s.login->useServer());
        }
        if (!withPanel)
            s.login->serverField()->setText(xtream.baseUrl());

        s.login->usernameField()->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), "demo");
        uitest::key(Qt::Key_Return);
        QCOMPARE(uitest::focusedName(), QStringLiteral("passwordField"));
        QTest::keyClicks(QApplication::focusWidget(), "secret");
        uitest::key(Qt::Key_Return);
        QCOMPARE(s.login->passwordField()->text(), QStringLiteral("secret"));
        if (next.isEmpty()) {
            // Signs in: the server refuses these credentials.
            QTRY_COMPARE(s.login->errorText(), QStringLiteral("Wrong username or password"));
        } else {
            QCOMPARE(uitest::focusedName(), next);
            QTest::keyClicks(QApplication::focusWidget(), "shop");
            QCOMPARE(s.login->passwordField()->text(), QStringLiteral("secret"));
            QCOMPARE(s.login->findChild<TvTextField*>(next)->text(), QStringLiteral("shop"));
            uitest::key(Qt::Key_Return);
            QTRY_VERIFY(!s.login->errorText().isEmpty());
        }
        QVERIFY(!s.login->passwordField()->isRevealed());
        QVERIFY(s.login->passwordField()->lineEdit()->echoMode() != QLineEdit::Normal);
    }

    void assignmentSignsInByItself()
    {
        Panel panel;
        TestHttpServer xtream;
        serveXtream(xtream);
        Screen s;
        QVERIFY(s.show());
        // Waits until one check has been made with nothing assigned, which must leave the login
        // screen in place.
        QTRY_VERIFY(panel.count("device") >= 1);
        QCOMPARE(s.top(), QStringLiteral("LoginScreen"));
        // The provider assigns a playlist; the next check (forced here rather than waiting
        // 10 seconds) signs it in and opens the home shell.
        panel.answers["device"] = QStringLiteral("{\"playlists\":[{\"id\":3,\"title\":\"TV\",\"server\":\"%1\",\"username\":\"demo\",\"password\":\"demo\"}]}")
                                      .arg(xtream.baseUrl()).toUtf8();
        // start(20) restarts the running timer with a 20 ms interval, so the next check comes
        // almost at once and finds the playlist.
        s.login->pollTimer()->start(20);
        QTRY_COMPARE(s.top(), QStringLiteral("HomeScreen"));
        // The id is built from the panel's own number for the playlist: id 3 becomes "panel-3".
        QCOMPARE(s.state.current()->id(), QStringLiteral("panel-3"));
    }

    // The state's synchronisation and the screen's own check both ask the panel on a fresh
    // device. The synchronisation's answer comes first and signs the playlist in; the screen
    // then opens Home signed in, not the playlists screen (which a second application of the
    // same answer, finding nothing new, would lead to).
    void assignmentAppliedOnceWhileTheSynchronisationRuns()
    {
        HeldPanel panel;
        TestHttpServer xtream;
        serveXtream(xtream);
        panel.assigned = QStringLiteral("{\"playlists\":[{\"id\":3,\"title\":\"TV\",\"server\":\"%1\",\"username\":\"demo\",\"password\":\"demo\"}]}")
                             .arg(xtream.baseUrl()).toUtf8();
        Screen s(false, QStringLiteral("en"), QStringLiteral("linux"), false);
        s.state.syncWithPanel();
        QTRY_COMPARE(panel.held.loadRelaxed(), 1);
        // The sign-in screen opens while the synchronisation waits for the panel.
        s.open();
        QVERIFY(s.show());
        panel.release();
        QTRY_VERIFY(s.state.current());
        // Whatever the screen asked meanwhile is answered now.
        panel.release();
        QTRY_COMPARE(s.top(), QStringLiteral("HomeScreen"));
        QCOMPARE(s.state.current()->id(), QStringLiteral("panel-3"));
        QCOMPARE(s.state.accounts().size(), 1);
    }

    void pairingCardOnTvLayouts()
    {
        Panel panel;
        TestHttpServer xtream;
        serveXtream(xtream);
        panel.answers["config"] = "{\"pair\":true,\"manual_host\":true}";
        // This answer gives no lifetime for the code; the card counts down from 600 seconds.
        panel.answers["pair_start"] = "{\"code\":\"K7Q2XA\",\"url\":\"https://p.example/pair?c=K7Q2XA\",\"page\":\"https://p.example/pair\"}";
        panel.answers["pair_poll"] = "{\"status\":\"waiting\"}";
        panel.answers["code"] = QStringLiteral("{\"rid\":4,\"hosts\":[{\"id\":2,\"url\":\"%1\"}]}").arg(xtream.baseUrl()).toUtf8();
        Screen s(true, QStringLiteral("en"), QStringLiteral("androidtv"));
        QVERIFY(s.show());
        QTRY_VERIFY(s.login->pairCard());
        PairCard* card = s.login->pairCard();
        QTRY_COMPARE(card->code(), QStringLiteral("K7Q2XA"));
        QCOMPARE(card->secondsLeft(), 600);
        // A real QR code: square, with its quiet zone white and its finder pattern dark.
        QVERIFY(!card->qrImage().isNull());
        QCOMPARE(card->qrImage().width(), card->qrImage().height());
        QCOMPARE(card->qrImage().pixelColor(0, 0), QColor(Qt::white));
        // With one pixel per module and the standard quiet zone of four modules, pixels 0 to 3 are
        // margin and (4, 4) is the dark corner of the top left finder pattern.
        QCOMPARE(card->qrImage().pixelColor(4, 4), QColor(Qt::black));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("pairCode"))->text(), QStringLiteral("K7Q2XA"));

        // The switch to a server address hides the card.
        QTest::mouseClick(s.login->serverSwitch(), Qt::LeftButton);
        // pairCard() is null while the card is hidden. The pointer in card was taken before the
        // switch, so the test does not use it after this point and asks the screen again.
        QTRY_VERIFY(!s.login->pairCard());
        QTest::mouseClick(s.login->serverSwitch(), Qt::LeftButton);
        QTRY_VERIFY(s.login->pairCard());

        // The phone sends the details: the screen signs in with them and the code.
        panel.answers["pair_poll"] = "{\"status\":\"ready\",\"username\":\"demo\",\"password\":\"demo\",\"code\":\"shop\"}";
        // Needs more than the default 5 seconds: the next poll has to come round, then the code is
        // looked up and the login is tried on the host.
        QTRY_COMPARE_WITH_TIMEOUT(s.top(), QStringLiteral("HomeScreen"), 10000);
        // The rid of the code answer must be stored with the playlist.
        QCOMPARE(s.state.current()->rid(), std::optional<qint64>(4));
        bool sentCode = false;
        // The panel gets several kinds of request in this test, so all of them are searched for
        // the one that sent the phone's code.
        for (const TestHttpServer::Request& r : panel.server.requests())
            sentCode |= r.formValue("action") == "code" && r.formValue("code") == "shop";
        QVERIFY(sentCode);
    }

    void noPairingCardOnTheDesktop()
    {
        Panel panel;
        panel.answers["config"] = "{\"pair\":true}";
        Screen s(true);
        QVERIFY(s.show());
        // Waits until the state knows that the panel offers pairing. Without this the missing card
        // could simply mean that the configuration had not arrived yet.
        QTRY_VERIFY(s.state.pair());
        // Lets events already queued run, so that a card about to be created would show up in the
        // next check.
        QCoreApplication::processEvents();
        QVERIFY(!s.login->pairCard());
        QCOMPARE(panel.count("pair_start"), 0);
        // 545 seconds are 9 minutes and 5 seconds; the seconds are padded to two digits.
        QCOMPARE(PairCard::countdown(545), QStringLiteral("9:05"));
    }

    void addingNeverChecks()
    {
        Panel panel;
        Screen s(true);
        QVERIFY(s.show());
        // Once the configuration has been requested the screen is talking to the panel, so the
        // absence of a device check below means something.
        QTRY_VERIFY(panel.count("config") >= 1);
        QVERIFY(!s.login->pollTimer());
        QCOMPARE(panel.count("device"), 0);
    }
};

QTEST_MAIN(TestLoginPanel)
#include "tst_login_panel.moc"
