#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Which guide channel each catalogue channel shows, by the rules that work with real
// providers, in this order: the catalogue's "epg_channel_id" is the guide's channel id (as
// written, then ignoring case); then a display name of the guide's channel is the channel's
// name with spaces and underscores taken alike; then both names normalised (case, spaces,
// underscores, dashes and dots, and quality suffixes such as HD, FHD, UHD, 4K, SD, in
// brackets or not, left out). Where two guide channels fit one rule the first one listed wins.
// Plain functions; safe on any thread.
class ChannelMatcher
{
public:
    struct GuideChannel
    {
        qint64 row = 0;      // the guide's own key for the channel
        QString id;          // its XMLTV id
        QStringList names;   // its display names
    };
    struct CatalogChannel
    {
        QString streamId;
        QString name;
        QString epgChannelId; // may be empty
    };
    struct Result
    {
        // Stream id → the guide channel's row, for the channels that matched.
        QHash<QString, qint64> rows;
        int byId = 0;
        int byName = 0;
        int byNormalisedName = 0;
    };

    static Result match(const QList<GuideChannel>& guide, const QList<CatalogChannel>& catalog);

    // The name with spaces and underscores taken alike (runs of either as one space, none at
    // the ends).
    static QString spacedName(const QString& name);
    // The loosest form of a name that the third rule compares.
    static QString normalisedName(const QString& name);
};
