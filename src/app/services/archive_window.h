#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"

#include <QDateTime>
#include <QString>

// A channel's archive as the screens offer it: how many days it keeps, and whether one of
// its programmes can be played from it. UI thread only.
namespace ArchiveWindow {

// The days of archive the channel keeps; 0 when it keeps none.
int days(const LiveStream& channel);
// The programme has started by `now`, and no more than `days` days before it.
bool holds(int days, const GuideProgramme& programme, const QDateTime& now);

// The channel's mark in the lists, the guide and the player: "Archive: 3 days" in the
// language's plural form; empty for a channel without an archive.
QString mark(const QString& lang, int days);

} // namespace ArchiveWindow
