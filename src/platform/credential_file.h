#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <optional>

// Passwords by id in one private JSON file (mode 0600 in a folder of mode 0700): the
// credential store's fallback where no keyring service runs. The file is read on first use
// and rewritten whole by save(), atomically (QSaveFile) on a private worker thread; writes
// leave in the order save() was called. A file that cannot be read as a credentials document
// is moved aside ("<name>.unreadable-<UTC time>"), never overwritten; if it cannot be moved,
// saving fails. UI thread only; the destructor waits for a running write.
class CredentialFile
{
public:
    explicit CredentialFile(QString path);
    ~CredentialFile();
    CredentialFile(const CredentialFile&) = delete;
    CredentialFile& operator=(const CredentialFile&) = delete;

    // $XDG_DATA_HOME/corvel-player/credentials.json (or the platform's data folder).
    static QString defaultPath();

    QString path() const { return m_path; }
    // Whether the file exists on disk now (it is removed when the last password goes).
    bool existsOnDisk() const;

    std::optional<QString> value(const QString& id);
    QStringList ids();
    // Changes the in-memory copy; save() writes it.
    void insert(const QString& id, const QString& password);
    bool remove(const QString& id);
    // True when the copy as it is now is on disk.
    QCoro::Task<bool> save();

private:
    void ensureLoaded();
    void setAside();

    QString m_path;
    bool m_loaded = false;
    bool m_writable = true;
    QHash<QString, QString> m_passwords;
    QThreadPool m_pool;
};
