// corvel-bench record: what recording a playing 1080p channel costs.
//
// One MPEG-TS channel (1920x1080, 25 fps, about 5 Mbit/s) paced at real time on 127.0.0.1
// (LiveChannelServer) plays in the real player screen with its real engine and video surface
// (a display is needed, e.g. Xvfb). Phases alternate in the same run: watching it, and watching
// it while it is recorded (through the recorder's tee into a file). Each phase begins with an
// open of the channel (a plain reopen, or the start of the recording, which reopens through the
// tee), waits for the picture and a settling second, then measures the process's CPU time
// (all threads: decoding, the relay, the file writes) over a fixed time, and the UI thread's
// longest stall while recording.
//
//   corvel-bench record [pairs] [seconds] [novideo]   (default 3 pairs of 8 s)
//
// With "novideo" the engine decodes the picture to its null output and no render context is
// made (the engine of the player tests): the stalls left are what the UI thread spends on
// everything but drawing, so the recording's own share shows apart from the software GL
// drawing of a 1080p picture. The synchronous calls that start each phase (the reopen, the
// recording's start) are timed too ("record-start-call-max-ms"), and so is the longest render
// call of the engine on the UI thread ("record-render-call-max-ms").
//
// Last lines: "record-cpu-ratio" (CPU recording ÷ not recording; target 1.10 or less),
// "record-ui-max-stall-ms" (target 16 or less) with "record-ui-max-stall-watching-ms" beside
// it (the same while only watching), and the figures they come from.
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "live_channel_server.h"

#include "player/playback_session.h"
#include "player/video_widget.h"
#include "player/session_recording.h"
#include "screens/player/player_recording.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_store.h"
#include "services/recording/stream_tee.h"
#include "services/settings.h"

#include "desktop_device_info.h"
#include "headless_engine.h"
#include "file_preferences.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int benchRecord(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int pairs = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    const int seconds = argc >= 3 ? qMax(2, QByteArray(argv[2]).toInt()) : 8;
    const bool video = !(argc >= 4 && QByteArray(argv[3]) == "novideo");
    if (!video) {
        PlaybackSession::setDefaultEngineFactory([](const EngineOptions& options, bool live) {
            return std::make_unique<HeadlessEngine>(options, live);
        });
    }

    const QString medium = liveMedium1080("record");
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
    RecordingStore store(&preferences);
    store.load(QStringLiteral("bench"));
    Recorder::Options options;
    options.folder = temp.filePath(QStringLiteral("recordings"));
    Recorder recorder(&store, options);

    PlayItem item;
    item.title = QStringLiteral("Channel 1080p");
    item.url = url;
    AppContext context;
    context.settings = &settings;
    context.state = &state;
    context.recorder = &recorder;
    context.recordings = &store;
    PlayerScreen screen(context, {item}, 0, true);
    screen.resize(1600, 900);
    screen.show();
    screen.activateWindow();
    PlaybackSession* session = screen.session();
    const auto playing = [&] { return session->started() && !session->awaitingPicture() && !session->reconnecting(); };
    if (!spinUntil([&] { return session->engine() != nullptr; }, 10000) || !spinUntil(playing, 30000)) {
        std::fprintf(stderr, "record: the 1080p channel does not play\n");
        return 1;
    }
    SessionRecording* recording = screen.recording()->recording();

    StallMeter stalls;
    stalls.start();
    double plainCpu = 0, recordCpu = 0, maxStall = 0, plainStall = 0, startCallMs = 0, renderMs = 0;
    qint64 recorded = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        for (const bool record : {false, true}) {
            QElapsedTimer call;
            call.start();
            if (record) {
                const QString failure = recording->start({}, {});
                if (!failure.isEmpty()) {
                    std::fprintf(stderr, "record: the recording did not start (%s)\n", qPrintable(failure));
                    return 1;
                }
            } else {
                session->reopen();
            }
            const double callMs = double(call.nsecsElapsed()) / 1e6;
            startCallMs = qMax(startCallMs, callMs);
            // The reopen takes the picture down first (awaiting the new one).
            if (!spinUntil(playing, 30000)) {
                std::fprintf(stderr, "record: the channel did not play again\n");
                return 1;
            }
            pause(1000);
            stalls.phaseStallMs();
            VideoWidget::takeLongestRenderMs();
            const double before = cpuSeconds();
            pause(seconds * 1000);
            const double used = cpuSeconds() - before;
            const double stall = stalls.phaseStallMs();
            const double render = VideoWidget::takeLongestRenderMs();
            if (!playing()) {
                std::fprintf(stderr, "record: the picture stopped\n");
                return 1;
            }
            renderMs = qMax(renderMs, render);
            if (record) {
                recordCpu += used;
                maxStall = qMax(maxStall, stall);
                recorded += recorder.tee()->bytesWritten();
                recording->stop();
            } else {
                plainCpu += used;
                plainStall = qMax(plainStall, stall);
            }
            std::printf("pair %d %s: cpu %.2f s over %d s, longest stall %.1f ms, longest render call %.1f ms, "
                        "start call %.1f ms\n",
                        pair + 1, record ? "recording" : "watching", used, seconds, stall, render, callMs);
        }
    }
    screen.dispose();
    std::printf("record-video: %s\n", video ? "rendered" : "null output");
    std::printf("record-start-call-max-ms: %.1f\n", startCallMs);
    // The engine's drawing of one picture on the UI thread (mpv's render call), both phases.
    std::printf("record-render-call-max-ms: %.1f\n", renderMs);
    std::printf("record-bytes-written: %lld\n", static_cast<long long>(recorded));
    std::printf("record-cpu-watching-s: %.2f\n", plainCpu);
    std::printf("record-cpu-recording-s: %.2f\n", recordCpu);
    // The same figure while only watching: what drawing the picture costs the UI thread alone.
    std::printf("record-ui-max-stall-watching-ms: %.1f\n", plainStall);
    std::printf("record-ui-max-stall-ms: %.1f\n", maxStall);
    std::printf("record-cpu-ratio: %.3f\n", plainCpu > 0 ? recordCpu / plainCpu : 0.0);
    return 0;
}

}  // namespace

CORVEL_BENCH("record", "recording a playing 1080p channel: CPU against watching it, the UI thread's longest stall",
             benchRecord);
