/*
 * Serves one M3U list through the catalogue interface: loads are started by the first call that
 * needs data, and the answers come from records built in advance. ensureLoadedOf() runs
 * loadFirst() once, which takes the cached list or falls back to refreshOf(); both build a
 * Catalogue on the background pool and install it through adopt(). The playlist and its catalogue
 * are replaced together, because the catalogue refers to entries by index. Coroutines keep the
 * shared State alive instead of the source, which may be destroyed while they are suspended.
 * Resolving an address, headers or a guide shift goes from id to index to entry.
 */
#include "m3u_source.h"

#include "l10n.h"
#include "m3u_catchup.h"
#include "models/m3u_reader.h"
#include "services/background_pool.h"
#include "services/task_runner.h"
#include "services/xtream_exception.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QSet>

#include <functional>
#include <string_view>

struct M3uSource::Catalogue
{
    QList<Category> liveCategories, vodCategories, seriesCategories;
    QList<LiveStream> live;
    QHash<QString, QList<LiveStream>> liveIn;
    QList<VodStream> movies;
    QHash<QString, QList<VodStream>> moviesIn;
    QList<Series> series;
    QHash<QString, QList<Series>> seriesIn;
    // Holds positions in the entries of the playlist this catalogue was built from. With another
    // playlist the same numbers would name other entries, so the two must be swapped as a pair.
    QHash<QString, quint32> entryOfId;
    QHash<QString, SeriesInfo> seriesInfos;
};

namespace {

const QString kNoGroup = QStringLiteral("none");

// Keeps the low 48 bits of the hash and writes them in base 36, which gives at most 10 characters.
// Favourites refer to these ids, so a change to the hash, mask or base would orphan the saved
// ones.
QString idOf(QByteArrayView seed)
{
    const quint64 hash = quint64(std::hash<std::string_view>()(std::string_view(seed.data(), size_t(seed.size()))));
    return QString::number(hash & 0xFFFFFFFFFFFFULL, 36);
}

// The query is cut off first, so its dots and slashes do not count. A dot before the last slash
// belongs to the host or a folder, and an extension longer than five characters is not taken as
// one: "a/film.MKV?t=1" gives "mkv", "a.b/123" gives an empty string.
QString extensionOf(const QString& url)
{
    QString path = url.section(u'?', 0, 0);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash || path.size() - dot > 6)
        return QString();
    return path.mid(dot + 1).toLower();
}

// Categories of one kind in the list's order, with the ids of a group's name.
struct CategorySet
{
    QList<Category> list;
    QHash<QString, QString> idOfName;
    bool hasNone = false;

    // Returns the ids in the order of the groups and adds a category the first time its name is
    // seen. The result is never empty, as an entry without groups gets kNoGroup, so callers may
    // use first() unchecked.
    QStringList idsOf(const QStringList& groups)
    {
        QStringList ids;
        if (groups.isEmpty()) {
            hasNone = true;
            ids.append(kNoGroup);
            return ids;
        }
        for (const QString& name : groups) {
            auto it = idOfName.constFind(name);
            if (it == idOfName.constEnd()) {
                QString id = idOf(name.toUtf8());
                it = idOfName.insert(name, id);
                list.append(Category(id, name));
            }
            ids.append(*it);
        }
        return ids;
    }
    // The category for entries without a group comes last, and only when some entry needed it. It
    // is added here because its displayed name depends on the language while its id does not.
    QList<Category> finished(const QString& noneName) const
    {
        QList<Category> all = list;
        if (hasNone)
            all.append(Category(kNoGroup, noneName));
        return all;
    }
};

} // namespace

// One pass over the entries fills the channel and movie records at once and gathers episodes into
// shows. Series records need all their episodes, so they are made in a second loop. Nothing here
// touches a source or State, which lets it run on the background pool.
std::shared_ptr<const M3uSource::Catalogue> buildM3uCatalogue(const M3uPlaylist& playlist,
                                                             const QString& uncategorisedName)
{
    auto c = std::make_shared<M3uSource::Catalogue>();
    CategorySet live, vod, series;
    QSet<QString> usedIds;
    // Repeated ids get a numbered suffix in list order: the first "abc" stays as it is, the next
    // becomes "abc~2", then "abc~3". Entries and shows share the one set, so an id never means
    // both.
    auto uniqueId = [&](QString id) {
        if (usedIds.contains(id)) {
            int n = 2;
            while (usedIds.contains(id + u'~' + QString::number(n)))
                ++n;
            id += u'~' + QString::number(n);
        }
        usedIds.insert(id);
        return id;
    };
    struct Show
    {
        QString id, name, cover, categoryId;
        SeriesInfo::Seasons seasons;
    };
    QList<Show> shows;
    QHash<QString, qsizetype> showOfKey;
    c->live.reserve(playlist.size());

    const QList<M3uEntry>& entries = playlist.entries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const M3uEntry& e = entries[i];
        // The id depends on the address and the title, not on the position, so entries moved
        // within the list keep theirs. Only exact repeats of both depend on order, through the
        // suffix from uniqueId.
        QByteArray seed = e.texts.utf8(M3uEntry::UrlTail).toByteArray();
        seed.append(playlist.string(e.urlPrefix)).append('\n').append(e.texts.utf8(M3uEntry::Title));
        const QString id = uniqueId(idOf(seed));
        c->entryOfId.insert(id, quint32(i));
        const QStringList groups = playlist.groups(e);
        switch (e.kind) {
        case M3uEntry::Kind::Channel: {
            const QStringList ids = live.idsOf(groups);
            const int days = playlist.catchupDaysOf(e);
            // A channel without its own number gets its place among the channels: with 41 already
            // added it becomes 42. This must be read before the record is appended.
            const qint64 num = e.chno > 0 ? e.chno : c->live.size() + 1;
            const LiveStream record(id, playlist.title(e), playlist.logo(e), ids.first(), num, playlist.guideId(e),
                                    days > 0, days);
            c->live.append(record);
            for (const QString& cat : ids)
                c->liveIn[cat].append(record);
            break;
        }
        case M3uEntry::Kind::Movie: {
            const QStringList ids = vod.idsOf(groups);
            const VodStream record(id, playlist.title(e), playlist.logo(e), ids.first(), std::nullopt, 0,
                                   extensionOf(playlist.url(e)));
            c->movies.append(record);
            for (const QString& cat : ids)
                c->moviesIn[cat].append(record);
            break;
        }
        case M3uEntry::Kind::Episode: {
            const QStringList ids = series.idsOf(groups);
            const QString title = playlist.title(e);
            M3uEpisodeMark mark;
            // A title without a usable episode mark becomes a show of its own, named by the whole
            // title. Its episode number 0 means unknown and is replaced further down.
            if (!m3uEpisodeMark(title, &mark) || mark.show.isEmpty())
                mark = {title, 1, 0};
            // Case is folded so that "Dark" and "DARK" make one show. The id comes from this key
            // too, and thus stays the same when the list changes only the case; name, cover and
            // category come from the first episode met.
            const QString key = mark.show.toCaseFolded();
            auto it = showOfKey.constFind(key);
            if (it == showOfKey.constEnd()) {
                Show show;
                show.id = uniqueId(QStringLiteral("s") + idOf(key.toUtf8()));
                show.name = mark.show;
                show.cover = playlist.logo(e);
                show.categoryId = ids.first();
                shows.append(show);
                it = showOfKey.insert(key, shows.size() - 1);
            }
            Show& show = shows[*it];
            QList<Episode>& season = show.seasons[mark.season];
            // An episode without a number takes the next place in its season, so after two
            // episodes it becomes 3. The ids given to episodes are entry ids, which is what lets
            // resolve() find their addresses.
            const int number = mark.episode > 0 ? mark.episode : int(season.size()) + 1;
            season.append(Episode(id, title, number, extensionOf(playlist.url(e)), playlist.logo(e), QString(),
                                  e.duration > 0 ? QTime(0, 0).addSecs(e.duration).toString(u"HH:mm:ss")
                                                 : QString()));
            break;
        }
        }
    }
    for (Show& show : shows) {
        // The sort is stable, so episodes with the same number, such as two versions of one, stay
        // in the order of the list.
        for (auto& season : show.seasons)
            std::stable_sort(season.begin(), season.end(),
                             [](const Episode& a, const Episode& b) { return a.episodeNum() < b.episodeNum(); });
        const Series record(show.id, show.name, show.cover, QString(), show.categoryId, std::nullopt, 0);
        c->series.append(record);
        // Unlike a channel or movie, a show is listed under one category only: the first group of
        // its first episode.
        c->seriesIn[show.categoryId].append(record);
        c->seriesInfos.insert(show.id, SeriesInfo(QString(), QString(), show.cover, QString(), show.seasons));
    }
    c->liveCategories = live.finished(uncategorisedName);
    c->vodCategories = vod.finished(uncategorisedName);
    c->seriesCategories = series.finished(uncategorisedName);
    return c;
}

// What the loads work on. A load holds it to its end, so the source may go meanwhile; the
// notifier (owned here, not by the source) wakes the calls that wait for a load or a refresh.
struct M3uSource::State
{
    QString id;
    std::unique_ptr<M3uLoader> loader;
    std::chrono::hours maxAge;
    std::shared_ptr<const M3uPlaylist> playlist;
    std::shared_ptr<const Catalogue> catalogue;
    bool loading = false;
    bool refreshing = false;
    QString lastFailure;
    QString language = QStringLiteral("ar");
    // Becomes null when the source is destroyed. It is tested again before each signal, since the
    // source may go during a wait or inside a slot.
    QPointer<M3uSource> owner;
    std::unique_ptr<M3uSourceNotifier> notifier = std::make_unique<M3uSourceNotifier>();

    // The last holder may be the UI thread, and a large list has very many records to free, so
    // both are handed over instead of being destroyed here.
    ~State()
    {
        releaseInBackground(std::move(catalogue));
        releaseInBackground(std::move(playlist));
    }
};

M3uSource::M3uSource(QString playlistId, QUrl address, QString cacheFile, const NetworkContext* network,
                     std::chrono::hours maxAge, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->id = std::move(playlistId);
    m_state->loader = std::make_unique<M3uLoader>(std::move(address), std::move(cacheFile), network);
    m_state->maxAge = maxAge;
    m_state->owner = this;
}

M3uSource::~M3uSource() = default;

QString M3uSource::sourceId() const
{
    return m_state->id;
}

void M3uSource::setLanguage(const QString& language)
{
    m_state->language = language;
}

bool M3uSource::isLoaded() const
{
    return m_state->catalogue != nullptr;
}

QString M3uSource::lastFailure() const
{
    return m_state->lastFailure;
}

// Empty until a playlist is in use, even if a cache file already exists, so the time always
// belongs to a list that is shown.
QDateTime M3uSource::fetchedAt() const
{
    return m_state->playlist ? m_state->loader->cachedAt() : QDateTime();
}

qsizetype M3uSource::entryCount() const
{
    return m_state->playlist ? m_state->playlist->size() : 0;
}

// Both pointers are exchanged without a suspension between them and before the signal, so slots
// and resumed coroutines see a catalogue and playlist that match. A reader that still holds the
// old playlist keeps it alive through its own pointer.
void M3uSource::adopt(const std::shared_ptr<State>& s, std::shared_ptr<const M3uPlaylist> playlist,
                      std::shared_ptr<const Catalogue> catalogue)
{
    releaseInBackground(std::exchange(s->catalogue, std::move(catalogue)));
    releaseInBackground(std::exchange(s->playlist, std::move(playlist)));
    if (s->owner)
        emit s->owner->catalogueChanged();
}

namespace {

QCoro::Task<std::shared_ptr<const M3uSource::Catalogue>> built(std::shared_ptr<const M3uPlaylist> playlist,
                                                                QString language)
{
    // The text is looked up before the work moves to the pool, so the lambda needs only its own
    // copies. It holds the playlist by shared pointer, which keeps the entries alive until the
    // build ends.
    const QString none = Tr::tr(language, QStringLiteral("m3uUncategorised"));
    QFuture<std::shared_ptr<const M3uSource::Catalogue>> building =
        runInBackground([playlist, none]() { return buildM3uCatalogue(*playlist, none); });
    std::shared_ptr<const M3uSource::Catalogue> catalogue = co_await building;
    co_return catalogue;
}

} // namespace

// A usable cached list is adopted before its age matters, so the caller does not wait for the
// network. Only without one is the download awaited, and then the result depends on whether it
// gave a catalogue.
QCoro::Task<bool> M3uSource::loadFirst(std::shared_ptr<State> s)
{
    M3uLoader::Outcome cached = co_await s->loader->readCache();
    if (cached.ok()) {
        auto catalogue = co_await built(cached.playlist, s->language);
        adopt(s, cached.playlist, std::move(catalogue));
    }
    const QDateTime at = s->loader->cachedAt();
    // With the default maxAge of 24 hours the limit is 86400 seconds, so a list fetched 90000
    // seconds ago is stale. A cache time that cannot be read counts as stale too.
    const bool stale = !cached.ok() || !at.isValid()
        || at.secsTo(QDateTime::currentDateTimeUtc()) > std::chrono::duration_cast<std::chrono::seconds>(s->maxAge).count();
    if (!cached.ok()) {
        co_await refreshOf(s);
    } else if (stale) {
        // The cached list shows at once; the fresh one replaces it when it has read whole.
        runDetached([](std::shared_ptr<State> state) -> QCoro::Task<> {
            // The state is passed as a parameter, not captured: parameters are copied into the
            // coroutine's frame, while captures would die with the temporary lambda at the first
            // suspension.
            co_await refreshOf(std::move(state));
        }(s));
    }
    co_return s->catalogue != nullptr;
}

QCoro::Task<bool> M3uSource::ensureLoaded()
{
    return ensureLoadedOf(m_state);
}

// Takes the state by value so that the coroutine's frame owns a share of it. The loading flag
// makes concurrent first calls wait for one load; after a failed load the catalogue is still null,
// so the next call tries again.
QCoro::Task<bool> M3uSource::ensureLoadedOf(std::shared_ptr<State> s)
{
    if (s->catalogue)
        co_return true;
    if (s->loading) {
        co_await qCoro(s->notifier.get(), &M3uSourceNotifier::loadFinished);
        co_return s->catalogue != nullptr;
    }
    s->loading = true;
    const bool ok = co_await loadFirst(s);
    // The flag is cleared before the signal because a woken call may start another load at once,
    // and would otherwise wait for a signal that has already been sent. The notifier belongs to
    // State, so waiters wake even when the source is gone.
    s->loading = false;
    emit s->notifier->loadFinished();
    if (s->owner)
        emit s->owner->loadFinished();
    co_return ok;
}

QCoro::Task<bool> M3uSource::refresh()
{
    return refreshOf(m_state);
}

// The current catalogue stays in use during the download and the build, and is replaced only once
// the new one is complete. On failure just lastFailure changes, so the user keeps the previous
// list.
QCoro::Task<bool> M3uSource::refreshOf(std::shared_ptr<State> s)
{
    // A call made during a refresh joins it rather than starting a second download. It cannot see
    // the running call's result, so it judges by lastFailure, which is set before the signal.
    if (s->refreshing) {
        co_await qCoro(s->notifier.get(), &M3uSourceNotifier::refreshFinished);
        co_return s->lastFailure.isEmpty();
    }
    s->refreshing = true;
    M3uLoader::Outcome outcome = co_await s->loader->fetch();
    bool replaced = false;
    if (outcome.ok()) {
        auto catalogue = co_await built(outcome.playlist, s->language);
        adopt(s, outcome.playlist, std::move(catalogue));
        s->lastFailure.clear();
        replaced = true;
    } else {
        s->lastFailure = outcome.failure;
        if (s->owner)
            emit s->owner->refreshFailed(outcome.failure);
    }
    s->refreshing = false;
    emit s->notifier->refreshFinished();
    if (s->owner)
        emit s->owner->refreshFinished();
    co_return replaced;
}

namespace {

// No category means the whole list; an unknown one gives an empty list, not an error.
template <typename T>
QList<T> pick(const QList<T>& all, const QHash<QString, QList<T>>& in, const std::optional<QString>& category)
{
    return category ? in.value(*category) : all;
}

} // namespace

// The state is copied to a local before the first wait, and only that copy is used afterwards,
// because the source may be destroyed meanwhile. The other catalogue calls follow the same
// pattern. Whatever the cause of a failed load, callers get connectionError; lastFailure() has the
// detail.
QCoro::Task<QList<Category>> M3uSource::liveCategories()
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return s->catalogue->liveCategories;
}

QCoro::Task<QList<Category>> M3uSource::vodCategories()
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return s->catalogue->vodCategories;
}

QCoro::Task<QList<Category>> M3uSource::seriesCategories()
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return s->catalogue->seriesCategories;
}

QCoro::Task<QList<LiveStream>> M3uSource::liveStreams(std::optional<QString> categoryId)
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return pick(s->catalogue->live, s->catalogue->liveIn, categoryId);
}

QCoro::Task<QList<VodStream>> M3uSource::vodStreams(std::optional<QString> categoryId)
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return pick(s->catalogue->movies, s->catalogue->moviesIn, categoryId);
}

QCoro::Task<QList<Series>> M3uSource::series(std::optional<QString> categoryId)
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return pick(s->catalogue->series, s->catalogue->seriesIn, categoryId);
}

// An id that is not a show's gives an empty SeriesInfo, not an exception.
QCoro::Task<SeriesInfo> M3uSource::seriesInfo(QString seriesId)
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    co_return s->catalogue->seriesInfos.value(seriesId);
}

QCoro::Task<VodInfo> M3uSource::vodInfo(QString vodId)
{
    const std::shared_ptr<State> s = m_state;
    if (!co_await ensureLoadedOf(s))
        throw XtreamException::connectionError();
    // The fields stay empty when the id is unknown, for instance a favourite whose entry has left
    // the list. A known length is written as a time of day, so 5400 seconds become "01:30:00";
    // zero or less leaves it empty.
    VodInfo::Fields fields;
    const auto it = s->catalogue->entryOfId.constFind(vodId);
    if (it != s->catalogue->entryOfId.constEnd()) {
        const M3uPlaylist& list = *s->playlist;
        const M3uEntry& e = list.entries().at(*it);
        fields.image = list.logo(e);
        fields.ext = extensionOf(list.url(e));
        if (e.duration > 0)
            fields.duration = QTime(0, 0).addSecs(e.duration).toString(u"HH:mm:ss");
        fields.genre = list.groups(e).join(QStringLiteral(", "));
    }
    co_return VodInfo(std::move(fields));
}

QCoro::Task<QList<EpgEntry>> M3uSource::shortEpg(QString streamId, int limit)
{
    Q_UNUSED(streamId);
    Q_UNUSED(limit);
    co_return QList<EpgEntry>();
}

namespace {

const M3uEntry* entryIn(const QString& sourceId, const M3uPlaylist* playlist, const M3uSource::Catalogue* catalogue,
                        const StreamRef& ref);

} // namespace

const M3uEntry* M3uSource::entryOf(const StreamRef& ref) const
{
    return entryIn(m_state->id, m_state->playlist.get(), m_state->catalogue.get(), ref);
}

namespace {

// Takes the parts instead of the source so that resolveArchive() can use it after a wait, when the
// source may be gone. A reference from another source is refused first, as its id means nothing
// here. The returned pointer leads into the playlist and is valid only while that is held.
const M3uEntry* entryIn(const QString& sourceId, const M3uPlaylist* playlist, const M3uSource::Catalogue* catalogue,
                        const StreamRef& ref)
{
    if (ref.source != sourceId || !catalogue || !playlist)
        return nullptr;
    const auto it = catalogue->entryOfId.constFind(ref.id);
    return it == catalogue->entryOfId.constEnd() ? nullptr : &playlist->entries().at(*it);
}

} // namespace

// Answers at once from what is loaded and never starts a load, so before the first one it gives an
// empty address.
QString M3uSource::resolve(const StreamRef& ref) const
{
    const M3uEntry* e = entryOf(ref);
    return e ? m_state->playlist->url(*e) : QString();
}

QCoro::Task<QString> M3uSource::resolveArchive(StreamRef ref)
{
    const std::shared_ptr<State> s = m_state;
    const bool loaded = co_await ensureLoadedOf(s);
    // The list read now, kept while the address is formed.
    const std::shared_ptr<const M3uPlaylist> playlist = s->playlist;
    const M3uEntry* e = loaded ? entryIn(s->id, playlist.get(), s->catalogue.get(), ref) : nullptr;
    // A live reference that is not found gives an empty address, as in resolve(), but an archive
    // reference throws: there is no programme to play without its entry.
    if (!ref.isArchive())
        co_return e ? playlist->url(*e) : QString();
    if (!e)
        throw XtreamException::archiveUnavailable();
    M3uArchiveRequest request;
    request.mode = playlist->catchupOf(*e);
    request.source = playlist->catchupSourceOf(*e);
    request.streamUrl = playlist->url(*e);
    // The request wants UTC and seconds, while the reference carries its own time zone and
    // minutes; 90 minutes become 5400.
    request.startUtc = ref.archiveStart.toUTC();
    request.durationSeconds = ref.archiveMinutes * 60;
    request.nowUtc = QDateTime::currentDateTimeUtc();
    request.catchupId = QString();
    request.correctionMinutes = playlist->header().catchupCorrectionMinutes;
    const QString address = m3uArchiveAddress(request);
    if (address.isEmpty())
        throw XtreamException::archiveUnavailable();
    co_return address;
}

StreamHeaders M3uSource::requestHeaders(const StreamRef& ref) const
{
    const M3uEntry* e = entryOf(ref);
    return e ? m_state->playlist->headers(*e) : StreamHeaders();
}

QStringList M3uSource::guideAddresses() const
{
    return m_state->playlist ? m_state->playlist->header().guideUrls : QStringList();
}

QString M3uSource::guideAddress() const
{
    const QStringList all = guideAddresses();
    return all.isEmpty() ? QString() : all.first();
}

// The counts come from the per-category lists, so an item in two groups counts in both and the sum
// can exceed the number of items. An unknown section, or a call before the first load, gives an
// empty result.
QHash<QString, qsizetype> M3uSource::categorySizes(const QString& section) const
{
    QHash<QString, qsizetype> sizes;
    const Catalogue* c = m_state->catalogue.get();
    if (!c)
        return sizes;
    const auto sizesOf = [&sizes](const auto& in) {
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            sizes.insert(it.key(), it.value().size());
    };
    if (section == QLatin1String("live"))
        sizesOf(c->liveIn);
    else if (section == QLatin1String("movie"))
        sizesOf(c->moviesIn);
    else if (section == QLatin1String("series"))
        sizesOf(c->seriesIn);
    return sizes;
}

int M3uSource::guideShiftMinutes(const QString& streamId) const
{
    const Catalogue* c = m_state->catalogue.get();
    const M3uPlaylist* list = m_state->playlist.get();
    if (!c || !list)
        return 0;
    const auto it = c->entryOfId.constFind(streamId);
    if (it == c->entryOfId.constEnd())
        return 0;
    // Zero on the entry means not set: with 60 on the list, an entry with 0 gets 60 and one with
    // 120 keeps 120.
    const int own = list->entries().at(*it).tvgShiftMinutes;
    return own != 0 ? own : list->header().tvgShiftMinutes;
}
