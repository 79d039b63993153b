/*
 * Serves the playback engine on a loopback port, fetches the stream it asks for and copies the
 * body to the engine and, while a file is open, to that file. onConnection() accepts sockets,
 * onRequestBytes() parses the request and looks up the upstream address, and openUpstream() makes
 * that pair the current one in m_client and m_reply. pump() then moves the data, driven by signals
 * from both ends, until the reply finishes or dropUpstream() cuts the pair. The file is
 * independent of the connection, so it can be opened or closed in mid-stream and stays open across
 * reconnections.
 */
#include "services/recording/tee_worker.h"

#include "services/background_pool.h"
#include "services/recording/stream_tee.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFileInfo>
#include <cerrno>

Q_LOGGING_CATEGORY(lcTee, "corvel.recording")

namespace {
// What the relay holds for a slow engine before it stops reading upstream.
constexpr qint64 kClientBuffer = 2 * 1024 * 1024;
}  // namespace

TeeWorker::TeeWorker(StreamTee* tee)
    : m_tee(tee)
{
}

// closeFile() writes to m_tee, so the StreamTee must still exist here; its destructor waits for
// this one.
TeeWorker::~TeeWorker()
{
    dropUpstream();
    closeFile();
}

// The server and the access manager are made here and not in the constructor, which StreamTee runs
// on the calling thread; this runs on the tee's thread, where both must live. Port 0 lets the
// system pick a free one.
quint16 TeeWorker::listen()
{
    lowerCurrentThreadPriority();
    m_server = new QTcpServer(this);
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_server, &QTcpServer::newConnection, this, &TeeWorker::onConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    return m_server->serverPort();
}

// The earlier file is closed first, so a failed open leaves no file and the writing flag off. The
// counter starts at the file's present size: appending to 500 bytes starts at 500.
bool TeeWorker::openFile(const QString& path)
{
    closeFile();
    m_file.setFileName(path);
    // Unbuffered: each block reaches the file system as it comes (a killed program loses
    // nothing written), and a full disk fails the write that meets it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    m_tee->m_written.store(m_file.size());
    m_tee->m_writing.store(true);
    return true;
}

void TeeWorker::closeFile()
{
    m_tee->m_writing.store(false);
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
}

void TeeWorker::onConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
        // The context is the socket, not the worker, so the disconnect(this) in dropUpstream()
        // leaves this connection in place and an aborted socket is still freed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// The request is only peeked at until its closing blank line is there, so a head that arrives in
// pieces stays in the socket's buffer for the next readyRead. A socket holding more than 16384
// bytes is aborted.
void TeeWorker::onRequestBytes(QTcpSocket* socket)
{
    if (socket == m_client)
        return;  // the engine sends nothing more after its request
    if (!socket->canReadLine() || socket->bytesAvailable() > 16384) {
        if (socket->bytesAvailable() > 16384)
            socket->abort();
        return;
    }
    QByteArray head = socket->peek(16384);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    head = socket->read(end + 4);
    const QList<QByteArray> lines = head.split('\n');
    // "GET /s/2 HTTP/1.1" splits into three parts, of which the second, the path, is used; the
    // method is not looked at.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    // The engine's own request fields go upstream as they are (User-Agent, Referer and the
    // stream's other headers); those about this hop, or asking for what the tee must not
    // pass on (in-band stream titles), stay here.
    static const QByteArrayList kHopFields = {"host", "connection", "icy-metadata", "range",
                                              "accept-encoding", "keep-alive", "te", "upgrade"};
    QList<std::pair<QByteArray, QByteArray>> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // The split is at the first colon, so a value may contain more of them. The blank line at
        // the end has none and is skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        if (!kHopFields.contains(name.toLower()))
            fields.append({name, line.mid(colon + 1).trimmed()});
    }
    const QByteArray path = request.value(1);
    bool ok = false;
    // "/s/2" gives index 2. For "/s/2x" the conversion fails and ok stays false, which leads to
    // the 404 below, as does an index past the list.
    const int index = path.startsWith("/s/") ? path.mid(3).toInt(&ok) : -1;
    QString upstream;
    {
        // The UI thread may be appending to the list in relayAddress(), so the lock is held while
        // the address is copied out.
        QMutexLocker lock(&m_tee->m_mutex);
        if (ok && index >= 0 && index < m_tee->m_upstreams.size())
            upstream = m_tee->m_upstreams.at(index);
    }
    if (upstream.isEmpty()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    openUpstream(socket, upstream, fields);
}

// dropUpstream() has to come before m_client is set, since it aborts whatever socket m_client
// names.
void TeeWorker::openUpstream(QTcpSocket* socket, const QString& upstream,
                              const QList<std::pair<QByteArray, QByteArray>>& fields)
{
    // One stream at a time: the engine's earlier connection (and its upstream) goes first.
    dropUpstream();
    m_client = socket;
    m_headSent = false;
    QNetworkRequest request{QUrl(upstream)};
    for (const auto& [name, value] : fields)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = m_network->get(request);
    // Together with the limit in pump() this slows the server to the engine's pace: about 2 MiB
    // may wait in the reply and 2 MiB in the socket, after which no more is read from the network.
    reply->setReadBufferSize(kClientBuffer);
    m_reply = reply;
    m_tee->m_opens.fetch_add(1);
    connect(reply, &QNetworkReply::readyRead, this, &TeeWorker::pump);
    connect(reply, &QNetworkReply::metaDataChanged, this, &TeeWorker::pump);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_reply)
            return;
        pump();
        if (m_client) {
            // No head went out, so the engine can still be given a status: an upstream 403 is
            // passed on as 403, while a request that got no answer has status 0 and becomes 502.
            if (!m_headSent) {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                m_client->write(QStringLiteral("HTTP/1.1 %1 Upstream\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                                    .arg(status >= 400 ? status : 502)
                                    .toLatin1());
            }
            m_client->disconnectFromHost();
        }
        // With m_client cleared, the socket's later disconnected signal matches nothing and cannot
        // drop a newer stream.
        m_client = nullptr;
        m_reply = nullptr;
        reply->deleteLater();
    });
    // Restarts the copying after the socket was full. Without it a full reply buffer would bring
    // no further readyRead and the stream would stall.
    connect(socket, &QTcpSocket::bytesWritten, this, &TeeWorker::pump);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_client)
            dropUpstream();
    });
}

// Both pointers are cleared and the worker's connections cut before the aborts, which emit
// finished and disconnected at once and would otherwise re-enter the handlers above.
void TeeWorker::dropUpstream()
{
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (QTcpSocket* client = m_client) {
        m_client = nullptr;
        client->disconnect(this);
        client->abort();
    }
}

void TeeWorker::pump()
{
    QNetworkReply* reply = m_reply;
    QTcpSocket* client = m_client;
    if (!reply || !client)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means the response headers have not arrived; metaDataChanged calls again when they
    // do.
    if (status == 0)
        return;
    if (!m_headSent) {
        if (status >= 400)
            return;  // answered with the status when the reply finishes
        // The head carries no length, so the engine learns the end of the body from the connection
        // closing.
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (!type.isEmpty())
            head += "Content-Type: " + type + "\r\n";
        head += "\r\n";
        client->write(head);
        m_headSent = true;
    }
    while (reply->bytesAvailable() > 0 && client->bytesToWrite() < kClientBuffer) {
        // Reads no more than the socket has room for: with 1.5 MiB waiting, at most 0.5 MiB. What
        // is not read stays in the reply for the next call.
        const QByteArray bytes = reply->read(kClientBuffer - client->bytesToWrite());
        if (bytes.isEmpty())
            break;
        client->write(bytes);
        if (m_file.isOpen())
            writeToFile(bytes);
    }
}

void TeeWorker::writeToFile(const QByteArray& bytes)
{
    const qint64 wrote = m_file.write(bytes);
    if (wrote == bytes.size()) {
        m_tee->m_written.fetch_add(wrote);
        return;
    }
    // errno is read before the calls below can overwrite it.
    const int error = errno;
    const QString reason = (error == ENOSPC || error == EFBIG || error == EDQUOT) ? QStringLiteral("recordingDiskFull")
                                                                                 : QStringLiteral("recordingWriteFailed");
    qCWarning(lcTee) << "writing the recording failed:" << qt_error_string(error);
    // What reached the file stays: MPEG-TS plays up to its last whole packet.
    m_file.close();
    m_tee->m_writing.store(false);
    // The size is taken from the file, as the failed write may have stored part of the block.
    m_tee->m_written.store(QFileInfo(m_file.fileName()).size());
    // Queued to the tee's thread, so the signal is emitted there, after the file is closed and the
    // flag is off.
    QMetaObject::invokeMethod(m_tee, [tee = m_tee, reason] { emit tee->writeFailed(reason); }, Qt::QueuedConnection);
}
