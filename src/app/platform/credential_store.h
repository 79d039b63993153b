#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The platform's credential store: one secret (a playlist's password) per id.
// Operations are asynchronous and complete on the UI thread; they never throw.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored secret, or absent when there is none (or the store cannot be read).
    virtual QCoro::Task<std::optional<QString>> readPassword(QString id) = 0;
    // True when the secret was stored.
    virtual QCoro::Task<bool> writePassword(QString id, QString password) = 0;
    virtual QCoro::Task<> deletePassword(QString id) = 0;
};
