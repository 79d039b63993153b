// Typed channel numbers and the last-channel key: the number entry on its own (digits from
// the keyboard row, the keypad and Arabic-Indic digits, up to four, the pause, Enter,
// Backspace and Escape, the missing-number text in both languages and its side), and in the
// player against a fake engine: a typed number lands on its channel, a missing one says so
// and stays, the recall key and Backspace go back and forth between the last two channels;
// the channel list over the picture: its keys, the programmes it shows from the stored guide
// and the switch it makes.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "memory_guide.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "play_items.h"

#include "screens/navigator.h"
#include "screens/player/channel_list_panel.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "l10n.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"
#include "widgets/input/number_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace testplay;

namespace {

struct Key
{
    int code;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

void press(QWidget* target, const Key& key)
{
    QKeyEvent event(QEvent::KeyPress, key.code, key.modifiers, key.text);
    QApplication::sendEvent(target, &event);
    QKeyEvent release(QEvent::KeyRelease, key.code, key.modifiers, key.text);
    QApplication::sendEvent(target, &release);
}

// A press handed to the entry as its owner does; whether it used it.
bool offer(NumberEntry& entry, const Key& key)
{
    QKeyEvent event(QEvent::KeyPress, key.code, key.modifiers, key.text);
    return entry.handleKey(&event);
}

}  // namespace

Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(QList<Key>)

class TestChannelKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryKeys_data();
    void entryKeys();
    void entryLeavesOtherKeys();
    void missingNumberInBothLanguages_data();
    void missingNumberInBothLanguages();

    void playerGoesToTypedNumber_data();
    void playerGoesToTypedNumber();
    void playerRecallSwitchesBack_data();
    void playerRecallSwitchesBack();
    void moviesTakeNoNumbers();

    void channelListMoves_data();
    void channelListMoves();
    void channelListShowsTheStoredGuide();
    void channelListOnlyForLiveWithTheOverlayHidden();

    void zapShowsNowAndNext_data();
    void zapShowsNowAndNext();

private:
    PlayerScreen* open(QList<PlayItem> items, int index, bool live);

    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Navigator> m_navigator;
    QPointer<PlayerScreen> m_screen;
    MemoryGuide m_guide;
};

void TestChannelKeys::init()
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
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

void TestChannelKeys::cleanup()
{
    delete m_screen.data();
    m_navigator.reset();
    m_state.reset();
    m_settings.reset();
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
}

PlayerScreen* TestChannelKeys::open(QList<PlayItem> items, int index, bool live)
{
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    context.guide = &m_guide;
    PlayerScreen::Options options;
    options.timings = fastTimings();
    options.timings.numberPause = 60ms;
    options.engineFactory = [](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); };
    m_screen = new PlayerScreen(context, std::move(items), index, live, std::nullopt, options);
    m_navigator->push(m_screen);
    QTest::qWaitFor([this] { return m_screen->session()->engine() != nullptr; });
    m_screen->hideOverlay();
    m_screen->setFocus();
    return m_screen;
}

// ---------------------------------------------------------------------------------------
// The entry on its own

void TestChannelKeys::entryKeys_data()
{
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QString>("shown");  // while typing, before the number is taken
    QTest::addColumn<bool>("waitForPause");
    QTest::addColumn<int>("entered");  // -1: none

    const Key enter{Qt::Key_Return};
    QTest::newRow("one digit, pause") << QList<Key>{{Qt::Key_7}} << "7" << true << 7;
    QTest::newRow("two digits, Enter") << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, enter} << "12" << false << 12;
    QTest::newRow("four digits, pause") << QList<Key>{{Qt::Key_1}, {Qt::Key_0}, {Qt::Key_0}, {Qt::Key_4}} << "1004"
                                        << true << 1004;
    QTest::newRow("a fifth digit starts anew")
        << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}, {Qt::Key_4}, {Qt::Key_5}} << "5" << true << 5;
    QTest::newRow("leading zero") << QList<Key>{{Qt::Key_0}, {Qt::Key_9}, enter} << "09" << false << 9;
    QTest::newRow("keypad") << QList<Key>{{Qt::Key_4, Qt::KeypadModifier}, {Qt::Key_2, Qt::KeypadModifier}} << "42"
                            << true << 42;
    QTest::newRow("Arabic-Indic digits")
        << QList<Key>{{0x0663, Qt::NoModifier, QStringLiteral("٣")}, {0x0661, Qt::NoModifier, QStringLiteral("١")}}
        << "31" << true << 31;
    QTest::newRow("Backspace takes back a digit")
        << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Backspace}} << "1" << true << 1;
    QTest::newRow("Backspace on the last digit drops it")
        << QList<Key>{{Qt::Key_3}, {Qt::Key_Backspace}} << "" << true << -1;
    QTest::newRow("Escape drops the entry") << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Escape}} << "" << true << -1;
}

void TestChannelKeys::entryKeys()
{
    QFETCH(QList<Key>, keys);
    QFETCH(QString, shown);
    QFETCH(bool, waitForPause);
    QFETCH(int, entered);

    QWidget host;
    host.resize(800, 450);
    host.show();
    NumberEntry entry(&host);
    entry.setPause(40ms);
    QSignalSpy numbers(&entry, &NumberEntry::numberEntered);
    for (const Key& key : keys)
        QVERIFY(offer(entry, key));
    if (!keys.isEmpty() && keys.last().code != Qt::Key_Return)
        QCOMPARE(entry.shownText(), shown);
    if (waitForPause && entered >= 0)
        QVERIFY(numbers.wait(2000));
    else if (entered < 0)
        QVERIFY(!numbers.wait(200));  // longer than the pause: nothing comes
    QCOMPARE(numbers.size(), entered >= 0 ? 1 : 0);
    if (entered >= 0)
        QCOMPARE(numbers.first().first().toInt(), entered);
    QVERIFY(!entry.typing());
    QVERIFY(entry.shownText().isEmpty());
}

void TestChannelKeys::entryLeavesOtherKeys()
{
    QWidget host;
    NumberEntry entry(&host);
    // Without an entry open, only digits start one.
    for (int key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Up, Qt::Key_A})
        QVERIFY2(!offer(entry, {key}), qPrintable(QString::number(key)));
    // Digits with a command modifier are shortcuts, not numbers.
    QVERIFY(!offer(entry, {Qt::Key_1, Qt::ControlModifier}));
    QVERIFY(!entry.typing());
    // While typing, the arrows stay the screen's.
    QVERIFY(offer(entry, {Qt::Key_1}));
    QVERIFY(!offer(entry, {Qt::Key_Down}));
    QCOMPARE(entry.typed(), QStringLiteral("1"));
}

void TestChannelKeys::missingNumberInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("en") << "en" << QStringLiteral("No channel 87");
    QTest::newRow("ar") << "ar" << QStringLiteral("لا توجد قناة برقم 87");
}

void TestChannelKeys::missingNumberInBothLanguages()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QWidget host;
    host.setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    host.resize(800, 450);
    host.show();
    NumberEntry entry(&host);
    entry.setLanguage(language);
    entry.showMissing(87);
    QCOMPARE(entry.shownText(), text);
    // At the top end corner: the right in English, the left in Arabic.
    if (language == QStringLiteral("ar"))
        QVERIFY(entry.geometry().right() < host.width() / 2);
    else
        QVERIFY(entry.geometry().left() > host.width() / 2);
    QVERIFY(entry.geometry().top() < host.height() / 4);
    // A digit after it starts a new entry.
    QVERIFY(offer(entry, {Qt::Key_5}));
    QCOMPARE(entry.shownText(), QStringLiteral("5"));
}

// ---------------------------------------------------------------------------------------
// In the player

void TestChannelKeys::playerGoesToTypedNumber_data()
{
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("index");      // where the session ends
    QTest::addColumn<QString>("shown");  // what the entry shows then

    QTest::newRow("number and pause") << QList<Key>{{Qt::Key_4}} << 3 << QString();
    QTest::newRow("number and Enter") << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Return}} << 11 << QString();
    QTest::newRow("the current one") << QList<Key>{{Qt::Key_1}, {Qt::Key_Return}} << 0 << QString();
    QTest::newRow("missing number") << QList<Key>{{Qt::Key_9}, {Qt::Key_9}, {Qt::Key_Return}} << 0
                                    << QStringLiteral("No channel 99");
    QTest::newRow("zero is no channel") << QList<Key>{{Qt::Key_0}, {Qt::Key_Return}} << 0
                                        << QStringLiteral("No channel 0");
}

void TestChannelKeys::playerGoesToTypedNumber()
{
    QFETCH(QList<Key>, keys);
    QFETCH(int, index);
    QFETCH(QString, shown);
    PlayerScreen* screen = open(channels(20), 0, true);
    for (const Key& key : keys)
        press(screen, key);
    if (keys.last().code != Qt::Key_Return)
        QTRY_VERIFY(!screen->numberEntry()->typing());
    QCOMPARE(screen->session()->index(), index);
    QCOMPARE(screen->numberEntry()->shownText(), shown);
    // A number typed never zapped on the way (the digits are not Up or Down).
    QCOMPARE(screen->session()->previousIndex(), index == 0 ? -1 : 0);
}

void TestChannelKeys::playerRecallSwitchesBack_data()
{
    QTest::addColumn<Key>("recall");
    QTest::newRow("Backspace") << Key{Qt::Key_Backspace};
    QTest::newRow("the remote's recall key") << Key{Qt::Key_LastNumberRedial};
}

void TestChannelKeys::playerRecallSwitchesBack()
{
    QFETCH(Key, recall);
    PlayerScreen* screen = open(channels(20), 2, true);
    // Nothing played before: the key changes nothing.
    press(screen, recall);
    QCOMPARE(screen->session()->index(), 2);

    press(screen, {Qt::Key_1});
    press(screen, {Qt::Key_5});
    press(screen, {Qt::Key_Return});
    QCOMPARE(screen->session()->index(), 14);
    press(screen, recall);
    QCOMPARE(screen->session()->index(), 2);
    press(screen, recall);
    QCOMPARE(screen->session()->index(), 14);
    // A zap is a switch too: recall goes back to where it started.
    press(screen, {Qt::Key_Down});
    QCOMPARE(screen->session()->index(), 15);
    press(screen, recall);
    QCOMPARE(screen->session()->index(), 14);
    // While a number is typed, Backspace edits it instead.
    press(screen, {Qt::Key_3});
    press(screen, {Qt::Key_Backspace});
    QCOMPARE(screen->session()->index(), 14);
    QVERIFY(!screen->numberEntry()->typing());
}

void TestChannelKeys::moviesTakeNoNumbers()
{
    PlayerScreen* screen = open(movies(3), 0, false);
    press(screen, {Qt::Key_2});
    QVERIFY(!screen->numberEntry()->typing());
    press(screen, {Qt::Key_Backspace});
    QCOMPARE(screen->session()->index(), 0);
}

// ---------------------------------------------------------------------------------------
// The channel list in the player

void TestChannelKeys::channelListMoves_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("cursor");  // where the cursor is before the last key
    QTest::addColumn<int>("index");   // the session's item at the end
    QTest::addColumn<bool>("stillOpen");  // the list open at the end

    // Opened on channel 6 (index 5) of 20.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const char* side = direction == Qt::LeftToRight ? "ltr" : "rtl";
        const Key enter{Qt::Key_Return};
        QTest::addRow("%s, down twice and Enter", side)
            << direction << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}, enter} << 7 << 7 << false;
        QTest::addRow("%s, up and Escape", side)
            << direction << QList<Key>{{Qt::Key_Up}, {Qt::Key_Escape}} << 4 << 5 << false;
        QTest::addRow("%s, sideways keeps the cursor", side)
            << direction << QList<Key>{{Qt::Key_Left}, {Qt::Key_Right}, {Qt::Key_Down}} << 5 << 5 << true;
        QTest::addRow("%s, round the top", side)
            << direction << QList<Key>{{Qt::Key_Home}, {Qt::Key_Up}, enter} << 19 << 19 << false;
        QTest::addRow("%s, a page down", side)
            << direction << QList<Key>{{Qt::Key_PageDown}, {Qt::Key_Select}} << -1 << -1 << false;
        QTest::addRow("%s, Enter on the playing channel", side)
            << direction << QList<Key>{enter} << 5 << 5 << false;
    }
}

void TestChannelKeys::channelListMoves()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QList<Key>, keys);
    QFETCH(int, cursor);
    QFETCH(int, index);
    QFETCH(bool, stillOpen);
    m_navigator->setLayoutDirection(direction);
    PlayerScreen* screen = open(channels(20), 5, true);
    ChannelListPanel* list = screen->channelList();
    QVERIFY(!list->isOpen());
    press(screen, {Qt::Key_Return});
    QVERIFY(list->isOpen());
    QVERIFY(list->hasFocus());
    QCOMPARE(list->cursor(), 5);
    // At the start edge, over the picture, which plays on.
    if (direction == Qt::RightToLeft)
        QCOMPARE(list->geometry().right(), screen->width() - 1);
    else
        QCOMPARE(list->geometry().left(), 0);
    const int page = list->rowsInSight();
    if (cursor < 0) {
        cursor = qMin(19, 5 + page);
        index = cursor;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i == keys.size() - 1)
            QCOMPARE(list->cursor(), cursor);
        press(QApplication::focusWidget(), keys.at(i));
    }
    QCOMPARE(screen->session()->index(), index);
    QCOMPARE(list->isOpen(), stillOpen);
    if (!stillOpen) {
        QVERIFY(screen->hasFocus());
        QVERIFY(screen->isVisible());
    }
    QVERIFY(!screen->session()->disposed());
}

void TestChannelKeys::channelListShowsTheStoredGuide()
{
    QList<PlayItem> items = channels(3);
    for (PlayItem& item : items)
        item.epgId = item.saved->id();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    GuideProgramme on;
    on.title = QStringLiteral("Evening News");
    on.start = now.addSecs(-600);
    on.end = now.addSecs(1200);
    GuideProgramme next;
    next.title = QStringLiteral("Weather");
    next.start = on.end;
    next.end = on.end.addSecs(600);
    m_guide.setProgrammes(QStringLiteral("2"), {on, next});
    PlayerScreen* screen = open(items, 0, true);
    screen->openChannelList();
    ChannelListPanel* list = screen->channelList();
    // The guide has channel 2: its programme now and next; the others show none.
    const QList<EpgEntry> programmes = list->programmesOf(1);
    QCOMPARE(programmes.size(), 2);
    QCOMPARE(programmes.at(0).title(), QStringLiteral("Evening News"));
    QVERIFY(programmes.at(0).isNow());
    QCOMPARE(programmes.at(1).title(), QStringLiteral("Weather"));
    QVERIFY(list->programmesOf(0).isEmpty());
    QVERIFY(list->programmesOf(7).isEmpty());  // no such row
    // The guide is read once per channel while the list is open, however often it paints.
    list->grab();
    m_guide.resetReads();
    list->grab();
    list->setCursor(2);
    list->grab();
    QCOMPARE(m_guide.programmeReads(), 0);
}

void TestChannelKeys::channelListOnlyForLiveWithTheOverlayHidden()
{
    PlayerScreen* screen = open(channels(5), 0, true);
    screen->showOverlay();
    press(screen, {Qt::Key_Return});
    QVERIFY(!screen->channelList()->isOpen());  // Enter reached the overlay's controls
    cleanup();
    init();
    PlayerScreen* movie = open(movies(2), 0, false);
    press(movie, {Qt::Key_Return});
    QVERIFY(!movie->channelList()->isOpen());
    // Back closes an open list before anything else.
    cleanup();
    init();
    PlayerScreen* live = open(channels(5), 0, true);
    live->openChannelList();
    QVERIFY(live->handleBack());
    QVERIFY(!live->channelList()->isOpen());
}

// ---------------------------------------------------------------------------------------
// Zapping with the overlay: the channel reached shows its programme now with its times and
// the next one with its start, from the stored guide; a channel it lacks shows neither.

void TestChannelKeys::zapShowsNowAndNext_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::newRow("english, down") << QStringLiteral("en") << 0 << int(Qt::Key_Down);
    QTest::newRow("english, up") << QStringLiteral("en") << 2 << int(Qt::Key_Up);
    QTest::newRow("arabic, down") << QStringLiteral("ar") << 0 << int(Qt::Key_Down);
    QTest::newRow("arabic, channel up") << QStringLiteral("ar") << 2 << int(Qt::Key_ChannelUp);
}

void TestChannelKeys::zapShowsNowAndNext()
{
    QFETCH(QString, language);
    QFETCH(int, from);
    QFETCH(int, key);
    m_settings->setLanguage(language);
    QList<PlayItem> items = channels(3);
    for (PlayItem& item : items)
        item.epgId = item.saved->id();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    GuideProgramme on;
    on.title = QStringLiteral("Evening News");
    on.start = now.addSecs(-600);
    on.end = now.addSecs(1200);
    GuideProgramme next;
    next.title = QStringLiteral("Weather");
    next.start = on.end;
    next.end = on.end.addSecs(600);
    m_guide.setProgrammes(QStringLiteral("2"), {on, next});
    auto forget = qScopeGuard([this] { m_guide.clear(); });
    PlayerScreen* screen = open(items, from, true);
    PlayerOverlay* overlay = screen->overlay();
    QVERIFY(!overlay->upNextLabel()->isVisibleTo(overlay));

    press(screen, {key});
    QCOMPARE(screen->session()->index(), 1);
    QTRY_VERIFY(overlay->isVisible());
    const auto clock = [](const QDateTime& at) {
        return QLocale::c().toString(at.toLocalTime().time(), QStringLiteral("HH:mm"));
    };
    // The times read left to right (isolated) whatever the title's script.
    QCOMPARE(overlay->programmeLabel()->text(), QChar(0x2066) + clock(on.start) + QStringLiteral(" – ") + clock(on.end)
                                                    + QChar(0x2069) + QStringLiteral("  Evening News"));
    QVERIFY(overlay->programmeLabel()->isVisibleTo(overlay));
    QCOMPARE(overlay->upNextLabel()->text(), Tr::tr(language, QStringLiteral("epgNext")) + QStringLiteral("  ")
                                                 + QChar(0x2066) + clock(next.start) + QChar(0x2069)
                                                 + QStringLiteral("  Weather"));
    QVERIFY(overlay->upNextLabel()->isVisibleTo(overlay));

    // On to a channel the guide lacks: the lines go.
    press(screen, {key});
    QVERIFY(screen->session()->index() != 1);
    QVERIFY(!overlay->upNextLabel()->isVisibleTo(overlay));
    QVERIFY(!overlay->programmeLabel()->text().contains(QStringLiteral("Evening News")));
}

QTEST_MAIN(TestChannelKeys)
#include "tst_channel_keys.moc"
