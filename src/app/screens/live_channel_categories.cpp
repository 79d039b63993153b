/*
 * Supplies the channel list inside the player with its categories and turns a chosen category id
 * into playable items. items() picks the channels for the id, from the saved lists or the catalog
 * browser, and hands that load to openItems, which waits for it, drops what the parental lock
 * keeps closed and runs the maker given at construction. guarded() and unlock() let the caller ask
 * for the PIN before it opens a closed category.
 */
#include "screens/live_channel_categories.h"

#include "l10n.h"
#include "screens/parental/pin_gate.h"
#include "services/app_state.h"
#include "services/parental_lock.h"
#include "services/settings.h"

#include <QPointer>

namespace {

const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");
const QString kRecent = QStringLiteral("recent");

// Wraps a list that is already at hand, so saved channels and catalog loads share one task type.
QCoro::Task<QList<LiveStream>> ready(QList<LiveStream> channels)
{
    co_return channels;
}

// A negative limit takes every item; with a limit of 40, 55 saved items give the first 40.
QList<LiveStream> toChannels(const QList<SavedItem>& items, qsizetype limit)
{
    QList<LiveStream> channels;
    for (const SavedItem& item : items) {
        if (limit >= 0 && channels.size() >= limit)
            break;
        channels.append(item.toLive());
    }
    return channels;
}

// Takes no reference to the categories object: its owner may close the player meanwhile.
QCoro::Task<QList<PlayItem>> openItems(QCoro::Task<QList<LiveStream>> load, QPointer<AppState> state,
                                       QList<Category> visible, LiveChannelCategories::ItemMaker makeItems)
{
    QList<LiveStream> channels;
    try {
        channels = co_await std::move(load);
    } catch (const std::exception&) {
        // To the caller a failed load looks like an empty category.
        co_return QList<PlayItem>();
    }
    if (ParentalLock* lock = state ? state->parentalLock() : nullptr; lock && !lock->isOpen()) {
        // Zapping never reaches a closed channel.
        QList<LiveStream> open;
        for (const LiveStream& channel : channels) {
            // A channel is closed by its own guard or by that of its category; the loop can only
            // test visible categories.
            bool closed = lock->guardsChannel(channel.id(), channel.categoryId());
            for (const Category& c : visible) {
                if (!closed && c.id() == channel.categoryId())
                    closed = lock->guards(QStringLiteral("live"), c);
            }
            if (!closed)
                open.append(channel);
        }
        channels = open;
    }
    co_return makeItems(channels);
}

}  // namespace

// An empty current id, which LiveScreen passes during a search, opens on All.
LiveChannelCategories::LiveChannelCategories(AppContext context, QList<Category> visible, QString current,
                                             ItemMaker makeItems)
    : m_context(context)
    , m_visible(std::move(visible))
    , m_current(current.isEmpty() ? kAll : std::move(current))
    , m_makeItems(std::move(makeItems))
    , m_browser(context.state)
{
}

QList<ChannelCategories::Entry> LiveChannelCategories::entries() const
{
    const QString lang = Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
    QList<Entry> entries{{kRecent, Tr::tr(lang, QStringLiteral("recent"))},
                         {kFav, Tr::tr(lang, QStringLiteral("favorites"))},
                         {kAll, Tr::tr(lang, QStringLiteral("all"))}};
    for (const Category& c : m_visible)
        entries.append({c.id(), c.name()});
    return entries;
}

bool LiveChannelCategories::guarded(const QString& id) const
{
    AppState* state = m_context.state;
    if (!state)
        return false;
    // The built-in ids normally match no category here and count as unguarded; openItems filters
    // their channels one by one instead.
    for (const Category& c : m_visible) {
        if (c.id() == id)
            return state->parentalLock()->guards(QStringLiteral("live"), c);
    }
    return false;
}

QCoro::Task<bool> LiveChannelCategories::unlock()
{
    return PinGate::unlock(m_context);
}

QCoro::Task<QList<PlayItem>> LiveChannelCategories::items(QString id)
{
    AppState* state = m_context.state;
    QCoro::Task<QList<LiveStream>> load = ready({});
    if (id == kFav)
        load = ready(state ? toChannels(state->favoritesOf(QStringLiteral("live")), -1) : QList<LiveStream>());
    else if (id == kRecent)
        load = ready(state ? toChannels(state->recentOf(QStringLiteral("live")), kMaxRecents) : QList<LiveStream>());
    else if (id == kAll || id.isEmpty())
        load = m_browser.visibleItems(QString());
    else
        load = m_browser.categoryItems(id);
    // The visible categories and the maker go in by value, so the coroutine keeps its own copies
    // once this object is gone.
    return openItems(std::move(load), QPointer<AppState>(state), m_visible, m_makeItems);
}
