#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// The status of a transfer as the download service reports it.
enum class DownloadStatus {
    Queued,
    Running,
    WaitingToRetry,
    Paused,
    Complete,
    Failed,
    NotFound,
    Cancelled,
};

// Stable names of the statuses (stored in the service's records).
QString downloadStatusName(DownloadStatus status);
DownloadStatus downloadStatusFromName(const QString& name);

// The description of one transfer handed to the download service. A value type; its JSON
// form (toJson/fromJson) is what the waiting queue stores and what the service keeps in
// its records, so a stored task can be rebuilt after a restart.
struct DownloadTask
{
    static inline const QString kDownloadType = QStringLiteral("DownloadTask");
    static inline const QString kParallelType = QStringLiteral("ParallelDownloadTask");
    // The most Range connections of a parallel task, and the most retries of a failed
    // attempt (each waits twice as long as the one before).
    static constexpr int kMaxChunks = 4;
    static constexpr int kMaxRetries = 10;

    QString taskId;
    QString url;
    QStringList urls;           // parallel tasks: the address list (the url alone here)
    QString filename;
    QString directory;          // relative to the base directory
    QString baseDirectory = QStringLiteral("applicationSupport");
    QString group;
    QString updates = QStringLiteral("statusAndProgress");
    QMap<QString, QString> headers;
    QString displayName;
    QString metaData;
    QDateTime creationTime;
    int retries = 0;
    bool allowPause = false;
    QString taskType = kDownloadType;
    int chunks = 1;             // parallel tasks: how many Range chunks

    bool isParallel() const { return taskType == kParallelType; }
    bool isDownload() const { return taskType == kDownloadType || taskType == kParallelType; }

    QJsonObject toJson() const;
    QString toJsonText() const;
    // A task rebuilt from its JSON form; a task with an empty id when the text is not one,
    // or when its file would lie outside the base directory. Numbers out of range are
    // brought into it.
    static DownloadTask fromJson(const QJsonObject& object);
    static DownloadTask fromJsonText(const QString& text);
};
