#pragma once

#include "json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One match of the panel's matches service. The plain names are Arabic; the En fields hold
// the English forms (possibly empty).
struct MatchItem
{
    QString league, home, away, status;
    QString st;  // short status code: "NS", "TBD", "HT", "FT", "1H", ...
    QString leagueEn, homeEn, awayEn, statusEn;
    QString note;  // a free line, such as the channel that shows the match
    std::optional<qint64> homeGoals, awayGoals, minute;
    bool live = false;
    std::optional<QDateTime> kickoff;  // UTC

    static MatchItem fromJson(const Json& value);
    bool notStarted() const { return st == QLatin1String("NS") || st == QLatin1String("TBD"); }
    // For "ar" the item itself; otherwise the English names where they exist (each falls back
    // to the Arabic one), with the English fields emptied.
    MatchItem inLanguage(const QString& language) const;
};

// One answer of the matches service.
struct MatchDay
{
    bool on = false;     // the service is switched on
    bool error = false;  // the service could not get its data
    QList<MatchItem> matches;
    std::optional<QDateTime> updated;  // UTC

    static MatchDay fromJson(const Json& value);
};
