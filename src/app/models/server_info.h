#pragma once

#include "json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <optional>

// The server's clock, from the "server_info" object of the sign-in answer: its time zone
// and the offset its time_now showed against timestamp_now. Catch-up addresses name times on
// the server's wall clock. Immutable value; stored with the account status.
class ServerInfo
{
public:
    ServerInfo() = default;
    ServerInfo(QString timezone, std::optional<int> clockOffsetSeconds);

    // "timezone" (text), and "time_now" ("yyyy-MM-dd HH:mm:ss" on the server's clock) against
    // "timestamp_now" (seconds since the epoch, integer rule): their difference rounded to 15
    // minutes, kept when within ±14 hours. A non-object reads as {}.
    static ServerInfo fromAnswer(const Json& json);
    // Stored form: "timezone" and "clockOffset" (seconds, or absent).
    static ServerInfo fromJson(const Json& json);
    QJsonObject toJson() const;

    const QString& timezone() const { return m_timezone; }
    std::optional<int> clockOffsetSeconds() const { return m_clockOffset; }

    // The zone the server's wall clock follows: the timezone text when it names a known zone
    // (an IANA name), a fixed offset when it reads like "UTC+3", "GMT-04:30" or "+0530", else
    // the clock offset, else UTC.
    QTimeZone zone() const;
    // The server's wall-clock time at the instant utc.
    QDateTime wallClock(const QDateTime& utc) const;

    // A fixed offset in seconds from texts like "UTC+3", "GMT -4:30", "+05:30", "UTC"; absent
    // for anything else.
    static std::optional<int> parseFixedOffset(const QString& text);

    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;

private:
    QString m_timezone;
    std::optional<int> m_clockOffset;
};
