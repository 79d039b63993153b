// corvel-bench cold-start: process start to the first painted window of the real corvel-player
// (on a fresh profile each run), against a trivial Qt window program measured in the same run.
//
//   corvel-bench cold-start [--runs N] [--player PATH]
//
// Needs a display (DISPLAY, or QT_QPA_PLATFORM=offscreen). The trivial window is
// corvel-trivial-window, a program that links Qt Widgets and nothing of ours (so it loads none
// of the player's libraries). Both print "first-paint" once their window has been
// painted; the time is taken when that line arrives. Prints the medians, ratio last.
#include "bench_common.h"
#include "bench_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <optional>

namespace {

// Milliseconds from starting the program to its "first-paint" line; absent when it failed.
std::optional<double> timeToFirstPaint(const QString& program, const QStringList& arguments)
{
    QTemporaryDir profile;
    QDir(profile.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(profile.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("CORVEL_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    QByteArray out;
    std::optional<double> result;
    while (!result && clock.elapsed() < 60000) {
        if (!process.waitForReadyRead(60000 - int(clock.elapsed())))
            break;
        out += process.readAllStandardOutput();
        if (out.contains("first-paint"))
            result = clock.nsecsElapsed() / 1e6;
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return result;
}

int coldStart(int argc, char** argv)
{
    int runs = 7;
    QString player;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--player") == 0 && i + 1 < argc)
            player = QString::fromLocal8Bit(argv[++i]);
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    if (player.isEmpty()) {
        // The build tree: <build>/tools/bench/corvel-bench and <build>/src/host/corvel-player.
        player = QFileInfo(self).dir().absoluteFilePath(QStringLiteral("../../src/host/corvel-player"));
    }
    const QString trivialProgram = QFileInfo(self).dir().absoluteFilePath(QStringLiteral("corvel-trivial-window"));
    if (!QFileInfo::exists(trivialProgram)) {
        std::fprintf(stderr, "cold-start: no corvel-trivial-window at %s\n", qPrintable(trivialProgram));
        return 1;
    }
    if (!QFileInfo::exists(player)) {
        std::fprintf(stderr, "cold-start: no corvel-player at %s (use --player)\n", qPrintable(player));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "cold-start: needs a display (DISPLAY) or QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }

    // One warm-up each so that both start from the same file cache, then alternate.
    timeToFirstPaint(trivialProgram, {});
    timeToFirstPaint(player, {});
    std::vector<double> trivial, real;
    for (int i = 0; i < runs; ++i) {
        const auto t = timeToFirstPaint(trivialProgram, {});
        const auto p = timeToFirstPaint(player, {});
        if (!t || !p) {
            std::fprintf(stderr, "cold-start: run %d did not paint\n", i + 1);
            return 1;
        }
        trivial.push_back(*t);
        real.push_back(*p);
        std::printf("run %d: trivial %.1f ms, corvel-player %.1f ms\n", i + 1, *t, *p);
    }
    const double trivialMs = bench::median(trivial);
    const double realMs = bench::median(real);
    std::printf("trivial-window-ms: %.1f\n", trivialMs);
    std::printf("cold-start-ms: %.1f\n", realMs);
    std::printf("cold-start-ratio: %.2f\n", realMs / trivialMs);
    return 0;
}

} // namespace

CORVEL_BENCH("cold-start", "process start to the first painted window, against a trivial Qt window", coldStart);
