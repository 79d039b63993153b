#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

// Where a playback from a channel's archive stands on the wall clock: either one programme
// (the seek bar spans it, from its start to its end) or live TV paused earlier (the bar runs
// from the pause instant to now). The engine counts from where the current open starts;
// this turns its position into programme time and back, and tells whether a seek stays
// inside the open or needs a new one at a later start. Plain value, no clock of its own:
// callers pass "now". Times are UTC.
class ArchiveTimeline
{
public:
    using Duration = std::chrono::milliseconds;

    // How far before its end a programme counts as played to the end, and how close to
    // now a time-shifted playback counts as live again.
    static constexpr Duration kEndTolerance{5000};
    static constexpr Duration kLiveTolerance{10000};
    // Added to the minutes an address asks for, so that a late end is still served.
    static constexpr int kMarginMinutes = 5;

    ArchiveTimeline() = default;
    // One programme of the archive, opened at its start.
    static ArchiveTimeline programme(const QDateTime& start, const QDateTime& end);
    // Live TV paused at `instant`, played on from there.
    static ArchiveTimeline shifted(const QDateTime& instant);

    bool active() const { return m_origin.isValid(); }
    bool spansProgramme() const { return active() && m_end.isValid(); }
    const QDateTime& origin() const { return m_origin; }
    const QDateTime& programmeEnd() const { return m_end; }
    // Where the current open starts.
    const QDateTime& openedAt() const { return m_openedAt; }
    void setOpenedAt(const QDateTime& at) { m_openedAt = at; }

    // The wall-clock time on screen, for the engine's position in the current open.
    QDateTime playingAt(Duration enginePosition) const;
    // The position from the origin (the programme's start, or the pause instant).
    Duration position(Duration enginePosition) const;
    // The bar's length: the programme's, or from the pause instant to now.
    Duration length(const QDateTime& now) const;
    // How far the picture is behind live (never negative).
    Duration behindLive(Duration enginePosition, const QDateTime& now) const;

    // A seek to `target` (from the origin, clamped to the bar): inside the current open's
    // media (`engineDuration`, 0 when unknown) the engine seeks to `engineTarget`; outside it
    // a new open starts at `reopenAt`.
    struct Seek
    {
        bool reopen = false;
        Duration engineTarget{0};
        QDateTime reopenAt;
    };
    Seek seekTo(Duration target, Duration engineDuration, const QDateTime& now) const;

    // The minutes an open at `at` asks for: to the programme's end, or to now, with a margin.
    int minutesFrom(const QDateTime& at, const QDateTime& now) const;
    // The playback has reached the programme's end (or live, when time-shifted).
    bool reachedEnd(Duration enginePosition, const QDateTime& now) const;

    // The key of an archive programme's resume position: one per channel and start.
    static QString progressKey(const QString& streamId, const QDateTime& programmeStart);

private:
    QDateTime m_origin;
    QDateTime m_end;
    QDateTime m_openedAt;
};
