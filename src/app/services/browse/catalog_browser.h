#pragma once

#include "models/category.h"
#include "services/app_state.h"
#include "services/background_pool.h"
#include "services/browse/catalog_kind.h"
#include "services/browse/catalog_sort.h"
#include "services/browse/prepared_list.h"
#include "services/browse/require_client.h"
#include "services/or_empty.h"
#include "services/xtream_exception.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// Browsing one kind of the current playlist's catalogue (channels, movies or series), below
// any screen: which categories the user sees (hidden and adult ones left out, as AppState
// decides for the section; "All", the counts and Search also leave out the categories the
// parental lock keeps closed), the counts per category, one category's items, "All" (the items
// of the visible categories), filtering them by name as the user types, the sort modes, and
// the first matches for Search.
//
// The full list is made ready once per list answer and set of visible categories (see
// PreparedList) and shared by the requests that follow. Long work runs on backgroundPool():
// the preparation, the counting, sorting lists of more than kSortInPlace items and (for
// movies and series) copying the matches of a query.
//
// Every request goes through the source AppState holds when the request is made; without one
// the request fails with XtreamException::connectionError() (firstMatches() gives nothing).
// UI thread only. The tasks hold no reference to the browser: its owner may go away while one
// runs (the owner checks that it still exists before using a result). The AppState is not
// owned and may go away first.
template <typename T>
class CatalogBrowser
{
public:
    using Kind = CatalogKind<T>;
    using Ptr = typename PreparedCache<T>::Ptr;

    // Lists up to this size are sorted at once, on the calling thread: the result shows
    // without a spinner.
    static constexpr qsizetype kSortInPlace = 2000;

    explicit CatalogBrowser(AppState* app = nullptr)
        : m_app(app)
    {
    }

    // The section of the kind: "live", "movie" or "series".
    static QString section() { return Kind::section(); }
    // Whether a playlist's client is there to ask.
    bool hasClient() const { return client() != nullptr; }

    // The section's categories as the server lists them.
    QCoro::Task<QList<Category>> categories() const { return categoriesOf(client()); }

    // The categories of the list the user sees, in server order (all of them without a state).
    QList<Category> visibleCategories(const QList<Category>& categories) const
    {
        return m_app ? m_app->visibleCategories(section(), categories) : categories;
    }
    // The same in the order the user gave the section's categories.
    QList<Category> visibleCategoriesInUserOrder(const QList<Category>& categories) const
    {
        return m_app ? m_app->filterCategories(section(), categories) : categories;
    }
    static QStringList idsOf(const QList<Category>& categories)
    {
        QStringList ids;
        for (const Category& c : categories)
            ids.append(c.id());
        return ids;
    }

    // The counts of the full list for these category ids; absent when anything on the way
    // fails.
    QCoro::Task<std::optional<CategoryCounts>> counts(QStringList ids) const
    {
        const std::shared_ptr<CatalogSource> api = client();
        return withSizes(api, categoryCounts<T>(allOf(api), ready(std::move(ids)), &Kind::categoryId));
    }
    // The same for the categories visible as the server lists them now (the list and the
    // categories are asked for at the same time); absent without a state.
    QCoro::Task<std::optional<CategoryCounts>> countsOfVisible() const
    {
        const std::shared_ptr<CatalogSource> api = client();
        return withSizes(api, categoryCounts<T>(allOf(api), visibleIdsOf(api, m_app), &Kind::categoryId));
    }

    // One category's items, in the sort mode.
    QCoro::Task<QList<T>> categoryItems(QString id, QString mode = QStringLiteral("server")) const
    {
        return categoryItemsOf(client(), std::move(id), std::move(mode));
    }

    // "All" and search: the items of these visible categories whose name contains the query
    // (all of them for an empty one), in the sort mode.
    QCoro::Task<QList<T>> visibleItems(QStringList ids, QString query, QString mode) const
    {
        return visibleItemsOf(client(), m_prepared, std::move(ids), std::move(query), std::move(mode));
    }
    // The same over the categories visible as the server lists them now, in server order.
    QCoro::Task<QList<T>> visibleItems(QString query) const
    {
        return visibleNowOf(client(), m_app, m_prepared, std::move(query));
    }

    // For Search: the first `limit` items of the visible categories whose name contains the
    // query, in server order. A list or categories that can't be read give nothing (whether
    // an item is hidden can't be told then), and so do no client and a client replaced
    // meanwhile (the hidden sets are the current playlist's). The list and its categories are
    // asked for at the same time.
    QCoro::Task<QList<T>> firstMatches(QString query, qsizetype limit) const
    {
        const std::shared_ptr<CatalogSource> api = client();
        if (!api)
            return ready(QList<T>());
        return firstMatchesOf(orEmpty(Kind::items(*api, std::nullopt)), orEmpty(Kind::categories(*api)), m_app, api,
                              m_prepared, std::move(query), limit);
    }

    // The last prepared list, or null.
    Ptr lastPrepared() const { return m_prepared.last(); }

    // A new list in the sort mode (see sortItems()), at once.
    static QList<T> sortedNow(const QList<T>& items, const QString& mode)
    {
        return sortItems<T>(items, mode, &Kind::added, &Kind::name, &Kind::rating);
    }
    // The same, on a worker for long lists: ordering 150k names takes far longer than a frame.
    static QCoro::Task<QList<T>> sorted(QList<T> items, QString mode)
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

private:
    std::shared_ptr<CatalogSource> client() const { return m_app ? m_app->source() : nullptr; }

    template <typename V>
    static QCoro::Task<V> ready(V value)
    {
        co_return value;
    }

    // The counts with the sizes the source gives for categories whose items can be in more
    // than one of them ("all" stays the number of distinct items).
    static QCoro::Task<std::optional<CategoryCounts>> withSizes(std::shared_ptr<CatalogSource> api,
                                                                QCoro::Task<std::optional<CategoryCounts>> counting)
    {
        std::optional<CategoryCounts> counts = co_await std::move(counting);
        if (!counts || !api)
            co_return counts;
        const QHash<QString, qsizetype> sizes = api->categorySizes(section());
        if (sizes.isEmpty())
            co_return counts;
        for (auto it = counts->begin(); it != counts->end(); ++it) {
            if (it.key() == QLatin1String("all"))
                continue;
            const auto size = sizes.constFind(it.key());
            if (size != sizes.constEnd())
                it.value() = *size;
        }
        co_return counts;
    }

    static QCoro::Task<QList<Category>> categoriesOf(std::shared_ptr<CatalogSource> api)
    {
        co_return co_await Kind::categories(requireClient(api));
    }

    static QCoro::Task<QList<T>> allOf(std::shared_ptr<CatalogSource> api)
    {
        co_return co_await Kind::items(requireClient(api), std::nullopt);
    }

    static QCoro::Task<QStringList> visibleIdsOf(std::shared_ptr<CatalogSource> api, QPointer<AppState> app)
    {
        CatalogSource& client = requireClient(api);
        if (!app)
            throw XtreamException::connectionError();
        const QList<Category> all = co_await Kind::categories(client);
        if (!app)
            throw XtreamException::connectionError();
        co_return idsOf(app->openCategories(section(), all));
    }

    static QCoro::Task<QList<T>> categoryItemsOf(std::shared_ptr<CatalogSource> api, QString id, QString mode)
    {
        QList<T> items = co_await Kind::items(requireClient(api), id);
        co_return co_await sorted(std::move(items), mode);
    }

    static QCoro::Task<QList<T>> visibleItemsOf(std::shared_ptr<CatalogSource> api, PreparedCache<T> cache,
                                                QStringList ids, QString query, QString mode)
    {
        QList<T> all = co_await Kind::items(requireClient(api), std::nullopt);
        const Ptr prepared = co_await cache.get(std::move(all), ids);
        QList<T> matches = co_await matchingOf(prepared, query);
        co_return co_await sorted(std::move(matches), mode);
    }

    static QCoro::Task<QList<T>> visibleNowOf(std::shared_ptr<CatalogSource> api, QPointer<AppState> app,
                                              PreparedCache<T> cache, QString query)
    {
        CatalogSource& client = requireClient(api);
        const QList<Category> categories = co_await Kind::categories(client);
        QList<T> all = co_await Kind::items(client, std::nullopt);
        const QStringList ids = idsOf(app ? app->openCategories(section(), categories) : categories);
        // The mask, the list of "All" and the index take a while over tens of thousands of
        // items: they are made on a worker, once; requests meanwhile share that one run.
        const Ptr prepared = co_await cache.get(std::move(all), ids);
        co_return co_await matchingOf(prepared, query);
    }

    static QCoro::Task<QList<T>> matchingOf(Ptr prepared, QString query)
    {
        if constexpr (!Kind::kMatchInBackground) {
            // Filtering the prepared index is quick (a scan of one buffer).
            co_return prepared->matching(query);
        } else {
            // The prepared list may be read from any thread.
            QFuture<QList<T>> matching = runInBackground([prepared, query] { return prepared->matching(query); });
            QList<T> matches = co_await matching;
            co_return matches;
        }
    }

    static QCoro::Task<QList<T>> firstMatchesOf(QCoro::Task<QList<T>> list, QCoro::Task<QList<Category>> categories,
                                                QPointer<AppState> app, std::shared_ptr<CatalogSource> api,
                                                PreparedCache<T> cache, QString query, qsizetype limit)
    {
        QList<T> all = co_await std::move(list);
        const QList<Category> cats = co_await std::move(categories);
        if (all.isEmpty() || !app || app->source() != api)
            co_return QList<T>();
        QStringList ids = idsOf(app->openCategories(section(), cats));
        const Ptr prepared = co_await cache.get(std::move(all), std::move(ids));
        co_return prepared->firstMatches(query, limit);
    }

    QPointer<AppState> m_app;
    PreparedCache<T> m_prepared;
};
