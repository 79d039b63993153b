// The real corvel-player starts against a fresh profile, opens its window on the X display and
// paints it; the program ends by itself through its first-paint hook.
#include "prerequisite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestHost : public QObject
{
    Q_OBJECT

    static QString playerPath() { return QStringLiteral(CORVEL_BINARY_DIR "/src/host/corvel-player"); }

    // A process environment whose configuration, data and cache live in `profile`.
    static QProcessEnvironment freshProfile(const QTemporaryDir& profile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = profile.path();
        QDir(root).mkpath("run");
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.remove("QT_QPA_PLATFORM");
        env.insert("CORVEL_EXIT_AFTER_FIRST_PAINT", "1");
        return env;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            CORVEL_MISSING("needs the X display that the test command starts");
        QVERIFY2(QFile::exists(playerPath()), qPrintable(playerPath()));
    }

    void startsAndPaintsOnAFreshProfile()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QProcess player;
        player.setProcessEnvironment(freshProfile(profile));
        player.start(playerPath(), {});
        QVERIFY2(player.waitForStarted(10000), qPrintable(player.errorString()));
        QVERIFY2(player.waitForFinished(60000), "no first paint within a minute");
        const QByteArray out = player.readAllStandardOutput();
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY2(out.contains("first-paint"), out.constData());
        // Starting wrote nothing that looks like a password or a playlist.
        QVERIFY(!QFile::exists(profile.path() + "/data/corvel-player/credentials.json"));
    }

    // libmpv and FFmpeg are loaded by the first playback, not at start-up: the dynamic
    // loader's own record of the files it opened shows neither a link nor an early load.
    void startsWithoutLoadingThePlaybackLibrary()
    {
#ifndef __GLIBC__
        QSKIP("reads the GNU dynamic loader's trace");
#endif
        QTemporaryDir profile;
        QProcessEnvironment env = freshProfile(profile);
        env.insert("LD_DEBUG", "files");
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(playerPath(), {});
        QVERIFY(player.waitForFinished(60000));
        QCOMPARE(player.exitCode(), 0);
        const QByteArray trace = player.readAllStandardError();
        QVERIFY2(trace.contains("file=libQt6Widgets"), "no loader trace");
        QVERIFY(!trace.contains("libmpv"));
        QVERIFY(!trace.contains("libavcodec"));
    }

    void startsOverAnUnreadablePreferencesFile()
    {
        QTemporaryDir profile;
        QVERIFY(QDir(profile.path()).mkpath("config/corvel-player"));
        QFile broken(profile.path() + "/config/corvel-player/preferences.json");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{ this is not json");
        broken.close();
        QProcess player;
        player.setProcessEnvironment(freshProfile(profile));
        player.start(playerPath(), {});
        QVERIFY(player.waitForFinished(60000));
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(player.readAllStandardOutput().contains("first-paint"));
        // The unreadable file is kept aside, not lost.
        const QStringList kept = QDir(profile.path() + "/config/corvel-player").entryList({"preferences.json.unreadable*"});
        QCOMPARE(kept.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
