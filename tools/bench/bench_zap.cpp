// corvel-bench zap: channel switching in a running engine.
//
// One MpvEngine switches back and forth between an MPEG-TS stream and an HLS stream served
// over loopback HTTP; each switch is timed from open() to the first frame
// (MPV_EVENT_PLAYBACK_RESTART). The floor is bare libmpv (a plain handle, vo=null) doing
// loadfile -> playback-restart on the same streams in the same run.
//
//   corvel-bench zap [rounds]      (default 12 switches per side, after one warm-up each)
//
// Last lines: "zap-ms: N" (median of the engine) and "zap-over-floor-ms: D" (engine median
// minus bare median).
#include "bench_common.h"
#include "bench_registry.h"
#include "player/mpv_engine.h"
#include "player/mpv_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A minimal keep-alive HTTP/1.1 file server on 127.0.0.1, one thread per connection.
class LoopbackFileServer
{
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back. When bind or
    // listen fails, m_port stays 0 and no thread is started; the caller tests port() for that.
    explicit LoopbackFileServer(QString root)
        : m_root(std::move(root))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackFileServer()
    {
        // The order matters. Shutting the listening socket down wakes the blocked accept, and the
        // acceptor is joined before the lock is taken because it takes the same lock to register a
        // connection. After that no worker can be added, and shutting down the client sockets
        // wakes those blocked in recv or send.
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        // Joining under the lock works because serve() does not take m_mutex.
        for (std::thread& t : m_workers)
            t.join();
    }

    quint16 port() const { return m_port; }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            // A failed accept ends the loop for good; this is how the destructor gets the thread
            // out.
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_clients.push_back(fd);
            m_workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Handles one connection for its whole life, request after request. The buffer outlives a
    // single request because one recv may bring the end of one head and the start of the next.
    void serve(int fd)
    {
        std::string buffer;
        char chunk[4096];
        while (!m_stopping) {
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                buffer.append(chunk, size_t(n));
            }
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            // The path lies between the first two spaces, without its query: "GET
            // /hls/index.m3u8?a=1 HTTP/1.1" gives "/hls/index.m3u8". With no question mark, find
            // returns npos and substr keeps the whole path.
            const size_t sp1 = head.find(' ');
            const size_t sp2 = head.find(' ', sp1 + 1);
            std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
            path = path.substr(0, path.find('?'));

            QByteArray body;
            QByteArray type = "application/octet-stream";
            int status = 404;
            // The answer stays a 404 with an empty body unless a file is opened, and a path
            // holding two dots in a row is not looked up at all.
            if (path.find("..") == std::string::npos) {
                QFile file(m_root + QString::fromStdString(path));
                if (file.open(QIODevice::ReadOnly)) {
                    body = file.readAll();
                    status = 200;
                    if (path.ends_with(".m3u8"))
                        type = "application/vnd.apple.mpegurl";
                    else if (path.ends_with(".ts"))
                        type = "video/mp2t";
                }
            }
            // Content-Length is what lets the client find the end of the body on a connection that
            // stays open, so it is sent for the 404 too, as 0.
            const QByteArray response = QByteArray("HTTP/1.1 ") + QByteArray::number(status)
                                        + (status == 200 ? " OK" : " Not Found") + "\r\nContent-Type: " + type
                                        + "\r\nContent-Length: " + QByteArray::number(body.size())
                                        + "\r\nConnection: keep-alive\r\n\r\n" + body;
            qsizetype sent = 0;
            while (sent < response.size()) {
                // send may take only part of a large file, hence the loop. A player that switches
                // away closes its connection in the middle of a body; MSG_NOSIGNAL turns that into
                // an error return instead of a SIGPIPE that would end the benchmark.
                const ssize_t n = ::send(fd, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                sent += n;
            }
        }
        ::close(fd);
    }

    QString m_root;
    int m_listen = -1;
    quint16 m_port = 0;
    // Read by the acceptor and the workers without the lock, so it has to be atomic.
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    // Guards m_clients and m_workers, which the acceptor fills and the destructor walks.
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
};

bool ffmpeg(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-nostdin"), QStringLiteral("-y")}
                      + args);
    // waitForFinished is also false when ffmpeg could not be started, so a missing program and a
    // run over 120 s both count as failure.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 20 s of 640x360 video at 25 fps, one keyframe a second, with AAC audio: as a TS file and
// as a VOD HLS playlist of 2-second segments.
bool makeMedia(const QString& dir)
{
    // The equal -g and -keyint_min with scene-cut detection off put a keyframe at exactly every
    // 25th frame. The 2-second HLS segments can then be cut on keyframes, and the 20 s give ten of
    // them.
    const QStringList input = {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=640x360:rate=25:duration=20"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=20"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
        QStringLiteral("-keyint_min"), QStringLiteral("25"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
        QStringLiteral("-c:a"), QStringLiteral("aac"),
    };
    // ffmpeg does not create the folder of its output files.
    QDir(dir).mkpath(QStringLiteral("hls"));
    return ffmpeg(input + QStringList{dir + QStringLiteral("/live.ts")})
           && ffmpeg(input + QStringList{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                                         QStringLiteral("2"), QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                         QStringLiteral("-hls_segment_filename"), dir + QStringLiteral("/hls/seg_%03d.ts"),
                                         dir + QStringLiteral("/hls/index.m3u8")});
}

// Opens url in the engine and waits for its first frame; milliseconds, or -1 on failure.
double engineSwitch(MpvEngine& engine, const QString& url)
{
    // The loop is the context object of both the connection and the time-out, so both vanish when
    // this returns and cannot touch shown or a later switch.
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&engine, &PlaybackEngine::firstFrame, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    // The connection is made and the clock started before open(), so the time spent inside open()
    // counts as part of the switch.
    engine.open(url);
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The time-out leaves the loop by the same quit(), so shown alone tells a first frame from 15
    // s without one.
    return shown ? ms : -1;
}

// Bare libmpv: loadfile and wait for playback-restart on the calling thread.
double bareSwitch(const MpvLibrary& api, mpv_handle* mpv, const QString& url)
{
    const QByteArray u = url.toUtf8();
    const char* cmd[] = {"loadfile", u.constData(), "replace", nullptr};
    QElapsedTimer timer;
    timer.start();
    if (api.command(mpv, cmd) < 0)
        return -1;
    bool started = false;  // the restart of the previous file may still be queued
    while (timer.elapsed() < 15000) {
        // Waits at most 1 s at a time and then returns an event without meaning here, so the 15 s
        // limit is looked at again even when the player stays silent.
        mpv_event* event = api.wait_event(mpv, 1.0);
        if (event->event_id == MPV_EVENT_START_FILE)
            started = true;
        else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && started)
            return double(timer.nsecsElapsed()) / 1e6;
    }
    return -1;
}

int benchZap(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1 round. Each round opens both
    // streams in both players, so the default 12 gives 24 engine switches.
    const int rounds = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 12;

    // Declared before the server and the engine, so the folder is removed after both are gone.
    QTemporaryDir dir;
    if (!dir.isValid() || !makeMedia(dir.path())) {
        std::fprintf(stderr, "zap: could not generate the media (ffmpeg)\n");
        return 1;
    }
    // Set before the engine exists, so that caches looked up through this variable land in the
    // temporary folder and start empty on each run.
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    LoopbackFileServer server(dir.path());
    if (!server.port()) {
        std::fprintf(stderr, "zap: could not listen on 127.0.0.1\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QStringList urls = {base + QStringLiteral("/live.ts"), base + QStringLiteral("/hls/index.m3u8")};

    // The engine as the player uses it, with video decoded and no picture shown.
    MpvEngineOptions options;
    options.audioOutput = QStringLiteral("null");
    options.videoWithoutView = true;
    MpvEngine engine(QStringLiteral("compat"), QString(), QString(), nullptr, options);
    if (!engine.isValid()) {
        std::fprintf(stderr, "zap: libmpv could not be created\n");
        return 1;
    }

    const MpvLibrary& api = *MpvLibrary::get();  // loaded by the engine
    // libmpv refuses to create a handle unless LC_NUMERIC is "C", and QCoreApplication has set the
    // locale from the environment on Unix. This has to come before create().
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* bare = api.create();
    // These options go in before initialize(). With vo=null the video is still decoded, so the
    // floor includes decoding up to the first frame, and idle keeps the player alive between
    // files.
    api.set_option_string(bare, "vo", "null");
    api.set_option_string(bare, "ao", "null");
    api.set_option_string(bare, "idle", "yes");
    api.set_option_string(bare, "terminal", "no");
    if (api.initialize(bare) < 0) {
        std::fprintf(stderr, "zap: bare libmpv could not be initialised\n");
        return 1;
    }

    // Warm-up: one open of each stream in each player.
    for (const QString& url : urls) {
        // The results are dropped: the first open also pays for one-time work such as setting up
        // decoders. The warm-up ends on HLS, so the first timed open, of the TS stream, is already
        // a change of stream.
        engineSwitch(engine, url);
        bareSwitch(api, bare, url);
    }

    std::vector<double> engineTimes[2];
    std::vector<double> bareTimes[2];
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            // Interleaved, so both players see the same machine load.
            const double e = engineSwitch(engine, urls[kind]);
            const double b = bareSwitch(api, bare, urls[kind]);
            // Both times of a pair are dropped when either failed, so the two medians rest on the
            // same number of switches made at the same moments.
            if (e < 0 || b < 0) {
                ++failures;
                continue;
            }
            engineTimes[kind].push_back(e);
            bareTimes[kind].push_back(b);
        }
    }
    api.terminate_destroy(bare);
    engine.dispose();

    std::vector<double> allEngine;
    std::vector<double> allBare;
    const char* names[2] = {"ts", "hls"};
    for (int kind = 0; kind < 2; ++kind) {
        std::printf("%s: engine median %.1f ms, bare libmpv median %.1f ms (%zu switches)\n", names[kind],
                    bench::median(engineTimes[kind]), bench::median(bareTimes[kind]), engineTimes[kind].size());
        // The final figures are medians over all single switches of both kinds, not the mean of
        // the two medians printed above.
        allEngine.insert(allEngine.end(), engineTimes[kind].begin(), engineTimes[kind].end());
        allBare.insert(allBare.end(), bareTimes[kind].begin(), bareTimes[kind].end());
    }
    if (failures)
        std::printf("failed switches: %d\n", failures);
    // With no switch measured there is no median to give, so the two result lines are left out.
    if (allEngine.empty())
        return 1;
    const double zap = bench::median(allEngine);
    const double floor = bench::median(allBare);
    std::printf("zap-ms: %.0f\n", zap);
    // The difference is taken before rounding: medians of 187.6 and 150.2 print as 188 and 37,
    // which need not match a subtraction of rounded values.
    std::printf("zap-over-floor-ms: %.0f\n", zap - floor);
    // One failed switch is enough for a non-zero exit code, even though the result lines have been
    // printed.
    return failures ? 1 : 0;
}

}  // namespace

CORVEL_BENCH("zap", "channel switch in a running engine: open to first frame, against bare libmpv", benchZap);
