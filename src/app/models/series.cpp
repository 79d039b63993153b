/*
 * Turns one series record into a Series: fromJson reads each key with a coercion helper and hands
 * the results to the constructor, which packs the texts as UTF-8.
 */
#include "series.h"

#include "coerce.h"

// The toUtf8() temporaries live until m_texts is built, and TextPack copies their bytes. Field
// order must match the indexes used by the accessors.
Series::Series(const QString& id, const QString& name, const QString& cover, const QString& plot,
               const QString& categoryId, std::optional<double> rating, qint64 lastModified)
    : m_texts({QByteArrayView(id.toUtf8()), QByteArrayView(name.toUtf8()),
               QByteArrayView(cover.toUtf8()), QByteArrayView(plot.toUtf8()),
               QByteArrayView(categoryId.toUtf8())})
    , m_rating(rating ? *rating : std::nan(""))
    , m_lastModified(lastModified)
{
}

Series Series::fromJson(const Json& json)
{
    return Series(jsonText(json.value(u"series_id")), jsonName(json.value(u"name")),
                  jsonText(json.value(u"cover")), jsonText(json.value(u"plot")),
                  jsonText(json.value(u"category_id")), jsonNumber(json.value(u"rating")),
                  jsonInt(json.value(u"last_modified"), 0));
}
