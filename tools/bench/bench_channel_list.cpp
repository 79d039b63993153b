// corvel-bench channel-list: opening the channel list over a playing 1080p channel.
//
// One MPEG-TS channel (1920x1080, 25 fps, about 5 Mbit/s) paced at real time on 127.0.0.1
// (LiveChannelServer) plays in the real player screen with its real engine and video surface
// (a display is needed, e.g. Xvfb). The play list holds 300 channels (all the same stream),
// each with a week of programmes in a guide held in memory, so every row of the list shows
// its programme now. Each run hides the overlay, presses Enter and times the key press to
// the end of the list's first paint; Escape closes it again and the picture plays on a
// little before the next run.
//
//   corvel-bench channel-list [runs]      (default 25)
//
// The medium is made once with ffmpeg under the user's cache directory.
//
// Last line: "channel-list-open-ms" (median over the runs; target 50 or less).
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "live_channel_server.h"
#include "memory_guide.h"

#include "player/playback_engine.h"
#include "screens/player/channel_list_panel.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdio>
#include <vector>

namespace {

constexpr int kChannels = 300;

// Notes the end of the panel's paint.
class PaintWatch : public QObject
{
public:
    qint64 paintedNs = -1;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        static_cast<QObject*>(watched)->event(event);  // the paint itself, then the time
        paintedNs = clock.nsecsElapsed();
        return true;
    }
};

int benchChannelList(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 25;

    const QString medium = liveMedium1080("channel-list");
    if (medium.isEmpty())
        return 1;
    LiveChannelServer server;
    if (!server.addTsChannel(medium) || !server.start())
        return 1;
    const QString url = QStringLiteral("http://127.0.0.1:%1/ts/0.ts").arg(server.port());

    QTemporaryDir temp;
    qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("CORVEL_MPV_AO", "null");
    FilePreferences preferences(temp.filePath(QStringLiteral("prefs.json")));
    MemoryCredentials credentials;
    DesktopDeviceInfo device;
    Settings settings;
    settings.load(&preferences);
    AppState state(&preferences, &credentials, &device);

    MemoryGuide guide;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    QList<PlayItem> items;
    for (int i = 0; i < kChannels; ++i) {
        PlayItem item;
        item.number = QString::number(i + 1);
        item.title = QStringLiteral("Channel %1 with a long enough name").arg(i + 1);
        item.url = url;
        item.epgId = QString::number(1000 + i);
        items.append(item);
        QList<GuideProgramme> programmes;
        for (int p = 0; p < 7 * 48; ++p) {
            GuideProgramme programme;
            programme.streamId = item.epgId;
            programme.start = start.addSecs(qint64(p) * 1800);
            programme.end = programme.start.addSecs(1800);
            programme.title = QStringLiteral("Programme %1 on channel %2").arg(p).arg(i + 1);
            programmes.append(programme);
        }
        guide.setProgrammes(item.epgId, programmes);
    }

    AppContext context;
    context.settings = &settings;
    context.state = &state;
    context.guide = &guide;
    PlayerScreen screen(context, items, kChannels / 2, true);
    screen.resize(1600, 900);
    screen.show();
    screen.activateWindow();
    if (!spinUntil([&] { return screen.session()->engine() != nullptr; }, 10000)
        || !spinUntil([&] { return screen.session()->started() && !screen.session()->awaitingPicture(); }, 30000)) {
        std::fprintf(stderr, "channel-list: the 1080p channel does not play\n");
        return 1;
    }

    PaintWatch watch;
    watch.clock.start();
    ChannelListPanel* panel = screen.channelList();
    panel->installEventFilter(&watch);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        screen.hideOverlay();
        spinUntil([] { return false; }, 300);  // the picture plays on between runs
        watch.paintedNs = -1;
        const qint64 pressed = watch.clock.nsecsElapsed();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&screen, &enter);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&screen, &release);
        if (!panel->isOpen() || !spinUntil([&] { return watch.paintedNs >= 0; }, 5000)) {
            std::fprintf(stderr, "channel-list: the list did not open\n");
            return 1;
        }
        times.push_back(double(watch.paintedNs - pressed) / 1e6);
        std::printf("run %d: %.1f ms\n", run + 1, times.back());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel, &escape);
        if (panel->isOpen() || !screen.session()->started()) {
            std::fprintf(stderr, "channel-list: the list did not close, or the picture stopped\n");
            return 1;
        }
    }
    screen.dispose();
    std::printf("channel-list-open-ms: %.1f\n", bench::median(times));
    return 0;
}

}  // namespace

CORVEL_BENCH("channel-list", "the channel list over a playing 1080p channel: key press to the painted list",
             benchChannelList);
