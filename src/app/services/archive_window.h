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

// The archive facts of channels whose list answer does not carry them (days(); 0 clears).
void setDays(const QString& streamId, int days);
void clearDays();

} // namespace ArchiveWindow
