// corvel-bench guide-scroll: how long the UI thread stalls while the Guide shows 20,000
// channels with a week of programmes (about a million).
//
// Starts the local fake provider (127.0.0.1, a free port) with 20,000 channels, signs in and
// shows the program's shell as the user has it, settled. The guide is the program's own store
// (makeGuide): the provider's big generated guide (a week of programmes for 20,000 channels)
// fetched over loopback, imported and matched to the provider's channels.
// Then it opens the Guide screen over that guide and walks it by keys as a user would: a day
// across programme by programme, 2,000 channels down one by one, a screenful down and up, back
// to now, and a switch to a category and back to All. A 1 ms precise timer on the UI thread
// records the longest gap between its ticks (minus the interval): the longest stall, from the
// moment the screen is made to the end.
//
//   corvel-bench guide-scroll [channels]        (default 20000)
//
// Needs a display (DISPLAY, e.g. Xvfb), or runs offscreen without one.
// Last line: "guide-max-stall-ms: N" (target: 16 or less).
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"

#include "screens/app_root.h"
#include "screens/guide/guide_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/guide/guide_store.h"
#include "services/xtream_api.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/guide_grid_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// The guide the benchmark reads. The stored guide of the program takes its place here.
// The real guide store over the provider's big generated guide (20,000 channels, a week of
// programmes), imported over loopback into a scratch folder, its channels matched to the
// provider's live channels in order (the big guide's channel ids are "ch<100000+i>.en").
std::unique_ptr<GuideStore> makeGuide(const QString& base, const QList<LiveStream>& channels, const QString& folder)
{
    auto store = std::make_unique<GuideStore>(folder, nullptr, nullptr);
    store->setPlaylist(QStringLiteral("bench"));
    store->importFrom(QUrl(base + QStringLiteral("/xmltv.php?username=demo&password=demo")));
    if (!spinUntil([&] { return !store->isImporting(); }, 600000) || !store->importedAt().isValid()) {
        std::fprintf(stderr, "the guide did not import\n");
        return nullptr;
    }
    QList<ChannelMatcher::CatalogChannel> catalog;
    for (int i = 0; i < channels.size(); ++i)
        catalog.append({channels.at(i).id(), channels.at(i).name(), QStringLiteral("ch%1.en").arg(100000 + i)});
    store->setCatalogChannels(catalog);
    const int wanted = int(qMin<qsizetype>(channels.size(), 20000));
    if (!spinUntil([&] { return store->matchedChannels() >= wanted; }, 120000)) {
        std::fprintf(stderr, "the channels did not match (%d of %d)\n", store->matchedChannels(), wanted);
        return nullptr;
    }
    return store;
}

void press(QWidget* target, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

int benchGuideScroll(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int channels = argc > 1 ? qMax(1, atoi(argv[1])) : 20000;

    LocalProvider server;
    if (!server.start({QStringLiteral("--live"), QString::number(channels), QStringLiteral("--vod"), QStringLiteral("10"),
                       QStringLiteral("--series"), QStringLiteral("10"), QStringLiteral("--no-make-media"),
                       QStringLiteral("--warm"), QStringLiteral("--guide"), QStringLiteral("big")}))
        return 1;
    SignedInProgram program;
    if (!program.signIn(server.base()) || !program.showShell())
        return 1;
    program.settle();

    std::optional<QList<LiveStream>> all;
    QCoro::connect(program.state().api()->liveStreams(), &app, [&all](const QList<LiveStream>& list) { all = list; });
    if (!spinUntil([&] { return all.has_value(); }, 120000) || all->isEmpty()) {
        std::fprintf(stderr, "the provider's channels did not load\n");
        return 1;
    }
    QElapsedTimer building;
    building.start();
    QTemporaryDir folder;
    std::unique_ptr<GuideStore> guide = makeGuide(server.base(), *all, folder.path());
    if (!guide)
        return 1;
    const double buildMs = building.nsecsElapsed() / 1e6;
    const qint64 programmes = guide->importedProgrammes();

    StallMeter meter;
    meter.start();
    pause(500);
    const double idleStall = meter.phaseStallMs();

    AppContext context = program.root().context();
    context.guide = guide.get();
    QElapsedTimer total;
    total.start();
    auto* screen = new GuideScreen(context);
    program.root().navigator()->push(screen);
    GuideGridView* grid = screen->grid();
    bool ok = spinUntil([&] { return screen->pane()->state() == AsyncView::State::Content && !grid->channels().isEmpty(); },
                        60000);
    pause(100);
    const double firstMs = total.nsecsElapsed() / 1e6;
    const double openStall = meter.phaseStallMs();
    grid->setFocus();

    // A day across, programme by programme.
    const QDateTime dayLater = grid->currentItem().programme.start.addDays(1);
    int across = 0;
    while (ok && grid->currentItem().programme.start < dayLater && across < 200) {
        press(grid, Qt::Key_Right);
        pause(25);
        ++across;
    }
    const double acrossStall = meter.phaseStallMs();

    // 2,000 channels down, one by one, then a screenful down and up, and back to now.
    const int startRow = grid->currentRow();
    for (int i = 0; i < 2000; ++i) {
        press(grid, Qt::Key_Down);
        pause(4);
    }
    const int rowsDown = grid->currentRow() - startRow;
    for (const int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home}) {
        press(grid, key);
        pause(25);
    }
    const double downStall = meter.phaseStallMs();

    // Another category and back to All.
    const QList<Category> categories = screen->categories();
    if (!categories.isEmpty()) {
        screen->selectCategory(categories.first().id());
        ok = ok && spinUntil([&] { return screen->pane()->state() != AsyncView::State::Loading; }, 60000);
        pause(100);
    }
    screen->selectCategory(QStringLiteral("all"));
    ok = ok && spinUntil([&] { return screen->pane()->state() != AsyncView::State::Loading; }, 60000);
    pause(100);
    const double categoryStall = meter.phaseStallMs();
    const double stall = qMax(qMax(openStall, acrossStall), qMax(downStall, categoryStall));
    server.stop();
    if (!ok) {
        std::fprintf(stderr, "the guide screen did not finish loading\n");
        return 1;
    }
    std::printf("channels: %lld, programmes: %lld (imported and matched in %.0f ms)\n", qlonglong(grid->channels().size()),
                qlonglong(programmes), buildMs);
    std::printf("first-grid-ms: %.0f\n", firstMs);
    std::printf("keys: %d across, %d rows down\n", across, rowsDown);
    std::printf("idle-stall-ms (noise floor): %.1f\n", idleStall);
    std::printf("stall-ms by phase: open %.1f, day across %.1f, channels down %.1f, category %.1f\n", openStall,
                acrossStall, downStall, categoryStall);
    std::printf("guide-max-stall-ms: %.1f\n", stall);
    return 0;
}

} // namespace

CORVEL_BENCH("guide-scroll", "UI-thread stalls while the guide walks 20k channels x 7 days", benchGuideScroll);
