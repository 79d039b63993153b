/*
 * Builds a SeriesInfo from the series-detail answer. fromJson accepts episodes as an object or an
 * array and passes each entry to addSeason, which picks the season number and stores the list that
 * seasonEpisodes parsed and sorted.
 */
#include "series_info.h"

#include "coerce.h"

#include <algorithm>

namespace {

QList<Episode> seasonEpisodes(const Json& items)
{
    QList<Episode> episodes;
    for (const Json& item : items.array()) {
        if (item.isObject())
            episodes.append(Episode::fromJson(item));
    }
    // A stable sort keeps episodes with equal numbers in the order the server sent them.
    std::stable_sort(episodes.begin(), episodes.end(), [](const Episode& a, const Episode& b) {
        return a.episodeNum() < b.episodeNum();
    });
    return episodes;
}

void addSeason(SeriesInfo::Seasons& seasons, const QString& label, const Json& items)
{
    if (!items.isArray())
        return;
    // After two collected seasons, a label such as "Extras" becomes 3. Inserting under a number
    // already present replaces that season's list.
    const std::optional<qint64> number = parseInteger(QStringView(label));
    seasons.insert(number ? *number : qint64(seasons.size()) + 1, seasonEpisodes(items));
}

} // namespace

SeriesInfo::SeriesInfo(QString plot, QString genre, QString cover, QString backdrop, Seasons seasons)
    : m_plot(std::move(plot))
    , m_genre(std::move(genre))
    , m_cover(std::move(cover))
    , m_backdrop(std::move(backdrop))
    , m_seasons(std::move(seasons))
{
}

SeriesInfo SeriesInfo::fromJson(const Json& json)
{
    const Json info = json.value(u"info");
    const Json backdrops = info.value(u"backdrop_path");
    const QString backdrop = backdrops.isArray() && backdrops.size() > 0
        ? jsonText(backdrops.at(0))
        : QString();

    Seasons seasons;
    const Json episodes = json.value(u"episodes");
    if (episodes.isObject()) {
        for (const auto& [label, items] : episodes.object())
            addSeason(seasons, label, items);
    } else if (episodes.isArray()) {
        const Json::Array& list = episodes.array();
        // The number comes from the position, so a skipped non-array entry still uses one up:
        // [null, [...]] yields only season 2.
        for (qsizetype i = 0; i < list.size(); ++i)
            addSeason(seasons, QString::number(i + 1), list[i]);
    }
    // Json::value gives an absent value for a non-object "info", which reads as {}.
    return SeriesInfo(jsonText(info.value(u"plot")), jsonText(info.value(u"genre")),
                      jsonText(info.value(u"cover")), backdrop, std::move(seasons));
}
