#pragma once

#include "credential_file.h"
#include "platform/credential_store.h"

#include <QObject>

#include <chrono>

// The credential store of the desktop: the system keyring through QtKeychain (Secret Service
// on Linux, Keychain on macOS), service name "corvel-player", one entry per playlist id.
//
// Where no keyring service runs (no session bus, no Secret Service, a keyring that cannot be
// unlocked), passwords go to a private file instead (CredentialFile). The choice is made once
// per run, on first use, by writing and deleting a probe entry, and kept for the rest of the
// run, so one run never splits passwords across two stores. When the keyring works and the
// file holds passwords from an earlier run without it, they are moved into the keyring.
//
// UI thread only. Operations never throw.
class KeychainCredentialStore : public QObject, public CredentialStore
{
    Q_OBJECT

public:
    enum class Backend { Undecided, Keyring, File };
    Q_ENUM(Backend)

    // backend: Undecided probes on first use; Keyring or File fixes the choice.
    explicit KeychainCredentialStore(QString fallbackPath = CredentialFile::defaultPath(),
                                     Backend backend = Backend::Undecided, QObject* parent = nullptr);
    ~KeychainCredentialStore() override;

    static QString serviceName() { return QStringLiteral("corvel-player"); }

    // The store in use, deciding it first when needed.
    QCoro::Task<Backend> backend();
    // The store in use, or Undecided before the first operation.
    Backend currentBackend() const { return m_backend; }

    QCoro::Task<std::optional<QString>> readPassword(QString id) override;
    QCoro::Task<bool> writePassword(QString id, QString password) override;
    QCoro::Task<> deletePassword(QString id) override;

signals:
    void backendDecided(KeychainCredentialStore::Backend backend);

private:
    QCoro::Task<Backend> probeBackend();
    QCoro::Task<> migrateFromFile();

    CredentialFile m_file;
    Backend m_backend;
    bool m_probing = false;
};
