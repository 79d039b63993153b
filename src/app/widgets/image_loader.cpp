/*
 * Downloads images by URL, decodes them on worker threads and keeps the results in memory. A
 * request moves through m_pending: first with a network reply, then with its decoding flag set,
 * and ends in m_memory or m_failed, after which ready is emitted for either outcome. Owners are
 * tokens that keep a transfer alive; it is aborted when the last one releases it before decoding
 * starts. The bookkeeping stays on the loader's own thread, with just decode running in the pool.
 */
#include "widgets/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kMemoryKiB = 96 * 1024;     // decoded images kept in memory
constexpr qint64 kDiskBytes = 256LL << 20; // encoded images kept on disk
constexpr int kTimeoutMs = 20'000;

QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The scaled size is set before reading so that a capable format can decode straight to the
    // smaller size; the aspect ratio is kept.
    if (size.isValid() && (size.width() > ImageLoader::kMaxSide || size.height() > ImageLoader::kMaxSide))
        reader.setScaledSize(size.scaled(ImageLoader::kMaxSide, ImageLoader::kMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // QPainter draws these formats fastest, and converting here keeps that work off the loader's
    // thread.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

ImageLoader* ImageLoader::instance()
{
    // The QPointer turns null when the application object deletes the loader, so a later call does
    // not return a dangling pointer.
    static QPointer<ImageLoader> loader;
    if (!loader) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!dir.isEmpty())
            dir += QStringLiteral("/images");
        loader = new ImageLoader(dir, QCoreApplication::instance());
    }
    return loader;
}

ImageLoader::ImageLoader(const QString& cacheDir, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_pool(new QThreadPool(this))
{
    // One core is left free where possible: 8 ideal threads give 4 workers, 2 give 1.
    m_pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 4));
    m_memory.setMaxCost(kMemoryKiB);
    if (!cacheDir.isEmpty() && QDir().mkpath(cacheDir)) {
        auto* disk = new QNetworkDiskCache(m_network);
        disk->setCacheDirectory(cacheDir);
        disk->setMaximumCacheSize(kDiskBytes);
        m_network->setCache(disk);
    }
}

ImageLoader::~ImageLoader()
{
    for (auto& pending : m_pending) {
        if (pending.reply)
            pending.reply->abort();
    }
    m_pool->waitForDone();
}

QImage ImageLoader::cached(const QString& url) const
{
    if (const QImage* image = m_memory.object(url))
        return *image;
    return QImage();
}

bool ImageLoader::failed(const QString& url) const
{
    return m_failed.contains(url);
}

void ImageLoader::request(const QString& url, const void* owner)
{
    // No ready signal follows for a known URL, so callers have to look at cached or failed
    // themselves.
    if (url.isEmpty() || m_failed.contains(url) || m_memory.contains(url))
        return;
    auto it = m_pending.find(url);
    if (it != m_pending.end()) {
        it->owners.insert(owner);
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_failed.insert(url);
        emit ready(url);
        return;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("CorvelPlayer/1.0"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    Pending pending;
    pending.reply = reply;
    pending.owners.insert(owner);
    m_pending.insert(url, pending);
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { _finished(url, reply); });
}

void ImageLoader::release(const QString& url, const void* owner)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return;
    it->owners.remove(owner);
    if (!it->owners.isEmpty() || it->decoding)
        return;
    QPointer<QNetworkReply> reply = it->reply;
    m_pending.erase(it);
    if (reply) {
        // abort emits finished, so the link is cut first to keep _finished out of this call.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ImageLoader::releaseAll(const void* owner)
{
    // Works on a copy of the keys since release erases entries.
    const QStringList urls = m_pending.keys();
    for (const QString& url : urls)
        release(url, owner);
}

void ImageLoader::_finished(const QString& url, QNetworkReply* reply)
{
    reply->deleteLater();
    auto it = m_pending.find(url);
    // A reply whose entry has gone or been replaced is ignored.
    if (it == m_pending.end() || it->reply != reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means the reply carries no HTTP status, which is accepted when there is no
    // error.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300))) {
        m_pending.erase(it);
        m_failed.insert(url);
        emit ready(url);
        return;
    }
    // From here release no longer drops the entry, so the decoded image is stored even if nobody
    // waits for it.
    it->decoding = true;
    const QByteArray bytes = reply->readAll();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, url, watcher] {
        watcher->deleteLater();
        _decoded(url, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_pool, decode, bytes));
}

void ImageLoader::_decoded(const QString& url, const QImage& image)
{
    m_pending.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
    } else {
        // Cost is in KiB to match the cache limit, and at least 1 for tiny images: 1000 x 1000
        // pixels at 4 bytes cost 3906.
        const int cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
        m_memory.insert(url, new QImage(image), cost);
    }
    emit ready(url);
}
