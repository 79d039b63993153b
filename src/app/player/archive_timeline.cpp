/*
 * Converts between engine positions and wall-clock time by date arithmetic on two anchors: the
 * origin, where the bar begins, and the instant the current open starts. Both factories set them
 * to the same instant. seekTo() changes no state: after a reopen the caller must pass the new
 * start to setOpenedAt(), or later positions count from the old one.
 */
#include "player/archive_timeline.h"

#include <algorithm>

ArchiveTimeline ArchiveTimeline::programme(const QDateTime& start, const QDateTime& end)
{
    ArchiveTimeline timeline;
    timeline.m_origin = start.toUTC();
    // Without a valid end after the start, m_end stays invalid, so spansProgramme() is false and
    // the bar runs to now.
    timeline.m_end = end.isValid() && end > start ? end.toUTC() : QDateTime();
    timeline.m_openedAt = timeline.m_origin;
    return timeline;
}

ArchiveTimeline ArchiveTimeline::shifted(const QDateTime& instant)
{
    ArchiveTimeline timeline;
    timeline.m_origin = instant.toUTC();
    timeline.m_openedAt = timeline.m_origin;
    return timeline;
}

QDateTime ArchiveTimeline::playingAt(Duration enginePosition) const
{
    return m_openedAt.addMSecs(std::max<qint64>(0, enginePosition.count()));
}

ArchiveTimeline::Duration ArchiveTimeline::position(Duration enginePosition) const
{
    if (!active())
        return Duration{0};
    // Opened 600 s past the origin with the engine at 5 s, this gives 605 s.
    return Duration(std::max<qint64>(0, m_origin.msecsTo(playingAt(enginePosition))));
}

ArchiveTimeline::Duration ArchiveTimeline::length(const QDateTime& now) const
{
    if (!active())
        return Duration{0};
    return Duration(std::max<qint64>(0, m_origin.msecsTo(spansProgramme() ? m_end : now)));
}

ArchiveTimeline::Duration ArchiveTimeline::behindLive(Duration enginePosition, const QDateTime& now) const
{
    if (!active())
        return Duration{0};
    return Duration(std::max<qint64>(0, playingAt(enginePosition).msecsTo(now)));
}

ArchiveTimeline::Seek ArchiveTimeline::seekTo(Duration target, Duration engineDuration, const QDateTime& now) const
{
    Seek seek;
    if (!active())
        return seek;
    // A programme still on air can be sought only up to now.
    Duration last = length(now);
    if (spansProgramme())
        last = std::min(last, Duration(std::max<qint64>(0, m_origin.msecsTo(now))));
    target = std::clamp(target, Duration{0}, last);
    const QDateTime at = m_origin.addMSecs(target.count());
    const qint64 intoOpen = m_openedAt.msecsTo(at);
    // An unknown duration (0), a target before the open or one exactly at its end leads to a
    // reopen.
    if (intoOpen >= 0 && engineDuration > Duration{0} && Duration(intoOpen) < engineDuration) {
        seek.engineTarget = Duration(intoOpen);
        return seek;
    }
    seek.reopen = true;
    seek.reopenAt = at;
    return seek;
}

int ArchiveTimeline::minutesFrom(const QDateTime& at, const QDateTime& now) const
{
    const QDateTime until = spansProgramme() ? m_end : now;
    const qint64 seconds = std::max<qint64>(0, at.secsTo(until));
    // Rounds up to whole minutes: 61 s left gives 2, with the margin 7; nothing left still gives
    // 5.
    return int((seconds + 59) / 60) + kMarginMinutes;
}

bool ArchiveTimeline::reachedEnd(Duration enginePosition, const QDateTime& now) const
{
    if (!active())
        return false;
    const QDateTime at = playingAt(enginePosition);
    // The differences are signed, so a position past the end counts as reached too.
    if (spansProgramme())
        return at.msecsTo(m_end) <= kEndTolerance.count();
    return at.msecsTo(now) <= kLiveTolerance.count();
}

QString ArchiveTimeline::progressKey(const QString& streamId, const QDateTime& programmeStart)
{
    return QStringLiteral("archive:%1:%2").arg(streamId).arg(programmeStart.toSecsSinceEpoch());
}
