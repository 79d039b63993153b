/*
 * Answers from the hash at once, with nothing to wait for. Every operation checks m_failing before
 * it touches the hash, so stored secrets outlast a failing spell and can be read again afterwards.
 */
#include "memory_credential_store.h"

QCoro::Task<std::optional<QString>> MemoryCredentialStore::readPassword(QString id)
{
    if (m_failing)
        co_return std::nullopt;
    const auto it = m_secrets.constFind(id);
    if (it == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemoryCredentialStore::writePassword(QString id, QString password)
{
    if (m_failing)
        co_return false;
    m_secrets.insert(id, password);
    co_return true;
}

QCoro::Task<> MemoryCredentialStore::deletePassword(QString id)
{
    if (!m_failing)
        m_secrets.remove(id);
    co_return;
}
