#include "live_stream.h"

#include "coerce.h"

LiveStream::LiveStream(const QString& id, const QString& name, const QString& icon,
                       const QString& categoryId, qint64 num, const QString& epgChannelId)
    : m_texts({QByteArrayView(id.toUtf8()), QByteArrayView(name.toUtf8()), QByteArrayView(icon.toUtf8()),
               QByteArrayView(categoryId.toUtf8()), QByteArrayView(epgChannelId.toUtf8())})
    , m_num(num)
{
}

LiveStream LiveStream::fromJson(const Json& json)
{
    return LiveStream(jsonText(json.value(u"stream_id")), jsonName(json.value(u"name")),
                      jsonText(json.value(u"stream_icon")), jsonText(json.value(u"category_id")),
                      jsonInt(json.value(u"num"), 0), jsonText(json.value(u"epg_channel_id")));
}

qint64 LiveStream::numberAt(qsizetype position) const
{
    return m_num > 0 ? m_num : qint64(position) + 1;
}
