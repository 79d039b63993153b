#pragma once

#include "m3u_loader.h"
#include "m3u_source_notifier.h"
#include "models/m3u_playlist.h"
#include "models/stream_headers.h"
#include "services/catalog_source.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <chrono>
#include <memory>

class NetworkContext;

// The catalogue of one M3U playlist: its channels, movies and series by the list's groups,
// their addresses, catch-up addresses and request headers.
//
// The first catalogue call reads the cached list (or fetches it when there is none); a list
// older than maxAge is fetched again after that. A refresh replaces the catalogue only when
// the new list read whole; otherwise the previous one stays and refreshFailed says why.
// Entries with no group are in one category of their own (id "none", named by the
// "uncategorised" text). Ids are derived from the entries' addresses and titles and groups'
// names, so favourites and hidden categories survive a refresh.
//
// The loads run on a state the source shares with them, never on the source itself: the
// account store replaces the source on every change of playlist, also while a load runs.
// UI thread only. The network context must outlive the source.
class M3uSource : public QObject, public CatalogSource
{
    Q_OBJECT
public:
    M3uSource(QString playlistId, QUrl address, QString cacheFile, const NetworkContext* network = nullptr,
              std::chrono::hours maxAge = std::chrono::hours(24), QObject* parent = nullptr);
    ~M3uSource() override;

    QString sourceId() const override;

    QCoro::Task<QList<Category>> liveCategories() override;
    QCoro::Task<QList<Category>> vodCategories() override;
    QCoro::Task<QList<Category>> seriesCategories() override;
    QCoro::Task<QList<LiveStream>> liveStreams(std::optional<QString> categoryId = std::nullopt) override;
    QCoro::Task<QList<VodStream>> vodStreams(std::optional<QString> categoryId = std::nullopt) override;
    QCoro::Task<QList<Series>> series(std::optional<QString> categoryId = std::nullopt) override;
    QCoro::Task<SeriesInfo> seriesInfo(QString seriesId) override;
    QCoro::Task<VodInfo> vodInfo(QString vodId) override;
    // The stored guide gives now and next for M3U channels.
    QCoro::Task<QList<EpgEntry>> shortEpg(QString streamId, int limit) override;

    QString resolve(const StreamRef& ref) const override;
    QCoro::Task<QString> resolveArchive(StreamRef ref) override;

    // The request headers the entry asks for (empty for another source's reference).
    StreamHeaders requestHeaders(const StreamRef& ref) const override;
    // The guide addresses the list names (x-tvg-url / url-tvg), first one first.
    QStringList guideAddresses() const;
    QString guideAddress() const override;
    // Per category of a section ("live", "movie", "series"), how many items it lists: an entry
    // in several groups is in each of them, but its record names only the first.
    QHash<QString, qsizetype> categorySizes(const QString& section) const override;
    // The entry's tvg-shift, else the list's.
    int guideShiftMinutes(const QString& streamId) const override;

    // Reads the cached list or fetches it (once; later calls wait for the first).
    QCoro::Task<bool> ensureLoaded();
    // Fetches the list again; true when the new one replaced the catalogue.
    QCoro::Task<bool> refresh();
    // The interface language the category of entries without a group is named in ("ar", "en");
    // takes effect at the next load.
    void setLanguage(const QString& language);
    bool isLoaded() const;
    // Why the last fetch failed ("network", "html", "json", "empty", "truncated", "tooLarge"),
    // empty after a fetch that worked.
    QString lastFailure() const;
    // When the list shown was fetched; invalid before one was read.
    QDateTime fetchedAt() const;
    // The number of entries of the list shown.
    qsizetype entryCount() const;

    // Everything the catalogue calls read, made from one playlist (on the background pool).
    struct Catalogue;

Q_SIGNALS:
    void catalogueChanged();
    void refreshFailed(const QString& failure);
    // The first load, and each refresh, has ended (whatever the outcome).
    void loadFinished();
    void refreshFinished();

private:
    struct State;
    static QCoro::Task<bool> loadFirst(std::shared_ptr<State> s);
    static QCoro::Task<bool> ensureLoadedOf(std::shared_ptr<State> s);
    static QCoro::Task<bool> refreshOf(std::shared_ptr<State> s);
    static void adopt(const std::shared_ptr<State>& s, std::shared_ptr<const M3uPlaylist> playlist,
                      std::shared_ptr<const Catalogue> catalogue);
    const M3uEntry* entryOf(const StreamRef& ref) const;

    std::shared_ptr<State> m_state;
};

// Builds the catalogue records of a playlist (exposed for the benchmark and tests).
std::shared_ptr<const M3uSource::Catalogue> buildM3uCatalogue(const M3uPlaylist& playlist,
                                                             const QString& uncategorisedName);
