// corvel-bench catchup: a past programme from its choice to its first picture, against the
// same media opened as a film, in one run.
//
// The local provider serves the archive of a channel and, as the reference, a film that is the
// same VOD playlist of its looping media (65 minutes). The playlist's working address form is
// found once first (kept, as the program keeps it). Each round then times, in one MpvEngine:
//   open  the catch-up: resolveArchive (the kept form checked by its first bytes) + open, to
//         the first frame; the film: open, to the first frame;
//   seek  20 minutes into the programme: the catch-up address re-formed at the new start and
//         opened (what a seek outside the loaded window does), to the first frame; the film:
//         opened at 20:00, to the first frame.
//
//   corvel-bench catchup [rounds]     (default 8, after one warm-up of each)
//
// Last lines: catchup-open-ms, vod-open-ms, catchup-open-ratio-to-vod, catchup-seek-ms,
// vod-seek-ms, catchup-seek-ratio-to-vod (medians).
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "player/mpv_engine.h"
#include "services/xtream_api.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for the engine's first frame after start() runs; milliseconds from start(), or -1.
double untilFirstFrame(MpvEngine& engine, const std::function<void()>& start)
{
    QEventLoop loop;
    bool shown = false;
    const QMetaObject::Connection c = QObject::connect(&engine, &PlaybackEngine::firstFrame, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    start();
    if (!shown)
        loop.exec();
    QObject::disconnect(c);
    return shown ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// The address of an archive reference, resolved through the client's checked step.
std::optional<QString> resolved(XtreamApi& api, const StreamRef& ref)
{
    std::optional<QString> url;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            url = co_await api.resolveArchive(ref);
        } catch (...) {
        }
        done = true;
    };
    QCoro::Task<> task = run();
    spinUntil([&] { return done; }, 20000);
    return url;
}

int benchCatchup(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc >= 2 ? std::max(1, QByteArray(argv[1]).toInt()) : 8;

    LocalProvider provider;
    if (!provider.start({QStringLiteral("--catchup-zone"), QStringLiteral("Europe/Berlin")}))
        return 1;
    XtreamApi api(Account(QStringLiteral("bench"), QStringLiteral("Bench"), provider.base(), QStringLiteral("demo"),
                          QStringLiteral("demo")));
    // A channel the provider keeps three days of; yesterday's programme at the full hour.
    StreamRef ref = api.liveRef(QStringLiteral("1002"), QStringLiteral("m3u8"));
    QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    start.setTime(QTime(start.time().hour(), 0));
    ref.archiveStart = start;
    ref.archiveMinutes = 60 + kArchiveMarginMinutes;
    if (!resolved(api, ref)) {
        std::fprintf(stderr, "catchup: the provider's archive did not answer\n");
        return 1;
    }
    std::printf("kept form: %s\n", qPrintable(archiveFormName(*api.archiveForm())));
    StreamRef later = ref;
    later.archiveStart = start.addSecs(20 * 60);
    later.archiveMinutes = ref.archiveMinutes - 20;
    const QString film = api.movieUrl(QStringLiteral("1002"), QStringLiteral("m3u8"));

    MpvEngineOptions options;
    options.audioOutput = QStringLiteral("null");
    options.videoWithoutView = true;
    MpvEngine engine(QStringLiteral("compat"), QString(), QString(), nullptr, options);
    if (!engine.isValid()) {
        std::fprintf(stderr, "catchup: libmpv could not be created\n");
        return 1;
    }
    const auto archiveOpen = [&](const StreamRef& r) {
        return untilFirstFrame(engine, [&] {
            if (const std::optional<QString> url = resolved(api, r))
                engine.open(*url);
        });
    };
    const auto filmOpen = [&](std::optional<PlaybackEngine::Duration> at) {
        return untilFirstFrame(engine, [&] { engine.open(film, at); });
    };
    const PlaybackEngine::Duration twenty = std::chrono::duration_cast<PlaybackEngine::Duration>(20min);

    // Warm-up.
    archiveOpen(ref);
    filmOpen(std::nullopt);

    std::vector<double> catchOpen, vodOpen, catchSeek, vodSeek;
    for (int i = 0; i < rounds; ++i) {
        const double a = archiveOpen(ref);
        const double v = filmOpen(std::nullopt);
        const double as = archiveOpen(later);
        const double vs = filmOpen(twenty);
        if (a < 0 || v < 0 || as < 0 || vs < 0) {
            std::fprintf(stderr, "catchup: an open gave no first frame (round %d)\n", i + 1);
            return 1;
        }
        catchOpen.push_back(a);
        vodOpen.push_back(v);
        catchSeek.push_back(as);
        vodSeek.push_back(vs);
    }
    engine.dispose();
    provider.stop();

    const double co = bench::median(catchOpen), vo = bench::median(vodOpen);
    const double cs = bench::median(catchSeek), vs = bench::median(vodSeek);
    std::printf("rounds: %d\n", rounds);
    std::printf("catchup-open-ms: %.1f\n", co);
    std::printf("vod-open-ms: %.1f\n", vo);
    std::printf("catchup-open-ratio-to-vod: %.2f\n", vo > 0 ? co / vo : 0.0);
    std::printf("catchup-seek-ms: %.1f\n", cs);
    std::printf("vod-seek-ms: %.1f\n", vs);
    std::printf("catchup-seek-ratio-to-vod: %.2f\n", vs > 0 ? cs / vs : 0.0);
    return 0;
}

}  // namespace

CORVEL_BENCH("catchup", "a past programme to its first picture, and a seek in it, against the same media as a film",
             benchCatchup);
