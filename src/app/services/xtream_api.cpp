/*
 * Queries an IPTV account's servers through player_api.php, builds stream and catch-up addresses,
 * and moves the account to another of its servers when the current one gives no usable answer. API
 * queries run through fetchWithRetry(), which passes the candidate servers to the transport while
 * accept() judges and decodes each answer. Lists and details first go through a cache that merges
 * identical requests. Account, cache, server clock and catch-up form live in Shared, which the
 * request coroutines hold themselves, so they can finish after the XtreamApi object is gone.
 */
#include "services/xtream_api.h"

#include "models/json.h"
#include "models/list_decoder.h"
#include "services/background_pool.h"
#include "services/failover_transport.h"
#include "services/network_context.h"
#include "models/archive_listing.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <coroutine>
#include <vector>

Q_LOGGING_CATEGORY(lcXtream, "corvel.xtream")

namespace {

// Bodies of this size and more are decoded on a worker thread.
constexpr qsizetype kBackgroundDecodeBytes = 262'144;
// The most of a body the reply buffers before the UI thread reads it.
constexpr qint64 kReadPieceBytes = 262'144;

// A query value encoded as in an HTML form: UTF-8, percent-encoding, a blank as "+".
QByteArray formEncode(const QString& value)
{
    // Only a blank can become "%20": a "%" of the input is itself encoded as "%25".
    return value.toUtf8().toPercentEncoding().replace("%20", "+");
}

// The same address on another server: the server's scheme, host and port with the address's
// path and query.
QUrl withServer(const QUrl& url, const QString& server)
{
    QByteArray text = server.toUtf8() + url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        text += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return QUrl::fromEncoded(text);
}

// The unit handed to the decoder: the raw body, in the pieces it arrived in, and the
// optional transform.
struct DecodeJob
{
    QList<QByteArray> pieces;
    // Turns the body into typed records; when empty, the body is parsed as JSON.
    std::function<std::any(QByteArray)> transform;
};

// The pieces as one array; a single piece is taken as it is.
QByteArray joined(QList<QByteArray> pieces)
{
    if (pieces.size() == 1)
        return std::move(pieces.first());
    // Sized beforehand so that a large body is copied once and not again at each growth.
    qsizetype total = 0;
    for (const QByteArray& piece : std::as_const(pieces))
        total += piece.size();
    QByteArray body;
    body.reserve(total);
    for (const QByteArray& piece : std::as_const(pieces))
        body.append(piece);
    return body;
}

// Carries a failure as a flag, so that a refused body is an ordinary result whether it was decoded
// in place or on a worker thread. The value holds a Json or whatever the transform returned.
struct DecodeOutcome
{
    std::any value;
    bool ok = false;
};

// Bytes → JSON (or → records through the transform). Never throws: a failure is ok = false.
DecodeOutcome decode(DecodeJob job)
{
    try {
        QByteArray body = joined(std::exchange(job.pieces, {}));
        if (job.transform)
            return {job.transform(std::move(body)), true};
        return {Json::parse(std::move(body)), true};
    } catch (const JsonError& e) {
        // Only the reason: the address carries the credentials.
        qCWarning(lcXtream, "Server answer refused: %s", e.what());
        return {};
    } catch (const std::exception& e) {
        qCWarning(lcXtream, "Server answer refused: %s", e.what());
        return {};
    } catch (...) {
        return {};
    }
}

}  // namespace

// ---- shared state -------------------------------------------------------------------------

// What the requests of one client work on. Pending requests hold it, so it outlives the
// XtreamApi object when that goes first.
struct XtreamApi::Shared
{
    // Replaced as a whole when a request moves to another server; addresses built afterwards use
    // the new one.
    Account account;
    SwitchCallback onSwitch;
    XtreamTimeouts timeouts;
    // The client's connection pool; closed when the client is destroyed (cancel and report
    // nothing more).
    std::shared_ptr<FailoverTransport> transport;
    // Keyed by the encoded address, with a prefix for typed lists. Successful entries stay until
    // the cache is cleared.
    QHash<QString, std::shared_ptr<CacheEntry>> cache;
    // The server's clock from the last sign-in, and the catch-up form that worked last.
    std::optional<ServerInfo> server;
    std::optional<ArchiveForm> archiveForm;
    // Told when a search finds a form other than the remembered one, but not when a form is set
    // from outside.
    std::function<void(ArchiveForm)> onArchiveForm;
};

// A pending or completed request of the cache, shared by every caller that asks for it.
struct XtreamApi::CacheEntry
{
    // Set only after the value or the error is in place, since waiters read those as soon as they
    // see it.
    bool done = false;
    std::any value;
    // Null after a success; otherwise rethrown to each waiter.
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

// co_await on a cache entry: resumes when its request has completed; gives its value or
// rethrows its failure.
template <typename Entry>
struct EntryAwaiter
{
    // Keeps the entry alive for this waiter even when the cache has dropped it meanwhile.
    std::shared_ptr<Entry> entry;

    bool await_ready() const noexcept { return entry->done; }
    // No lock guards the list, so waiting and completing must happen on the same thread.
    void await_suspend(std::coroutine_handle<> waiter) { entry->waiters.push_back(waiter); }
    std::any await_resume() const
    {
        if (entry->error)
            std::rethrow_exception(entry->error);
        // Returns a copy, because other callers read the same entry.
        return entry->value;
    }
};

}  // namespace

// ---- construction ------------------------------------------------------------------------

XtreamApi::XtreamApi(Account account, SwitchCallback onSwitch, XtreamTimeouts timeouts,
                     const NetworkContext* network)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->account = std::move(account);
    m_shared->onSwitch = std::move(onSwitch);
    m_shared->timeouts = timeouts;
    m_shared->transport = std::make_shared<FailoverTransport>(network);
}

XtreamApi::~XtreamApi()
{
    // Requests that outlive this object still hold the shared state, so the callbacks are cleared
    // before anything is closed and cannot reach an owner that is going away.
    m_shared->onSwitch = nullptr;
    m_shared->onArchiveForm = nullptr;
    // The waiting requests end on a later turn of the event loop, not inside this destructor.
    m_shared->transport->close();
    // Entries still being fetched live on through the coroutines that hold them.
    m_shared->cache.clear();
}

Account XtreamApi::account() const
{
    return m_shared->account;
}

// ---- addresses -------------------------------------------------------------------------

QUrl XtreamApi::uri(const QString& action, const QList<std::pair<QString, QString>>& extra) const
{
    const Account& account = m_shared->account;
    // The query is assembled already encoded and parsed with fromEncoded(), which keeps the
    // escapes as written: a user name "a b&c" is sent as "a+b%26c". Without an action the address
    // is the sign-in query.
    QByteArray query = "username=" + formEncode(account.username()) + "&password=" + formEncode(account.password());
    if (!action.isEmpty())
        query += "&action=" + formEncode(action);
    for (const auto& [key, value] : extra)
        query += '&' + formEncode(key) + '=' + formEncode(value);
    return QUrl::fromEncoded(account.server().toUtf8() + "/player_api.php?" + query);
}

// Moves an address built for one of the account's servers to the current one. Addresses that
// belong to none of them come back unchanged.
QString XtreamApi::rebase(const QString& url) const
{
    const Account& account = m_shared->account;
    for (const QString& server : account.servers()) {
        if (server == account.server())
            continue;
        if (url.startsWith(server + u'/'))
            return account.server() + url.mid(server.size());
    }
    return url;
}

// Uses the server that is current at the time of the call. After a switch, rebase() brings an
// older address up to date.
QString XtreamApi::liveUrl(const QString& streamId, const QString& format) const
{
    const Account& a = m_shared->account;
    return a.server() + QStringLiteral("/live/") + a.username() + u'/' + a.password() + u'/' + streamId + u'.' + format;
}

QString XtreamApi::movieUrl(const QString& streamId, const QString& ext) const
{
    const Account& a = m_shared->account;
    return a.server() + QStringLiteral("/movie/") + a.username() + u'/' + a.password() + u'/' + streamId + u'.' + ext;
}

QString XtreamApi::episodeUrl(const QString& episodeId, const QString& ext) const
{
    const Account& a = m_shared->account;
    return a.server() + QStringLiteral("/series/") + a.username() + u'/' + a.password() + u'/' + episodeId + u'.' + ext;
}

QString XtreamApi::sourceId() const
{
    return m_shared->account.id();
}

QString XtreamApi::guideAddress() const
{
    // Blanks become "%20" here, not "+" as in uri().
    const Account account = m_shared->account;
    return QString::fromUtf8(account.server().toUtf8() + "/xmltv.php?username="
                             + QUrl::toPercentEncoding(account.username())
                             + "&password=" + QUrl::toPercentEncoding(account.password()));
}

QString XtreamApi::resolve(const StreamRef& ref) const
{
    // A reference from another account gives an empty address; its id would mean something else on
    // this server.
    if (ref.source != sourceId())
        return {};
    // Tested before the kind, because a catch-up reference needs its start and length in the
    // address. Until a form is known, the path form is assumed.
    if (ref.isArchive())
        return archiveUrl(ref, m_shared->archiveForm.value_or(ArchiveForm::Path));
    switch (ref.kind) {
    case StreamRef::Kind::Live:
        return liveUrl(ref.id, ref.container);
    case StreamRef::Kind::Movie:
        return movieUrl(ref.id, ref.container);
    case StreamRef::Kind::Episode:
        return episodeUrl(ref.id, ref.container);
    }
    return {};
}

// ---- catch-up ---------------------------------------------------------------------------

namespace {

ArchiveRequest archiveRequest(const Account& a, const StreamRef& ref)
{
    // A reference without a container asks for "ts".
    return {a.server(), a.username(), a.password(), ref.id, ref.container.isEmpty() ? QStringLiteral("ts") : ref.container,
            ref.archiveStart, ref.archiveMinutes};
}

// Enough of an answer to tell a media stream from an error page.
constexpr qint64 kArchiveLookBytes = 4096;
// Applied to each form in turn, so trying both can take twice as long.
constexpr std::chrono::milliseconds kArchiveLookTimeout{12'000};

}  // namespace

QString XtreamApi::archiveUrl(const StreamRef& ref, ArchiveForm form) const
{
    return archiveAddress(form, archiveRequest(m_shared->account, ref), m_shared->server.value_or(ServerInfo()));
}

std::optional<ArchiveForm> XtreamApi::archiveForm() const
{
    return m_shared->archiveForm;
}

// Sets the form that is tried first, without calling the listener; the search still falls back to
// the other form when this one fails.
void XtreamApi::setArchiveForm(std::optional<ArchiveForm> form)
{
    m_shared->archiveForm = form;
}

void XtreamApi::setArchiveFormListener(std::function<void(ArchiveForm)> listener)
{
    m_shared->onArchiveForm = std::move(listener);
}

std::optional<ServerInfo> XtreamApi::serverInfo() const
{
    return m_shared->server;
}

void XtreamApi::setServerInfo(ServerInfo server)
{
    m_shared->server = std::move(server);
}

// Not a coroutine itself: the sign-in address and the shared state are taken now, so the search
// does not depend on this object once it waits. References that need no search are wrapped in a
// task that is already complete.
QCoro::Task<QString> XtreamApi::resolveArchive(StreamRef ref)
{
    if (!ref.isArchive() || ref.source != sourceId())
        return [](QString url) -> QCoro::Task<QString> { co_return url; }(resolve(ref));
    return findArchiveForm(m_shared, std::move(ref), uri(QString()));
}

QCoro::Task<QString> XtreamApi::findArchiveForm(std::shared_ptr<Shared> s, StreamRef ref, QUrl signIn)
{
    if (!s->server) {
        try {
            // Called for its side effect: it stores the server's clock in the shared state.
            co_await authenticateAt(s, signIn);
        } catch (...) {
            // Without the server's clock the start is written in UTC.
        }
    }
    const ArchiveForm first = s->archiveForm.value_or(ArchiveForm::Path);
    // The remembered form goes first, so the usual case costs one request. With nothing
    // remembered, the path form is tried and then the other.
    for (const ArchiveForm form : {first, otherArchiveForm(first)}) {
        // Built inside the loop from the current state, because the sign-in above may have changed
        // both the server and its clock.
        const QString url = archiveAddress(form, archiveRequest(s->account, ref), s->server.value_or(ServerInfo()));
        FailoverTransport::Request request;
        request.firstBytes = kArchiveLookBytes;
        request.maxBytes = XtreamTimeouts::kMaxAnswerBytes;
        const FailoverTransport::Answer answer =
            co_await FailoverTransport::attempt(s->transport, QUrl(url), request, kArchiveLookTimeout);
        // A closed client ends the search; the other form could not be asked either.
        if (answer.closed)
            throw XtreamException::connectionError();
        const bool success = answer.error == QNetworkReply::NoError && answer.status >= 200 && answer.status < 300;
        // The status alone is not enough, since an error page can also come with status 200; the
        // first bytes have to look like media.
        if (success && looksLikeMedia(answer.joinedBody())) {
            // Stored and reported only on a change, so repeated plays do not call the listener
            // again.
            if (s->archiveForm != form) {
                s->archiveForm = form;
                if (s->onArchiveForm)
                    s->onArchiveForm(form);
            }
            co_return url;
        }
        // The address holds the credentials: only the form and the status.
        qCInfo(lcXtream, "Catch-up %s form not answered with media (HTTP %d)", qPrintable(archiveFormName(form)),
               answer.status);
    }
    // Reached only when both forms were answered without media or not at all.
    throw XtreamException::archiveUnavailable();
}

QCoro::Task<QList<GuideProgramme>> XtreamApi::archiveProgrammes(QString streamId)
{
    return fetchArchiveProgrammes(m_shared, streamId,
                                  uri(QStringLiteral("get_simple_data_table"), {{QStringLiteral("stream_id"), streamId}}));
}

// Any failure gives an empty list, so a caller cannot tell it from a channel without programmes.
// The answer is not cached.
QCoro::Task<QList<GuideProgramme>> XtreamApi::fetchArchiveProgrammes(std::shared_ptr<Shared> s, QString streamId, QUrl url)
{
    std::any value;
    try {
        value = co_await fetchWithRetry(s, url, FetchOptions());
    } catch (...) {
        co_return QList<GuideProgramme>();
    }
    // The pointer form of any_cast gives null instead of throwing when the value is of another
    // type.
    const Json* answer = std::any_cast<Json>(&value);
    co_return answer ? readSimpleDataTable(*answer, streamId, s->server.value_or(ServerInfo()),
                                           QDateTime::currentDateTimeUtc())
                     : QList<GuideProgramme>();
}

// ---- the failover ----------------------------------------------------------------------

QCoro::Task<std::any> XtreamApi::fetchWithRetry(std::shared_ptr<Shared> s, QUrl url, FetchOptions options)
{
    // A copy, because another request can switch the shared account while this one waits; the
    // candidate order must stay as it was at the start.
    const Account account = s->account;
    const QString current = account.server();
    const QString home = account.homeServer();

    // In order and without duplicates. With home A, current B and servers A, B, C the order is B,
    // A, C, or A, B, C when the home server goes first.
    QStringList candidates;
    const auto add = [&candidates](const QString& server) {
        if (!candidates.contains(server))
            candidates.append(server);
    };
    if (options.homeFirst)
        add(home);
    add(current);
    for (const QString& server : account.servers())
        add(server);

    // The only candidate is asked at the address as it is; several, each on its own server.
    QList<QUrl> urls;
    for (const QString& server : std::as_const(candidates))
        urls.append(candidates.size() == 1 ? url : withServer(url, server));

    const XtreamTimeouts t = s->timeouts;
    const bool longTimeouts = options.longTimeouts;
    // Picks the patience for each attempt: a lone server has its own limit as there is nothing to
    // fall back on, and otherwise the first candidate and the later ones differ. Large lists use
    // the long set.
    const FailoverTransport::Timeout timeout = [t, longTimeouts](qsizetype index, qsizetype count) {
        if (count == 1)
            return longTimeouts ? t.longAlone : t.alone;
        return longTimeouts ? (index == 0 ? t.longFirst : t.longLater) : (index == 0 ? t.first : t.later);
    };
    FailoverTransport::Request request;
    request.maxBytes = t.maxAnswerBytes;
    request.readPieceBytes = kReadPieceBytes;
    // The judge only says yes or no, so the decoded value comes back through this slot, which both
    // sides own.
    auto result = std::make_shared<std::any>();
    const Transform transform = options.transform;
    const FailoverTransport::Judge judge = [s, transform, result](qsizetype, FailoverTransport::Answer answer) {
        return accept(s, transform, result, std::move(answer));
    };
    QCoro::Task<qsizetype> trying = FailoverTransport::run(s->transport, std::move(urls), request, timeout, judge);
    const qsizetype answered = co_await std::move(trying);
    // A negative index means that no candidate gave an acceptable answer.
    if (answered < 0)
        throw XtreamException::connectionError();
    // Whichever server answered becomes the account's current one, so the next request starts
    // there.
    if (candidates.size() > 1)
        switchTo(s, candidates.at(answered));
    co_return std::move(*result);
}

void XtreamApi::switchTo(const std::shared_ptr<Shared>& s, const QString& server)
{
    const Account& account = s->account;
    // Nothing to do when the current server answered, or when another request has already made the
    // same switch.
    if (server == account.server())
        return;
    const QString home = account.homeServer();
    // The home server is remembered only while the account is away from it: moving from home A to
    // B passes A as home, moving back to A passes an empty one.
    s->account = account.copyWith(server == home ? QString() : home, server);
    // A copy: the callback may drop the client, which clears its own.
    if (SwitchCallback notify = s->onSwitch; notify && !s->transport->isClosed())
        notify(s->account);
}

// Decides whether an answer counts. False rejects it, true means the decoded value is in the
// result slot, and a refused login is thrown instead of being reported as an unusable answer.
QCoro::Task<bool> XtreamApi::accept(std::shared_ptr<Shared> s, Transform transform, std::shared_ptr<std::any> result,
                                    FailoverTransport::Answer answer)
{
    if (answer.tooLarge) {
        // The shift turns bytes into binary megabytes: 67,108,864 >> 20 is 64.
        qCWarning(lcXtream, "Server answer refused: larger than %lld MB", s->timeouts.maxAnswerBytes >> 20);
        co_return false;
    }
    if (answer.timedOut || answer.closed)
        co_return false;
    // Has to come before the general status test, which would treat a refused login like a broken
    // server.
    if (answer.status == 401 || answer.status == 403)
        throw XtreamException::invalidLogin();
    // A body that was cut short is rejected before decoding, even with status 200.
    if (answer.status != 200 || answer.error != QNetworkReply::NoError || !answer.complete)
        co_return false;

    DecodeOutcome outcome;
    if (answer.bodySize() >= kBackgroundDecodeBytes) {
        // Large lists would block the event loop while they are parsed. The job owns the body and
        // the transform, so the worker shares nothing with this coroutine.
        QFuture<DecodeOutcome> future =
            runInBackground(decode, DecodeJob{std::move(answer.body), std::move(transform)});
        outcome = co_await future;
        // The client may have been closed during the decoding; its result is then dropped.
        if (s->transport->isClosed())
            co_return false;
    } else {
        // For small bodies the trip to a worker would cost more than the parsing.
        outcome = decode(DecodeJob{std::move(answer.body), std::move(transform)});
    }
    if (!outcome.ok)
        co_return false;
    *result = std::move(outcome.value);
    co_return true;
}

// ---- caching ---------------------------------------------------------------------------

QCoro::Task<std::any> XtreamApi::fetchCached(std::shared_ptr<Shared> s, QString key, QUrl url, FetchOptions options)
{
    // A found entry may be complete or still pending. Both are awaited in the same way, so
    // simultaneous calls for one key cause a single request.
    std::shared_ptr<CacheEntry> entry = s->cache.value(key);
    if (!entry) {
        entry = std::make_shared<CacheEntry>();
        // Inserted before the request starts, because a task runs at once and could fail before
        // returning; runEntry() must then find the entry to remove it.
        s->cache.insert(key, entry);
        // Runs on its own until the request ends, whoever still waits for it. It keeps its
        // failure in the entry and throws nothing, so dropping its handle loses nothing.
        QCoro::Task<> running = runEntry(s, entry, key, url, std::move(options));
        Q_UNUSED(running);
    }
    // A named awaiter: g++ 12 mishandles temporaries inside co_await expressions.
    EntryAwaiter<CacheEntry> waiting{entry};
    // Continues without suspending when the entry is already complete.
    std::any value = co_await waiting;
    co_return value;
}

QCoro::Task<> XtreamApi::runEntry(std::shared_ptr<Shared> s, std::shared_ptr<CacheEntry> entry, QString key, QUrl url,
                              FetchOptions options)
{
    try {
        entry->value = co_await fetchWithRetry(s, url, std::move(options));
    } catch (...) {
        // Kept in the entry so that each waiter gets the failure, not only the caller that started
        // the request.
        entry->error = std::current_exception();
    }
    // From here on, new callers that hold this entry no longer suspend, so the list of waiters
    // cannot grow any more.
    entry->done = true;
    if (entry->error) {
        // A failure is not kept: the next call asks again. The entry may already have been
        // replaced (clearCache and a new request meanwhile): leave that one alone.
        const auto it = s->cache.constFind(key);
        if (it != s->cache.cend() && it.value() == entry)
            s->cache.erase(it);
    }
    // Resumed callers run inside this loop and may ask for the same key again. By now a failed
    // entry is out of the cache, so such a call starts a new request.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(entry->waiters, {});
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

// Fetches a list as typed records, decoded straight from the bytes. A value of another type gives
// an empty list.
template <typename T>
QCoro::Task<QList<T>> XtreamApi::getList(std::shared_ptr<Shared> s, QUrl url)
{
    FetchOptions options;
    options.longTimeouts = true;
    // May run on a worker thread, so it captures nothing.
    options.transform = [](QByteArray body) { return std::any(decodeList<T>(std::move(body))); };
    // The prefix keeps typed lists apart from a Json cached for the same address, which would fail
    // the cast below. The address includes the server, so a switch leads to new keys and a fresh
    // fetch.
    const QString key = QStringLiteral("list:") + url.toString(QUrl::FullyEncoded);
    const std::any value = co_await fetchCached(s, key, url, std::move(options));
    if (const auto* list = std::any_cast<QList<T>>(&value))
        co_return *list;
    co_return QList<T>();
}

QCoro::Task<Json> XtreamApi::getJson(std::shared_ptr<Shared> s, QUrl url)
{
    const std::any value = co_await fetchCached(s, url.toString(QUrl::FullyEncoded), url, FetchOptions());
    if (const auto* json = std::any_cast<Json>(&value))
        co_return *json;
    co_return Json();
}

// Requests under way still complete for those already waiting; later calls start new ones.
void XtreamApi::clearCache()
{
    m_shared->cache.clear();
}

// ---- operations ------------------------------------------------------------------------

QCoro::Task<UserInfo> XtreamApi::authenticate()
{
    // Goes past the cache, so each sign-in asks the server again.
    return authenticateAt(m_shared, uri(QString()));
}

QCoro::Task<UserInfo> XtreamApi::authenticateAt(std::shared_ptr<Shared> s, QUrl url)
{
    FetchOptions options;
    // A sign-in asks the home server before the current one, which lets an account that had moved
    // to a backup return once home answers.
    options.homeFirst = true;
    const std::any value = co_await fetchWithRetry(s, url, std::move(options));
    const Json* answer = std::any_cast<Json>(&value);
    // An answer that is not an object, or has no user_info object, is treated as a refused login
    // even though the server did respond.
    if (!answer || !answer->isObject())
        throw XtreamException::invalidLogin();
    const Json userInfo = answer->value(u"user_info");
    if (!userInfo.isObject() || userInfo.value(u"auth").textForm() == u"0")
        throw XtreamException::invalidLogin();
    const UserInfo info = UserInfo::fromJson(userInfo).withServer(ServerInfo::fromAnswer(answer->value(u"server_info")));
    // Remembered for catch-up addresses and programme tables, whose times depend on the server's
    // clock.
    s->server = info.server();
    co_return info;
}

QCoro::Task<QList<Category>> XtreamApi::liveCategories()
{
    return getList<Category>(m_shared, uri(QStringLiteral("get_live_categories")));
}

QCoro::Task<QList<Category>> XtreamApi::vodCategories()
{
    return getList<Category>(m_shared, uri(QStringLiteral("get_vod_categories")));
}

QCoro::Task<QList<Category>> XtreamApi::seriesCategories()
{
    return getList<Category>(m_shared, uri(QStringLiteral("get_series_categories")));
}

namespace {
QList<std::pair<QString, QString>> categoryParam(const std::optional<QString>& categoryId)
{
    // No category leaves the parameter out and so asks for the whole list; an empty id would still
    // be sent as "category_id=".
    if (!categoryId)
        return {};
    return {{QStringLiteral("category_id"), *categoryId}};
}
}  // namespace

QCoro::Task<QList<LiveStream>> XtreamApi::liveStreams(std::optional<QString> categoryId)
{
    return getList<LiveStream>(m_shared, uri(QStringLiteral("get_live_streams"), categoryParam(categoryId)));
}

QCoro::Task<QList<VodStream>> XtreamApi::vodStreams(std::optional<QString> categoryId)
{
    return getList<VodStream>(m_shared, uri(QStringLiteral("get_vod_streams"), categoryParam(categoryId)));
}

QCoro::Task<QList<Series>> XtreamApi::series(std::optional<QString> categoryId)
{
    return getList<Series>(m_shared, uri(QStringLiteral("get_series"), categoryParam(categoryId)));
}

QCoro::Task<SeriesInfo> XtreamApi::seriesInfo(QString seriesId)
{
    // The address and the shared state are used before the first wait. After it only the answer is
    // needed, so this object may be gone by then.
    QCoro::Task<Json> answer = getJson(m_shared, uri(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), seriesId}}));
    co_return SeriesInfo::fromJson(co_await std::move(answer));
}

QCoro::Task<VodInfo> XtreamApi::vodInfo(QString vodId)
{
    QCoro::Task<Json> answer = getJson(m_shared, uri(QStringLiteral("get_vod_info"), {{QStringLiteral("vod_id"), vodId}}));
    co_return VodInfo::fromJson(co_await std::move(answer));
}

// Not cached, since the programmes that are still to come change with time.
QCoro::Task<QList<EpgEntry>> XtreamApi::shortEpg(QString streamId, int limit)
{
    return fetchShortEpg(m_shared, uri(QStringLiteral("get_short_epg"), {{QStringLiteral("stream_id"), streamId},
                                                                       {QStringLiteral("limit"), QString::number(limit)}}));
}

QCoro::Task<QList<EpgEntry>> XtreamApi::fetchShortEpg(std::shared_ptr<Shared> s, QUrl url)
{
    std::any value;
    try {
        value = co_await fetchWithRetry(s, url, FetchOptions());
    } catch (...) {
        // The guide is decoration: any failure shows as no programmes.
    }
    QList<EpgEntry> entries;
    // After a failure the value is empty, the cast gives null and the empty list is returned.
    const Json* answer = std::any_cast<Json>(&value);
    if (!answer || !answer->isObject())
        co_return entries;
    const Json listings = answer->value(u"epg_listings");
    if (!listings.isArray())
        co_return entries;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Json& element : listings.array()) {
        if (!element.isObject())
            continue;
        std::optional<EpgEntry> entry = EpgEntry::fromJson(element);
        // Keeps the running programme and later ones; one that ends exactly now is dropped.
        // Entries that cannot be read are skipped singly.
        if (entry && entry->end() > now)
            entries.append(std::move(*entry));
    }
    // Stable, so programmes with the same start keep the order the server gave.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EpgEntry& a, const EpgEntry& b) { return a.start() < b.start(); });
    co_return entries;
}

// Finds a working server without reporting anything; a switch shows only through the account and
// its callback.
QCoro::Task<> XtreamApi::probe()
{
    return probeServer(m_shared, uri(QString()));
}

QCoro::Task<> XtreamApi::probeServer(std::shared_ptr<Shared> s, QUrl url)
{
    if (s->account.backups().isEmpty())
        co_return;  // nowhere to fail over to
    try {
        // The answer is thrown away: what counts is the switch inside fetchWithRetry(). The
        // current server is asked first, so a working one is kept.
        co_await fetchWithRetry(s, url, FetchOptions());
    } catch (...) {
        // Only the failover matters; a server that answers nothing usable changes nothing.
    }
}
