#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QString>

// Saving a programme of a channel's archive through the download manager, as a film is saved
// (resumable, the exact bytes the server sends): the address is the one the player would open
// (CatalogSource::resolveArchive), the row says the programme, the channel and the time.
// True when the download was added; false without a playlist, a download manager or an address.
QCoro::Task<bool> downloadArchive(AppContext context, LiveStream channel, GuideProgramme programme);

// The download key of an archive programme: the playlist, the channel and the start.
QString archiveDownloadKey(const QString& playlistId, const QString& streamId, const QDateTime& start);
// Whether a download key is an archive programme's (see archiveDownloadKey).
bool isArchiveDownloadKey(const QString& key);
