/*
 * Holds one playlist's library in memory and mirrors it as JSON text in the preferences. load()
 * fills the lists and maps; a change then edits them, writes the affected part back whole and
 * emits its signal, so a listener finds memory and store already up to date. The playlist id is
 * the switch for storing: without it the save methods return early and changes live in memory
 * alone. New favourites and recents go to the front, and the recents feed the resume lists
 * together with the progress map.
 */
#include "services/library_store.h"

#include "models/coerce.h"
#include "platform/preferences.h"
#include "services/stored_json.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString FavoritesPrefix = QStringLiteral("favorites_");
const QString RecentPrefix = QStringLiteral("recent_");
const QString ProgressPrefix = QStringLiteral("progress_");
const QString HiddenPrefix = QStringLiteral("hidden_");
const QString OrderPrefix = QStringLiteral("order_");
const QString Live = QStringLiteral("live");

constexpr int RecentPerKind = 40;
constexpr int RecentLibrarySize = 12;

// Matches anywhere in the name and in any case, so "Adults HD" and "Movies 18+" both count. The
// pattern is built on the first use and shared by later calls.
const QRegularExpression& adultPattern()
{
    static const QRegularExpression pattern(QStringLiteral("adult|xxx|\\+18|18\\+|للكبار"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A value that is missing or not an array reads as an empty list, so a playlist with nothing
// stored starts empty.
QList<SavedItem> readItems(const std::optional<Json>& stored)
{
    QList<SavedItem> items;
    if (stored && stored->isArray()) {
        for (const Json& element : stored->array())
            items.append(SavedItem::fromJson(element));
    }
    return items;
}

} // namespace

LibraryStore::LibraryStore(Preferences* preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

void LibraryStore::load(const QString& id)
{
    m_playlistId = id;
    m_favorites = readItems(readStoredJson(m_preferences, FavoritesPrefix + id));
    m_recents = readItems(readStoredJson(m_preferences, RecentPrefix + id));

    // The maps are emptied before their keys are read: when nothing usable is stored, the previous
    // playlist's entries must not stay behind and be saved under the new id.
    m_order.clear();
    if (const std::optional<Json> stored = readStoredJson(m_preferences, OrderPrefix + id); stored && stored->isObject()) {
        for (const auto& [section, ids] : stored->object()) {
            QStringList list;
            for (const Json& element : ids.array())
                list.append(jsonText(element));
            m_order.insert(section, list);
        }
    }

    m_hidden.clear();
    if (const std::optional<Json> stored = readStoredJson(m_preferences, HiddenPrefix + id); stored && stored->isObject()) {
        for (const auto& [section, ids] : stored->object()) {
            QSet<QString> set;
            for (const Json& element : ids.array())
                set.insert(jsonText(element));
            m_hidden.insert(section, set);
        }
    }

    m_progress.clear();
    if (const std::optional<Json> stored = readStoredJson(m_preferences, ProgressPrefix + id); stored && stored->isObject()) {
        for (const auto& [key, value] : stored->object())
            m_progress.insert(key, Progress::fromJson(value));
    }
}

void LibraryStore::clear()
{
    m_playlistId.reset();
    m_favorites.clear();
    m_recents.clear();
    m_progress.clear();
    m_hidden.clear();
    m_order.clear();
}

void LibraryStore::forget()
{
    // The save methods check the id, so dropping it is enough to stop the writing.
    m_playlistId.reset();
}

void LibraryStore::saveItems(const QString& prefix, const QList<SavedItem>& items)
{
    if (!m_playlistId)
        return;
    QJsonArray array;
    for (const SavedItem& item : items)
        array.append(item.toJson());
    m_preferences->setString(prefix + *m_playlistId, storedJsonText(array));
}

void LibraryStore::writeProgress()
{
    if (!m_playlistId)
        return;
    QJsonObject object;
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    m_preferences->setString(ProgressPrefix + *m_playlistId, storedJsonText(object));
}

void LibraryStore::saveHidden()
{
    if (!m_playlistId)
        return;
    QJsonObject object;
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it) {
        // A QSet has no fixed order; sorting makes the same choice give the same stored text.
        QStringList ids(it.value().cbegin(), it.value().cend());
        ids.sort();
        object.insert(it.key(), QJsonArray::fromStringList(ids));
    }
    m_preferences->setString(HiddenPrefix + *m_playlistId, storedJsonText(object));
}

void LibraryStore::saveOrder()
{
    if (!m_playlistId)
        return;
    QJsonObject object;
    for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    m_preferences->setString(OrderPrefix + *m_playlistId, storedJsonText(object));
}

QList<SavedItem> LibraryStore::favoritesOf(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_favorites) {
        if (item.kind() == kind)
            result.append(item);
    }
    return result;
}

bool LibraryStore::isFavorite(const QString& kind, const QString& id) const
{
    return std::any_of(m_favorites.cbegin(), m_favorites.cend(),
                       [&](const SavedItem& item) { return item.kind() == kind && item.id() == id; });
}

void LibraryStore::toggleFavorite(const SavedItem& item)
{
    const QString key = item.key();
    const qsizetype removed = m_favorites.removeIf([&](const SavedItem& f) { return f.key() == key; });
    if (removed == 0)
        m_favorites.prepend(item);
    saveItems(FavoritesPrefix, m_favorites);
    emit favoritesChanged(item.kind());
}

// Works on positions in the mixed list, since m_favorites holds all kinds together. Of step only
// the sign counts: -3 moves one place, as -1 does.
bool LibraryStore::moveFavorite(const QString& kind, const QString& id, int step)
{
    if (step == 0)
        return false;
    const auto sameKind = [&](qsizetype i) { return m_favorites.at(i).kind() == kind; };
    qsizetype from = -1;
    for (qsizetype i = 0; i < m_favorites.size(); ++i) {
        if (sameKind(i) && m_favorites.at(i).id() == id) {
            from = i;
            break;
        }
    }
    if (from < 0)
        return false;
    // The neighbour of the same kind in that direction; the other kinds keep their places.
    qsizetype to = from;
    const qsizetype direction = step < 0 ? -1 : 1;
    for (qsizetype i = from + direction; i >= 0 && i < m_favorites.size(); i += direction) {
        if (sameKind(i)) {
            to = i;
            break;
        }
    }
    if (to == from)
        return false;
    // The swap leaves the items in between untouched. With movie A, live B, movie C, moving C up
    // skips B and swaps positions 2 and 0, giving C, B, A: the live favourites are as before.
    m_favorites.swapItemsAt(from, to);
    saveItems(FavoritesPrefix, m_favorites);
    emit favoritesChanged(kind);
    return true;
}

void LibraryStore::addRecent(const SavedItem& item)
{
    const QString key = item.key();
    m_recents.removeIf([&](const SavedItem& r) { return r.key() == key; });
    m_recents.prepend(item);
    int sameKind = 0;
    // Counts from the front, where the new item is number 1, so the 41st of its kind and later
    // ones are dropped. Other kinds are not counted and stay. The count is right because the items
    // are visited in list order.
    m_recents.removeIf([&](const SavedItem& r) {
        if (r.kind() != item.kind())
            return false;
        return ++sameKind > RecentPerKind;
    });
    saveItems(RecentPrefix, m_recents);
    emit recentsChanged(item.kind());
}

QList<SavedItem> LibraryStore::recentOf(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (item.kind() == kind)
            result.append(item);
    }
    return result;
}

QList<SavedItem> LibraryStore::recentLibrary() const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        // Skipped items do not count, so the limit applies to what is returned, not to the recents
        // looked at.
        if (item.kind() == Live)
            continue;
        result.append(item);
        if (result.size() == RecentLibrarySize)
            break;
    }
    return result;
}

bool LibraryStore::canContinue(const SavedItem& item) const
{
    // A series goes on with the next episode once one is finished: every recent series.
    if (item.kind() == QStringLiteral("series"))
        return true;
    if (item.kind() != QStringLiteral("movie"))
        return false;
    // The key must be spelled as the one given to saveProgress() for the movie; with no position
    // stored there is nothing to resume.
    const std::optional<Progress> p = progressOf(QStringLiteral("movie:") + item.id());
    return p && p->isInProgress();
}

QList<SavedItem> LibraryStore::continueWatching(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (item.kind() == kind && canContinue(item))
            result.append(item);
    }
    return result;
}

QList<SavedItem> LibraryStore::continueLibrary() const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (!canContinue(item))
            continue;
        result.append(item);
        if (result.size() == RecentLibrarySize)
            break;
    }
    return result;
}

// addRecent() puts the newest in front, so the first match is the latest one.
std::optional<SavedItem> LibraryStore::lastWatched(const QString& seriesId) const
{
    for (const SavedItem& item : m_recents) {
        if (item.kind() == QStringLiteral("series") && item.id() == seriesId)
            return item;
    }
    return std::nullopt;
}

void LibraryStore::saveProgress(const QString& key, std::chrono::milliseconds position,
                                std::chrono::milliseconds duration)
{
    using namespace std::chrono_literals;
    // Without a key or a positive duration nothing is touched, and an earlier position stays as it
    // is.
    if (key.isEmpty() || duration <= 0ms)
        return;
    // The recent series remembers that its last episode was seen to the end: it goes on
    // with the next one.
    const bool seriesMarked = Progress::isFinished(position, duration) && markEpisodeFinished(key);
    // A position that is not in progress is not kept: an older entry is removed, so the item no
    // longer resumes. When there was none, saved turns false and neither the write nor
    // progressChanged() happens.
    bool saved = true;
    if (!Progress::isInProgress(position, duration))
        saved = m_progress.remove(key) > 0;
    else
        m_progress.insert(key, Progress(position.count(), duration.count()));
    if (saved)
        writeProgress();
    // Both are stored before either is told, so a listener of one reads the other as it is.
    if (seriesMarked)
        emit recentsChanged(QStringLiteral("series"));
    if (saved)
        emit progressChanged(key);
}

// Takes the episode id from the key ("episode:77" gives "77") and looks in the recents for the
// series whose data names it. A series that remembers another episode is left alone.
bool LibraryStore::markEpisodeFinished(const QString& key)
{
    static const QString prefix = QStringLiteral("episode:");
    if (!key.startsWith(prefix))
        return false;
    const QString episodeId = key.mid(prefix.size());
    for (SavedItem& item : m_recents) {
        if (item.kind() != QStringLiteral("series")
            || jsonText(item.data().value(QStringLiteral("episodeId"))) != episodeId)
            continue;
        // Progress saved again after the end finds the mark set and causes no second write or
        // signal.
        if (item.episodeFinished())
            return false;
        QJsonObject data = item.data();
        data.insert(QStringLiteral("episodeFinished"), true);
        // The item is replaced where it stands, so the series does not move to the front as it
        // would through addRecent().
        item = SavedItem(item.kind(), item.id(), item.name(), item.image(), data);
        saveItems(RecentPrefix, m_recents);
        return true;
    }
    return false;
}

std::optional<Progress> LibraryStore::progressOf(const QString& key) const
{
    const auto it = m_progress.constFind(key);
    if (it == m_progress.cend())
        return std::nullopt;
    return *it;
}

bool LibraryStore::isHidden(const QString& section, const Category& category) const
{
    // An entry for the section counts as a choice even when its set is empty, so unhiding
    // everything is not overruled by the name pattern.
    const auto it = m_hidden.constFind(section);
    if (it != m_hidden.cend())
        return it->contains(category.id());
    return adultPattern().match(category.name()).hasMatch();
}

void LibraryStore::setHidden(const QString& section, const QList<Category>& categories,
                         const QSet<QString>& hiddenIds)
{
    // Keeps just the ids found among the given categories, and the set replaces the section's old
    // one: a hidden id missing from categories is dropped. An empty result is stored too, which
    // isHidden() tells apart from no choice.
    QSet<QString> set;
    for (const Category& category : categories) {
        if (hiddenIds.contains(category.id()))
            set.insert(category.id());
    }
    m_hidden.insert(section, set);
    saveHidden();
    emit hiddenChanged(section);
}

QList<Category> LibraryStore::visibleCategories(const QString& section, const QList<Category>& categories) const
{
    QList<Category> result;
    for (const Category& category : categories) {
        if (!isHidden(section, category))
            result.append(category);
    }
    return result;
}

QList<Category> LibraryStore::ordered(const QString& section, const QList<Category>& categories) const
{
    const QStringList stored = m_order.value(section);
    if (stored.isEmpty())
        return categories;
    QHash<QString, qsizetype> rankOf;
    for (qsizetype i = 0; i < stored.size(); ++i)
        rankOf.insert(stored[i], i);
    QList<std::pair<qsizetype, Category>> ranked;
    ranked.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const auto it = rankOf.constFind(categories[i].id());
        // A category without a stored place ranks after the stored ones, in its incoming order.
        // With c, a stored and a, b, c given, a gets 1, b gets 2 + 1 = 3 and c gets 0, so the
        // result is c, a, b. Stored ids with no category here have no effect.
        ranked.append({it != rankOf.cend() ? *it : stored.size() + i, categories[i]});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Category> result;
    result.reserve(ranked.size());
    for (const auto& entry : ranked)
        result.append(entry.second);
    return result;
}

QList<Category> LibraryStore::filterCategories(const QString& section, const QList<Category>& categories) const
{
    return ordered(section, visibleCategories(section, categories));
}

QList<Category> LibraryStore::orderCategories(const QList<Category>& categories) const
{
    return ordered(Live, categories);
}

bool LibraryStore::hasCustomOrder() const
{
    // A missing entry and an empty list both mean no custom order, as in ordered().
    return !m_order.value(Live).isEmpty();
}

// The new order is built from the categories passed in, not from the stored order: ids missing
// there lose their place.
void LibraryStore::moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition)
{
    QStringList ids;
    for (const Category& category : categories)
        ids.append(category.id());
    if (!ids.removeOne(id))
        return;
    // The position counts in the list with the id taken out: moving a to 2 in a, b, c leaves b, c
    // and gives b, c, a. Values out of range go to the nearest end, so 9 does the same.
    ids.insert(std::clamp<qsizetype>(newPosition, 0, ids.size()), id);
    m_order.insert(Live, ids);
    saveOrder();
    emit orderChanged(Live);
}

void LibraryStore::resetOrder()
{
    // With no entry left, ordered() returns the categories as they come.
    m_order.remove(Live);
    saveOrder();
    emit orderChanged(Live);
}
