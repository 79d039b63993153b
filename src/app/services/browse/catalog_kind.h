#pragma once

#include "models/category.h"
#include "models/live_stream.h"
#include "models/series.h"
#include "models/vod_stream.h"
#include "services/catalog_source.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What browsing needs to know of each record type of the catalogue: the section it belongs
// to (the key of its hidden categories, favourites and sort mode), the client's calls for its
// categories and items (all of them, or one category's), and the fields lists are ordered
// and grouped by. The readers are pure and safe on any thread.
template <typename T>
struct CatalogKind;

template <>
struct CatalogKind<LiveStream>
{
    static QString section() { return QStringLiteral("live"); }
    static QCoro::Task<QList<Category>> categories(CatalogSource& api) { return api.liveCategories(); }
    static QCoro::Task<QList<LiveStream>> items(CatalogSource& api, std::optional<QString> id)
    {
        return api.liveStreams(std::move(id));
    }
    // Channels carry neither: every channel counts as added at 0 and unrated.
    static qint64 added(const LiveStream&) { return 0; }
    static std::optional<double> rating(const LiveStream&) { return std::nullopt; }
    static QString name(const LiveStream& item) { return item.name(); }
    static QByteArrayView categoryId(const LiveStream& item) { return item.categoryIdUtf8(); }
    // A short query still matches most of the list, but 20k channels are copied within a
    // frame: the matches are taken on the UI thread, in step with the typing.
    static constexpr bool kMatchInBackground = false;
};

template <>
struct CatalogKind<VodStream>
{
    static QString section() { return QStringLiteral("movie"); }
    static QCoro::Task<QList<Category>> categories(CatalogSource& api) { return api.vodCategories(); }
    static QCoro::Task<QList<VodStream>> items(CatalogSource& api, std::optional<QString> id)
    {
        return api.vodStreams(std::move(id));
    }
    static qint64 added(const VodStream& item) { return item.added(); }
    static std::optional<double> rating(const VodStream& item) { return item.rating(); }
    static QString name(const VodStream& item) { return item.name(); }
    static QByteArrayView categoryId(const VodStream& item) { return item.categoryIdUtf8(); }
    // Copying the matches of a short query out of 150k titles takes longer than a frame.
    static constexpr bool kMatchInBackground = true;
};

template <>
struct CatalogKind<Series>
{
    static QString section() { return QStringLiteral("series"); }
    static QCoro::Task<QList<Category>> categories(CatalogSource& api) { return api.seriesCategories(); }
    static QCoro::Task<QList<Series>> items(CatalogSource& api, std::optional<QString> id)
    {
        return api.series(std::move(id));
    }
    static qint64 added(const Series& item) { return item.lastModified(); }
    static std::optional<double> rating(const Series& item) { return item.rating(); }
    static QString name(const Series& item) { return item.name(); }
    static QByteArrayView categoryId(const Series& item) { return item.categoryIdUtf8(); }
    static constexpr bool kMatchInBackground = true;
};
