#pragma once

#include "json.h"
#include "server_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The account status: the "user_info" object of the sign-in answer, also stored per playlist.
class UserInfo
{
public:
    UserInfo() = default;
    UserInfo(QString status, std::optional<QDateTime> expiry, qint64 maxConnections,
             qint64 activeConnections, bool isTrial);

    // "status" (text), "exp_date" (seconds since the epoch; absent when 0 or unparsable),
    // "max_connections", "active_cons" (integer, default 0), "is_trial" (true only for "1").
    // A non-object reads as {}.
    static UserInfo fromJson(const Json& json);
    static UserInfo fromJson(const QJsonObject& json);
    // The same five keys: "exp_date" as whole seconds or null, "is_trial" as "1" or "0"; and
    // "server_info" in ServerInfo's stored form (read back by fromJson).
    QJsonObject toJson() const;

    // The server's clock facts from the same answer ("server_info").
    const ServerInfo& server() const { return m_server; }
    UserInfo withServer(ServerInfo server) const
    {
        UserInfo copy = *this;
        copy.m_server = std::move(server);
        return copy;
    }

    const QString& status() const { return m_status; }
    // Local date and time.
    const std::optional<QDateTime>& expiry() const { return m_expiry; }
    qint64 maxConnections() const { return m_maxConnections; }
    qint64 activeConnections() const { return m_activeConnections; }
    bool isTrial() const { return m_isTrial; }

    friend bool operator==(const UserInfo&, const UserInfo&) = default;

private:
    QString m_status;
    std::optional<QDateTime> m_expiry;
    qint64 m_maxConnections = 0;
    qint64 m_activeConnections = 0;
    bool m_isTrial = false;
    ServerInfo m_server;
};
