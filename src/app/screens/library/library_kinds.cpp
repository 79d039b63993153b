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
#include "services/settings.h"
#include "services/xtream_api.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/browse/prepared_list.h"

#include <QCoro/QCoroFuture>

namespace {

const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");
const QString kResume = QStringLiteral("resume");
// Lists up to this size are sorted on the UI thread: the result shows without a spinner.
constexpr qsizetype kSortInPlace = 2000;

template <typename T>
struct Kind;

template <>
struct Kind<VodStream>
{
    static QString section() { return QStringLiteral("movie"); }
    static QCoro::Task<QList<Category>> categories(XtreamApi& api) { return api.vodCategories(); }
    static QCoro::Task<QList<VodStream>> items(XtreamApi& api, std::optional<QString> id) { return api.vodStreams(id); }
    static VodStream fromSaved(const SavedItem& item) { return item.toMovie(); }
    static qint64 added(const VodStream& item) { return item.added(); }
    static QString image(const VodStream& item) { return item.icon(); }
    static std::optional<double> progress(const AppState* app, const VodStream& item)
    {
        if (!app)
            return std::nullopt;
        const std::optional<Progress> p = app->progressOf(QStringLiteral("movie:") + item.id());
        return p ? std::optional<double>(p->fraction()) : std::nullopt;
    }
    static QWidget* detail(AppContext context, const VodStream& item) { return new MovieDetailScreen(context, item); }
};

template <>
struct Kind<Series>
{
    static QString section() { return QStringLiteral("series"); }
    static QCoro::Task<QList<Category>> categories(XtreamApi& api) { return api.seriesCategories(); }
    static QCoro::Task<QList<Series>> items(XtreamApi& api, std::optional<QString> id) { return api.series(id); }
    static Series fromSaved(const SavedItem& item) { return item.toSeries(); }
    static qint64 added(const Series& item) { return item.lastModified(); }
    static QString image(const Series& item) { return item.cover(); }
    // The position in the episode last played, as Home shows it.
    static std::optional<double> progress(const AppState* app, const Series& item)
    {
        const std::optional<SavedItem> last = app ? app->lastWatched(item.id()) : std::nullopt;
        if (!last)
            return std::nullopt;
        const std::optional<Progress> p =
            app->progressOf(QStringLiteral("episode:") + jsonText(last->data().value(QStringLiteral("episodeId"))));
        return p ? std::optional<double>(p->fraction()) : std::nullopt;
    }
    static QWidget* detail(AppContext context, const Series& item) { return new SeriesDetailScreen(context, item); }
};

template <typename T>
QList<T> sortedNow(const QList<T>& items, const QString& mode)
{
    return sortItems<T>(
        items, mode, [](const T& item) { return Kind<T>::added(item); }, [](const T& item) { return item.name(); },
        [](const T& item) { return item.rating(); });
}

// Long lists are sorted on a worker: ordering 150k names takes far longer than a frame.
template <typename T>
QCoro::Task<QList<T>> sorted(QList<T> items, QString mode)
{
    if (mode == QLatin1String("server") || items.size() <= kSortInPlace)
        co_return sortedNow(items, mode);
    // The job is made in a statement of its own: GCC 12 destroys the captures of a lambda
    // made inside a co_await expression twice (here the list, which freed it while the
    // screen still showed it).
    // The list given is let go there too: it may be the last reference to a long list.
    QFuture<QList<T>> sorting = runInBackground([items = std::move(items), mode]() mutable {
        QList<T> result = sortedNow(items, mode);
        items = QList<T>();
        return result;
    });
    QList<T> result = co_await sorting;
    co_return result;
}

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
        : LibraryScreen(context, Kind<T>::section(), parent)
    {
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

    QCoro::Task<> openItem(int index) override
    {
        if (index < 0 || index >= m_items.size() || !m_context.navigator)
            co_return;
        QPointer<LibraryScreen> self(this);
        co_await m_context.navigator->pushAndWait(Kind<T>::detail(m_context, m_items.at(index)));
        if (!self)
            co_return;
        // The user may have watched, finished or un-favourited the title.
        if ((m_selected == kResume || m_selected == kFav) && m_search.isEmpty())
            loadItems();
    }

protected:
    QCoro::Task<QList<Category>> fetchCategories() override { return categoriesOf(api()); }

    void startCounting(QStringList ids) override
    {
        std::shared_ptr<XtreamApi> api = this->api();
        if (!api)
            return;
        const quint64 generation = ++m_countGeneration;
        QPointer<LibraryScreen> self(this);
        auto counting = [](QPointer<LibraryScreen> self, quint64 generation, std::shared_ptr<XtreamApi> api,
                           QStringList ids) -> QCoro::Task<> {
            const std::optional<CategoryCounts> counts = co_await categoryCounts<T>(
                allOf(api), ready(ids), [](const T& item) { return item.categoryIdUtf8(); });
            auto* screen = static_cast<LibraryScreenOf*>(self.data());
            if (!screen || screen->m_countGeneration != generation || !counts)
                co_return;
            screen->setCounts(*counts);
        };
        QCoro::Task<> running = counting(self, generation, api, ids);
        Q_UNUSED(running);
    }

    void startItems() override
    {
        QCoro::Task<QList<T>> task = ready(QList<T>());
        const QString mode = m_context.settings ? m_context.settings->sort(m_section) : QStringLiteral("server");
        std::shared_ptr<XtreamApi> api = this->api();
        if (m_search.isEmpty() && m_selected == kResume) {
            task = ready(converted(m_app ? m_app->continueWatching(m_section) : QList<SavedItem>()));
        } else if (m_search.isEmpty() && m_selected == kFav) {
            task = sorted(converted(m_app ? m_app->favoritesOf(m_section) : QList<SavedItem>()), mode);
        } else if (m_search.isEmpty() && m_selected != kAll && !m_selected.isEmpty()) {
            task = categoryItems(api, m_selected, mode);
        } else {
            task = visibleItems(api, m_prepared, visibleIds(), m_search, mode);
        }
        // A reload of the same selection keeps the cursor and the scroll position.
        const QString shown = m_selected + QLatin1Char('\n') + m_search;
        const bool sameView = shown == m_shownKey;
        m_shownKey = shown;
        QPointer<LibraryScreen> self(this);
        m_gridPane->setPending<QList<T>>(
            std::move(task),
            [self, sameView](const QList<T>& items) {
                if (auto* screen = static_cast<LibraryScreenOf*>(self.data()))
                    screen->showItems(items, sameView);
            },
            [self, sameView](const QList<T>& items) {
                auto* screen = static_cast<LibraryScreenOf*>(self.data());
                if (screen && items.isEmpty())
                    screen->showItems(items, sameView);
                return items.isEmpty();
            });
    }

    void refreshGrid() override { m_grid->refresh(); }

private:
    std::shared_ptr<XtreamApi> api() const { return m_app ? m_app->api() : nullptr; }

    static QList<T> converted(const QList<SavedItem>& saved)
    {
        QList<T> items;
        items.reserve(saved.size());
        for (const SavedItem& item : saved)
            items.append(Kind<T>::fromSaved(item));
        return items;
    }

    static QCoro::Task<QList<Category>> categoriesOf(std::shared_ptr<XtreamApi> api)
    {
        if (!api)
            throw XtreamException::connectionError();
        co_return co_await Kind<T>::categories(*api);
    }

    static QCoro::Task<QList<T>> allOf(std::shared_ptr<XtreamApi> api)
    {
        if (!api)
            throw XtreamException::connectionError();
        co_return co_await Kind<T>::items(*api, std::nullopt);
    }

    static QCoro::Task<QList<T>> categoryItems(std::shared_ptr<XtreamApi> api, QString id, QString mode)
    {
        if (!api)
            throw XtreamException::connectionError();
        QList<T> items = co_await Kind<T>::items(*api, id);
        co_return co_await sorted(std::move(items), mode);
    }

    // "All" and search: the full list, kept to the visible categories, filtered by name.
    static QCoro::Task<QList<T>> visibleItems(std::shared_ptr<XtreamApi> api, PreparedCache<T> cache,
                                              QStringList ids, QString query, QString mode)
    {
        if (!api)
            throw XtreamException::connectionError();
        QList<T> all = co_await Kind<T>::items(*api, std::nullopt);
        const typename PreparedCache<T>::Ptr prepared = co_await cache.get(std::move(all), ids);
        // A short query matches most of a long list, and copying the matches takes longer than
        // a frame: it runs on a worker (the prepared list may be read from any thread).
        QFuture<QList<T>> matching = runInBackground([prepared, query] { return prepared->matching(query); });
        QList<T> matches = co_await matching;
        co_return co_await sorted(std::move(matches), mode);
    }

    void showItems(const QList<T>& items, bool sameView)
    {
        const bool sameList = items.size() == m_items.size() && items.constData() == m_items.constData();
        // The list shown until now may be the last reference to many thousands of titles.
        releaseInBackground(std::exchange(m_items, items));
        if (sameList) {
            m_grid->refresh();
            return;
        }
        const int current = sameView ? m_grid->currentIndex() : 0;
        m_grid->setItems(int(m_items.size()), [this](int i) { return cellOf(m_items.at(i)); }, current, sameView);
    }

    PosterCell cellOf(const T& item) const
    {
        return {item.name(), Kind<T>::image(item), item.rating(), Kind<T>::progress(m_app, item)};
    }

    QList<T> m_items;
    PreparedCache<T> m_prepared;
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
