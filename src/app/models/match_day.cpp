/*
 * Turns an answer of the matches service into plain values. MatchDay::fromJson walks the match
 * array and hands each object to MatchItem::fromJson; both read fields through the lenient panel
 * readers and share one rule for times. The choice of language comes later, on a finished item.
 */
#include "match_day.h"

#include "panel_text.h"

namespace {

// Zero and negative seconds count as no time, so an empty stamp does not show up as 1 January
// 1970.
std::optional<QDateTime> secondsToTime(std::optional<qint64> seconds)
{
    if (!seconds || *seconds < 1)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

QString orArabic(const QString& english, const QString& arabic)
{
    return english.isEmpty() ? arabic : english;
}

} // namespace

MatchItem MatchItem::fromJson(const Json& value)
{
    MatchItem item;
    item.league = panelText(value[u"league"]);
    item.home = panelText(value[u"home"]);
    item.away = panelText(value[u"away"]);
    item.status = panelText(value[u"status"]);
    item.st = panelText(value[u"st"]);
    item.leagueEn = panelText(value[u"league_en"]);
    item.homeEn = panelText(value[u"home_en"]);
    item.awayEn = panelText(value[u"away_en"]);
    item.statusEn = panelText(value[u"status_en"]);
    // The note alone is trimmed; a status code keeps its spaces, and "NS " would not count as not
    // started.
    item.note = panelText(value[u"note"]).trimmed();
    item.homeGoals = panelInt(value[u"hg"]);
    item.awayGoals = panelInt(value[u"ag"]);
    item.minute = panelInt(value[u"min"]);
    item.live = panelFlag(value[u"live"]);
    item.kickoff = secondsToTime(panelInt(value[u"ts"]));
    return item;
}

MatchItem MatchItem::inLanguage(const QString& language) const
{
    if (language == QLatin1String("ar"))
        return *this;
    MatchItem copy = *this;
    copy.league = orArabic(leagueEn, league);
    copy.home = orArabic(homeEn, home);
    copy.away = orArabic(awayEn, away);
    copy.status = orArabic(statusEn, status);
    // With these emptied, a further call on the copy falls back to the plain names and changes
    // nothing.
    copy.leagueEn.clear();
    copy.homeEn.clear();
    copy.awayEn.clear();
    copy.statusEn.clear();
    return copy;
}

MatchDay MatchDay::fromJson(const Json& value)
{
    MatchDay day;
    day.on = panelFlag(value[u"on"]);
    day.error = panelFlag(value[u"error"]);
    for (const Json& element : value[u"matches"].array()) {
        if (element.isObject())
            day.matches.append(MatchItem::fromJson(element));
    }
    day.updated = secondsToTime(panelInt(value[u"updated"]).value_or(0));
    return day;
}
