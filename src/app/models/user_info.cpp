/*
 * Converts the account status between JSON and a UserInfo value. Both fromJson overloads end in
 * one parser, which also reads back what toJson stored, so the keys and encodings on the two sides
 * must change together.
 */
#include "user_info.h"

#include "coerce.h"

#include <QJsonValue>

UserInfo::UserInfo(QString status, std::optional<QDateTime> expiry, qint64 maxConnections,
                   qint64 activeConnections, bool isTrial)
    : m_status(std::move(status))
    , m_expiry(std::move(expiry))
    , m_maxConnections(maxConnections)
    , m_activeConnections(activeConnections)
    , m_isTrial(isTrial)
{
}

UserInfo UserInfo::fromJson(const Json& json)
{
    std::optional<QDateTime> expiry;
    const std::optional<qint64> seconds = parseInteger(QStringView(jsonText(json.value(u"exp_date"))));
    // An expiry of 0 counts as none. Converting to local time keeps the instant, so toJson writes
    // the same seconds back.
    if (seconds && *seconds != 0)
        expiry = QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime();
    UserInfo info(jsonText(json.value(u"status")), expiry, jsonInt(json.value(u"max_connections"), 0),
                  jsonInt(json.value(u"active_cons"), 0), jsonText(json.value(u"is_trial")) == QLatin1String("1"));
    // Reads the stored form, with "clockOffset"; an offset measured by ServerInfo::fromAnswer has
    // to be added through withServer.
    info.m_server = ServerInfo::fromJson(json.value(u"server_info"));
    return info;
}

UserInfo UserInfo::fromJson(const QJsonObject& json)
{
    return fromJson(Json::fromQJson(json));
}

QJsonObject UserInfo::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("status"), m_status);
    o.insert(QStringLiteral("exp_date"),
             m_expiry ? QJsonValue(m_expiry->toSecsSinceEpoch()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("max_connections"), m_maxConnections);
    o.insert(QStringLiteral("active_cons"), m_activeConnections);
    // Written as text because fromJson compares against "1".
    o.insert(QStringLiteral("is_trial"), m_isTrial ? QStringLiteral("1") : QStringLiteral("0"));
    o.insert(QStringLiteral("server_info"), m_server.toJson());
    return o;
}
