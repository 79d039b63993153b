// The provider's update notice over the screens: forced and optional pages, waiting for the
// player to close, "Later" until a restart, a changed notice replacing the page, and store
// links that the system cannot open.
#include "ui_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "config.h"
#include "screens/navigator.h"
#include "screens/update_notice.h"
#include "screens/update_page.h"
#include "services/app_state.h"
#include "services/panel_api.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using Response = TestHttpServer::Response;

namespace {

// Declaration order matters here: the stores and the device come before the state that receives
// their addresses, and the notice comes last so that it is destroyed first, while the state, the
// settings and the navigator it points to still exist.
struct Fixture
{
    TestHttpServer panel;
    // The body the panel answers with. The route reads it at the time of each request, so changing
    // it is enough to change the next answer; "{}" announces no update.
    QByteArray config = "{}";
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-update")};
    Settings settings;
    AppState state{&prefs, &credentials, &device};
    QWidget window;
    Navigator* nav = nullptr;
    // Replaced by restart(), where the new object is built before the assignment destroys the old
    // one. The state is kept, so a notice already announced is still known to the new object.
    std::unique_ptr<UpdateNotice> notice;

    Fixture()
    {
        // The handler captures this, so a Fixture must stay where it was built and must not be
        // copied or moved.
        panel.route(QStringLiteral("/api.php"), [this](const TestHttpServer::Request&) { return Response::json(config); });
        // The panel address is set for the whole process and not per fixture. It is set before the
        // state loads, so that requests go to the local server; cleanupTestCase() clears it after
        // the last test.
        Config::setPanel({panel.baseUrl()}, QStringLiteral("key"));
        // Stored before the settings are loaded, because the tests compare English text and must
        // not depend on the language of the machine.
        prefs.setString(QStringLiteral("language"), QStringLiteral("en"));
        settings.load(&prefs);
        awaitTask(state.load());
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        auto* keys = new RemoteKeys(&window, &window);
        // This connection is what lets Escape act as Back in the tests: the key handler emits the
        // signal and the navigator decides what to do with the top screen.
        QObject::connect(keys, &RemoteKeys::backRequested, nav, [this] { nav->handleBack(); });
        // The screen beneath the notice. It counts towards the navigator's depth, so home with one
        // notice over it is a depth of 2.
        auto* home = new QLabel(QStringLiteral("home"));
        home->setFocusPolicy(Qt::StrongFocus);
        nav->push(home);
        restart();
    }
    // The gate as a new run of the program has it (nothing dismissed).
    void restart() { notice = std::make_unique<UpdateNotice>(&state, &settings, nav); }
    // Takes a raw JSON value and not a string to be quoted: an object announces a notice and null
    // withdraws it. The call returns when the panel info is loaded; the page may follow later, so
    // callers poll or call settle().
    void announce(const QByteArray& update)
    {
        config = "{\"update\":" + update + "}";
        awaitTask(state.loadPanelInfo());
    }
    // Looks at the top screen alone, so null means that no notice is on top, not that none exists
    // lower in the stack.
    UpdatePage* page() const { return qobject_cast<UpdatePage*>(nav->top()); }
};

// Runs what the gate scheduled for after the current event (it checks right after each trigger).
void settle()
{
    // Handling one event can queue another, hence several passes. Tests use this before checking
    // that nothing changed, where a polling macro would pass on its first look and prove nothing.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestUpdateNotice : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Config::setPanel({}, QString()); }

    void forcedWithoutAddressCannotBeLeft()
    {
        Fixture f;
        QVERIFY(uitest::showActive(f.window));
        f.announce("{\"mode\":\"force\",\"title\":\"Version 2\",\"min\":\"2.0\"}");
        QTRY_VERIFY(f.page());
        QVERIFY(!f.page()->updateButton());
        QVERIFY(!f.page()->laterButton());
        // The 2.0 comes from "min" in the announcement. The 1.0.3 is not set in this test, so the
        // expected text has to follow that version when it changes.
        QCOMPARE(f.page()->findChild<QLabel*>(QStringLiteral("updateInfo"))->text(),
                 QStringLiteral("Your version 1.0.3  ·  Required 2.0"));
        uitest::key(Qt::Key_Escape);
        settle();
        QVERIFY(f.page());
        // Withdrawn by the panel: the page goes.
        f.announce("null");
        QTRY_VERIFY(!f.page());
    }

    void optionalWaitsForThePlayer()
    {
        Fixture f;
        QVERIFY(uitest::showActive(f.window));
        // This counter is shared through a static call and is not part of the fixture, so the
        // increment has to be matched by the decrement below, or the notices of later tests would
        // be held back too.
        UpdateGate::playerOpen()->add(1);
        f.announce("{\"mode\":\"optional\",\"title\":\"New\",\"url\":\"https://example.com/app\"}");
        settle();
        QVERIFY(!f.page());
        UpdateGate::playerOpen()->add(-1);
        QTRY_VERIFY(f.page());
        // With an address to open, the update button takes the focus; without one, as in
        // laterLastsUntilRestart(), "Later" has it.
        QVERIFY(f.page()->updateButton()->hasFocus());
        QVERIFY(f.page()->laterButton());
    }

    void laterLastsUntilRestart()
    {
        Fixture f;
        QVERIFY(uitest::showActive(f.window));
        // Neither a mode nor an address is given. Such a notice is treated as optional, so the
        // page offers "Later".
        const QByteArray update = "{\"title\":\"New\"}";
        f.announce(update);
        QTRY_VERIFY(f.page());
        QVERIFY(f.page()->laterButton()->hasFocus());
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(!f.page());
        // The panel sends it again: it stays away while the program runs.
        f.announce(update);
        settle();
        QVERIFY(!f.page());
        // Nothing is announced again here: the page returns because the dismissal lived in the old
        // notice object while the state still holds the update.
        f.restart();
        QTRY_VERIFY(f.page());
        // Back counts as "Later".
        uitest::key(Qt::Key_Escape);
        QTRY_VERIFY(!f.page());
    }

    void optionalBecomingForcedReplacesThePage()
    {
        Fixture f;
        QVERIFY(uitest::showActive(f.window));
        f.announce("{\"mode\":\"optional\",\"title\":\"2.0\"}");
        QTRY_VERIFY(f.page());
        QVERIFY(!f.page()->update().force);
        // The title stays the same and only the mode differs, so a comparison by title alone would
        // miss the change.
        f.announce("{\"mode\":\"force\",\"title\":\"2.0\"}");
        QTRY_VERIFY(f.page() && f.page()->update().force);
        // Home and one notice. A forced page pushed over the optional one would make 3.
        QCOMPARE(f.nav->depth(), 2);
    }

    // The notice stays over the screens until it is answered, whatever they do meanwhile: a
    // sign-in replacing them all, a screen opening over the current one. The new screen shows
    // once the notice goes.
    void staysUntilAnswered_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("replaceAll");
        QTest::newRow("optional, every screen replaced") << false << true;
        QTest::newRow("optional, a screen opened") << false << false;
        QTest::newRow("forced, every screen replaced") << true << true;
        QTest::newRow("forced, a screen opened") << true << false;
    }
    void staysUntilAnswered()
    {
        QFETCH(bool, forced);
        QFETCH(bool, replaceAll);
        Fixture f;
        QVERIFY(uitest::showActive(f.window));
        const QByteArray update = forced ? "{\"mode\":\"force\",\"title\":\"2.0\"}" : "{\"title\":\"2.0\"}";
        f.announce(update);
        QTRY_VERIFY(f.page());
        // A QPointer turns null when its object is deleted, so the checks below can tell the
        // original page from a new one built in its place.
        const QPointer<UpdatePage> shown = f.page();
        auto* next = new QLabel(QStringLiteral("next"));
        next->setObjectName(QStringLiteral("next"));
        next->setFocusPolicy(Qt::StrongFocus);
        if (replaceAll)
            f.nav->replaceAll(next);
        else
            f.nav->push(next);
        settle();
        QVERIFY(shown);
        QCOMPARE(f.page(), shown.data());
        QVERIFY(shown->isVisible());
        QVERIFY(!next->isVisible());
        QVERIFY(shown->isAncestorOf(QApplication::focusWidget()));
        // Being moved about by other screens is not an answer from the user, so nothing may be
        // recorded as dismissed.
        QVERIFY(f.notice->dismissed().isEmpty());

        if (forced) {
            f.announce("null");
        } else {
            // Answered: "Later".
            uitest::key(Qt::Key_Escape);
        }
        QTRY_VERIFY(!f.page());
        QCOMPARE(f.nav->top(), next);
        QTRY_VERIFY(next->isVisible());
        QCOMPARE(uitest::focusedName(), QStringLiteral("next"));
        // After replaceAll() home is gone and "next" stands alone, a depth of 1; after push() home
        // is still below it, which makes 2.
        QCOMPARE(f.nav->depth(), replaceAll ? 1 : 2);
        if (!forced) {
            // Put off by the user: away until a restart.
            f.announce(update);
            settle();
            QVERIFY(!f.page());
        }
    }

    void storeLinksRetriedOnTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        // The addresses in the order they are expected to be tried, the original first. The web
        // address carries over the same application id.
        QTest::addColumn<QStringList>("tried");
        QTest::newRow("market") << "market://details?id=tv.corvel"
                                << QStringList{"market://details?id=tv.corvel",
                                               "https://play.google.com/store/apps/details?id=tv.corvel"};
        QTest::newRow("amazon") << "amzn://apps/android?p=tv.corvel"
                                << QStringList{"amzn://apps/android?p=tv.corvel",
                                               "https://www.amazon.com/gp/mas/dl/android?p=tv.corvel"};
        QTest::newRow("other") << "https://example.com/x" << QStringList{"https://example.com/x"};
    }
    void storeLinksRetriedOnTheWeb()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, tried);
        QStringList seen;
        UpdatePage::openUpdate(url, [&seen](const QUrl& u) {
            seen.append(u.toString());
            // Returning false reports that the address could not be opened, which drives
            // openUpdate() on to its fallback. No real link is opened, since the function just
            // records what it is given.
            return false;
        });
        QCOMPARE(seen, tried);
    }
};

QTEST_MAIN(TestUpdateNotice)
#include "tst_update_notice.moc"
