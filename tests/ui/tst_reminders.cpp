// Programme reminders: kept per playlist across restarts, fired by a timer before the start,
// missed ones (started while the program was closed) shown once, long past ones dropped,
// bad stored data set aside; and the notices: a desktop notification and a notice inside the
// window with Watch, one at a time, in both languages.
#include "fake_engine.h"
#include "http_server.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "l10n.h"
#include "platform/notifier.h"
#include "player/playback_session.h"
#include "screens/guide/reminder_notices.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/guide/reminder_store.h"
#include "widgets/input/remote_keys.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A fixed 20:00 that stands for "now" in the tests with a set clock, so expected times are exact
// and do not depend on when the tests run.
const QDateTime kT0 = QDateTime(QDate(2027, 1, 4), QTime(20, 0), Qt::UTC);

// The programme lasts an hour, and the channel's name is made from its id: 101 gives "Channel
// 101", the text the notice test looks for.
Reminder reminder(const QString& id, const QString& title, const QDateTime& start)
{
    Reminder r;
    r.channel = SavedItem::live(LiveStream(id, QStringLiteral("Channel ") + id, QString(), QStringLiteral("1"), 0));
    r.title = title;
    r.start = start;
    r.end = start.addSecs(3600);
    return r;
}

// Keeps title and text of each notification in order, so a test can count and read them without a
// desktop.
class RecordingNotifier : public Notifier
{
public:
    void notify(const QString& title, const QString& text) override { shown.append({title, text}); }
    QList<std::pair<QString, QString>> shown;
};

} // namespace

// Exercises ReminderStore and, above it, ReminderNotices, which turns the store's due signal into
// notifications and dialogs. Most tests set the store's clock themselves, and a restart is a
// second store over the same preferences with a later clock. SignedIn supplies those preferences,
// the settings and the session, made anew around each test; the local server answers its sign-in.
class TestReminders : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;

    // A store with its clock at `now`, over the test's preferences.
    std::unique_ptr<ReminderStore> storeAt(const QDateTime& now, const QString& playlist = QStringLiteral("p1"))
    {
        auto store = std::make_unique<ReminderStore>(&m_prefs);
        // The clock must be in place before load(), which decides by it what is still ahead, due,
        // missed or too old. It stands still at the given time.
        store->now = [now] { return now; };
        store->load(playlist);
        return store;
    }

private slots:
    void initTestCase()
    {
        // One route for the whole run; it accepts any account, as the tests need a signed-in state
        // and not the sign-in itself.
        m_server.route("/player_api.php", [](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
        });
    }

    void init() { signIn(m_server.baseUrl(), {}, quickTimeouts()); }
    void cleanup() { reset(); }

    // One reminder at 20:10 (set at 20:00), then the program starts again at another time.
    void acrossARestart_data()
    {
        QTest::addColumn<int>("restartMinutes"); // after 20:00
        QTest::addColumn<int>("fired");          // -1 none, 0 due, 1 missed
        QTest::addColumn<bool>("kept");
        // The lead is 300 seconds, so a reminder for 20:10 fires at 20:05. A restart at 20:02
        // waits and one at 20:06 fires.
        QTest::newRow("before the lead: waits") << 2 << -1 << true;
        QTest::newRow("within the lead: fires") << 6 << 0 << false;
        QTest::newRow("started while closed: missed") << 40 << 1 << false;
        // Measured from the start, not from the firing time: 179 minutes after 20:10 is 23:09 and
        // still shown as missed, while 181 minutes, 23:11, is dropped in silence.
        QTest::newRow("just inside the missed window") << 10 + 179 << 1 << false;
        QTest::newRow("long started: dropped") << 10 + 181 << -1 << false;
    }

    void acrossARestart()
    {
        QFETCH(int, restartMinutes);
        QFETCH(int, fired);
        QFETCH(bool, kept);
        {
            // The block ends this store before the next one loads, so the reminder can reach it
            // through the preferences alone.
            auto first = storeAt(kT0);
            QVERIFY(first->add(reminder("101", "Tonight", kT0.addSecs(600))));
        }
        auto second = storeAt(kT0.addSecs(restartMinutes * 60));
        // Connected after load() and still in time, because load() leaves the announcement to the
        // event loop instead of emitting it at once.
        QSignalSpy due(second.get(), &ReminderStore::due);
        QCoreApplication::processEvents(); // what is due is announced from the event loop
        QTRY_COMPARE(due.count(), fired < 0 ? 0 : 1);
        if (fired >= 0) {
            QCOMPARE(due.first().at(0).value<Reminder>().title, QStringLiteral("Tonight"));
            // The second argument tells a missed reminder (true) from one that is due before its
            // start (false).
            QCOMPARE(due.first().at(1).toBool(), fired == 1);
        }
        QCOMPARE(second->reminders().size(), kept ? 1 : 0);
        // Shown once: a third start finds nothing more to announce.
        second.reset();
        // One minute on. In the waiting row that is 20:03, still before 20:05, so the reminder
        // stays silent and kept; in the other rows it has to be gone from the stored data.
        auto third = storeAt(kT0.addSecs(restartMinutes * 60 + 60));
        QSignalSpy again(third.get(), &ReminderStore::due);
        QCoreApplication::processEvents();
        QCOMPARE(again.count(), 0);
        QCOMPARE(third->reminders().size(), kept ? 1 : 0);
    }

    // The timer fires by itself, lead() before the start (here shortened to a second).
    void theTimerFires()
    {
        // Made without storeAt(), so the store keeps its real clock; a clock that stands still
        // could not show a timer at work.
        auto store = std::make_unique<ReminderStore>(&m_prefs);
        store->load(QStringLiteral("p1"));
        store->setLeadSeconds(1);
        // With a lead of 1 second and a start 1.6 seconds away, the signal is expected after about
        // 0.6 seconds.
        const QDateTime start = QDateTime::currentDateTimeUtc().addMSecs(1600);
        QVERIFY(store->add(reminder("101", "Soon", start)));
        QSignalSpy due(store.get(), &ReminderStore::due);
        QVERIFY(due.wait(5000));
        // Fired ahead of the start, as a reminder and not as a missed one.
        QVERIFY(QDateTime::currentDateTimeUtc() < start);
        QCOMPARE(due.first().at(1).toBool(), false);
        QVERIFY(store->reminders().isEmpty());
    }

    void keptPerPlaylist()
    {
        {
            auto p1 = storeAt(kT0);
            QVERIFY(p1->add(reminder("101", "One", kT0.addSecs(3600))));
            QVERIFY(p1->add(reminder("102", "Two", kT0.addSecs(1800))));
            // A programme that has already begun is refused, and the two counted below are the
            // ones accepted.
            QVERIFY(!p1->add(reminder("103", "Started", kT0.addSecs(-60))));
            // Follows the earliest start and not the first one added: "Two" starts 1800 seconds
            // on, less 300, which gives 20:25.
            QCOMPARE(p1->nextFire(), kT0.addSecs(1800 - 300));
            // A reminder is identified by channel id and start together, the same pair that
            // remove() takes.
            QVERIFY(p1->has(QStringLiteral("101"), kT0.addSecs(3600)));
        }
        auto p2 = storeAt(kT0, QStringLiteral("p2"));
        QVERIFY(p2->reminders().isEmpty());
        // Loading another playlist replaces the list in the same store; nothing from p2 stays in
        // it.
        p2->load(QStringLiteral("p1"));
        QCOMPARE(p2->reminders().size(), 2);
        QCOMPARE(p2->reminders().first().title, QStringLiteral("Two")); // by start
        p2->remove(QStringLiteral("102"), kT0.addSecs(1800));
        // The store that removed the reminder is still alive here, so the removal must have been
        // saved at once and not at its end.
        auto again = storeAt(kT0);
        QCOMPARE(again->reminders().size(), 1);
    }

    void badStoredDataIsSetAside()
    {
        // The array breaks off after a comma, so it cannot be parsed as a whole. The list comes
        // out empty, and the text is kept under a second key instead of being lost.
        m_prefs.setString(QStringLiteral("reminders_p1"), QStringLiteral("[{\"title\":\"no start\"},"));
        auto store = storeAt(kT0);
        QVERIFY(store->reminders().isEmpty());
        QVERIFY(m_prefs.getString(QStringLiteral("reminders_p1.unreadable")).has_value());
        // This time the JSON is whole and one entry is bad. Just that entry is skipped; the other
        // loads although it has no end.
        m_prefs.setString(QStringLiteral("reminders_p1"),
                          QStringLiteral("[{\"title\":\"no start\"},{\"channel\":{\"kind\":\"live\",\"id\":\"5\",\"name\":\"C\"},"
                                         "\"title\":\"ok\",\"start\":%1}]")
                              .arg(kT0.addSecs(3600).toSecsSinceEpoch()));
        store->load(QStringLiteral("p1"));
        QCOMPARE(store->reminders().size(), 1);
        QCOMPARE(store->reminders().first().title, QStringLiteral("ok"));
    }

    // A reminder that fires: a desktop notification and a notice in the window; Watch plays
    // the channel. A second one waits for the first notice to be answered.
    void noticesWithWatch_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void noticesWithWatch()
    {
        QFETCH(QString, language);
        m_settings->setLanguage(language);
        FakeEngine* engine = nullptr;
        // The player opened by Watch makes its engine through this default factory, which is how
        // the test gets to see the address it opens.
        PlaybackSession::setDefaultEngineFactory([&engine](const EngineOptions&, bool) {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        });
        // The lambda refers to a local variable and the factory is global, so it has to be taken
        // back even when a check fails and returns early.
        auto restoreFactory = qScopeGuard([] { PlaybackSession::setDefaultEngineFactory({}); });
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        navigator->push(new QPushButton(QStringLiteral("screen")));
        RemoteKeys keys(&window);
        window.resize(1280, 800);
        QVERIFY(uitest::showActive(window));

        ReminderStore store(&m_prefs);
        QDateTime clock = kT0;
        // Held by reference, unlike in storeAt(), so that the test can move the time forward under
        // a living store.
        store.now = [&clock] { return clock; };
        store.load(QStringLiteral("p1"));
        RecordingNotifier notifier;
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.navigator = navigator;
        c.reminders = &store;
        c.services.notifier = &notifier;
        // Declared after the store and the notifier, so it is destroyed before the objects it
        // points to.
        ReminderNotices notices(c);
        QVERIFY(store.add(reminder("101", "Tonight", kT0.addSecs(600))));
        QVERIFY(store.add(reminder("102", "Later", kT0.addSecs(660))));

        // 20:06:40. The reminders for 20:10 and 20:11 fire at 20:05 and 20:06, so both are due in
        // the one check().
        clock = kT0.addSecs(400);
        store.check();
        // Desktop notifications do not queue: both are out at once, while one dialog is open and
        // the other notice is pending.
        QCOMPARE(notifier.shown.size(), 2);
        QCOMPARE(notifier.shown.first().first, Tr::tr(language, "reminderTitle") + QStringLiteral(": Tonight"));
        QVERIFY(notifier.shown.first().second.contains(QStringLiteral("Channel 101")));
        QTRY_VERIFY(navigator->dialogOpen());
        QCOMPARE(notices.pending(), 1);
        auto buttons = navigator->dialogPanel()->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->text(), Tr::tr(language, "guideWatch"));
        QCOMPARE(buttons.at(1)->text(), Tr::tr(language, "reminderDismiss"));
        // Keyboard alone: the Watch button has the focus; Escape dismisses.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons.at(0)));
        QSignalSpy answered(&notices, &ReminderNotices::answered);
        uitest::key(Qt::Key_Escape);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.first().at(1).toBool(), false);
        // The second notice follows; Watch plays its channel.
        QTRY_VERIFY(navigator->dialogOpen());
        // The count covers notices waiting their turn; the one on show is no longer part of it.
        QCOMPARE(notices.pending(), 0);
        // Return goes to the widget with the focus, so the key must wait until the second dialog
        // has taken it.
        QTRY_VERIFY(QApplication::focusWidget()
                    && navigator->dialogPanel()->isAncestorOf(QApplication::focusWidget()));
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(answered.count(), 2);
        QTRY_VERIFY(qobject_cast<PlayerScreen*>(navigator->top()));
        QTRY_VERIFY(engine && !engine->opens.isEmpty());
        // 102 is the channel of the second reminder. The check ends at the dot and leaves the file
        // type open.
        QVERIFY2(engine->opens.last().url.contains(QStringLiteral("/live/user/pass/102.")),
                 qPrintable(engine->opens.last().url));
    }

    // A dialog the user has open is not swept away by a notice: the notice waits for it.
    void aNoticeWaitsForTheUsersDialog()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        navigator->push(new QPushButton(QStringLiteral("screen")));
        window.resize(1280, 800);
        QVERIFY(uitest::showActive(window));
        ReminderStore store(&m_prefs);
        QDateTime clock = kT0;
        store.now = [&clock] { return clock; };
        store.load(QStringLiteral("p1"));
        AppContext c;
        c.settings = m_settings.get();
        c.navigator = navigator;
        c.reminders = &store;
        ReminderNotices notices(c);
        QVERIFY(store.add(reminder("101", "Tonight", kT0.addSecs(600))));

        // Neither a button's index nor the -1 used for Back, so a dialog that was never answered
        // cannot pass for one that was.
        int answer = -2;
        // showDialog() finishes when the user answers; the connection hands the chosen index to
        // the lambda without holding up the test.
        QCoro::connect(navigator->showDialog(QStringLiteral("The user's"), QString(), {QStringLiteral("OK")}), &window,
                       [&answer](int choice) { answer = choice; });
        clock = kT0.addSecs(400);
        store.check();
        // The reminder has fired, yet the dialog on show is still the user's and the notice stands
        // in the queue.
        QCOMPARE(notices.pending(), 1);
        QCOMPARE(navigator->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("The user's"));
        navigator->dialogPanel()->findChild<QPushButton*>()->click();
        QTRY_COMPARE(answer, 0);
        // Answering the user's dialog is enough to bring the notice up; no further check() is
        // needed.
        QTRY_COMPARE(notices.pending(), 0);
        QTRY_VERIFY(navigator->dialogOpen());
        QCOMPARE(navigator->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(),
                 QStringLiteral("Reminder: Tonight"));
    }
};

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
