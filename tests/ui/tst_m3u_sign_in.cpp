// Adding an M3U playlist from the sign-in screen by keyboard alone, against the local
// provider: by its address, by a file chosen in the file chooser, an Xtream link given as the
// address (an Xtream playlist then), a web page refused with its message in both languages, and
// the playlists screen's kind line, Refresh now and Edit.
#include "ui_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "local_provider.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/app_router.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/m3u_form_screen.h"
#include "screens/navigator.h"
#include "screens/playlists_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/focus_highlight.h"
#include "theme/theme_controller.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/tv_text_field.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using uitest::focusedName;
using uitest::key;

// The program's screens from the sign-in screen on, in a window of their own, in one language.
struct Program
{
    // Members are built from top to bottom and destroyed in reverse. The preferences, credentials
    // and device stand before the state because it is given their addresses, and the window stands
    // after the state so that its screens go before the state they were handed.
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-m3u")};
    Settings settings;
    AppState state{&prefs, &credentials, &device};
    ThemeController theme;
    QWidget window;
    Navigator* nav = nullptr;
    AppContext context;

    // The order matters: the language has to be in the preferences before the settings load them,
    // the theme takes its values from the loaded settings, and the state is loaded before the
    // router starts, so the router decides on finished data.
    Program(const QString& language, const QString& listFolder)
    {
        prefs.setString(QStringLiteral("language"), language);
        settings.load(&prefs);
        theme.apply(settings.paletteId(), settings.appearance(), settings.language());
        // Short limits of 3 seconds each, so a request that hangs fails within the waits of the
        // tests, which go up to 20 seconds.
        state.setXtreamTimeouts({3s, 3s, 3s, 3s, 3s, 3s});
        // Set before load(), so that this run keeps its lists in the folder given by the test.
        state.accountStore()->setListFolder(listFolder);
        // Blocks here until the coroutine has ended; nothing below may run on a half-loaded state.
        awaitTask(state.load());
        window.resize(1280, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        new RemoteKeys(&window, &window);
        // The context and the router need each other. The context is therefore made with a null in
        // the last place, the router is made from it, and flow is filled in before start() is
        // called.
        context = AppContext{&settings, &state, PlatformServices{&prefs, &credentials, &device}, nav, nullptr};
        auto* router = new AppRouter(context, &window);
        context.flow = router;
        router->start();
    }

    // Gives null when the top screen is of another type, so the tests use it both to ask which
    // screen is shown and to reach it.
    template <typename T>
    T* top() const
    {
        return qobject_cast<T*>(nav->top());
    }
};

// Tab until the focus is on the widget of this name (at most limit steps).
bool tabTo(const QString& name, int limit = 12)
{
    // The name is checked before each Tab, so a widget that already has the focus costs no key
    // press. The comparison after the loop lets a match on the last allowed press count as well.
    for (int i = 0; i < limit && focusedName() != name; ++i)
        key(Qt::Key_Tab);
    return focusedName() == name;
}

// Fetches a body while the event loop turns inside qWaitFor. A reply that is not finished after 20
// seconds gives an empty array, and is then deleted with its manager, which is its parent. The
// HTTP status is not looked at, so a caller has to judge the body itself.
QByteArray download(const QString& url)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        return {};
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace

// All tests share one provider and one temporary folder, but each builds its own Program with a
// new list folder, so no account or saved list passes from one test to the next.
class TestM3uSignIn : public QObject
{
    Q_OBJECT

    LocalProvider m_provider;
    // Holds the list folders and the saved playlist file; Qt removes it with everything in it when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    int m_run = 0;

    // Counts up on every call, so the first Program gets "lists1", the next "lists2", and the two
    // language rows of one test do not share a folder either.
    QString listFolder() { return m_dir.filePath(QStringLiteral("lists%1").arg(++m_run)); }

    // From the sign-in screen to the M3U form, by keyboard.
    static M3uFormScreen* openForm(Program& p)
    {
        // Failures come back as null, because QVERIFY returns without a value and so cannot be
        // used in a function that returns a pointer. Callers check the result with their own
        // QVERIFY.
        if (!p.top<LoginScreen>())
            return nullptr;
        if (!tabTo(QStringLiteral("m3uButton")))
            return nullptr;
        key(Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return p.top<M3uFormScreen>() != nullptr; }, 5000))
            return nullptr;
        return p.top<M3uFormScreen>();
    }

private slots:
    void initTestCase()
    {
        // The address from base() is used by every test, so the provider starts first; if this
        // check fails, Qt Test runs none of the tests.
        QVERIFY(m_provider.start());
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
    }

    void byAddress_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void byAddress()
    {
        QFETCH(QString, language);
        Program p(language, listFolder());
        QVERIFY(uitest::showActive(p.window));
        M3uFormScreen* form = openForm(p);
        QVERIFY(form);
        // The form has to take its direction from the language in the settings, as nothing in the
        // test sets it on the window.
        QCOMPARE(form->layoutDirection(), language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QTRY_COMPARE(focusedName(), QStringLiteral("m3uNameField"));
        // Keys are sent to whichever widget has the focus, not to a field looked up by name, so
        // the walk through the form is tested along with the typing.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Provider list"));
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("m3uAddressField"));
        QTest::keyClicks(QApplication::focusWidget(), m_provider.base() + QStringLiteral("/playlist.m3u"));
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("m3uBrowseButton"));
        key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("m3uHoursField"));
        QCOMPARE(form->hoursField()->text(), QStringLiteral("24"));
        // The spy is connected before Enter is pressed, so the end of the submission cannot slip
        // by unseen.
        QSignalSpy finished(form, &M3uFormScreen::submitFinished);
        key(Qt::Key_Return);
        QVERIFY(form->busy());
        // wait() counts only a signal sent after it is called, so the submission must still be
        // running here; the busy() check above makes sure of that.
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QTRY_VERIFY(p.top<HomeScreen>());
        QVERIFY(p.state.current());
        QCOMPARE(p.state.current()->kind(), Account::Kind::M3u);
        QCOMPARE(p.state.current()->name(), QStringLiteral("Provider list"));
        // Reads the streams through the source of the new account. The file test expects the same
        // 49, since its file is a copy of this playlist.
        QCOMPARE(awaitTask(p.state.source()->liveStreams()).size(), 49);
    }

    void byFileChosenByKeyboard()
    {
        // The space in the name is part of the test: the path is typed whole into the chooser, and
        // the playlist's name is later expected to be "saved list", without the extension.
        const QString file = m_dir.filePath(QStringLiteral("saved list.m3u"));
        {
            // The inner block closes the file, and so writes out its buffer, before the program
            // reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // More than 1000 bytes rules out an empty download, a short error body and a failed
            // write, which returns -1.
            QVERIFY(out.write(download(m_provider.base() + QStringLiteral("/playlist.m3u"))) > 1000);
        }
        Program p(QStringLiteral("en"), listFolder());
        QVERIFY(uitest::showActive(p.window));
        M3uFormScreen* form = openForm(p);
        QVERIFY(form);
        QTRY_COMPARE(focusedName(), QStringLiteral("m3uNameField"));
        // Two Tabs are enough from the name field: first the address, then the browse button.
        QVERIFY(tabTo(QStringLiteral("m3uBrowseButton")));
        key(Qt::Key_Return);
        QTRY_VERIFY(form->fileChooser() && form->fileChooser()->isVisible());
        QFileDialog* chooser = form->fileChooser();
        QCOMPARE(chooser->directory().absolutePath(), QDir::homePath());
        // A field can only receive the keyboard focus in an active window, so this comes before
        // the focus check below.
        QVERIFY(QTest::qWaitForWindowActive(chooser));
        // The chooser's file name field has the focus: the path typed, Enter takes it.
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // "fileNameEdit" is the object name inside Qt's own file dialog. A native system dialog
        // has no such child, so a null here also shows that the wrong kind of chooser was opened.
        QVERIFY(name);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, file);
        key(Qt::Key_Return);
        // The form gives up its chooser once a file is taken, so fileChooser() must turn null; the
        // pointer kept above is not used after this.
        QTRY_VERIFY(!form->fileChooser());
        QCOMPARE(form->addressField()->text(), QDir::toNativeSeparators(file));
        QCOMPARE(form->nameField()->text(), QStringLiteral("saved list")); // from the file's name
        // After the choice the focus skips to the hours field, so a single Enter submits the form.
        QTRY_COMPARE(focusedName(), QStringLiteral("m3uHoursField"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(p.top<HomeScreen>(), 20000);
        // The account remembers the path the user chose, in the platform's own separators.
        QCOMPARE(p.state.current()->listAddress(), QDir::toNativeSeparators(file));
        QCOMPARE(awaitTask(p.state.source()->liveStreams()).size(), 49);
    }

    void xtreamLinkBecomesAnXtreamPlaylist()
    {
        Program p(QStringLiteral("en"), listFolder());
        QVERIFY(uitest::showActive(p.window));
        M3uFormScreen* form = openForm(p);
        QVERIFY(form);
        // The fields are filled directly, as typing is covered by byAddress(); only the submission
        // goes through the keyboard.
        form->nameField()->setText(QStringLiteral("Linked"));
        form->addressField()->setText(m_provider.base()
                                      + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts"));
        // Enter in the hours field submits the form, so the focus is put there first.
        form->hoursField()->setFocus();
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(p.top<HomeScreen>(), 20000);
        // The link is taken apart: the user name comes from its query, and the server is what
        // stands before "/get.php", which equals base().
        QCOMPARE(p.state.current()->kind(), Account::Kind::Xtream);
        QCOMPARE(p.state.current()->username(), QStringLiteral("demo"));
        QCOMPARE(p.state.current()->server(), m_provider.base());
        QVERIFY(p.state.api());
    }

    void webPageIsRefused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en" << "This address gives a web page, not an M3U list.";
        QTest::newRow("ar") << "ar" << "هذا الرابط يعطي صفحة ويب وليس قائمة M3U.";
    }

    void webPageIsRefused()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        // This changes what the shared provider sends for the playlist address, for every later
        // request and not just for this form.
        QVERIFY(m_provider.control(QStringLiteral("m3u_shape=html")));
        Program p(language, listFolder());
        QVERIFY(uitest::showActive(p.window));
        M3uFormScreen* form = openForm(p);
        QVERIFY(form);
        form->nameField()->setText(QStringLiteral("Page"));
        form->addressField()->setText(m_provider.base() + QStringLiteral("/playlist.m3u"));
        form->hoursField()->setFocus();
        QSignalSpy finished(form, &M3uFormScreen::submitFinished);
        key(Qt::Key_Return);
        QVERIFY(finished.wait(20000));
        // Put back as soon as the answer is in and before the results are compared: a failed
        // comparison leaves the function at once, and the next test would then get a web page too.
        QVERIFY(m_provider.control(QStringLiteral("m3u_shape=")));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(form->errorText(), message);
        // A refusal leaves the same form open with no account stored, and puts the focus on the
        // address, the field to correct.
        QCOMPARE(p.top<M3uFormScreen>(), form);
        QVERIFY(p.state.accounts().isEmpty());
        QCOMPARE(focusedName(), QStringLiteral("m3uAddressField"));
    }

    void playlistsScreenShowsKindRefreshAndEdit()
    {
        Program p(QStringLiteral("en"), listFolder());
        // The account goes straight into the state, without the form, so the playlists screen
        // finds it when it is made.
        awaitTask(p.state.addList(Account({.id = QStringLiteral("l1"), .name = QStringLiteral("Mine"),
                                            .kind = Account::Kind::M3u,
                                            .listAddress = m_provider.base() + QStringLiteral("/playlist.m3u")})));
        p.nav->push(new PlaylistsScreen(p.context));
        QVERIFY(uitest::showActive(p.window));
        auto* screen = p.top<PlaylistsScreen>();
        QVERIFY(screen);
        FocusTile* tile = screen->tileFor(QStringLiteral("l1"));
        QVERIFY(tile);
        QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("kindLabel"))->text(), QStringLiteral("M3U list"));
        QVERIFY(tile->findChild<QLabel*>(QStringLiteral("detailLabel"))->text().startsWith(QStringLiteral("Read ")));
        QTRY_VERIFY(tile->hasFocus());
        // Tile, Refresh now, Edit, Delete, by Tab.
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->refreshButtonFor(QStringLiteral("l1")));
        // Connected before the key press, as the refresh is known to be done only by this signal.
        QSignalSpy accounts(p.state.accountStore(), &AccountStore::accountsChanged);
        key(Qt::Key_Space);
        QVERIFY(accounts.wait(20000));
        // The row was made again; the focus stays on its Refresh now.
        QTRY_COMPARE(QApplication::focusWidget(), screen->refreshButtonFor(QStringLiteral("l1")));
        QTRY_VERIFY(screen->editButtonFor(QStringLiteral("l1"))->isVisible());
        // The tile is looked up again by its id, because the refresh rebuilt the row and the
        // earlier tile pointer may no longer be valid.
        QVERIFY(screen->tileFor(QStringLiteral("l1"))->findChild<QLabel*>(QStringLiteral("detailLabel"))->text().startsWith("Read "));
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->editButtonFor(QStringLiteral("l1")));
        key(Qt::Key_Space);
        QTRY_VERIFY(p.top<M3uFormScreen>());
        M3uFormScreen* form = p.top<M3uFormScreen>();
        QCOMPARE(form->addressField()->text(), m_provider.base() + QStringLiteral("/playlist.m3u"));
        form->hoursField()->setText(QStringLiteral("6"));
        form->hoursField()->setFocus();
        key(Qt::Key_Return);
        // Compared with the earlier pointer: saving must return to the same playlists screen, not
        // open a second one.
        QTRY_COMPARE(p.top<PlaylistsScreen>(), screen);
        QCOMPARE(p.state.accounts().first().refreshHours(), 6);
    }
};

// The class is declared in this source file, so its moc code has to be included below; without it
// the Q_OBJECT members would not link.
QTEST_MAIN(TestM3uSignIn)
#include "tst_m3u_sign_in.moc"
