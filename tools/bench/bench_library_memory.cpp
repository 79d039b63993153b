// corvel-bench library-memory: resident memory of the program after it signed in to the
// local provider's large catalogue (20,000 channels, 150,000 movies, 30,000 series) and
// opened Live, Movies, Series and Search once each.
//
// Each section is opened as the user does (Movies and Series also on "All", so that the full
// lists are held and prepared for filtering), and the search screen searches a two-letter
// word over the three full lists. Resident memory is read from /proc/self/status once all of
// it has settled.
//
//   corvel-bench library-memory
//
// Last line: "library-rss-mb: N" (target: 200 or less).
#include "bench_registry.h"
#include "bench_support.h"

#include "platform/platform_services.h"
#include "screens/app_root.h"
#include "screens/library/library_screen.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "screens/search_screen.h"
#include "screens/start_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <cstdio>

namespace {

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

int benchLibraryMemory(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    LocalProvider server;
    if (!server.start({QStringLiteral("--size"), QStringLiteral("large"), QStringLiteral("--no-make-media"),
                       QStringLiteral("--warm")}))
        return 1;
    SignedInProgram program;
    if (!program.signIn(server.base()) || !program.showShell())
        return 1;
    StartScreen* home = program.shell();
    const double startMb = residentMb();

    bool ok = true;
    home->go(QStringLiteral("live"));
    auto* live = qobject_cast<LiveScreen*>(home->page(1));
    ok = live && spinUntil([&] { return live->categories().has_value() && live->counts().contains(QStringLiteral("all")); }, 180000);
    if (ok) {
        live->selectCategory(QStringLiteral("all"));
        ok = spinUntil([&] { return live->channelPane()->state() != AsyncView::State::Loading; }, 120000);
    }
    const double liveMb = residentMb();
    double moviesMb = 0;
    for (const QString& section : {QStringLiteral("movie"), QStringLiteral("series")}) {
        home->go(section);
        auto* screen = qobject_cast<LibraryScreen*>(home->page(section == QLatin1String("movie") ? 2 : 3));
        ok = ok && screen
            && spinUntil([&] { return screen->categories().has_value() && screen->counts().contains(QStringLiteral("all")); },
                         180000);
        if (ok) {
            screen->selectCategory(QStringLiteral("all"));
            ok = spinUntil([&] { return screen->gridPane()->state() != AsyncView::State::Loading; }, 120000);
        }
        if (section == QLatin1String("movie"))
            moviesMb = residentMb();
    }
    const double seriesMb = residentMb();
    Navigator* navigator = program.root().navigator();
    auto* search = new SearchScreen(home->context(), false);
    if (navigator)
        navigator->push(search);
    search->searchField()->setText(QStringLiteral("th"));
    ok = ok && spinUntil([&] { return search->body() == SearchScreen::Body::Results || search->body() == SearchScreen::Body::Empty; },
                         120000);
    pause(500);
    const double rss = residentMb();
    server.stop();
    if (!ok) {
        std::fprintf(stderr, "the sections did not finish loading\n");
        return 1;
    }
    std::printf("rss-mb after start %.0f, live %.0f, movies %.0f, series %.0f\n", startMb, liveMb, moviesMb, seriesMb);
    std::printf("library-rss-mb: %.0f\n", rss);
    return 0;
}

} // namespace

CORVEL_BENCH("library-memory", "resident memory with the large catalogue open in every section", benchLibraryMemory);
