// The player screen as the view of its playback session, against a fake engine driven by the
// test: the start at the first show, zapping by key, the key table, the back rules, the
// overlay's timer and the item's name and ring until the picture. The session's own logic
// (reconnection, failover, positions) is tested without widgets in tst_playback_session.
// Timers are shortened.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "play_items.h"

#include "models/saved_item.h"
#include "screens/navigator.h"
#include "screens/player/channel_list_panel.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "screens/player/player_status.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/controls/update_gate.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

namespace {

using uitest::sendKey;

using namespace testplay;

} // namespace

// Drives a real PlayerScreen inside a real Navigator and reads the results from the screen, its
// session and a fake engine. For every test, init() builds fresh settings, account state and a
// navigator with a plain page at the bottom. The test then creates the screen, usually through
// open(), whose engine factory leaves a pointer to the fake engine in m_engine. Tests move
// playback on by calling the engine and press keys on the screen or on a focused control.
// cleanup() takes everything down in dependency order and checks that no player is still counted
// as open.
class TestPlayerLogic : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and, for the data-driven ones,
    // around each row, so no row sees another's screen or recents.
    void init();
    void cleanup();

    void startOpensAddsRecentAndCountsPlayer();
    void engineAndFrameRateSettingsChangeNothing();


    void zappingWrapsAndRecordsEachChannel();
    void singleItemIgnoresZapping();

    // Qt Test pairs a function with its rows by the _data suffix, so both names must change
    // together.
    void keyTable_data();
    void keyTable();
    void keysThroughTheFocusedControl();
    void backRules();
    void overlayHidesAfterTimeoutAndKeyShowsIt();
    void nameStaysAndRingJoinsUntilThePicture_data();
    void nameStaysAndRingJoinsUntilThePicture();
    void soundOnlyStreamEndsTheWait();

private:
    // Returns the screen already pushed on the navigator, which later deletes it. Without a start
    // value the session gets no explicit start position.
    PlayerScreen* open(QList<PlayItem> items, int index, bool live, std::optional<Ms> start = std::nullopt);

    // Settings and AppState are handed raw pointers to these stores, so the stores are declared
    // first and therefore destroyed last.
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Navigator> m_navigator;
    // Becomes null by itself when the navigator deletes the screen; tests wait on that to see the
    // deletion happen.
    QPointer<PlayerScreen> m_screen;
    // Not owned: the factory gives the engine away as a unique_ptr. The pointer dangles once the
    // screen has closed, so after that only m_log may be read.
    FakeEngine* m_engine = nullptr;
    // Shared with the engine so that its disposed and destroyed flags can still be read when the
    // engine itself is gone.
    std::shared_ptr<FakeEngine::Log> m_log;
};

void TestPlayerLogic::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_creds = std::make_unique<MemoryCredentialStore>();
    m_device = std::make_unique<FakeDeviceInfo>(QStringLiteral("machine"));
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_settings->setLanguage(QStringLiteral("en"));
    m_state = std::make_unique<AppState>(m_prefs.get(), m_creds.get(), m_device.get());
    // The stream addresses the tests expect are built from this account: its server, then the kind
    // of item, user "u", password "p" and the item's id.
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("http://tv.example:8080"),
                               QStringLiteral("u"), QStringLiteral("p")));
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1280, 720);
    m_navigator->push(new QWidget);  // the screen the player returns to
    m_navigator->show();
    m_navigator->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the focus checks in the
    // tests would fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

void TestPlayerLogic::cleanup()
{
    // The screen goes first because its context holds raw pointers to the navigator, state and
    // settings released below. If the navigator has already deleted it, the pointer is null and
    // the delete does nothing.
    delete m_screen.data();
    m_navigator.reset();
    m_state.reset();
    m_settings.reset();
    m_engine = nullptr;
    m_log.reset();
    // The count outlives a single test, so a screen that failed to give back its place would upset
    // the next one; it is caught here, in the test that caused it.
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
}

PlayerScreen* TestPlayerLogic::open(QList<PlayItem> items, int index, bool live, std::optional<Ms> start)
{
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    PlayerScreen::Options options;
    options.timings = fastTimings();
    // Both arguments are ignored: whatever engine the player asks for, it gets a fake one. The raw
    // pointer and the log are taken before ownership passes to the caller.
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        m_log = engine->log();
        return engine;
    };
    m_screen = new PlayerScreen(context, std::move(items), index, live, start, options);
    m_navigator->push(m_screen);
    return m_screen;
}

void TestPlayerLogic::startOpensAddsRecentAndCountsPlayer()
{
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
    PlayerScreen* screen = open(movies(1), 0, false, 90s);
    QVERIFY(m_engine);
    QCOMPARE(UpdateGate::playerOpen()->value(), 1);
    QCOMPARE(m_engine->opens.size(), 1);
    QCOMPARE(m_engine->opens[0].url, QStringLiteral("http://tv.example:8080/movie/u/p/1.mp4"));
    // The 90 s must reach the engine with the open call itself, not as a later seek.
    QCOMPARE(m_engine->opens[0].start, std::optional<Ms>(90s));
    QCOMPARE(screen->session()->resumeAt(), Ms(90s));
    QCOMPARE(m_state->recents().size(), 1);
    QCOMPARE(m_state->recents().first().key(), QStringLiteral("movie:1"));
    QVERIFY(screen->overlayShown());
    QCOMPARE(QApplication::focusWidget(), screen);

    QSignalSpy closed(screen, &PlayerScreen::closeRequested);
    // The overlay is showing, yet Escape closes the player at once, because the focus is on the
    // screen and not on one of the overlay's controls.
    sendKey(screen, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QVERIFY(m_log->disposed);
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
    // The close request is answered at once but the deletion comes later, so the event loop has to
    // run before the pointer clears.
    QTRY_VERIFY(!m_screen);  // the navigator deleted it
    QCOMPARE(m_navigator->depth(), 1);
    QVERIFY(m_log->destroyed);
}

// Sets an external engine and a 50 Hz rate against a 25 fps item, then checks that the session
// stays internal and that the stream is opened once, with no reopening when playback starts.
void TestPlayerLogic::engineAndFrameRateSettingsChangeNothing()
{
    m_settings->setEngineVod(QStringLiteral("external"));
    m_settings->setExternalApp(QStringLiteral("vlc"));
    m_settings->setFrameRate(QStringLiteral("50"));
    PlayItem item = movie(3);
    item.frameRate = 25.0;
    open({item}, 0, false);
    QVERIFY(!m_screen->session()->external());
    m_engine->play(2s, 100s);
    QVERIFY(m_screen->session()->started());
    QCOMPARE(m_engine->opens.size(), 1);
}

void TestPlayerLogic::zappingWrapsAndRecordsEachChannel()
{
    // The window's key map is in place, as in the program.
    RemoteKeys keys(m_navigator.get());
    // Starting at index 0 of 3 makes the first step back wrap to 2 and the next step forward wrap
    // to 0.
    open(channels(3), 0, true);
    QCOMPARE(QApplication::focusWidget(), m_screen.data());
    sendKey(m_screen, Qt::Key_Up);  // from the first channel to the last
    QCOMPARE(m_screen->session()->index(), 2);
    QCOMPARE(m_engine->opens.last().url, QStringLiteral("http://tv.example:8080/live/u/p/3.ts"));
    sendKey(m_screen, Qt::Key_ChannelDown);  // and back round to the first
    QCOMPARE(m_screen->session()->index(), 0);
    sendKey(m_screen, Qt::Key_Down);
    QCOMPARE(m_screen->session()->index(), 1);
    // One open for the start and one for each of the three keys.
    QCOMPARE(m_engine->opens.size(), 4);
    QStringList recents;
    for (const SavedItem& item : m_state->recents())
        recents.append(item.key());
    // Newest first and without repeats: the channels were opened in the order 1, 3, 1, 2, so
    // channel 1 moves up on its second opening and leaves no second entry.
    QCOMPARE(recents, QStringList({"live:2", "live:1", "live:3"}));
    // Live channels go into the recents but leave no saved position.
    QVERIFY(m_state->progress().isEmpty());
}

void TestPlayerLogic::singleItemIgnoresZapping()
{
    open(channels(1), 0, true);
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_MediaNext, Qt::Key_MediaPrevious})
        sendKey(m_screen, key);
    QCOMPARE(m_engine->opens.size(), 1);
    // With nothing to zap to, the overlay offers no previous or next button at all.
    QVERIFY(!m_screen->overlay()->previousButton());
    QVERIFY(!m_screen->overlay()->nextButton());
}

void TestPlayerLogic::keyTable_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");
    // Each row holds a name, a key and the effect expected for live and for films. An effect is a
    // word such as "close", or a prefix with a value: "index 2", "focus play", "seek 50".
    // keyTable() parses these strings, so a new kind of effect needs a check there too.
    const QList<std::tuple<const char*, int, const char*, const char*>> rows = {
        {"up", Qt::Key_Up, "index 0", "focus top"},
        {"channel up", Qt::Key_ChannelUp, "index 0", "focus top"},
        {"down", Qt::Key_Down, "index 2", "focus play"},
        {"channel down", Qt::Key_ChannelDown, "index 2", "focus play"},
        {"menu", Qt::Key_Menu, "tracks", "tracks"},
        {"info", Qt::Key_Info, "tracks", "tracks"},
        {"T", Qt::Key_T, "tracks", "tracks"},
        {"left", Qt::Key_Left, "overlay", "seek 50"},
        {"rewind", Qt::Key_AudioRewind, "overlay", "seek 50"},
        {"right", Qt::Key_Right, "overlay", "seek 70"},
        {"fast forward", Qt::Key_AudioForward, "overlay", "seek 70"},
        {"select", Qt::Key_Select, "channel list", "focus play"},
        {"enter", Qt::Key_Return, "channel list", "focus play"},
        {"space", Qt::Key_Space, "play/pause", "play/pause"},
        {"media play/pause", Qt::Key_MediaTogglePlayPause, "play/pause", "play/pause"},
        {"media next", Qt::Key_MediaNext, "index 2", "index 2"},
        {"media previous", Qt::Key_MediaPrevious, "index 0", "index 0"},
        {"escape", Qt::Key_Escape, "close", "close"},
        {"other key", Qt::Key_A, "ignored", "ignored"},
    };
    // Every entry becomes two test rows, so a key is tried both in live and in a film.
    for (const auto& [name, key, liveEffect, vodEffect] : rows) {
        QTest::addRow("live %s", name) << true << key << QString::fromLatin1(liveEffect);
        QTest::addRow("vod %s", name) << false << key << QString::fromLatin1(vodEffect);
    }
}

void TestPlayerLogic::keyTable()
{
    QFETCH(bool, live);
    QFETCH(int, key);
    QFETCH(QString, effect);
    // The middle of three items, so that a step either way lands on 0 or 2 without wrapping.
    open(live ? channels(3) : movies(3), 1, live);
    m_engine->audio = {{QStringLiteral("1"), QStringLiteral("ara"), true}, {QStringLiteral("2"), QStringLiteral("eng"), false}};
    // The position of 60 s is the base for the seek rows: ten seconds back gives 50, ten forward
    // gives 70.
    m_engine->play(60s, live ? Ms(0) : Ms(600s));
    // Starting with the overlay hidden means that if it shows afterwards, the key brought it up.
    m_screen->hideOverlay();
    QCOMPARE(QApplication::focusWidget(), m_screen.data());
    QSignalSpy closed(m_screen.data(), &PlayerScreen::closeRequested);

    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Called directly rather than through sendKey() so that the return value, whether the screen
    // used the key, can be checked.
    const bool handled = m_screen->onKey(&press);
    QCOMPARE(handled, effect != QLatin1String("ignored"));

    if (effect.startsWith(QLatin1String("index "))) {
        // Drops the six characters of "index ", so "index 2" gives 2. The second open is the zap;
        // the first was the start.
        QCOMPARE(m_screen->session()->index(), effect.mid(6).toInt());
        QCOMPARE(m_engine->opens.size(), 2);
    } else {
        QCOMPARE(m_screen->session()->index(), 1);
    }
    if (effect.startsWith(QLatin1String("focus "))) {
        QWidget* target = m_screen->focusHandle(effect.mid(6));
        // The focus may move only after the event loop has run, hence the retrying compare.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QVERIFY(m_screen->overlayShown());
    }
    if (effect == QLatin1String("tracks"))
        QVERIFY(m_screen->tracksDialog());
    QCOMPARE(m_screen->channelList()->isOpen(), effect == QLatin1String("channel list"));
    // "seek 50" becomes 50 * 1000 = 50000 ms, and exactly one seek is allowed. The other rows,
    // among them left and right in live, must not seek.
    if (effect.startsWith(QLatin1String("seek ")))
        QCOMPARE(m_engine->seeks, QList<Ms>({Ms(effect.mid(5).toInt() * 1000)}));
    else
        QVERIFY(m_engine->seeks.isEmpty());
    QCOMPARE(m_engine->playOrPauseCount, effect == QLatin1String("play/pause") ? 1 : 0);
    QCOMPARE(closed.size(), effect == QLatin1String("close") ? 1 : 0);
    if (effect == QLatin1String("overlay") || effect.startsWith(QLatin1String("seek"))
        || effect == QLatin1String("play/pause"))
        QVERIFY(m_screen->overlayShown());
    if (effect == QLatin1String("ignored"))
        QVERIFY(!m_screen->overlayShown());

    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    // Releases are left alone even for keys whose press was used, so one key stroke cannot act
    // twice.
    QVERIFY(!m_screen->onKey(&release));
}

void TestPlayerLogic::keysThroughTheFocusedControl()
{
    open(movies(3), 1, false);
    m_engine->play(60s, 600s);
    PlayerOverlay* overlay = m_screen->overlay();
    overlay->playButton()->setFocus();
    QVERIFY(m_screen->overlayFocused());
    // A key the control does not use shows the overlay and is left to the control.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QVERIFY(!m_screen->onKey(&space));
    // Escape with a control focused hides the overlay and puts the focus on the screen.
    sendKey(overlay->playButton(), Qt::Key_Escape);
    // Sent to the button, not the screen: the key has to find its way from the focused control to
    // the player's back rules.
    QVERIFY(!m_screen->overlayShown());
    QCOMPARE(QApplication::focusWidget(), m_screen.data());
    QVERIFY(m_screen);
}

void TestPlayerLogic::backRules()
{
    open(movies(1), 0, false);
    m_engine->play(60s, 600s);
    m_screen->overlay()->playButton()->setFocus();
    // The plain page from init() and the player on top of it.
    QCOMPARE(m_navigator->depth(), 2);
    // Overlay shown with a control focused: Back hides the overlay.
    QVERIFY(m_navigator->handleBack());
    QVERIFY(!m_screen->overlayShown());
    QCOMPARE(m_navigator->depth(), 2);
    // The info panel is hidden first, even with the overlay hidden.
    m_screen->toggleInfo();
    QVERIFY(m_screen->infoShown());
    QVERIFY(m_navigator->handleBack());
    QVERIFY(!m_screen->infoShown());
    QCOMPARE(m_navigator->depth(), 2);
    // The top bar's back button follows the same rules.
    m_screen->toggleInfo();
    m_screen->overlay()->backButton()->activate();
    QVERIFY(!m_screen->infoShown());
    QVERIFY(m_screen);
    // Nothing in the way: the route closes.
    QVERIFY(m_navigator->handleBack());
    // The route leaves the stack at once, while the screen object goes only when the event loop
    // runs, so the next check retries.
    QCOMPARE(m_navigator->depth(), 1);
    QTRY_VERIFY(!m_screen);
    QVERIFY(m_log->disposed);
}

void TestPlayerLogic::overlayHidesAfterTimeoutAndKeyShowsIt()
{
    open(channels(2), 0, true);
    m_engine->play(2s);
    QVERIFY(m_screen->overlayShown());
    QVERIFY(m_screen->overlayTimerActive());
    QTRY_VERIFY(!m_screen->overlayShown());
    QCOMPARE(QApplication::focusWidget(), m_screen.data());
    // Hidden controls take no focus.
    QCOMPARE(m_screen->overlay()->playButton()->focusPolicy(), Qt::NoFocus);
    // In live, Left has nothing to seek and simply brings the overlay back, which also restarts
    // its timer.
    sendKey(m_screen, Qt::Key_Left);
    QVERIFY(m_screen->overlayShown());
    QVERIFY(m_screen->overlayTimerActive());
    // The focus policy returns together with the overlay, so its buttons can be reached again.
    QCOMPARE(m_screen->overlay()->playButton()->focusPolicy(), Qt::StrongFocus);
    QTRY_VERIFY(!m_screen->overlayShown());
}

void TestPlayerLogic::nameStaysAndRingJoinsUntilThePicture_data()
{
    QTest::addColumn<bool>("zap");
    QTest::newRow("open") << false;
    QTest::newRow("zap") << true;
}

// From the key (the open, or a zap) the channel's number and name show at once, without
// the ring; the ring joins them when no picture has come a moment later; both stay, past
// the overlay's own timer, until the picture is there. Then the overlay hides as usual.
void TestPlayerLogic::nameStaysAndRingJoinsUntilThePicture()
{
    QFETCH(bool, zap);
    // Builds the screen itself because open() fixes the timings. m_log stays null here, so this
    // test must not read it.
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    PlayerScreen::Options options;
    options.timings = fastTimings();
    options.timings.ringAfter = 250ms;  // longer than the overlay's 80 ms
    options.timings.stallBeforeStart = 60s;  // no reconnection meanwhile
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    m_screen = new PlayerScreen(context, channels(3), 0, true, std::nullopt, options);
    m_navigator->push(m_screen);
    PlayerOverlay* overlay = m_screen->overlay();
    const auto ring = [&] { return m_screen->statusLayer()->mode() == PlayerStatusLayer::Mode::Buffering; };
    // The first channel plays until its overlay has hidden, so the overlay seen below is due to
    // the zap and not left over from the opening.
    if (zap) {
        m_engine->play(3s);
        QTRY_VERIFY(!m_screen->overlayShown());
        sendKey(m_screen, Qt::Key_Down);
    }
    // Channel numbers start at 1 while indexes start at 0: opening index 0 shows "1", one step
    // down shows "2".
    const QString n = zap ? QStringLiteral("2") : QStringLiteral("1");
    QVERIFY(m_engine->buffering());
    QVERIFY(m_screen->overlayShown());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->numberLabel()->text().trimmed(), n);
    QCOMPARE(overlay->titleLabel()->text(), QStringLiteral("Channel ") + n);
    QVERIFY(m_screen->session()->awaitingPicture());
    // The engine is already buffering, but the ring waits for ringAfter, so a quick zap shows no
    // ring.
    QVERIFY(!ring());

    // By the time the ring appears at 250 ms the overlay's 80 ms have passed, so the overlay still
    // being shown proves that its timer was held back.
    QTRY_VERIFY(ring());
    QVERIFY(m_screen->statusLayer()->isVisible());
    QVERIFY(m_screen->overlayShown());
    // The engine's own buffering flag may come and go meanwhile: the ring stays.
    m_engine->setBuffering(false);
    QVERIFY(ring());
    QVERIFY(m_screen->overlayShown());

    m_engine->play(1s);
    QVERIFY(!m_screen->session()->awaitingPicture());
    QVERIFY(!ring());
    // The picture does not hide the overlay at once; it only lets the normal timeout begin.
    QVERIFY(m_screen->overlayShown());
    QVERIFY(m_screen->overlayTimerActive());
    QTRY_VERIFY(!m_screen->overlayShown());
    // Once the picture is up, the ring follows the engine's buffering again.
    m_engine->setBuffering(true);
    QVERIFY(ring());
}

// A stream that plays without ever showing a picture (a radio channel) ends the wait a
// moment after it starts: the overlay then hides as usual and the ring goes.
void TestPlayerLogic::soundOnlyStreamEndsTheWait()
{
    open(channels(2), 0, true);
    QVERIFY(m_screen->session()->awaitingPicture());
    m_engine->setBuffering(false);
    // The position moves without play(), which would report a picture and end the wait at once.
    // The session therefore counts as started while still waiting.
    m_engine->setPosition(2s);
    QVERIFY(m_screen->session()->started());
    QVERIFY(m_screen->session()->awaitingPicture());
    // Nothing more is sent to the engine, so the wait can end only through the session's own
    // timer.
    QTRY_VERIFY(!m_screen->session()->awaitingPicture());
    QCOMPARE(m_screen->statusLayer()->mode(), PlayerStatusLayer::Mode::None);
    QTRY_VERIFY(!m_screen->overlayShown());
}

// Supplies main() with a QApplication, which widgets need, and runs the slots above.
QTEST_MAIN(TestPlayerLogic)
#include "tst_player_logic.moc"
