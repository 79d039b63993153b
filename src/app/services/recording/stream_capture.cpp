/*
 * Downloads a live stream over HTTP and appends the body to a file, reconnecting whenever the
 * response ends. start() opens the file and calls connectNow(); onReadyRead() writes what arrives,
 * and onFinished() either arms the retry timer, which leads back to connectNow(), or gives up
 * through fail(). m_running gates the whole cycle: stop() clears it before it tears anything down,
 * and the handlers check it before going on.
 */
#include "services/recording/stream_capture.h"

#include "services/network_context.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCapture, "corvel.recording.capture")

StreamCapture::StreamCapture(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StreamCapture::connectNow);
}

StreamCapture::~StreamCapture()
{
    stop();
}

// The byte count starts at the file's present size: appending to 1000 bytes starts at 1000.
// m_receivedAny starts false all the same, so old content does not count as proof that the stream
// works.
bool StreamCapture::start(const QString& url, const StreamHeaders& headers, const QString& path)
{
    if (m_running || !m_network || url.isEmpty())
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        qCWarning(lcCapture) << "the recording's file cannot be opened:" << m_file.errorString();
        return false;
    }
    m_url = url;
    m_headers = headers;
    m_written = m_file.size();
    m_failures = 0;
    m_receivedAny = false;
    m_running = true;
    connectNow();
    return true;
}

void StreamCapture::stop()
{
    m_running = false;
    m_retry.stop();
    // The pointer is cleared and the signals cut before abort(), which emits finished() and would
    // otherwise re-enter onFinished(). deleteLater() is needed because stop() can run inside one
    // of the reply's own signals, through onReadyRead() and fail().
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file.isOpen())
        m_file.close();
}

void StreamCapture::connectNow()
{
    if (!m_running)
        return;
    QNetworkRequest request{QUrl(m_url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The stream's own headers, as its playback sends them.
    request.setRawHeader("User-Agent",
                         m_headers.userAgent.isEmpty() ? NetworkContext::userAgent() : m_headers.userAgent.toUtf8());
    if (!m_headers.referrer.isEmpty())
        request.setRawHeader("Referer", m_headers.referrer.toUtf8());
    // Entries that could not be sent as one header line are skipped. The rest are set last, so an
    // extra User-Agent or Referer replaces the one set above.
    for (const auto& [name, value] : m_headers.extra) {
        if (!name.isEmpty() && !name.contains(':') && !name.contains('\n') && !value.contains('\n')
            && !value.contains('\r'))
            request.setRawHeader(name, value);
    }
    m_writtenAtConnect = m_written;
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &StreamCapture::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &StreamCapture::onFinished);
}

void StreamCapture::onReadyRead()
{
    if (!m_reply || !m_running)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The bytes stay unread, so a 404 page adds nothing to m_written and onFinished() counts the
    // try as a failure.
    if (status >= 300)
        return;  // an error page is not the stream
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty())
        return;
    // A short write counts as a failure too, as going on would leave a gap in the file.
    if (m_file.write(bytes) != bytes.size()) {
        qCWarning(lcCapture) << "writing the recording failed:" << m_file.errorString();
        fail(QStringLiteral("recordingWriteFailed"));
        return;
    }
    m_written += bytes.size();
    m_failures = 0;
    m_receivedAny = true;
}

void StreamCapture::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Takes the bytes still buffered before the try is judged. If writing them fails, stop() has
    // already released the reply, hence the second check of m_running.
    onReadyRead();
    if (!m_running)
        return;
    m_reply = nullptr;
    const bool gotBytes = m_written > m_writtenAtConnect;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!gotBytes)
        qCInfo(lcCapture) << "the recorded stream answered" << status << reply->error();
    reply->deleteLater();
    // The counter rises on every try without bytes, even once m_receivedAny rules out giving up,
    // because the pause is derived from it. With retryMs at 1000 the pauses are 1 s, 2 s, 3 s and
    // so on up to 10 s.
    if (!gotBytes && ++m_failures >= maxFailures && !m_receivedAny) {
        fail(QStringLiteral("recordingStreamFailed"));
        return;
    }
    // The body ended (a live server does so now and then) or the try failed: again, at once
    // after a body, further apart while the server stays away.
    m_retry.start(gotBytes ? 0 : retryMs * std::min(m_failures, 10));
}

// Stops first, so a receiver of failed() finds the capture idle and may start it again.
void StreamCapture::fail(const QString& reason)
{
    stop();
    emit failed(reason);
}
