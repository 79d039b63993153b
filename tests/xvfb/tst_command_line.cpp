// The real corvel-player's command line: --help and --version answer on standard output
// without a display (as on a console or in a package check), a mistake is an error with
// a hint, never a window.
#include "config.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Starts the built program as a child process and judges it by exit code and output. The path
// points into the build directory, so the player has to be built before these tests run.
class TestCommandLine : public QObject
{
    Q_OBJECT

    static QString playerPath() { return QStringLiteral(CORVEL_BINARY_DIR "/src/host/corvel-player"); }

private slots:
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The line break at the end matters: answers compares an expected text ending in one with
        // the whole output, and looks for other texts anywhere in it.
        const QString version = QStringLiteral("Corvel Player ") + QString::fromLatin1(Config::version) + QLatin1Char('\n');
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("Usage: corvel-player [options]") << QString();
        QTest::newRow("-h lists --version") << QStringList{"-h"} << 0 << QStringLiteral("--version") << QString();
        // The unknown option comes first, yet the exit code is 0 and the error output is empty, so
        // help must be handled before options are rejected.
        QTest::newRow("help wins over an unknown option") << QStringList{"--frobnicate", "--help"} << 0
                                                          << QStringLiteral("Usage:") << QString();
    }

    // No display at all: these must not need one.
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // The xcb platform cannot start without an X display, so a player that set up its window
        // system before answering would fail here.
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(playerPath(), arguments);
        // False when the program could not be started or is still running after 30 seconds.
        QVERIFY(player.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(player.readAllStandardOutput());
        if (out.endsWith(QLatin1Char('\n')))
            QCOMPARE(stdOut, out);
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        // Compared in full and empty in the rows above, so even a stray warning fails the test.
        QCOMPARE(QString::fromUtf8(player.readAllStandardError()), err);
    }

    void rejectsWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QStringLiteral("Unknown option 'frobnicate'");
        QTest::newRow("stray argument") << QStringList{"movie.mkv"} << QStringLiteral("Unexpected argument 'movie.mkv'");
    }

    void rejectsWhatItDoesNotKnow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // A missing display is a failure, not a skip: the point is that no window appears where
        // one could. A player that stayed open would run into the time limit below.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited setting could select a platform without windows; without it Qt makes its
        // own choice.
        env.remove("QT_QPA_PLATFORM");
        player.setProcessEnvironment(env);
        player.start(playerPath(), arguments);
        QVERIFY(player.waitForFinished(30000));
        // Code 2 tells a usage mistake from the 0 of an answered request.
        QCOMPARE(player.exitCode(), 2);
        const QString stdErr = QString::fromUtf8(player.readAllStandardError());
        QVERIFY2(stdErr.contains(message), qPrintable(stdErr));
        QVERIFY(stdErr.contains(QStringLiteral("--help")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
