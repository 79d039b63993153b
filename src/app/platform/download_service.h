#pragma once

#include "platform/download_task.h"

#include <QList>
#include <QObject>
#include <QString>

// One task the service keeps in its record store, with its last known state.
struct DownloadRecord
{
    DownloadTask task;
    DownloadStatus status = DownloadStatus::Queued;
    double progress = 0;        // 0..1
    qint64 expectedSize = -1;   // -1 while unknown
    QString reason;             // why it failed, for the screen; empty otherwise
};

// The background download service: transfers described tasks to files (one connection or
// several Range chunks), retries, keeps a record store that survives restarts, and posts
// status and progress updates. Status updates are signalled for every change; progress
// updates at most a few times per second per task. All calls and signals on the UI thread.
class DownloadService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DownloadService() override = default;

    // Opens the record store and picks up the tasks that were running when the program
    // last stopped. False when the store cannot be opened (the service then does nothing).
    virtual bool start() = 0;
    virtual QList<DownloadRecord> records(const QString& group) const = 0;
    // Starts a task; a task with an id the store already holds replaces it (from zero).
    virtual bool enqueue(const DownloadTask& task) = 0;
    // False for a task without permission to pause, or one that is not running.
    virtual bool pause(const QString& taskId) = 0;
    // False when the task is not paused (the caller enqueues it again then).
    virtual bool resume(const QString& taskId) = 0;
    virtual void cancel(const QString& taskId) = 0;
    virtual void deleteRecord(const QString& taskId) = 0;
    // The full path of the task's file.
    virtual QString filePath(const DownloadTask& task) const = 0;

signals:
    void statusChanged(const QString& taskId, DownloadStatus status, const QString& reason);
    // progress 0..1 (negative: unknown); expectedSize -1 while unknown.
    void progressChanged(const QString& taskId, double progress, qint64 expectedSize);
};
