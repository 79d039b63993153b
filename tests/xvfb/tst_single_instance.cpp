// One corvel-player per profile: a second start hands over to the running one (which
// brings its window forward) and ends; a socket left by a killed program does not stop the
// next start; another profile is another program.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs real player processes side by side and judges them by exit codes, log lines and the socket
// file in a shared runtime folder. A test first brings up a long-running instance with startFirst,
// then launches another with the same or a different profile, and ends the survivor with stop.
// Since startFirst takes any matching socket as a sign of readiness, leftovers from one test could
// mislead the next.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    static QString playerPath() { return QStringLiteral(CORVEL_BINARY_DIR "/src/host/corvel-player"); }

    // Profile and runtime folder are separate parameters because programs with different profiles
    // must meet in the same runtime folder.
    static QProcessEnvironment profileEnvironment(const QString& root, const QString& runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // Turns on the info messages that the hand-over test searches for on standard error.
        env.insert("QT_LOGGING_RULES", "corvel.instance.info=true");
        env.remove("QT_QPA_PLATFORM");
        // An inherited hook would end the first instance at its first paint; tests that want that
        // set it again.
        env.remove("CORVEL_EXIT_AFTER_FIRST_PAINT");
        return env;
    }

    // Starts the program and waits until its window is up and it listens.
    static bool startFirst(QProcess& first, const QProcessEnvironment& env, const QString& runtime)
    {
        first.setProcessEnvironment(env);
        first.start(playerPath(), {});
        if (!first.waitForStarted(10000))
            return false;
        // The socket appears in the runtime folder once the program has claimed it.
        QDir dir(runtime);
        // Up to 600 waits of 100 ms, about a minute, ending early if the program exits.
        // QDir::System is needed because sockets are not regular files.
        for (int i = 0; i < 600 && first.state() == QProcess::Running; ++i) {
            if (!dir.entryList({"corvel-player-*.socket"}, QDir::System).isEmpty())
                return true;
            first.waitForFinished(100);
        }
        return false;
    }

    // Asks politely first and kills after ten seconds, so no player outlives its test.
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // One folder for all the tests, so the sockets of different profiles land side by side.
    QString m_runtime;
    QTemporaryDir m_runtimeDir;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
        QVERIFY(m_runtimeDir.isValid());
        m_runtime = m_runtimeDir.path();
        QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void secondStartHandsOverAndEnds()
    {
        QTemporaryDir profile;
        const QProcessEnvironment env = profileEnvironment(profile.path(), m_runtime);
        QProcess first;
        first.setProcessChannelMode(QProcess::SeparateChannels);
        QVERIFY(startFirst(first, env, m_runtime));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(playerPath(), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("already running"));

        // The first one heard it and is still running.
        QByteArray heard;
        // Each read empties the buffer, so the pieces are joined; the message might otherwise be
        // split between two reads and never match.
        QTRY_VERIFY_WITH_TIMEOUT((heard += first.readAllStandardError()).contains("brought forward by another start"), 10000);
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void socketOfAKilledProgramIsTakenOver()
    {
        QTemporaryDir profile;
        const QProcessEnvironment env = profileEnvironment(profile.path(), m_runtime);
        QProcess first;
        QVERIFY(startFirst(first, env, m_runtime));
        // A killed process cannot clean up, which leaves the socket file behind; the check below
        // makes sure of that before the next start.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(!QDir(m_runtime).entryList({"corvel-player-*.socket"}, QDir::System).isEmpty());

        QProcessEnvironment paintOnce = env;
        paintOnce.insert("CORVEL_EXIT_AFTER_FIRST_PAINT", "1");
        QProcess next;
        next.setProcessEnvironment(paintOnce);
        next.start(playerPath(), {});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(next.readAllStandardOutput().contains("first-paint"));
        // Clears the files away, or startFirst in a later test would see the old socket and return
        // before its own program is ready.
        const QDir dir(m_runtime);
        for (const QString& name : dir.entryList({"corvel-player-*"}, QDir::System | QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    void anotherProfileIsAnotherProgram()
    {
        QTemporaryDir mine;
        QTemporaryDir demo;
        QProcess first;
        QVERIFY(startFirst(first, profileEnvironment(mine.path(), m_runtime), m_runtime));
        // Same runtime folder but another root: only the profile tells the two apart.
        QProcessEnvironment other = profileEnvironment(demo.path(), m_runtime);
        other.insert("CORVEL_EXIT_AFTER_FIRST_PAINT", "1");
        QProcess second;
        second.setProcessEnvironment(other);
        second.start(playerPath(), {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        // Printing "first-paint" shows that the second program opened its own window and did not
        // hand over to the first.
        QVERIFY(second.readAllStandardOutput().contains("first-paint"));
        stop(first);
    }
};

// The windows belong to the child processes, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
