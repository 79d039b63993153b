#pragma once

#include <QDateTime>
#include <QString>

// What a play item plays, as its catalogue source names it: the source resolves it to an
// address when the player opens it, on the server it uses at that moment.
struct StreamRef
{
    enum class Kind
    {
        Live,
        Movie,
        Episode,
    };

    // The playlist (account id) the item comes from.
    QString source;
    Kind kind = Kind::Live;
    // The source's id of the stream (stream id, or episode id for an episode).
    QString id;
    // The container the address asks for: "ts" or "m3u8" for a channel, the file's
    // extension for a movie or an episode.
    QString container;
    // A live channel's programme from its archive (catch-up): where it starts (UTC) and how
    // many minutes the address asks for. Invalid for the live stream and for files.
    QDateTime archiveStart;
    int archiveMinutes = 0;

    bool isArchive() const { return kind == Kind::Live && archiveStart.isValid(); }

    friend bool operator==(const StreamRef&, const StreamRef&) = default;
};
