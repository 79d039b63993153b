#include "services/failover_transport.h"

#include "services/network_context.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

qsizetype FailoverTransport::Answer::bodySize() const
{
    qsizetype total = 0;
    for (const QByteArray& piece : body)
        total += piece.size();
    return total;
}

QByteArray FailoverTransport::Answer::joinedBody() const
{
    if (body.size() == 1)
        return body.first();
    QByteArray joined;
    joined.reserve(bodySize());
    for (const QByteArray& piece : body)
        joined.append(piece);
    return joined;
}

FailoverTransport::FailoverTransport(const NetworkContext* network)
    : m_context(network)
{
}

QNetworkAccessManager* FailoverTransport::manager()
{
    // Made with the first request: a client that sends nothing (the panel's, on a device with
    // no panel) costs the start-up no connection pool.
    if (!m_network)
        m_network = m_context ? m_context->createManager() : NetworkContext().createManager();
    return m_network;
}

FailoverTransport::~FailoverTransport()
{
    // The last holder can be a request resumed from inside a reply's signal: the manager (and
    // its replies) must outlive that emission.
    if (m_network)
        m_network->deleteLater();
}

void FailoverTransport::close()
{
    m_closed = true;
    // Aborting from here would resume the waiting requests inside the caller; a queued abort
    // lets them end on the next turn of the event loop.
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_inFlight)) {
        if (reply)
            QMetaObject::invokeMethod(reply, [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<qsizetype> FailoverTransport::run(std::shared_ptr<FailoverTransport> self, QList<QUrl> urls,
                                              Request request, Timeout timeout, Judge judge)
{
    const qsizetype count = urls.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Named tasks: g++ 12 mishandles temporaries inside co_await expressions.
        QCoro::Task<Answer> sending = attempt(self, urls.at(i), request, timeout(i, count));
        Answer answer = co_await std::move(sending);
        QCoro::Task<bool> judging = judge(i, std::move(answer));
        if (co_await std::move(judging))
            co_return i;
    }
    co_return -1;
}

QCoro::Task<FailoverTransport::Answer> FailoverTransport::attempt(std::shared_ptr<FailoverTransport> self, QUrl url,
                                                                  Request request, std::chrono::milliseconds timeout)
{
    Answer answer;
    if (self->m_closed) {
        answer.closed = true;
        co_return answer;
    }

    QNetworkRequest networkRequest(url);
    if (!request.contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (request.firstBytes > 0)
        networkRequest.setRawHeader("Range", "bytes=0-" + QByteArray::number(request.firstBytes - 1));
    QNetworkAccessManager* network = self->manager();
    QNetworkReply* reply = request.verb == "POST" ? network->post(networkRequest, request.body)
                                                  : network->get(networkRequest);
    self->m_inFlight.append(reply);
    // The body is taken piece by piece as it arrives: reading a list answer of several MiB in
    // one go at the end would copy it (and fault in a fresh buffer) on the UI thread. A bounded
    // read buffer keeps each piece small even when the UI thread was busy for a while (the
    // transfer waits for the next read instead of piling up).
    if (request.readPieceBytes > 0)
        reply->setReadBufferSize(request.readPieceBytes);
    auto pieces = std::make_shared<QList<QByteArray>>();
    const qint64 maxBytes = request.maxBytes;
    auto received = std::make_shared<qint64>(0);
    auto tooLarge = std::make_shared<bool>(false);
    auto enough = std::make_shared<bool>(false);
    const auto refuse = [reply, pieces, tooLarge] {
        *tooLarge = true;
        pieces->clear();
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    };
    if (maxBytes >= 0) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, refuse] {
            bool hasLength = false;
            const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&hasLength);
            if (hasLength && announced > maxBytes)
                refuse();
        });
    }
    const qint64 firstBytes = request.firstBytes;
    QObject::connect(reply, &QIODevice::readyRead, reply,
                     [reply, pieces, received, maxBytes, tooLarge, refuse, enough, firstBytes] {
        if (*tooLarge || *enough || reply->bytesAvailable() <= 0)
            return;
        pieces->append(reply->readAll());
        *received += pieces->constLast().size();
        if (firstBytes > 0 && *received >= firstBytes) {
            *enough = true;
            QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
            return;
        }
        if (maxBytes >= 0 && *received > maxBytes)
            refuse();
    });

    // Our own time-out: a reply aborted on time-out and one aborted by close() both end with
    // OperationCanceledError; the flag tells them apart.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(timeout);
    if (!reply->isFinished())
        co_await reply;
    timer.stop();
    self->m_inFlight.removeAll(reply);

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = *enough ? QNetworkReply::NoError : reply->error();
    answer.timedOut = timedOut;
    answer.tooLarge = *tooLarge;
    answer.closed = self->m_closed;
    if (!answer.tooLarge) {
        if (reply->bytesAvailable() > 0)
            pieces->append(reply->readAll());
        answer.body = std::exchange(*pieces, {});
        // A compressed body is counted after decompression: the check only applies to plain ones.
        bool hasLength = false;
        const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&hasLength);
        if (!*enough && hasLength && !reply->hasRawHeader("Content-Encoding") && announced != answer.bodySize())
            answer.complete = false;
    }
    reply->deleteLater();
    co_return answer;
}
