/*
 * Stores passwords by id in the system keyring, or in a file when the keyring fails a trial write.
 * Public operations first await backend(), which probes once, moves file entries into the keyring
 * if that was chosen, and wakes the callers that waited. Keyring access goes through runJob(),
 * which turns a QtKeychain job into an awaitable result with a time limit. The store can be
 * destroyed during a wait, so a QPointer taken beforehand is tested before members are used again.
 */
#include "keychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A keyring may ask the user to unlock it; past these, the answer counts as a failure.
constexpr auto kProbeTimeout = 15s;
constexpr auto kJobTimeout = 60s;
const QString kProbeKey = QStringLiteral("corvel-player-probe");

struct JobResult
{
    // Starts as a failure, so only a job that reported NoError counts as a success.
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QString message;
};

// Starts a QtKeychain job (which deletes itself when done) and waits for its end, or for the
// time-out; a job that ends later is ignored.
QCoro::Task<JobResult> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    // Shared with the handler, because after a time-out the job may still finish and write its
    // result when this coroutine has already returned.
    auto result = std::make_shared<std::optional<JobResult>>();
    QObject::connect(job, &QKeychain::Job::finished, job, [result](QKeychain::Job* done) {
        JobResult r;
        r.error = done->error();
        r.message = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            r.text = read->textData();
        *result = r;
    });
    job->setAutoDelete(true);
    job->start();
    // A job that finished inside start() has already emitted its signal; waiting for it now would
    // last the whole time-out.
    if (!*result)
        co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!*result)
        co_return JobResult{QKeychain::OtherError, QString(), QStringLiteral("timed out")};
    co_return **result;
}

QCoro::Task<JobResult> keyringRead(QString id, std::chrono::milliseconds timeout = kJobTimeout)
{
    auto* job = new QKeychain::ReadPasswordJob(KeychainCredentialStore::serviceName());
    job->setKey(id);
    co_return co_await runJob(job, timeout);
}

QCoro::Task<JobResult> keyringWrite(QString id, QString password, std::chrono::milliseconds timeout = kJobTimeout)
{
    auto* job = new QKeychain::WritePasswordJob(KeychainCredentialStore::serviceName());
    job->setKey(id);
    job->setTextData(password);
    co_return co_await runJob(job, timeout);
}

QCoro::Task<JobResult> keyringDelete(QString id, std::chrono::milliseconds timeout = kJobTimeout)
{
    auto* job = new QKeychain::DeletePasswordJob(KeychainCredentialStore::serviceName());
    job->setKey(id);
    co_return co_await runJob(job, timeout);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString fallbackPath, Backend backend, QObject* parent)
    : QObject(parent)
    , m_file(std::move(fallbackPath))
    , m_backend(backend)
{
}

KeychainCredentialStore::~KeychainCredentialStore() = default;

QCoro::Task<KeychainCredentialStore::Backend> KeychainCredentialStore::backend()
{
    // A backend fixed in the constructor returns here too, so it is neither probed nor followed by
    // a migration.
    if (m_backend != Backend::Undecided)
        co_return m_backend;
    QPointer<KeychainCredentialStore> self(this);
    if (m_probing) {
        // Another operation is probing; every caller gets its answer.
        const auto decided = co_await qCoro(this, &KeychainCredentialStore::backendDecided, std::chrono::milliseconds(-1));
        co_return decided ? *decided : Backend::File;
    }
    m_probing = true;
    const Backend chosen = co_await probeBackend();
    if (!self)
        co_return chosen;
    m_probing = false;
    // Set before the migration, so an operation that begins during it goes straight to the
    // keyring. Callers already waiting on the signal resume only after the migration.
    m_backend = chosen;
    if (chosen == Backend::Keyring)
        co_await migrateFromFile();
    if (!self)
        co_return chosen;
    emit backendDecided(chosen);
    co_return chosen;
}

QCoro::Task<KeychainCredentialStore::Backend> KeychainCredentialStore::probeBackend()
{
    // Writing shows whether the keyring is usable: a locked keyring may still answer reads.
    const JobResult written = co_await keyringWrite(kProbeKey, QStringLiteral("1"), kProbeTimeout);
    if (written.error != QKeychain::NoError) {
        qInfo("No usable keyring (%s); passwords are kept in %s", qUtf8Printable(written.message),
              qUtf8Printable(m_file.path()));
        co_return Backend::File;
    }
    // The outcome is ignored because the write has already settled the choice. A write that times
    // out ends the probe after 15 s; a slow write followed by a delete that times out can take
    // close to 30 s.
    co_await keyringDelete(kProbeKey, kProbeTimeout);
    co_return Backend::Keyring;
}

QCoro::Task<> KeychainCredentialStore::migrateFromFile()
{
    if (!m_file.existsOnDisk())
        co_return;
    QPointer<KeychainCredentialStore> self(this);
    // A copy of the ids, since the loop removes entries and other operations can run at each wait.
    const QStringList ids = m_file.ids();
    bool moved = false;
    for (const QString& id : ids) {
        const std::optional<QString> password = m_file.value(id);
        if (!password)
            continue;
        const JobResult written = co_await keyringWrite(id, *password);
        if (!self)
            co_return;
        // Only a password that is safely in the keyring leaves the file.
        if (written.error == QKeychain::NoError && m_file.value(id) == password) {
            m_file.remove(id);
            moved = true;
        }
    }
    // One save covers all moves: with three entries and one failed write, two leave the file and
    // the third stays for readPassword() to find.
    if (moved)
        co_await m_file.save();
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readPassword(QString id)
{
    QPointer<KeychainCredentialStore> self(this);
    const Backend chosen = co_await backend();
    if (!self)
        co_return std::nullopt;
    if (chosen == Backend::File)
        co_return m_file.value(id);

    const JobResult read = co_await keyringRead(id);
    if (!self)
        co_return std::nullopt;
    if (read.error == QKeychain::NoError)
        co_return read.text;
    // One that could not be moved at start-up may still be in the file.
    if (read.error == QKeychain::EntryNotFound)
        co_return m_file.value(id);
    // Any other keyring error, a time-out included, looks to the caller like a missing password.
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainCredentialStore::writePassword(QString id, QString password)
{
    QPointer<KeychainCredentialStore> self(this);
    const Backend chosen = co_await backend();
    if (!self)
        co_return false;
    if (chosen == Backend::File) {
        m_file.insert(id, password);
        co_return co_await m_file.save();
    }

    const JobResult written = co_await keyringWrite(id, password);
    if (!self)
        co_return false;
    // A failed keyring write is reported and not diverted to the file, which would split the
    // passwords across two stores.
    if (written.error != QKeychain::NoError)
        co_return false;
    // A stale copy left in the file must not outlive the new password.
    if (m_file.remove(id))
        co_await m_file.save();
    co_return true;
}

QCoro::Task<> KeychainCredentialStore::deletePassword(QString id)
{
    QPointer<KeychainCredentialStore> self(this);
    const Backend chosen = co_await backend();
    if (!self)
        co_return;
    if (chosen == Backend::Keyring) {
        co_await keyringDelete(id);
        if (!self)
            co_return;
    }
    // Needed with the keyring as well: a copy left in the file would be returned by readPassword()
    // once the keyring has no entry.
    if (m_file.remove(id))
        co_await m_file.save();
}
