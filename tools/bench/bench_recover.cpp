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
// Last line: "recover-live-ms: N" (median; target 3000 or less: the first reconnection delay
// of 2 s and a quick reopen).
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
        return screen->started() && !screen->reconnecting() && !screen->failed() && !screen->engine()->buffering()
               && screen->engine()->position() > past;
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
        const auto connection = QObject::connect(player.screen->engine(), &PlaybackEngine::firstFrame, [&] {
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
        const bool ok = spinUntil([&] { return player.screen->reconnecting(); }, 20000)
                        && spinUntil([&] { return player.screen->attempts() > 0 || !player.screen->reconnecting(); }, 20000)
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
    player.screen->dispose();
    player.screen.reset();
    provider.stop();

    if (failures)
        std::printf("failed rounds: %d\n", failures);
    if (liveMs.empty())
        return 1;
    std::printf("recover-live-ms: %.0f\n", bench::median(liveMs));
    return failures ? 1 : 0;
}

}  // namespace

CORVEL_BENCH("recover", "a cut live channel in the real player to its first new frame", benchRecover);
