#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;
class StreamTee;

// The part of StreamTee that lives on its thread: the loopback server, the one upstream
// request at a time and the file. Made and used only on that thread (by StreamTee's queued
// calls).
class TeeWorker : public QObject
{
    Q_OBJECT

public:
    explicit TeeWorker(StreamTee* tee);
    ~TeeWorker() override;

    // Listens on 127.0.0.1; the port, or 0.
    quint16 listen();
    bool openFile(const QString& path);
    void closeFile();

private:
    void onConnection();
    void onRequestBytes(QTcpSocket* socket);
    void openUpstream(QTcpSocket* socket, const QString& upstream,
                      const QList<std::pair<QByteArray, QByteArray>>& fields);
    void dropUpstream();
    void pump();
    void writeToFile(const QByteArray& bytes);

    StreamTee* m_tee;
    QTcpServer* m_server = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QTcpSocket> m_client;
    QPointer<QNetworkReply> m_reply;
    bool m_headSent = false;
    QFile m_file;
};
