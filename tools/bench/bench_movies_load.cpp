// corvel-bench movies-load: how long the UI thread stalls while the Movies section loads,
// sorts, filters and scrolls a catalogue of 150,000 movies from a loopback server.
//
// Starts the local fake provider with 150,000 movies (answers built before it listens, at a
// low priority), signs in and shows the program's root with the shell of the signed-in
// playlist, settled. Then it opens the Movies tab (first category, counts over the full
// list), chooses "All" (the 150,000 titles), sorts them by name, types a two-letter filter
// a letter at a time, clears it, and scrolls the poster grid from top to bottom, the posters
// in sight being fetched and decoded on the way. A 1 ms precise timer on the UI thread
// records the longest gap between its ticks (minus the interval) from pressing the tab to
// the end.
//
//   corvel-bench movies-load [movies]        (default 150000)
//
// Last line: "movies-load-max-stall-ms: N" (target: 16 or less).
#include "bench_registry.h"
#include "bench_support.h"

#include "platform/platform_services.h"
#include "screens/app_root.h"
#include "screens/library/library_screen.h"
#include "screens/start_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/font_warmup.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/browse/sort_button.h"
#include "widgets/images/image_loader.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <cstdio>

namespace {

int benchMoviesLoad(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int movies = argc > 1 ? qMax(1, atoi(argv[1])) : 150000;

    LocalProvider server;
    if (!server.start({QStringLiteral("--live"), QStringLiteral("10"), QStringLiteral("--vod"), QString::number(movies),
                       QStringLiteral("--series"), QStringLiteral("10"), QStringLiteral("--no-make-media"),
                       QStringLiteral("--warm")}))
        return 1;
    SignedInProgram program;
    if (!program.signIn(server.base()))
        return 1;
    StallMeter meter;
    meter.start();
    pause(500);
    const double idleStall = meter.phaseStallMs();
    if (!program.showShell())
        return 1;
    StartScreen* home = program.shell();
    program.settle();
    meter.phaseStallMs();

    QElapsedTimer total;
    total.start();
    home->go(QStringLiteral("movie"));
    auto* screen = qobject_cast<LibraryScreen*>(home->page(2));
    if (!screen) {
        std::fprintf(stderr, "the Movies section did not open\n");
        return 1;
    }
    auto settled = [&] { return screen->gridPane()->state() != AsyncView::State::Loading; };
    bool ok = spinUntil([&] { return screen->categories().has_value() && screen->counts().contains(QStringLiteral("all")); },
                        120000);
    ok = ok && spinUntil(settled, 60000);
    const double loadStall = meter.phaseStallMs();
    screen->selectCategory(QStringLiteral("all"));
    ok = ok && spinUntil(settled, 60000);
    const double firstMs = total.nsecsElapsed() / 1e6;
    const int all = screen->grid()->count();
    pause(50);
    const double allStall = meter.phaseStallMs();
    screen->sortButton()->choose(QStringLiteral("az"));
    ok = ok && spinUntil(settled, 60000);
    pause(50);
    const double sortStall = meter.phaseStallMs();
    for (const QString& text : {QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("t"), QString()}) {
        screen->searchField()->setText(text);
        ok = ok && spinUntil(settled, 60000);
        pause(20);
    }
    const int filtered = screen->grid()->count();
    const double filterStall = meter.phaseStallMs();
    QScrollBar* bar = screen->grid()->verticalScrollBar();
    for (int i = 0; i <= 60; ++i) {
        bar->setValue(bar->maximum() * i / 60);
        pause(15);
    }
    // The posters of the last screen arrive.
    spinUntil([] { return ImageLoader::instance()->pendingCount() == 0; }, 10000);
    pause(50);
    const double scrollStall = meter.phaseStallMs();
    const double stall = qMax(qMax(loadStall, allStall), qMax(qMax(sortStall, filterStall), scrollStall));
    server.stop();
    if (!ok) {
        std::fprintf(stderr, "the movies screen did not finish loading\n");
        return 1;
    }
    std::printf("movies-in-all: %d\n", all);
    std::printf("movies-after-filter-then-clear: %d\n", filtered);
    std::printf("all-shown-ms: %.0f\n", firstMs);
    std::printf("idle-stall-ms (noise floor): %.1f\n", idleStall);
    std::printf("stall-ms by phase: load %.1f, all %.1f, sort %.1f, filter %.1f, scroll %.1f\n", loadStall, allStall,
                sortStall, filterStall, scrollStall);
    std::printf("movies-load-max-stall-ms: %.1f\n", stall);
    return 0;
}

} // namespace

CORVEL_BENCH("movies-load", "UI-thread stalls while the movies section loads, sorts, filters and scrolls 150k movies",
             benchMoviesLoad);
