/*
 * Runs the program's own state and root window inside the benchmark's process, against a provider
 * script run as a child process. A caller starts the provider, passes its base address to the
 * sign-in, shows the shell and then lets it settle; each step builds on the one before. There is
 * no second UI thread: whatever waits here turns the event loop, so coroutines, timers and
 * painting go on meanwhile. Failures are reported on stderr and returned as false or an empty
 * path.
 */
#include "bench_support.h"

#include "platform/platform_services.h"
#include "screens/app_root.h"
#include "screens/start_screen.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/font_warmup.h"

#include "desktop_device_info.h"
#include "file_preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

QCoro::Task<std::optional<QString>> MemoryCredentials::readPassword(QString id)
{
    // An unknown id gives nullopt, which stays distinct from a stored password that is empty.
    // Nothing is awaited, so the task is complete as soon as it is called.
    co_return m_values.contains(id) ? std::optional<QString>(m_values.value(id)) : std::nullopt;
}

QCoro::Task<bool> MemoryCredentials::writePassword(QString id, QString password)
{
    m_values.insert(id, password);
    co_return true;
}

QCoro::Task<> MemoryCredentials::deletePassword(QString id)
{
    m_values.remove(id);
    co_return;
}

StallMeter::StallMeter()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    // A blocked thread cannot deliver the tick, so the time between two ticks shows how long it
    // was held. The first tick after start() finds m_last at -1 and only sets the baseline.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_last >= 0) {
            m_max = qMax(m_max, now - m_last);
            m_phase = qMax(m_phase, now - m_last);
        }
        m_last = now;
    });
}

void StallMeter::start()
{
    m_clock.start();
    m_last = -1;
    m_max = 0;
    m_phase = 0;
    m_timer.start();
}

// Takes off the timer's own 1 ms interval: a longest gap of 17 ms counts as a 16 ms stall. Only
// m_phase is cleared, so maxStallMs() keeps the overall figure, and a gap still open at this call
// counts towards the next phase, where its closing tick arrives.
double StallMeter::phaseStallMs()
{
    const double ms = qMax(0.0, m_phase / 1e6 - 1.0);
    m_phase = 0;
    return ms;
}

// The condition is tested before the clock, so one that already holds succeeds without handling
// any event. The time-out is looked at only between passes, so a slow event handler can overrun
// it.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString liveMedium1080(const char* benchmark)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                         + QStringLiteral("/corvel-bench/channel-list-1/ch1080.ts");
    if (QFile::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    // ffmpeg writes under another name and the file is renamed only after a clean exit. An
    // interrupted run therefore leaves no half-made medium for the exists() test above to accept,
    // and -y overwrites the leftover.
    const QString partial = path + QStringLiteral(".part");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "20", "-vf",
                   "noise=alls=6:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "5000k", "-maxrate",
                   "6000k", "-bufsize", "6000k", "-pix_fmt", "yuv420p", "-g", "50", "-keyint_min", "50",
                   "-sc_threshold", "0", "-c:a", "aac", "-b:a", "128k", "-f", "mpegts", partial});
    if (process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        && QFile::rename(partial, path))
        return path;
    std::fprintf(stderr, "%s: could not make the medium (ffmpeg)\n", benchmark);
    return QString();
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// An override from the environment is returned as it is, without checking that it exists.
// Otherwise the program's folder and up to five parents are tried: from /r/build/bin that is
// /r/build/bin, /r/build, /r and /.
QString findProvider()
{
    const QString env = qEnvironmentVariable("CORVEL_FAKE_PROVIDER");
    if (!env.isEmpty())
        return env;
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 6; ++up) {
        const QString candidate = dir.filePath(QStringLiteral("tools/fake-provider/fake_provider.py"));
        if (QFileInfo::exists(candidate))
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return {};
}

} // namespace

LocalProvider::~LocalProvider()
{
    stop();
}

bool LocalProvider::start(const QStringList& catalogueArgs)
{
    const QString provider = findProvider();
    if (provider.isEmpty()) {
        std::fprintf(stderr, "fake provider not found (set CORVEL_FAKE_PROVIDER)\n");
        return false;
    }
    const QString portFile = m_temp.filePath(QStringLiteral("port"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A remote provider costs this machine nothing: here its answers and images, made in
    // Python, would otherwise take a core from the program while it paints.
    m_process.start(QStringLiteral("nice"), QStringList{QStringLiteral("-n"), QStringLiteral("15"), QStringLiteral("python3"),
                                                        provider, QStringLiteral("--port"), QStringLiteral("0"),
                                                        QStringLiteral("--port-file"), portFile}
                                                + catalogueArgs);
    // The port file turning non-empty is the sign of readiness. The wait also ends when the
    // process exits, so an early failure does not cost the full 300 s; the last test then tells
    // the two cases apart.
    if (!m_process.waitForStarted(10000)
        || !spinUntil([&] { return QFile(portFile).size() > 0 || m_process.state() != QProcess::Running; }, 300000)
        || m_process.state() != QProcess::Running) {
        std::fprintf(stderr, "fake provider did not start\n");
        return false;
    }
    QFile portIn(portFile);
    portIn.open(QIODevice::ReadOnly);
    m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(portIn.readAll()).trimmed();
    return true;
}

// Does nothing when the process is not running, so the destructor may follow an explicit stop().
// At worst it blocks for about 7 s: 5 s for a polite end, then 2 s after the kill.
void LocalProvider::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

SignedInProgram::SignedInProgram()
    : m_preferences(std::make_unique<FilePreferences>(m_temp.filePath(QStringLiteral("prefs.json"))))
    , m_device(std::make_unique<DesktopDeviceInfo>())
    , m_settings(std::make_unique<Settings>())
{
    m_settings->load(m_preferences.get());
    m_settings->setLanguage(QStringLiteral("en"));
    // The state gets plain pointers to objects this class owns; they are declared before m_state,
    // so they are destroyed after it.
    m_state = std::make_unique<AppState>(m_preferences.get(), &m_credentials, m_device.get());
}

SignedInProgram::~SignedInProgram()
{
    // The root window was given plain pointers to the settings, the state and the services, so it
    // has to go while they still exist.
    m_root.reset();
}

bool SignedInProgram::signIn(const QString& base)
{
    bool ok = false;
    bool done = false;
    // The lambda captures nothing: its arguments are copied into the coroutine's frame and results
    // come back through the two pointers. done is set after the catch as well, so a failed login
    // ends the wait at once and ok tells the outcome.
    auto run = [](AppState* s, QString server, bool* ok, bool* done) -> QCoro::Task<> {
        try {
            co_await s->load();
            co_await s->login(Account(QStringLiteral("bench"), QStringLiteral("Bench"), server, QStringLiteral("demo"),
                                      QStringLiteral("demo"), std::nullopt, false, std::nullopt, QString(), {}));
            *ok = true;
        } catch (...) {
        }
        *done = true;
    };
    QCoro::Task<> login = run(m_state.get(), base, &ok, &done);
    if (!spinUntil([&] { return done; }, 60000) || !ok) {
        std::fprintf(stderr, "sign-in failed\n");
        return false;
    }
    return true;
}

bool SignedInProgram::addList(const QString& address)
{
    bool ok = false;
    bool done = false;
    // Set before the list is added, so that the store's list folder lies in this object's
    // temporary folder.
    m_state->accountStore()->setListFolder(m_temp.filePath(QStringLiteral("lists")));
    auto run = [](AppState* s, QString list, bool* ok, bool* done) -> QCoro::Task<> {
        try {
            co_await s->load();
            // Made in a statement of its own: GCC 12 destroys a temporary made inside a
            // co_await expression twice.
            Account account({.id = QStringLiteral("bench"), .name = QStringLiteral("Bench"),
                             .kind = Account::Kind::M3u, .listAddress = list});
            co_await s->addList(std::move(account));
            *ok = true;
        } catch (...) {
        }
        *done = true;
    };
    QCoro::Task<> adding = run(m_state.get(), address, &ok, &done);
    if (!spinUntil([&] { return done; }, 300000) || !ok) {
        std::fprintf(stderr, "adding the list failed\n");
        return false;
    }
    return true;
}

bool SignedInProgram::showShell()
{
    // These are the same preferences, credentials and device that the state uses, so the window
    // and the state see one set of data.
    PlatformServices services;
    services.preferences = m_preferences.get();
    services.credentials = &m_credentials;
    services.device = m_device.get();
    m_root = std::make_unique<CorvelPlayerApp>(m_settings.get(), m_state.get(), services);
    m_root->resize(1366, 800);
    m_root->show();
    m_shell = m_root->findChild<StartScreen*>();
    // The shell is looked up once, right after show(); if there is none, this fails at once
    // without waiting.
    if (!m_shell || !spinUntil([&] { return m_shell->checkDone(); }, 60000)) {
        std::fprintf(stderr, "the shell did not start\n");
        return false;
    }
    return true;
}

void SignedInProgram::settle()
{
    // Needs showShell() first, as m_root is empty until then. The result is ignored: after 60 s it
    // goes on even if the fonts are not ready.
    spinUntil([&] { return m_root->fontWarmup()->finished(); }, 60000);
    pause(300);
}
