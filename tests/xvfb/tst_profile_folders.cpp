// The real corvel-player keeps every folder under its application id: the image cache that
// earlier versions kept under "Corvel Player" is dropped (it is rebuilt on demand), and
// anything else found there is left alone.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Plants files in the cache folder of a temporary profile, runs the real program once until its
// first paint, and looks at what is left on disk. The files have to exist before the run, since
// the clean-up being tested happens within it. The two tests differ in one stray file, which
// decides whether the old folder itself may go.
class TestProfileFolders : public QObject
{
    Q_OBJECT

    static QString playerPath() { return QStringLiteral(CORVEL_BINARY_DIR "/src/host/corvel-player"); }

    // Creates missing parent folders, then writes a single byte; false if the file cannot be
    // opened or the byte is not accepted.
    static bool write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    }

    // Returns what the program printed, or nothing after a timeout or a non-zero exit code, so the
    // callers' search for "first-paint" covers those failures too.
    static QByteArray runOnce(const QString& root)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        // An address without a usable transport keeps the program off the user's session bus.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("CORVEL_EXIT_AFTER_FIRST_PAINT", "1");
        env.remove("QT_QPA_PLATFORM");
        QDir(root).mkpath("run");
        // A runtime folder must be accessible to its owner alone; Qt checks this.
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(playerPath(), {});
        if (!player.waitForFinished(60000) || player.exitCode() != 0)
            return {};
        return player.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
    }

    void oldImageCacheIsDropped()
    {
        QTemporaryDir profile;
        const QString old = profile.path() + "/cache/Corvel Player";
        QVERIFY(write(old + "/images/data8/ab/cd.d"));
        QVERIFY(runOnce(profile.path()).contains("first-paint"));
        // With nothing but images inside, the old folder goes as a whole.
        QVERIFY(!QDir(old).exists());
    }

    void somethingElseThereIsKept()
    {
        QTemporaryDir profile;
        const QString old = profile.path() + "/cache/Corvel Player";
        QVERIFY(write(old + "/images/one"));
        QVERIFY(write(old + "/notes.txt"));
        QVERIFY(runOnce(profile.path()).contains("first-paint"));
        // The images still go, but the folder must stay because of the other file.
        QVERIFY(!QDir(old + "/images").exists());
        QVERIFY(QFile::exists(old + "/notes.txt"));
    }
};

QTEST_GUILESS_MAIN(TestProfileFolders)
#include "tst_profile_folders.moc"
