// corvel-bench live-zap: zapping between live channels joined mid-stream, as a viewer does.
//
// Three MPEG-TS channels (1280x720, 25 fps, a keyframe every 2 s, AAC; about 2.5 Mbit/s)
// paced at real time by their PCR, and one HLS live channel of 2-second segments, all on
// 127.0.0.1 (LiveChannelServer). The real player screen, with its real engine and video
// surface (a display is needed, e.g. Xvfb), zaps through them with the Down key; a bare
// libmpv with mpv's default options (null audio and video outputs) zaps through the same
// channels in the same run. Every switch of one is paired with a switch of the other to
// the same channel at the same point of its GOP (a random point, never a keyframe), the
// two taking turns at going first.
//
// Timed from the key press (bare libmpv: the loadfile) to the new channel's first picture
// on the screen (the player: its view has put the picture up, PlaybackEngine::pictureShown;
// bare libmpv: its null video output has shown it, "first video frame after restart shown"),
// and to the start of playback with sound (MPV_EVENT_PLAYBACK_RESTART), which comes later
// when the channel's sound arrives after its picture. The server notes when the first
// keyframe after each join went out: nothing can be shown before it.
//
//   corvel-bench live-zap [rounds]      (default 6 rounds of 4 switches)
//
// The media are made once with ffmpeg under the user's cache directory.
//
// Last lines: "live-zap-ms" (median switch of the player to the picture),
// "live-zap-over-keyframe-ms" (median of first picture minus keyframe arrival, the player),
// "live-zap-ratio-to-mpv" (median of the player's switch over bare libmpv's, pair by pair).
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "live_channel_server.h"

#include "player/mpv_library.h"
#include "player/playback_engine.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kTsChannels = 3;
constexpr double kGopSeconds = 2.0;

bool ffmpeg(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                       QStringLiteral("-y")}
                                                + args);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 24 s per channel: moving test pictures with grain (so every frame costs bits, as camera
// pictures do), each channel tinted differently; the HLS channel is the last TS channel cut
// into 2-second segments.
bool makeMedia(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("/hls"));
    for (int i = 0; i < kTsChannels; ++i) {
        const QString target = QStringLiteral("%1/ch%2.ts").arg(dir).arg(i);
        if (QFile::exists(target))
            continue;
        const QString partial = target + QStringLiteral(".part");
        const QStringList args = {
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=1280x720:rate=25"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1").arg(330 + 110 * i),
            QStringLiteral("-t"), QStringLiteral("24"),
            QStringLiteral("-vf"), QStringLiteral("hue=h=%1,noise=alls=6:allf=t").arg(i * 110),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-b:v"), QStringLiteral("2500k"), QStringLiteral("-maxrate"), QStringLiteral("3000k"),
            QStringLiteral("-bufsize"), QStringLiteral("3000k"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-g"), QString::number(int(kGopSeconds * 25)), QStringLiteral("-keyint_min"),
            QString::number(int(kGopSeconds * 25)), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
            QStringLiteral("-f"), QStringLiteral("mpegts"), partial,
        };
        if (!ffmpeg(args) || !QFile::rename(partial, target))
            return false;
    }
    if (QFile::exists(dir + QStringLiteral("/hls/seg_000.ts")))
        return true;
    return ffmpeg({QStringLiteral("-i"), QStringLiteral("%1/ch%2.ts").arg(dir).arg(kTsChannels - 1),
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("hls"),
                   QStringLiteral("-hls_time"), QString::number(kGopSeconds), QStringLiteral("-hls_list_size"),
                   QStringLiteral("0"), QStringLiteral("-hls_segment_filename"), dir + QStringLiteral("/hls/seg_%03d.ts"),
                   dir + QStringLiteral("/hls/index.m3u8")});
}

// Bare libmpv on the UI thread's event loop: its events are drained there, as the player's
// are, so both are timed the same way.
class BareMpv
{
public:
    bool start()
    {
        m_api = MpvLibrary::get();
        if (!m_api)
            return false;
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = m_api->create();
        if (!m_mpv)
            return false;
        m_api->set_option_string(m_mpv, "vo", "null");
        m_api->set_option_string(m_mpv, "ao", "null");
        m_api->set_option_string(m_mpv, "idle", "yes");
        m_api->set_option_string(m_mpv, "terminal", "no");
        if (m_api->initialize(m_mpv) < 0)
            return false;
        // The only word libmpv gives of a picture shown by its video output.
        m_api->request_log_messages(m_mpv, "v");
        return true;
    }
    ~BareMpv()
    {
        if (m_mpv)
            m_api->terminate_destroy(m_mpv);
    }
    struct Times
    {
        int64_t picture = -1;  // first picture shown
        int64_t playing = -1;  // playback started (MPV_EVENT_PLAYBACK_RESTART)
    };
    // Loads url and returns when it plays; the times are -1 for what did not come in 20 s.
    Times loadAndWait(const QString& url)
    {
        Times times;
        const QByteArray bytes = url.toUtf8();
        const char* command[] = {"loadfile", bytes.constData(), "replace", nullptr};
        if (m_api->command_async(m_mpv, 0, command) < 0)
            return times;
        bool started = false;  // the previous file's events may still be queued
        QEventLoop loop;
        QObject receiver;
        auto drain = [&] {
            for (;;) {
                mpv_event* event = m_api->wait_event(m_mpv, 0);
                if (event->event_id == MPV_EVENT_NONE)
                    return;
                if (event->event_id == MPV_EVENT_START_FILE) {
                    started = true;
                } else if (event->event_id == MPV_EVENT_LOG_MESSAGE && started && times.picture < 0) {
                    const auto* log = static_cast<const mpv_event_log_message*>(event->data);
                    if (qstrcmp(log->prefix, "cplayer") == 0
                        && QByteArray(log->text).startsWith("first video frame after restart shown"))
                        times.picture = LiveChannelServer::nowNs();
                } else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && started && times.playing < 0) {
                    times.playing = LiveChannelServer::nowNs();
                    // Without that line (a later libmpv may word it otherwise) the start counts.
                    if (times.picture < 0)
                        times.picture = times.playing;
                    loop.quit();
                }
            }
        };
        m_wake = [&] { QMetaObject::invokeMethod(&receiver, drain, Qt::QueuedConnection); };
        m_api->set_wakeup_callback(m_mpv, &BareMpv::wakeup, this);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        drain();
        if (times.playing < 0)
            loop.exec();
        m_api->set_wakeup_callback(m_mpv, nullptr, nullptr);
        m_wake = nullptr;
        return times;
    }

private:
    const MpvLibrary* m_api = nullptr;
    mpv_handle* m_mpv = nullptr;
    std::function<void()> m_wake;

    static void wakeup(void* self) { static_cast<BareMpv*>(self)->m_wake(); }
};

// Runs the event loop until the steady clock reaches atNs.
void waitUntil(int64_t atNs)
{
    for (;;) {
        const int64_t left = atNs - LiveChannelServer::nowNs();
        if (left <= 0)
            return;
        if (left > 3'000'000)
            pause(int((left - 2'000'000) / 1'000'000));
        else
            QThread::usleep(quint64(left / 1000));
    }
}

struct Zap
{
    double ms = -1;           // press to first picture
    double overKeyframe = 0;  // first picture minus keyframe arrival
    double playingMs = -1;    // press to playback with sound
    double requestMs = 0;     // press to the request reaching the server
};

int benchLiveZap(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 6;

    const QString media = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/corvel-bench/live-zap-1");
    if (!makeMedia(media)) {
        std::fprintf(stderr, "live-zap: could not make the media (ffmpeg)\n");
        return 1;
    }
    LiveChannelServer server;
    for (int i = 0; i < kTsChannels; ++i) {
        if (!server.addTsChannel(QStringLiteral("%1/ch%2.ts").arg(media).arg(i)))
            return 1;
    }
    if (!server.setHlsChannel(media + QStringLiteral("/hls"), kGopSeconds) || !server.start())
        return 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    QTemporaryDir temp;
    qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
    // Both players without a sound device, the same way.
    qputenv("CORVEL_MPV_AO", "null");
    FilePreferences preferences(temp.filePath(QStringLiteral("prefs.json")));
    MemoryCredentials credentials;
    DesktopDeviceInfo device;
    Settings settings;
    settings.load(&preferences);
    AppState state(&preferences, &credentials, &device);

    QList<PlayItem> items;
    QStringList urls;
    for (int i = 0; i <= kTsChannels; ++i) {
        PlayItem item;
        item.number = QString::number(i + 1);
        item.title = i < kTsChannels ? QStringLiteral("Channel %1").arg(i + 1) : QStringLiteral("HLS channel");
        item.url = i < kTsChannels ? QStringLiteral("%1/ts/%2.ts").arg(base).arg(i) : base + QStringLiteral("/hls/live.m3u8");
        urls.append(item.url);
        items.append(item);
    }

    AppContext context;
    context.settings = &settings;
    context.state = &state;
    PlayerScreen screen(context, items, 0, true);
    screen.resize(960, 540);
    screen.show();
    screen.activateWindow();
    screen.setFocus();
    {
        QEventLoop loop;
        QObject::connect(screen.session()->engine(), &PlaybackEngine::firstFrame, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!spinUntil([&] { return screen.session()->started(); }, 5000)) {
        std::fprintf(stderr, "live-zap: the first channel does not play in the player\n");
        return 1;
    }
    BareMpv bare;
    if (!bare.start() || bare.loadAndWait(urls[0]).playing < 0) {
        std::fprintf(stderr, "live-zap: the first channel does not play in bare libmpv\n");
        return 1;
    }

    std::mt19937 rng(21);
    std::vector<double> ours, mpv, oursOver, mpvOver, ratios, oursPlaying, mpvPlaying;
    std::vector<double> oursByKind[2], mpvByKind[2];
    int failures = 0;
    int channel = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step <= kTsChannels; ++step) {
            channel = (channel + 1) % (kTsChannels + 1);
            const bool hls = channel == kTsChannels;
            const int logId = hls ? LiveChannelServer::kHls : channel;
            // The same point of a GOP for both players, a random one.
            const double phase = std::uniform_real_distribution<double>(0.08, kGopSeconds - 0.08)(rng);
            auto pressTime = [&] {
                const int64_t notBefore = LiveChannelServer::nowNs() + 300'000'000;
                if (hls)
                    return notBefore + int64_t(phase * 1e9);
                // The next time the channel stands there, away from the end of its loop.
                const auto& ts = server.tsChannel(channel);
                int64_t at = std::numeric_limits<int64_t>::max();
                for (size_t gop = 1; gop + 2 < ts.keyframes.size(); ++gop)
                    at = std::min(at, server.nextTimeAt(channel, ts.times[ts.keyframes[gop]] + phase, notBefore));
                return at;
            };

            Zap ourZap, bareZap;
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (turn == 0) == (round % 2 == 0);
                const int64_t press = pressTime();
                waitUntil(press);
                BareMpv::Times shown;
                if (oursNow) {
                    PlaybackEngine* engine = screen.session()->engine();
                    QEventLoop loop;
                    auto note = [&](int64_t& at) {
                        if (at < 0)
                            at = LiveChannelServer::nowNs();
                        if (shown.picture >= 0 && shown.playing >= 0)
                            loop.quit();
                    };
                    const auto pictures = QObject::connect(engine, &PlaybackEngine::pictureShown,
                                                           [&] { note(shown.picture); });
                    const auto starts = QObject::connect(engine, &PlaybackEngine::firstFrame,
                                                         [&] { note(shown.playing); });
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QApplication::sendEvent(&screen, &down);
                    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
                    QApplication::sendEvent(&screen, &up);
                    if (screen.session()->index() != channel) {
                        std::fprintf(stderr, "live-zap: the player did not take the Down key\n");
                        return 1;
                    }
                    if (shown.picture < 0 || shown.playing < 0) {
                        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
                        loop.exec();
                    }
                    QObject::disconnect(pictures);
                    QObject::disconnect(starts);
                } else {
                    shown = bare.loadAndWait(urls[channel]);
                }
                const auto join = server.keyframeSentAfter(logId, press, "CorvelPlayer", !oursNow);
                Zap& zap = oursNow ? ourZap : bareZap;
                if (shown.picture >= 0 && shown.playing >= 0 && join) {
                    zap.ms = double(shown.picture - press) / 1e6;
                    zap.overKeyframe = double(shown.picture - join->keyframeNs) / 1e6;
                    zap.playingMs = double(shown.playing - press) / 1e6;
                    zap.requestMs = double(join->requestedNs - press) / 1e6;
                }
            }
            const char* name = hls ? "hls" : "ts";
            if (ourZap.ms < 0 || bareZap.ms < 0) {
                ++failures;
                std::printf("%s %d: failed (player %.0f ms, libmpv %.0f ms)\n", name, channel + 1, ourZap.ms,
                            bareZap.ms);
                continue;
            }
            std::printf("%s %d at %.2f s into the GOP: player %.0f ms (request %.0f, +%.0f over keyframe, sound "
                        "%.0f), libmpv %.0f ms (request %.0f, +%.0f, sound %.0f)\n",
                        name, channel + 1, phase, ourZap.ms, ourZap.requestMs, ourZap.overKeyframe, ourZap.playingMs,
                        bareZap.ms, bareZap.requestMs, bareZap.overKeyframe, bareZap.playingMs);
            std::fflush(stdout);
            ours.push_back(ourZap.ms);
            mpv.push_back(bareZap.ms);
            oursOver.push_back(ourZap.overKeyframe);
            mpvOver.push_back(bareZap.overKeyframe);
            ratios.push_back(ourZap.ms / bareZap.ms);
            oursPlaying.push_back(ourZap.playingMs);
            mpvPlaying.push_back(bareZap.playingMs);
            oursByKind[hls].push_back(ourZap.ms);
            mpvByKind[hls].push_back(bareZap.ms);
        }
    }
    screen.dispose();

    if (failures)
        std::printf("failed switches: %d\n", failures);
    if (ours.empty())
        return 1;
    for (int kind = 0; kind < 2; ++kind) {
        std::printf("%s: player median %.0f ms, libmpv median %.0f ms (%zu switches)\n", kind ? "hls" : "ts",
                    bench::median(oursByKind[kind]), bench::median(mpvByKind[kind]), oursByKind[kind].size());
    }
    std::printf("libmpv over keyframe: median %.0f ms; libmpv switch: median %.0f ms\n", bench::median(mpvOver),
                bench::median(mpv));
    std::printf("playing with sound: player median %.0f ms, libmpv median %.0f ms\n", bench::median(oursPlaying),
                bench::median(mpvPlaying));
    std::printf("live-zap-ms: %.0f\n", bench::median(ours));
    std::printf("live-zap-over-keyframe-ms: %.0f\n", bench::median(oursOver));
    std::printf("live-zap-ratio-to-mpv: %.2f\n", bench::median(ratios));
    return failures ? 1 : 0;
}

}  // namespace

CORVEL_BENCH("live-zap", "zapping live channels joined mid-GOP: key press to first frame, against bare libmpv",
             benchLiveZap);
