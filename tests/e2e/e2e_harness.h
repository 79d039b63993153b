#pragma once

// The drive-through harness: a private X display, fake provider processes, a fresh profile, the
// real player and key events sent to its window with xdotool. Everything here is started with
// QProcess and stopped by its own pid (SIGTERM, then SIGKILL after a grace period). Every wait is
// bounded. Header-only: the test executables are made from one source file each.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace e2e {

inline QString sourceDir() { return QStringLiteral(CORVEL_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(CORVEL_BINARY_DIR); }

struct RunResult
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end, at most timeoutMs; a program that overruns is killed.
inline RunResult run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                     int timeoutMs)
{
    RunResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Asks a process started by us to end (SIGTERM to its pid), and kills it when it does not.
inline void stopProcess(QProcess& process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

inline QString tailOfFile(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(path);
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return all.mid(qMax<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// Waits at most timeoutMs for done() to hold, keeping the event loop running.
template <typename Done>
bool waitUntil(Done done, int timeoutMs, int stepMs = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

// An Xvfb server of the test's own (the display number is picked by the server), so that
// windows of tests running in parallel never take the keyboard focus from the player.
class XDisplay
{
public:
    ~XDisplay() { stop(); }

    bool start(QString* error)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kWidth).arg(kHeight),
                         QStringLiteral("+extension"), QStringLiteral("GLX"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
            return false;
        }
        QByteArray out;
        const bool ready = waitUntil(
            [&] {
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            20000, 50);
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ready || !ok) {
            *error = QStringLiteral("Xvfb gave no display number: ")
                + QString::fromUtf8(m_process.readAllStandardError().right(2000));
            stop();
            return false;
        }
        m_name = QStringLiteral(":%1").arg(number);
        return true;
    }

    void stop() { stopProcess(m_process); }

    const QString& name() const { return m_name; }

    // The whole screen as a PNG (through ffmpeg's X11 capture); false when it could not be taken.
    bool screenshot(const QString& path) const
    {
        if (m_name.isEmpty() || m_process.state() != QProcess::Running)
            return false;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const RunResult r = run(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                 QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                                 QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                                 QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), QStringLiteral("-i"), m_name,
                                 QStringLiteral("-frames:v"), QStringLiteral("1"), path},
                                QProcessEnvironment::systemEnvironment(), 20000);
        return r.finished && r.exitCode == 0;
    }

    static constexpr int kWidth = 1366;
    static constexpr int kHeight = 800;

private:
    QProcess m_process;
    QString m_name;
};

// A fresh profile: private config, data, cache and runtime folders, and no session bus (the
// password then goes to the private file in the data folder).
class Profile
{
public:
    explicit Profile(const QString& name)
        : m_dir(QDir::tempPath() + QStringLiteral("/corvel-e2e-") + name + QStringLiteral("-XXXXXX"))
    {
        for (const char* sub : {"config", "data", "cache", "runtime"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString root() const { return m_dir.path(); }
    QString path(const char* sub) const { return m_dir.path() + QLatin1Char('/') + QString::fromLatin1(sub); }

    QProcessEnvironment environment(const QString& display = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        // A panel is set up by the profile's own configuration file, never by the caller's shell.
        env.remove(QStringLiteral("CORVEL_PANEL_URLS"));
        env.remove(QStringLiteral("CORVEL_PANEL_KEY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display.isEmpty()) {
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        return env;
    }

    QString preferencesPath() const { return path("config") + QStringLiteral("/corvel-player/preferences.json"); }
    QString credentialFile() const { return path("data") + QStringLiteral("/corvel-player/credentials.json"); }

    // The "values" of the preferences file; empty while there is no readable file.
    QJsonObject preferences() const
    {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject();
    }

    QString text(const QString& key) const
    {
        return preferences().value(key).toObject().value(QStringLiteral("value")).toString();
    }

    // Stores a text value while no program of the profile runs.
    bool setText(const QString& key, const QString& value) const
    {
        QJsonObject doc;
        QFile file(preferencesPath());
        if (file.open(QIODevice::ReadOnly))
            doc = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject values = doc.value(QStringLiteral("values")).toObject();
        values.insert(key, QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("value"), value}});
        doc.insert(QStringLiteral("format"), 1);
        doc.insert(QStringLiteral("values"), values);
        QDir().mkpath(QFileInfo(preferencesPath()).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(QJsonDocument(doc).toJson()) > 0;
    }

    // The interface language is Arabic unless the profile chose English: the layout, and so
    // the direction of "next" along the tab bar, follow it.
    bool rightToLeft() const { return text(QStringLiteral("language")) != QLatin1String("en"); }
    QString forwardKey() const { return rightToLeft() ? QStringLiteral("Left") : QStringLiteral("Right"); }

    // A text value that holds JSON (the playlists, the recents, ...), parsed; undefined when absent.
    QJsonValue jsonText(const QString& key) const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(text(key).toUtf8());
        if (doc.isArray())
            return doc.array();
        if (doc.isObject())
            return doc.object();
        return QJsonValue(QJsonValue::Undefined);
    }

private:
    QTemporaryDir m_dir;
};

// One fake provider process on a free port of 127.0.0.1, with its request log.
class Provider
{
public:
    Provider(QString name, const QString& dir, QString mediaDir)
        : m_name(std::move(name))
        , m_mediaDir(std::move(mediaDir))
        , m_portFile(dir + QLatin1Char('/') + m_name + QStringLiteral(".port"))
        , m_logFile(dir + QLatin1Char('/') + m_name + QStringLiteral(".requests.jsonl"))
        , m_outputFile(dir + QLatin1Char('/') + m_name + QStringLiteral(".stderr"))
    {
    }
    ~Provider() { stop(); }

    bool start(const QStringList& extraArgs, QString* error)
    {
        QFile::remove(m_portFile);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_outputFile);
        m_process.start(QStringLiteral("python3"),
                        QStringList{sourceDir() + QStringLiteral("/tools/fake-provider/fake_provider.py"),
                                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                                    m_portFile, QStringLiteral("--request-log"), m_logFile,
                                    QStringLiteral("--media-dir"), m_mediaDir, QStringLiteral("--no-make-media")}
                            + extraArgs);
        if (!m_process.waitForStarted(10000)) {
            *error = m_name + QStringLiteral(" did not start: ") + m_process.errorString();
            return false;
        }
        const bool listening = waitUntil(
            [&] {
                QFile file(m_portFile);
                if (file.open(QIODevice::ReadOnly))
                    m_port = file.readAll().trimmed().toInt();
                return m_port > 0 || m_process.state() == QProcess::NotRunning;
            },
            30000);
        if (!listening || m_port <= 0) {
            *error = m_name + QStringLiteral(" is not listening:\n") + tailOfFile(m_outputFile, 20);
            stop();
            return false;
        }
        return true;
    }

    void stop() { stopProcess(m_process); }

    int port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Every request logged so far, oldest first.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile file(m_logFile);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject())
                out.append(doc.object());
        }
        return out;
    }

    // Refuses every connection from now on (the listening socket is closed, open connections
    // are cut); true once a connection attempt is really refused.
    bool refuse()
    {
        if (m_process.state() != QProcess::Running)
            return false;
        ::kill(pid_t(m_process.processId()), SIGUSR2);
        return waitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
                const bool connected = socket.waitForConnected(1000);
                return !connected && socket.error() == QAbstractSocket::ConnectionRefusedError;
            },
            10000);
    }

    // Changes the failure switches at run time (GET /__control?query); true when the
    // provider took them.
    bool control(const QString& query)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("GET /__control?" + query.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer.startsWith("HTTP/1.0 200") || answer.startsWith("HTTP/1.1 200");
    }

    QString describe() const { return m_name + QStringLiteral(" at ") + base(); }
    QString tail(int lines) const
    {
        return QStringLiteral("requests (tail):\n") + tailOfFile(m_logFile, lines) + QStringLiteral("\noutput (tail):\n")
            + tailOfFile(m_outputFile, lines);
    }

private:
    QString m_name;
    QString m_mediaDir;
    QString m_portFile;
    QString m_logFile;
    QString m_outputFile;
    QProcess m_process;
    int m_port = 0;
};

// The real corvel-player in a profile, on a display; keys go to its window through XTEST.
class Player
{
public:
    Player(const Profile& profile, const XDisplay& display)
        : m_env(profile.environment(display.name()))
        , m_outputFile(profile.root() + QStringLiteral("/player-output.log"))
    {
        // The program logs each move of the keyboard focus, and where each item starts to play
        // and ends: the steps wait on them.
        const QString rules = m_env.value(QStringLiteral("QT_LOGGING_RULES"));
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"),
                     (rules.isEmpty() ? QString() : rules + QLatin1Char(';'))
                         + QStringLiteral("corvel.focus.debug=true;corvel.playback.debug=true"));
    }
    ~Player() { stop(); }

    static QString path() { return binaryDir() + QStringLiteral("/src/host/corvel-player"); }

    bool start(QString* error)
    {
        m_process.setProcessEnvironment(m_env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_outputFile);
        // CORVEL_E2E_PLAYER_WRAPPER runs the player under a tool, e.g.
        // "gdb -batch -ex run -ex bt --args" or "valgrind --error-exitcode=9".
        const QStringList wrapper =
            qEnvironmentVariable("CORVEL_E2E_PLAYER_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_wrapped = !wrapper.isEmpty();
        if (m_wrapped)
            m_process.start(wrapper.first(), wrapper.mid(1) + QStringList{path()});
        else
            m_process.start(path(), {});
        if (!m_process.waitForStarted(10000)) {
            *error = QStringLiteral("corvel-player did not start: ") + m_process.errorString();
            return false;
        }
        return true;
    }

    void stop() { stopProcess(m_process); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString exitDescription() const
    {
        if (isRunning())
            return QStringLiteral("running");
        return m_process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("crashed: %1").arg(m_process.errorString())
            : QStringLiteral("exit code %1").arg(m_process.exitCode());
    }

    // Waits until the player's own window titled "Corvel Player" is mapped.
    bool waitForWindow(int timeoutMs, QString* error)
    {
        const bool found = waitUntil([&] { return !isRunning() || findWindow(); }, timeoutMs, 200);
        if (!isRunning()) {
            *error = QStringLiteral("corvel-player ended (exit code %1):\n%2")
                         .arg(m_process.exitCode())
                         .arg(outputTail(40));
            return false;
        }
        if (!found) {
            *error = QStringLiteral("no \"Corvel Player\" window within %1 ms:\n%2").arg(timeoutMs).arg(outputTail(40));
            return false;
        }
        return true;
    }

    // Types text into the focused field, as a keyboard would.
    bool type(const QString& text)
    {
        if (!focus())
            return false;
        const RunResult r = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text},
                                    30000);
        QTest::qWait(kKeyGapMs);
        return r.finished && r.exitCode == 0;
    }

    // Presses and releases each key (X keysym names: Tab, Return, Escape, Up, ...) in turn.
    bool keys(const QStringList& names)
    {
        if (!focus())
            return false;
        for (const QString& name : names) {
            const RunResult r = xdotool({QStringLiteral("key"), name});
            if (!r.finished || r.exitCode != 0)
                return false;
            QTest::qWait(kKeyGapMs);
        }
        return true;
    }

    // The named widgets from the window down to the one with the keyboard focus, as the program
    // last logged them ("corvelPlayerApp/rootNavigator/.../serverField"); empty before any.
    QString focusPath() const
    {
        QFile file(m_outputFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QByteArray marker = "focus: ";
        const QByteArray all = file.readAll();
        const qsizetype at = all.lastIndexOf(marker);
        if (at < 0)
            return {};
        const qsizetype end = all.indexOf('\n', at);
        return QString::fromUtf8(all.mid(at + marker.size(), end < 0 ? -1 : end - at - marker.size())).trimmed();
    }

    // Waits until the keyboard focus is on, or inside, the widget of that object name (while the
    // program runs); false, with lastError() set, otherwise. The window gets the X input focus
    // first: without it the program has no focus widget to tell of.
    bool waitForFocus(const QString& name, int timeoutMs = 30000)
    {
        const auto focused = [&] { return focusPath().split(QLatin1Char('/')).contains(name); };
        QElapsedTimer sinceFocus;
        const bool reached = waitUntil(
            [&] {
                if (!isRunning() || focused())
                    return true;
                // Once a second: the window the program shows may have been replaced meanwhile.
                if (!sinceFocus.isValid() || sinceFocus.elapsed() > 1000) {
                    focus();
                    sinceFocus.start();
                }
                return false;
            },
            timeoutMs, 50);
        if (reached && focused())
            return true;
        m_lastError = QStringLiteral("the focus never reached %1 (it is on \"%2\"; player %3)")
                          .arg(name, focusPath(), exitDescription());
        return false;
    }

    QString outputTail(int lines) const { return tailOfFile(m_outputFile, lines); }

    // Every match of the pattern in what the program has written so far, oldest first.
    QList<QRegularExpressionMatch> outputMatches(const QRegularExpression& pattern) const
    {
        QFile file(m_outputFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QRegularExpressionMatch> out;
        QRegularExpressionMatchIterator it = pattern.globalMatch(QString::fromUtf8(file.readAll()));
        while (it.hasNext())
            out.append(it.next());
        return out;
    }
    // Why the last key or typing step failed.
    const QString& lastError() const { return m_lastError; }

    // Where the player's window is on the display; empty when it could not be told.
    QRect windowGeometry()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_window.isEmpty() && !findWindow())
                return {};
            const RunResult r = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
            QHash<QString, int> values;
            for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            }
            const QRect geometry(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
            if (r.finished && r.exitCode == 0 && geometry.isValid())
                return geometry;
            m_window.clear();  // replaced meanwhile: look it up again
        }
        return {};
    }

private:
    static constexpr int kKeyGapMs = 200;

    bool findWindow()
    {
        // Under a wrapper the window belongs to a child of the process started here.
        QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")};
        if (!m_wrapped)
            args += {QStringLiteral("--pid"), QString::number(m_process.processId())};
        const RunResult r = xdotool(args + QStringList{QStringLiteral("--name"), QStringLiteral("^Corvel Player$")});
        m_window = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).trimmed();
        return !m_window.isEmpty();
    }

    // Gives the window the keyboard focus. Qt replaces the native window when the video view
    // first appears in it, so a window that has gone is looked up again.
    bool focus()
    {
        if (!isRunning()) {
            m_lastError = QStringLiteral("the player is not running (exit code %1)").arg(m_process.exitCode());
            return false;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_window.isEmpty() && !waitUntil([&] { return findWindow(); }, 10000, 200))
                return false;
            const RunResult r = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
            if (r.finished && r.exitCode == 0)
                return true;
            m_window.clear();
        }
        return false;
    }

    RunResult xdotool(const QStringList& args, int timeoutMs = 10000)
    {
        RunResult r = run(QStringLiteral("xdotool"), args, m_env, timeoutMs);
        if (!r.finished || r.exitCode != 0)
            m_lastError = QStringLiteral("xdotool %1: %2")
                              .arg(args.join(QLatin1Char(' ')),
                                   r.finished ? QString::fromUtf8(r.err).trimmed() : QStringLiteral("timed out"));
        return r;
    }

    QProcessEnvironment m_env;
    QString m_outputFile;
    QProcess m_process;
    QString m_window;
    QString m_lastError;
    bool m_wrapped = false;
};

// "/live/<user>/***/<stream id>.<ext>" as the provider logs it (password masked).
inline const QRegularExpression& livePath()
{
    static const QRegularExpression pattern(QStringLiteral("^/live/demo/\\*\\*\\*/(\\d+)\\.(ts|m3u8)$"));
    return pattern;
}

// The live stream requests the provider has logged, oldest first.
inline QList<QJsonObject> liveRequests(const Provider& provider)
{
    QList<QJsonObject> out;
    for (const QJsonObject& r : provider.requests())
        if (livePath().match(r.value(QStringLiteral("path")).toString()).hasMatch())
            out.append(r);
    return out;
}

// Whether the provider has answered that player API action with 200.
inline bool hasListAnswer(const Provider& provider, const QString& action)
{
    for (const QJsonObject& r : provider.requests())
        if (r.value(QStringLiteral("action")).toString() == action && r.value(QStringLiteral("status")).toInt() == 200)
            return true;
    return false;
}

// Paths and one-time set-up shared by the steps.
class Harness
{
public:
    static QString playerPath() { return Player::path(); }
    static QString signInPath() { return binaryDir() + QStringLiteral("/tools/demo/corvel-demo-signin"); }

    // What is missing to run at all, or empty.
    static QString missingTools()
    {
        for (const char* tool : {"xdotool", "Xvfb", "python3", "ffmpeg"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(QLatin1String(tool));
        return {};
    }

    // Generated once per build folder (make_media.sh keeps parallel callers apart): the demo's
    // media, whose 30-second movie can be left past the 15 s from which a position is kept.
    static QString mediaDir()
    {
        const QString fromEnv = qEnvironmentVariable("CORVEL_E2E_MEDIA_DIR");
        return fromEnv.isEmpty() ? binaryDir() + QStringLiteral("/tests/e2e-media") : fromEnv;
    }
    static QString failureDir() { return binaryDir() + QStringLiteral("/tests/e2e-failures"); }

    // What every drive-through needs before its first step: the programs built (the sign-in
    // tool too when asked), the media made and the display started. False, with the reason in
    // error, when one of them is not there.
    static bool setUp(XDisplay& display, bool withSignIn, QString* error)
    {
        for (const QString& path : withSignIn ? QStringList{playerPath(), signInPath()} : QStringList{playerPath()}) {
            if (!QFileInfo::exists(path)) {
                *error = QStringLiteral("%1 is not built: %2").arg(QFileInfo(path).fileName(), path);
                return false;
            }
        }
        return prepareMedia(error) && display.start(error);
    }

    // After a failed step: a screenshot of the display (named after the step) and the last
    // lines the providers and the players wrote.
    static void dumpFailure(const XDisplay& display, const QString& name, const QList<const Provider*>& providers,
                            const QList<const Player*>& players)
    {
        const QString shot = failureDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        if (display.screenshot(shot))
            qInfo().noquote() << "screenshot:" << shot;
        for (const Provider* p : providers)
            if (p)
                qInfo().noquote() << p->describe() << "\n" << p->tail(25);
        for (const Player* p : players)
            if (p)
                qInfo().noquote() << "player output (tail):\n" << p->outputTail(40);
    }

    static bool prepareMedia(QString* error)
    {
        const RunResult r = run(QStringLiteral("bash"),
                                {sourceDir() + QStringLiteral("/tools/fake-provider/make_media.sh"),
                                 QStringLiteral("--media-dir"), mediaDir()},
                                QProcessEnvironment::systemEnvironment(), 180000);
        if (r.finished && r.exitCode == 0)
            return true;
        *error = QStringLiteral("make_media.sh failed: ") + QString::fromUtf8(r.err.right(2000));
        return false;
    }

    // Signs the profile in with the program's own sign-in code (corvel-demo-signin).
    static bool signIn(const Profile& profile, const QString& server, const QStringList& backups, QString* error)
    {
        const RunResult r = run(signInPath(),
                                QStringList{server, QStringLiteral("demo"), QStringLiteral("demo"),
                                            QStringLiteral("Failover")}
                                    + backups,
                                profile.environment(), 60000);
        if (r.finished && r.exitCode == 0)
            return true;
        *error = QStringLiteral("corvel-demo-signin failed (%1): %2")
                     .arg(r.finished ? QString::number(r.exitCode) : QStringLiteral("timed out"))
                     .arg(QString::fromUtf8(r.err.right(2000)));
        return false;
    }
};

} // namespace e2e
