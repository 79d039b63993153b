/*
 * Launches the provider script as a child process and learns its address from a file that the
 * child writes. start() locates the script, then spins the event loop until that file has content
 * or the child ends. mediaDir() relies on the script path that start() stored.
 */
#include "bench_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

// A path from the environment is returned without checking the disk; otherwise the search covers
// the program's directory and up to five parents.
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

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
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

bool LocalProvider::start(const QStringList& arguments, int timeoutMs)
{
    m_script = findProvider();
    if (m_script.isEmpty()) {
        std::fprintf(stderr, "fake provider not found (set CORVEL_FAKE_PROVIDER)\n");
        return false;
    }
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free port, so the real number has to come back through the
    // port file.
    m_process.start(QStringLiteral("nice"), QStringList{QStringLiteral("-n"), QStringLiteral("15"), QStringLiteral("python3"),
                                                        m_script, QStringLiteral("--port"), QStringLiteral("0"),
                                                        QStringLiteral("--port-file"), portFile}
                                                + arguments);
    // The first start may make the media (ffmpeg): the timeout allows for it.
    if (!m_process.waitForStarted(10000)
        || !spinUntil([&] { return QFile(portFile).size() > 0 || m_process.state() != QProcess::Running; }, timeoutMs)
        || m_process.state() != QProcess::Running) {
        // Also reached when the child exits early, which ends the wait before the timeout.
        std::fprintf(stderr, "fake provider did not start\n");
        return false;
    }
    QFile port(portFile);
    port.open(QIODevice::ReadOnly);
    m_baseUrl = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()).trimmed();
    return true;
}

void LocalProvider::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // nice replaces itself with python3, so the signal reaches the provider itself; kill follows
    // after 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

QString LocalProvider::mediaDir() const
{
    return QFileInfo(m_script).absolutePath() + QStringLiteral("/media");
}
