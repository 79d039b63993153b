#pragma once

// Shared by the recovery tests: media made with ffmpeg at set-up, served over loopback HTTP
// as a live channel (an endless-looking MPEG-TS stream without a length), a live HLS channel
// (a sliding playlist of 1-second segments) and a movie (MP4 with Range support), and a
// player screen with the real engine (libmpv, null outputs) playing from that server.
#include "fake_device_info.h"
#include "headless_engine.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/player/player_screen.h"
#include "screens/player/player_status.h"
#include "services/app_state.h"
#include "services/settings.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

namespace recovery {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

struct Media
{
    QString live;       // MPEG-TS, 90 s
    qint64 liveRate = 0;  // its bytes per second of playback
    QString movie;      // MP4, 40 s, its index at the front
    QString hlsDir;     // seg_000.ts ...: 1-second segments of 40 s
    int segments = 0;
};

inline bool ffmpeg(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

inline QStringList testSource(int seconds)
{
    const QString d = QString::number(seconds);
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + d,
            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d,
            "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"};
}

// Makes the media the tests need into dir; sets up the environment for headless playback.
inline bool makeMedia(const QString& dir, Media& media, bool live, bool movie, bool hls)
{
    qputenv("XDG_CACHE_HOME", (dir + QStringLiteral("/cache")).toUtf8());
    qputenv("CORVEL_MPV_AO", "null");
    // Live channels play through the engine tuned for them, as in the program.
    PlaybackSession::setDefaultEngineFactory([](const EngineOptions& options, bool live) {
        return std::make_unique<HeadlessEngine>(options, live);
    });
    if (live) {
        media.live = dir + QStringLiteral("/live.ts");
        if (!ffmpeg(testSource(90) + QStringList{"-f", "mpegts", media.live}))
            return false;
        media.liveRate = QFile(media.live).size() / 90;
    }
    if (movie) {
        media.movie = dir + QStringLiteral("/movie.mp4");
        if (!ffmpeg(testSource(40) + QStringList{"-movflags", "+faststart", media.movie}))
            return false;
    }
    if (hls) {
        media.hlsDir = dir + QStringLiteral("/hls");
        if (!QDir().mkpath(media.hlsDir))
            return false;
        if (!ffmpeg(testSource(40) + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                                                  "-hls_segment_filename", media.hlsDir + "/seg_%03d.ts",
                                                  media.hlsDir + "/index.m3u8"}))
            return false;
        media.segments = int(QDir(media.hlsDir).entryList({QStringLiteral("seg_*.ts")}, QDir::Files).size());
    }
    return true;
}

// The live channel as a server sends it: no length, no ranges, paced at twice its own rate.
inline TestHttpServer::Response liveStream(const Media& media)
{
    return TestHttpServer::Response::file(media.live, "video/mp2t")
        .withRanges(false)
        .withoutLength()
        .throttled(media.liveRate * 2);
}

// A live HLS channel: a sliding window of four 1-second segments that advances with the
// clock, at /live/u/p/<id>.m3u8 with its segments at /hls/<n>.ts. freeze keeps the playlist
// where it is; failSegments answers every segment with 404.
class HlsChannel
{
public:
    HlsChannel(TestHttpServer& server, const Media& media, const QString& playlistPath)
        : m_media(media)
    {
        m_clock.start();
        server.route(playlistPath, [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response::text(playlist(), "application/vnd.apple.mpegurl");
        });
        server.route(QStringLiteral("/hls/*"), [this](const TestHttpServer::Request& request) {
            if (m_failSegments.loadRelaxed())
                return TestHttpServer::Response::withStatus(404);
            const int n = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
            return TestHttpServer::Response::file(
                m_media.hlsDir + QStringLiteral("/seg_%1.ts").arg(n % m_media.segments, 3, 10, QLatin1Char('0')),
                "video/mp2t");
        });
    }

    void setFrozen(bool frozen)
    {
        QMutexLocker lock(&m_mutex);
        m_frozenAt = frozen ? std::optional<int>(current()) : std::nullopt;
    }
    void setFailSegments(bool fail) { m_failSegments.storeRelaxed(fail); }

private:
    int current() const { return 3 + int(m_clock.elapsed() / 1000); }

    QByteArray playlist()
    {
        QMutexLocker lock(&m_mutex);
        const int last = m_frozenAt.value_or(current());
        QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:"
                          + QByteArray::number(last - 3) + "\n";
        for (int n = last - 3; n <= last; ++n) {
            if (n % m_media.segments == 0 && n != last - 3)
                text += "#EXT-X-DISCONTINUITY\n";
            text += "#EXTINF:1.000,\n/hls/" + QByteArray::number(n) + ".ts\n";
        }
        return text;
    }

    const Media& m_media;
    QElapsedTimer m_clock;
    QMutex m_mutex;
    std::optional<int> m_frozenAt;
    QAtomicInteger<bool> m_failSegments = false;
};

// When each request arrived, by path.
class RequestClock : public QObject
{
public:
    struct Entry
    {
        QString path;
        qint64 atMs = 0;
        QByteArray range;
    };

    explicit RequestClock(TestHttpServer& server)
    {
        m_clock.start();
        connect(&server, &TestHttpServer::requestReceived, this, [this](const TestHttpServer::Request& request) {
            m_entries.append({request.path, m_clock.elapsed(), request.header("Range")});
        });
    }
    qint64 now() const { return m_clock.elapsed(); }
    // Requests of that path at or after the time.
    QList<Entry> since(const QString& path, qint64 atMs) const
    {
        QList<Entry> out;
        for (const Entry& e : m_entries)
            if (e.path == path && e.atMs >= atMs)
                out.append(e);
        return out;
    }

private:
    QElapsedTimer m_clock;
    QList<Entry> m_entries;
};

// Everything a player screen needs, signed in to a playlist on server (with backups).
class Rig
{
public:
    explicit Rig(const QString& server, const QStringList& backups = {})
    {
        m_settings.load(&m_prefs);
        m_settings.setLanguage(QStringLiteral("en"));
        m_state = std::make_unique<AppState>(&m_prefs, &m_creds, &m_device);
        m_state->activateAccount(Account({.id = QStringLiteral("p1"), .name = QStringLiteral("P"), .server = server,
                                          .username = QStringLiteral("u"), .password = QStringLiteral("p"),
                                          .backups = backups}));
    }
    ~Rig() { close(); }

    AppState& state() { return *m_state; }
    MemoryPreferences& preferences() { return m_prefs; }
    // Adds to the context each screen is opened with (a recorder, ...).
    std::function<void(AppContext&)> extendContext;

    PlayerScreen* open(QList<PlayItem> items, int index, bool live, std::optional<Ms> start = std::nullopt,
                       PlayerTimings timings = {})
    {
        close();
        AppContext context;
        context.settings = &m_settings;
        context.state = m_state.get();
        if (extendContext)
            extendContext(context);
        PlayerScreen::Options options;
        options.timings = timings;
        m_screen = std::make_unique<PlayerScreen>(context, std::move(items), index, live, start, options);
        m_screen->resize(640, 360);
        m_screen->show();
        return m_screen.get();
    }
    PlayerScreen* screen() const { return m_screen.get(); }
    // The user leaves: the screen is disposed and deleted.
    void close()
    {
        if (m_screen)
            m_screen->dispose();
        m_screen.reset();
    }

private:
    MemoryPreferences m_prefs;
    MemoryCredentialStore m_creds;
    FakeDeviceInfo m_device{QStringLiteral("machine")};
    Settings m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<PlayerScreen> m_screen;
};

inline PlayItem channel(const QString& url, const QString& title = QStringLiteral("Channel"))
{
    PlayItem item;
    item.title = title;
    item.url = url;
    return item;
}

inline PlayItem movie(const QString& url)
{
    PlayItem item;
    item.title = QStringLiteral("Movie");
    item.url = url;
    item.progressKey = QStringLiteral("movie:9");
    return item;
}

// What the viewer sees: the picture moving (past `past` on the current open), no
// reconnection and no error.
inline bool playingPast(const PlayerScreen* screen, Ms past)
{
    const PlaybackSession* session = screen->session();
    return session->started() && !session->reconnecting() && !session->failed() && session->engine()
           && !session->engine()->buffering() && session->engine()->position() > past;
}

// The engine releases its mpv core on a worker thread: let that finish before the temporary
// files (mpv's cache among them) and the process go away.
inline bool enginesReleased()
{
    return QThreadPool::globalInstance()->waitForDone(20000);
}

}  // namespace recovery
