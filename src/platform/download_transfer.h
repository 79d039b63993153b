#pragma once

#include "download_store.h"
#include "platform/download_task.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One running transfer of a task into its file: a single connection, or Range chunks
// written at their offsets. A parallel task first asks for one byte to learn the size and
// whether the server honours Range; a server that answers 200 to a Range request gets one
// connection instead. Any failure aborts every connection and the whole attempt is retried
// after a growing delay, each chunk continuing from the bytes it has on disk. Owned by the
// service; UI thread only.
class DownloadTransfer : public QObject
{
    Q_OBJECT

public:
    DownloadTransfer(DownloadTask task, QString path, QList<DownloadChunk> chunks, qint64 expectedSize,
                     QNetworkAccessManager* network, int retryDelayMs, QObject* parent = nullptr);
    ~DownloadTransfer() override;

    void start();
    // Aborts every connection; what is on disk stays and chunks() says how far each got.
    void stop();
    // Writes buffered bytes to the file so that chunks() never claims more than it holds.
    void flush();

    QList<DownloadChunk> chunks() const { return m_chunks; }
    qint64 expectedSize() const { return m_expectedSize; }
    qint64 bytesDone() const;
    double progress() const;

signals:
    void running();
    void retrying();
    void completed();
    void failed(DownloadStatus status, const QString& reason);

private:
    void probe();
    void onProbeHeaders();
    void startChunk(int index);
    void onHeaders(int index);
    void onData(int index);
    void onFinished(int index);
    void useSingleConnection();
    void attemptFailed(DownloadStatus status, const QString& reason);
    void fail(DownloadStatus status, const QString& reason);
    void abortAll();
    void finishIfDone();
    QNetworkReply* get(qint64 from, qint64 to);

    DownloadTask m_task;
    QString m_path;
    QList<DownloadChunk> m_chunks;
    QList<QPointer<QNetworkReply>> m_replies;
    QPointer<QNetworkReply> m_probe;
    qint64 m_expectedSize = -1;
    QNetworkAccessManager* m_network;
    QFile m_file;
    QTimer* m_retryTimer;
    int m_retryDelayMs;
    int m_failures = 0;
    qint64 m_doneAtAttempt = 0;
    bool m_stopped = false;
    bool m_announced = false;
};
