// The channel list over the picture with the categories to step through, against a fake
// engine: Left and Right (mirrored right to left) step through the categories round the ends
// with the name at the top, the picture playing on; Enter on another category's channel plays
// it and makes that category the play list (zapping moves within it); the list opens again on
// the category and channel that play; a closed category asks for the PIN first.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "play_items.h"

#include "screens/navigator.h"
#include "screens/player/channel_categories.h"
#include "screens/player/channel_list_panel.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace testplay;

namespace {

// Sends the press and the release straight to the target, whether or not it has the focus. Both
// are handled before this returns, so what a key does directly can be compared on the next line;
// what comes through a coroutine or the event loop still needs a QTRY macro.
void press(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Gives consecutive channel numbers: channelsFrom(100, 4) is 100, 101, 102 and 103.
QList<PlayItem> channelsFrom(int first, int count)
{
    QList<PlayItem> items;
    for (int i = 0; i < count; ++i)
        items.append(channel(first + i));
    return items;
}

// Five categories, the player opened on "news" (channels 1..20); "sport" holds 100..103 and
// channel 7; "adult" is closed by the lock; Recently watched is empty.
class FakeCategories : public ChannelCategories
{
public:
    // The order here is the order of stepping, and the test rows count on it. From News one step
    // forward is Sport and two are Late; one step back is All, three are Recently watched, and a
    // fourth goes round the start to Late.
    QList<Entry> entries() const override
    {
        return {{QStringLiteral("recent"), QStringLiteral("Recently watched")},
                {QStringLiteral("fav"), QStringLiteral("Favorites")},
                {QStringLiteral("all"), QStringLiteral("All")},
                {QStringLiteral("news"), QStringLiteral("News")},
                {QStringLiteral("sport"), QStringLiteral("Sport")},
                {QStringLiteral("adult"), QStringLiteral("Late")}};
    }
    QString initial() const override { return QStringLiteral("news"); }
    // Late is closed until unlock() succeeds or a test sets opened beforehand.
    bool guarded(const QString& id) const override { return id == QStringLiteral("adult") && !opened; }
    QCoro::Task<bool> unlock() override
    {
        ++pinAsked;
        // Once open the lock stays open: a later call returns true even with pinAnswer false.
        opened = opened || pinAnswer;
        co_return opened;
    }
    // Answers by id without suspending. The Recently watched id has no branch, so it falls through
    // to the empty list at the end, as an unknown id does.
    QCoro::Task<QList<PlayItem>> items(QString id) override
    {
        if (id == QStringLiteral("news"))
            co_return channels(20);
        // Channel 7 is also in News, so after playing it from Sport the next zap tells which of
        // the two categories is the play list.
        if (id == QStringLiteral("sport"))
            co_return channelsFrom(100, 4) << channel(7);
        if (id == QStringLiteral("fav"))
            co_return channelsFrom(200, 2);
        // All begins with the same twenty channels as News, so the playing channel 6 is found here
        // too and takes the cursor.
        if (id == QStringLiteral("all"))
            co_return channels(20) << channelsFrom(100, 4);
        if (id == QStringLiteral("adult"))
            co_return channelsFrom(300, 3);
        co_return QList<PlayItem>();
    }

    bool pinAnswer = false;
    bool opened = false;
    int pinAsked = 0;
};

}  // namespace

class TestChannelListCategories : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, so no row sees the lock, the play
    // list or the recents of the one before.
    void init();
    void cleanup();

    void sidewaysStepsThroughTheCategories_data();
    void sidewaysStepsThroughTheCategories();
    void enterOnAnotherCategoryMakesItThePlayList_data();
    void enterOnAnotherCategoryMakesItThePlayList();
    void reopensOnThePlayingCategory();
    void closedCategoryAsksForThePin_data();
    void closedCategoryAsksForThePin();

private:
    PlayerScreen* open(Qt::LayoutDirection direction);
    ChannelListPanel* openList();

    // The settings and the state are given raw pointers into these, so they have to outlive both.
    // cleanup() resets those two and leaves these for the next init() to replace.
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Navigator> m_navigator;
    std::shared_ptr<FakeCategories> m_categories;
    QPointer<PlayerScreen> m_screen;
};

void TestChannelListCategories::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_creds = std::make_unique<MemoryCredentialStore>();
    m_device = std::make_unique<FakeDeviceInfo>(QStringLiteral("machine"));
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_settings->setLanguage(QStringLiteral("en"));
    m_state = std::make_unique<AppState>(m_prefs.get(), m_creds.get(), m_device.get());
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("http://tv.example:8080"),
                                     QStringLiteral("u"), QStringLiteral("p")));
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1280, 720);
    m_navigator->push(new QWidget);
    m_navigator->show();
    m_navigator->activateWindow();
    // Qt gives widgets the keyboard focus in an active window, and the tests compare hasFocus()
    // and send keys to the focus widget.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    m_categories = std::make_shared<FakeCategories>();
}

void TestChannelListCategories::cleanup()
{
    // The screen goes first, while the navigator, state and settings it was given are still alive.
    delete m_screen.data();
    m_navigator.reset();
    m_state.reset();
    m_settings.reset();
    m_categories.reset();
    // With the player deleted the value must be back at zero; a player that left its mark there
    // fails here and not in some later test.
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
}

PlayerScreen* TestChannelListCategories::open(Qt::LayoutDirection direction)
{
    // Set before the player is pushed, so that the player and its list inherit the direction from
    // the start.
    m_navigator->setLayoutDirection(direction);
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    PlayerScreen::Options options;
    options.timings = fastTimings();
    // This is what makes the casts of engine() to FakeEngine in the tests valid.
    options.engineFactory = [](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); };
    // Shared with the fixture: a test can change the PIN's answer and read the count while the
    // player uses the same object.
    options.categories = m_categories;
    // Channel 6 of News.
    m_screen = new PlayerScreen(context, channels(20), 5, true, std::nullopt, options);
    m_navigator->push(m_screen);
    // The engine may be made some time after the push, and the tests go on to read its list of
    // opens.
    QTest::qWaitFor([this] { return m_screen->session()->engine() != nullptr; });
    m_screen->hideOverlay();
    m_screen->setFocus();
    return m_screen;
}

// Gives null when the list did not open, for the caller to check. An opened list is the same panel
// on later calls, and the tests go on using the pointer from the first one.
ChannelListPanel* TestChannelListCategories::openList()
{
    // Enter opens the list with the overlay hidden (a zap shows it).
    m_screen->hideOverlay();
    m_screen->setFocus();
    press(m_screen, Qt::Key_Return);
    ChannelListPanel* list = m_screen->channelList();
    return list->isOpen() ? list : nullptr;
}

void TestChannelListCategories::sidewaysStepsThroughTheCategories_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("lockOpen");  // the PIN entered before
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("shown");  // the category's name at the top
    QTest::addColumn<QString>("cursorOn");  // the channel under the cursor, or empty for none

    // The rows are written in terms of forward and back, so both directions share the expected
    // results and differ in the keys alone.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool ltr = direction == Qt::LeftToRight;
        const char* side = ltr ? "ltr" : "rtl";
        // The key towards the end side, and the one towards the start side.
        const int forward = ltr ? Qt::Key_Right : Qt::Key_Left;
        const int back = ltr ? Qt::Key_Left : Qt::Key_Right;
        QTest::addRow("%s, opened on the playing category", side) << direction << false << QList<int>{} << "News" << "6";
        QTest::addRow("%s, forward to the next", side) << direction << false << QList<int>{forward} << "Sport" << "100";
        QTest::addRow("%s, back to the previous, on the playing channel", side)
            << direction << false << QList<int>{back} << "All" << "6";
        // The fake's pinAnswer is false: the first key shows Sport, the second asks for the PIN,
        // is refused and leaves Sport with its cursor on the first channel.
        QTest::addRow("%s, the closed one stays shut without the PIN", side)
            << direction << false << QList<int>{forward, forward} << "Sport" << "100";
        // Down moves the cursor to 7 in All; stepping to News puts it on the playing 6 again, so
        // the cursor follows what plays and is not carried over.
        QTest::addRow("%s, back and forth returns to the playing channel", side)
            << direction << false << QList<int>{back, Qt::Key_Down, forward} << "News" << "6";
        // Through All and Favorites to Recently watched, which holds no channels and so has no
        // cursor to check.
        QTest::addRow("%s, an empty category", side)
            << direction << false << QList<int>{back, back, back} << "Recently watched" << "";
        // Recently watched is reached with the third key, and the fourth goes round to Late.
        // Channel 6 is not in Late, so the cursor is on its first channel, 300.
        QTest::addRow("%s, round the start", side)
            << direction << true << QList<int>{back, back, back, back} << "Late" << "300";
        QTest::addRow("%s, round the end", side)
            << direction << true << QList<int>{forward, forward, forward} << "Recently watched" << "";
        QTest::addRow("%s, down in another category", side)
            << direction << false << QList<int>{forward, Qt::Key_Down, Qt::Key_Down} << "Sport" << "102";
    }
}

void TestChannelListCategories::sidewaysStepsThroughTheCategories()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, lockOpen);
    QFETCH(QList<int>, keys);
    QFETCH(QString, shown);
    QFETCH(QString, cursorOn);
    m_categories->opened = lockOpen;
    PlayerScreen* screen = open(direction);
    const QString playingUrl = screen->session()->item().url;
    const int opens = int(static_cast<FakeEngine*>(screen->session()->engine())->opens.size());
    ChannelListPanel* list = openList();
    QVERIFY(list);
    for (int key : keys) {
        // The key goes to whatever holds the focus, so a category change that lost the focus would
        // break the walk.
        press(QApplication::focusWidget(), key);
        QTRY_VERIFY(!list->loading());
    }
    QVERIFY(list->isOpen());
    QVERIFY(list->hasFocus());
    QCOMPARE(list->categoryName(), shown);
    const QList<PlayItem>& rows = list->rows();
    if (cursorOn.isEmpty()) {
        QVERIFY(rows.isEmpty());
    } else {
        QVERIFY(list->cursor() >= 0 && list->cursor() < rows.size());
        QCOMPARE(rows.at(list->cursor()).number, cursorOn);
    }
    // Browsing plays nothing else and keeps the play list.
    QCOMPARE(screen->session()->item().url, playingUrl);
    QCOMPARE(int(static_cast<FakeEngine*>(screen->session()->engine())->opens.size()), opens);
    QCOMPARE(screen->session()->items().size(), 20);
}

void TestChannelListCategories::enterOnAnotherCategoryMakesItThePlayList_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<int>("zap");          // the key pressed on the player after
    QTest::addColumn<QString>("zappedTo");  // the channel number it reaches
    // Enter will have played 101, the second of Sport's 100, 101, 102, 103 and 7. Down takes the
    // next, 102; Up and Channel Up take the one before, 100. The casts match the column's int
    // type, which Qt Test checks.
    QTest::newRow("ltr, Down") << Qt::LeftToRight << int(Qt::Key_Down) << "102";
    QTest::newRow("ltr, Channel -") << Qt::LeftToRight << int(Qt::Key_ChannelUp) << "100";
    QTest::newRow("rtl, Down") << Qt::RightToLeft << int(Qt::Key_Down) << "102";
    QTest::newRow("rtl, Up") << Qt::RightToLeft << int(Qt::Key_Up) << "100";
}

void TestChannelListCategories::enterOnAnotherCategoryMakesItThePlayList()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(int, zap);
    QFETCH(QString, zappedTo);
    PlayerScreen* screen = open(direction);
    ChannelListPanel* list = openList();
    QVERIFY(list);
    // Connected after the player has opened with News, so the one signal expected below is the
    // change made by Enter.
    QSignalSpy listChanged(screen->session(), &PlaybackSession::playListChanged);
    press(list, direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left);
    QTRY_VERIFY(!list->loading());
    press(list, Qt::Key_Down);
    press(list, Qt::Key_Return);
    QVERIFY(!list->isOpen());
    QVERIFY(screen->hasFocus());
    QCOMPARE(listChanged.size(), 1);
    // The whole of Sport is the play list, its four channels and 7, not just the one chosen.
    QCOMPARE(screen->session()->items().size(), 5);
    QCOMPARE(screen->session()->item().number, QStringLiteral("101"));
    QCOMPARE(static_cast<FakeEngine*>(screen->session()->engine())->opens.last().url, channel(101).url);
    QCOMPARE(m_state->recents().first().id(), QStringLiteral("101"));
    press(screen, zap);
    QCOMPARE(screen->session()->item().number, zappedTo);
}

void TestChannelListCategories::reopensOnThePlayingCategory()
{
    PlayerScreen* screen = open(Qt::LeftToRight);
    ChannelListPanel* list = openList();
    QVERIFY(list);
    // Browsing Sport and leaving it by Escape: the next opening is on News at channel 6.
    press(list, Qt::Key_Right);
    QTRY_VERIFY(!list->loading());
    press(list, Qt::Key_Escape);
    QVERIFY(!list->isOpen());
    QVERIFY(openList());
    QCOMPARE(list->categoryName(), QStringLiteral("News"));
    QCOMPARE(list->rows().at(list->cursor()).number, QStringLiteral("6"));
    // Channel 7 played from Sport: Sport is the playing category, the cursor on channel 7.
    press(list, Qt::Key_Right);
    QTRY_VERIFY(!list->loading());
    press(list, Qt::Key_End);
    press(list, Qt::Key_Return);
    QCOMPARE(screen->session()->item().number, QStringLiteral("7"));
    press(screen, Qt::Key_Down);  // round Sport's end to its first channel
    QCOMPARE(screen->session()->item().number, QStringLiteral("100"));
    QVERIFY(openList());
    QCOMPARE(list->categoryName(), QStringLiteral("Sport"));
    QCOMPARE(list->playingCategory(), list->category());
    QCOMPARE(list->cursor(), 0);
    // Back to News from there: the channel it left is not in it, the cursor on the first.
    press(list, Qt::Key_Left);
    QTRY_VERIFY(!list->loading());
    QCOMPARE(list->categoryName(), QStringLiteral("News"));
    QCOMPARE(list->cursor(), 0);
}

void TestChannelListCategories::closedCategoryAsksForThePin_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("answer");  // the PIN entered right
    QTest::newRow("ltr, PIN right") << Qt::LeftToRight << true;
    QTest::newRow("ltr, PIN refused") << Qt::LeftToRight << false;
    QTest::newRow("rtl, PIN right") << Qt::RightToLeft << true;
    QTest::newRow("rtl, PIN refused") << Qt::RightToLeft << false;
}

void TestChannelListCategories::closedCategoryAsksForThePin()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, answer);
    m_categories->pinAnswer = answer;
    open(direction);
    ChannelListPanel* list = openList();
    QVERIFY(list);
    const int forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
    press(list, forward);
    QTRY_VERIFY(!list->loading());
    press(list, forward);  // Sport to Late
    // Stepping onto Sport, which is not guarded, must not have asked; the one question belongs to
    // the step to Late.
    QTRY_COMPARE(m_categories->pinAsked, 1);
    QTRY_VERIFY(!list->loading());
    // A refused PIN leaves the list on the category it came from, not on an empty Late.
    QCOMPARE(list->categoryName(), answer ? QStringLiteral("Late") : QStringLiteral("Sport"));
    QVERIFY(list->hasFocus());
    if (answer)
        QCOMPARE(list->rows().size(), 3);
}

QTEST_MAIN(TestChannelListCategories)
#include "tst_channel_list_categories.moc"
