/*
 * Mirrors a JSON file of passwords in a hash, filled on first use and written back whole. Whatever
 * reads or changes the hash calls ensureLoaded() first; changes stay in memory until save() hands
 * a snapshot to writeFile() on the pool. Reading runs on the caller's thread, and only the write
 * is in the background. A file that cannot be read goes to setAside(), which turns saving off for
 * the rest of the object's life if the file cannot be moved.
 */
#include "credential_file.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kFormat = QStringLiteral("format");
const QString kPasswords = QStringLiteral("passwords");
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool ensurePrivateDir(const QString& filePath)
{
    const QString dir = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    // Only our own folder is narrowed; the XDG data folder above it is left as it is.
    if (QFile::permissions(dir) & kOthers)
        return QFile::setPermissions(dir, kPrivateDir);
    return true;
}

bool writeFile(const QString& path, const QHash<QString, QString>& passwords)
{
    // With nothing to store there is to be no file, so one that is already absent counts as
    // success.
    if (passwords.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    if (!ensurePrivateDir(path))
        return false;

    QJsonObject entries;
    for (auto it = passwords.constBegin(); it != passwords.constEnd(); ++it)
        entries.insert(it.key(), it.value());
    QJsonObject root;
    root.insert(kFormat, 1);
    root.insert(kPasswords, entries);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // QSaveFile writes to a temporary file and puts it in place of the target in commit(). Each
    // return before that leaves the old file as it was.
    QSaveFile file(path);
    // Narrow the new file before any secret is written into it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

CredentialFile::CredentialFile(QString path)
    : m_path(std::move(path))
{
    // A single thread turns the pool into a queue, so an older snapshot cannot land on top of a
    // newer one.
    m_pool.setMaxThreadCount(1);
    // In milliseconds: the idle worker thread ends after five seconds, and the pool starts one
    // again for the next write.
    m_pool.setExpiryTimeout(5000);
}

CredentialFile::~CredentialFile()
{
    m_pool.waitForDone();
}

QString CredentialFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/corvel-player/credentials.json");
}

bool CredentialFile::existsOnDisk() const
{
    return QFile::exists(m_path);
}

void CredentialFile::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before reading, so a failed read is not tried again. Once the bad file is moved aside,
    // the hash starts empty and the next save() writes a new file.
    m_loaded = true;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonValue passwords = document.object().value(kPasswords);
    // Valid JSON without a "passwords" object is treated like a parse error: it is kept aside, not
    // taken for an empty store.
    if (error.error != QJsonParseError::NoError || !passwords.isObject()) {
        setAside();
        return;
    }
    const QJsonObject entries = passwords.toObject();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // An entry whose value is not a string is skipped, so it is also gone from the file after
        // the next save().
        if (it.value().isString())
            m_passwords.insert(it.key(), it.value().toString());
    }
    // A file someone made readable by others is narrowed again.
    if (QFile::permissions(m_path) & kOthers)
        QFile::setPermissions(m_path, kPrivateFile);
}

void CredentialFile::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".unreadable-") + stamp;
    // The stamp counts whole seconds, so a name can be taken already; the next ones tried end in
    // "-2", "-3" and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, target)) {
        qWarning("Credentials file %s was unreadable; moved to %s", qUtf8Printable(m_path), qUtf8Printable(target));
    } else {
        // The unreadable file is still in place, and a save would replace it. The hash goes on
        // working in memory.
        m_writable = false;
        qWarning("Credentials file %s is unreadable and could not be moved aside; passwords will not be saved",
                 qUtf8Printable(m_path));
    }
}

std::optional<QString> CredentialFile::value(const QString& id)
{
    ensureLoaded();
    const auto it = m_passwords.constFind(id);
    if (it == m_passwords.constEnd())
        return std::nullopt;
    return *it;
}

QStringList CredentialFile::ids()
{
    ensureLoaded();
    return m_passwords.keys();
}

void CredentialFile::insert(const QString& id, const QString& password)
{
    ensureLoaded();
    m_passwords.insert(id, password);
}

bool CredentialFile::remove(const QString& id)
{
    ensureLoaded();
    return m_passwords.remove(id) > 0;
}

QCoro::Task<bool> CredentialFile::save()
{
    // Needed even when save() is the first call: with the hash not yet filled, writeFile() would
    // see no passwords and delete the file. It also settles m_writable, tested next.
    ensureLoaded();
    if (!m_writable)
        co_return false;
    // The hash is implicitly shared: the worker writes this snapshot while the UI thread
    // goes on with its own copy.
    co_return co_await QtConcurrent::run(&m_pool, writeFile, m_path, m_passwords);
}
