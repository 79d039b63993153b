/*
 * Turns a panel's programme listing for one stream into a clean list in start order. Each entry
 * gets its times from timeOf() in UTC, is dropped if unusable or no longer replayable, and the
 * rest are sorted and freed of duplicate starts.
 */
#include "archive_listing.h"

#include "coerce.h"
#include "epg_entry.h"

#include <algorithm>

namespace {

QDateTime timeOf(const Json& entry, QStringView epochKey, QStringView textKey, const ServerInfo& server)
{
    // A missing, zero or negative epoch falls through to the text form.
    if (const std::optional<qint64> epoch = jsonIntOpt(entry.value(epochKey)); epoch && *epoch > 0)
        return QDateTime::fromSecsSinceEpoch(*epoch, QTimeZone::utc());
    const QString text = jsonText(entry.value(textKey)).trimmed();
    QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!wall.isValid())
        return {};
    // Keeps the clock digits and changes only the zone: 20:00 on a server at UTC+2 becomes 18:00
    // UTC.
    wall.setTimeZone(server.zone());
    return wall.toUTC();
}

}  // namespace

QList<GuideProgramme> readSimpleDataTable(const Json& answer, const QString& streamId, const ServerInfo& server,
                                          const QDateTime& now)
{
    QList<GuideProgramme> programmes;
    const Json listings = answer.isObject() ? answer.value(u"epg_listings") : Json();
    if (!listings.isArray())
        return programmes;
    for (const Json& entry : listings.array()) {
        if (!entry.isObject())
            continue;
        GuideProgramme p;
        p.streamId = streamId;
        p.start = timeOf(entry, u"start_timestamp", u"start", server);
        p.end = timeOf(entry, u"stop_timestamp", u"end", server);
        // The end text may come under "stop" instead of "end", so that key is tried second.
        if (!p.end.isValid())
            p.end = timeOf(entry, u"stop_timestamp", u"stop", server);
        p.title = decodeEpgText(entry.value(u"title"));
        p.description = decodeEpgText(entry.value(u"description"));
        if (!p.start.isValid() || !p.end.isValid() || p.start >= p.end || p.title.isEmpty())
            continue;
        const Json archive = entry.value(u"has_archive");
        // Only a programme that has ended is dropped for lacking an archive; running and future
        // ones stay, as do entries without the flag.
        if (!archive.isMissing() && !jsonFlag(archive) && p.end <= now)
            continue;
        programmes.append(std::move(p));
    }
    std::stable_sort(programmes.begin(), programmes.end(),
                     [](const GuideProgramme& a, const GuideProgramme& b) { return a.start < b.start; });
    // std::unique compares neighbours only, so it needs the sort first; the stable sort makes the
    // entry listed first in the answer win.
    programmes.erase(std::unique(programmes.begin(), programmes.end(),
                                 [](const GuideProgramme& a, const GuideProgramme& b) { return a.start == b.start; }),
                     programmes.end());
    return programmes;
}
