/*
 * Keeps each channel's programmes as a list sorted by start and free of overlaps, and answers
 * window reads and text searches from it. setProgrammes() establishes that order, and programmes()
 * relies on it for its binary search. Replacing or clearing programmes sends no signal, so a test
 * calls announceChange() once its data is in place; a changed offset is announced at once.
 */
#include "memory_guide.h"

#include <QRegularExpression>

#include <algorithm>

void MemoryGuide::setProgrammes(const QString& streamId, QList<GuideProgramme> programmes)
{
    // Stable, so of two programmes with the same start the one given first stays first and keeps
    // its time.
    std::stable_sort(programmes.begin(), programmes.end(),
                     [](const GuideProgramme& a, const GuideProgramme& b) { return a.start < b.start; });
    QList<GuideProgramme> kept;
    kept.reserve(programmes.size());
    for (GuideProgramme& p : programmes) {
        p.streamId = streamId;
        // The earlier programme wins. After 10:00-11:00, one of 10:30-11:30 becomes 11:00-11:30,
        // while one of 10:15-10:45 would start after its end and is dropped.
        if (!kept.isEmpty() && p.start < kept.last().end)
            p.start = kept.last().end;
        if (p.start < p.end)
            kept.append(std::move(p));
    }
    // An empty list is never stored, so hasChannel() is true only where there is something to
    // show.
    if (kept.isEmpty())
        m_byChannel.remove(streamId);
    else
        m_byChannel.insert(streamId, std::move(kept));
}

void MemoryGuide::clear()
{
    m_byChannel.clear();
}

qsizetype MemoryGuide::programmeCount() const
{
    qsizetype count = 0;
    for (const auto& list : m_byChannel)
        count += list.size();
    return count;
}

bool MemoryGuide::hasChannel(const QString& streamId) const
{
    return m_byChannel.contains(streamId);
}

QList<GuideProgramme> MemoryGuide::programmes(const QString& streamId, const QDateTime& from,
                                              const QDateTime& to) const
{
    // Counted before the lookup, so reads of unknown channels count too.
    ++m_reads;
    QList<GuideProgramme> result;
    const auto it = m_byChannel.constFind(streamId);
    if (it == m_byChannel.cend())
        return result;
    const QList<GuideProgramme>& list = it.value();
    // Without overlaps the ends rise along with the starts, as partition_point needs. Both edges
    // are exclusive: a programme ending exactly at from or starting exactly at to is left out.
    auto at = std::partition_point(list.cbegin(), list.cend(), [&](const GuideProgramme& p) { return p.end <= from; });
    for (; at != list.cend() && at->start < to; ++at)
        result.append(*at);
    return result;
}

QList<GuideProgramme> MemoryGuide::search(const QString& query, int limit) const
{
    const QStringList words = query.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QList<GuideProgramme> found;
    if (words.isEmpty() || limit <= 0)
        return found;
    for (const auto& list : m_byChannel) {
        for (const GuideProgramme& p : list) {
            const QString text = (p.title + QLatin1Char(' ') + p.description).toLower();
            const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
            bool all = true;
            for (qsizetype i = 0; i < words.size() && all; ++i) {
                const bool last = i == words.size() - 1;
                // Every word must match a whole token, in any order, except the last, which may
                // still be half typed: "evening ne" finds "Evening News", "even news" does not.
                all = std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString& token) {
                    return last ? token.startsWith(words.at(i)) : token == words.at(i);
                });
            }
            if (all)
                found.append(p);
        }
    }
    const QDateTime current = now();
    // Unfinished programmes come first, soonest start first, then finished ones, latest first. At
    // 12:00 that gives 11:30-12:30, 14:00-15:00, 10:00-11:00, 08:00-09:00. The clock is read once
    // so the order cannot shift during the sort.
    std::sort(found.begin(), found.end(), [&](const GuideProgramme& a, const GuideProgramme& b) {
        const bool aOpen = a.end > current;
        const bool bOpen = b.end > current;
        if (aOpen != bOpen)
            return aOpen;
        return aOpen ? a.start < b.start : a.start > b.start;
    });
    // Cut only after sorting, since the hash yields channels in no fixed order.
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

int MemoryGuide::channelOffsetMinutes(const QString& streamId) const
{
    return m_offsets.value(streamId);
}

// Only stored and announced; programmes() returns its times unshifted.
void MemoryGuide::setChannelOffsetMinutes(const QString& streamId, int minutes)
{
    m_offsets.insert(streamId, minutes);
    emit guideChanged();
}
