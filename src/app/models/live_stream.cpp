/*
 * Builds a LiveStream from QString fields or from a JSON object; the JSON path ends in the same
 * constructor, so both store their texts as one UTF-8 pack.
 */
#include "live_stream.h"

#include "coerce.h"

// The order of the five texts must match the indexes the accessors in the header use.
LiveStream::LiveStream(const QString& id, const QString& name, const QString& icon,
                       const QString& categoryId, qint64 num, const QString& epgChannelId,
                       bool tvArchive, int tvArchiveDays)
    : m_texts({QByteArrayView(id.toUtf8()), QByteArrayView(name.toUtf8()), QByteArrayView(icon.toUtf8()),
               QByteArrayView(categoryId.toUtf8()), QByteArrayView(epgChannelId.toUtf8())})
    , m_num(num)
    , m_archiveDays(clampArchiveDays(tvArchiveDays))
    , m_archive(tvArchive)
{
}

// Days are clamped while still 64-bit, before narrowing to the constructor's int.
LiveStream LiveStream::fromJson(const Json& json)
{
    return LiveStream(jsonText(json.value(u"stream_id")), jsonName(json.value(u"name")),
                      jsonText(json.value(u"stream_icon")), jsonText(json.value(u"category_id")),
                      jsonInt(json.value(u"num"), 0), jsonText(json.value(u"epg_channel_id")),
                      jsonFlag(json.value(u"tv_archive")),
                      clampArchiveDays(jsonInt(json.value(u"tv_archive_duration"), 0)));
}

// A num of 0 at position 4 gives 5.
qint64 LiveStream::numberAt(qsizetype position) const
{
    return m_num > 0 ? m_num : qint64(position) + 1;
}
