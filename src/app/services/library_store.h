#pragma once

#include "models/category.h"
#include "models/progress.h"
#include "models/saved_item.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class Preferences;

// The current playlist's library: favourites, recents, resume positions, hidden categories
// and the live category order, each stored under its own key suffixed with the playlist's id.
//
// Every change is followed by the one signal that names it; load() and clear(), which
// replace the whole library with the playlist, send none (the session's currentChanged()
// follows them). UI thread only; the preferences are not owned and outlive it.
class LibraryStore : public QObject
{
    Q_OBJECT

public:
    explicit LibraryStore(Preferences* preferences, QObject* parent = nullptr);

    // Reads the library of the playlist with that id; changes are stored for it from now on.
    void load(const QString& id);
    // Forgets the library: no playlist, nothing is stored.
    void clear();
    // Stops storing changes (the playlist is gone) but keeps what was read until the next load.
    void forget();

    const QList<SavedItem>& favorites() const { return m_favorites; }
    const QList<SavedItem>& recents() const { return m_recents; }
    const QMap<QString, Progress>& progress() const { return m_progress; }
    const QMap<QString, QSet<QString>>& hidden() const { return m_hidden; }
    const QMap<QString, QStringList>& order() const { return m_order; }

    QList<SavedItem> favoritesOf(const QString& kind) const;
    bool isFavorite(const QString& kind, const QString& id) const;
    void toggleFavorite(const SavedItem& item);
    // Moves a favourite one place up (step < 0) or down among the favourites of its kind,
    // the order favoritesOf() gives and the stored list keeps. False (nothing changes) when
    // it is not a favourite or already at that end.
    bool moveFavorite(const QString& kind, const QString& id, int step);
    void addRecent(const SavedItem& item);
    QList<SavedItem> recentOf(const QString& kind) const;
    QList<SavedItem> recentLibrary() const;
    // The recents of that kind that can be resumed: movies with a position in progress
    // (Progress::isInProgress), every series.
    QList<SavedItem> continueWatching(const QString& kind) const;
    // The same rule over movies and series together: up to 12, newest first.
    QList<SavedItem> continueLibrary() const;
    std::optional<SavedItem> lastWatched(const QString& seriesId) const;
    void saveProgress(const QString& key, std::chrono::milliseconds position, std::chrono::milliseconds duration);
    std::optional<Progress> progressOf(const QString& key) const;
    // Hidden: chosen so in that section, or, while nothing was chosen there, an adult name.
    bool isHidden(const QString& section, const Category& category) const;
    void setHidden(const QString& section, const QList<Category>& categories, const QSet<QString>& hiddenIds);
    QList<Category> visibleCategories(const QString& section, const QList<Category>& categories) const;
    QList<Category> filterCategories(const QString& section, const QList<Category>& categories) const;
    QList<Category> orderCategories(const QList<Category>& categories) const;
    bool hasCustomOrder() const;
    void moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition);
    void resetOrder();

signals:
    // An item of that kind ("live", "movie", "series") was added to or removed from them.
    void favoritesChanged(const QString& kind);
    // The recents of that kind changed (added, reordered, or a series' episode seen to the end).
    void recentsChanged(const QString& kind);
    // The resume position under that key was saved or removed.
    void progressChanged(const QString& key);
    // The hidden categories of that section changed.
    void hiddenChanged(const QString& section);
    // The stored category order of that section changed.
    void orderChanged(const QString& section);

private:
    void saveItems(const QString& prefix, const QList<SavedItem>& items);
    bool canContinue(const SavedItem& item) const;
    // Marks the recent series whose last episode has this progress key; true when it changed.
    bool markEpisodeFinished(const QString& key);
    void writeProgress();
    void saveHidden();
    void saveOrder();
    QList<Category> ordered(const QString& section, const QList<Category>& categories) const;

    Preferences* m_preferences;
    std::optional<QString> m_playlistId;
    QList<SavedItem> m_favorites;
    QList<SavedItem> m_recents;
    QMap<QString, Progress> m_progress;
    QMap<QString, QSet<QString>> m_hidden;
    QMap<QString, QStringList> m_order;
};
