/*
 * Shows the guide grid for one choice of live channels and reloads it when the data behind it
 * changes. Categories load first into m_categories; a choice then goes through selectCategory,
 * loadChannels and showChannels, which filters by the parental lock and fills the grid. The grid
 * calls back for marks, programmes, keys and activation, and an activated item opens a card whose
 * Watch ends in play. m_selected and m_categories drive both the list and the chooser's label, so
 * a change to either is followed by retranslate and loadChannels.
 */
#include "screens/guide/guide_screen.h"

#include "widgets/input/number_entry.h"

#include "l10n.h"
#include "screens/guide/programme_card.h"
#include "screens/live_screen.h"
#include "screens/parental/pin_gate.h"
#include "services/app_state.h"
#include "services/archive_window.h"
#include "services/guide/guide_data.h"
#include "services/recording/recording_scheduler.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/guide_grid_view.h"
#include "widgets/browse/sort_menu.h"
#include "widgets/input/focus_tile.h"

#include "widgets/browse/browse_helpers.h"
#include "widgets/controls/section_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");

// Wraps a list that is already at hand as a task, so loadChannels can treat favourites and
// catalogue loads alike.
QCoro::Task<QList<LiveStream>> ready(QList<LiveStream> channels)
{
    co_return channels;
}

} // namespace

GuideScreen::GuideScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_browser(context.state)
{
    setObjectName(QStringLiteral("guideScreen"));
    const bool phone = isPhone(parent);
    auto* root = new QVBoxLayout(this);
    const int side = SectionHeader::pageSide(phone);
    root->setContentsMargins(side, SectionHeader::pageTop(phone), side, 12);
    root->setSpacing(12);

    // The header sits where every section's does.
    auto* header = new SectionHeader(phone, this);
    QHBoxLayout* top = header->row();
    top->setSpacing(16);
    m_title = new QLabel(this);
    QFont big = m_title->font();
    big.setPixelSize(24);
    big.setBold(true);
    m_title->setFont(big);
    top->addWidget(m_title);

    m_chooser = new FocusTile(this);
    m_chooser->setObjectName(QStringLiteral("guideCategory"));
    m_chooser->setRadius(12);
    m_chooser->setFocusScale(1.04);
    m_chooser->setPadding(QMargins(14, 8, 14, 8));
    m_chooserLabel = new QLabel(m_chooser);
    m_chooser->contentLayout()->addWidget(m_chooserLabel);
    m_chooser->setOnActivate([this] { openChooser(); });
    top->addWidget(m_chooser);
    top->addStretch(1);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("guideHint"));
    m_hint->setProperty("role", QStringLiteral("secondary"));
    top->addWidget(m_hint);
    root->addWidget(header);

    m_pane = new AsyncView(nullptr, this);
    m_pane->setObjectName(QStringLiteral("guidePane"));
    m_pane->setOnRetry([this] { loadChannels(); });
    m_grid = new GuideGridView(m_pane->contentHost());
    m_grid->archiveMarkOf = [this](const LiveStream& channel) {
        return ArchiveWindow::mark(languageCode(), ArchiveWindow::days(channel));
    };
    if (RecordingScheduler* scheduler = m_context.scheduler) {
        // The grid keeps this callback, so the scheduler is held weakly; once it is gone, no
        // programme is marked as planned.
        QPointer<RecordingScheduler> recordings(scheduler);
        m_grid->recordMarkOf = [recordings](const GuideProgramme& programme) {
            return recordings && recordings->planned(programme.streamId, programme.start).has_value();
        };
    }
    // Only a repaint is needed, because the record marks are asked for through recordMarkOf and
    // are not stored with the channels.
    if (RecordingStore* store = m_context.recordings)
        connect(store, &RecordingStore::recordingsChanged, m_grid, qOverload<>(&QWidget::update));
    m_numberEntry = new NumberEntry(this);
    // The grid has the keyboard focus, so it offers its keys to the number entry and learns from
    // the result whether they were used.
    m_grid->onKey = [this](QKeyEvent* event) { return m_numberEntry->handleKey(event); };
    connect(m_numberEntry, &NumberEntry::numberEntered, this, [this](int number) {
        const QList<LiveStream>& channels = m_grid->channels();
        for (qsizetype i = 0; i < channels.size(); ++i) {
            // The number depends on the channel and its position in the list. The first match
            // wins, and the missing notice appears only after the whole list has been searched.
            if (channels.at(i).numberAt(i) == number) {
                m_grid->setCurrentRow(int(i));
                return;
            }
        }
        m_numberEntry->showMissing(number);
    });
    m_pane->setContent(m_grid);
    root->addWidget(m_pane, 1);

    if (GuideData* guide = m_context.guide) {
        QPointer<GuideData> source(guide);
        // The reader outlives this constructor inside the grid; without the guide it returns no
        // programmes.
        m_grid->setReader([source](const QString& id, const QDateTime& from, const QDateTime& to) {
            return source ? source->programmes(id, from, to) : QList<GuideProgramme>();
        });
        connect(guide, &GuideData::guideChanged, m_grid, &GuideGridView::reload);
    }
    m_grid->onActivate = [this](int row, const GuideGridView::Item& item) { openCard(row, item.programme, item.gap); };

    if (AppState* app = m_context.state) {
        connect(app->library(), &LibraryStore::favoritesChanged, this, [this](const QString& section) {
            // Other choices do not depend on the favourites, so they are not reloaded.
            if (section == QLatin1String("live") && m_selected == kFav)
                loadChannels();
        });
        connect(app->library(), &LibraryStore::hiddenChanged, this, [this](const QString& section) {
            // Hiding can remove the selected category itself, so the categories are loaded again
            // and not just the channels.
            if (section == QLatin1String("live"))
                loadCategories();
        });
        connect(app->parentalLock(), &ParentalLock::changed, this, &GuideScreen::loadChannels);
        connect(app->accountStore(), &AccountStore::currentChanged, this, [this] {
            // The row under the cursor belongs to the old account, so the next list opens on the
            // new account's last watched channel.
            m_firstList = true;
            loadCategories();
        });
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &GuideScreen::retranslate);
    // These two need every widget and connection above, as both write into the title, the chooser,
    // the pane or the grid.
    retranslate();
    loadCategories();
}

GuideScreen::~GuideScreen() = default;

QString GuideScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void GuideScreen::retranslate()
{
    const QString lang = languageCode();
    m_title->setText(Tr::tr(lang, QStringLiteral("guide")));
    m_hint->setText(Tr::tr(lang, QStringLiteral("guideHint")));
    m_numberEntry->setLanguage(lang);
    // The name is looked up again each time, because "all" and "fav" are translated and a
    // category's name is known only once the categories are loaded.
    m_chooserLabel->setText(choiceName(m_selected) + QStringLiteral("  ") + QChar(0x25BE));
    m_chooser->setAccessibleName(Tr::tr(lang, QStringLiteral("guideCategory")));
    m_pane->setLanguage(lang);
    m_grid->setLanguage(lang);
}

QList<Category> GuideScreen::categories() const
{
    if (!m_categories)
        return {};
    return m_context.state ? m_context.state->orderCategories(*m_categories) : *m_categories;
}

QString GuideScreen::choiceName(const QString& id) const
{
    const QString lang = languageCode();
    if (id == kAll)
        return Tr::tr(lang, QStringLiteral("all"));
    if (id == kFav)
        return Tr::tr(lang, QStringLiteral("favorites"));
    for (const Category& c : categories())
        if (c.id() == id)
            return c.name();
    // An id that is not among the visible categories is shown as All. This also covers the time
    // before the first load.
    return Tr::tr(lang, QStringLiteral("all"));
}

// Loads the categories, drops a selection that is no longer visible, then reloads the channels.
void GuideScreen::loadCategories()
{
    runFor(this, m_browser.categories(), [this](const QList<Category>& all) {
        // The lock is given the full list, before hidden categories are taken out.
        if (m_context.state)
            m_context.state->parentalLock()->noteCategories(QStringLiteral("live"), all);
        m_categories = m_browser.visibleCategories(all);
        // A category that is hidden now is no choice any more.
        if (m_selected != kAll && m_selected != kFav) {
            bool shown = false;
            for (const Category& c : *m_categories)
                shown = shown || c.id() == m_selected;
            if (!shown)
                m_selected = kAll;
        }
        // Comes after m_categories and m_selected are settled, since the chooser's label is made
        // from both.
        retranslate();
        loadChannels();
    });
    // On the first load the channels need not wait for the categories. Later the old categories
    // are still there, and the callback above does the reload once.
    if (!m_categories)
        loadChannels();
}

void GuideScreen::selectCategory(const QString& id)
{
    // A category the parental lock keeps closed asks for the PIN first, as Live does.
    if (const ParentalLock* lock = m_context.state ? m_context.state->parentalLock() : nullptr;
        lock && id != m_selected && m_categories) {
        for (const Category& c : *m_categories) {
            if (c.id() == id && lock->guards(QStringLiteral("live"), c)) {
                // The selection stays as it was while the PIN is asked. Success runs this method
                // again from the top, so the change goes through only when the category is no
                // longer guarded; a refusal changes nothing.
                runFor(this, PinGate::unlock(m_context), [this, id](bool open) {
                    if (open)
                        selectCategory(id);
                });
                return;
            }
        }
    }
    m_selected = id;
    retranslate();
    loadChannels();
}

void GuideScreen::loadChannels()
{
    // Starts as an empty list, and one of the branches below replaces it.
    QCoro::Task<QList<LiveStream>> task = ready({});
    if (m_selected == kFav) {
        QList<LiveStream> channels;
        // Favourites come from the saved items, so this choice makes no catalogue request. Without
        // an app state the list is empty.
        if (m_context.state)
            for (const SavedItem& item : m_context.state->favoritesOf(QStringLiteral("live")))
                channels.append(item.toLive());
        task = ready(channels);
    } else if (m_selected != kAll) {
        task = m_browser.categoryItems(m_selected);
    } else {
        // The empty id asks for the channels of all categories, with the hidden ones left out by
        // the browser.
        task = m_browser.visibleItems(QString());
    }
    m_pane->setPending<QList<LiveStream>>(
        std::move(task), [this](const QList<LiveStream>& channels) { showChannels(channels); },
        [this](const QList<LiveStream>& channels) {
            // An empty result still has to clear the previous channels from the grid. The signal
            // is sent here because showChannels sends it only for a list with channels.
            if (channels.isEmpty()) {
                showChannels(channels);
                emit channelsLoaded();
            }
            return channels.isEmpty();
        });
}

// The list is taken by value, because the lock's filter removes entries from it.
void GuideScreen::showChannels(QList<LiveStream> channels)
{
    // What the parental lock keeps closed is not listed.
    if (const ParentalLock* lock = m_context.state ? m_context.state->parentalLock() : nullptr; lock && !lock->isOpen())
        channels.removeIf([lock](const LiveStream& c) { return lock->guardsChannel(c.id(), c.categoryId()); });
    // Worked out before setChannels, which replaces the list that the current row refers to.
    QString focus;
    if (m_firstList && m_context.state) {
        // The guide opens on the channel last watched.
        const QList<SavedItem> recents = m_context.state->recentOf(QStringLiteral("live"));
        if (!recents.isEmpty())
            focus = recents.first().id();
    } else if (m_grid->currentRow() >= 0 && m_grid->currentRow() < m_grid->channels().size()) {
        // On a reload the cursor follows the channel by id and not by row, so it stays on the same
        // channel when others come or go above it.
        focus = m_grid->channels().at(m_grid->currentRow()).id();
    }
    // An empty list does not use up the first opening; the last watched channel is still looked
    // for when channels arrive.
    if (!channels.isEmpty())
        m_firstList = false;
    m_grid->setChannels(channels, focus);
    if (!channels.isEmpty())
        emit channelsLoaded();
}

void GuideScreen::openCurrent()
{
    const GuideGridView::Item item = m_grid->currentItem();
    // A grid without channels has no current row, and then no card is opened.
    if (m_grid->currentRow() >= 0)
        openCard(m_grid->currentRow(), item.programme, item.gap);
}

void GuideScreen::openCard(int row, const GuideProgramme& programme, bool gap)
{
    ProgrammeCard::Subject subject;
    subject.programme = programme;
    subject.gap = gap;
    // The card gets its own copy of the list along with the row, so the index still fits if the
    // grid reloads while the card is open.
    subject.channels = m_grid->channels();
    subject.index = row;
    // The card's task keeps the play callback, so the screen is held weakly there.
    QPointer<GuideScreen> self(this);
    runFor(this,
           ProgrammeCard::open(m_context, subject,
                               [self](QList<LiveStream> channels, int index) {
                                   if (self)
                                       self->play(std::move(channels), index);
                               }),
           [this](ProgrammeCard::Action) {
               // The focus returns to the grid only if the screen is still showing; after Watch
               // the player may have taken its place.
               if (isVisible())
                   m_grid->setFocus(Qt::OtherFocusReason);
           });
}

void GuideScreen::play(QList<LiveStream> channels, int index)
{
    if (index < 0 || index >= channels.size())
        return;
    // A connected listener takes over the playing. Without one the player is opened from here,
    // detached so that it does not depend on this screen.
    if (isSignalConnected(QMetaMethod::fromSignal(&GuideScreen::playRequested))) {
        emit playRequested(channels, index);
        return;
    }
    runDetached(playLive(m_context, std::move(channels), index));
}

void GuideScreen::openChooser()
{
    // A panel of tiles inside the window, as the sort menus are: the remote reaches every choice.
    QStringList ids{kAll, kFav};
    for (const Category& c : categories())
        ids.append(c.id());
    // Labels are in the same order as the ids, since the menu pairs them by position and reports
    // the id.
    QStringList labels;
    for (const QString& id : ids)
        labels.append(choiceName(id));
    auto* menu = new SortMenu(SortMenu::hostFor(m_chooser), m_chooser, ids, labels, m_selected);
    menu->setObjectName(QStringLiteral("guideCategoryMenu"));
    connect(menu, &SortMenu::chosen, this, [this](const QString& id) { selectCategory(id); });
    menu->open();
}

void GuideScreen::changeEvent(QEvent* event)
{
    // The base class handles the event first, then the grid is repainted in the new direction.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        m_grid->update();
}
