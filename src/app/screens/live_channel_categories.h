#pragma once

#include "models/category.h"
#include "models/live_stream.h"
#include "screens/app_context.h"
#include "screens/player/channel_categories.h"
#include "services/browse/catalog_browser.h"

#include <functional>

// Live's categories for the channel list inside the player: Recently watched, Favorites, All
// and the visible categories in the user's order, as the Live section lists them, with the
// channels of each as Live plays them. The parental lock is asked as Live asks it.
//
// Made by Live when it opens the player; shared by the player screen and its channel list.
// The context's state may go away first. UI thread only.
class LiveChannelCategories : public ChannelCategories
{
public:
    using ItemMaker = std::function<QList<PlayItem>(const QList<LiveStream>&)>;

    // `visible`: the visible categories in the user's order; `current`: the category id the
    // player opens on ("recent", "fav", "all" or a category's).
    LiveChannelCategories(AppContext context, QList<Category> visible, QString current, ItemMaker makeItems);

    QList<Entry> entries() const override;
    QString initial() const override { return m_current; }
    bool guarded(const QString& id) const override;
    QCoro::Task<bool> unlock() override;
    QCoro::Task<QList<PlayItem>> items(QString id) override;

    // Recently watched holds this many channels, as in Live.
    static constexpr int kMaxRecents = 40;

private:
    AppContext m_context;
    QList<Category> m_visible;
    QString m_current;
    ItemMaker m_makeItems;
    CatalogBrowser<LiveStream> m_browser;
};
