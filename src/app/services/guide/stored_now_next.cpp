/*
 * Cuts one day of the stored guide down to a short list, leaving out what is already over.
 */
#include "services/guide/stored_now_next.h"

#include "services/guide/guide_data.h"

QList<EpgEntry> storedNowAndNext(const GuideData& guide, const QString& streamId, const QDateTime& now, int limit)
{
    QList<EpgEntry> entries;
    if (limit <= 0)
        return entries;
    const QDateTime from = now.toUTC();
    for (const GuideProgramme& p : guide.programmes(streamId, from, from.addDays(1))) {
        // A programme that ends exactly at from counts as over.
        if (p.end <= from)
            continue;
        entries.append(EpgEntry(p.title, p.start.toLocalTime(), p.end.toLocalTime()));
        if (entries.size() >= limit)
            break;
    }
    return entries;
}
