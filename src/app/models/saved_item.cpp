/*
 * Turns live, movie and series records into one common saved form and back. The factories put the
 * shared fields into members and the kind's own fields into a JSON object, which toJson() and
 * fromJson() carry along whole, so keys added to it elsewhere survive a round trip. The toLive(),
 * toMovie() and toSeries() methods read the same keys back, so a key renamed on one side must be
 * renamed on the other, and in lists already stored. They don't check the kind; the caller picks
 * the right one.
 */
#include "saved_item.h"

#include "coerce.h"

namespace {

// A missing rating becomes an explicit null, so the key is present either way and no rating stays
// distinct from a rating of 0.
QJsonValue ratingValue(std::optional<double> rating)
{
    return rating ? QJsonValue(*rating) : QJsonValue(QJsonValue::Null);
}

} // namespace

SavedItem::SavedItem(QString kind, QString id, QString name, QString image, QJsonObject data)
    : m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_name(std::move(name))
    , m_image(std::move(image))
    , m_data(std::move(data))
{
}

SavedItem SavedItem::live(const LiveStream& stream)
{
    return SavedItem(QStringLiteral("live"), stream.id(), stream.name(), stream.icon(),
                     QJsonObject{{QStringLiteral("categoryId"), stream.categoryId()},
                                 {QStringLiteral("num"), stream.num()}});
}

SavedItem SavedItem::movie(const VodStream& stream)
{
    return SavedItem(QStringLiteral("movie"), stream.id(), stream.name(), stream.icon(),
                     QJsonObject{{QStringLiteral("categoryId"), stream.categoryId()},
                                 {QStringLiteral("rating"), ratingValue(stream.rating())},
                                 {QStringLiteral("ext"), stream.ext()}});
}

// The item stays a series even when an episode is given: id, name and image come from the series,
// and the episode lives only in data.
SavedItem SavedItem::series(const Series& series, const std::optional<Episode>& episode,
                            std::optional<qint64> season)
{
    QJsonObject data{{QStringLiteral("categoryId"), series.categoryId()},
                     {QStringLiteral("rating"), ratingValue(series.rating())},
                     {QStringLiteral("plot"), series.plot()}};
    if (episode) {
        data.insert(QStringLiteral("episodeId"), episode->id());
        data.insert(QStringLiteral("episodeNum"), episode->episodeNum());
        data.insert(QStringLiteral("season"), season ? QJsonValue(*season) : QJsonValue(QJsonValue::Null));
    }
    return SavedItem(QStringLiteral("series"), series.id(), series.name(), series.cover(), data);
}

// The kind is not checked against the known ones, and data of another type is replaced by an empty
// object.
SavedItem SavedItem::fromJson(const QJsonObject& json)
{
    const QJsonValue data = json.value(QStringLiteral("data"));
    return SavedItem(jsonText(json.value(QStringLiteral("kind"))), jsonText(json.value(QStringLiteral("id"))),
                     jsonText(json.value(QStringLiteral("name"))),
                     jsonText(json.value(QStringLiteral("image"))),
                     data.isObject() ? data.toObject() : QJsonObject());
}

// Must keep the same keys and fallbacks as the QJsonObject overload; only data is converted to
// Qt's JSON type.
SavedItem SavedItem::fromJson(const Json& json)
{
    const Json data = json.value(u"data");
    return SavedItem(jsonText(json.value(u"kind")), jsonText(json.value(u"id")),
                     jsonText(json.value(u"name")), jsonText(json.value(u"image")),
                     data.isObject() ? data.toQJson().toObject() : QJsonObject());
}

QJsonObject SavedItem::toJson() const
{
    return QJsonObject{{QStringLiteral("kind"), m_kind},
                       {QStringLiteral("id"), m_id},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("image"), m_image},
                       {QStringLiteral("data"), m_data}};
}

// The episode plays no part: two items of series 12 at different episodes share "series:12",
// though operator== tells them apart through data.
QString SavedItem::key() const
{
    return m_kind + u':' + m_id;
}

std::optional<qint64> SavedItem::season() const
{
    return jsonIntOpt(m_data.value(QStringLiteral("season")));
}

LiveStream SavedItem::toLive() const
{
    return LiveStream(m_id, m_name, m_image, jsonText(m_data.value(QStringLiteral("categoryId"))),
                      jsonInt(m_data.value(QStringLiteral("num")), 0));
}

// The literal 0 fills a constructor argument that movie() does not save, so the rebuilt record can
// differ there from the original.
VodStream SavedItem::toMovie() const
{
    return VodStream(m_id, m_name, m_image, jsonText(m_data.value(QStringLiteral("categoryId"))),
                     jsonNumber(m_data.value(QStringLiteral("rating"))), 0,
                     jsonText(m_data.value(QStringLiteral("ext"))));
}

Series SavedItem::toSeries() const
{
    return Series(m_id, m_name, m_image, jsonText(m_data.value(QStringLiteral("plot"))),
                  jsonText(m_data.value(QStringLiteral("categoryId"))),
                  jsonNumber(m_data.value(QStringLiteral("rating"))), 0);
}

// The series() factory does not write this key; toBool() gives false when it is absent or not a
// JSON boolean.
bool SavedItem::episodeFinished() const
{
    return m_data.value(QStringLiteral("episodeFinished")).toBool();
}
