#pragma once

#include "services/background_pool.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

// Ordering and counting of catalogue lists. Pure helpers, safe on any thread, except where
// stated.

// The sort modes, in menu order.
QStringList sortModes();

// A new list ordered by the sort mode ("server", "added", "az", "za", "rating"); any other
// mode, and "server", keep the order. Names compare lower-cased, code unit by code unit; an
// item without rating counts as -1. Safe on any thread (pure).
template <typename T>
QList<T> sortItems(const QList<T>& items, const QString& mode, std::function<qint64(const T&)> addedOf,
                   std::function<QString(const T&)> nameOf, std::function<std::optional<double>(const T&)> ratingOf)
{
    QList<T> copy = items;
    const bool byName = mode == QLatin1String("az") || mode == QLatin1String("za");
    const bool byRating = mode == QLatin1String("rating");
    const bool byAdded = mode == QLatin1String("added");
    if (!byName && !byRating && !byAdded)
        return copy;

    // Keys are read once per item, not once per comparison (lists run to 250k items).
    std::vector<qsizetype> order(size_t(copy.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (byName) {
        std::vector<QString> keys;
        keys.reserve(order.size());
        for (const T& item : copy)
            keys.push_back(nameOf(item).toLower());
        if (mode == QLatin1String("az"))
            std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
        else
            std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(b)] < keys[size_t(a)]; });
    } else if (byRating) {
        std::vector<double> keys;
        keys.reserve(order.size());
        for (const T& item : copy)
            keys.push_back(ratingOf(item).value_or(-1.0));
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(b)] < keys[size_t(a)]; });
    } else {
        std::vector<qint64> keys;
        keys.reserve(order.size());
        for (const T& item : copy)
            keys.push_back(addedOf(item));
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(b)] < keys[size_t(a)]; });
    }
    QList<T> sorted;
    sorted.reserve(copy.size());
    for (qsizetype i : order)
        sorted.append(copy.at(i));
    return sorted;
}

// Category id → number of items of the full list in that category, for the visible ids
// only, plus "all" with the total of those. Absent on any failure on the way (the caller
// then shows rows without counts).
using CategoryCounts = QMap<QString, qsizetype>;

// The counting itself (pure; any thread). categoryOf must be safe to call from any thread.
template <typename T>
CategoryCounts countByCategory(const QList<T>& items, const QStringList& ids,
                               const std::function<QByteArrayView(const T&)>& categoryOf)
{
    QList<QByteArray> keys; // keeps the bytes the views below point into
    keys.reserve(ids.size());
    QHash<QByteArrayView, qsizetype> counts;
    for (const QString& id : ids) {
        keys.append(id.toUtf8());
        counts.insert(QByteArrayView(keys.last()), 0);
    }
    qsizetype total = 0;
    for (const T& item : items) {
        const auto it = counts.find(categoryOf(item));
        if (it != counts.end()) {
            ++it.value();
            ++total;
        }
    }
    CategoryCounts result;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result.insert(QString::fromUtf8(it.key()), it.value());
    result.insert(QStringLiteral("all"), total);
    return result;
}

// The count runs on backgroundPool(): the full lists run to 150k items.
template <typename T>
QCoro::Task<std::optional<CategoryCounts>> categoryCounts(QCoro::Task<QList<T>> all, QCoro::Task<QStringList> visibleIds,
                                                           std::function<QByteArrayView(const T&)> categoryOf)
{
    try {
        const QList<T> items = co_await std::move(all);
        const QStringList ids = co_await std::move(visibleIds);
        QFuture<CategoryCounts> counting = runInBackground([items, ids, categoryOf] {
            return countByCategory<T>(items, ids, categoryOf);
        });
        co_return co_await counting;
    } catch (...) {
        co_return std::nullopt;
    }
}
