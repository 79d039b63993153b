/*
 * Reads and writes a resume position and turns it into a share of the running time.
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
    if (m_durationMs <= 0)
        return 0.0;
    // Dividing as double keeps the fraction: 30000 of 120000 gives 0.25, and 130000 of 120000 is
    // held at 1.0.
    return std::clamp(double(m_positionMs) / double(m_durationMs), 0.0, 1.0);
}
