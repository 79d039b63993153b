#pragma once

#include "platform/credential_store.h"

#include <QHash>

// An in-memory CredentialStore for tests. setFailing(true) makes every operation fail
// (reads give absent, writes give false), as a locked or missing keyring would.
class MemoryCredentialStore : public CredentialStore
{
public:
    MemoryCredentialStore() = default;

    QCoro::Task<std::optional<QString>> readPassword(QString id) override;
    QCoro::Task<bool> writePassword(QString id, QString password) override;
    QCoro::Task<> deletePassword(QString id) override;

    // Test helpers.
    void setFailing(bool failing) { m_failing = failing; }
    bool contains(const QString& id) const { return m_secrets.contains(id); }
    QString secret(const QString& id) const { return m_secrets.value(id); }
    QStringList ids() const { return m_secrets.keys(); }

private:
    QHash<QString, QString> m_secrets;
    bool m_failing = false;
};
