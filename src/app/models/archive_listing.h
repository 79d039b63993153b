#pragma once

#include "guide_programme.h"
#include "json.h"
#include "server_info.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Reads a "get_simple_data_table" answer: {"epg_listings": [...]} with each programme's
// Base64 "title" and "description", "start_timestamp"/"stop_timestamp" (seconds since the
// epoch) or else "start"/"end" ("yyyy-MM-dd HH:mm:ss" on the server's clock), and
// "has_archive". Loose: entries without a title or valid times are left out; a programme that
// ended before now and says "has_archive" 0 is left out (the server kept no recording).
// Sorted by start; overlapping duplicates (same start) keep the first.
QList<GuideProgramme> readSimpleDataTable(const Json& answer, const QString& streamId, const ServerInfo& server,
                                          const QDateTime& now);
