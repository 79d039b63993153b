// The Guide section against a loopback Xtream server and a guide in memory: the channels of
// each choice (hidden categories left out, favourites), opening on the channel last watched,
// the programme card's actions (Watch plays the channel through the player, Remind me keeps a
// reminder for the playlist) and reading again when the guide changes.
#include "fake_engine.h"
#include "http_server.h"
#include "memory_guide.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "player/playback_session.h"
#include "screens/guide/guide_screen.h"
#include "screens/guide/programme_card.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/guide/reminder_store.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/guide_grid_view.h"
#include "widgets/browse/sort_menu.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/number_entry.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The third category is there to be hidden: the tests expect neither its name among the choices
// nor its channel in any list.
const char kCategories[] = R"([
  {"category_id":"1","category_name":"News"},
  {"category_id":"2","category_name":"Sports"},
  {"category_id":"3","category_name":"Adult XXX"}])";

// Without "Hot" the All list is 101, 102, 201 in rows 0 to 2, which is the order the row numbers
// in the tests rely on. The hidden channel also holds number 4, the one typed as missing.
const char kStreams[] = R"([
  {"stream_id":101,"name":"BBC News","category_id":"1","num":1},
  {"stream_id":102,"name":"CNN","category_id":"1","num":2},
  {"stream_id":201,"name":"Sky Sports","category_id":"2","num":3},
  {"stream_id":301,"name":"Hot","category_id":"3","num":4}])";

// Keeps the order of the list, so comparing the result checks the order of the channels as well as
// which ones are there.
QStringList idsOf(const QList<LiveStream>& channels)
{
    QStringList ids;
    for (const LiveStream& c : channels)
        ids.append(c.id());
    return ids;
}

// Takes a length in minutes in place of an end, since these tests place programmes relative to the
// current time.
GuideProgramme programme(const QString& title, const QDateTime& start, int minutes)
{
    GuideProgramme p;
    p.title = title;
    p.description = QStringLiteral("About ") + title;
    p.start = start;
    p.end = start.addSecs(minutes * 60);
    return p;
}

} // namespace

// The server's routes are set once, while init() signs in and refills the guide and the reminders
// before each test, and cleanup() takes them down again. Tests build a GuideScreen from context(),
// wait with waitLoaded() and then act on it by calls or by keys. Those that open a card or a
// player also put the screen in a Navigator, since dialogs and further screens are shown through
// it.
class TestGuideScreen : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // Lives as long as the test object, so init() clears it before putting in programmes placed
    // around the new current time.
    MemoryGuide m_guide;
    std::unique_ptr<ReminderStore> m_reminders;
    // The real time at the start of the test, not a fixed one: the screen is given no clock here,
    // so the programmes have to lie around the actual present.
    QDateTime m_now;

    // Holds plain pointers into this fixture, so a context is good only between init() and
    // cleanup(). The navigator is not set here; a test that has one adds it before creating the
    // screen.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.guide = &m_guide;
        c.reminders = m_reminders.get();
        return c;
    }

    // The category is always "1", which matches 101 and 102, the two channels the tests save as
    // favourites or recents.
    LiveStream channel(const QString& id, const QString& name)
    {
        return LiveStream(id, name, QString(), QStringLiteral("1"), 0);
    }

    // Waits in the event loop until the pane has left its loading state and the grid has channels.
    // It needs a list that ends up non-empty, so it is called while All is chosen. On a timeout
    // the macros return from this helper only, and the calling test goes on with the failure
    // recorded.
    static void waitLoaded(GuideScreen& screen)
    {
        QTRY_VERIFY(screen.pane()->state() != AsyncView::State::Loading);
        QTRY_VERIFY(screen.pane()->state() != AsyncView::State::Loading && !screen.grid()->channels().isEmpty());
    }

private slots:
    // One route answers the whole player API and tells the calls apart by their "action"
    // parameter, as an Xtream server does. A call without an action is the account check, and an
    // action not listed here gets a 404.
    void initTestCase()
    {
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_live_categories")
                return TestHttpServer::Response::json(kCategories);
            if (action == "get_live_streams") {
                // Without a category the full list goes out, the hidden channel included, so
                // leaving it out is up to the app. Category 2 has its own answer; any other id
                // gets the two News channels.
                const QString category = r.queryValue("category_id");
                if (category.isEmpty())
                    return TestHttpServer::Response::json(kStreams);
                if (category == "2")
                    return TestHttpServer::Response::json(R"([{"stream_id":201,"name":"Sky Sports","category_id":"2"}])");
                return TestHttpServer::Response::json(
                    R"([{"stream_id":101,"name":"BBC News","category_id":"1"},{"stream_id":102,"name":"CNN","category_id":"1"}])");
            }
            return TestHttpServer::Response::withStatus(404);
        });
    }

    // Runs before each test. The sign-in comes first, then a fresh reminder store is loaded for
    // playlist "p1", the same id under which remindMeKeepsAReminder reads the reminders back.
    void init()
    {
        signIn(m_server.baseUrl(), {}, quickTimeouts());
        m_reminders = std::make_unique<ReminderStore>(&m_prefs);
        m_reminders->load(QStringLiteral("p1"));
        // Whole seconds, as a guide has them.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        m_now = now;
        m_guide.clear();
        // "Headlines" began 10 minutes ago and runs for 30, so it ends 20 minutes from now, just
        // where "Tonight" starts (1200 seconds). One step later therefore goes straight from one
        // to the other with no gap between.
        m_guide.setProgrammes(QStringLiteral("101"), {programme("Headlines", now.addSecs(-600), 30),
                                                     programme("Tonight", now.addSecs(1200), 60)});
        // On now from 30 minutes ago until an hour from now. Channel 201 gets no programmes at
        // all.
        m_guide.setProgrammes(QStringLiteral("102"), {programme("Debate", now.addSecs(-1800), 90)});
    }

    void cleanup()
    {
        // The store was given a pointer to m_prefs, so it is destroyed before the sign-in state is
        // reset.
        m_reminders.reset();
        reset();
    }

    // The choice is the id given to selectCategory(): "all" and "fav" are the fixed ones, anything
    // else is a category id from the server.
    void channelsOfEachChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("expected");
        // The adult category is hidden, as in Live.
        QTest::newRow("all") << "all" << QStringList{"101", "102", "201"};
        QTest::newRow("category") << "2" << QStringList{"201"};
        QTest::newRow("favorites") << "fav" << QStringList{"102"};
    }

    void channelsOfEachChoice()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, expected);
        // Saved before the screen is built, so Favorites has its channel from the start.
        m_state->toggleFavorite(SavedItem::live(channel("102", "CNN")));
        GuideScreen screen(context());
        screen.resize(1280, 720);
        screen.show();
        waitLoaded(screen);
        QStringList names;
        for (const Category& c : screen.categories())
            names.append(c.name());
        // categories() holds the visible categories alone; All and Favorites are added by the
        // chooser, as chooserNarrowsTheChannels shows.
        QCOMPARE(names, (QStringList{"News", "Sports"}));
        if (choice != QLatin1String("all")) {
            // The spy exists before the choice is made, so the signal is counted even if the
            // channels load within the call.
            QSignalSpy loaded(&screen, &GuideScreen::channelsLoaded);
            screen.selectCategory(choice);
            QTRY_VERIFY(loaded.count() > 0);
        }
        QTRY_COMPARE(idsOf(screen.grid()->channels()), expected);
    }

    // While the parental lock is closed, a locked channel and the channels of a locked category
    // are left out of the guide's list (All and Favorites); the PIN brings them back.
    void lockLeavesClosedChannelsOut_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QStringList>("closed");
        QTest::addColumn<QStringList>("opened");
        // Locking 102 takes out one channel, while locking category 1 takes out 101 and 102
        // together and leaves only 201.
        QTest::newRow("all, locked channel") << "all" << "channel" << QStringList{"101", "201"}
                                             << QStringList{"101", "102", "201"};
        QTest::newRow("all, locked category") << "all" << "category" << QStringList{"201"}
                                              << QStringList{"101", "102", "201"};
        // The only favourite is the locked channel, so the closed list is empty and the PIN brings
        // back exactly that one.
        QTest::newRow("favorites, locked channel") << "fav" << "channel" << QStringList{} << QStringList{"102"};
    }

    void lockLeavesClosedChannelsOut()
    {
        QFETCH(QString, choice);
        QFETCH(QString, lock);
        QFETCH(QStringList, closed);
        QFETCH(QStringList, opened);
        ParentalLock* parental = m_state->parentalLock();
        // The lock is set up in order: choose what is locked, set the PIN, then close it. The
        // screen is created after that, so its first load already meets a closed lock.
        if (lock == "channel")
            parental->setChannelLocked("102", true);
        else
            parental->setCategoryLocked("live", "1", true);
        QCOMPARE(parental->setPin(QString(), "1357"), ParentalLock::Result::Accepted);
        parental->close();
        m_state->toggleFavorite(SavedItem::live(channel("102", "CNN")));
        GuideScreen screen(context());
        screen.resize(1280, 720);
        screen.show();
        waitLoaded(screen);
        // Favorites is chosen only after waitLoaded(), because its list is empty while the lock is
        // closed and the wait needs at least one channel.
        if (choice != QLatin1String("all"))
            screen.selectCategory(choice);
        QTRY_COMPARE(idsOf(screen.grid()->channels()), closed);
        if (lock == "category") {
            // Choosing the closed category asks for the PIN (here left unanswered) first.
            screen.selectCategory("1");
            // With the PIN unanswered the choice does not take effect, so the screen stays on All.
            QCOMPARE(screen.selectedCategory(), QStringLiteral("all"));
        }
        // The PIN is given to the lock directly and nothing is called on the screen, so the
        // channels can come back only if the screen follows the lock itself.
        QCOMPARE(parental->enter("1357"), ParentalLock::Result::Accepted);
        QTRY_COMPARE(idsOf(screen.grid()->channels()), opened);
    }

    // The chooser is a panel inside the window offering All, Favorites and the visible
    // categories, the current one chosen and focused; a choice by keys narrows the grid and
    // gives the focus back to the chooser.
    void chooserNarrowsTheChannels()
    {
        GuideScreen screen(context());
        screen.resize(1280, 720);
        screen.show();
        // Keyboard focus is checked below, so the window has to be on the screen before the
        // chooser opens.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        RemoteKeys keys(&screen);
        waitLoaded(screen);
        screen.chooser()->activate();
        auto* menu = screen.findChild<SortMenu*>();
        QVERIFY(menu);
        // The menu must be an ordinary child widget and not a window of its own.
        QVERIFY(!menu->isWindow());
        QStringList texts;
        for (ChoiceTile* tile : menu->tiles())
            texts.append(tile->accessibleName());
        QCOMPARE(texts, (QStringList{"All", "Favorites", "News", "Sports"}));
        QTRY_COMPARE(QApplication::focusWidget(), menu->tile("all"));
        QSignalSpy loaded(&screen, &GuideScreen::channelsLoaded);
        // From All three steps down pass Favorites and News and end on Sports, whose id is "2".
        for (int i = 0; i < 3; ++i)
            uitest::key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), menu->tile("2"));
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(loaded.count() > 0);
        QCOMPARE(screen.selectedCategory(), QStringLiteral("2"));
        QCOMPARE(idsOf(screen.grid()->channels()), QStringList{"201"});
        // The menu is polled for because it may be deleted a little after the choice; only once it
        // is gone is the focus checked on the chooser.
        QTRY_VERIFY(!screen.findChild<SortMenu*>());
        QCOMPARE(QApplication::focusWidget(), screen.chooser());
    }

    // A chooser with more choices than the window holds scrolls: the panel stays inside the
    // window and the focused choice is always in sight, down to the last.
    void longChooserScrollsToTheFocus()
    {
        QWidget window;
        // 400 pixels are far too few for the 40 choices below, so the panel has to scroll.
        window.resize(900, 400);
        auto* anchor = new FocusTile(&window);
        anchor->setGeometry(20, 20, 200, 40);
        RemoteKeys keys(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList modes, labels;
        for (int i = 0; i < 40; ++i) {
            modes.append(QString::number(i));
            labels.append(QStringLiteral("Category %1").arg(i));
        }
        auto* menu = new SortMenu(&window, anchor, modes, labels, QStringLiteral("0"));
        menu->open();
        QVERIFY(window.rect().contains(menu->panel()->geometry()));
        QTRY_COMPARE(QApplication::focusWidget(), menu->tile("0"));
        // From choice 0 it takes 39 steps to reach choice 39, the last one and the furthest from
        // where the panel opened.
        for (int i = 0; i < 39; ++i)
            uitest::key(Qt::Key_Down);
        ChoiceTile* last = menu->tile("39");
        QCOMPARE(QApplication::focusWidget(), last);
        // The tile sits inside the scrolled content, so its rectangle is mapped to the panel
        // before the two are compared. The check is polled to give the scrolling time to finish.
        QTRY_VERIFY(menu->panel()->rect().contains(QRect(last->mapTo(menu->panel(), QPoint(0, 0)), last->size())));
        menu->close();
    }

    // It opens on the channel last watched, at the programme on now.
    void opensOnTheLastWatchedChannel()
    {
        // The order matters: CNN is added second and so is the most recent. It is row 1 of All,
        // which sets it apart from a screen that simply opens at the top.
        m_state->addRecent(SavedItem::live(channel("101", "BBC News")));
        m_state->addRecent(SavedItem::live(channel("102", "CNN")));
        GuideScreen screen(context());
        screen.resize(1280, 720);
        screen.show();
        waitLoaded(screen);
        QCOMPARE(screen.grid()->currentRow(), 1);
        QCOMPARE(screen.grid()->currentItem().programme.title, QStringLiteral("Debate"));
    }

    // The number typed counts from 1 and the cursor's row from 0, so 3 leads to row 2. A number
    // without a channel leaves the cursor on row 0 and shows a message in the chosen language.
    void typedNumberGoesToItsRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");          // where the cursor ends
        QTest::addColumn<QString>("message");  // what the entry says then
        // "All" (adult channels left out): BBC News 1, CNN 2, Sky Sports 3.
        QTest::newRow("en, found") << "en" << "3" << 2 << QString();
        QTest::newRow("ar, found") << "ar" << "2" << 1 << QString();
        QTest::newRow("en, missing") << "en" << "4" << 0 << QStringLiteral("No channel 4");
        QTest::newRow("ar, missing") << "ar" << "4" << 0 << QStringLiteral("لا توجد قناة برقم 4");
    }

    void typedNumberGoesToItsRow()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(int, row);
        QFETCH(QString, message);
        // The language is set before the screen is built, so the screen's texts are made in it.
        // The layout direction does not come with it in this test and is set by hand.
        m_settings->setLanguage(language);
        GuideScreen screen(context());
        screen.setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        screen.resize(1280, 720);
        screen.show();
        waitLoaded(screen);
        QCOMPARE(screen.grid()->currentRow(), 0);
        screen.grid()->setFocus();
        // Key_0 to Key_9 follow one another, so the digit's value added to Key_0 gives its key: 3
        // becomes Key_3.
        for (QChar digit : typed)
            QTest::keyClick(screen.grid(), Qt::Key(Qt::Key_0 + digit.digitValue()));
        // Return finishes the number at once, so the result can be compared without waiting for
        // the entry to time out.
        QTest::keyClick(screen.grid(), Qt::Key_Return);
        QCOMPARE(screen.grid()->currentRow(), row);
        QCOMPARE(screen.numberEntry()->shownText(), message);
        QVERIFY(!screen.findChild<QDialog*>());  // Enter took the number, it opened no card
    }

    // A new guide in place is shown without leaving the screen.
    void followsTheGuide()
    {
        GuideScreen screen(context());
        screen.resize(1280, 720);
        screen.show();
        waitLoaded(screen);
        QCOMPARE(screen.grid()->currentItem().programme.title, QStringLiteral("Headlines"));
        // Changing the programmes alone does not reach the screen, whose grid keeps the blocks it
        // has read; announceChange() is what makes it read again.
        m_guide.setProgrammes(QStringLiteral("101"), {programme("Breaking", m_now.addSecs(-60), 20)});
        m_guide.announceChange();
        // Compared without polling: the grid has to show the new guide by the time
        // announceChange() returns. "Breaking" began a minute ago and runs for 20, so it covers
        // the cursor's time.
        QCOMPARE(screen.grid()->currentItem().programme.title, QStringLiteral("Breaking"));
    }

    void cardActions_data()
    {
        QTest::addColumn<bool>("onNow");
        QTest::addColumn<bool>("gap");
        QTest::addColumn<bool>("reminded");
        // The actions are carried as int so that the lists can be stored and compared as
        // QList<int>.
        QTest::addColumn<QList<int>>("expected");
        using A = ProgrammeCard::Action;
        QTest::newRow("on now") << true << false << false << QList<int>{int(A::Watch), int(A::Close)};
        // Only a programme still to come can have a reminder. One on now and a stretch without a
        // programme offer just Watch and Close, and with a reminder kept, cancelling takes the
        // place of setting it.
        QTest::newRow("later") << false << false << false << QList<int>{int(A::Watch), int(A::Remind), int(A::Close)};
        QTest::newRow("later, reminded")
            << false << false << true << QList<int>{int(A::Watch), int(A::CancelReminder), int(A::Close)};
        QTest::newRow("no programme") << false << true << false << QList<int>{int(A::Watch), int(A::Close)};
    }

    void cardActions()
    {
        QFETCH(bool, onNow);
        QFETCH(bool, gap);
        QFETCH(bool, reminded);
        QFETCH(QList<int>, expected);
        ProgrammeCard::Subject subject;
        // Starts a minute ago to be on now, or ten minutes from now to be later; the comparison is
        // made against the m_now handed to actions().
        subject.programme = programme("P", onNow ? m_now.addSecs(-60) : m_now.addSecs(600), 30);
        subject.gap = gap;
        subject.channels = {channel("101", "BBC News")};
        subject.index = 0;
        QList<int> got;
        for (const ProgrammeCard::Action a : ProgrammeCard::actions(subject, m_now, true, reminded))
            got.append(int(a));
        QCOMPARE(got, expected);
    }

    // Enter on a programme opens its card; Watch plays the channel through the player, from
    // the guide's channel list, as Live plays it.
    void watchPlaysTheChannel_data() { uitest::addDirectionRows(); }
    void watchPlaysTheChannel()
    {
        QFETCH(int, direction);
        // Only borrowed: the factory hands the engine over to its caller and keeps this pointer
        // for the checks. It stays null until a playback session asks for an engine.
        FakeEngine* engine = nullptr;
        PlaybackSession::setDefaultEngineFactory([&engine](const EngineOptions&, bool) {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        });
        // The factory is shared by all sessions in the process and refers to a local variable, so
        // it has to be removed even when a check returns early. The guard is declared before the
        // window and so runs after the window is gone.
        auto restoreFactory = qScopeGuard([] { PlaybackSession::setDefaultEngineFactory({}); });
        QWidget window;
        window.setLayoutDirection(Qt::LayoutDirection(direction));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        RemoteKeys keys(&window);
        connect(&keys, &RemoteKeys::backRequested, navigator, [navigator] { navigator->handleBack(); });
        AppContext c = context();
        c.navigator = navigator;
        auto* screen = new GuideScreen(c);
        navigator->push(screen);
        window.resize(1280, 800);
        QVERIFY(uitest::showActive(window));
        waitLoaded(*screen);
        screen->grid()->setFocus();
        uitest::key(Qt::Key_Down); // CNN, "Debate" on now
        QCOMPARE(screen->grid()->currentItem().programme.title, QStringLiteral("Debate"));
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(navigator->dialogOpen());
        const auto buttons = navigator->dialogPanel()->findChildren<QPushButton*>();
        // One button more than the two actions cardActions expects for a programme on now; the
        // extra one is "Channel times", in second place.
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Watch"));
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("Channel times"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons.first()));
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<PlayerScreen*>(navigator->top()));
        // The engine is tested first because the player may be on top before its session has made
        // one.
        QTRY_VERIFY(engine && !engine->opens.isEmpty());
        // Only the path up to the dot after the stream id is compared, which leaves the file
        // extension open.
        QVERIFY2(engine->opens.last().url.contains(QStringLiteral("/live/user/pass/102.")),
                 qPrintable(engine->opens.last().url));
        auto* player = qobject_cast<PlayerScreen*>(navigator->top());
        // The player gets the whole All list and not just the chosen channel: three items with CNN
        // at index 1, so it can move on to the channels on either side.
        QCOMPARE(player->session()->items().size(), 3);
        QCOMPARE(player->session()->index(), 1);
    }

    // Remind me on a later programme keeps a reminder for the playlist (stored, so another
    // start finds it); on the same programme the card then offers to cancel it.
    void remindMeKeepsAReminder()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        RemoteKeys keys(&window);
        AppContext c = context();
        c.navigator = navigator;
        auto* screen = new GuideScreen(c);
        navigator->push(screen);
        window.resize(1280, 800);
        QVERIFY(uitest::showActive(window));
        waitLoaded(*screen);
        screen->grid()->setFocus();
        // Moves from "Headlines" to "Tonight", which starts 20 minutes from now and can therefore
        // have a reminder.
        uitest::key(Qt::Key_Right); // "Tonight" on BBC News, later
        QCOMPARE(screen->grid()->currentItem().programme.title, QStringLiteral("Tonight"));
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(navigator->dialogOpen());
        auto buttons = navigator->dialogPanel()->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 4);
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("Remind me"));
        // For a later programme the card opens with the focus on "Remind me", where one on now has
        // it on "Watch", so a single Return is enough to set the reminder.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons.at(1)));
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(m_reminders->reminders().size(), 1);
        const Reminder kept = m_reminders->reminders().first();
        QCOMPARE(kept.streamId(), QStringLiteral("101"));
        QCOMPARE(kept.title, QStringLiteral("Tonight"));
        QCOMPARE(kept.channel.name(), QStringLiteral("BBC News"));
        // A second store over the same preferences stands for another start of the app: it can
        // only know what the first one has written.
        ReminderStore again(&m_prefs);
        again.load(QStringLiteral("p1"));
        QCOMPARE(again.reminders(), m_reminders->reminders());

        // The next Return is meant for the grid, so the card has to be closed and the focus back
        // there before it is sent.
        QTRY_VERIFY(screen->grid()->hasFocus());
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(navigator->dialogOpen());
        // The card is a new one with its own buttons, so the list is fetched again and the earlier
        // pointers are not used any more.
        buttons = navigator->dialogPanel()->findChildren<QPushButton*>();
        QCOMPARE(buttons.at(1)->text(), QStringLiteral("Cancel reminder"));
        buttons.at(1)->click();
        QTRY_VERIFY(m_reminders->reminders().isEmpty());
    }

    // Channel times on a programme's card corrects that channel's guide times by keys: each
    // OK steps 15 minutes and keeps the dialog on the button pressed, "No correction" goes
    // back to none, Done closes and the grid gets the focus back.
    void channelTimesCorrectTheChannelByKeys()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* navigator = new Navigator(&window);
        column->addWidget(navigator);
        RemoteKeys keys(&window);
        AppContext c = context();
        c.navigator = navigator;
        auto* screen = new GuideScreen(c);
        navigator->push(screen);
        window.resize(1280, 800);
        QVERIFY(uitest::showActive(window));
        waitLoaded(*screen);
        screen->grid()->setFocus();
        uitest::key(Qt::Key_Down); // CNN, "Debate" on now
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(navigator->dialogOpen());
        const auto card = navigator->dialogPanel()->findChildren<QPushButton*>();
        QCOMPARE(card.at(1)->text(), QStringLiteral("Channel times"));
        // For a programme on now the card opens on "Watch", so the focus is moved before Return is
        // pressed.
        card.at(1)->setFocus();
        uitest::key(Qt::Key_Return);
        // Looks the buttons up anew at each call, because the set changes with the correction and
        // pointers from before may be stale. Without a panel it gives an empty list, so it can be
        // polled while one dialog makes way for the next.
        const auto buttonTexts = [navigator] {
            QStringList texts;
            if (navigator->dialogPanel())
                for (QPushButton* b : navigator->dialogPanel()->findChildren<QPushButton*>())
                    texts.append(b->text());
            return texts;
        };
        // The correction is still 0, so there is no button to remove it; "No correction" shows up
        // only after the first step.
        QTRY_COMPARE(buttonTexts(), (QStringList{"15 min earlier", "15 min later", "Done"}));
        // Later twice, from the button the dialog keeps focused.
        auto later = navigator->dialogPanel()->findChildren<QPushButton*>().at(1);
        later->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(m_guide.channelOffsetMinutes("102"), 15);
        QTRY_COMPARE(buttonTexts(), (QStringList{"15 min earlier", "15 min later", "No correction", "Done"}));
        // Read through the "text" property, which a button has, so the focused widget needs no
        // cast. The dialog's buttons have changed, and the focus has to be on the one with the
        // same label.
        QTRY_COMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("15 min later"));
        // Sent without setting the focus again: a second step to 30 shows that the focus stayed
        // where it was.
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(m_guide.channelOffsetMinutes("102"), 30);
        QTRY_VERIFY(navigator->dialogOpen());
        QTRY_COMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("15 min later"));
        // The other channels keep their times.
        QCOMPARE(m_guide.channelOffsetMinutes("101"), 0);
        // No correction, then Done.
        QPushButton* reset = navigator->dialogPanel()->findChildren<QPushButton*>().at(2);
        // With a correction in place this button sits at index 2, between the two steps and
        // "Done".
        QCOMPARE(reset->text(), QStringLiteral("No correction"));
        reset->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(m_guide.channelOffsetMinutes("102"), 0);
        QTRY_COMPARE(buttonTexts(), (QStringList{"15 min earlier", "15 min later", "Done"}));
        // A step earlier from 0 gives -15, so corrections go below zero as well as above.
        navigator->dialogPanel()->findChildren<QPushButton*>().at(0)->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE(m_guide.channelOffsetMinutes("102"), -15);
        QTRY_VERIFY(navigator->dialogOpen());
        // Done is last whether or not "No correction" is there, so it is found by position from
        // the end.
        navigator->dialogPanel()->findChildren<QPushButton*>().last()->setFocus();
        uitest::key(Qt::Key_Return);
        QTRY_VERIFY(!navigator->dialogOpen());
        QTRY_VERIFY(screen->grid()->hasFocus());
    }
};

// As with any Q_OBJECT class declared in a source file, the .moc include has to come after the
// class.
QTEST_MAIN(TestGuideScreen)
#include "tst_guide_screen.moc"
