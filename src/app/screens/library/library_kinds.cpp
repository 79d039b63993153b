// The two record types behind LibraryScreen: movies (VodStream) and series (Series).
#include "screens/library/library_screen.h"

#include "models/coerce.h"
#include "models/series.h"
#include "models/vod_stream.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/background_pool.h"
#include "services/browse/catalog_browser.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/poster_grid_view.h"

namespace {

// These ids are compared with m_selected, which library_screen.cpp sets from constants of its own,
// so both sets must hold the same strings.
const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");
const QString kResume = QStringLiteral("resume");

// What the screen shows of each record type (browsing itself is CatalogBrowser's).
template <typename T>
struct Kind;

template <>
struct Kind<VodStream>
{
    static VodStream fromSaved(const SavedItem& item) { return item.toMovie(); }
    static QString image(const VodStream& item) { return item.icon(); }
    static std::optional<double> progress(const AppState* app, const VodStream& item)
    {
        if (!app)
            return std::nullopt;
        // Positions are stored under a prefixed key, such as "movie:42" for id 42. Nothing saved
        // gives nullopt, which is different from a saved fraction of 0.
        const std::optional<Progress> p = app->progressOf(QStringLiteral("movie:") + item.id());
        return p ? std::optional<double>(p->fraction()) : std::nullopt;
    }
    static QWidget* detail(AppContext context, const VodStream& item) { return new MovieDetailScreen(context, item); }
};

template <>
struct Kind<Series>
{
    static Series fromSaved(const SavedItem& item) { return item.toSeries(); }
    static QString image(const Series& item) { return item.cover(); }
    // The position in the episode last played, as Home shows it.
    static std::optional<double> progress(const AppState* app, const Series& item)
    {
        const std::optional<SavedItem> last = app ? app->lastWatched(item.id()) : std::nullopt;
        // Two lookups are needed: the series id leads to the saved item last watched, and the
        // episodeId in its data leads to the position. An episodeId of 77 is looked up as
        // "episode:77". If either lookup finds nothing, there is no progress.
        if (!last)
            return std::nullopt;
        const std::optional<Progress> p =
            app->progressOf(QStringLiteral("episode:") + jsonText(last->data().value(QStringLiteral("episodeId"))));
        return p ? std::optional<double>(p->fraction()) : std::nullopt;
    }
    static QWidget* detail(AppContext context, const Series& item) { return new SeriesDetailScreen(context, item); }
};

// Wraps a list that is already at hand in a task, so that startItems can treat saved lists and
// fetched ones alike. It never suspends, so the result is there as soon as the call returns.
template <typename T>
QCoro::Task<QList<T>> ready(QList<T> items)
{
    co_return items;
}

template <typename T>
class LibraryScreenOf final : public LibraryScreen
{
public:
    LibraryScreenOf(AppContext context, QWidget* parent)
        : LibraryScreen(context, CatalogBrowser<T>::section(), parent)
        , m_browser(context.state)
    {
        // setUp starts the first load through fetchCategories and other virtual methods overridden
        // in this class. Called from the base constructor it would not reach them, and m_browser
        // would not exist yet.
        setUp();
    }

    QStringList itemIds() const override
    {
        QStringList ids;
        ids.reserve(m_items.size());
        for (const T& item : m_items)
            ids.append(item.id());
        return ids;
    }

    void openItem(int index) override
    {
        if (index < 0 || index >= m_items.size() || !m_context.navigator)
            return;
        // The callback runs when the detail page has been left. Only the resume and favourites
        // lists depend on what the user did there, so other selections and search results aren't
        // loaded again.
        runFor(this, m_context.navigator->pushAndWait(Kind<T>::detail(m_context, m_items.at(index))), [this] {
            // The user may have watched, finished or un-favourited the title.
            if ((m_selected == kResume || m_selected == kFav) && m_search.isEmpty())
                loadItems();
        });
    }

protected:
    QCoro::Task<QList<Category>> fetchCategories() override { return m_browser.categories(); }

    QList<Category> visibleCategories(const QList<Category>& categories) const override
    {
        return m_browser.visibleCategoriesInUserOrder(categories);
    }

    void startCounting(QStringList ids) override
    {
        if (!m_browser.hasClient())
            return;
        // Each request takes a new number, and an answer is used only while its number is still
        // the latest. If request 1 is answered after request 2 was started, the counter reads 2
        // and the answer is dropped, so old counts can't replace newer ones.
        const quint64 generation = ++m_countGeneration;
        runFor(this, m_browser.counts(std::move(ids)), [this, generation](const std::optional<CategoryCounts>& counts) {
            if (m_countGeneration != generation || !counts)
                return;
            setCounts(*counts);
        });
    }

    void startItems() override
    {
        QCoro::Task<QList<T>> task = ready(QList<T>());
        const QString mode = m_context.settings ? m_context.settings->sort(m_section) : QStringLiteral("server");
        // A search text outranks the selection: every branch but the last requires it to be empty,
        // so a search started in the favourites still looks through all open categories. Resume
        // keeps the order continueWatching gives, while the other lists follow the sort mode. Both
        // saved lists first pass the parental lock.
        if (m_search.isEmpty() && m_selected == kResume) {
            task = ready(converted(m_app ? m_app->parentalLock()->open(m_app->continueWatching(m_section)) : QList<SavedItem>()));
        } else if (m_search.isEmpty() && m_selected == kFav) {
            task = CatalogBrowser<T>::sorted(converted(m_app ? m_app->parentalLock()->open(m_app->favoritesOf(m_section)) : QList<SavedItem>()), mode);
        } else if (m_search.isEmpty() && m_selected != kAll && !m_selected.isEmpty()) {
            task = m_browser.categoryItems(m_selected, mode);
        } else {
            task = m_browser.visibleItems(visibleIds(), m_search, mode);
        }
        // A reload of the same selection keeps the cursor and the scroll position.
        const QString shown = m_selected + QLatin1Char('\n') + m_search;
        // The key joins selection and search text with a line break, as in "7\nnews" for category
        // 7. Since it holds at least the line break, the first load never matches the empty
        // initial key and starts at the top.
        const bool sameView = shown == m_shownKey;
        m_shownKey = shown;
        // The pane is the screen's child: its builders never outlive the screen.
        m_gridPane->setPending<QList<T>>(
            std::move(task), [this, sameView](const QList<T>& items) { showItems(items, sameView); },
            [this, sameView](const QList<T>& items) {
                // An empty result is put on the grid from this check, so that m_items and the grid
                // don't keep the titles of the previous selection.
                if (items.isEmpty())
                    showItems(items, sameView);
                return items.isEmpty();
            });
    }

    void refreshGrid() override { m_grid->refresh(); }

private:
    static QList<T> converted(const QList<SavedItem>& saved)
    {
        QList<T> items;
        items.reserve(saved.size());
        for (const SavedItem& item : saved)
            items.append(Kind<T>::fromSaved(item));
        return items;
    }

    void showItems(const QList<T>& items, bool sameView)
    {
        // Compares the shared buffers, not the titles: equal size and the same data pointer mean
        // it is the very same list. This has to be worked out before m_items is replaced below.
        const bool sameList = items.size() == m_items.size() && items.constData() == m_items.constData();
        // The list shown until now may be the last reference to many thousands of titles.
        releaseInBackground(std::exchange(m_items, items));
        if (sameList) {
            m_grid->refresh();
            return;
        }
        const int current = sameView ? m_grid->currentIndex() : 0;
        // The grid gets a function instead of finished cells, and that function reads m_items by
        // index when called. So m_items must already hold the new list here, and its size must
        // match the count passed along.
        m_grid->setItems(int(m_items.size()), [this](int i) { return cellOf(m_items.at(i)); }, current, sameView);
    }

    PosterCell cellOf(const T& item) const
    {
        // Progress is looked up each time a cell is made, which is why a plain refresh is enough
        // to move the bars after a position is saved.
        return {item.name(), Kind<T>::image(item), item.rating(), Kind<T>::progress(m_app, item)};
    }

    QList<T> m_items;
    CatalogBrowser<T> m_browser;
    quint64 m_countGeneration = 0;
    QString m_shownKey;
};

} // namespace

LibraryScreen* createMovieScreen(AppContext context, QWidget* parent)
{
    return new LibraryScreenOf<VodStream>(context, parent);
}

LibraryScreen* createSeriesScreen(AppContext context, QWidget* parent)
{
    return new LibraryScreenOf<Series>(context, parent);
}
