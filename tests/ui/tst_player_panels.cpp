// What the player shows: the time format, the stream-info rows and verdict, the overlay's
// arrangement for live and on-demand items, arrow keys in its rows and on the seek bar,
// the fit cycle, the audio and subtitle dialog and the subtitle size picker.
#include "ui_harness.h"
#include "fake_device_info.h"
#include "fake_engine.h"
#include "http_server.h"
#include "memory_guide.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/navigator.h"
#include "screens/player/player_info_panel.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "screens/player/tracks_dialog.h"
#include "screens/settings/subtitle_size_binding.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/controls/subtitle_size.h"
#include "player/subtitle_layer.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

namespace {

using uitest::sendKey;

PlayItem item(int n, bool live)
{
    PlayItem i;
    i.title = QStringLiteral("Item %1").arg(n);
    i.url = QStringLiteral("http://tv.example/%1").arg(n);
    if (live)
        i.number = QString::number(n);
    else
        i.progressKey = QStringLiteral("movie:%1").arg(n);
    return i;
}

} // namespace

// Every test works on a real PlayerScreen over a FakeEngine: open() builds the screen, the test
// sets what the engine reports or sends keys, then reads the widgets or the engine's record of
// calls. QtTest runs init() and cleanup() around each test and each data row, so no widget or
// setting carries over from one to the next.
class TestPlayerPanels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fmt_data();
    void fmt();
    void codec_data();
    void codec();
    void infoRows_data();
    void infoRows();
    void verdict_data();
    void verdict();
    void infoRowsShowAtFullHeight();
    void infoPanelPollsWhileShown();

    void overlayArrangement_data();
    void overlayArrangement();
    void seekBarFollowsTheEngine();
    void bottomRowMovesByScreenPosition_data();
    void bottomRowMovesByScreenPosition();
    void seekBarKeys();
    void cycleFit();

    void tracksDialogListsAndApplies();
    void noTrackChoicesOnlyShowsTheOverlay();
    void subtitleSizePicker();
    void subtitlesGoAboveTheControls_data();
    void subtitlesGoAboveTheControls();

    void zapShowsTheNewChannelAtTheKeyPress();
    void programmeOnNowUnderTheName();
    void programmeOnNowFromTheStoredGuide();

private:
    // Pushes a player with count items on the navigator, the first one current, and sets m_screen
    // and m_engine. A fade other than 0 ms makes the overlay's changes take time, so checks after
    // it have to wait.
    PlayerScreen* open(int count, bool live, Ms fade = 0ms);

    // The stores are declared before the settings and the state that get raw pointers to them, so
    // they are destroyed after these.
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<MemoryCredentialStore> m_creds;
    std::unique_ptr<FakeDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    GuideData* m_guide = nullptr; // the stored guide the player is given, when a test sets one
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Navigator> m_navigator;
    // A QPointer goes null when the screen is deleted by whatever route, so a test can check that
    // the player is still there and cleanup() can delete it without asking first.
    QPointer<PlayerScreen> m_screen;
    // Not owned: the engine belongs to the player, and this address is good only as long as the
    // player keeps that engine.
    FakeEngine* m_engine = nullptr;
    QString m_logoBase;  // when set, item n's logo is m_logoBase + "/logo/n.png"
};

// Rebuilds everything from empty stores. The settings must be loaded from the preferences before
// the language is set, and the language is fixed to English because the tests compare visible
// texts.
void TestPlayerPanels::init()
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
    // A plain page lies at the bottom of the stack, so the player is opened on top of something,
    // as a second page.
    m_navigator->push(new QWidget);
    m_navigator->show();
    m_navigator->activateWindow();
    // QApplication::focusWidget() reports a widget only while its window is active, and the key
    // tests rely on it, so a window that never becomes active stops the test here.
    QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
}

// Takes things down in the reverse order of use: the screen holds raw pointers to the navigator,
// state and settings, so it goes first. The stores stay until the next init() replaces them, when
// nothing uses them any more.
void TestPlayerPanels::cleanup()
{
    m_logoBase.clear();
    // Deleting a null pointer does nothing, so this also serves the tests that opened no player or
    // deleted it themselves.
    delete m_screen.data();
    m_navigator.reset();
    m_state.reset();
    m_settings.reset();
}

PlayerScreen* TestPlayerPanels::open(int count, bool live, Ms fade)
{
    QList<PlayItem> items;
    for (int i = 1; i <= count; ++i) {
        items.append(item(i, live));
        if (!m_logoBase.isEmpty())
            items.last().logo = m_logoBase + QStringLiteral("/logo/%1.png").arg(i);
        // The guide id is the bare number, "2" for item 2. The programme tests use the same number
        // as the stream_id they count on the server and as the channel key in the stored guide.
        if (live)
            items.last().epgId = QString::number(i);
    }
    AppContext context;
    context.settings = m_settings.get();
    context.state = m_state.get();
    context.navigator = m_navigator.get();
    // Stays null unless a test has set m_guide before calling open(); a later change of the member
    // does not reach this context.
    context.guide = m_guide;
    PlayerScreen::Options options;
    options.timings.fade = fade;
    // A short poll keeps the info panel tests quick: a wait of 100 ms spans about three polls.
    options.timings.infoPoll = 30ms;
    // The address is noted before the unique_ptr is handed over, since afterwards the player is
    // the owner and the test has no other way to reach the engine.
    options.engineFactory = [this](const EngineOptions&, bool) {
        auto engine = std::make_unique<FakeEngine>();
        m_engine = engine.get();
        return engine;
    };
    m_screen = new PlayerScreen(context, items, 0, live, std::nullopt, options);
    m_navigator->push(m_screen);
    // Lets events already posted, such as the first layout and show, run before the test looks at
    // the widgets.
    QApplication::processEvents();
    return m_screen;
}

// Minutes and seconds always have two digits, and hours appear, unpadded, only from 3600 s on. For
// instance 3723 s is 1 x 3600 + 2 x 60 + 3, shown as "1:02:03", while 3599 s is still "59:59".
void TestPlayerPanels::fmt_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0LL << "00:00";
    QTest::newRow("5:07") << 307LL << "05:07";
    QTest::newRow("59:59") << 3599LL << "59:59";
    QTest::newRow("one hour") << 3600LL << "1:00:00";
    QTest::newRow("3723 s") << 3723LL << "1:02:03";
    QTest::newRow("ten hours") << 36000LL << "10:00:00";
}

// The format takes microseconds, so the seconds of the row are multiplied by 1'000'000. For 3599 s
// the second check passes 3'599'999'999 µs, which must stay "59:59" and not become an hour.
void TestPlayerPanels::fmt()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(PlayerOverlay::formatTime(std::chrono::microseconds(seconds * 1'000'000)), text);
    // Part of a second does not round up.
    QCOMPARE(PlayerOverlay::formatTime(std::chrono::microseconds(seconds * 1'000'000 + 999'999)), text);
}

// The stored names come in mixed case and with extra words around the codec, so the expected name
// has to be found inside the text. Note that "eac3" contains "ac3": a search for part of the name
// must not let the shorter one win.
void TestPlayerPanels::codec_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("h264 long name") << "h264 (High)" << "H.264";
    QTest::newRow("avc1") << "avc1" << "H.264";
    QTest::newRow("hevc") << "HEVC" << "HEVC";
    QTest::newRow("hvc1") << "hvc1" << "HEVC";
    QTest::newRow("av1") << "libdav1d AV1" << "AV1";
    QTest::newRow("aac") << "aac" << "AAC";
    QTest::newRow("mp4a") << "mp4a.40.2" << "AAC";
    QTest::newRow("eac3") << "eac3" << "EAC3";
    QTest::newRow("ec-3") << "EC-3" << "EAC3";
    QTest::newRow("ac3") << "ac3" << "AC3";
    QTest::newRow("unknown kept as stored") << "MPEG-2 Video" << "MPEG-2 Video";
    QTest::newRow("empty") << "" << "";
}

// codecText() takes a whole info map and the key to read, so the stored name is put in a map of
// one entry under a key of the test's own.
void TestPlayerPanels::codec()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(PlayerInfoPanel::codecText({{QStringLiteral("c"), stored}}, QStringLiteral("c")), shown);
}

// Each row pairs an info map as the engine reports it with the expected lines in panel order. A
// figure that is missing, empty or null drops its line, while the engine and buffer lines are
// there even for an empty map.
void TestPlayerPanels::infoRows_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QStringList>("rows");
    const QVariantMap full = {
        {"engine", "mpv"}, {"width", 1920}, {"height", 1080}, {"fps", 25.0}, {"videoCodec", "h264"},
        {"videoBitrate", 6'000'000.0}, {"audioCodec", "eac3"}, {"audioChannels", 6},
        {"bandwidth", 7'000'000.0}, {"bufferMs", 9400}, {"dropped", 3}, {"decoder", "vaapi"},
    };
    // All eight lines, with the units turned round: 6'000'000 bit/s becomes "6.0 Mbps", 9400 ms
    // becomes "9 s", and a whole frame rate loses its decimals.
    QTest::newRow("everything known") << full << QStringList{
        "infoEngine=mpv", QString::fromUtf8("infoPicture=1920×1080 (FHD)  ·  25 fps"),
        QString::fromUtf8("infoVideo=H.264  ·  6.0 Mbps"), QString::fromUtf8("infoAudio=EAC3  ·  6ch"),
        "infoNet=7.0 Mbps", "infoBuffer=9 s", "infoDropped=3", "infoDecoder=vaapi"};
    // A wide film has only 1600 lines, yet 3840 across makes it 4K, so height alone must not
    // decide. The rate 23.976 is rounded to two decimals, 23.98, and the empty codecs and the null
    // drop count leave no line.
    QTest::newRow("4K by width, fractional rate") << QVariantMap{
        {"engine", "mpv"}, {"width", 3840}, {"height", 1600}, {"fps", 23.976}, {"videoCodec", ""},
        {"audioCodec", ""}, {"dropped", QVariant()}, {"decoder", ""}}
        << QStringList{"infoEngine=mpv", QString::fromUtf8("infoPicture=3840×1600 (4K)  ·  23.98 fps"), "infoBuffer=0 s"};
    // Without a frame rate the picture line ends after the size, with no separator left hanging.
    QTest::newRow("SD without rate") << QVariantMap{{"engine", "mpv"}, {"width", 720}, {"height", 576}}
        << QStringList{"infoEngine=mpv", QString::fromUtf8("infoPicture=720×576 (SD)"), "infoBuffer=0 s"};
    QTest::newRow("failed read: empty map") << QVariantMap() << QStringList{"infoEngine=", "infoBuffer=0 s"};
}

// Each row is flattened to "key=value", so one comparison covers the values, the order and which
// lines are left out.
void TestPlayerPanels::infoRows()
{
    QFETCH(QVariantMap, info);
    QFETCH(QStringList, rows);
    QStringList shown;
    for (const PlayerInfoPanel::Row& row : PlayerInfoPanel::rows(info))
        shown.append(row.labelKey + QLatin1Char('=') + row.value);
    QCOMPARE(shown, rows);
}

// The verdict over a sequence of polls. Each sample is the seconds buffered ahead, "-" when
// the engine gives no figure, "B" when it stalls mid-play and "L" while the first picture is
// awaited; after each one the verdict is G(ood), S(low server), N (slow net) or L(oading).
void TestPlayerPanels::verdict_data()
{
    QTest::addColumn<double>("bandwidth");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QString>("verdicts");
    // The limit is 1.2 x 6 = 7.2 Mbps, so 8 Mbps is enough and 7 Mbps is not. This figure only
    // picks the cause, N or S, once the buffer or the stalls have shown trouble.
    const double enough = 8'000'000;   // against a 6 Mbps video
    const double wanting = 7'000'000;  // below 1.2 x 6 Mbps
    QTest::newRow("loading") << 0.0 << QStringList{"L"} << "L";
    // The lowest sample, 1.1 s, is still above the 1 s limit, so a small but steady buffer, normal
    // for live, counts as good.
    QTest::newRow("live channel holding 1 to 3 s ahead") << enough
        << QStringList{"2.5", "1.2", "2.9", "1.4", "2.0", "1.1", "2.6"} << "GGGGGGG";
    // The speed is below the limit in every poll, but no sample falls under 1 s, so there is no
    // trouble to give a cause for.
    QTest::newRow("bursty speed while the buffer holds") << wanting
        << QStringList{"2", "1.5", "2", "1.5", "2"} << "GGGGG";
    // All three samples are below 1 s, but the verdict waits for the third, when the window of
    // three is full.
    QTest::newRow("a start with little ahead is no verdict") << enough << QStringList{"0.3", "0.5", "0.4"} << "GGS";
    // After the third poll the window is 2, 2, 0.5 and still good; after the fourth it is 2, 0.5,
    // 0.4, mostly below 1 s, and the verdict turns.
    QTest::newRow("buffer running dry") << enough
        << QStringList{"2", "2", "0.5", "0.4", "0.3"} << "GGGSS";
    QTest::newRow("buffer running dry over a slow net") << wanting
        << QStringList{"2", "2", "0.5", "0.4", "0.3"} << "GGGNN";
    // At 1.5 s the buffer is above the 1 s limit but below the 2 s needed to recover, so the
    // verdict stays bad. The seventh window, 1.5, 1.5, 2.5, is not enough; the eighth, 1.5, 2.5,
    // 2.5, is.
    QTest::newRow("hysteresis: fine again only at 2 s") << enough
        << QStringList{"0.5", "0.5", "0.5", "1.5", "1.5", "1.5", "2.5", "2.5"} << "GGSSSSSG";
    // At the sixth poll the window is 3, B, B: two stalls, so bad. At the eighth it is B, 3, 3,
    // one stall, and the verdict still holds; only the ninth, free of stalls, clears it.
    QTest::newRow("one stall is no verdict, two are") << enough
        << QStringList{"3", "B", "3", "3", "B", "B", "3", "3", "3"} << "GGGGGSSSG";
    // Two stalls are enough by themselves, so this verdict comes at the second poll without
    // waiting for a full window.
    QTest::newRow("stalls over a slow net") << wanting << QStringList{"B", "B"} << "GN";
    // If the two loading polls counted as stalls, the third window, L, L, 3, would turn bad; it
    // has to be good.
    QTest::newRow("loading is no stall") << enough << QStringList{"L", "L", "3", "3", "3"} << "LLGGG";
    QTest::newRow("no buffer figure") << enough << QStringList{"-", "-", "-", "-"} << "GGGG";
}

// Feeds the samples one by one to a single StreamHealth, because each verdict depends on the polls
// before it, and collects one letter per poll to compare with the row.
void TestPlayerPanels::verdict()
{
    QFETCH(double, bandwidth);
    QFETCH(QStringList, samples);
    QFETCH(QString, verdicts);
    // The limits are set here and not left at their defaults, since the expected letters are
    // worked out from these numbers.
    StreamHealth::Limits limits;
    limits.window = 3;
    limits.lowBelowSeconds = 1.0;
    limits.recoveredSeconds = 2.0;
    limits.stallSamples = 2;
    StreamHealth health(limits);
    QString seen;
    for (const QString& sample : samples) {
        // A width of 0 means no picture yet. Both "L" and "B" are passed to add() as waiting, so
        // the width is what tells loading from a stall.
        QVariantMap info = {{"width", sample == "L" ? 0 : 1920}, {"height", 1080}, {"videoBitrate", 6'000'000.0}};
        if (bandwidth > 0)
            info.insert("bandwidth", bandwidth);
        bool ok = false;
        // Only a number parses, so "-", "B" and "L" leave bufferMs out of the map altogether,
        // which is not the same as a buffer of 0.
        const double seconds = sample.toDouble(&ok);
        if (ok)
            info.insert("bufferMs", int(seconds * 1000));
        const QString key = PlayerInfoPanel::verdictKey(health.add(info, sample == "B" || sample == "L"));
        // Any key that is not one of the three named becomes "L", so an unexpected verdict shows
        // up as a wrong letter in the comparison.
        seen += key == "infoGood" ? "G" : key == "infoSlowServer" ? "S" : key == "infoSlowNet" ? "N" : "L";
    }
    QCOMPARE(seen, verdicts);
}

// Every row of the panel shows its value at full height inside the panel, also after polls
// whose figures change (the rows are not made again with every figure).
void TestPlayerPanels::infoRowsShowAtFullHeight()
{
    // The info map holds a figure for each of the eight lines, so the panel is at its fullest,
    // where a squeezed row would show. A drop count of 0 is a known figure and keeps its line.
    open(1, false);
    m_engine->info = {{"engine", "mpv"}, {"width", 1920}, {"height", 1080}, {"fps", 25.0},
                      {"videoCodec", "h264"}, {"videoBitrate", 6'000'000.0}, {"audioCodec", "aac"},
                      {"audioChannels", 2}, {"bandwidth", 9'000'000.0}, {"bufferMs", 8000},
                      {"dropped", 0}, {"decoder", "no"}};
    m_engine->play(5s, 100s);
    m_screen->toggleInfo();
    PlayerInfoPanel* panel = m_screen->infoPanel();
    for (int second = 9; second <= 12; ++second) {
        const int polls = m_engine->streamInfoCount;
        m_engine->info["bufferMs"] = second * 1000;
        // Waits for two further polls, not one: when the second is counted, the first one after
        // the change has had its turn, so the new figure has been through the panel.
        QTRY_VERIFY(m_engine->streamInfoCount > polls + 1);
    }
    QTRY_COMPARE(panel->shownRows().size(), 8);
    // Index 5 is the buffer line, after engine, picture, video, audio and net; the last round of
    // the loop left 12'000 ms.
    QCOMPARE(panel->shownRows().at(5).value, QStringLiteral("12 s"));
    QTest::qWait(50);  // whatever the event loop still had to lay out
    // Lower edge of the row above. Each row has to start at or below it, which catches rows laid
    // over each other.
    int bottom = 0;
    for (const PlayerInfoPanel::Row& row : panel->shownRows()) {
        // The value labels carry their row's labelKey as object name, so a renamed key or label
        // fails here first.
        auto* value = panel->findChild<QLabel*>(row.labelKey);
        QVERIFY2(value, qPrintable(row.labelKey));
        QVERIFY2(value->isVisible(), qPrintable(row.labelKey));
        QCOMPARE(value->text(), row.value);
        // A label lower than its size hint would cut the text, even though text() and isVisible()
        // still look right.
        QVERIFY2(value->height() >= value->sizeHint().height(), qPrintable(row.labelKey));
        QVERIFY2(panel->rect().contains(value->geometry()), qPrintable(row.labelKey));
        QVERIFY2(value->geometry().top() >= bottom, qPrintable(row.labelKey));
        bottom = value->geometry().bottom();
    }
    auto* verdict = panel->findChild<QLabel*>("verdict");
    QVERIFY(verdict->isVisible());
    QVERIFY(verdict->geometry().top() > bottom);
    QVERIFY(panel->rect().contains(verdict->geometry()));
    QCOMPARE(verdict->text(), QStringLiteral("✓ The stream is fine"));
}

// The panel asks the engine for figures only while it is open: the poll count has to rise when it
// is shown and stand still once it is hidden.
void TestPlayerPanels::infoPanelPollsWhileShown()
{
    open(1, false);
    m_engine->info = {{"engine", "mpv"}, {"width", 1280}, {"height", 720}, {"bufferMs", 8000}};
    m_engine->play(5s, 100s);
    m_screen->toggleInfo();
    QVERIFY(m_screen->infoPanel()->isVisible());
    QTRY_VERIFY(m_engine->streamInfoCount >= 3);
    QCOMPARE(m_screen->session()->info().value("width").toInt(), 1280);
    QCOMPARE(m_screen->infoPanel()->verdictText(), QStringLiteral("✓ The stream is fine"));
    m_screen->toggleInfo();
    QVERIFY(!m_screen->infoPanel()->isVisible());
    const int polls = m_engine->streamInfoCount;
    // Long enough for about three polls at the 30 ms set in open(), so a timer left running would
    // raise the count.
    QTest::qWait(100);
    QCOMPARE(m_engine->streamInfoCount, polls);
}

void TestPlayerPanels::overlayArrangement_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("count");
    QTest::newRow("live category") << true << 3;
    QTest::newRow("single movie") << false << 1;
    QTest::newRow("season") << false << 4;
}

// Live or on-demand decides the badge, the seek bar and the two skip buttons, while previous and
// next depend on the number of items alone. The controls that do not apply are null, not hidden,
// so code using them must check.
void TestPlayerPanels::overlayArrangement()
{
    QFETCH(bool, live);
    QFETCH(int, count);
    open(count, live);
    PlayerOverlay* o = m_screen->overlay();
    QCOMPARE(o->badge()->isVisible(), live);
    QCOMPARE(bool(o->seekBar()), !live);
    QCOMPARE(bool(o->rewindButton()), !live);
    QCOMPARE(bool(o->forwardButton()), !live);
    QCOMPARE(bool(o->previousButton()), count > 1);
    QCOMPARE(bool(o->nextButton()), count > 1);
    QCOMPARE(bool(o->bottomInfoButton()), live);
    QVERIFY(o->fitButton()->isVisible());
    QCOMPARE(o->fitButton()->toolTip(), QStringLiteral("Aspect ratio"));
    // One audio track and no subtitles: no subtitles buttons.
    m_engine->audio = {{QStringLiteral("1"), QStringLiteral("eng"), true}};
    // The lists of the fake are plain data, so changing one tells nobody. The setDuration() call
    // after each change gives the overlay the occasion to look at the tracks again.
    m_engine->setDuration(0ms);
    QVERIFY(!o->topTracksButton()->isVisible());
    if (live)
        QVERIFY(!o->bottomTracksButton()->isVisible());
    m_engine->subtitles = {{QStringLiteral("3"), QStringLiteral("ara"), false}};
    m_engine->setDuration(0ms);
    QVERIFY(o->topTracksButton()->isVisible());
    if (live)
        QVERIFY(o->bottomTracksButton()->isVisible());
    // The bottom bar reads left to right in Arabic too.
    QCOMPARE(o->bottomRow()->parentWidget()->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(o->titleLabel()->text(), QStringLiteral("Item 1"));
}

// The slider counts in milliseconds: a length of 3723 s gives a maximum of 3'723'000 and the
// position 65 s a value of 65'000.
void TestPlayerPanels::seekBarFollowsTheEngine()
{
    open(1, false);
    PlayerOverlay* o = m_screen->overlay();
    m_engine->play(0ms, 0ms);
    // With no length known the maximum is 1, not 0, so the slider keeps a range that is not empty.
    QCOMPARE(o->slider()->maximum(), 1);
    m_engine->play(65s, 3723s);
    QCOMPARE(o->elapsedLabel()->text(), QStringLiteral("01:05"));
    QCOMPARE(o->totalLabel()->text(), QStringLiteral("1:02:03"));
    QCOMPARE(o->slider()->maximum(), 3'723'000);
    QCOMPARE(o->slider()->value(), 65'000);
    // Dragging seeks to the value.
    o->slider()->setSliderDown(true);
    // Moving the position while the slider is down sends the same signals as a drag with the
    // pointer, and letting go ends it. 120'000 ms has to reach the engine as 120 s.
    o->slider()->setSliderPosition(120'000);
    o->slider()->setSliderDown(false);
    QCOMPARE(m_engine->seeks.last(), Ms(120s));
}

void TestPlayerPanels::bottomRowMovesByScreenPosition_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("ltr") << Qt::LeftToRight;
    QTest::newRow("rtl") << Qt::RightToLeft;
}

// The same expectations hold for both directions: Right goes to the button further right on the
// screen, also when the interface is laid out right to left.
void TestPlayerPanels::bottomRowMovesByScreenPosition()
{
    QFETCH(Qt::LayoutDirection, direction);
    // Set before open(), so the player takes the direction over from its parent as it is built.
    m_navigator->setLayoutDirection(direction);
    RemoteKeys keys(m_navigator.get());
    open(3, false);
    m_engine->play(60s, 600s);
    PlayerOverlay* o = m_screen->overlay();
    o->playButton()->setFocus();
    sendKey(o->playButton(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), o->forwardButton());
    sendKey(o->forwardButton(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), o->nextButton());
    // At the right end the focus stays and the key counts as handled.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Called directly because the return value is the point: true means the row has used the key
    // up, so it goes no further and cannot move the focus elsewhere.
    QVERIFY(o->rowKey(&right, nullptr, nullptr, o->bottomRow()));
    QCOMPARE(QApplication::focusWidget(), o->nextButton());
    sendKey(o->nextButton(), Qt::Key_Left);
    sendKey(o->forwardButton(), Qt::Key_Left);
    sendKey(o->playButton(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), o->rewindButton());
    // Up from the bottom row goes to the seek bar of a movie.
    sendKey(o->rewindButton(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), o->seekBar());
    // A row key with nothing of the row focused is ignored.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // The focus is on the seek bar at this point, so the row has no button to start from and has
    // to return false.
    QVERIFY(!o->rowKey(&left, nullptr, nullptr, o->bottomRow()));
}

// With this film one key press moves 5 minutes: 10 + 5 = 15, then three steps back give 10, 5 and
// 0. Each step counts from the target of the last one.
void TestPlayerPanels::seekBarKeys()
{
    open(1, false);
    m_engine->play(10min, 90min);
    PlayerOverlay* o = m_screen->overlay();
    o->seekBar()->setFocus();
    sendKey(o->seekBar(), Qt::Key_Right);
    QCOMPARE(m_engine->seeks.last(), Ms(15min));
    sendKey(o->seekBar(), Qt::Key_Left);
    sendKey(o->seekBar(), Qt::Key_Left);
    sendKey(o->seekBar(), Qt::Key_Left);
    QCOMPARE(m_engine->seeks.last(), Ms(0));
    sendKey(o->seekBar(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), o->playButton());
    // Down has moved the focus to the play button, so it is put back to try Up from the seek bar
    // itself.
    o->seekBar()->setFocus();
    sendKey(o->seekBar(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), o->fitButton());
    // From the top bar, down goes to the seek bar of a movie.
    sendKey(o->fitButton(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), o->seekBar());
}

// The order is Contain, Cover, Fill and round again. The first step goes through the button and
// the others through the method, so both ways are seen to move the same setting.
void TestPlayerPanels::cycleFit()
{
    open(1, true);
    QCOMPARE(m_screen->fit(), VideoFit::Contain);
    m_screen->overlay()->fitButton()->activate();
    QCOMPARE(m_screen->fit(), VideoFit::Cover);
    m_screen->cycleFitMode();
    QCOMPARE(m_screen->fit(), VideoFit::Fill);
    m_screen->cycleFitMode();
    QCOMPARE(m_screen->fit(), VideoFit::Contain);
    // Only the last three calls are compared, since the engine may have been given a fit before
    // the first step.
    QCOMPARE(m_engine->fits.mid(m_engine->fits.size() - 3),
             QList<VideoFit>({VideoFit::Cover, VideoFit::Fill, VideoFit::Contain}));
    QVERIFY(m_screen->overlayShown());
}

// Goes through the dialog three times: choosing a subtitle, choosing an audio track and leaving
// with Back. The engine's lists of selections are compared whole, so a selection sent twice would
// fail too.
void TestPlayerPanels::tracksDialogListsAndApplies()
{
    open(1, false);
    m_engine->audio = {{QStringLiteral("1"), QString::fromUtf8("Arabic · ara"), true},
                       {QStringLiteral("2"), QStringLiteral("#2"), false}};
    m_engine->subtitles = {{QStringLiteral("3"), QStringLiteral("eng"), false}};
    m_engine->play(5s, 100s);
    m_screen->showTracks();
    TracksDialog* dialog = m_screen->tracksDialog();
    QVERIFY(dialog);
    QVERIFY(!m_screen->overlayTimerActive());  // the overlay stays while the dialog is open
    QCOMPARE(dialog->audioOptions().size(), 2);
    QCOMPARE(dialog->audioOptions()[0]->property("marked").toBool(), true);
    // A track known only as "#2" is shown with a readable name made from its number.
    QCOMPARE(dialog->audioOptions()[1]->findChild<QLabel*>("label")->text(), QStringLiteral("Track 2"));
    QCOMPARE(dialog->subtitleOptions().size(), 2);  // "Off" and the track
    QCOMPARE(dialog->subtitleOptions()[0]->findChild<QLabel*>("label")->text(), QStringLiteral("Off"));
    // The one subtitle track is not selected, so the mark is on "Off", which sits first and shifts
    // the tracks by one: option 1 is track "3".
    QCOMPARE(dialog->subtitleOptions()[0]->property("marked").toBool(), true);
    QVERIFY(dialog->sizePicker());

    dialog->subtitleOptions()[1]->activate();
    QCOMPARE(m_engine->selectedSubtitles, QList<QString>({"3"}));
    // The dialog does not have to be gone when activate() returns, so its closing is waited for;
    // the overlay's timer is checked after that.
    QTRY_VERIFY(!m_screen->tracksDialog());
    QVERIFY(m_screen->overlayTimerActive());

    m_screen->showTracks();
    m_screen->tracksDialog()->audioOptions()[1]->activate();
    QCOMPARE(m_engine->selectedAudio, QList<QString>({"2"}));
    QTRY_VERIFY(!m_screen->tracksDialog());

    // Back closes the dialog, not the player.
    m_screen->showTracks();
    // handleBack() has to report the key as used; m_screen being non-null afterwards shows that
    // the player was not popped along with the dialog.
    QVERIFY(m_navigator->handleBack());
    QTRY_VERIFY(!m_screen->tracksDialog());
    QVERIFY(m_screen);
}

void TestPlayerPanels::noTrackChoicesOnlyShowsTheOverlay()
{
    open(1, true);
    m_engine->audio = {{QStringLiteral("1"), QStringLiteral("eng"), true}};
    m_engine->play(5s);
    // The overlay is hidden first, otherwise it could still be showing from the start and the last
    // check would prove nothing.
    m_screen->hideOverlay();
    sendKey(m_screen, Qt::Key_T);
    QVERIFY(!m_screen->tracksDialog());
    QVERIFY(m_screen->overlayShown());
}

// Follows one choice all the way: from the tile to the settings, from there to the marked tile,
// the player's subtitles and the store. Steps count from 0, and 1 is the default.
void TestPlayerPanels::subtitleSizePicker()
{
    open(1, false);
    SubtitleSizePicker picker;
    bindToSettings(&picker, m_settings.get());
    QCOMPARE(picker.selectedStep(), 1);
    QCOMPARE(picker.tile(1)->isSelected(), true);
    picker.tile(2)->activate();  // Large
    QCOMPARE(m_settings->subtitleScale(), 1.3);
    QCOMPARE(picker.selectedStep(), 2);
    QVERIFY(picker.tile(2)->isSelected());
    QVERIFY(!picker.tile(1)->isSelected());
    // The player's subtitles take the new size at once.
    QCOMPARE(m_engine->lastStyle.fontSize, 32.0 * 1.3);
    QCOMPARE(m_screen->subtitleStyle().fontSize, 32.0 * 1.3);
    // Stored at once, kept for the next start.
    Settings reloaded;
    // A second Settings object reads the same preferences, so the value must have been written to
    // the store and not merely kept in memory.
    reloaded.load(m_prefs.get());
    QCOMPARE(reloaded.subtitleScale(), 1.3);
    // A stored scale that is none of the four marks no tile.
    m_settings->setSubtitleScale(1.1);
    // The picker also follows changes made outside it: -1 stands for no step, so the mark on Large
    // has to go.
    QCOMPARE(picker.selectedStep(), -1);
}

void TestPlayerPanels::subtitlesGoAboveTheControls_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("fadeMs");
    QTest::newRow("movie") << false << 0;
    QTest::newRow("live channel") << true << 0;
    QTest::newRow("movie, controls fading") << false << 150;
}

// While the overlay shows, the last subtitle line sits above its bottom controls (the seek
// row, or the buttons of a live channel); once it has gone, back at the bottom.
void TestPlayerPanels::subtitlesGoAboveTheControls()
{
    // Compares two heights in the screen's coordinates, the lower edge of the subtitles and the
    // upper edge of the controls, first with the overlay shown, then hidden, then shown again by a
    // key.
    QFETCH(bool, live);
    QFETCH(int, fadeMs);
    open(2, live, Ms(fadeMs));
    QTRY_VERIFY(m_engine);
    m_engine->play(5s, 100s);
    PlayerOverlay* o = m_screen->overlay();
    QVERIFY(m_screen->overlayShown());
    QTRY_VERIFY(o->playButton()->isVisible());
    // A live channel has no seek bar, the pointer is null there, so its row of buttons is the
    // highest of the bottom controls.
    QWidget* highest = live ? o->bottomRow() : o->seekBar();
    // The margin is counted from the lower edge, so it is turned into a y position: in a screen
    // 720 high, a margin of 100 puts the subtitles' edge at 620. Both lambdas read the current
    // state at each call.
    const auto subtitleBottom = [&] { return m_screen->height() - m_engine->lastStyle.bottomMargin; };
    const auto controlsTop = [&] { return highest->mapTo(m_screen, QPoint(0, 0)).y(); };
    QVERIFY2(subtitleBottom() <= controlsTop(), qPrintable(QStringLiteral("%1 %2").arg(subtitleBottom()).arg(controlsTop())));
    QVERIFY(subtitleBottom() >= controlsTop() - 40);  // just above them, not far up the picture

    m_screen->hideOverlay();
    // Waited for because with the 150 ms fade the subtitles drop only when the controls have gone.
    QTRY_COMPARE(m_engine->lastStyle.bottomMargin, qreal(SubtitleLayer::kBottomMargin));
    QVERIFY(!o->isVisible());

    // Any key brings the controls back, and the subtitles go up with them at once.
    sendKey(m_screen, live ? Qt::Key_Left : Qt::Key_Space);
    QVERIFY(m_screen->overlayShown());
    QVERIFY(subtitleBottom() <= controlsTop());
    // The size setting keeps the place.
    m_settings->setSubtitleScale(1.6);
    // The new size, 32 x 1.6 = 51.2, arrives as a new style, and that style must not bring the
    // default bottom margin back with it.
    QTRY_COMPARE(m_engine->lastStyle.fontSize, 32 * 1.6);
    QVERIFY(subtitleBottom() <= controlsTop());
}

// A zap shows the new channel's number, name and logo with the key press, before its
// picture: the logos of the channels next to the one playing are fetched ahead. A channel
// whose logo is not there yet shows none, never the previous channel's.
void TestPlayerPanels::zapShowsTheNewChannelAtTheKeyPress()
{
    TestHttpServer server;
    // One plain colour for each channel, so the middle pixel of the label tells whose logo is
    // shown, whatever size it was scaled to.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int n = 1; n <= 4; ++n) {
        QImage image(28, 20, QImage::Format_RGB32);
        image.fill(colours[n - 1]);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto response = TestHttpServer::Response::text(png, "image/png");
        // The far channel's logo is slow to come.
        if (n == 3)
            response.delayed(1500);
        server.route(QStringLiteral("/logo/%1.png").arg(n), response);
    }
    // Has to be set before open(), which writes the logo addresses into the items; cleanup()
    // clears it again.
    m_logoBase = server.baseUrl();
    open(4, true);
    PlayerOverlay* o = m_screen->overlay();
    // An empty label gives an invalid QColor, which equals none of the four colours, so a missing
    // logo cannot pass for one.
    auto logoColour = [&] {
        const QPixmap pixmap = o->logoLabel()->pixmap();
        return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    };
    QTRY_COMPARE(logoColour(), QColor(Qt::red));
    // The next channel (2) and the previous one (4, the list wraps) are fetched ahead.
    QTRY_VERIFY(o->hasLogo(server.baseUrl() + QStringLiteral("/logo/2.png")));
    QTRY_VERIFY(o->hasLogo(server.baseUrl() + QStringLiteral("/logo/4.png")));
    QCOMPARE(server.requestCount(QStringLiteral("/logo/2.png")), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/logo/4.png")), 1);
    // With channel 1 playing out of four, 3 is the only one that is not a neighbour, so nothing
    // may have asked for it yet.
    QCOMPARE(server.requestCount(QStringLiteral("/logo/3.png")), 0);

    // The event is delivered straight to the screen and the call returns once it is handled, so
    // the checks after it see what the key press itself did, before any later event.
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_screen, &event);
    };
    press(Qt::Key_Down);
    // At once, without waiting for the event loop.
    QCOMPARE(m_screen->session()->index(), 1);
    // The session index counts from 0 and the channel numbers from 1, so index 1 goes with number
    // 2.
    QCOMPARE(o->numberLabel()->text().trimmed(), QStringLiteral("2"));
    QCOMPARE(o->titleLabel()->text(), QStringLiteral("Item 2"));
    QCOMPARE(logoColour(), QColor(Qt::green));

    press(Qt::Key_Down);
    QCOMPARE(o->titleLabel()->text(), QStringLiteral("Item 3"));
    QVERIFY(o->logoLabel()->pixmap().isNull());
    // The logo comes by itself when the slow answer arrives, with no further key.
    QTRY_COMPARE(logoColour(), QColor(Qt::blue));

    // Back and forth over channels already seen: no new fetches.
    press(Qt::Key_Up);
    QCOMPARE(logoColour(), QColor(Qt::green));
    QCOMPARE(server.requestCount(QStringLiteral("/logo/2.png")), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/logo/1.png")), 1);
}

// A live channel shows the programme on now under its name, from the server's short guide;
// the channels a zap reaches next have theirs fetched ahead, so it comes with the key.
void TestPlayerPanels::programmeOnNowUnderTheName()
{
    TestHttpServer server;
    // Taken once, so the times in all answers of the server belong together.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Channel 3 gets an empty guide, the others two programmes: one from ten minutes ago to ten
    // minutes ahead, and "Later" right after it, which must not be picked.
    server.route(QStringLiteral("/player_api.php"), [now](const TestHttpServer::Request& r) {
        const QString id = r.queryValue(QStringLiteral("stream_id"));
        if (r.queryValue(QStringLiteral("action")) != QLatin1String("get_short_epg") || id == QLatin1String("3"))
            return TestHttpServer::Response::json(R"({"epg_listings":[]})");
        // Titles travel in base64 in this guide format, so the plain text has to be encoded here
        // for the player to read it back.
        const QByteArray title = QStringLiteral("Show %1").arg(id).toUtf8().toBase64();
        // Each arg() fills the lowest marker left, everywhere it occurs. So %3, now + 600, is both
        // the end of the first programme and the start of the second, and the order of the calls
        // must follow the marker numbers.
        return TestHttpServer::Response::json(
            QStringLiteral(R"({"epg_listings":[{"title":"%1","start_timestamp":"%2","stop_timestamp":"%3"},)"
                           R"({"title":"%4","start_timestamp":"%3","stop_timestamp":"%5"}]})")
                .arg(QString::fromLatin1(title)).arg(now - 600).arg(now + 600)
                .arg(QString::fromLatin1(QByteArray("Later").toBase64())).arg(now + 1200)
                .toUtf8());
    });
    // The account is what gives the player a server to ask, so it has to be active before the
    // screen opens.
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), server.baseUrl(), QStringLiteral("u"),
                                     QStringLiteral("p")));
    open(4, true);
    PlayerOverlay* o = m_screen->overlay();
    // Only the end of the line is compared, since what stands before the title is not the matter
    // of this test.
    QTRY_VERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Show 1")));
    QVERIFY(o->programmeLabel()->isVisible());
    // Counts the requests for one stream id; each comparison adds 0 or 1.
    const auto asked = [&](const QString& id) {
        int count = 0;
        for (const TestHttpServer::Request& r : server.requests())
            count += r.queryValue(QStringLiteral("stream_id")) == id;
        return count;
    };
    QTRY_COMPARE(asked("2"), 1);
    QTRY_COMPARE(asked("4"), 1);

    sendKey(m_screen, Qt::Key_Down);
    QCOMPARE(o->titleLabel()->text(), QStringLiteral("Item 2"));
    QTRY_VERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Show 2")));
    QVERIFY(o->programmeLabel()->isVisible());
    // Still one request: channel 2 used the answer fetched ahead while channel 1 was playing.
    QCOMPARE(asked("2"), 1);
    // A channel whose guide has nothing on now shows no line, never the last channel's.
    sendKey(m_screen, Qt::Key_Down);
    // Checked right after the key and once more after the request for channel 3 has been made, so
    // the line of channel 2 must neither linger nor come back.
    QVERIFY(!o->programmeLabel()->isVisible());
    QTRY_COMPARE(asked("3"), 1);
    QVERIFY(!o->programmeLabel()->isVisible());
    // Back to a channel seen: its line comes with the key, without a new request.
    sendKey(m_screen, Qt::Key_Up);
    QVERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Show 2")));
    QCOMPARE(asked("2"), 1);
}

// The channels the stored guide has show their programme on now from it, with no request;
// the others ask the server's short guide; a new guide shows at once.
void TestPlayerPanels::programmeOnNowFromTheStoredGuide()
{
    TestHttpServer server;
    // The server knows no programme at all, so any title on the screen must come from the stored
    // guide.
    server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request&) {
        return TestHttpServer::Response::json(R"({"epg_listings":[]})");
    });
    m_state->activateAccount(Account(QStringLiteral("p1"), QStringLiteral("P"), server.baseUrl(), QStringLiteral("u"),
                                     QStringLiteral("p")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    MemoryGuide guide;
    // Only channels 1 and 2 are in the guide; 3 and 4 are left out so that they have to ask the
    // server.
    for (const char* id : {"1", "2"}) {
        GuideProgramme p;
        p.title = QStringLiteral("Stored %1").arg(QString::fromLatin1(id));
        p.start = now.addSecs(-300);
        p.end = now.addSecs(900);
        guide.setProgrammes(QString::fromLatin1(id), {p});
    }
    m_guide = &guide;
    // A failed check returns from the test at once, so the member is cleared by a guard. Otherwise
    // the next test would open its player with a pointer to a guide that is gone.
    auto forget = qScopeGuard([this] { m_guide = nullptr; });
    open(4, true);
    PlayerOverlay* o = m_screen->overlay();
    // Checked without waiting: a stored programme has to be there as soon as open() returns, with
    // no answer from a server to wait for.
    QVERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Stored 1")));
    QVERIFY(o->programmeLabel()->isVisible());
    const auto asked = [&](const QString& id) {
        int count = 0;
        for (const TestHttpServer::Request& r : server.requests())
            count += r.queryValue(QStringLiteral("stream_id")) == id;
        return count;
    };
    QTRY_COMPARE(asked("4"), 1); // the zap neighbour the guide has not
    sendKey(m_screen, Qt::Key_Down);
    QVERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Stored 2")));
    // Channel 3 became a neighbour with the zap to 2, and the stored guide has nothing for it.
    QTRY_COMPARE(asked("3"), 1);
    QCOMPARE(asked("1") + asked("2"), 0);

    GuideProgramme changed;
    changed.title = QStringLiteral("Replaced");
    changed.start = now.addSecs(-60);
    changed.end = now.addSecs(600);
    // Replaces the list of the channel now playing. announceChange() then tells the player, and
    // the label has to change within that call, with no key press or wait.
    guide.setProgrammes(QStringLiteral("2"), {changed});
    guide.announceChange();
    QVERIFY(o->programmeLabel()->text().endsWith(QStringLiteral("  Replaced")));
    delete m_screen.data(); // before the guide goes
}

// The class is declared in a .cpp file, so its moc output has to be included below; the test
// runner finds the private slots through that metadata.
QTEST_MAIN(TestPlayerPanels)
#include "tst_player_panels.moc"
