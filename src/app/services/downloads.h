#pragma once

#include "services/download.h"
#include "services/download_request.h"
#include "services/network_context.h"

#include <QList>
#include <QObject>
#include <optional>

class DownloadService;
class Preferences;

// The download manager: the list of downloaded and downloading movies and episodes
// (newest first), a waiting queue of its own stored under "downloadsWaiting" that survives
// restarts, and at most one transfer handed to the service at a time. Emits changed()
// after every change. The service and the preferences are not owned and must outlive it.
// UI thread only.
class Downloads : public QObject
{
    Q_OBJECT

public:
    static inline const QString kWaitingKey = QStringLiteral("downloadsWaiting");
    static inline const QString kGroup = QStringLiteral("videos");
    static inline const QString kUserAgent = QString::fromLatin1(NetworkContext::kUserAgent);

    Downloads(DownloadService* service, Preferences* preferences, QObject* parent = nullptr);

    // Loads the service's records and the stored queue, then starts the oldest waiting
    // entry. Runs once; later calls do nothing.
    void start();
    bool started() const { return m_started; }

    void add(const DownloadRequest& request);
    void pause(const Download& download);
    void resume(const Download& download);
    void remove(const Download& download);

    std::optional<Download> byKey(const QString& key) const;
    const QList<Download>& list() const { return m_list; }

    // The service task a request turns into (task id, file name, chunks, headers, ...).
    static DownloadTask taskFor(const DownloadRequest& request, const QMap<QString, QString>& meta);
    static QString taskIdFor(const QString& key);
    // The metadata text of a task as a map; empty for anything that is not a JSON object.
    static QMap<QString, QString> decodeMeta(const QString& text);

signals:
    void changed();

private:
    void startNext();
    void saveWaiting();
    void onStatus(const QString& taskId, DownloadStatus status, const QString& reason);
    void onProgress(const QString& taskId, double progress, qint64 expectedSize);
    int indexOfTask(const QString& taskId) const;

    DownloadService* m_service;
    Preferences* m_preferences;
    QList<Download> m_list;
    bool m_started = false;
};
