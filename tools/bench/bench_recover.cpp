// corvel-bench recover: how fast the player gets a picture back after the server cuts it off.
//
// Starts the local fake provider (its generated media; made on the first run) and plays in
// the real player screen with the real engine and video surface (a display is needed, e.g.
// Xvfb), signed in to the provider.
//
// Live: a channel plays; /__control?cut=1 closes its connection while the server stays up.
// Timed from the cut to the first frame of the reopened stream; again for each round on the
// same screen.
//
//   corvel-bench recover [rounds]      (default 5)
//
// Movie: the connection that reads the file ends half-way through it and the server stays
// unreachable long enough for the network layer's own quick reconnections to fail, so the
// player's reconnection resumes the movie. Measured: how far from the last position shown
// before the reconnection the picture resumes.
//
// Lines: "recover-vod-offset-s: N" (median; target 2 or less), then, last,
// "recover-live-ms: N" (median; target 3000 or less: the first reconnection delay of 2 s and
// a quick reopen).
#include "bench_common.h"
#include "bench_support.h"
#include "bench_registry.h"

#include "player/playback_engine.h"
#include "screens/player/player_screen.h"
#include "services/app_state.h"
#include "services/settings.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sends one /__control request and waits for its answer.
bool control(QNetworkAccessManager& network, const QString& base, const QString& query)
{
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/__control?") + query)));
    const bool answered = spinUntil([&] { return reply->isFinished(); }, 10000);
    const bool ok = answered && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

// The size of a file the provider serves, from a one-byte range request; -1 when unknown.
qint64 contentLength(QNetworkAccessManager& network, const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Range", "bytes=0-0");
    QNetworkReply* reply = network.get(request);
    spinUntil([&] { return reply->isFinished(); }, 10000);
    const QByteArray range = reply->rawHeader("Content-Range");  // "bytes 0-0/SIZE"
    reply->deleteLater();
    const qsizetype slash = range.lastIndexOf('/');
    bool ok = false;
    const qint64 size = slash >= 0 ? range.mid(slash + 1).toLongLong(&ok) : -1;
    return ok ? size : -1;
}

struct Player
{
    AppContext context;
    std::unique_ptr<PlayerScreen> screen;

    void open(const QString& url, bool live, std::optional<std::chrono::milliseconds> start = std::nullopt)
    {
        if (screen)
            screen->dispose();
        PlayItem item;
        item.title = QStringLiteral("Bench");
        item.url = url;
        if (!live)
            item.progressKey = QStringLiteral("movie:bench");
        screen = std::make_unique<PlayerScreen>(context, QList<PlayItem>{item}, 0, live, start);
        screen->resize(640, 360);
        screen->show();
    }
    bool playingPast(std::chrono::milliseconds past) const
    {
        return screen->session()->started() && !screen->session()->reconnecting() && !screen->session()->failed() && !screen->session()->engine()->buffering()
               && screen->session()->engine()->position() > past;
    }
};

int benchRecover(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc >= 2 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;

    LocalProvider provider;
    if (!provider.start({QStringLiteral("--size"), QStringLiteral("small")}))
        return 1;
    const QString base = provider.base();

    QTemporaryDir temp;
    qputenv("XDG_CACHE_HOME", temp.filePath(QStringLiteral("cache")).toUtf8());
    FilePreferences preferences(temp.filePath(QStringLiteral("prefs.json")));
    MemoryCredentials credentials;
    DesktopDeviceInfo device;
    Settings settings;
    settings.load(&preferences);
    AppState state(&preferences, &credentials, &device);
    state.activateAccount(Account(QStringLiteral("bench"), QStringLiteral("Bench"), base, QStringLiteral("demo"),
                                  QStringLiteral("demo")));
    QNetworkAccessManager network;

    Player player;
    player.context.settings = &settings;
    player.context.state = &state;
    int failures = 0;

    // Live: cut, then the first frame of the reopened stream.
    std::vector<double> liveMs;
    player.open(base + QStringLiteral("/live/demo/demo/1001.ts"), true);
    for (int round = 0; round < rounds; ++round) {
        if (!spinUntil([&] { return player.playingPast(2s); }, 60000)) {
            std::fprintf(stderr, "recover: the live channel does not play\n");
            return 1;
        }
        bool reopened = false;
        bool shown = false;
        QElapsedTimer clock;
        const auto connection = QObject::connect(player.screen->session()->engine(), &PlaybackEngine::firstFrame, [&] {
            if (reopened && !shown) {
                shown = true;
                liveMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        });
        clock.start();
        if (!control(network, base, QStringLiteral("cut=1"))) {
            std::fprintf(stderr, "recover: the provider did not take the cut\n");
            return 1;
        }
        // The first frame after the reconnection's own open counts, not one of the old stream.
        const bool ok = spinUntil([&] { return player.screen->session()->reconnecting(); }, 20000)
                        && spinUntil([&] { return player.screen->session()->attempts() > 0 || !player.screen->session()->reconnecting(); }, 20000)
                        && (reopened = true, spinUntil([&] { return shown; }, 20000));
        QObject::disconnect(connection);
        if (!ok) {
            ++failures;
            std::printf("live round %d: no new frame\n", round + 1);
            continue;
        }
        std::printf("live round %d: %.0f ms\n", round + 1, liveMs.back());
    }

    control(network, base, QStringLiteral("reset=1"));

    // Movie: a cut at half the file with the server away for longer than the network layer's
    // own reconnections (mpv lets FFmpeg retry for about 11 s), then back.
    std::vector<double> vodOffsets;
    const QString movieUrl = base + QStringLiteral("/movie/demo/demo/300001.mp4");
    const qint64 movieSize = contentLength(network, movieUrl);
    if (movieSize <= 0) {
        std::fprintf(stderr, "recover: the movie's size is unknown\n");
        return 1;
    }
    for (int round = 0; round < std::min(rounds, 3); ++round) {
        if (!control(network, base, QStringLiteral("reset=1&only=/movie/&down_after_cut=13000&cut_after=%1")
                                        .arg(movieSize / 2))) {
            std::fprintf(stderr, "recover: the provider did not take the movie's cut\n");
            return 1;
        }
        player.open(movieUrl, false, 0ms);
        std::chrono::milliseconds reached{0};
        std::optional<std::chrono::milliseconds> resumedAt;
        PlayerScreen* screen = player.screen.get();
        QObject::connect(screen->session()->engine(), &PlaybackEngine::changed, screen, [&, screen] {
            const auto position = screen->session()->engine()->position();
            if (screen->session()->attempts() == 0 && !resumedAt)
                reached = std::max(reached, position);
            else if (screen->session()->attempts() >= 1 && !resumedAt && position > 0ms && !screen->session()->engine()->buffering())
                resumedAt = position;
        });
        const bool reconnected = spinUntil([&] { return screen->session()->attempts() > 0; }, 60000);
        // Back up (the refusal ends by itself): the reopened read must not be cut again.
        spinUntil([&] { return control(network, base, QStringLiteral("reset=1")); }, 30000);
        if (!reconnected || !spinUntil([&] { return resumedAt.has_value(); }, 40000)) {
            ++failures;
            std::printf("movie round %d: %s\n", round + 1, reconnected ? "did not resume" : "no reconnection");
            continue;
        }
        const double offset = std::abs(double((*resumedAt - reached).count())) / 1000.0;
        vodOffsets.push_back(offset);
        std::printf("movie round %d: shown up to %.1f s, resumed at %.1f s\n", round + 1, reached.count() / 1000.0,
                    resumedAt->count() / 1000.0);
    }

    player.screen->dispose();
    player.screen.reset();
    provider.stop();

    if (failures)
        std::printf("failed rounds: %d\n", failures);
    if (liveMs.empty() || vodOffsets.empty())
        return 1;
    std::printf("recover-vod-offset-s: %.1f\n", bench::median(vodOffsets));
    std::printf("recover-live-ms: %.0f\n", bench::median(liveMs));
    return failures ? 1 : 0;
}

}  // namespace

CORVEL_BENCH("recover", "a cut live channel in the real player to its first new frame", benchRecover);
