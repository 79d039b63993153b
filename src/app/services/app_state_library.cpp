// The per-playlist library of AppState: favourites, recents, resume positions, hidden
// categories and the live category order.
#include "services/app_state.h"

#include "models/coerce.h"
#include "platform/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Each key is a prefix followed by the playlist id, so playlist "7" keeps its favourites under
// "favorites_7" and shares nothing with other playlists. Changing a prefix would leave the saved
// data behind under the old key.
const QString FavoritesPrefix = QStringLiteral("favorites_");
const QString RecentPrefix = QStringLiteral("recent_");
const QString ProgressPrefix = QStringLiteral("progress_");
const QString HiddenPrefix = QStringLiteral("hidden_");
const QString OrderPrefix = QStringLiteral("order_");
// Serves both as an item kind and as the section under which the category order is stored.
const QString Live = QStringLiteral("live");

// The first limit applies to each kind separately in addRecent(); the second is the length of the
// mixed rows made by recentLibrary() and continueLibrary().
constexpr int RecentPerKind = 40;
constexpr int RecentLibrarySize = 12;

// Searches anywhere in the name and ignores case, so "Adults" matches as well as "ADULT". The plus
// signs are escaped to be taken literally. The static is compiled once, on first use.
const QRegularExpression& adultPattern()
{
    static const QRegularExpression pattern(QStringLiteral("adult|xxx|\\+18|18\\+|للكبار"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A JSON document holds an array or an object; a value that is neither would come out as an empty
// object.
QString compact(const QJsonValue& value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// Nothing stored, or something other than an array, gives an empty list, so a new playlist needs
// no special case.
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

// Replaces all five parts of the library with those of the given playlist. The maps are cleared
// before reading, otherwise a playlist with nothing stored would keep the previous one's entries.
// It emits nothing itself, so telling the views is left to the caller.
void AppState::loadLibrary(const QString& id)
{
    m_favorites = readItems(readStored(FavoritesPrefix + id));
    m_recents = readItems(readStored(RecentPrefix + id));

    m_order.clear();
    if (const std::optional<Json> stored = readStored(OrderPrefix + id); stored && stored->isObject()) {
        for (const auto& [section, ids] : stored->object()) {
            QStringList list;
            for (const Json& element : ids.array())
                list.append(jsonText(element));
            m_order.insert(section, list);
        }
    }

    m_hidden.clear();
    if (const std::optional<Json> stored = readStored(HiddenPrefix + id); stored && stored->isObject()) {
        for (const auto& [section, ids] : stored->object()) {
            QSet<QString> set;
            for (const Json& element : ids.array())
                set.insert(jsonText(element));
            // An empty set is kept too: isHidden() treats it as a choice to hide nothing, which
            // differs from a section that is absent.
            m_hidden.insert(section, set);
        }
    }

    m_progress.clear();
    if (const std::optional<Json> stored = readStored(ProgressPrefix + id); stored && stored->isObject()) {
        for (const auto& [key, value] : stored->object())
            m_progress.insert(key, Progress::fromJson(value));
    }
}

// Rewrites the whole list under the current playlist's key. Without a current playlist nothing is
// written, though the caller's change stays in memory.
void AppState::saveItems(const QString& prefix, const QList<SavedItem>& items)
{
    if (!m_currentId)
        return;
    QJsonArray array;
    for (const SavedItem& item : items)
        array.append(item.toJson());
    m_preferences->setString(prefix + *m_currentId, compact(array));
}

void AppState::writeProgress()
{
    if (!m_currentId)
        return;
    QJsonObject object;
    for (auto it = m_progress.cbegin(); it != m_progress.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    m_preferences->setString(ProgressPrefix + *m_currentId, compact(object));
}

void AppState::saveHidden()
{
    if (!m_currentId)
        return;
    QJsonObject object;
    for (auto it = m_hidden.cbegin(); it != m_hidden.cend(); ++it) {
        QStringList ids(it.value().cbegin(), it.value().cend());
        // A set has no fixed iteration order; sorting makes the same choice always produce the
        // same stored text.
        ids.sort();
        object.insert(it.key(), QJsonArray::fromStringList(ids));
    }
    m_preferences->setString(HiddenPrefix + *m_currentId, compact(object));
}

// The ids are written unsorted, because their sequence is the data.
void AppState::saveOrder()
{
    if (!m_currentId)
        return;
    QJsonObject object;
    for (auto it = m_order.cbegin(); it != m_order.cend(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    m_preferences->setString(OrderPrefix + *m_currentId, compact(object));
}

QList<SavedItem> AppState::favoritesOf(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_favorites) {
        if (item.kind() == kind)
            result.append(item);
    }
    return result;
}

// Both parts are compared, since a movie and a series may carry the same id.
bool AppState::isFavorite(const QString& kind, const QString& id) const
{
    return std::any_of(m_favorites.cbegin(), m_favorites.cend(),
                       [&](const SavedItem& item) { return item.kind() == kind && item.id() == id; });
}

void AppState::toggleFavorite(const SavedItem& item)
{
    const QString key = item.key();
    const qsizetype removed = m_favorites.removeIf([&](const SavedItem& f) { return f.key() == key; });
    // The removal count tells which way to toggle: zero means it was not a favourite yet, so it
    // goes to the front.
    if (removed == 0)
        m_favorites.prepend(item);
    saveItems(FavoritesPrefix, m_favorites);
    emit changed();
}

// Takes out any earlier entry with the same key before adding the new one in front, so the list
// has no duplicate of it and stays newest first. The other readers of this list rely on that
// order.
void AppState::addRecent(const SavedItem& item)
{
    const QString key = item.key();
    m_recents.removeIf([&](const SavedItem& r) { return r.key() == key; });
    m_recents.prepend(item);
    int sameKind = 0;
    // Counts entries of the added kind from the front and drops those past the limit. With 40 live
    // entries, a new one is number 1 and the oldest becomes number 41 and goes; movies and series
    // are not touched.
    m_recents.removeIf([&](const SavedItem& r) {
        if (r.kind() != item.kind())
            return false;
        return ++sameKind > RecentPerKind;
    });
    saveItems(RecentPrefix, m_recents);
    emit changed();
}

QList<SavedItem> AppState::recentOf(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (item.kind() == kind)
            result.append(item);
    }
    return result;
}

QList<SavedItem> AppState::recentLibrary() const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (item.kind() == Live)
            continue;
        result.append(item);
        if (result.size() == RecentLibrarySize)
            break;
    }
    return result;
}

// A movie qualifies only while a resume position is stored for it, looked up as "movie:42" for id
// "42". Kinds other than series and movie, live included, are refused.
bool AppState::canContinue(const SavedItem& item) const
{
    // A series goes on with the next episode once one is finished: every recent series.
    if (item.kind() == QStringLiteral("series"))
        return true;
    if (item.kind() != QStringLiteral("movie"))
        return false;
    const std::optional<Progress> p = progressOf(QStringLiteral("movie:") + item.id());
    return p && p->isInProgress();
}

QList<SavedItem> AppState::continueWatching(const QString& kind) const
{
    QList<SavedItem> result;
    for (const SavedItem& item : m_recents) {
        if (item.kind() == kind && canContinue(item))
            result.append(item);
    }
    return result;
}

// Mixes movies and series in order of last use, and stops as soon as the row is full.
QList<SavedItem> AppState::continueLibrary() const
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

// The first match is the latest one, because addRecent() puts new entries in front.
std::optional<SavedItem> AppState::lastWatched(const QString& seriesId) const
{
    for (const SavedItem& item : m_recents) {
        if (item.kind() == QStringLiteral("series") && item.id() == seriesId)
            return item;
    }
    return std::nullopt;
}

// Keeps a position only while playback is between start and end as Progress judges it; otherwise
// the stored entry is removed. An empty key or a duration that is not positive changes nothing.
void AppState::saveProgress(const QString& key, std::chrono::milliseconds position,
                            std::chrono::milliseconds duration)
{
    using namespace std::chrono_literals;
    if (key.isEmpty() || duration <= 0ms)
        return;
    // The recent series remembers that its last episode was seen to the end: it goes on
    // with the next one.
    const bool seriesMarked = Progress::isFinished(position, duration) && markEpisodeFinished(key);
    if (!Progress::isInProgress(position, duration)) {
        // With no entry to remove there is nothing to write. The signal is still due if the series
        // was marked, since markEpisodeFinished() saves the recents but leaves telling to this
        // method.
        if (m_progress.remove(key) == 0) {
            if (seriesMarked)
                emit changed();
            return;
        }
    } else {
        m_progress.insert(key, Progress(position.count(), duration.count()));
    }
    writeProgress();
    emit changed();
}

// Returns true only when the flag was newly set, so a repeated report of the same ending causes no
// further save. The key "episode:812" gives episode id "812", which is looked for in the data of
// the recent series.
bool AppState::markEpisodeFinished(const QString& key)
{
    static const QString prefix = QStringLiteral("episode:");
    if (!key.startsWith(prefix))
        return false;
    const QString episodeId = key.mid(prefix.size());
    for (SavedItem& item : m_recents) {
        if (item.kind() != QStringLiteral("series")
            || jsonText(item.data().value(QStringLiteral("episodeId"))) != episodeId)
            continue;
        if (item.episodeFinished())
            return false;
        QJsonObject data = item.data();
        data.insert(QStringLiteral("episodeFinished"), true);
        // The entry is rebuilt in place with the extended data, so the series keeps its position
        // among the recents.
        item = SavedItem(item.kind(), item.id(), item.name(), item.image(), data);
        saveItems(RecentPrefix, m_recents);
        return true;
    }
    return false;
}

std::optional<Progress> AppState::progressOf(const QString& key) const
{
    const auto it = m_progress.constFind(key);
    if (it == m_progress.cend())
        return std::nullopt;
    return *it;
}

// A stored choice for the section decides alone; the name pattern is only the default until there
// is one. After an empty set is saved, even a category named "Adult" is shown.
bool AppState::isHidden(const QString& section, const Category& category) const
{
    const auto it = m_hidden.constFind(section);
    if (it != m_hidden.cend())
        return it->contains(category.id());
    return adultPattern().match(category.name()).hasMatch();
}

// Keeps only ids that occur in the given categories: with categories 1, 2 and 3 and hidden ids 3
// and 9, just 3 is stored. The set replaces the earlier one, and is stored even when empty to
// switch off the default by name.
void AppState::setHidden(const QString& section, const QList<Category>& categories,
                         const QSet<QString>& hiddenIds)
{
    QSet<QString> set;
    for (const Category& category : categories) {
        if (hiddenIds.contains(category.id()))
            set.insert(category.id());
    }
    m_hidden.insert(section, set);
    saveHidden();
    emit changed();
}

QList<Category> AppState::visibleCategories(const QString& section, const QList<Category>& categories) const
{
    QList<Category> result;
    for (const Category& category : categories) {
        if (!isHidden(section, category))
            result.append(category);
    }
    return result;
}

// Sorts by rank in the stored order, with unknown categories after the known ones in their
// incoming sequence. Stored C, A and incoming A, B, C, D give ranks 1, 3, 0 and 5, hence C, A, B,
// D. No stored order returns the list as it came.
QList<Category> AppState::ordered(const QString& section, const QList<Category>& categories) const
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
        ranked.append({it != rankOf.cend() ? *it : stored.size() + i, categories[i]});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Category> result;
    result.reserve(ranked.size());
    for (const auto& entry : ranked)
        result.append(entry.second);
    return result;
}

QList<Category> AppState::filterCategories(const QString& section, const QList<Category>& categories) const
{
    return ordered(section, visibleCategories(section, categories));
}

QList<Category> AppState::orderCategories(const QList<Category>& categories) const
{
    return ordered(Live, categories);
}

bool AppState::hasCustomOrder() const
{
    return !m_order.value(Live).isEmpty();
}

// Stores the full sequence of the given categories as the new live order, so ids absent from that
// list drop out of it. An unknown id changes nothing.
void AppState::moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition)
{
    QStringList ids;
    for (const Category& category : categories)
        ids.append(category.id());
    if (!ids.removeOne(id))
        return;
    // The position counts in the list without the moved id: moving A to 2 in A, B, C leaves B, C
    // and gives B, C, A. Clamping sends values out of range to the nearest end.
    ids.insert(std::clamp<qsizetype>(newPosition, 0, ids.size()), id);
    m_order.insert(Live, ids);
    saveOrder();
    emit changed();
}

// Removes only the live order, then writes back what other sections hold.
void AppState::resetOrder()
{
    m_order.remove(Live);
    saveOrder();
    emit changed();
}
