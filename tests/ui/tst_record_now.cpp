// Record now in the player: R and the remote's Record key open the card on a live channel
// ("Until the programme ends" only when the guide knows the end), the choice starts the
// recording at once through the tee (the engine reopens the channel on the loopback relay) and
// shows the mark; the key again stops it; a zap stops it and says so. Movies offer nothing.
#include "fake_engine.h"
#include "memory_guide.h"
#include "memory_preferences.h"
#include "ui_harness.h"

#include "player/session_recording.h"
#include "screens/navigator.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_recording.h"
#include "screens/player/player_screen.h"
#include "screens/player/record_mark.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// Runs a PlayerScreen inside a Navigator window with a FakeEngine behind it. A test sends a key or
// a click, then reads the result from the engine's list of opens, the navigator's dialog and
// message bar, the screen's recording objects and the rows of the store. init() must run first,
// since open() hands the screen plain pointers to the settings, guide, recorder and store that it
// built.
class TestRecordNow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyOpensCardAndStarts_data();
    void keyOpensCardAndStarts();
    void zapStopsAndKeepsTheRow();
    void overlayButtonOpensTheCard();
    void moviesOfferNoRecording();
    void refusedWithoutSpace();

private:
    PlayerScreen* open(bool live);
    // Position picks the button. The result is null when no dialog is open and also when the index
    // is past the last button, as value() then returns a default pointer.
    QPushButton* button(int index) const
    {
        return m_navigator->dialogPanel() ? m_navigator->dialogPanel()->findChildren<QPushButton*>().value(index) : nullptr;
    }
    QString message() const { return m_navigator->findChild<QLabel*>(QStringLiteral("messageBar"))->text(); }

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    Navigator* m_navigator = nullptr;
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<MemoryGuide> m_guide;
    std::unique_ptr<RecordingStore> m_store;
    std::unique_ptr<Recorder> m_recorder;
    // Free bytes reported to the recorder, 100 GiB at first. The cast comes before the shift
    // because 100 << 30 does not fit an int.
    qint64 m_free = qint64(100) << 30;
    // Borrowed: the factory in open() hands the engine itself to its caller. Null until the
    // factory has run, so a test has to wait for it before reading the opens.
    FakeEngine* m_engine = nullptr;
};

void TestRecordNow::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_settings->setLanguage(QStringLiteral("en"));
    m_guide = std::make_unique<MemoryGuide>();
    m_store = std::make_unique<RecordingStore>(m_prefs.get());
    m_store->load(QStringLiteral("p1"));
    // Set again here because the same test object serves the whole run, and refusedWithoutSpace()
    // leaves a low value behind.
    m_free = qint64(100) << 30;
    Recorder::Options options;
    options.folder = m_dir.filePath(QStringLiteral("recordings"));
    // Reads the member when the recorder asks, not now, so a test can change the free space after
    // init().
    options.freeSpace = [this](const QString&) { return m_free; };
    m_recorder = std::make_unique<Recorder>(m_store.get(), options);
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(m_window.get());
    layout->addWidget(m_navigator);
    m_window->resize(1100, 700);
}

void TestRecordNow::cleanup()
{
    // The window goes first and takes the navigator with it, while the recorder and store whose
    // pointers were given to the screen still exist.
    m_window.reset();
    m_recorder.reset();
    m_store.reset();
    // Without this the next test's wait on m_engine could see the pointer of an engine from the
    // test before.
    m_engine = nullptr;
}

// Builds two items, pushes a player on the first of them and waits for the window to become
// active. Returns null if it does not, so callers check the pointer before using it.
PlayerScreen* TestRecordNow::open(bool live)
{
    AppContext context;
    context.settings = m_settings.get();
    context.navigator = m_navigator;
    context.guide = m_guide.get();
    context.recorder = m_recorder.get();
    context.recordings = m_store.get();
    QList<PlayItem> items;
    // Two items, so that a zap from index 0 has somewhere to go.
    for (int i = 1; i <= 2; ++i) {
        PlayItem item;
        item.title = QStringLiteral("Channel %1").arg(i);
        // The path /live/u/p/ marks a direct open: the tests look for it in the engine's last URL
        // to tell the channel's own address from the relay's.
        item.url = QStringLiteral("http://127.0.0.1:9/live/u/p/%1.ts").arg(i);
        // "1" for the first item, the same key under which keyOpensCardAndStarts() files its
        // programme in the guide.
        item.epgId = QString::number(i);
        if (!live)
            item.progressKey = QStringLiteral("movie:%1").arg(i);
        items.append(item);
    }
    PlayerScreen::Options options;
    // Keeps a raw pointer before giving the engine away. A second call would make m_engine point
    // at the newer engine.
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    auto* screen = new PlayerScreen(context, items, 0, live, std::nullopt, options);
    m_navigator->push(screen);
    if (!uitest::showActive(*m_window))
        return nullptr;
    screen->setFocus();
    return screen;
}

void TestRecordNow::keyOpensCardAndStarts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("guideKnows");
    QTest::addColumn<int>("choice");  // 0: until I stop, 1: until the programme ends
    // The keys are cast because the column is declared as int and the test framework checks the
    // type of each value against it.
    QTest::newRow("R, until I stop") << int(Qt::Key_R) << false << 0;
    QTest::newRow("Record key, until I stop, guide known") << int(Qt::Key_MediaRecord) << true << 0;
    QTest::newRow("R, until the programme ends") << int(Qt::Key_R) << true << 1;
}

// Goes through one whole recording: key, card, choice, running, key again, stopped. The choice
// doubles as the button's index, so a row with choice 1 needs guideKnows, or that index would be a
// different button.
void TestRecordNow::keyOpensCardAndStarts()
{
    QFETCH(int, key);
    QFETCH(bool, guideKnows);
    QFETCH(int, choice);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Going through whole seconds drops the milliseconds, e.g. 20:40:00.750 becomes 20:40:00, so
    // the comparison with plannedEnd below does not depend on fractions being kept.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(now.addSecs(40 * 60).toSecsSinceEpoch(), Qt::UTC);
    // Started 10 minutes ago and ends in 40, so the present moment lies inside the programme.
    if (guideKnows)
        m_guide->setProgrammes(QStringLiteral("1"), {{QStringLiteral("1"), now.addSecs(-600), end, QStringLiteral("Match"), {}}});
    PlayerScreen* screen = open(true);
    QVERIFY(screen && screen->recording());
    // The first open has to be counted before the key is sent; only then does a count of 2 later
    // mean exactly one reopening.
    QTRY_VERIFY(m_engine && m_engine->opens.size() == 1);

    uitest::sendKey(screen, key);
    QTRY_VERIFY(m_navigator->dialogOpen());
    const int buttons = m_navigator->dialogPanel()->findChildren<QPushButton*>().size();
    QCOMPARE(buttons, guideKnows ? 3 : 2);
    QCOMPARE(button(0)->text(), QStringLiteral("Until I stop"));
    if (guideKnows)
        QVERIFY(button(1)->text().startsWith(QStringLiteral("Until the programme ends")));
    button(choice)->click();
    // Three steps: the player's recording part, the SessionRecording it holds, and whether that
    // one is running.
    QTRY_VERIFY(screen->recording()->recording()->recording());
    QCOMPARE(message(), QStringLiteral("Recording started"));

    // The channel is opened again, now through the loopback relay.
    QCOMPARE(m_engine->opens.size(), 2);
    QVERIFY2(m_engine->opens.last().url.startsWith(QStringLiteral("http://127.0.0.1:"))
                 && !m_engine->opens.last().url.contains(QStringLiteral("/live/u/p/")),
             qPrintable(m_engine->opens.last().url));
    QVERIFY(screen->recording()->mark()->isVisible());
    QCOMPARE(screen->recording()->mark()->text(), QStringLiteral("REC 00:00:00"));
    const Recording row = m_store->recordings().first();
    QCOMPARE(row.state, RecordingState::Recording);
    QCOMPARE(row.channelName, QStringLiteral("Channel 1"));
    QCOMPARE(row.title, guideKnows ? QStringLiteral("Match") : QString());
    QCOMPARE(row.plannedEnd, choice == 1 ? end : QDateTime());

    // The same key stops it; the channel plays on (no new open) and the file is kept.
    uitest::sendKey(screen, key);
    QTRY_VERIFY(!screen->recording()->recording()->recording());
    QVERIFY(!m_navigator->dialogOpen());
    QVERIFY(!screen->recording()->mark()->isVisible());
    QCOMPARE(m_engine->opens.size(), 2);
    QCOMPARE(message(), QStringLiteral("Recording saved in Downloads"));
    // The fake engine never reads the relay: nothing was received.
    QCOMPARE(m_store->recordings().first().state, RecordingState::Failed);
    QCOMPARE(m_store->recordings().first().reason, QStringLiteral("recordingNoData"));
}

// Starts the recording directly on the SessionRecording, without the card, so that the channel
// change is the one thing under test.
void TestRecordNow::zapStopsAndKeepsTheRow()
{
    PlayerScreen* screen = open(true);
    QVERIFY(screen);
    SessionRecording* recording = screen->recording()->recording();
    // start() returns an error text; an empty string means that it began.
    QCOMPARE(recording->start({}, {}), QString());
    QVERIFY(recording->recording());
    uitest::sendKey(screen, Qt::Key_Down);
    QTRY_VERIFY(!recording->recording());
    QCOMPARE(screen->session()->index(), 1);
    // The row outlives the stop and carries the reason for it.
    QCOMPARE(m_store->recordings().first().reason, QStringLiteral("recordingZapped"));
    QVERIFY(message().startsWith(QStringLiteral("Stopped when the channel changed")));
    // The next channel opens directly, not through the relay.
    QVERIFY(m_engine->opens.last().url.contains(QStringLiteral("/live/u/p/2.ts")));
}

void TestRecordNow::overlayButtonOpensTheCard()
{
    PlayerScreen* screen = open(true);
    QVERIFY(screen);
    QVERIFY(screen->overlay()->recordButton());
    screen->overlay()->recordButton()->activate();
    QTRY_VERIFY(m_navigator->dialogOpen());
    QCOMPARE(button(0)->text(), QStringLiteral("Until I stop"));
    // Back closes the card without a choice, which must leave neither a running recording nor a
    // row in the store.
    m_navigator->handleBack();
    QTRY_VERIFY(!m_navigator->dialogOpen());
    QVERIFY(!screen->recording()->recording()->recording());
    QVERIFY(m_store->recordings().isEmpty());
}

void TestRecordNow::moviesOfferNoRecording()
{
    PlayerScreen* screen = open(false);
    QVERIFY(screen);
    // Both are null for a movie, so code that uses the recording part or the button has to allow
    // for that.
    QVERIFY(!screen->recording());
    QVERIFY(!screen->overlay()->recordButton());
    uitest::sendKey(screen, Qt::Key_R);
    // An absence cannot be waited for, so this gives a card that opened by mistake the time to
    // show up.
    QTest::qWait(50);
    QVERIFY(!m_navigator->dialogOpen());
}

void TestRecordNow::refusedWithoutSpace()
{
    // 100 MB, below the 500 MB named in the message. The card still opens; the refusal comes after
    // the choice.
    m_free = 100 * 1024 * 1024;
    PlayerScreen* screen = open(true);
    QVERIFY(screen);
    uitest::sendKey(screen, Qt::Key_R);
    QTRY_VERIFY(m_navigator->dialogOpen());
    button(0)->click();
    QTRY_COMPARE(message(), QStringLiteral("Not enough free disk space to record (at least 500 MB needed)"));
    QVERIFY(!screen->recording()->recording()->recording());
    QVERIFY(m_store->recordings().isEmpty());
    // Still the first open: the refusal comes before the channel is moved to the relay, so
    // playback is not interrupted for nothing.
    QCOMPARE(m_engine->opens.size(), 1);
}

QTEST_MAIN(TestRecordNow)
#include "tst_record_now.moc"
