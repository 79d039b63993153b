#pragma once

#include "models/m3u_playlist.h"

#include <QDateTime>
#include <QString>

// The archive (catch-up) addresses of M3U entries. Plain functions on values; any thread.

struct M3uArchiveRequest
{
    M3uCatchup mode = M3uCatchup::None;
    QString source;     // the entry's catchup-source (or the list's), placeholders unexpanded
    QString streamUrl;  // the live address
    QDateTime startUtc; // the programme's start
    int durationSeconds = 0;
    QDateTime nowUtc;
    QString catchupId;
    // catchup-correction and tvg-shift: added to the times the address names.
    int correctionMinutes = 0;
};

// The address of the programme, or empty when the mode forms none (None, Vod, or an address
// the mode cannot be applied to):
//   Default    the source with its placeholders filled (Shift's form when there is none)
//   Append     the live address with the filled source after it
//   Shift      the live address with utc={start}&lutc={now} after it
//   Flussonic  …/index.m3u8 → …/index-{start}-{duration}.m3u8; …/mpegts or …/x.ts →
//              …/timeshift_abs-{start}.ts (the live address's query kept)
//   Xtream     …/[live/]user/pass/ID.ext → …/timeshift/user/pass/{minutes}/{Y-m-d:H-M}/ID.ext
QString m3uArchiveAddress(const M3uArchiveRequest& request);

// The template with its placeholders filled:
//   {utc} ${start}                 start, seconds since the epoch
//   {utcend} ${end}                start + duration
//   {lutc} ${now} ${timestamp}     now
//   {Y} {m} {d} {H} {M} {S}        the start's fields (UTC, four-digit year, two digits else)
//   {duration} {duration:N}        the duration in seconds, or divided by N (60: minutes)
//   {offset:N}                     seconds from the start to now, divided by N
//   {catchup-id}
//   {utc:FMT} {utcend:FMT} {lutc:FMT} ${start:FMT} …   the time written as FMT, where Y m d H M S
//                                  are its fields and every other character is kept
// Unknown placeholders are kept as they are.
QString m3uFillPlaceholders(const QString& text, const M3uArchiveRequest& request);
