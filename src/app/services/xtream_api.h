#pragma once

#include "models/account.h"
#include "models/category.h"
#include "models/epg_entry.h"
#include "models/live_stream.h"
#include "models/series.h"
#include "models/server_info.h"
#include "services/archive_address.h"
#include "models/series_info.h"
#include "models/user_info.h"
#include "models/vod_info.h"
#include "models/vod_stream.h"
#include "services/catalog_source.h"
#include "services/failover_transport.h"
#include "services/xtream_exception.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NetworkContext;

// How long one attempt of the failover may take, by kind of request and candidate, and the
// largest answer taken. The defaults are the product's; tests shorten them.
struct XtreamTimeouts
{
    // The largest catalogue seen (150,000 movies) answers in about 60 MB; an answer larger
    // than this is cut off and refused ("connectionError") before it can exhaust memory.
    static constexpr qint64 kMaxAnswerBytes = qint64(512) << 20;

    std::chrono::milliseconds alone{25'000};      // the only candidate, short request
    std::chrono::milliseconds first{20'000};      // first of several candidates, short
    std::chrono::milliseconds later{12'000};      // every later candidate, short
    std::chrono::milliseconds longAlone{180'000}; // the only candidate, list request
    std::chrono::milliseconds longFirst{180'000}; // first of several candidates, list
    std::chrono::milliseconds longLater{120'000}; // every later candidate, list
    qint64 maxAnswerBytes = kMaxAnswerBytes;
};

// The client of one playlist's Xtream Codes server: sign-in, catalogue lists, details, the
// short programme guide and stream addresses, with failover over the playlist's servers.
//
// Threading: UI thread only (one event loop). Bodies are read as they arrive; those of
// 256 KiB and more are joined and decoded on backgroundPool() and handed back. Failures
// reach callers as XtreamException through the returned tasks.
//
// Ownership and lifetime: one connection pool per client (from the network context, a context
// of its own when none is given), kept as long as the client or any of its requests; the
// failover runs on FailoverTransport. Destroying the client cancels what is still pending: every task still
// waiting ends (on a later turn of the event loop) with XtreamException "connectionError"
// (shortEpg with an empty list, probe with nothing), and onSwitch is never called again.
// Holders that compare clients by identity keep it in a std::shared_ptr.
class XtreamApi : public CatalogSource
{
public:
    using SwitchCallback = std::function<void(const Account&)>;

    explicit XtreamApi(Account account, SwitchCallback onSwitch = {}, XtreamTimeouts timeouts = {},
                       const NetworkContext* network = nullptr);
    ~XtreamApi() override;
    XtreamApi(const XtreamApi&) = delete;
    XtreamApi& operator=(const XtreamApi&) = delete;

    // The playlist as the client knows it now; a failover replaces its server (and primary).
    Account account() const;

    // Signs in: no action, the home server tried first, short time-outs. Accepted when the
    // answer's "user_info" is an object whose "auth" is not "0"; otherwise "invalidLogin".
    QCoro::Task<UserInfo> authenticate();

    // Catalogue lists (long time-outs), cached per address until clearCache(): concurrent
    // identical requests share one request; a failure is not cached.
    QCoro::Task<QList<Category>> liveCategories() override;
    QCoro::Task<QList<Category>> vodCategories() override;
    QCoro::Task<QList<Category>> seriesCategories() override;
    QCoro::Task<QList<LiveStream>> liveStreams(std::optional<QString> categoryId = std::nullopt) override;
    QCoro::Task<QList<VodStream>> vodStreams(std::optional<QString> categoryId = std::nullopt) override;
    QCoro::Task<QList<Series>> series(std::optional<QString> categoryId = std::nullopt) override;

    // Details (short time-outs), cached like the lists.
    QCoro::Task<SeriesInfo> seriesInfo(QString seriesId) override;
    QCoro::Task<VodInfo> vodInfo(QString vodId) override;

    // The programmes of a channel that have not ended yet, by start; never fails (empty list).
    QCoro::Task<QList<EpgEntry>> shortEpg(QString streamId, int limit) override;

    // A channel's listing with its past programmes ("get_simple_data_table"), by start.
    QCoro::Task<QList<GuideProgramme>> archiveProgrammes(QString streamId) override;

    // The catch-up address of an archive reference, in the form that answers: the remembered
    // one first (the path form when none is), then the other, each checked by its first bytes
    // (HTTP success and MPEG-TS or an M3U playlist). The working form is remembered and told
    // to the form listener. "archiveUnavailable" when neither answers with media. The server's
    // clock comes from the last sign-in; without one, this signs in first (its failure leaves
    // the clock at UTC).
    QCoro::Task<QString> resolveArchive(StreamRef ref) override;

    // The catch-up address form that worked last on this playlist (absent: not known yet),
    // and who is told when it changes (the account store keeps it with the playlist).
    std::optional<ArchiveForm> archiveForm() const;
    void setArchiveForm(std::optional<ArchiveForm> form);
    void setArchiveFormListener(std::function<void(ArchiveForm)> listener);
    // The server's clock as the last sign-in gave it (or as set).
    std::optional<ServerInfo> serverInfo() const;
    void setServerInfo(ServerInfo server);

    // The archive address of a reference in one form, on the server in use.
    QString archiveUrl(const StreamRef& ref, ArchiveForm form) const;

    // When the playlist has backups: one sign-in request whose only effect is the failover
    // (a dead server in use moves the playlist to a backup that answers). Never fails.
    QCoro::Task<> probe();

    // An address formed on one of the playlist's other servers, moved onto the server in use;
    // any other address unchanged.
    QString rebase(const QString& url) const;

    void clearCache() override;

    // The playlist's account id.
    QString sourceId() const override;
    // A reference of this playlist's streams as liveUrl, movieUrl or episodeUrl forms it.
    QString resolve(const StreamRef& ref) const override;
    // xmltv.php with the playlist's credentials, on the server in use.
    QString guideAddress() const override;

    // Stream addresses on the server in use. Username and password go in as they are.
    QString liveUrl(const QString& streamId, const QString& format) const;
    QString movieUrl(const QString& streamId, const QString& ext) const;
    QString episodeUrl(const QString& episodeId, const QString& ext) const;

private:
    friend class TestXtreamApi;
    struct Shared;
    struct CacheEntry;
    // Turns the body bytes into the result; runs on the calling or a worker thread. Absent:
    // the body is parsed into a Json value.
    using Transform = std::function<std::any(QByteArray)>;
    struct FetchOptions
    {
        bool homeFirst = false;
        bool longTimeouts = false;
        Transform transform;
    };

    // The request address of an action on the server in use (no action when empty).
    QUrl uri(const QString& action, const QList<std::pair<QString, QString>>& extra = {}) const;

    // Requests run on the shared state, never on this object, so that they outlive it safely.
    static QCoro::Task<std::any> fetchWithRetry(std::shared_ptr<Shared> s, QUrl url, FetchOptions options);
    // Whether an answer of the failover is the one: decodes it into result. Throws
    // "invalidLogin" (which ends the failover) on 401 and 403.
    static QCoro::Task<bool> accept(std::shared_ptr<Shared> s, Transform transform, std::shared_ptr<std::any> result,
                                    FailoverTransport::Answer answer);
    static void switchTo(const std::shared_ptr<Shared>& s, const QString& server);
    static QCoro::Task<std::any> fetchCached(std::shared_ptr<Shared> s, QString key, QUrl url, FetchOptions options);
    template <typename T>
    static QCoro::Task<QList<T>> getList(std::shared_ptr<Shared> s, QUrl url);
    static QCoro::Task<Json> getJson(std::shared_ptr<Shared> s, QUrl url);
    static QCoro::Task<> runEntry(std::shared_ptr<Shared> s, std::shared_ptr<CacheEntry> entry, QString key,
                              QUrl url, FetchOptions options);
    static QCoro::Task<UserInfo> authenticateAt(std::shared_ptr<Shared> s, QUrl url);
    static QCoro::Task<QList<EpgEntry>> fetchShortEpg(std::shared_ptr<Shared> s, QUrl url);
    static QCoro::Task<> probeServer(std::shared_ptr<Shared> s, QUrl url);
    static QCoro::Task<QString> findArchiveForm(std::shared_ptr<Shared> s, StreamRef ref, QUrl signIn);
    static QCoro::Task<QList<GuideProgramme>> fetchArchiveProgrammes(std::shared_ptr<Shared> s, QString streamId,
                                                                     QUrl url);

    std::shared_ptr<Shared> m_shared;
};
