#pragma once

#include "models/name_index.h"
#include "services/background_pool.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

// A full catalogue list made ready for "All" and for search: the items of the visible
// categories, which positions of the full list they are, and the search index over every
// name. Built once per list and set of visible categories (off the UI thread: it takes a
// while over 150k items); immutable afterwards, so a list being shown may hold on to it and
// any thread may read it. T needs nameUtf8() and categoryIdUtf8().
template <typename T>
struct PreparedList
{
    QList<T> all;
    QStringList visibleIds;
    std::vector<char> mask; // per position of all: in a visible category
    QList<T> visible;
    NameIndex index;

    bool isFor(const QList<T>& list, const QStringList& ids) const
    {
        return all.constData() == list.constData() && all.size() == list.size() && visibleIds == ids;
    }

    // The items of visible categories whose name contains the query (every visible item for
    // an empty query), in list order.
    QList<T> matching(QStringView query) const
    {
        if (query.isEmpty())
            return visible;
        const std::vector<int> hits = index.match(query);
        QList<T> result;
        result.reserve(qsizetype(hits.size()));
        for (int i : hits) {
            if (mask[size_t(i)])
                result.append(all.at(i));
        }
        return result;
    }

    // The first `limit` items of visible categories whose name contains the query, in list
    // order.
    QList<T> firstMatches(QStringView query, qsizetype limit) const
    {
        QList<T> result;
        for (int i : index.match(query)) {
            if (result.size() >= limit)
                break;
            if (mask[size_t(i)])
                result.append(all.at(i));
        }
        return result;
    }

    static std::shared_ptr<const PreparedList> prepare(QList<T> all, QStringList visibleIds)
    {
        auto prepared = std::make_shared<PreparedList>();
        QList<QByteArray> bytes; // the views below point into these
        bytes.reserve(visibleIds.size());
        QSet<QByteArrayView> keep;
        for (const QString& id : std::as_const(visibleIds)) {
            bytes.append(id.toUtf8());
            keep.insert(QByteArrayView(bytes.last()));
        }
        prepared->mask.assign(size_t(all.size()), 0);
        qsizetype visible = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (keep.contains(all.at(i).categoryIdUtf8())) {
                prepared->mask[size_t(i)] = 1;
                ++visible;
            }
        }
        prepared->visible.reserve(visible);
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (prepared->mask[size_t(i)])
                prepared->visible.append(all.at(i));
        }
        prepared->index = NameIndex::build(all, [](const T& item) { return item.nameUtf8(); });
        prepared->all = std::move(all);
        prepared->visibleIds = std::move(visibleIds);
        return prepared;
    }
};

// The last prepared list of a screen and the one being prepared: requests for the same
// inputs while a preparation runs share that one run. The state is shared with the running
// requests, so the owner may go away while one waits. UI thread only.
template <typename T>
class PreparedCache
{
public:
    using Ptr = std::shared_ptr<const PreparedList<T>>;

    // The prepared form of the list for these visible categories.
    QCoro::Task<Ptr> get(QList<T> all, QStringList ids) { return fetch(m_state, std::move(all), std::move(ids)); }
    // The last prepared list, or null.
    Ptr last() const { return m_state->prepared; }

private:
    struct State
    {
        Ptr prepared;
        QFuture<Ptr> preparing;
        QList<T> preparingList;
        QStringList preparingIds;
    };

    static QCoro::Task<Ptr> fetch(std::shared_ptr<State> state, QList<T> all, QStringList ids)
    {
        if (state->prepared && state->prepared->isFor(all, ids)) {
            // Returned through a local: QCoro's Task moves from any non-const lvalue given to
            // co_return, which would empty the cache.
            Ptr hit = state->prepared;
            co_return hit;
        }
        const bool running = state->preparing.isValid() && !state->preparing.isFinished()
            && state->preparingList.constData() == all.constData() && state->preparingList.size() == all.size()
            && state->preparingIds == ids;
        if (!running) {
            state->preparing = runInBackground(&PreparedList<T>::prepare, all, ids);
            state->preparingList = all;
            state->preparingIds = ids;
        }
        QFuture<Ptr> preparing = state->preparing;
        Ptr prepared = co_await preparing;
        if (!state->prepared || !state->prepared->isFor(all, ids))
            state->prepared = prepared;
        if (state->preparing.isFinished()) {
            state->preparing = {};
            state->preparingList = {};
            state->preparingIds = {};
        }
        co_return prepared;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
