#pragma once

#include "models/m3u_reader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>

class NetworkContext;
class QNetworkAccessManager;

// Fetches one M3U list and keeps its raw bytes in the cache folder, so that a start reads the
// list from disk and needs no download.
//
// The address is an http(s) address (sent with the program's User-Agent; gzip bodies, as a
// Content-Encoding or as a .gz file, are inflated; at most kMaxBytes) or a local file
// (file:// or a path). Reading the bytes into records runs on the background pool; the cache
// file is written beside the old one and renamed over it. The address is never logged whole
// (it often carries the user name and password).
//
// UI thread only; the context must outlive the loader.
class M3uLoader
{
public:
    static constexpr qint64 kMaxBytes = 200LL * 1024 * 1024;

    struct Outcome
    {
        // Set when a whole list was read (error None and not cut).
        std::shared_ptr<const M3uPlaylist> playlist;
        M3uReadResult::Error error = M3uReadResult::Error::None;
        // "network", "tooLarge", "html", "json", "empty", "truncated", "noCache"; empty on success.
        QString failure;
        QString reason; // a short technical reason, no address in it
        int duplicates = 0;
        bool ok() const { return playlist != nullptr; }
    };

    // cacheFile: where the raw list is kept (its folder is made when missing).
    M3uLoader(QUrl address, QString cacheFile, const NetworkContext* network = nullptr);
    ~M3uLoader();

    const QUrl& address() const { return m_address; }
    const QString& cacheFile() const { return m_cacheFile; }
    // When the cached list was fetched; invalid when there is none.
    QDateTime cachedAt() const;

    // The cached list read into records; failure "noCache" when there is none.
    QCoro::Task<Outcome> readCache();
    // Fetches the list, reads it, and only when it read whole replaces the cached file.
    QCoro::Task<Outcome> fetch();

    // The address for logs: scheme, host and port only.
    static QString loggable(const QUrl& address);

private:
    QCoro::Task<QByteArray> download(QString* failure, QString* reason);

    QUrl m_address;
    QString m_cacheFile;
    const NetworkContext* m_network;
    std::unique_ptr<NetworkContext> m_ownNetwork;
    QNetworkAccessManager* m_manager = nullptr;
};
