#pragma once

#include "download_store.h"
#include "platform/download_task.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class DownloadWriter;

// One running transfer of a task into its file: a single connection, or Range chunks
// written at their offsets. A parallel task first asks for one byte to learn the size and
// whether the server honours Range; a server that answers 200 to a Range request gets one
// connection instead. Any failure aborts every connection and the whole attempt is retried
// after a growing delay, each chunk continuing from the bytes it has received. The file is
// written by a DownloadWriter on a thread of its own, and a chunk counts bytes as done only
// once they are in the file. While the writer is behind by more than a few megabytes, the
// connections are not read (the server waits).
//
// Owned by the service, it lives on the service's network thread with the network manager
// and the store it is given (both of that thread): it reads the connections there, stores
// its chunk state there a few times per second and reports progress by signal, so the UI
// thread only sees those few posts. Every call is made on that thread.
class DownloadTransfer : public QObject
{
    Q_OBJECT

public:
    DownloadTransfer(DownloadTask task, QString path, QList<DownloadChunk> chunks, qint64 expectedSize,
                     QNetworkAccessManager* network, DownloadStore* store, int retryDelayMs,
                     QObject* parent = nullptr);
    ~DownloadTransfer() override;

    void start();
    // Aborts every connection; what is on disk stays, and the stored chunk state (and
    // chunks()) says how far each got.
    void stop();
    // Takes in what the writer has put in the file since the last call, so that chunks()
    // says how far each chunk is on disk (it never claims bytes the file lacks).
    void flush();

    QList<DownloadChunk> chunks() const { return m_chunks; }
    qint64 expectedSize() const { return m_expectedSize; }
    qint64 bytesDone() const;
    double progress() const;

signals:
    void running();
    // A few times per second while the bytes on disk grow (progress negative: size unknown).
    void progressed(double progress, qint64 expectedSize);
    // The chunk state is stored before each of the signals below.
    void retrying();
    void completed(qint64 expectedSize);
    void failed(DownloadStatus status, const QString& reason);

private:
    void probe();
    void onProbeHeaders();
    void startChunk(int index);
    void onHeaders(int index);
    void onData(int index, bool force = false);
    void onWritten();
    bool writerFailed();
    void onFinished(int index);
    void useSingleConnection();
    void attemptFailed(DownloadStatus status, const QString& reason);
    void fail(DownloadStatus status, const QString& reason);
    void abortAll();
    void finishIfDone();
    void report();
    void save();
    QNetworkReply* get(qint64 from, qint64 to);

    DownloadTask m_task;
    QString m_path;
    QList<DownloadChunk> m_chunks;
    // Per chunk: bytes received (handed to the writer), at least the chunk's done count.
    QList<qint64> m_received;
    QList<QPointer<QNetworkReply>> m_replies;
    QPointer<QNetworkReply> m_probe;
    qint64 m_expectedSize = -1;
    QNetworkAccessManager* m_network;
    DownloadStore* m_store;
    std::unique_ptr<DownloadWriter> m_writer;
    QTimer* m_retryTimer;
    QTimer* m_reportTimer;
    double m_reportedProgress = -2;
    qint64 m_reportedSize = -2;
    int m_retryDelayMs;
    int m_failures = 0;
    qint64 m_doneAtAttempt = 0;
    bool m_stopped = false;
    bool m_announced = false;
};
