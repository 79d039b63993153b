#pragma once

#include "services/guide/channel_matcher.h"
#include "services/guide/sqlite_database.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Read access to one guide database file (as GuideImporter writes it), with its statements
// prepared once. The file stays readable through this connection when an import replaces it
// (the rename leaves the old file open here until the reader goes). Throws SqliteError from
// open() when the file is missing, damaged or of another version. One thread at a time.
class GuideReader
{
public:
    struct Programme
    {
        qint64 channel = 0; // the guide channel's row
        qint64 start = 0;
        qint64 stop = 0;
        QString title;
        QString description;
    };

    static std::unique_ptr<GuideReader> open(const QString& path);

    // When the file was imported (epoch seconds).
    qint64 importedAt() const { return m_importedAt; }
    qint64 programmeCount() const { return m_programmes; }

    // The channels that have programmes, in the order the document listed them.
    QList<ChannelMatcher::GuideChannel> channels() const;

    // The channel's programmes that start in [from - the longest programme, to), by start then
    // end, as stored (no offset applied): every one that overlaps [from, to) and those before
    // it that may overlap it in turn.
    QList<Programme> programmes(qint64 channel, qint64 from, qint64 to) const;

    // Programmes whose title or description has every word of the query (the last one may be
    // the start of a word), of the channels accepted: those not ended at now by start, then
    // the rest by start, latest first; at most limit.
    QList<Programme> search(const QString& query, qint64 now, int limit,
                            const std::function<bool(qint64 channel)>& accepted) const;

    // The FTS5 query for the words of a search (each word quoted, the last one a prefix unless
    // the query ends after it); empty when the query has no word.
    QString matchExpression(const QString& query) const;

private:
    // Up to so many texts found, with up to so many programmes, a search sorts all their
    // programmes; beyond, it walks the programmes by start and keeps those of the texts found
    // (then one programme in a thousand or more is one of them).
    static constexpr size_t kFewTexts = 1024;
    static constexpr size_t kMaxSorted = 16384;

    explicit GuideReader(const QString& path);
    QString prefixExpression(const QString& prefix) const;

    SqliteDatabase m_db;
    mutable SqliteStatement m_window;
    mutable SqliteStatement m_upcoming;
    mutable SqliteStatement m_past;
    mutable SqliteStatement m_terms;
    mutable SqliteStatement m_matches;
    mutable SqliteStatement m_ofText;
    mutable SqliteStatement m_text;
    qint64 m_lastText = 0;
    qint64 m_importedAt = 0;
    qint64 m_programmes = 0;
    qint64 m_maxLength = 0;
};
