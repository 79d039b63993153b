#pragma once

#include "models/stream_headers.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
#include <QNetworkReply>

// A plain capture of one live stream into a file, on a connection of its own: every body byte
// goes to the file as it arrives (unbuffered, so a killed program leaves what was written, and
// an MPEG-TS file so written plays from its start). A live server ends its body now and then;
// the capture then connects again after a short pause, and the file goes on. A stream that never
// gave a byte (refused, not found) ends it after a few tries with failed(); once bytes came, an
// outage is waited out (tries further and further apart, at most 10 pauses) until stopped, so
// a server that comes back fills the rest of the slot.
// At most one connection is open at any moment (openConnections()).
//
// The access manager is not owned and must outlive the capture. UI thread only.
class StreamCapture : public QObject
{
    Q_OBJECT

public:
    explicit StreamCapture(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~StreamCapture() override;

    // Opens the file (created, or appended to) and connects; false when the file cannot be
    // opened or a capture runs already.
    bool start(const QString& url, const StreamHeaders& headers, const QString& path);
    // Closes the connection and the file; nothing is reported.
    void stop();

    bool running() const { return m_running; }
    qint64 bytesWritten() const { return m_written; }
    int openConnections() const { return m_reply ? 1 : 0; }

    // Tries in a row without a byte before giving up (before the first byte), and the pause
    // between two.
    int maxFailures = 5;
    int retryMs = 1000;

signals:
    // The capture ended by itself: reason is a text key ("recordingWriteFailed",
    // "recordingStreamFailed").
    void failed(const QString& reason);

private:
    void connectNow();
    void onReadyRead();
    void onFinished();
    void fail(const QString& reason);

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QTimer m_retry;
    QString m_url;
    StreamHeaders m_headers;
    qint64 m_written = 0;
    qint64 m_writtenAtConnect = 0;
    int m_failures = 0;
    bool m_receivedAny = false;
    bool m_running = false;
};
