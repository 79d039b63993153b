/*
 * Works out which time zone the server's wall clock follows. fromAnswer measures an offset from
 * the two clock values of an answer, and toJson and fromJson carry that result through storage so
 * that it need not be measured again. zone() weighs the zone text against the offset, and
 * wallClock converts instants with the outcome.
 */
#include "server_info.h"

#include "coerce.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kMaxOffsetSeconds = 14 * 3600;
constexpr int kOffsetStepSeconds = 15 * 60;

// Reads the server's wall time as if it were UTC, so its distance from the true epoch is the zone
// offset plus clock drift. With timestamp_now 1700000000 (22:13:20 UTC) and a time_now of 01:13:25
// the next day, the difference is 10805 s, which rounds to 12 steps of 900 s: 10800, or UTC+3.
std::optional<int> derivedOffset(const Json& json)
{
    const std::optional<qint64> epoch = jsonIntOpt(json.value(u"timestamp_now"));
    const QString shown = jsonText(json.value(u"time_now")).trimmed();
    if (!epoch || shown.isEmpty())
        return std::nullopt;
    QDateTime wall = QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!wall.isValid())
        wall = QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!wall.isValid())
        return std::nullopt;
    // fromString gives a local time; this relabels the same digits as UTC, keeping this machine's
    // own zone out of the difference.
    wall.setTimeZone(QTimeZone::utc());
    const double difference = double(wall.toSecsSinceEpoch() - *epoch);
    const int rounded = int(std::lround(difference / kOffsetStepSeconds)) * kOffsetStepSeconds;
    if (std::abs(difference) > kMaxOffsetSeconds + kOffsetStepSeconds / 2 || std::abs(rounded) > kMaxOffsetSeconds)
        return std::nullopt;
    return rounded;
}

}  // namespace

ServerInfo::ServerInfo(QString timezone, std::optional<int> clockOffsetSeconds)
    : m_timezone(std::move(timezone))
    , m_clockOffset(clockOffsetSeconds)
{
}

ServerInfo ServerInfo::fromAnswer(const Json& json)
{
    if (!json.isObject())
        return {};
    return ServerInfo(jsonText(json.value(u"timezone")).trimmed(), derivedOffset(json));
}

ServerInfo ServerInfo::fromJson(const Json& json)
{
    if (!json.isObject())
        return {};
    std::optional<int> offset;
    // A stored value beyond 14 hours is dropped, not clamped.
    if (const std::optional<qint64> stored = jsonIntOpt(json.value(u"clockOffset"));
        stored && std::abs(*stored) <= kMaxOffsetSeconds)
        offset = int(*stored);
    return ServerInfo(jsonText(json.value(u"timezone")).trimmed(), offset);
}

QJsonObject ServerInfo::toJson() const
{
    QJsonObject json{{QStringLiteral("timezone"), m_timezone}};
    if (m_clockOffset)
        json.insert(QStringLiteral("clockOffset"), *m_clockOffset);
    return json;
}

std::optional<int> ServerInfo::parseFixedOffset(const QString& text)
{
    // Backtracking lets the hours give up a digit: "+530" reads as 5 and 30, "+0530" as 05 and 30.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:UTC|GMT)\s*)?(?:([+-])\s*(\d{1,2})(?:(?::?)(\d{2}))?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.captured(1).isEmpty()) {
        // Only "UTC" or "GMT" on its own.
        if (!trimmed.startsWith(u"UTC", Qt::CaseInsensitive) && !trimmed.startsWith(u"GMT", Qt::CaseInsensitive))
            return std::nullopt;
        return 0;
    }
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (hours > 14 || minutes >= 60)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    // Catches what the hour check lets through: +14:30 is 52200 s, above 50400.
    if (seconds > kMaxOffsetSeconds)
        return std::nullopt;
    return match.captured(1) == u"-" ? -seconds : seconds;
}

QTimeZone ServerInfo::zone() const
{
    // A plain "UTC" yields 0, which still counts as a match, so the measured offset is then
    // ignored.
    if (const std::optional<int> fixed = parseFixedOffset(m_timezone))
        return QTimeZone(*fixed);
    if (!m_timezone.isEmpty()) {
        const QTimeZone named(m_timezone.toUtf8());
        if (named.isValid())
            return named;
    }
    if (m_clockOffset)
        return QTimeZone(*m_clockOffset);
    return QTimeZone::utc();
}

QDateTime ServerInfo::wallClock(const QDateTime& utc) const
{
    return utc.toTimeZone(zone());
}
