/*
 * Builds a VodInfo from the movie-detail answer. Descriptive fields come from "info", some with a
 * second key as fallback, and the extension comes from "movie_data". The frame rate is parsed from
 * fraction text and kept only when plausible.
 */
#include "vod_info.h"

#include "coerce.h"

namespace {

// The first key when it holds a value (not absent, not null), else the second.
Json either(const Json& object, QStringView first, QStringView second)
{
    const Json v = object.value(first);
    return v.isMissing() ? object.value(second) : v;
}

// Accepts a plain number or a fraction: "25" gives 25 and "30000/1001" about 29.97. Without a
// slash the denominator stays 1.
std::optional<double> frameRate(const Json& rate)
{
    const QString text = jsonText(rate);
    const qsizetype slash = text.indexOf(u'/');
    const std::optional<double> numerator =
        parseNumber(slash < 0 ? QStringView(text) : QStringView(text).left(slash));
    std::optional<double> denominator = 1.0;
    if (slash >= 0) {
        // Only the part up to a second slash counts, so "24/1/5" reads as 24/1.
        QStringView rest = QStringView(text).mid(slash + 1);
        const qsizetype next = rest.indexOf(u'/');
        denominator = parseNumber(next < 0 ? rest : rest.left(next));
    }
    // Rejecting a denominator of zero or less before dividing makes "0/0" read as no rate.
    if (!numerator || !denominator || *denominator <= 0)
        return std::nullopt;
    const double fps = *numerator / *denominator;
    // Both bounds are inclusive: 10 and 120 pass, while "90000/1" is dropped.
    if (fps < 10 || fps > 120)
        return std::nullopt;
    return fps;
}

} // namespace

VodInfo VodInfo::fromJson(const Json& json)
{
    // Json::value on a non-object gives absent values, which is how {} reads.
    const Json info = json.value(u"info");
    const Json movieData = json.value(u"movie_data");

    Fields f;
    f.plot = jsonText(either(info, u"plot", u"description"));
    f.genre = jsonText(info.value(u"genre"));
    f.releaseDate = jsonText(either(info, u"releasedate", u"release_date"));
    f.duration = jsonText(info.value(u"duration"));
    f.cast = jsonText(either(info, u"cast", u"actors"));
    f.director = jsonText(info.value(u"director"));
    f.image = jsonText(either(info, u"movie_image", u"cover_big"));
    const Json backdrops = info.value(u"backdrop_path");
    if (backdrops.isArray() && backdrops.size() > 0)
        f.backdrop = jsonText(backdrops.at(0));
    f.rating = jsonNumber(info.value(u"rating"));
    f.ext = jsonText(movieData.value(u"container_extension"));

    const Json video = info.value(u"video");
    if (video.isObject()) {
        // The second key is tried also when the first holds an implausible rate: "90000/1"
        // followed by "25/1" gives 25.
        f.fps = frameRate(video.value(u"r_frame_rate"));
        if (!f.fps)
            f.fps = frameRate(video.value(u"avg_frame_rate"));
    }
    return VodInfo(std::move(f));
}
