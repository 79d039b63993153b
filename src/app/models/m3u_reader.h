#pragma once

#include "m3u_playlist.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Reads an M3U / M3U8 playlist from its raw bytes: one pass over the lines, attributes parsed
// in place, texts packed into shared blocks and what entries share (address and logo starts,
// groups, header sets) kept once. No QString is made per line.
//
// Lenient about what real lists carry: a byte-order mark, CRLF line ends, lines that are not
// UTF-8 (read as Latin-1), megabyte-long lines, quoted, single-quoted and bare attribute
// values, unknown attributes and tags, repeated entries (same address and title: the first is
// kept). What cannot be a playlist (an HTML page, a JSON answer, nothing) is an error.
// Thread-safe (no shared state); meant for the background pool.
struct M3uReadResult
{
    enum class Error
    {
        None,
        Html,  // an HTML page (a sign-in or error page) instead of the list
        Json,  // a JSON answer (an API error) instead of the list
        Empty, // no entry at all
    };

    M3uPlaylist playlist;
    Error error = Error::None;
    // The last #EXTINF had no address: the list was cut; that entry is left out.
    bool truncated = false;
    int duplicates = 0;
    // A short technical reason for logs (no address in it).
    QString reason;

    bool ok() const { return error == Error::None; }
};

class M3uReader
{
public:
    // base: the list's own address (or its file's), against which relative entries resolve.
    static M3uReadResult read(QByteArray bytes, const QUrl& base = {});

    // The stable error name for logs and message keys ("html", "json", "empty").
    static QString errorName(M3uReadResult::Error error);
};

// The kind a group's name says, from a small list of words (English and Arabic, any case):
// "vod", "movie(s)", "film(s)", "cinema", "أفلام"/"افلام"/"فيلم" → Movie; "series", "show(s)",
// "episodes", "مسلسلات"/"مسلسل" → Episode; anything else, and a group of "24/7" channels
// ("Movies 24/7"), → Channel. The reader asks this only for addresses of no Xtream shape (an
// Xtream /live/ address is a channel, /movie/ and /series/ files are what they say).

M3uEntry::Kind m3uKindOfGroup(QByteArrayView group);

// Whether a title carries an episode marker (S01E02, S01 E02, 1x02): the show's name without
// it, the season and the episode number.
struct M3uEpisodeMark
{
    QString show;
    int season = 0;
    int episode = 0;
};
bool m3uEpisodeMark(const QString& title, M3uEpisodeMark* mark);
