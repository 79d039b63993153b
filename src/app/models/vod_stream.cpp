/*
 * Builds movie records from defaults, separate values or JSON, and keeps the extension non-empty
 * in each case by falling back to "mp4".
 */
#include "vod_stream.h"

#include "coerce.h"

VodStream::VodStream()
    : m_texts({QByteArrayView(), QByteArrayView(), QByteArrayView(), QByteArrayView(),
               QByteArrayView("mp4")})
{
}

// Both branches of the ext choice yield a QByteArray, which lives until TextPack has copied its
// bytes. A missing rating is stored as NaN.
VodStream::VodStream(const QString& id, const QString& name, const QString& icon,
                     const QString& categoryId, std::optional<double> rating, qint64 added,
                     const QString& ext)
    : m_texts({QByteArrayView(id.toUtf8()), QByteArrayView(name.toUtf8()),
               QByteArrayView(icon.toUtf8()), QByteArrayView(categoryId.toUtf8()),
               QByteArrayView(ext.isEmpty() ? QByteArray("mp4") : ext.toUtf8())})
    , m_rating(rating ? *rating : std::nan(""))
    , m_added(added)
{
}

VodStream VodStream::fromJson(const Json& json)
{
    // An empty "container_extension" needs no check here, since the constructor replaces it.
    return VodStream(jsonText(json.value(u"stream_id")), jsonName(json.value(u"name")),
                     jsonText(json.value(u"stream_icon")), jsonText(json.value(u"category_id")),
                     jsonNumber(json.value(u"rating")), jsonInt(json.value(u"added"), 0),
                     jsonText(json.value(u"container_extension")));
}
