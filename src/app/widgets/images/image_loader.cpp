/*
 * Loads images by address and shares them between widgets. request() checks the memory cache, the
 * failures and the pending requests, then queues the transfer to the Fetcher on its own thread;
 * the bytes are decoded on a pool thread, and a queued delivered() stores the outcome and emits
 * ready(). The loader's containers are touched only by its own methods on the UI thread, never by
 * the workers, so they have no lock. Each transfer has an id that tells a late result from the
 * current one.
 */
#include "widgets/images/image_loader.h"

#include "services/background_pool.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

Q_LOGGING_CATEGORY(lcImages, "corvel.images")

namespace {

constexpr int kMemoryKiB = 96 * 1024;     // decoded images kept in memory
constexpr qint64 kDiskBytes = 256LL << 20; // encoded images kept on disk
constexpr int kTimeoutMs = 20'000;

// Returns a null image for anything refused or unreadable, which delivered() records as a failure.
// The size is read from the header first, so an oversized picture is turned away before its pixels
// are decoded.
QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is taken in 64 bits, since two large int sides could overflow an int.
    if (size.isValid() && qint64(size.width()) * size.height() > ImageLoader::kMaxPixels) {
        qCWarning(lcImages, "Image refused: it claims %d x %d pixels", size.width(), size.height());
        return QImage();
    }
    // Whatever a format claims, decoding never takes more than this.
    reader.setAllocationLimit(int((ImageLoader::kMaxPixels * 4) >> 20));
    // Only shrinks: 1920 x 1080 becomes 512 x 288, smaller images keep their size. The box is
    // square, so a quarter turn applied by the auto transform still fits.
    if (size.isValid() && (size.width() > ImageLoader::kMaxSide || size.height() > ImageLoader::kMaxSide))
        reader.setScaledSize(size.scaled(ImageLoader::kMaxSide, ImageLoader::kMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Formats QPainter draws without converting, so that work is done here and not during
    // painting.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

// The network side: the access manager and its disk cache, on the loader's thread. Decoded
// images go back to the loader through queued calls.
class ImageLoader::Fetcher : public QObject
{
public:
    Fetcher(ImageLoader* loader, QThreadPool* pool) : m_loader(loader), m_pool(pool) {}

    // On the loader's thread, before anything else.
    void start(const QString& cacheDir, const NetworkContext* network)
    {
        lowerCurrentThreadPriority();
        // Made here and not in the constructor, which runs before moveToThread(): a network
        // manager must be used on the thread it belongs to.
        m_network = network->createManager(this);
        // Without a usable directory the loader still works, just without a disk cache.
        if (!cacheDir.isEmpty() && QDir().mkpath(cacheDir)) {
            auto* disk = new QNetworkDiskCache(m_network);
            disk->setCacheDirectory(cacheDir);
            disk->setMaximumCacheSize(kDiskBytes);
            m_network->setCache(disk);
        }
    }

    void fetch(quint64 id, const QString& url)
    {
        QNetworkRequest request{QUrl(url)};
        // An image on disk is used even when it is out of date; the network is asked only when
        // there is none.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        QNetworkReply* reply = m_network->get(request);
        m_replies.insert(id, reply);
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            // The total is -1 when the server does not announce a length, so the bytes received
            // are checked as well.
            if (received > ImageLoader::kMaxFileBytes || total > ImageLoader::kMaxFileBytes) {
                qCWarning(lcImages, "Image refused: larger than %lld MB", ImageLoader::kMaxFileBytes >> 20);
                // More progress may be signalled before the queued abort runs; disconnecting first
                // keeps this to one warning and one abort.
                disconnect(reply, &QNetworkReply::downloadProgress, this, nullptr);
                // Finishes with an error (the placeholder stays); not from inside the reply's signal.
                QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, id, url, reply] { onFinished(id, url, reply); });
    }

    // Aborts every transfer and deletes the network objects, on the loader's thread.
    void stop()
    {
        for (const QPointer<QNetworkReply>& reply : std::as_const(m_replies)) {
            if (!reply)
                continue;
            // abort() emits finished() at once. Without the disconnect, onFinished() would run
            // inside this loop and remove entries from the hash being walked.
            reply->disconnect(this);
            reply->abort();
        }
        m_replies.clear();
        delete m_network;
        m_network = nullptr;
    }

    void cancel(quint64 id)
    {
        // Finds nothing when the transfer has already finished; its image may then be in decoding
        // and is dropped by delivered(). The matching fetch() was queued earlier, so it has always
        // run by now.
        QNetworkReply* reply = m_replies.take(id);
        if (!reply)
            return;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

private:
    void onFinished(quint64 id, const QString& url, QNetworkReply* reply)
    {
        reply->deleteLater();
        if (m_replies.value(id) != reply)
            return;
        m_replies.remove(id);
        // A missing status reads as 0 and passes if the reply has no error; otherwise only 200 to
        // 299 counts as success.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300))) {
            deliver(id, url, QImage());
            return;
        }
        // Read out here so the pool job works on its own bytes and never touches the reply, which
        // belongs to this thread.
        const QByteArray bytes = reply->readAll();
        QPointer<ImageLoader> loader = m_loader;
        m_pool->start([loader, id, url, bytes] {
            lowerCurrentThreadPriority();
            const QImage image = decode(bytes);
            // The loader waits for the pool before it goes, so the queued call finds it.
            QMetaObject::invokeMethod(
                loader, [loader, id, url, image] { if (loader) loader->delivered(id, url, image); },
                Qt::QueuedConnection);
        });
    }

    // The short way back for failed transfers: there is nothing to decode, so the pool is skipped.
    void deliver(quint64 id, const QString& url, const QImage& image)
    {
        QPointer<ImageLoader> loader = m_loader;
        QMetaObject::invokeMethod(
            loader, [loader, id, url, image] { if (loader) loader->delivered(id, url, image); },
            Qt::QueuedConnection);
    }

    ImageLoader* m_loader = nullptr;
    QThreadPool* m_pool = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QHash<quint64, QPointer<QNetworkReply>> m_replies;
};

namespace {

QPointer<ImageLoader>& programLoader()
{
    static QPointer<ImageLoader> loader;
    return loader;
}

QString programCacheDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!dir.isEmpty())
        dir += QStringLiteral("/images");
    return dir;
}

} // namespace

ImageLoader* ImageLoader::instance()
{
    install(nullptr);
    return programLoader();
}

void ImageLoader::install(const NetworkContext* network)
{
    QPointer<ImageLoader>& loader = programLoader();
    if (!loader)
        loader = new ImageLoader(programCacheDir(), network, QCoreApplication::instance());
}

ImageLoader::ImageLoader(const QString& cacheDir, const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_pool(new QThreadPool(this))
{
    // Leaves one core free where possible: 2 cores give 1 thread, 4 give 3, and 16 are capped at
    // 4.
    m_pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 4));
    m_memory.setMaxCost(kMemoryKiB);
    m_thread->setObjectName(QStringLiteral("imageLoader"));
    m_fetcher = new Fetcher(this, m_pool);
    m_fetcher->moveToThread(m_thread);
    m_thread->start();
    Fetcher* fetcher = m_fetcher;
    const NetworkContext* context = network ? network : &m_ownNetwork;
    // Queued before any fetch or stop, and calls to one object run in order, so the manager exists
    // when they need it.
    QMetaObject::invokeMethod(m_fetcher, [fetcher, cacheDir, context] { fetcher->start(cacheDir, context); },
                              Qt::QueuedConnection);
}

ImageLoader::~ImageLoader()
{
    // The network objects go on their own thread while its event loop still runs (the loader
    // may go as late as the application object), their transfers aborted first.
    Fetcher* fetcher = m_fetcher;
    QMetaObject::invokeMethod(m_fetcher, [fetcher] { fetcher->stop(); }, Qt::BlockingQueuedConnection);
    // Pool jobs are started only from the fetcher's thread, so once it has ended no new ones can
    // appear and waitForDone() is final. The fetcher is deleted last, when no thread runs its
    // code.
    m_thread->quit();
    m_thread->wait();
    m_pool->waitForDone();
    delete m_fetcher;
}

QImage ImageLoader::cached(const QString& url) const
{
    // The lookup also marks the image as recently used, which delays its eviction. The copy shares
    // the pixels and stays valid after the entry is evicted.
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
    // No ready() follows in these cases, so a caller looks at cached() and failed() itself.
    if (url.isEmpty() || m_failed.contains(url) || m_memory.contains(url))
        return;
    auto it = m_pending.find(url);
    if (it != m_pending.end()) {
        // Owners form a set: asking twice counts once, and a single release() lets go.
        it->owners.insert(owner);
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_failed.insert(url);
        // Emitted before request() returns, so the caller's slot runs inside its own call.
        emit ready(url);
        return;
    }
    Pending pending;
    pending.id = ++m_lastId;
    pending.owners.insert(owner);
    m_pending.insert(url, pending);
    Fetcher* fetcher = m_fetcher;
    const quint64 id = pending.id;
    QMetaObject::invokeMethod(m_fetcher, [fetcher, id, url] { fetcher->fetch(id, url); }, Qt::QueuedConnection);
}

void ImageLoader::release(const QString& url, const void* owner)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return;
    it->owners.remove(owner);
    if (!it->owners.isEmpty())
        return;
    const quint64 id = it->id;
    m_pending.erase(it);
    // An image already on its way back is dropped as stale when it arrives.
    Fetcher* fetcher = m_fetcher;
    QMetaObject::invokeMethod(m_fetcher, [fetcher, id] { fetcher->cancel(id); }, Qt::QueuedConnection);
}

void ImageLoader::releaseAll(const void* owner)
{
    // A copy of the keys, because release() may erase entries from m_pending during the loop.
    const QStringList urls = m_pending.keys();
    for (const QString& url : urls)
        release(url, owner);
}

void ImageLoader::delivered(quint64 id, const QString& url, const QImage& image)
{
    auto it = m_pending.find(url);
    // If an address is requested as id 7, released and requested again as id 8, a late result of 7
    // is ignored and 8 is still awaited.
    if (it == m_pending.end() || it->id != id)
        return;
    // Removed before ready() is emitted, so slots no longer see the address as pending.
    m_pending.erase(it);
    if (image.isNull()) {
        m_failed.insert(url);
    } else {
        // Cost in KiB, the unit of kMemoryKiB: 512 x 512 at 4 bytes a pixel costs 1024, so 96 such
        // images fit. Tiny images count as 1, not 0.
        const int cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
        m_memory.insert(url, new QImage(image), cost);
    }
    emit ready(url);
}
