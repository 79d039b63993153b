#pragma once

#include "models/category.h"
#include "models/epg_entry.h"
#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "models/series.h"
#include "models/series_info.h"
#include "models/stream_headers.h"
#include "models/stream_ref.h"
#include "models/vod_info.h"
#include "models/vod_stream.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What one playlist provides, whatever protocol it speaks: its categories and items of each
// kind, their details, the programme guide, and the address of each stream. Screens and the
// player talk to a playlist only through this.
//
// Failures reach callers through the returned tasks, as the implementation's error type
// (XtreamException for the Xtream client). Threading: UI thread only.
class CatalogSource
{
public:
    virtual ~CatalogSource() = default;

    // The playlist (account id) the source serves: the `source` of its stream references.
    virtual QString sourceId() const = 0;

    virtual QCoro::Task<QList<Category>> liveCategories() = 0;
    virtual QCoro::Task<QList<Category>> vodCategories() = 0;
    virtual QCoro::Task<QList<Category>> seriesCategories() = 0;
    // One category's items, or every item when no category is given.
    virtual QCoro::Task<QList<LiveStream>> liveStreams(std::optional<QString> categoryId = std::nullopt) = 0;
    virtual QCoro::Task<QList<VodStream>> vodStreams(std::optional<QString> categoryId = std::nullopt) = 0;
    virtual QCoro::Task<QList<Series>> series(std::optional<QString> categoryId = std::nullopt) = 0;

    virtual QCoro::Task<SeriesInfo> seriesInfo(QString seriesId) = 0;
    virtual QCoro::Task<VodInfo> vodInfo(QString vodId) = 0;

    // The programmes of a channel that have not ended yet, by start; never fails (empty list).
    virtual QCoro::Task<QList<EpgEntry>> shortEpg(QString streamId, int limit) = 0;

    // A channel's programmes as the server lists them, past ones (those it keeps in its
    // archive) included, by start, in UTC. For channels the stored guide does not have.
    // Never fails: empty list on any error, and from a source that keeps no archive.
    virtual QCoro::Task<QList<GuideProgramme>> archiveProgrammes(QString streamId)
    {
        Q_UNUSED(streamId);
        co_return QList<GuideProgramme>();
    }

    // The references of the source's streams, and the address each one opens at now (on the
    // server the source uses at this moment). A reference of another source resolves to an
    // empty address.
    StreamRef liveRef(const QString& streamId, const QString& format) const
    {
        return {sourceId(), StreamRef::Kind::Live, streamId, format, {}, 0};
    }
    StreamRef movieRef(const QString& streamId, const QString& ext) const
    {
        return {sourceId(), StreamRef::Kind::Movie, streamId, ext, {}, 0};
    }
    StreamRef episodeRef(const QString& episodeId, const QString& ext) const
    {
        return {sourceId(), StreamRef::Kind::Episode, episodeId, ext, {}, 0};
    }
    virtual QString resolve(const StreamRef& ref) const = 0;

    // The address of an archive programme (ref.isArchive()), in the address form this
    // playlist's server answers with media: the one that worked last, else tried in turn and
    // remembered. Fails with the source's error when no form works. A source that keeps no
    // archive answers with resolve(ref).
    virtual QCoro::Task<QString> resolveArchive(StreamRef ref) { co_return resolve(ref); }

    // The request headers a stream of this source is opened (and downloaded) with; empty: the
    // program's own User-Agent and nothing else.
    virtual StreamHeaders requestHeaders(const StreamRef& ref) const
    {
        Q_UNUSED(ref);
        return {};
    }

    // The address of the source's programme guide (XMLTV, possibly compressed); empty when it
    // has none. It may hold the playlist's credentials: never log it whole.
    virtual QString guideAddress() const { return {}; }

    // Per category id of a section ("live", "movie", "series"), how many items it lists, for a
    // source whose items can be in more than one category (a record names only its first);
    // empty: each item is counted in the category its record names. Read after the section's
    // list has been read.
    virtual QHash<QString, qsizetype> categorySizes(const QString& section) const
    {
        Q_UNUSED(section);
        return {};
    }

    // Minutes the source's own data moves a channel's guide times by (an M3U list's tvg-shift),
    // added to the user's corrections; 0 for most sources.
    virtual int guideShiftMinutes(const QString& streamId) const
    {
        Q_UNUSED(streamId);
        return 0;
    }

    // Forgets the lists read so far, so the next requests ask again.
    virtual void clearCache() {}
};
