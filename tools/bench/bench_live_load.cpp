// corvel-bench live-load: how long the UI thread stalls while the Live section loads a
// provider of 20,000 channels from a loopback server.
//
// Starts the local fake provider (tools/fake-provider, 127.0.0.1, a free port) with 20,000
// channels and its answers built before it listens, at a low scheduling priority (a remote
// provider costs this machine nothing; here its answers and logo images, made in Python, would
// otherwise take a core from the program while it paints). Signs in and shows the program as
// the user has it before opening Live: its root (theme, style sheet, fonts) with the shell of
// the signed-in playlist, settled (its check of the playlist and its idle preparation of fonts
// done). Then it opens the Live tab and walks it as a user would: the first category with the
// counts over the full list, "All" (every channel in one list), typing a search a letter at a
// time, clearing it and scrolling. A 1 ms precise timer on the UI thread records the longest
// gap between its ticks (minus the interval): the longest stall, from the moment the tab is
// opened to the end.
//
//   corvel-bench live-load [channels]        (default 20000)
//   CORVEL_FAKE_PROVIDER=path/to/fake_provider.py overrides where the provider is looked for.
//
// Last line: "live-load-max-stall-ms: N" (target: 16 or less).
#include "bench_provider.h"
#include "bench_registry.h"

#include "platform/credential_store.h"
#include "platform/platform_services.h"
#include "screens/app_root.h"
#include "screens/live_screen.h"
#include "screens/start_screen.h"
#include "theme/font_warmup.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/channel_list_view.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// The longest gap between ticks of a 1 ms timer on the UI thread, overall and per phase.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                m_max = qMax(m_max, now - m_last);
                m_phase = qMax(m_phase, now - m_last);
            }
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_max = 0;
        m_phase = 0;
        m_timer.start();
    }
    double maxStallMs() const { return qMax(0.0, m_max / 1e6 - 1.0); }
    // The longest stall since the previous call.
    double phaseStallMs()
    {
        const double ms = qMax(0.0, m_phase / 1e6 - 1.0);
        m_phase = 0;
        return ms;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_max = 0;
    qint64 m_phase = 0;
};

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int benchLiveLoad(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int channels = argc > 1 ? qMax(1, atoi(argv[1])) : 20000;

    const QString provider = findProvider();
    if (provider.isEmpty()) {
        std::fprintf(stderr, "fake provider not found (set CORVEL_FAKE_PROVIDER)\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString portFile = temp.filePath(QStringLiteral("port"));
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(QStringLiteral("nice"),
                 {QStringLiteral("-n"), QStringLiteral("15"), QStringLiteral("python3"), provider, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                  QStringLiteral("--live"), QString::number(channels), QStringLiteral("--vod"), QStringLiteral("10"),
                  QStringLiteral("--series"), QStringLiteral("10"), QStringLiteral("--no-make-media"),
                  QStringLiteral("--warm")});
    if (!server.waitForStarted(10000)
        || !spinUntil([&] { return QFile(portFile).size() > 0 || server.state() != QProcess::Running; }, 60000)
        || server.state() != QProcess::Running) {
        std::fprintf(stderr, "fake provider did not start\n");
        return 1;
    }
    QFile portIn(portFile);
    portIn.open(QIODevice::ReadOnly);
    const QString port = QString::fromLatin1(portIn.readAll()).trimmed();
    const QString base = QStringLiteral("http://127.0.0.1:") + port;
    auto stopServer = [&] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(2000);
    };

    FilePreferences preferences(temp.filePath(QStringLiteral("prefs.json")));
    MemoryCredentials credentials;
    DesktopDeviceInfo device;
    Settings settings;
    settings.load(&preferences);
    settings.setLanguage(QStringLiteral("en"));
    AppState state(&preferences, &credentials, &device);
    bool signedIn = false;
    bool finished = false;
    auto signIn = [](AppState* s, QString server, bool* ok, bool* done) -> QCoro::Task<> {
        try {
            co_await s->load();
            co_await s->login(Account(QStringLiteral("bench"), QStringLiteral("Bench"), server, QStringLiteral("demo"),
                                      QStringLiteral("demo"), std::nullopt, false, std::nullopt, QString(), {}));
            *ok = true;
        } catch (...) {
        }
        *done = true;
    };
    QCoro::Task<> login = signIn(&state, base, &signedIn, &finished);
    if (!spinUntil([&] { return finished; }, 60000) || !signedIn) {
        std::fprintf(stderr, "sign-in failed\n");
        stopServer();
        return 1;
    }

    PlatformServices services;
    services.preferences = &preferences;
    services.credentials = &credentials;
    services.device = &device;
    StallMeter meter;
    QElapsedTimer total;
    meter.start();
    // The machine's own noise: the same meter on an idle event loop.
    pause(500);
    const double idleStall = meter.phaseStallMs();

    // The program before the user opens Live: the root showing the shell, its check of the
    // playlist done and its first frames painted.
    CorvelPlayerApp root(&settings, &state, services);
    root.resize(1366, 800);
    root.show();
    auto* home = root.findChild<StartScreen*>();
    if (!home || !spinUntil([&] { return home->checkDone(); }, 60000)) {
        std::fprintf(stderr, "the shell did not start\n");
        stopServer();
        return 1;
    }
    // Settled: the program's own idle work after start (its fonts prepared) is done too.
    spinUntil([&] { return root.fontWarmup()->finished(); }, 60000);
    pause(300);
    meter.phaseStallMs();

    total.start();
    home->go(QStringLiteral("live"));
    auto* live = qobject_cast<LiveScreen*>(home->page(1));
    if (!live) {
        std::fprintf(stderr, "the Live section did not open\n");
        stopServer();
        return 1;
    }
    LiveScreen& screen = *live;
    bool ok = spinUntil([&] { return screen.categories().has_value() && screen.counts().contains(QStringLiteral("all")); },
                        120000);
    ok = ok && spinUntil([&] { return screen.channelPane()->state() != AsyncView::State::Loading; }, 60000);
    const double firstMs = total.nsecsElapsed() / 1e6;
    const double loadStall = meter.phaseStallMs();
    screen.selectCategory(QStringLiteral("all"));
    ok = ok && spinUntil([&] { return screen.channelPane()->state() != AsyncView::State::Loading; }, 60000);
    const qsizetype all = screen.channels().size();
    pause(50);
    const double allStall = meter.phaseStallMs();
    for (const QString& text : {QStringLiteral("s"), QStringLiteral("sp"), QStringLiteral("spo"), QStringLiteral("spor"),
                                QStringLiteral("spo"), QStringLiteral("sp"), QStringLiteral("s"), QString()}) {
        screen.searchField()->setText(text);
        pause(20);
    }
    const double searchStall = meter.phaseStallMs();
    QScrollBar* bar = screen.channelList()->verticalScrollBar();
    for (int i = 0; i < 40; ++i) {
        bar->setValue(bar->maximum() * i / 40);
        pause(10);
    }
    pause(50);
    const double scrollStall = meter.phaseStallMs();
    const double stall = qMax(qMax(loadStall, allStall), qMax(searchStall, scrollStall));
    stopServer();
    if (!ok) {
        std::fprintf(stderr, "the live screen did not finish loading\n");
        return 1;
    }
    std::printf("channels-in-all: %lld\n", qlonglong(all));
    std::printf("first-list-ms: %.0f\n", firstMs);
    std::printf("idle-stall-ms (noise floor): %.1f\n", idleStall);
    std::printf("stall-ms by phase: load %.1f, all %.1f, search %.1f, scroll %.1f\n", loadStall, allStall,
                searchStall, scrollStall);
    std::printf("live-load-max-stall-ms: %.1f\n", stall);
    return 0;
}

} // namespace

CORVEL_BENCH("live-load", "UI-thread stalls while the live section loads 20k channels", benchLiveLoad);
