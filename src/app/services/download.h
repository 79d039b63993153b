#pragma once

#include "platform/download_task.h"

#include <QMap>
#include <QString>

// One entry of the download list: the task handed (or to be handed) to the download
// service, its metadata and its last known state. A value type.
struct Download
{
    DownloadTask task;
    QMap<QString, QString> meta;  // "key", "title", "subtitle", "image", "progressKey", "url"
    DownloadStatus status = DownloadStatus::Queued;
    double progress = 0;          // 0..1; 1 when complete
    qint64 size = -1;             // expected or final size in bytes; -1 until known
    QString path;                 // the file once complete
    bool waiting = false;         // in the manager's own queue, not yet handed to the service
    QString reason;               // why the service gave up, when it says

    // Queued, running or waiting to retry.
    bool active() const
    {
        return status == DownloadStatus::Queued || status == DownloadStatus::Running
            || status == DownloadStatus::WaitingToRetry;
    }
    // Active and handed to the service.
    bool busy() const { return active() && !waiting; }
    QString title() const { return meta.value(QStringLiteral("title"), task.displayName); }
    QString subtitle() const { return meta.value(QStringLiteral("subtitle")); }
    QString progressKey() const { return meta.value(QStringLiteral("progressKey")); }
    QString key() const { return meta.value(QStringLiteral("key")); }
};
