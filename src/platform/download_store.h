#pragma once

#include "platform/download_service.h"

#include <QList>
#include <QString>

// One Range chunk of a task: bytes first..last of the file (last -1: to the end, for a
// single connection whose length is not known yet) and how many of them are on disk.
struct DownloadChunk
{
    // No file of ours comes near 1 TiB: offsets at or past it are damage, not progress.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 40;

    qint64 first = 0;
    qint64 last = -1;
    qint64 done = 0;

    qint64 length() const { return last < 0 ? -1 : last - first + 1; }
    bool complete() const { return last >= 0 && done >= length(); }
};

// The download service's record store: one SQLite database (WAL, schema version in
// user_version) with a row per task and a row per chunk. Values are always bound, never
// spliced into the statements. Owned by the service; every call on the thread that opened
// it (the service holds one on the UI thread and one on its network thread).
class DownloadStore
{
public:
    explicit DownloadStore(QString databasePath);
    ~DownloadStore();
    DownloadStore(const DownloadStore&) = delete;
    DownloadStore& operator=(const DownloadStore&) = delete;

    static constexpr int kSchemaVersion = 1;

    // Opens (and creates or upgrades) the database; false with errorString() set when not.
    bool open();
    QString errorString() const { return m_error; }

    QList<DownloadRecord> records() const;
    void saveRecord(const DownloadRecord& record);
    void saveState(const QString& taskId, DownloadStatus status, double progress, qint64 expectedSize,
                   const QString& reason);
    // Only the progress columns: another connection may own the status meanwhile.
    void saveProgress(const QString& taskId, double progress, qint64 expectedSize);
    void removeRecord(const QString& taskId);

    // The stored chunks of a task, in order; empty (the file starts over) when there are
    // none or when they cannot be what a transfer stored (see isSound()).
    QList<DownloadChunk> chunks(const QString& taskId) const;
    void saveChunks(const QString& taskId, const QList<DownloadChunk>& chunks);

    // Whether a chunk list is one a transfer can continue: empty; one chunk of unknown
    // length from byte 0; or up to DownloadTask::kMaxChunks chunks that cover the file from
    // byte 0 in order, each adjoining the one before, none done past its end, all below
    // DownloadChunk::kMaxFileBytes.
    static bool isSound(const QList<DownloadChunk>& chunks);

private:
    bool exec(const QString& statement);

    QString m_path;
    QString m_connection;
    QString m_error;
};
