/*
 * Runs the Live page: a category column, a channel list, and a side column with the preview and
 * guide card. A chosen category or a search text leads to loadStreams, which picks one task and
 * gives it to the channel pane; the result reaches showChannels, which fills the list and the
 * preview. m_selected and m_search decide what is loaded, and m_channels is the list that row
 * numbers refer to. Changes in the library, lock, account or settings redraw through rebuild and
 * reload only where the content may differ. playChannel is the one way into playback: it settles
 * the parental lock first, then emits playRequested if anyone listens or opens the player itself.
 */
#include "screens/live_screen.h"

#include "widgets/input/number_entry.h"
#include "widgets/input/remote_keys.h"

#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/live_channel_categories.h"
#include "screens/parental/pin_gate.h"
#include "screens/player/player_route.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/archive_window.h"
#include "services/catalog_source.h"
#include "services/guide/guide_data.h"
#include "services/guide/stored_now_next.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/browse/browse_layout.h"
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/browse/channel_list_view.h"
#include "widgets/browse/epg_card.h"
#include "widgets/browse/live_preview.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");
const QString kRecent = QStringLiteral("recent");
// Equal to LiveChannelCategories::kMaxRecents; the two must stay the same for Recently watched to
// hold the same channels here and in the player.
constexpr int kMaxRecents = 40;

// A negative limit, the default, takes every item; otherwise the copy stops after the first limit
// items.
QList<LiveStream> toChannels(const QList<SavedItem>& items, qsizetype limit = -1)
{
    QList<LiveStream> channels;
    for (const SavedItem& item : items) {
        if (limit >= 0 && channels.size() >= limit)
            break;
        channels.append(item.toLive());
    }
    return channels;
}

// Gives a list already in memory the same task type as a catalog load, so loadStreams can treat
// both alike.
QCoro::Task<QList<LiveStream>> ready(QList<LiveStream> channels)
{
    co_return channels;
}

// A channel the stored guide has is read from it at once; any other asks the server's short
// guide (none without a source).
QCoro::Task<QList<EpgEntry>> nowAndNext(std::shared_ptr<CatalogSource> api, QPointer<GuideData> guide, QString streamId,
                                        int limit)
{
    // The guide is tested here and not when the source is built, because the fetch can run after
    // the guide has been destroyed. This branch needs no catalog source.
    if (guide && guide->hasChannel(streamId))
        co_return storedNowAndNext(*guide, streamId, QDateTime::currentDateTimeUtc(), limit);
    if (!api)
        co_return QList<EpgEntry>();
    co_return co_await api->shortEpg(std::move(streamId), limit);
}

// The guide card reads the stored guide, else the short guide of the current client.
EpgCard::GuideSource guideSourceOf(const std::shared_ptr<CatalogSource>& api, GuideData* guide)
{
    EpgCard::GuideSource source;
    // The key is the address of the client object: it stays equal as long as the same client is in
    // use and is null without one.
    source.key = api.get();
    // With neither a client nor a guide, fetch is left unset.
    if (api || guide)
        source.fetch = [api, stored = QPointer<GuideData>(guide)](QString streamId, int limit) {
            return nowAndNext(api, stored, std::move(streamId), limit);
        };
    return source;
}

} // namespace

// The order matters: the panes and their widgets must exist before retranslate() touches them, and
// loadCategories() comes last because its result goes on to fill the channel list and the preview.
LiveScreen::LiveScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_app(context.state)
    , m_browser(context.state)
{
    setObjectName(QStringLiteral("liveScreen"));
    // Made top-down, each widget under its final parent from the start: a built tree that
    // is moved under a new parent is restyled again as a whole.
    m_layout = new BrowseLayout(
        QStringLiteral("live"),
        [this](const QString& text) {
            // Trimming makes a text of blanks count as no search, so the selected category is
            // shown again.
            m_search = text.trimmed();
            loadStreams();
        },
        nullptr, nullptr, nullptr, isTvLayout(m_app), this);
    m_layout->setAccountButton(new AccountButton(context, m_layout));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

    m_categoryPane = new AsyncView(nullptr, m_layout->categoryCard());
    m_categoryList = new CategoryList(m_categoryPane->contentHost());
    m_categoryPane->setContent(m_categoryList);
    m_categoryPane->setObjectName(QStringLiteral("categoryPane"));
    m_categoryPane->setOnRetry([this] { loadCategories(); });
    m_categoryList->setOnSelect([this](const QString& id) { selectCategory(id); });
    m_categoryList->setOnMove([this](const QString& id, int step) { reorderCategory(id, step); });
    m_categoryList->setRefocusCounter(context.liveTabEntered);

    m_channelPane = new AsyncView(nullptr, m_layout);
    m_channelPane->setObjectName(QStringLiteral("channelPane"));
    m_channelPane->setOnRetry([this] { loadStreams(); });
    auto* content = new QWidget(m_channelPane->contentHost());
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(18);
    m_channelList = new ChannelListView(content);
    m_channelList->setObjectName(QStringLiteral("channelList"));
    m_channelList->setSpacing(0);
    m_channelList->setIsFavorite([this](const LiveStream& channel) {
        return m_app && m_app->isFavorite(QStringLiteral("live"), channel.id());
    });
    m_channelList->setArchiveMark([this](const LiveStream& channel) {
        return ArchiveWindow::mark(languageCode(), ArchiveWindow::days(channel));
    });
    m_channelList->onCurrentChanged = [this](int row) {
        if (row < 0 || row >= m_channels.size())
            return;
        const LiveStream& channel = m_channels.at(row);
        // Compares the whole channel and not just its id, so a channel whose data changed under
        // the same id still refreshes the preview, while an unchanged one costs nothing.
        if (!m_previewed || !(m_previewed->id() == channel.id() && *m_previewed == channel)) {
            m_previewed = channel;
            updatePreview();
        }
    };
    m_channelList->onActivate = [this](int row) { playChannel(m_channels, row); };
    m_channelList->onKey = [this](QKeyEvent* event) { return onChannelKey(event); };
    m_numberEntry = new NumberEntry(this);
    m_numberEntry->setLanguage(languageCode());
    connect(m_numberEntry, &NumberEntry::numberEntered, this, &LiveScreen::goToNumber);
    m_channelList->onToggleFavorite = [this](int row) {
        if (!m_app || row < 0 || row >= m_channels.size())
            return;
        m_app->toggleFavorite(SavedItem::live(m_channels.at(row)));
        // Only the favourites list itself gains or loses a row by the toggle. In other lists the
        // channels stay the same and a redraw is enough.
        if (m_selected == kFav && m_search.isEmpty())
            loadStreams();
    };
    contentLayout->addWidget(m_channelList, 5);
    m_side = new QWidget(content);
    m_sideLayout = new QVBoxLayout(m_side);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(14);
    m_preview = new LivePreview(m_side);
    m_preview->setOnActivate([this] {
        if (m_channels.isEmpty())
            return;
        // Until a row has become current m_previewed is empty and the preview shows the first
        // channel, so the search for the row starts from index 0.
        int index = 0;
        if (m_previewed) {
            for (qsizetype i = 0; i < m_channels.size(); ++i) {
                if (m_channels.at(i).id() == m_previewed->id()) {
                    index = int(i);
                    break;
                }
            }
        }
        playChannel(m_channels, index);
    });
    m_sideLayout->addWidget(m_preview, 3);
    m_moveHint = new QLabel(m_side);
    m_moveHint->setObjectName(QStringLiteral("favoritesMoveHint"));
    m_moveHint->setProperty("role", "secondary");
    m_moveHint->setWordWrap(true);
    m_moveHint->hide();
    m_sideLayout->addWidget(m_moveHint);
    m_sideLayout->addStretch(0);
    contentLayout->addWidget(m_side, 4);

    m_channelPane->setContent(content);
    m_layout->setPanes(m_categoryPane, m_channelPane);

    if (m_app) {
        LibraryStore* library = m_app->library();
        // The library's signals name the section they concern; a change in another section must
        // not redraw this screen.
        const auto ofLive = [this](const QString& section) {
            if (section == QLatin1String("live"))
                onAppChanged();
        };
        connect(library, &LibraryStore::hiddenChanged, this, ofLive);
        connect(library, &LibraryStore::orderChanged, this, ofLive);
        connect(library, &LibraryStore::favoritesChanged, this, ofLive);
        connect(library, &LibraryStore::recentsChanged, this, ofLive);
        connect(m_app->accountStore(), &AccountStore::currentChanged, this, &LiveScreen::onAppChanged);
        connect(m_app->parentalLock(), &ParentalLock::changed, this, &LiveScreen::onLockChanged);
    }
    if (context.settings)
        connect(context.settings, &Settings::changed, this, [this] {
            // The widgets get the new language first; rebuild() then renews the texts that this
            // class puts together itself, such as the category rows.
            retranslate();
            rebuild();
        });
    if (context.guide)
        connect(context.guide, &GuideData::guideChanged, this, [this] {
            if (m_epg)
                m_epg->reload();
        });
    // As event filter the screen sees the L key before the two lists handle it themselves; see
    // eventFilter().
    m_channelList->installEventFilter(this);
    m_categoryList->view()->installEventFilter(this);
    retranslate();
    loadCategories();
}

LiveScreen::~LiveScreen() = default;

// False until the categories have loaded, and for an id that is not among the visible categories,
// which normally includes "recent", "fav" and "all". Callers that need the guard of a single
// channel ask guardsChannel() as well.
bool LiveScreen::isGuarded(const QString& categoryId) const
{
    if (!m_app || !m_cats)
        return false;
    for (const Category& c : *m_cats) {
        if (c.id() == categoryId)
            return m_app->parentalLock()->guards(QStringLiteral("live"), c);
    }
    return false;
}

void LiveScreen::onLockChanged()
{
    // What "All", the counts and the search list depends on the lock.
    startCounting();
    if (!m_search.isEmpty() || m_selected == kAll)
        loadStreams();
    rebuild();
}

// L toggles the parental lock of the row under the cursor, in the channel list or the category
// column. Returning true consumes the key even when there is nothing to lock, such as on the "all"
// row, so the list never acts on it.
bool LiveScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_app)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out and does not count as a modifier. Repeats from a held key are
    // passed on, so holding L toggles the lock once and not back and forth.
    if (key->key() != Qt::Key_L || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return QWidget::eventFilter(watched, event);
    if (watched == m_channelList) {
        const int row = m_channelList->currentRow();
        if (row >= 0 && row < m_channels.size())
            runDetached(PinGate::toggleChannelLock(m_context, m_channels.at(row).id(), m_channels.at(row).name()));
        return true;
    }
    if (watched == m_categoryList->view() && m_cats) {
        const QString id = m_categoryList->view()->currentId();
        for (const Category& c : *m_cats) {
            if (c.id() == id) {
                runDetached(PinGate::toggleCategoryLock(m_context, QStringLiteral("live"), c));
                return true;
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit* LiveScreen::searchField() const
{
    return m_layout->searchField();
}

QString LiveScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void LiveScreen::retranslate()
{
    const QString lang = languageCode();
    m_layout->setLanguage(lang);
    m_categoryList->setLanguage(lang);
    m_categoryPane->setLanguage(lang);
    m_numberEntry->setLanguage(lang);
    m_channelPane->setLanguage(lang);
    m_preview->setLanguage(lang);
    // The guide card exists only while a channel is shown; updatePreview() sets the language on a
    // card it makes later.
    if (m_epg)
        m_epg->setLanguage(lang);
}

void LiveScreen::loadCategories()
{
    // The panes are the screen's children: their builders never outlive it.
    m_categoryPane->setPending<QList<Category>>(m_browser.categories(), [this](const QList<Category>& all) {
        // The full list is kept so that onAppChanged() can work out the visible categories again
        // without another request.
        m_serverCats = all;
        // Saved items carry only their category's id: the lock learns which ids are adult ones.
        if (m_app)
            m_app->parentalLock()->noteCategories(QStringLiteral("live"), all);
        m_cats = m_browser.visibleCategories(all);
        // Only the first load chooses a category; a later one keeps the user's choice. If the
        // order is A, B and A is guarded, B is chosen; if all are guarded, it stays at "all".
        if (m_selected.isEmpty()) {
            // The first category the parental lock leaves open.
            m_selected = kAll;
            for (const Category& c : orderedCats()) {
                if (!isGuarded(c.id())) {
                    m_selected = c.id();
                    break;
                }
            }
            loadStreams();
        }
        rebuildCategories();
        emit categoriesLoaded();
    });
    if (m_categoryPane->state() == AsyncView::State::Error)
        emit categoriesLoaded();
    startCounting();
}

// Counts the channels of the visible categories in the background and redraws the column when they
// arrive. Without a client nothing starts and the old counts stay.
void LiveScreen::startCounting()
{
    if (!m_browser.hasClient())
        return;
    // Counting runs can overlap, and only the newest may write. If run 1 is still going when a
    // lock change starts run 2, the generation is 2 and the result of run 1 is dropped, however
    // late it comes.
    const quint64 generation = ++m_countGeneration;
    runFor(this, m_browser.countsOfVisible(), [this, generation](const std::optional<CategoryCounts>& counts) {
        if (m_countGeneration != generation || !counts)
            return;
        m_counts = *counts;
        rebuildCategories();
    });
}

// Visible categories in the user's order, or as the server sent them when there is no app state;
// empty before the first load.
QList<Category> LiveScreen::orderedCats() const
{
    if (!m_cats)
        return {};
    return m_app ? m_app->orderCategories(*m_cats) : *m_cats;
}

void LiveScreen::selectCategory(const QString& id)
{
    // A guarded category needs the PIN first, and m_selected stays as it was until the PIN is
    // accepted. The call then repeats and tests the lock anew. Choosing the current category again
    // skips the question and just reloads.
    if (id != m_selected && isGuarded(id)) {
        runFor(this, PinGate::unlock(m_context), [this, id](bool open) {
            if (open)
                selectCategory(id);
        });
        return;
    }
    m_selected = id;
    rebuildCategories();
    loadStreams();
}

void LiveScreen::reorderCategory(const QString& id, int step)
{
    if (!m_app)
        return;
    const QList<Category> ordered = orderedCats();
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (ordered.at(i).id() == id) {
            // The store gets the target position, not the step: a category at index 3 moved by -1
            // goes to index 2. The index counts within the visible categories in their current
            // order, which is why that list is passed along.
            m_app->moveCategory(ordered, id, i + step);
            break;
        }
    }
    rebuildCategories();
}

void LiveScreen::onAppChanged()
{
    // The hidden set may have changed: the column follows it at once.
    if (m_cats && m_app) {
        const QList<Category> visible = m_browser.visibleCategories(m_serverCats);
        // Favourites and recents also end up here, often without touching the categories. The
        // comparison keeps such changes from starting a new count and a new load.
        if (visible != *m_cats) {
            m_cats = visible;
            startCounting();
            if (!m_search.isEmpty() || m_selected == kAll)
                loadStreams();
        }
    }
    rebuild();
}

// Redraws from what is already loaded and starts no request, so it is cheap enough to follow each
// change signal.
void LiveScreen::rebuild()
{
    rebuildCategories();
    m_channelList->refresh();
    updatePreview();
    updateFavoriteMoves();
}

void LiveScreen::rebuildCategories()
{
    const QString lang = languageCode();
    QList<CategoryItem> rows;
    // Capped to match the list that opens: with 55 saved recents the row says 40.
    const qsizetype recents = m_app ? qMin<qsizetype>(m_app->recentOf(QStringLiteral("live")).size(), kMaxRecents) : 0;
    const qsizetype favorites = m_app ? m_app->favoritesOf(QStringLiteral("live")).size() : 0;
    rows.append({kRecent, Tr::tr(lang, QStringLiteral("recent")), QStringLiteral("history"), recents});
    rows.append({kFav, Tr::tr(lang, QStringLiteral("favorites")), QStringLiteral("star"), favorites});
    // A missing count is passed on as no value and not as 0, so a category not counted yet is not
    // taken for an empty one.
    std::optional<qsizetype> allCount;
    if (m_counts.contains(kAll))
        allCount = m_counts.value(kAll);
    rows.append({kAll, Tr::tr(lang, QStringLiteral("all")), QStringLiteral("grid_view"), allCount});
    for (const Category& c : orderedCats()) {
        std::optional<qsizetype> count;
        const auto it = m_counts.constFind(c.id());
        if (it != m_counts.cend())
            count = it.value();
        rows.append({c.id(), c.name(), QString(), count});
    }
    m_categoryList->setRows(rows, m_selected);
    // The reset action is offered only while there is an order of the user's own to undo; an empty
    // callback takes it away again.
    if (m_app && m_app->hasCustomOrder())
        m_categoryList->setOnReset([this] {
            if (m_app)
                m_app->resetOrder();
            rebuildCategories();
        });
    else
        m_categoryList->setOnReset({});
}

// Chooses one source by precedence: a search text wins over the selected category and covers all
// visible channels, then come favourites, recents and a single category. "all", or nothing
// selected yet, loads every visible channel.
void LiveScreen::loadStreams()
{
    QCoro::Task<QList<LiveStream>> task = ready({});
    if (!m_search.isEmpty()) {
        task = m_browser.visibleItems(m_search);
    } else if (m_selected == kFav) {
        task = ready(m_app ? toChannels(m_app->favoritesOf(QStringLiteral("live"))) : QList<LiveStream>());
    } else if (m_selected == kRecent) {
        task = ready(m_app ? toChannels(m_app->recentOf(QStringLiteral("live")), kMaxRecents) : QList<LiveStream>());
    } else if (m_selected != kAll && !m_selected.isEmpty()) {
        task = m_browser.categoryItems(m_selected);
    } else {
        task = m_browser.visibleItems(QString());
    }
    updateFavoriteMoves();
    m_channelPane->setPending<QList<LiveStream>>(
        std::move(task), [this](const QList<LiveStream>& channels) { showChannels(channels); },
        [this](const QList<LiveStream>& channels) {
            // An empty list has to reach showChannels() from this test as well. Otherwise
            // m_channels would keep the previous rows, and a typed channel number would still find
            // them.
            if (channels.isEmpty())
                showChannels(channels);
            return channels.isEmpty();
        });
    // Failures and empty lists end here too.
    if (m_channelPane->state() != AsyncView::State::Loading)
        emit streamsLoaded();
    else {
        // A one-time connection: the shared handle lets the lambda disconnect itself at the first
        // state other than Loading. Without that, each later load would also announce the end of
        // this one.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_channelPane, &AsyncView::stateChanged, this, [this, connection](AsyncView::State state) {
            if (state == AsyncView::State::Loading)
                return;
            disconnect(*connection);
            emit streamsLoaded();
        });
    }
}

// Moving is possible only in the unfiltered favourites list, where a row's neighbours are also its
// neighbours in the stored order. Elsewhere the callback is cleared, so the list has nothing to
// call.
void LiveScreen::updateFavoriteMoves()
{
    const bool favorites = m_app && m_selected == kFav && m_search.isEmpty();
    if (!favorites) {
        m_channelList->onMove = nullptr;
        m_moveHint->hide();
        return;
    }
    m_channelList->onMove = [this](int row, int step) {
        if (!m_app || row < 0 || row >= m_channels.size())
            return;
        // The list reloads from the store; the cursor stays on the moved channel.
        if (m_app->moveFavorite(QStringLiteral("live"), m_channels.at(row).id(), step))
            loadStreams();
    };
    m_moveHint->setText(Tr::tr(languageCode(), QStringLiteral("favoritesMoveHint")));
    // With one favourite or none there is nothing to rearrange, so the hint stays hidden.
    m_moveHint->setVisible(m_app->favoritesOf(QStringLiteral("live")).size() > 1);
}

void LiveScreen::showChannels(const QList<LiveStream>& channels)
{
    // Compares the buffers, not the channels. QList shares its data between copies, and m_channels
    // still holds the old buffer, so the same address and size mean the same unchanged list. The
    // list widget is then left alone and keeps its cursor.
    const bool sameList = channels.size() == m_channels.size() && channels.constData() == m_channels.constData();
    m_channels = channels;
    if (!sameList) {
        // The id is read from the list widget because m_channels already holds the new channels,
        // while the widget's row still refers to the old ones. With the focus in the list the
        // cursor's channel is kept, otherwise the previewed one.
        const int row = m_channelList->currentRow();
        QString keep;
        if (m_channelList->hasFocus() && row >= 0 && row < m_channelList->channels().size())
            keep = m_channelList->channels().at(row).id();
        else if (m_previewed)
            keep = m_previewed->id();
        m_channelList->setChannels(channels, keep);
    }
    updatePreview();
}

void LiveScreen::updatePreview()
{
    // With nothing previewed yet the first channel is shown, but m_previewed stays empty, so no
    // row is marked as previewed.
    std::optional<LiveStream> shown = m_previewed;
    if (!shown && !m_channels.isEmpty())
        shown = m_channels.first();
    m_channelList->setPreviewedId(m_previewed ? m_previewed->id() : QString());
    if (!shown) {
        m_preview->setVisible(false);
        if (m_epg) {
            // Clearing the pointer along with the deferred delete makes the next call with a
            // channel build a new card.
            m_epg->deleteLater();
            m_epg = nullptr;
        }
        return;
    }
    m_preview->setVisible(true);
    m_preview->setChannel(*shown);
    // Asked anew each time, so after a change of account the card gets the current client.
    std::shared_ptr<CatalogSource> api = m_app ? m_app->source() : nullptr;
    const int count = isPhone(this) ? 1 : 3;
    if (!m_epg) {
        m_epg = new EpgCard(guideSourceOf(api, m_context.guide), shown->id(), count, m_side);
        m_epg->setLanguage(languageCode());
        // Index 1 puts the card between the preview at 0 and the favourites hint below it.
        m_sideLayout->insertWidget(1, m_epg, 2);
    } else {
        m_epg->setChannel(guideSourceOf(api, m_context.guide), shown->id());
        m_epg->setCount(count);
    }
}

// Works on its own copy of the list, which it may shorten. While the lock is closed, a guarded
// choice first asks for the PIN and then calls this method again with the full list, so once the
// lock is open nothing is filtered out. An index outside the list does nothing.
void LiveScreen::playChannel(QList<LiveStream> channels, int index)
{
    if (index < 0 || index >= channels.size())
        return;
    if (ParentalLock* lock = m_app ? m_app->parentalLock() : nullptr; lock && !lock->isOpen()) {
        const LiveStream& chosen = channels.at(index);
        if (lock->guardsChannel(chosen.id(), chosen.categoryId()) || isGuarded(chosen.categoryId())) {
            runFor(this, PinGate::unlock(m_context), [this, channels, index](bool open) {
                if (open)
                    playChannel(channels, index);
            });
            return;
        }
        // Zapping never reaches a closed channel.
        QList<LiveStream> open;
        // Dropping closed channels shifts the positions, so the index is counted again. With A, B,
        // C where B is closed and C is chosen, index 2 becomes 1 in the list A, C. The chosen
        // channel itself has passed the check above and is always kept, so the new index is valid.
        int openIndex = 0;
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const LiveStream& c = channels.at(i);
            if (i == index)
                openIndex = int(open.size());
            if (i == index || !(lock->guardsChannel(c.id(), c.categoryId()) || isGuarded(c.categoryId())))
                open.append(c);
        }
        channels = open;
        index = openIndex;
    }
    m_previewed = channels.at(index);
    updatePreview();
    // With a listener the reload follows directly after the signal; on the path below it waits
    // until playLive() has finished.
    if (isSignalConnected(QMetaMethod::fromSignal(&LiveScreen::playRequested))) {
        emit playRequested(channels, index);
        reloadAfterPlaying();
        return;
    }
    // The channel list inside the player steps through the categories shown here.
    auto categories = std::make_shared<LiveChannelCategories>(
        m_context, orderedCats(), m_search.isEmpty() ? m_selected : QString(),
        [context = m_context](const QList<LiveStream>& list) {
            // Source and format are looked up on each call, so items made later in the player
            // follow a change of account or stream format. Without a source the list is empty.
            std::shared_ptr<CatalogSource> api = context.state ? context.state->source() : nullptr;
            const QString format = context.settings ? context.settings->liveFormat() : QStringLiteral("ts");
            return api ? livePlayItems(*api, format, list) : QList<PlayItem>();
        });
    runFor(this, playLive(m_context, std::move(channels), index, std::move(categories)),
           [this] { reloadAfterPlaying(); });
}

// Digits go to the number entry first. The recall key counts as handled only if there was a
// channel to go back to; otherwise the list gets the key.
bool LiveScreen::onChannelKey(QKeyEvent* event)
{
    if (m_numberEntry->handleKey(event))
        return true;
    return RemoteKeys::isRecallKey(event) && playPreviousChannel();
}

// Compares with the same numberAt() value that livePlayItems() puts on the play items, so the
// number typed here matches the one in the player. If two channels share a number, the first in
// the list plays.
void LiveScreen::goToNumber(int number)
{
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i).numberAt(i) == number) {
            m_channelList->setCurrentRow(int(i));
            playChannel(m_channels, int(i));
            return;
        }
    }
    m_numberEntry->showMissing(number);
}

// The newest recent channel is at index 0, so the one watched before it is at index 1 and at least
// two are needed.
bool LiveScreen::playPreviousChannel()
{
    const QList<LiveStream> recents = m_app ? toChannels(m_app->recentOf(QStringLiteral("live")), kMaxRecents) : QList<LiveStream>();
    if (recents.size() < 2)
        return false;
    const QString previous = recents.at(1).id();
    // If the shown list has the channel, it plays from there and zapping continues in that list;
    // if not, the recents themselves become the list to zap through.
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i).id() == previous) {
            m_channelList->setCurrentRow(int(i));
            playChannel(m_channels, int(i));
            return true;
        }
    }
    playChannel(recents, 1);
    return true;
}

void LiveScreen::reloadAfterPlaying()
{
    // Playing changes the order of the recents, so only that list has to be loaded again, and only
    // when no search covers it.
    if (m_selected == kRecent && m_search.isEmpty())
        loadStreams();
}

void LiveScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        rebuild();
}

// Makes exactly one item per channel in the same order, so an index into the channels is also
// valid for the items. playLive() and playArchive() both rely on this.
QList<PlayItem> livePlayItems(const CatalogSource& source, const QString& format, const QList<LiveStream>& channels)
{
    QList<PlayItem> items;
    items.reserve(channels.size());
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const LiveStream& channel = channels.at(i);
        PlayItem item;
        item.title = channel.name();
        item.ref = source.liveRef(channel.id(), format);
        item.logo = channel.icon();
        item.number = QString::number(channel.numberAt(i));
        item.saved = SavedItem::live(channel);
        item.epgId = channel.id();
        item.archiveDays = ArchiveWindow::days(channel);
        items.append(item);
    }
    return items;
}

// The parameters are taken by value because the coroutine goes on after the caller has returned.
// Without a source or channels it ends without opening the player.
QCoro::Task<> playLive(AppContext context, QList<LiveStream> channels, int index,
                       std::shared_ptr<ChannelCategories> categories)
{
    std::shared_ptr<CatalogSource> api = context.state ? context.state->source() : nullptr;
    if (!api || channels.isEmpty())
        co_return;
    const QString format = context.settings ? context.settings->liveFormat() : QStringLiteral("ts");
    co_await playerRoute(context, livePlayItems(*api, format, channels), index, true, std::nullopt,
                         std::move(categories));
}

// Plays a past programme of the channel at index. Only that item is turned into an archive item;
// the others stay live, so zapping away leads to live channels.
QCoro::Task<> playArchive(AppContext context, QList<LiveStream> channels, int index, GuideProgramme programme)
{
    std::shared_ptr<CatalogSource> api = context.state ? context.state->source() : nullptr;
    // The range is checked here because the item at index is changed below; this also covers an
    // empty list.
    if (!api || index < 0 || index >= channels.size())
        co_return;
    const QString format = context.settings ? context.settings->liveFormat() : QStringLiteral("ts");
    QList<PlayItem> items = livePlayItems(*api, format, channels);
    PlayItem& item = items[index];
    item.ref->archiveStart = programme.start.toUTC();
    // Rounded up to whole minutes so the end is not cut off: 59 min 30 s is 3570 s, and (3570 +
    // 59) / 60 gives 60, while exactly 3600 s also gives 60.
    item.ref->archiveMinutes = int((programme.start.secsTo(programme.end) + 59) / 60);
    item.programmeStart = programme.start.toUTC();
    item.programmeEnd = programme.end.toUTC();
    co_await playerRoute(context, std::move(items), index, true);
}
