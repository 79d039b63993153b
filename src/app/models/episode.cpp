/*
 * Builds an episode from one JSON element, taking picture, plot and duration from its nested
 * "info" and the rest from the top level; an empty extension becomes "mp4".
 */
#include "episode.h"

#include "coerce.h"

Episode::Episode(QString id, QString title, qint64 episodeNum, QString ext, QString image,
                 QString plot, QString duration)
    : m_id(std::move(id))
    , m_title(std::move(title))
    , m_episodeNum(episodeNum)
    , m_ext(ext.isEmpty() ? QStringLiteral("mp4") : std::move(ext))
    , m_image(std::move(image))
    , m_plot(std::move(plot))
    , m_duration(std::move(duration))
{
}

Episode Episode::fromJson(const Json& json)
{
    const Json found = json.value(u"info");
    // An "info" of another kind, such as an array, counts as an empty object, so its three texts
    // come out empty.
    const Json info = found.isObject() ? found : Json::fromObject({});
    return Episode(jsonText(json.value(u"id")), jsonText(json.value(u"title")),
                   jsonInt(json.value(u"episode_num"), 0),
                   jsonText(json.value(u"container_extension")),
                   jsonText(info.value(u"movie_image")), jsonText(info.value(u"plot")),
                   jsonText(info.value(u"duration")));
}
