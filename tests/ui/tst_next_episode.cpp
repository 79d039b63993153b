// The countdown to the next episode over the last picture of an episode: Enter plays the next
// one at once, Escape (and Back) stays on the last picture, the time running out plays it;
// no card after the last episode, for a movie, or with the setting off. In both languages,
// against the fake engine with a shortened countdown.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "play_items.h"

#include "screens/navigator.h"
#include "screens/player/next_episode_card.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/controls/update_gate.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using namespace testplay;

namespace {

// Titles, addresses and keys count from 1 while the list counts from 0: index 1 holds "Episode 2",
// whose address ends in 2.mkv. The checks on the next item rely on that shift.
QList<PlayItem> episodes(int count)
{
    QList<PlayItem> items;
    for (int i = 1; i <= count; ++i) {
        PlayItem item;
        item.title = QStringLiteral("Show - Episode %1").arg(i);
        item.url = QStringLiteral("http://tv.example:8080/series/u/p/%1.mkv").arg(i);
        item.progressKey = QStringLiteral("episode:%1").arg(i);
        items.append(item);
    }
    return items;
}

} // namespace

// init() builds a fresh set of services and a window for a row, open() puts a player on top with a
// chosen countdown, and playToTheEnd() drives the fake engine to the point where the card may
// appear. What happened is then read from the card, from the session's index and from the engine's
// list of opens, where a second entry means that the next episode was started.
class TestNextEpisode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysOnTheCountdown_data();
    void keysOnTheCountdown();
    void noCountdown_data();
    void noCountdown();
    void seekingBackCancels();

private:
    PlayerScreen* open(QList<PlayItem> items, int index, Ms countdown);
    void playToTheEnd();

    // These first members are used through raw pointers by the state and the settings, so they are
    // declared first and destroyed last.
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Navigator> m_navigator;
    // Clears itself when the screen is deleted, for instance after Back has closed the player, so
    // cleanup() can delete it without knowing whether it still exists.
    QPointer<PlayerScreen> m_screen;
    // Not owned: the engine belongs to whoever asked the factory for it, and this pointer is good
    // only as long as that player lives.
    FakeEngine* m_engine = nullptr;
};

void TestNextEpisode::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_creds = std::make_unique<MemoryCredentialStore>();
    m_device = std::make_unique<FakeDeviceInfo>(QStringLiteral("machine"));
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_settings->setLanguage(QStringLiteral("en"));
    m_state = std::make_unique<AppState>(m_prefs.get(), m_creds.get(), m_device.get());
    m_navigator = std::make_unique<Navigator>();
    m_navigator->resize(1280, 720);
    // A plain page under the player. It makes the depth 1 without a player and 2 with one, which
    // the Back checks count on.
    m_navigator->push(new QWidget);
    m_navigator->show();
    m_navigator->activateWindow();
    // Qt reports a focus widget only while a window of the program is active, and the tests check
    // the focus and send keys, so nothing may start earlier.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

void TestNextEpisode::cleanup()
{
    // The player goes first, since it was given pointers to the navigator, the state and the
    // settings. Deleting a null pointer does nothing, so an already closed player is fine.
    delete m_screen.data();
    m_navigator.reset();
    m_state.reset();
    m_settings.reset();
    m_engine = nullptr;
    // Checked after the player is gone: a count other than 0 would mean that an open was not
    // matched by a close, and it would carry over into the next row.
    QCOMPARE(UpdateGate::playerOpen()->value(), 0);
}

// Must be called before playToTheEnd(), because the engine pointer is set by the factory given to
// the screen.
PlayerScreen* TestNextEpisode::open(QList<PlayItem> items, int index, Ms countdown)
{
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    PlayerScreen::Options options;
    options.timings = fastTimings();
    // Set after the fast timings are assigned, which would otherwise overwrite it.
    options.timings.nextCountdown = countdown;
    // Keeps a plain pointer for driving the engine, then hands the ownership to the caller.
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    m_screen = new PlayerScreen(context, std::move(items), index, false, std::nullopt, options);
    m_navigator->push(m_screen);
    return m_screen;
}

// The order counts: the length must be known and the position must have reached it before the
// engine ends, or the end looks like a lost connection, as in the "early" row.
void TestNextEpisode::playToTheEnd()
{
    m_engine->play(1s, 600s);
    m_engine->setPosition(600s);
    m_engine->end();
}

void TestNextEpisode::keysOnTheCountdown_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("playsNext");
    // Two languages by five ways of acting give 10 rows.
    for (const char* lang : {"en", "ar"}) {
        QTest::addRow("%s enter", lang) << QString::fromLatin1(lang) << QStringLiteral("enter") << true;
        QTest::addRow("%s select", lang) << QString::fromLatin1(lang) << QStringLiteral("select") << true;
        QTest::addRow("%s escape", lang) << QString::fromLatin1(lang) << QStringLiteral("escape") << false;
        QTest::addRow("%s back", lang) << QString::fromLatin1(lang) << QStringLiteral("back") << false;
        QTest::addRow("%s time runs out", lang) << QString::fromLatin1(lang) << QStringLiteral("wait") << true;
    }
}

// Shares one path up to the visible card, then splits on whether the next episode should play. The
// language and the layout direction are both set before the player is opened, so the card comes up
// in its final form.
void TestNextEpisode::keysOnTheCountdown()
{
    QFETCH(QString, language);
    QFETCH(QString, how);
    QFETCH(bool, playsNext);
    m_settings->setLanguage(language);
    const bool rtl = language == QLatin1String("ar");
    m_navigator->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Long enough that Enter, Escape and Back act well before it; short where it runs out.
    open(episodes(3), 0, how == QLatin1String("wait") ? 300ms : 10s);
    playToTheEnd();

    // Read directly after the end, without polling: the card has to be active as soon as the
    // engine reports it.
    NextEpisodeCard* card = m_screen->nextEpisodeCard();
    QVERIFY(card->active());
    QVERIFY(card->isVisible());
    QCOMPARE(card->nextTitle(), QStringLiteral("Show - Episode 2"));
    // The Latin title keeps to the start edge of the card, under the countdown.
    auto* title = card->findChild<QLabel*>(QStringLiteral("nextEpisodeTitle"));
    QVERIFY(title);
    QCOMPARE(title->alignment() & (Qt::AlignLeft | Qt::AlignRight), rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Without this flag Qt mirrors left and right in a right-to-left layout, and a title set to
    // the right would be drawn on the left.
    QVERIFY(title->alignment() & Qt::AlignAbsolute);
    const QString expected = language == QLatin1String("ar") ? QStringLiteral("الحلقة التالية خلال") : QStringLiteral("Next episode in");
    QVERIFY2(card->countdownText().startsWith(expected), qPrintable(card->countdownText()));
    // The button holds the focus from the start, which is why Enter works without moving to it
    // first.
    QCOMPARE(QApplication::focusWidget(), card->playNowButton());
    // Attached before the key is sent, so that the signal is not missed.
    QSignalSpy next(card, &NextEpisodeCard::playNextRequested);

    // The "wait" row matches none of these and lets the 300 ms run out.
    if (how == QLatin1String("enter"))
        uitest::key(Qt::Key_Return);
    else if (how == QLatin1String("select"))
        uitest::key(Qt::Key_Select);
    else if (how == QLatin1String("escape"))
        uitest::key(Qt::Key_Escape);
    else if (how == QLatin1String("back"))
        QVERIFY(m_navigator->handleBack());

    if (playsNext) {
        // The first open is the episode that just ended, the second is the next one. Polling
        // covers the row that waits for the countdown.
        QTRY_COMPARE(m_engine->opens.size(), 2);
        QCOMPARE(m_screen->session()->index(), 1);
        QCOMPARE(m_engine->opens.last().url, QStringLiteral("http://tv.example:8080/series/u/p/2.mkv"));
        QVERIFY(!card->active());
        // Exactly one request, whether it came from a key or from the time running out.
        QCOMPARE(next.size(), 1);
        return;
    }
    // Stays on the last picture: the card is gone, the player is still there, and nothing
    // opens even once the countdown would have run out.
    QVERIFY(!card->active());
    QVERIFY(!card->isVisible());
    QVERIFY(m_screen);
    QCOMPARE(m_navigator->depth(), 2);
    QCOMPARE(m_screen->session()->index(), 0);
    QCOMPARE(m_engine->opens.size(), 1);
    // The countdown is cleared, not paused with time left on it.
    QCOMPARE(card->secondsLeft(), 0);
    // A second Back closes the player as usual.
    QVERIFY(m_navigator->handleBack());
    QTRY_COMPARE(m_navigator->depth(), 1);
}

// Four reasons for no card. The first three do reach the end of the item; the last stops short of
// it.
void TestNextEpisode::noCountdown_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("last episode") << QStringLiteral("last");
    QTest::newRow("movie") << QStringLiteral("movie");
    QTest::newRow("setting off") << QStringLiteral("off");
    QTest::newRow("stopped early") << QStringLiteral("early");
}

void TestNextEpisode::noCountdown()
{
    QFETCH(QString, what);
    // Switched off before the player is opened, so the setting is in place when the end comes.
    if (what == QLatin1String("off"))
        m_settings->setAutoNext(false);
    if (what == QLatin1String("movie"))
        open(movies(3), 0, 50ms);
    else
        open(episodes(3), what == QLatin1String("last") ? 2 : 0, 50ms);
    if (what == QLatin1String("early")) {
        // Stopping well before the length is a lost connection, not the end.
        m_engine->play(1s, 600s);
        // 100 of 600 seconds, far from the end.
        m_engine->setPosition(100s);
        m_engine->end();
    } else {
        playToTheEnd();
    }
    QVERIFY(!m_screen->nextEpisodeCard()->active());
    QVERIFY(!m_screen->nextEpisodeCard()->isVisible());
    // The one open is the item itself; nothing followed it.
    QCOMPARE(m_engine->opens.size(), 1);
}

void TestNextEpisode::seekingBackCancels()
{
    // Ten seconds, so a card that disappears was cancelled and did not run out.
    open(episodes(2), 0, 10s);
    playToTheEnd();
    QVERIFY(m_screen->nextEpisodeCard()->active());
    // From 600 back to 570 seconds: there is picture left to watch, so the card must go at once
    // and the same episode stay current.
    m_screen->session()->seekBySeconds(-30);
    QVERIFY(!m_screen->nextEpisodeCard()->active());
    QCOMPARE(m_screen->session()->index(), 0);
    QCOMPARE(m_engine->opens.size(), 1);
}

QTEST_MAIN(TestNextEpisode)
#include "tst_next_episode.moc"
