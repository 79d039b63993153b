#pragma once

#include "models/category.h"
#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "models/play_item.h"
#include "screens/app_context.h"
#include "services/browse/catalog_browser.h"
#include "services/browse/catalog_sort.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AsyncView;
class CatalogSource;
class ChannelCategories;
class BrowseLayout;
class CategoryList;
class ChannelListView;
class EpgCard;
class LivePreview;
class NumberEntry;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class CatalogSource;

// The Live section: the categories of the subscription (hidden and adult ones filtered, in
// the user's order, with counts), Recently watched, Favorites and All; the channels of the
// chosen category; a preview of the channel under the cursor with its programme guide;
// favourites; search over every visible channel; the category order editor.
//
// It re-renders in place whenever AppState or Settings notify (selection, focus and scroll
// are kept); the channel list itself is reloaded only when the category, the search text or
// (for "fav" and "recent") the list it shows changes. UI thread only.
class LiveScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LiveScreen(AppContext context, QWidget* parent = nullptr);
    ~LiveScreen() override;

    // What the screen holds (its state).
    QString selectedCategory() const { return m_selected; }
    QString searchText() const { return m_search; }
    const CategoryCounts& counts() const { return m_counts; }
    std::optional<LiveStream> previewedChannel() const { return m_previewed; }
    const QList<LiveStream>& channels() const { return m_channels; }
    // The visible categories as last loaded, in server order.
    const std::optional<QList<Category>>& categories() const { return m_cats; }

    BrowseLayout* layoutFrame() const { return m_layout; }
    CategoryList* categoryList() const { return m_categoryList; }
    AsyncView* categoryPane() const { return m_categoryPane; }
    AsyncView* channelPane() const { return m_channelPane; }
    ChannelListView* channelList() const { return m_channelList; }
    LivePreview* preview() const { return m_preview; }
    // The hint on moving favourites; shown in Favorites with two or more of them.
    QLabel* moveHint() const { return m_moveHint; }
    EpgCard* epgCard() const { return m_epg; }
    // The channel number being typed on the channel list.
    NumberEntry* numberEntry() const { return m_numberEntry; }
    QLineEdit* searchField() const;

    // Selects a category row, as activating it does.
    void selectCategory(const QString& id);

    // Previews the channel at index and plays the list from there: through playRequested()
    // when something is connected to it, otherwise with playLive. Recently watched, when it
    // is shown, reloads once playing is over (when playLive's player has closed, or when the
    // receivers of playRequested() have returned).
    void playChannel(QList<LiveStream> channels, int index);
    // Plays the channel watched before the last one (the second of Recently watched): from
    // the shown list when it holds it, else from Recently watched. False when there is none.
    bool playPreviousChannel();

signals:
    // A channel list is to be played from index.
    void playRequested(QList<LiveStream> channels, int index);
    // The category column was (re)built from a finished load.
    void categoriesLoaded();
    // A channel list finished loading (or failed).
    void streamsLoaded();

protected:
    void changeEvent(QEvent* event) override;
    // L on a channel row or a category row locks or unlocks it (PinGate).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadCategories();
    void loadStreams();

    void rebuild();
    void rebuildCategories();
    void updatePreview();
    void retranslate();
    void onAppChanged();
    void startCounting();
    void showChannels(const QList<LiveStream>& channels);
    void reorderCategory(const QString& id, int step);
    // In Favorites (without a search) the channel rows move by keys, with a hint saying how.
    void updateFavoriteMoves();
    // Whether the parental lock keeps this category (by id) closed now.
    bool isGuarded(const QString& categoryId) const;
    void onLockChanged();
    void reloadAfterPlaying();
    bool onChannelKey(QKeyEvent* event);
    void goToNumber(int number);
    QString languageCode() const;
    QList<Category> orderedCats() const;

    AppContext m_context;
    AppState* m_app = nullptr;

    std::optional<QList<Category>> m_cats;
    QList<Category> m_serverCats;
    QString m_selected;
    QString m_search;
    CategoryCounts m_counts;
    std::optional<LiveStream> m_previewed;
    QList<LiveStream> m_channels;
    quint64 m_countGeneration = 0;

    // The channel lists: categories, counts, "All" and search.
    CatalogBrowser<LiveStream> m_browser;

    BrowseLayout* m_layout = nullptr;
    CategoryList* m_categoryList = nullptr;
    AsyncView* m_categoryPane = nullptr;
    AsyncView* m_channelPane = nullptr;
    ChannelListView* m_channelList = nullptr;
    QWidget* m_side = nullptr;
    QVBoxLayout* m_sideLayout = nullptr;
    LivePreview* m_preview = nullptr;
    QLabel* m_moveHint = nullptr;
    EpgCard* m_epg = nullptr;
    NumberEntry* m_numberEntry = nullptr;
};

// The play items of a channel list, in list order: the channel's stream in the given format,
// the channel number (LiveStream::numberAt), no resume key, the channel as the saved item (for the
// recents) and its stream id for the guide.
QList<PlayItem> livePlayItems(const CatalogSource& source, const QString& format, const QList<LiveStream>& channels);

// Opens the player on the channels at index (live); completes when the player has closed.
// With `categories`, the channel list inside the player steps through them.
QCoro::Task<> playLive(AppContext context, QList<LiveStream> channels, int index,
                       std::shared_ptr<ChannelCategories> categories = nullptr);
// Plays `programme` of channels[index] from its archive, from its start (the other channels
// of the list stay live for zapping).
QCoro::Task<> playArchive(AppContext context, QList<LiveStream> channels, int index, GuideProgramme programme);
