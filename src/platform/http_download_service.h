#pragma once

#include "desktop_notifier.h"
#include "download_store.h"
#include "platform/download_service.h"
#include "services/network_context.h"

#include <QHash>
#include <QThread>

class DownloadTransfer;
class QNetworkAccessManager;

// The desktop download service on Qt Network. Records live in "downloads.sqlite" inside
// the data folder; a task's file in its directory below the same folder. Tasks that were
// queued, running or waiting to retry when the program stopped continue at start(), each
// chunk from the bytes its record counts on disk.
//
// The transfers run on a network thread of the service's own, with a network manager and a
// connection to the record store of that thread: they read the connections, hand the bytes
// to their writers and store their chunk state there. The UI thread gets a few progress
// posts per second per task and the status changes. Every call and signal on the UI thread;
// calls that stop a transfer (pause, cancel, enqueue again, delete, destruction) wait for it
// to have stopped and stored how far it got.
class HttpDownloadService : public DownloadService
{
    Q_OBJECT

public:
    // The transfers use a connection pool of their own from network (not owned, outlives the
    // service; a context of its own when null).
    explicit HttpDownloadService(QString dataFolder, const NetworkContext* network = nullptr,
                                 QObject* parent = nullptr);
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
        // Which transfer the entry runs: posts of one stopped before are ignored.
        quint64 serial = 0;
    };

    void run(Entry& entry);
    void setStatus(Entry& entry, DownloadStatus status, const QString& reason = {});
    void stopTransfer(Entry& entry);
    // The entry of `taskId` while it still runs the transfer `serial`; null otherwise.
    Entry* current(const QString& taskId, quint64 serial);
    bool startNetworkThread();
    void stopNetworkThread();

    QString m_dataFolder;
    DownloadStore m_store;
    QHash<QString, Entry> m_entries;
    DesktopNotifier m_notifier;
    // The network thread, an object of it to run calls there, and what lives there.
    QThread m_thread;
    NetworkContext m_ownNetwork;
    const NetworkContext* m_networkSetup;
    QObject* m_networkContext = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    DownloadStore* m_networkStore = nullptr;
    quint64 m_serial = 0;
    int m_retryDelayMs = 1000;
    bool m_started = false;
    bool m_notify = true;
};
