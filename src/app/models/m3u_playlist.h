#pragma once

#include "stream_headers.h"
#include "text_pack.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The records of a read M3U playlist (models/m3u_reader.h makes them).
//
// Lists run to hundreds of thousands of entries, so an entry keeps its own texts in a
// TextPack and refers by index to what many entries share: the start of its address and of
// its logo (everything up to the last '/'), its group text and its request headers, each kept
// once in the playlist's string table. Immutable once read; safe to read across threads.

// How a catch-up address is formed from an entry (the `catchup` attribute).
enum class M3uCatchup : quint8
{
    None,
    Default, // catchup-source is a whole address with placeholders
    Append,  // catchup-source is appended to the stream's address
    Shift,   // utc=…&lutc=… appended to the stream's address
    Flussonic,
    Xtream,  // "xc": the Xtream timeshift path from an Xtream-shaped address
    Vod,     // the entry is itself the recording; no archive
};

class M3uEntry
{
public:
    enum class Kind : quint8
    {
        Channel,
        Movie,
        Episode,
    };

    // Texts in the order of the Text enum, as UTF-8.
    enum Text
    {
        Title,
        UrlTail,
        TvgId,
        TvgName,  // empty when the same as Title
        LogoTail,
        CatchupSource,
        TextCount
    };

    TextPack<TextCount> texts;
    quint32 urlPrefix = 0;  // index in M3uPlaylist::strings(); 0 is the empty string
    quint32 logoPrefix = 0;
    quint32 group = 0;      // the group text as the list gives it (groups separated by ';')
    quint32 headers = 0;    // 0: none; else a packed header set (M3uPlaylist::headersOf)
    qint32 duration = -1;   // seconds; -1 for live
    qint32 chno = 0;        // tvg-chno, 0 when not given
    qint16 catchupDays = 0;
    qint16 tvgShiftMinutes = 0;
    M3uCatchup catchup = M3uCatchup::None;
    Kind kind = Kind::Channel;
    bool radio = false;
};

Q_DECLARE_TYPEINFO(M3uEntry, Q_RELOCATABLE_TYPE);

class M3uPlaylist
{
public:
    // The list's own attributes (#EXTM3U).
    struct Header
    {
        QStringList guideUrls;          // x-tvg-url / url-tvg, each address once
        int tvgShiftMinutes = 0;        // tvg-shift (hours in the list)
        int catchupCorrectionMinutes = 0;
        M3uCatchup catchup = M3uCatchup::None;
        QString catchupSource;
        int catchupDays = 0;
    };

    const Header& header() const { return m_header; }
    const QList<M3uEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }

    QByteArrayView string(quint32 index) const { return m_strings.at(index); }
    const QList<QByteArray>& strings() const { return m_strings; }

    QString title(const M3uEntry& e) const { return e.texts.text(M3uEntry::Title); }
    QString url(const M3uEntry& e) const;
    QString logo(const M3uEntry& e) const;
    QString tvgName(const M3uEntry& e) const;
    // tvg-id, else tvg-name, else the title: what the guide's channel ids are matched to.
    QString guideId(const M3uEntry& e) const;
    // The groups of the entry, in the order given; empty when it has none.
    QStringList groups(const M3uEntry& e) const;
    StreamHeaders headers(const M3uEntry& e) const;
    // The entry's catch-up mode, source and days, the list's defaults filling what it lacks.
    M3uCatchup catchupOf(const M3uEntry& e) const;
    QString catchupSourceOf(const M3uEntry& e) const;
    int catchupDaysOf(const M3uEntry& e) const;

    // Bytes held: the entry array, its texts and the string table (for the benchmark).
    qsizetype memoryBytes() const;

    // Packs a header set into one string-table text, and reads one back.
    static QByteArray packHeaders(const StreamHeaders& headers);
    static StreamHeaders unpackHeaders(QByteArrayView packed);

private:
    friend class M3uReader;

    Header m_header;
    QList<M3uEntry> m_entries;
    QList<QByteArray> m_strings{QByteArray()};
    qsizetype m_textBytes = 0;
};
