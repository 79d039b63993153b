#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class TeeWorker;

// A relay on 127.0.0.1 that the playback engine opens instead of a stream's server: for each
// connection the engine makes, the tee opens the stream once upstream (after closing the one
// it had, so a subscription allowing one connection sees one) and passes the body through
// unchanged; while writing, every body byte also goes to the file, so the file is exactly what
// the server sent from the moment writing started. When the server ends the body the tee ends
// the engine's connection, and the engine's own reconnection comes back through it.
//
// The relay, the upstream requests and the file writes run on a thread of the tee's own.
// The object itself is used from the UI thread only; its signals arrive there.
class StreamTee : public QObject
{
    Q_OBJECT

public:
    explicit StreamTee(QObject* parent = nullptr);
    ~StreamTee() override;

    // Starts the thread and listens on a free loopback port; false when it cannot.
    bool start();
    // The loopback address the engine opens to play `upstream` through the tee. The upstream
    // address (credentials in its path) is kept in memory only, never in the relay's address.
    QString relayAddress(const QString& upstream);

    // From now on every body byte received is also appended to the file at path (created
    // when missing; its folder must exist). False when the file cannot be opened.
    bool startWriting(const QString& path);
    // Flushes and closes the file; the relay goes on passing the stream through.
    void stopWriting();
    bool writing() const { return m_writing.load(); }
    // Bytes written to the file since startWriting().
    qint64 bytesWritten() const { return m_written.load(); }
    // Connections the tee has opened upstream.
    int upstreamOpens() const { return m_opens.load(); }

signals:
    // A write to the file failed (the disk is full, a size limit): writing has stopped and
    // the file holds what was written before. reason: "recordingDiskFull" or
    // "recordingWriteFailed".
    void writeFailed(const QString& reason);

private:
    friend class TeeWorker;

    QThread m_thread;
    TeeWorker* m_worker = nullptr;
    quint16 m_port = 0;
    QMutex m_mutex;
    QStringList m_upstreams;  // index in the relay address → upstream address
    std::atomic<bool> m_writing{false};
    std::atomic<qint64> m_written{0};
    std::atomic<int> m_opens{0};
};
