/*
 * Reads and writes resume positions as JSON and judges from position and duration whether playback
 * can be resumed.
 */
#include "progress.h"

#include "coerce.h"

#include <algorithm>

Progress Progress::fromJson(const QJsonObject& json)
{
    return fromJson(Json::fromQJson(json));
}

Progress Progress::fromJson(const Json& json)
{
    return Progress(jsonInt(json.value(u"p"), 0), jsonInt(json.value(u"d"), 0));
}

QJsonObject Progress::toJson() const
{
    return QJsonObject{{QStringLiteral("p"), m_positionMs}, {QStringLiteral("d"), m_durationMs}};
}

double Progress::fraction() const
{
    // An unknown or zero duration would otherwise be divided by.
    if (m_durationMs <= 0)
        return 0.0;
    return std::clamp(double(m_positionMs) / double(m_durationMs), 0.0, 1.0);
}

bool Progress::isFinished(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    using namespace std::chrono_literals;
    // Both limits must hold: at 10 minutes the 90 % mark (540 s) decides, at 2 hours the 120 s
    // left (7080 s).
    return duration > 0ms && duration - position < 120s && position.count() > 0.9 * duration.count();
}

bool Progress::isInProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration)
{
    using namespace std::chrono_literals;
    return duration > 0ms && position >= 15s && !isFinished(position, duration);
}
