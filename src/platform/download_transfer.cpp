#include "download_transfer.h"

#include "download_writer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {
// "bytes 0-0/12345" -> 12345; -1 when absent or unknown ("*").
qint64 totalFromContentRange(const QByteArray& value)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+\\d+-\\d+/(\\d+)$"));
    const auto match = pattern.match(QString::fromLatin1(value.trimmed()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// How far the writer may fall behind the network before the connections wait for it.
constexpr qint64 kMaxQueuedBytes = 32 << 20;
// What a connection holds unread before it stops reading from its socket; also the size of
// the blocks it hands over. Small blocks stay in the processor's caches on their way from the
// socket to the file, and their memory is reused: Qt rounds a block's allocation up to a power
// of two, and from 128 KiB on (a block of 64 KiB) malloc maps fresh pages for each one, which
// the kernel then faults in and clears (its threshold is fixed: see tuneAllocator()). On
// loopback, 60 KiB takes less than half the processor time of 256 KiB per byte.
constexpr qint64 kReadBufferBytes = 60 << 10;
// How often progress is reported and the chunk state stored.
constexpr int kReportIntervalMs = 250;

// "bytes 100-199/12345" -> 100; -1 when absent or not of that form.
qint64 firstFromContentRange(const QByteArray& value)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(\\d+)-\\d+/(\\d+|\\*)$"));
    const auto match = pattern.match(QString::fromLatin1(value.trimmed()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// "bytes=100-" or "bytes=100-199" -> 100.
qint64 firstOfRange(const QByteArray& value)
{
    return value.mid(value.indexOf('=') + 1).split('-').value(0).toLongLong();
}

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
}  // namespace

DownloadTransfer::DownloadTransfer(DownloadTask task, QString path, QList<DownloadChunk> chunks, qint64 expectedSize,
                                   QNetworkAccessManager* network, DownloadStore* store, int retryDelayMs,
                                   QObject* parent)
    : QObject(parent)
    , m_task(std::move(task))
    , m_path(std::move(path))
    , m_chunks(std::move(chunks))
    , m_expectedSize(expectedSize)
    , m_network(network)
    , m_store(store)
    , m_retryTimer(new QTimer(this))
    , m_reportTimer(new QTimer(this))
    , m_retryDelayMs(retryDelayMs)
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &DownloadTransfer::start);
    m_reportTimer->setInterval(kReportIntervalMs);
    connect(m_reportTimer, &QTimer::timeout, this, &DownloadTransfer::report);
    for (const auto& chunk : m_chunks)
        m_received.append(chunk.done);
    // Chunks of known length end where the file ends: that outweighs a stored size (which
    // may lag behind them, or be damaged) when the file is cut to length at the end.
    if (!m_chunks.isEmpty() && m_chunks.last().last >= 0)
        m_expectedSize = m_chunks.last().last + 1;
    // The wake comes from the writer's thread: it only posts a call to this thread.
    m_writer = std::make_unique<DownloadWriter>(m_path, [this] {
        QMetaObject::invokeMethod(this, &DownloadTransfer::onWritten, Qt::QueuedConnection);
    });
}

DownloadTransfer::~DownloadTransfer()
{
    stop();
    // No wake may be posted to this object once it is gone.
    m_writer->close();
}

qint64 DownloadTransfer::bytesDone() const
{
    qint64 done = 0;
    for (const auto& chunk : m_chunks)
        done += chunk.done;
    return done;
}

double DownloadTransfer::progress() const
{
    if (m_expectedSize <= 0)
        return -1;
    return qBound(0.0, double(bytesDone()) / double(m_expectedSize), 1.0);
}

void DownloadTransfer::start()
{
    m_stopped = false;
    m_doneAtAttempt = bytesDone();
    if (!m_reportTimer->isActive())
        m_reportTimer->start();
    if (!m_writer->isOpen() && !m_writer->open()) {
        fail(DownloadStatus::Failed, m_writer->error());
        return;
    }
    // Bytes the record counts but the file lacks (a file cut short behind our back) are fetched
    // again. A chunk that counts none lacks nothing, though the file may not reach its start
    // yet: blocks of a previous attempt may still be on their way to it.
    flush();
    const qint64 onDisk = m_writer->size();
    for (int i = 0; i < m_chunks.size(); ++i) {
        DownloadChunk& chunk = m_chunks[i];
        if (chunk.done > 0 && chunk.first + chunk.done > onDisk) {
            // Blocks still queued would land past the bytes fetched again: they are fetched again too.
            m_writer->discard();
            flush();
            chunk.done = qMax<qint64>(0, onDisk - chunk.first);
            m_received[i] = chunk.done;
        }
    }
    if (m_chunks.isEmpty()) {
        if (m_task.isParallel() && m_task.chunks > 1) {
            probe();
            return;
        }
        m_chunks = {DownloadChunk{}};
        m_received = {0};
    }
    m_replies = QList<QPointer<QNetworkReply>>(m_chunks.size());
    for (int i = 0; i < m_chunks.size(); ++i)
        startChunk(i);
    finishIfDone();
}

QNetworkReply* DownloadTransfer::get(qint64 from, qint64 to)
{
    QNetworkRequest request{QUrl(m_task.url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = m_task.headers.begin(); it != m_task.headers.end(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    if (from > 0 || to >= 0) {
        QByteArray range = "bytes=" + QByteArray::number(from) + "-";
        if (to >= 0)
            range += QByteArray::number(to);
        request.setRawHeader("Range", range);
    }
    // Streamed bodies are read as they come; no body is held whole in memory.
    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    return reply;
}

void DownloadTransfer::probe()
{
    m_probe = get(0, 0);
    connect(m_probe, &QNetworkReply::metaDataChanged, this, &DownloadTransfer::onProbeHeaders);
    connect(m_probe, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_probe;
        if (!reply)
            return;
        m_probe = nullptr;
        reply->deleteLater();
        if (statusOf(reply) == 0 || statusOf(reply) >= 400 || reply->error() != QNetworkReply::NoError)
            attemptFailed(statusOf(reply) == 404 || statusOf(reply) == 410 ? DownloadStatus::NotFound : DownloadStatus::Failed,
                          statusOf(reply) >= 400 ? QStringLiteral("HTTP %1").arg(statusOf(reply)) : reply->errorString());
    });
}

void DownloadTransfer::onProbeHeaders()
{
    QNetworkReply* reply = m_probe;
    const int status = statusOf(reply);
    if (status != 200 && status != 206)
        return;  // redirects pass through; errors end in finished
    m_probe = nullptr;
    const qint64 total = status == 206 ? totalFromContentRange(reply->rawHeader("Content-Range")) : -1;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    if (total <= 0 || total >= DownloadChunk::kMaxFileBytes) {
        // The server ignores Range (or hides the length, or claims one no file has): one
        // connection keeps the file whole.
        useSingleConnection();
        return;
    }
    m_expectedSize = total;
    const int count = int(qMin<qint64>(m_task.chunks, total));
    m_chunks.clear();
    m_received.clear();
    for (int i = 0; i < count; ++i) {
        m_chunks.append({total * i / count, total * (i + 1) / count - 1, 0});
        m_received.append(0);
    }
    start();
}

void DownloadTransfer::useSingleConnection()
{
    abortAll();
    m_chunks = {DownloadChunk{}};
    m_received = {0};
    m_writer->truncate(0);
    start();
}

void DownloadTransfer::startChunk(int index)
{
    const DownloadChunk& chunk = m_chunks[index];
    if (chunk.complete())
        return;
    QNetworkReply* reply = get(chunk.first + m_received[index], chunk.last);
    m_replies[index] = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, index] { onHeaders(index); });
    connect(reply, &QNetworkReply::readyRead, this, [this, index] { onData(index); });
    connect(reply, &QNetworkReply::finished, this, [this, index] { onFinished(index); });
}

void DownloadTransfer::onHeaders(int index)
{
    QNetworkReply* reply = m_replies[index];
    if (!reply)
        return;
    const int status = statusOf(reply);
    DownloadChunk& chunk = m_chunks[index];
    const bool askedRange = reply->request().hasRawHeader("Range");
    if (status == 200 && askedRange) {
        if (m_chunks.size() > 1) {
            // The server stopped honouring Range: writing this body at the chunk's offset would corrupt the file.
            useSingleConnection();
            return;
        }
        // The whole file comes again from its first byte.
        chunk.done = 0;
        m_received[index] = 0;
        m_writer->truncate(0);
    }
    if (status == 206 && askedRange
        && firstFromContentRange(reply->rawHeader("Content-Range")) != firstOfRange(reply->request().rawHeader("Range"))) {
        // A body that starts elsewhere than asked (the answer to another request) would land at
        // the wrong offset: the attempt is made again.
        attemptFailed(DownloadStatus::Failed, QStringLiteral("The server answered with another range."));
        return;
    }
    if (status == 200 && m_chunks.size() == 1) {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        m_expectedSize = length > 0 ? length : -1;
    } else if (status == 206 && m_chunks.size() == 1 && chunk.last < 0) {
        m_expectedSize = totalFromContentRange(reply->rawHeader("Content-Range"));
    }
    if ((status == 200 || status == 206) && !m_announced) {
        m_announced = true;
        emit running();
    }
}

void DownloadTransfer::onData(int index, bool force)
{
    QNetworkReply* reply = m_replies[index];
    if (!reply)
        return;
    const int status = statusOf(reply);
    if (status != 200 && status != 206) {
        reply->readAll();
        return;
    }
    if (writerFailed())
        return;
    // The writer is behind: the bytes wait in the connection until it catches up.
    if (!force && m_writer->queuedBytes() > kMaxQueuedBytes)
        return;
    const DownloadChunk& chunk = m_chunks[index];
    qint64 wanted = reply->bytesAvailable();
    if (chunk.last >= 0)
        wanted = qMax<qint64>(0, qMin<qint64>(wanted, chunk.length() - m_received[index]));
    if (wanted <= 0) {
        reply->skip(reply->bytesAvailable());
        return;
    }
    // Asking for exactly the block the reply holds hands that block over without a copy
    // (the usual case: one block arrives per readyRead); the writer writes it from there.
    QByteArray data = reply->read(wanted);
    const qint64 got = data.size();
    if (got <= 0)
        return;
    // Bytes past the end of the chunk (a server that sends more than asked) are dropped.
    if (reply->bytesAvailable() > 0 && chunk.last >= 0 && m_received[index] + got >= chunk.length())
        reply->skip(reply->bytesAvailable());
    const qint64 offset = chunk.first + m_received[index];
    m_received[index] += data.size();
    m_writer->write(index, offset, std::move(data));
}

void DownloadTransfer::onWritten()
{
    flush();
    if (m_stopped || writerFailed())
        return;
    // Connections held back while the writer was behind are read again.
    for (int i = 0; i < m_replies.size(); ++i) {
        if (m_replies[i] && m_replies[i]->bytesAvailable() > 0)
            onData(i);
    }
    finishIfDone();
}

bool DownloadTransfer::writerFailed()
{
    const QString error = m_writer->error();
    if (error.isEmpty())
        return false;
    // Disk full or a file that cannot be written: retrying would not help.
    if (!m_stopped)
        fail(DownloadStatus::Failed, error);
    return true;
}

void DownloadTransfer::onFinished(int index)
{
    QPointer<QNetworkReply> reply = m_replies[index];
    if (!reply)
        return;
    if (reply->bytesAvailable() > 0)
        onData(index, true);
    if (!m_replies[index])
        return;  // the data handler gave up on the transfer
    m_replies[index] = nullptr;
    reply->deleteLater();
    const int status = statusOf(reply);
    const DownloadChunk& chunk = m_chunks[index];
    const qint64 received = m_received[index];
    if (status >= 400 || (status == 0 && reply->error() != QNetworkReply::NoError)) {
        attemptFailed(status == 404 || status == 410 ? DownloadStatus::NotFound : DownloadStatus::Failed,
                      status >= 400 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
        return;
    }
    // A connection that ends early (also one that reports no error) leaves the chunk short.
    const bool shortChunk = chunk.last >= 0 ? received < chunk.length() : (m_expectedSize > 0 && received < m_expectedSize);
    if (shortChunk || reply->error() != QNetworkReply::NoError) {
        attemptFailed(DownloadStatus::Failed, reply->error() != QNetworkReply::NoError
                                                  ? reply->errorString()
                                                  : QStringLiteral("The connection closed early."));
        return;
    }
    if (chunk.last < 0) {
        // A single connection of unknown length is complete when its body ends.
        m_chunks[index].last = chunk.first + received - 1;
        m_expectedSize = received;
    }
    finishIfDone();
}

void DownloadTransfer::finishIfDone()
{
    if (m_stopped || m_probe || m_chunks.isEmpty())
        return;
    for (const auto& chunk : m_chunks) {
        if (!chunk.complete() && !(chunk.last < 0 && chunk.done == 0 && m_expectedSize == 0))
            return;
    }
    // Every byte is in the file (the chunks count only written bytes), unless the file went
    // with its folder while it was open: then there is nothing to report complete.
    if (!m_writer->isAtPath()) {
        fail(DownloadStatus::Failed, QStringLiteral("The download folder was removed."));
        return;
    }
    if (m_expectedSize >= 0 && m_writer->size() > m_expectedSize)
        m_writer->truncate(m_expectedSize);
    m_writer->close();
    m_stopped = true;
    m_reportTimer->stop();
    save();
    emit completed(m_expectedSize);
}

void DownloadTransfer::attemptFailed(DownloadStatus status, const QString& reason)
{
    abortAll();
    // An attempt that moved the file forward starts the count of retries afresh.
    if (bytesDone() > m_doneAtAttempt)
        m_failures = 0;
    if (m_failures >= m_task.retries) {
        fail(status, reason);
        return;
    }
    ++m_failures;
    m_announced = false;
    m_retryTimer->start(m_retryDelayMs * (1 << (m_failures - 1)));
    flush();
    save();
    emit retrying();
}

void DownloadTransfer::fail(DownloadStatus status, const QString& reason)
{
    m_retryTimer->stop();
    abortAll();
    // What is in the file stays and is counted; what was still queued is dropped.
    m_writer->discard();
    flush();
    m_writer->close();
    m_stopped = true;
    m_reportTimer->stop();
    save();
    emit failed(status, reason);
}

void DownloadTransfer::abortAll()
{
    QList<QPointer<QNetworkReply>> replies = m_replies;
    replies.append(m_probe);
    m_probe = nullptr;
    for (auto& reply : m_replies)
        reply = nullptr;
    for (const auto& reply : replies) {
        if (!reply)
            continue;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void DownloadTransfer::stop()
{
    m_stopped = true;
    m_retryTimer->stop();
    m_reportTimer->stop();
    abortAll();
    m_writer->discard();
    flush();
    save();
}

void DownloadTransfer::report()
{
    flush();
    const double now = progress();
    if (now == m_reportedProgress && m_expectedSize == m_reportedSize)
        return;
    m_reportedProgress = now;
    m_reportedSize = m_expectedSize;
    save();
    emit progressed(now, m_expectedSize);
}

void DownloadTransfer::save()
{
    // The chunk state counts only bytes that are in the file (flush() takes them in).
    if (!m_store)
        return;
    m_store->saveChunks(m_task.taskId, m_chunks);
    if (m_expectedSize > 0)
        m_store->saveProgress(m_task.taskId, progress(), m_expectedSize);
}

void DownloadTransfer::flush()
{
    bool idle = false;
    const QList<qint64> written = m_writer->takeWritten(int(m_chunks.size()), &idle);
    for (int i = 0; i < m_chunks.size(); ++i)
        m_chunks[i].done += written[i];
    // Blocks dropped by the writer (stopped, failed) are received again.
    if (idle) {
        for (int i = 0; i < m_chunks.size(); ++i)
            m_received[i] = m_chunks[i].done;
    }
}
