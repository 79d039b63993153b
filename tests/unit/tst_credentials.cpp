/*
 * Checks a credential store that keeps passwords either in a JSON file or in the desktop keyring.
 * The value of one environment variable decides which of three test classes main runs. Without it,
 * TestCredentials tests the file store in this process and also starts the same executable again
 * inside private D-Bus sessions with the variable set. Each child process then tests how the store
 * behaves with an unlocked or a locked keyring, and the parent judges it by its exit code and
 * output. The in-process tests share one temporary directory, whose data folder is cleared before
 * each of them.
 */
#include "await_task.h"
#include "fake_device_info.h"
#include "file_preferences.h"
#include "http_server.h"
#include "keychain_credential_store.h"
#include "prerequisite.h"
#include "services/app_state.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Backend = KeychainCredentialStore::Backend;

namespace {

// Written by runInSession into the child's environment and read by main. Only the values
// "unlocked" and "locked" select a session class, so a child never reaches TestCredentials and
// starts no further sessions.
const char* kSessionVariable = "CORVEL_KEYRING_SESSION";

// QFile::permissions also reports the User bits, which describe the current user's rights and
// would upset an exact comparison. The mask leaves just the owner, group and other bits.
QFileDevice::Permissions mode(const QString& path)
{
    return QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                       | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// QVERIFY returns only from the function it stands in, so a failed open marks the test as failed
// here but does not stop the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    // init removes the data folder, so the parent directories have to be made again before the
    // file can be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a check that some text is absent also passes for
// a missing file. Check that the file exists first, as passwordsStayOutOfPreferences does.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below dir whose bytes contain needle.
QStringList filesContaining(const QString& dir, const QByteArray& needle)
{
    QStringList found;
    // Hidden files are searched as well, so a copy left under a dot name would also be found.
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (readAll(path).contains(needle))
            found.append(path);
    }
    return found;
}

std::optional<QString> read(KeychainCredentialStore& store, const QString& id)
{
    return awaitTask(store.readPassword(id));
}

} // namespace

// Tests of the file store and of the choice of store; the keyring itself is exercised by
// TestKeyringSession and TestLockedKeyringSession, run in private D-Bus sessions.
class TestCredentials : public QObject
{
    Q_OBJECT

private:
    // One test object serves all slots, so this directory outlives each single test and its
    // contents must be cleared by init.
    QTemporaryDir m_dir;
    QString fallback() const { return m_dir.filePath(QStringLiteral("data/corvel-player/credentials.json")); }

private slots:
    // QTest calls this before every test function and again before every data row.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
    }

    // The first store lives in an inner scope and is destroyed before the second is built, so the
    // later reads can only be answered from the file.
    void fileStoreRoundTrip()
    {
        {
            KeychainCredentialStore store(fallback(), Backend::File);
            QCOMPARE(read(store, "a"), std::nullopt);
            // Non-ASCII letters and quotes show that both the encoding and the JSON escaping
            // survive the trip.
            QVERIFY(awaitTask(store.writePassword("a", "pässword \"1\"")));
            QVERIFY(awaitTask(store.writePassword("b", "")));
            QVERIFY(awaitTask(store.writePassword("c", "three")));
            QVERIFY(awaitTask(store.writePassword("c", "three, changed")));
            awaitTask(store.deletePassword("b"));
            // Deleting an id that was never stored must do no harm: "a" and "c" are still expected
            // afterwards.
            awaitTask(store.deletePassword("never-stored"));
            QCOMPARE(read(store, "a"), std::optional<QString>("pässword \"1\""));
        }
        // A new run reads what the last one stored.
        KeychainCredentialStore store(fallback(), Backend::File);
        QCOMPARE(read(store, "a"), std::optional<QString>("pässword \"1\""));
        QCOMPARE(read(store, "b"), std::nullopt);
        QCOMPARE(read(store, "c"), std::optional<QString>("three, changed"));
        QCOMPARE(store.currentBackend(), Backend::File);
    }

    void fileIsPrivate()
    {
        // A folder that already exists with wide permissions is narrowed too.
        QDir().mkpath(QFileInfo(fallback()).absolutePath());
        // Qt's permission digits are owner, user, group and other, so 0x7755 lets group and others
        // list and enter the folder. The write below must take that away.
        QFile::setPermissions(QFileInfo(fallback()).absolutePath(), QFileDevice::Permissions(0x7755));
        KeychainCredentialStore store(fallback(), Backend::File);
        QVERIFY(awaitTask(store.writePassword("id", "secret")));
        QCOMPARE(mode(fallback()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(mode(QFileInfo(fallback()).absolutePath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Nothing is written through the store here, so the narrowing has to come from opening or
    // reading an existing file. 0x6644 starts it off readable by group and others.
    void wideOpenFileIsNarrowedOnRead()
    {
        writeAll(fallback(), "{\"format\":1,\"passwords\":{\"id\":\"secret\"}}");
        QFile::setPermissions(fallback(), QFileDevice::Permissions(0x6644));
        KeychainCredentialStore store(fallback(), Backend::File);
        QCOMPARE(read(store, "id"), std::optional<QString>("secret"));
        QCOMPARE(mode(fallback()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // An emptied store leaves no file at all, rather than a file with an empty password list.
    void lastPasswordRemovesTheFile()
    {
        KeychainCredentialStore store(fallback(), Backend::File);
        QVERIFY(awaitTask(store.writePassword("id", "secret")));
        QVERIFY(QFile::exists(fallback()));
        awaitTask(store.deletePassword("id"));
        QVERIFY(!QFile::exists(fallback()));
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("id=secret");
        // This is valid JSON but has no "passwords" object, so it must be refused like text that
        // does not parse.
        QTest::newRow("wrong shape") << QByteArray("{\"id\":\"secret\"}");
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        writeAll(fallback(), content);
        // The expected warning has to be announced before the store can emit it; QTest also fails
        // the test if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
        KeychainCredentialStore store(fallback(), Backend::File);
        QCOMPARE(read(store, "id"), std::nullopt);
        // Writing after the failed read creates a new credentials file, which must not replace the
        // content that was set aside.
        QVERIFY(awaitTask(store.writePassword("other", "x")));
        const QStringList aside = QFileInfo(fallback()).dir().entryList({"credentials.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QFileInfo(fallback()).dir().filePath(aside.first())), content);
    }

    // Without a session bus QtKeychain fails at once: the file is chosen, for the whole run.
    void noKeyringChoosesTheFile()
    {
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Nothing creates a socket at this path, so connecting to the bus fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus").toUtf8());
        KeychainCredentialStore store(fallback());
        // Construction alone does not decide on a backend; the first use does.
        QCOMPARE(store.currentBackend(), Backend::Undecided);
        // Two first uses at once share one probe.
        auto first = store.writePassword("a", "1");
        // QCoro tasks start running when they are called, so both writes are under way before
        // either is awaited.
        auto second = store.writePassword("b", "2");
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(store.currentBackend(), Backend::File);
        QCOMPARE(read(store, "a"), std::optional<QString>("1"));
        QCOMPARE(read(store, "b"), std::optional<QString>("2"));
        QVERIFY(readAll(fallback()).contains("\"b\""));
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }

    // A sign-in stores the playlist in the preferences file and its password in the store,
    // never in the preferences; a restart brings both together again.
    void passwordsStayOutOfPreferences()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/player_api.php"), [](const TestHttpServer::Request& r) {
            // The server accepts only this exact password, so a successful login shows that the
            // password reached the request unchanged. Its unusual text also makes the byte
            // searches below meaningful.
            const bool ok = r.queryValue(QStringLiteral("password")) == QLatin1String("hunter2-unique");
            return TestHttpServer::Response::json(ok ? "{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}"
                                                     : "{\"user_info\":{\"auth\":0}}");
        });
        const QString config = m_dir.filePath(QStringLiteral("config/corvel-player/preferences.json"));
        FakeDeviceInfo device(QStringLiteral("machine-1"));
        {
            FilePreferences prefs(config);
            KeychainCredentialStore store(fallback(), Backend::File);
            // AppState receives plain addresses of the other objects, so it is declared last and
            // destroyed first.
            AppState state(&prefs, &store, &device);
            awaitTask(state.load());
            awaitTask(state.login(Account(QStringLiteral("p1"), QStringLiteral("Living room"), server.baseUrl(),
                                          QStringLiteral("u"), QStringLiteral("hunter2-unique"))));
            QVERIFY(state.current());
            // Waits until the preferences are on disk, because the checks below read the files and
            // not the objects.
            awaitTask(prefs.flush());
        }
        QVERIFY(QFile::exists(config));
        QVERIFY(readAll(config).contains("Living room"));
        QCOMPARE(filesContaining(m_dir.filePath(QStringLiteral("config")), "hunter2-unique"), QStringList());
        // Expecting exactly this one path also rules out stray copies, such as a leftover
        // temporary file beside it.
        QCOMPARE(filesContaining(m_dir.filePath(QStringLiteral("data")), "hunter2-unique"), QStringList{fallback()});

        FilePreferences prefs(config);
        KeychainCredentialStore store(fallback(), Backend::File);
        AppState restarted(&prefs, &store, &device);
        awaitTask(restarted.load());
        QVERIFY(restarted.current());
        // The account comes from the preferences file and the password from the store, joined
        // during load.
        QCOMPARE(restarted.current()->password(), QStringLiteral("hunter2-unique"));
    }

    // The real keyring: this executable again, inside a private D-Bus session with an
    // unlocked gnome-keyring and private XDG folders (TestKeyringSession).
    void keyringBackend() { runInSession(QStringLiteral("unlocked")); }

    // A session bus whose keyring cannot be unlocked (no prompt can be shown): the file is
    // chosen (TestLockedKeyringSession).
    void lockedKeyringChoosesTheFile() { runInSession(QStringLiteral("locked")); }

private:
    // Runs this executable in a child session with its own home folder and fails with the child's
    // full output unless every condition on the result holds.
    void runInSession(const QString& mode)
    {
        const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (runSession.isEmpty() || keyring.isEmpty())
            CORVEL_MISSING("dbus-run-session or gnome-keyring-daemon is not installed");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        for (const char* sub : {"run", "data", "config"})
            QVERIFY(QDir(home.path()).mkpath(sub));
        // The XDG specification requires the runtime directory to be accessible by its owner only.
        QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing these cuts the child off from the desktop's display, bus and keyring. Without a
        // display no unlock prompt can appear, which the "locked" case relies on.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL"})
            env.remove(name);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("run"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QString::fromLatin1(kSessionVariable), mode);

        // echo -n keeps a newline out of the unlock password, and && lets the tests start only if
        // the daemon command succeeded. In locked mode the prefix is empty.
        const QString unlock = mode == QLatin1String("unlocked")
            ? QStringLiteral("echo -n corvel | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && ")
            : QString();
        QProcess session;
        session.setProcessEnvironment(env);
        session.setProcessChannelMode(QProcess::MergedChannels);
        // The program path is passed as $0, so it needs no escaping inside the script. exec
        // replaces the shell, which makes the test program's exit code the one that is reported.
        session.start(runSession, {"--", "sh", "-c", unlock + "exec \"$0\"", QCoreApplication::applicationFilePath()});
        QVERIFY(session.waitForStarted());
        const bool finished = session.waitForFinished(120000);
        if (!finished) {
            // The second wait lets the killed process end before its output is read.
            session.kill();
            session.waitForFinished();
        }
        const QByteArray output = session.readAll();
        // The exit code alone could be zero if no test had run; "Totals:" shows that QTest got as
        // far as its summary.
        const bool passed = finished && session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0
            && output.contains("Totals:") && !output.contains("FAIL!");
        if (!passed)
            QFAIL(qPrintable(QStringLiteral("session tests failed:\n") + QString::fromUtf8(output)));
    }
};

// Runs inside the private keyring session (see TestCredentials::keyringBackend).
class TestKeyringSession : public QObject
{
    Q_OBJECT

private:
    QString fallback() const { return CredentialFile::defaultPath(); }

    // Asks QtKeychain directly instead of the store, so a value returned here really is in the
    // keyring. Every error gives nullopt, whether the entry is absent or the read failed.
    static std::optional<QString> rawKeyringRead(const QString& id)
    {
        QKeychain::ReadPasswordJob job(KeychainCredentialStore::serviceName());
        // The job lives on the stack, so QtKeychain must not delete it when it finishes.
        job.setAutoDelete(false);
        job.setKey(id);
        QEventLoop loop;
        // Connected before start, so that the finishing signal cannot be missed and leave the loop
        // running.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        if (job.error() != QKeychain::NoError)
            return std::nullopt;
        return job.textData();
    }

private slots:
    void keyringIsChosenAndUsed()
    {
        KeychainCredentialStore store(fallback());
        QCOMPARE(awaitTask(store.backend()), Backend::Keyring);
        QCOMPARE(read(store, "p1"), std::nullopt);
        QVERIFY(awaitTask(store.writePassword("p1", "first")));
        QVERIFY(awaitTask(store.writePassword("p1", "second")));
        QVERIFY(awaitTask(store.writePassword("p2", "other")));
        QCOMPARE(read(store, "p1"), std::optional<QString>("second"));
        QCOMPARE(rawKeyringRead("p1"), std::optional<QString>("second"));
        QVERIFY(!QFile::exists(fallback())); // nothing went to the file
        QCOMPARE(rawKeyringRead("corvel-player-probe"), std::nullopt); // the probe leaves nothing

        awaitTask(store.deletePassword("p2"));
        QCOMPARE(read(store, "p2"), std::nullopt);

        // Another run finds the password.
        KeychainCredentialStore next(fallback());
        QCOMPARE(read(next, "p1"), std::optional<QString>("second"));
    }

    // Runs in the same session as the slot above, so the keyring already holds "p1"; the ids used
    // here are different.
    void passwordsInTheFileMoveToTheKeyring()
    {
        writeAll(fallback(), "{\"format\":1,\"passwords\":{\"old1\":\"from-file\",\"old2\":\"also\"}}");
        KeychainCredentialStore store(fallback());
        // backend() may only complete once the move is done, because the entries are looked up in
        // the keyring right after it.
        QCOMPARE(awaitTask(store.backend()), Backend::Keyring);
        QCOMPARE(rawKeyringRead("old1"), std::optional<QString>("from-file"));
        QCOMPARE(rawKeyringRead("old2"), std::optional<QString>("also"));
        QVERIFY(!QFile::exists(fallback()));
        QCOMPARE(read(store, "old1"), std::optional<QString>("from-file"));
    }
};

// Runs inside a private session whose keyring is locked (see runInSession).
class TestLockedKeyringSession : public QObject
{
    Q_OBJECT

private slots:
    // The same default construction as in the unlocked session must here end with the file,
    // readable and writable by the owner only.
    void fileIsChosenForTheRun()
    {
        KeychainCredentialStore store(CredentialFile::defaultPath());
        QCOMPARE(awaitTask(store.backend()), Backend::File);
        QVERIFY(awaitTask(store.writePassword("p1", "kept-in-file")));
        QCOMPARE(read(store, "p1"), std::optional<QString>("kept-in-file"));
        QVERIFY(readAll(CredentialFile::defaultPath()).contains("kept-in-file"));
        QCOMPARE(mode(CredentialFile::defaultPath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before any test runs, since the tests use event loops and
    // the path of the executable.
    QCoreApplication app(argc, argv);
    const QString session = qEnvironmentVariable(kSessionVariable);
    if (session == QLatin1String("unlocked")) {
        TestKeyringSession test;
        return QTest::qExec(&test, argc, argv);
    }
    if (session == QLatin1String("locked")) {
        TestLockedKeyringSession test;
        return QTest::qExec(&test, argc, argv);
    }
    TestCredentials test;
    // qExec returns the number of failed tests, so exit code zero means success, which is what
    // runInSession checks in a child.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentials.moc"
