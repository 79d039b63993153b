#pragma once

#include "services/network_context.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QThread;
class QThreadPool;

// The one image loader of the program (posters, logos, backdrops): HTTP through a
// QNetworkDiskCache on disk, decoding on a thread pool, the decoded images in an in-memory
// LRU. Requests for the same address are merged; each request has owners (a view, a tile)
// and is cancelled when the last owner lets go, e.g. when a tile scrolls out of sight.
//
// The transfers and the disk cache run on a thread of the loader's own: the cache opens,
// writes and renames a file per image and, on its first store, reads the dates of every
// file it holds, none of which the UI thread should wait for.
//
// Its connection pool comes from the network context, which must outlive the loader's start
// (a context of its own when none is given). The interface is UI thread only; ready() is
// emitted on the UI thread.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    // The program's loader; its disk cache lives under the XDG cache dir ("images"). Made on
    // first use (over a network context of its own unless install() came first).
    static ImageLoader* instance();
    // Makes the program's loader over this network context; does nothing once it is made.
    static void install(const NetworkContext* network);

    // A loader with its disk cache in cacheDir (empty: no disk cache).
    explicit ImageLoader(const QString& cacheDir, const NetworkContext* network = nullptr, QObject* parent = nullptr);
    ~ImageLoader() override;

    // The decoded image of an address, or a null image when it is not in memory.
    QImage cached(const QString& url) const;
    // Whether the address failed to load (not found, not an image, no connection).
    bool failed(const QString& url) const;
    bool isPending(const QString& url) const { return m_pending.contains(url); }
    int pendingCount() const { return int(m_pending.size()); }

    // Asks for the image on behalf of owner. Nothing happens when it is already in memory or
    // already failed; a request in flight just gains the owner.
    void request(const QString& url, const void* owner);
    // The owner no longer needs the image; the request stops when no owner is left.
    void release(const QString& url, const void* owner);
    // Releases every request of the owner.
    void releaseAll(const void* owner);
    // Forgets that the address failed: the next request asks for it again.
    void forgetFailure(const QString& url) { m_failed.remove(url); }

    // Largest side of a decoded image (decoding scales down to it).
    static constexpr int kMaxSide = 512;
    // Images are refused (the placeholder stays) when their file is larger than this (posters
    // and logos weigh well under 2 MB) or when they claim more pixels than this (a 16:9 8K
    // still is 33 megapixels), before anything is decoded.
    static constexpr qint64 kMaxFileBytes = qint64(16) << 20;
    static constexpr qint64 kMaxPixels = qint64(64) << 20;

signals:
    // The image of url is now in memory, or its loading failed (see failed()).
    void ready(const QString& url);

private:
    class Fetcher;
    struct Pending
    {
        quint64 id = 0; // of the transfer; results of another one are stale
        QSet<const void*> owners;
    };

    // A transfer's outcome, on the UI thread: the image, or a null one on failure.
    void delivered(quint64 id, const QString& url, const QImage& image);

    NetworkContext m_ownNetwork;
    QThread* m_thread = nullptr;
    Fetcher* m_fetcher = nullptr; // lives on m_thread
    QThreadPool* m_pool = nullptr;
    quint64 m_lastId = 0;
    QCache<QString, QImage> m_memory;
    QSet<QString> m_failed;
    QHash<QString, Pending> m_pending;
};
