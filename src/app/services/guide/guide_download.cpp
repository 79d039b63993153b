/*
 * Streams an HTTP body into a GuideImporter and turns the outcome into one Result. GuideDownload
 * stays with its caller and owns the thread; start() queues Worker::begin(), whose reply then
 * drives onReadyRead() piece by piece and onFinished() at the end. Failure and success alike pass
 * through Worker::end(), which emits done so that onWorkerDone() quits the thread and signals
 * finished. cancel() goes another way: it disconnects the worker and runs Worker::stop(), which
 * makes no Result.
 */
#include "guide_download.h"

#include "services/network_context.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;
constexpr int kProgressEveryMs = 200;

} // namespace

// Built on the caller's thread but run on the download thread: begin(), stop() and the reply's
// slots take turns in one event loop, so the members need no lock.
class GuideDownload::Worker : public QObject
{
    Q_OBJECT

public:
    Worker(const NetworkContext* network, QUrl url, QString target, GuideImporter::Options options)
        : m_network(network), m_url(std::move(url)), m_target(std::move(target)), m_options(std::move(options))
    {
    }

    void begin()
    {
        // Made here and not in the constructor, because a network manager belongs to the thread
        // that creates it. The importer comes before the request, so when its file can't be
        // created the fetch ends with nothing sent.
        m_manager = m_network ? m_network->createManager(this) : NetworkContext().createManager(this);
        m_importer = std::make_unique<GuideImporter>(m_target, m_options);
        if (!m_importer->error().isEmpty()) {
            end(Failure::Storage, m_importer->error());
            return;
        }
        QNetworkRequest request(m_url);
        // Asked for by us, so that Qt leaves the body as it comes (see the header).
        request.setRawHeader("Accept-Encoding", "gzip");
        request.setTransferTimeout(kStallTimeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        m_reply = m_manager->get(request);
        // With a bounded buffer, a slow importer holds back the transfer instead of letting the
        // body pile up in memory.
        m_reply->setReadBufferSize(kReadBufferBytes);
        connect(m_reply, &QNetworkReply::readyRead, this, &Worker::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &Worker::onFinished);
        m_clock.start();
    }

    // Stops what runs; the importer (and its part file) goes on this thread.
    void stop()
    {
        m_stopped = true;
        if (m_reply) {
            // Disconnected first, since abort() emits finished at once and would enter
            // onFinished() in the middle of the stop.
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_importer.reset();
    }

signals:
    void progress(qint64 bytes, qint64 programmes);
    void done(const GuideDownload::Result& result);

private:
    // The body of such an answer is not fed to the importer; onFinished() reports the status
    // instead.
    bool refused() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300;
    }

    void onReadyRead()
    {
        if (m_stopped || !m_reply || refused())
            return;
        QByteArray piece;
        while (m_reply->bytesAvailable() > 0) {
            piece.resize(qsizetype(qMin<qint64>(m_reply->bytesAvailable(), kReadBufferBytes)));
            const qint64 n = m_reply->read(piece.data(), piece.size());
            if (n <= 0)
                break;
            m_received += n;
            if (!m_importer->feed(piece.constData(), size_t(n))) {
                const QString error = m_importer->error();
                m_reply->disconnect(this);
                m_reply->abort();
                // The kind of failure is told from the importer's wording, so rewording its
                // messages changes the Failure given here and in onFinished().
                end(error.startsWith(QStringLiteral("cannot write")) ? Failure::Storage : Failure::NotGuide,
                    QStringLiteral("the answer is not a readable programme guide (%1)").arg(error));
                return;
            }
        }
        if (m_clock.elapsed() >= kProgressEveryMs) {
            m_clock.restart();
            emit progress(m_received, m_importer->programmes());
        }
    }

    void onFinished()
    {
        if (m_stopped || !m_reply)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_status = status;
        // Status 0 with an error and no bytes is NoAnswer. A 200 answer that stalls halfway passes
        // this test and becomes Cut below.
        if (status >= 300 || (status == 0 && m_reply->error() != QNetworkReply::NoError && m_received == 0)) {
            const QString why = status >= 300 ? QStringLiteral("the server refused it (HTTP %1)").arg(status)
                                              : QStringLiteral("no answer from the server (%1)").arg(errorText());
            end(status >= 300 ? Failure::Refused : Failure::NoAnswer, why);
            return;
        }
        // Takes what is still buffered. This may itself fail and call end(), which clears m_reply,
        // hence the check after it.
        onReadyRead();
        if (m_stopped)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            end(Failure::Cut, QStringLiteral("the download was cut short (%1)").arg(errorText()));
            return;
        }
        // Both numbers count bytes as sent, because Qt does not inflate the body. With 1000
        // announced and 900 received the result is Cut, and the importer never gets to finish().
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && m_received < length.toLongLong()) {
            end(Failure::Cut,
                QStringLiteral("the download was cut short (%1 of %2 bytes)").arg(m_received).arg(length.toLongLong()));
            return;
        }
        if (!m_importer->finish()) {
            const QString error = m_importer->error();
            // A compressed body that ends early is a cut download, not a bad guide.
            const bool cut = error.contains(QStringLiteral("cut short")) || error.contains(QStringLiteral("no element found"))
                             || error.contains(QStringLiteral("unclosed token"))
                             || error.contains(QStringLiteral("Premature end"));
            end(error.startsWith(QStringLiteral("cannot")) ? Failure::Storage : (cut ? Failure::Cut : Failure::NotGuide),
                QStringLiteral("the answer is not a complete programme guide (%1)").arg(error));
            return;
        }
        end(Failure::None, QString());
    }

    QString errorText() const
    {
        // Qt's texts name the address, which holds the credentials: the code is enough.
        const QMetaEnum e = QMetaEnum::fromType<QNetworkReply::NetworkError>();
        return QString::fromLatin1(e.valueToKey(m_reply->error()));
    }

    void end(Failure failure, const QString& error)
    {
        Result result;
        result.ok = failure == Failure::None;
        result.failure = failure;
        result.error = error;
        result.httpStatus = m_status;
        result.bytes = m_received;
        // Read before stop() destroys the importer. An unfinished importer removes its part file
        // then; a finished one leaves the new guide in place.
        if (m_importer) {
            result.channels = m_importer->channels();
            result.programmes = m_importer->programmes();
        }
        stop();
        emit done(result);
    }

    const NetworkContext* m_network;
    QUrl m_url;
    QString m_target;
    GuideImporter::Options m_options;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<GuideImporter> m_importer;
    QElapsedTimer m_clock;
    qint64 m_received = 0;
    int m_status = 0;
    bool m_stopped = false;
};

GuideDownload::GuideDownload(const NetworkContext* network, QUrl url, QString target, GuideImporter::Options options,
                             QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<GuideDownload::Result>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("guide import"));
    // Given no parent, because Qt does not move an object that has one to another thread.
    m_worker = new Worker(network, std::move(url), std::move(target), std::move(options));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &Worker::progress, this, &GuideDownload::progress);
    connect(m_worker, &Worker::done, this, &GuideDownload::onWorkerDone);
}

GuideDownload::~GuideDownload()
{
    cancel();
    if (!m_started)
        delete m_worker; // never moved on: no thread to take it
    m_thread->quit();
    m_thread->wait(); // the worker goes with the thread's end
}

void GuideDownload::start()
{
    if (m_running || !m_worker)
        return;
    m_running = true;
    m_started = true;
    m_thread->start(QThread::LowPriority);
    QMetaObject::invokeMethod(m_worker, &Worker::begin, Qt::QueuedConnection);
}

void GuideDownload::cancel()
{
    if (!m_worker)
        return;
    m_worker->disconnect(this);
    // Blocks until the worker is back in its event loop, so a cancel during the importer's
    // finish() waits for the indexes to be built. Without the isRunning() check, cancelling a
    // fetch that was never started would wait for ever.
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(m_worker, &Worker::stop, Qt::BlockingQueuedConnection);
    m_running = false;
}

void GuideDownload::onWorkerDone(const GuideDownload::Result& result)
{
    // Settled before the emit, so a slot on finished that calls isRunning() or cancel() meets an
    // ended fetch. With m_worker null, a later start() returns at once.
    m_running = false;
    m_worker = nullptr; // it goes with the thread's end
    m_thread->quit();
    emit finished(result);
}

#include "guide_download.moc"
