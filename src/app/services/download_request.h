#pragma once

#include "models/stream_headers.h"

#include <QString>

// What a detail screen asks to download: a movie or one episode.
struct DownloadRequest
{
    QString key;          // playlist id, ":movie:" or ":episode:", then the stream or episode id
    QString url;
    QString extension;    // container extension; empty means "mp4"
    QString title;        // movie name, or series name for an episode
    QString subtitle;     // empty for a movie; season and episode text for an episode
    QString image;
    QString progressKey;  // resume-position key of the title
    int connections = 1;  // parallel connections allowed (clamped to 1..4)
    StreamHeaders headers; // the stream's own request headers (none: the program's User-Agent)
};
