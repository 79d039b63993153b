#pragma once

#include "models/epg_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GuideData;

// The programme on now and the next ones of a channel from the stored guide, as the short
// programme guide gives them (local times): at most limit entries, starting with the one on
// at `now` when there is one. Empty when the guide has nothing for the channel from now on
// (within the next day). UI thread only, as the guide.
QList<EpgEntry> storedNowAndNext(const GuideData& guide, const QString& streamId, const QDateTime& now, int limit);
