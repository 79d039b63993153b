#pragma once

#include "desktop_notifier.h"
#include "download_store.h"
#include "platform/download_service.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QTimer>

class DownloadTransfer;

// The desktop download service on Qt Network. Records live in "downloads.sqlite" inside
// the data folder; a task's file in its directory below the same folder. Tasks that were
// queued, running or waiting to retry when the program stopped continue at start(), each
// chunk from the bytes its record counts on disk. Progress is posted (and the chunk state
// stored) on a timer, a few times per second. UI thread only.
class HttpDownloadService : public DownloadService
{
    Q_OBJECT

public:
    explicit HttpDownloadService(QString dataFolder, QObject* parent = nullptr);
    ~HttpDownloadService() override;

    bool start() override;
    QList<DownloadRecord> records(const QString& group) const override;
    bool enqueue(const DownloadTask& task) override;
    bool pause(const QString& taskId) override;
    bool resume(const QString& taskId) override;
    void cancel(const QString& taskId) override;
    void deleteRecord(const QString& taskId) override;
    QString filePath(const DownloadTask& task) const override;

    // The delay before the first retry (doubling for each next one); 1 s by default.
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }
    // Whether completion and failure show a desktop notification (on by default).
    void setNotificationsEnabled(bool enabled) { m_notify = enabled; }
    QString errorString() const { return m_store.errorString(); }

private:
    struct Entry
    {
        DownloadRecord record;
        DownloadTransfer* transfer = nullptr;
        double postedProgress = -2;
        qint64 postedSize = -2;
    };

    void run(Entry& entry);
    void setStatus(Entry& entry, DownloadStatus status, const QString& reason = {});
    void stopTransfer(Entry& entry);
    void postProgress();

    QString m_dataFolder;
    DownloadStore m_store;
    QNetworkAccessManager m_network;
    QHash<QString, Entry> m_entries;
    QTimer m_progressTimer;
    DesktopNotifier m_notifier;
    int m_retryDelayMs = 1000;
    bool m_started = false;
    bool m_notify = true;
};
