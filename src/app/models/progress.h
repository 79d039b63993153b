#pragma once

#include "json.h"

#include <QJsonObject>

#include <chrono>

// A resume position, stored per playlist.
class Progress
{
public:
    Progress() = default;
    Progress(qint64 positionMs, qint64 durationMs) : m_positionMs(positionMs), m_durationMs(durationMs) {}

    // {"p": positionMs, "d": durationMs}, both by the integer rule with default 0.
    static Progress fromJson(const QJsonObject& json);
    static Progress fromJson(const Json& json);
    QJsonObject toJson() const;

    qint64 positionMs() const { return m_positionMs; }
    qint64 durationMs() const { return m_durationMs; }
    std::chrono::milliseconds position() const { return std::chrono::milliseconds(m_positionMs); }
    // positionMs / durationMs clamped to 0..1; 0 when the duration is not positive.
    double fraction() const;

    // The one rule for what can be resumed. Finished: less than 2 minutes left and past 90 %
    // of the duration. In progress: a known duration, 15 s or more watched, and not finished.
    static bool isFinished(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    static bool isInProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
    bool isInProgress() const { return isInProgress(position(), std::chrono::milliseconds(m_durationMs)); }

    friend bool operator==(const Progress&, const Progress&) = default;

private:
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
};
