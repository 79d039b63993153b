#pragma once

// What the benchmarks that play against the local fake provider share: finding and starting
// it, waiting on the event loop, and a password store that keeps nothing on disk.
#include "platform/credential_store.h"

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// tools/fake-provider/fake_provider.py above the program's directory, or
// CORVEL_FAKE_PROVIDER; empty when neither exists.
QString findProvider();

// Spins the event loop until done() holds; false after timeoutMs.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);

// The fake provider as a child process on 127.0.0.1 and a free port; stopped (by its own
// process) when this object goes.
class LocalProvider
{
public:
    LocalProvider() = default;
    ~LocalProvider() { stop(); }

    // Starts it with these extra arguments (niced: a remote server costs this machine nothing)
    // and waits until it listens. False, with the reason on stderr, when it does not.
    bool start(const QStringList& arguments, int timeoutMs = 600000);
    void stop();
    // "http://127.0.0.1:PORT".
    QString baseUrl() const { return m_baseUrl; }
    // The directory of the provider's media (tools/fake-provider/media by default).
    QString mediaDir() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_script;
    QString m_baseUrl;
};

class MemoryCredentials : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> readPassword(QString id) override
    {
        co_return m_values.contains(id) ? std::optional<QString>(m_values.value(id)) : std::nullopt;
    }
    QCoro::Task<bool> writePassword(QString id, QString password) override
    {
        m_values.insert(id, password);
        co_return true;
    }
    QCoro::Task<> deletePassword(QString id) override
    {
        m_values.remove(id);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};
