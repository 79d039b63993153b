// Crash safety of what is stored. This executable runs itself again as a writer: the
// program's own state (AppState) over the program's own stores (the preferences file, the
// credentials file), adding playlists through a sign-in over loopback HTTP, adding favourites
// and saving resume positions, one after the other, each awaited until it is on disk and
// then reported on stdout. The test kills the writer with SIGKILL at random moments and
// checks after each kill that both files are complete documents that the program reads at
// start-up, and that every change reported before the kill is still there.
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"

#include "credential_file.h"
#include "file_preferences.h"
#include "keychain_credential_store.h"
#include "services/app_state.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

constexpr char kWriterVariable[] = "CORVEL_STORE_WRITER_FIRST";
const QByteArray kSignIn = R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"2"},"server_info":{"url":"x"}})";

// What step i does: every third one adds a playlist, the others a favourite or a position
// of the current playlist.
enum class Step { Playlist, Favorite, Position };
Step stepOf(int i)
{
    return Step(i % 3);
}

QString accountId(int i) { return QStringLiteral("playlist-%1").arg(i); }
QString password(int i) { return QStringLiteral("secret-%1").arg(i); }
QString movieId(int i) { return QStringLiteral("m%1").arg(i); }
QString positionKey(int i) { return QStringLiteral("movie:m%1").arg(i); }

void report(const char* what, int i, const QString& account = {})
{
    std::printf("%s %d %s\n", what, i, qPrintable(account));
    std::fflush(stdout);
}

QCoro::Task<> writeForever(AppState& state, FilePreferences& preferences, QString server, int first)
{
    co_await state.load();
    for (int i = first;; ++i) {
        report("begin", i);
        switch (stepOf(i)) {
        case Step::Playlist:
            co_await state.login(Account(accountId(i), QStringLiteral("Playlist %1").arg(i), server,
                                         QStringLiteral("user"), password(i)));
            break;
        case Step::Favorite:
            state.toggleFavorite(SavedItem(QStringLiteral("movie"), movieId(i), QStringLiteral("Movie %1").arg(i),
                                           QString(), {}));
            co_await preferences.flush();
            break;
        case Step::Position:
            state.saveProgress(positionKey(i), 600s + std::chrono::seconds(i), 7200s);
            co_await preferences.flush();
            break;
        }
        report("done", i, state.currentId().value_or(QString()));
    }
}

// The writer: runs until it is killed.
int runWriter(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int first = qEnvironmentVariableIntValue(kWriterVariable);
    TestHttpServer server;
    server.route("/player_api.php", TestHttpServer::Response::json(kSignIn));
    FilePreferences preferences(FilePreferences::defaultPath());
    KeychainCredentialStore credentials(CredentialFile::defaultPath(), KeychainCredentialStore::Backend::File);
    FakeDeviceInfo device(QStringLiteral("kill-test"));
    AppState state(&preferences, &credentials, &device);
    QCoro::Task<> running = writeForever(state, preferences, server.baseUrl(), first);
    Q_UNUSED(running);
    return app.exec();
}

// A change the writer reported as done, and the playlist that was current then.
struct Done
{
    int step = 0;
    QString account;
};

} // namespace

class TestStoreKillSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileWritingLosesNothing();
};

void TestStoreKillSafety::killedWhileWritingLosesNothing()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Reads below use the same places.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString preferencesPath = FilePreferences::defaultPath();
    const QString credentialsPath = CredentialFile::defaultPath();

    constexpr int kKills = 25;
    QList<Done> done;
    int next = 0;
    int damaged = 0;
    int lost = 0;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int kill = 0; kill < kKills; ++kill) {
        env.insert(QString::fromLatin1(kWriterVariable), QString::number(next));
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
        // Kill at a random moment once it is writing: after 1 to 5 completed changes, then
        // 0 to 40 ms later (mostly in the middle of the next one).
        const int waitFor = int(random.bounded(1, 6));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += writer.readAllStandardOutput(), out.count("done ") >= waitFor), 30000);
        QTest::qWait(int(random.bounded(41)));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        out += writer.readAllStandardOutput();

        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 2 && words[0] == "begin")
                next = words[1].toInt() + 1;
            if (words.size() >= 3 && words[0] == "done")
                done.append({words[1].toInt(), QString::fromUtf8(words[2])});
        }

        // Both files are whole documents.
        for (const QString& path : {preferencesPath, credentialsPath}) {
            QFile file(path);
            if (!file.exists())
                continue;
            QJsonParseError error;
            if (!file.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(file.readAll(), &error).isObject()) {
                ++damaged;
                qWarning("kill %d: %s is damaged (%s)", kill, qPrintable(path), qPrintable(error.errorString()));
            }
        }
        // The program reads them at start-up (it would move an unreadable one aside).
        FilePreferences preferences(preferencesPath);
        if (!preferences.setAsidePath().isEmpty() || !preferences.isWritable())
            ++damaged;
        // The program starts from them.
        KeychainCredentialStore credentials(credentialsPath, KeychainCredentialStore::Backend::File);
        FakeDeviceInfo device(QStringLiteral("kill-test"));
        AppState state(&preferences, &credentials, &device);
        awaitTask(state.load());

        // Nothing reported done is lost.
        QSet<QString> accounts;
        for (const Account& account : state.accounts()) {
            accounts.insert(account.id());
            QCOMPARE(account.password(), password(account.id().section(u'-', 1).toInt()));
        }
        const auto stored = [&preferences](const QString& key) {
            return QJsonDocument::fromJson(preferences.getString(key).value_or(QString()).toUtf8());
        };
        for (const Done& change : std::as_const(done)) {
            bool kept = true;
            switch (stepOf(change.step)) {
            case Step::Playlist:
                kept = accounts.contains(accountId(change.step)) && change.account == accountId(change.step);
                break;
            case Step::Favorite:
                kept = stored(QStringLiteral("favorites_") + change.account).toJson().contains(
                    QByteArray("\"" + movieId(change.step).toUtf8() + "\""));
                break;
            case Step::Position:
                kept = stored(QStringLiteral("progress_") + change.account).object().contains(positionKey(change.step));
                break;
            }
            if (!kept) {
                ++lost;
                qWarning("kill %d: step %d (%s) reported done but lost", kill, change.step, qPrintable(change.account));
            }
        }
    }
    qInfo("kills: %d, steps completed: %lld, files damaged: %d, entries lost: %d", kKills,
          qlonglong(done.size()), damaged, lost);
    QCOMPARE(damaged, 0);
    QCOMPARE(lost, 0);
    QVERIFY(done.size() >= kKills);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kWriterVariable))
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestStoreKillSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_kill_safety.moc"
