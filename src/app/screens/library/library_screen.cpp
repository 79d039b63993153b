/*
 * Runs the category column and the poster grid of a library section, leaving everything that
 * depends on the record type to virtual methods of the subclass. setUp builds the widgets,
 * connects the signals and starts loadCategories; the first categories to arrive pick a selection
 * and start the grid through loadItems. From then on m_selected and m_search decide what the grid
 * lists. m_serverCats keeps the categories as fetched and m_cats those left after hiding and
 * ordering, and the column is always rebuilt from m_cats, m_counts and the saved lists.
 */
#include "screens/library/library_screen.h"

#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/parental/pin_gate.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/browse_layout.h"
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/browse/sort_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The ids of the three fixed rows share m_selected with the ids of real categories. They aren't in
// m_cats, so isGuarded never asks for a PIN for them.
const QString kAll = QStringLiteral("all");
const QString kFav = QStringLiteral("fav");
const QString kResume = QStringLiteral("resume");

} // namespace

LibraryScreen::LibraryScreen(AppContext context, QString section, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_app(context.state)
    , m_section(std::move(section))
{
    setObjectName(m_section + QStringLiteral("Screen"));
}

LibraryScreen::~LibraryScreen() = default;

// To be called once, from the constructor of the finished subclass, because the load at its end
// calls virtual methods. That load comes last since its callbacks use the column, the grid and
// both panes.
void LibraryScreen::setUp()
{
    m_sort = new SortButton([this] { loadItems(); }, this);
    m_sort->setObjectName(QStringLiteral("sortButton"));
    if (Settings* settings = m_context.settings) {
        // The button shows the stored mode; a chosen one is stored for the section.
        const auto showSort = [this, settings] {
            m_sort->setLanguage(settings->language());
            m_sort->setMode(settings->sort(m_section));
        };
        showSort();
        // The button is the context of this connection, so the handler, which uses m_sort, ends
        // together with it.
        connect(settings, &Settings::changed, m_sort, showSort);
        connect(m_sort, &SortButton::modeChosen, settings,
                [settings, section = m_section](const QString& mode) { settings->setSort(section, mode); });
    }
    m_layout = new BrowseLayout(
        m_section,
        [this](const QString& text) {
            const QString trimmed = text.trimmed();
            // Spaces at the ends don't count: going from "news" to "news " leaves the trimmed text
            // the same and starts no new load.
            if (trimmed == m_search)
                return;
            m_search = trimmed;
            loadItems();
        },
        nullptr, nullptr, m_sort, isTvLayout(m_app), this);
    m_layout->setAccountButton(new AccountButton(m_context, m_layout));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

    m_categoryPane = new AsyncView(nullptr, m_layout->categoryCard());
    m_categoryList = new CategoryList(m_categoryPane->contentHost());
    m_categoryPane->setContent(m_categoryList);
    m_categoryPane->setObjectName(QStringLiteral("categoryPane"));
    m_categoryPane->setOnRetry([this] { loadCategories(); });
    m_categoryList->setOnSelect([this](const QString& id) { selectCategory(id); });

    m_gridPane = new AsyncView(nullptr, m_layout);
    m_gridPane->setObjectName(QStringLiteral("gridPane"));
    m_gridPane->setOnRetry([this] { loadItems(); });
    m_grid = new PosterGridView(m_gridPane->contentHost());
    m_grid->setObjectName(QStringLiteral("posterGrid"));
    m_grid->onActivate = [this](int index) { openItem(index); };
    m_gridPane->setContent(m_grid);
    m_layout->setPanes(m_categoryPane, m_gridPane);

    if (m_app) {
        // What this section shows of the library; a saved position only moves counts and bars.
        LibraryStore* library = m_app->library();
        const auto ofSection = [this](const QString& section) {
            if (section == m_section)
                onAppChanged();
        };
        connect(library, &LibraryStore::hiddenChanged, this, ofSection);
        connect(library, &LibraryStore::orderChanged, this, ofSection);
        connect(library, &LibraryStore::favoritesChanged, this, ofSection);
        connect(library, &LibraryStore::recentsChanged, this, ofSection);
        connect(library, &LibraryStore::progressChanged, this, [this] {
            rebuildCategories();
            refreshGrid();
        });
        connect(m_app->accountStore(), &AccountStore::currentChanged, this, &LibraryScreen::onAppChanged);
        connect(m_app->parentalLock(), &ParentalLock::changed, this, &LibraryScreen::onLockChanged);
    }
    // Lets eventFilter see the key presses of the category list before the list itself does.
    m_categoryList->view()->installEventFilter(this);
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, [this] {
            retranslate();
            rebuildCategories();
            refreshGrid();
        });
    retranslate();
    loadCategories();
}

QLineEdit* LibraryScreen::searchField() const
{
    return m_layout->searchField();
}

QString LibraryScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void LibraryScreen::retranslate()
{
    const QString lang = languageCode();
    m_layout->setLanguage(lang);
    m_categoryList->setLanguage(lang);
    m_categoryPane->setLanguage(lang);
    m_gridPane->setLanguage(lang);
}

// Gives the ids a search, the "all" list and the counts may cover: categories that are neither
// hidden nor closed by the parental lock. It is empty until the categories have arrived.
QStringList LibraryScreen::visibleIds() const
{
    QStringList ids;
    if (m_cats) {
        for (const Category& c : *m_cats) {
            if (!m_app || !m_app->parentalLock()->guards(m_section, c))
                ids.append(c.id());
        }
    }
    return ids;
}

bool LibraryScreen::isGuarded(const QString& categoryId) const
{
    if (!m_app || !m_cats)
        return false;
    for (const Category& c : *m_cats) {
        if (c.id() == categoryId)
            return m_app->parentalLock()->guards(m_section, c);
    }
    // An id that isn't among the visible categories counts as open, and so does every id before
    // the categories are loaded.
    return false;
}

void LibraryScreen::onLockChanged()
{
    // Which ids may be counted depends on the lock, so the counts are asked for again with the new
    // set.
    if (m_cats)
        startCounting(visibleIds());
    // These lists mix titles from several categories, so a change of the lock can add or remove
    // some of them.
    if (!m_search.isEmpty() || m_selected == kAll || m_selected == kResume || m_selected == kFav)
        loadItems();
    rebuildCategories();
}

bool LibraryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_categoryList->view() || event->type() != QEvent::KeyPress || !m_app || !m_cats)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepts L without modifiers, ignoring the keypad flag. Repeats from a held key are left out,
    // or holding it down would ask to toggle the lock again and again.
    if (key->key() != Qt::Key_L || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return QWidget::eventFilter(watched, event);
    const QString id = m_categoryList->view()->currentId();
    for (const Category& c : *m_cats) {
        if (c.id() == id) {
            runDetached(PinGate::toggleCategoryLock(m_context, m_section, c));
            break;
        }
    }
    // The key counts as handled even on the resume, favourites and "all" rows, where no category
    // matches and nothing is toggled.
    return true;
}

void LibraryScreen::loadCategories()
{
    // The pane is the screen's child: its builder never outlives the screen.
    m_categoryPane->setPending<QList<Category>>(fetchCategories(), [this](const QList<Category>& all) {
        // The full list is kept so that onAppChanged can bring back a category the user stops
        // hiding, without another fetch.
        m_serverCats = all;
        // Saved items carry only their category's id: the lock learns which ids are adult ones.
        if (m_app)
            m_app->parentalLock()->noteCategories(m_section, all);
        // m_cats has to be set before the search for an open category below, because isGuarded
        // looks ids up in it.
        m_cats = visibleCategories(all);
        // Only the first load picks a selection; a later one, such as a retry, keeps the user's.
        // If the lock closes every category, the choice stays at "all".
        if (m_selected.isEmpty()) {
            // The first category the parental lock leaves open.
            m_selected = kAll;
            for (const Category& c : *m_cats) {
                if (!isGuarded(c.id())) {
                    m_selected = c.id();
                    break;
                }
            }
            loadItems();
        }
        rebuildCategories();
        // The rows are already on screen without numbers at this point; the counts come later
        // through setCounts, which rebuilds the column.
        startCounting(visibleIds());
        emit categoriesLoaded();
    });
    if (m_categoryPane->state() == AsyncView::State::Error)
        emit categoriesLoaded();
}

void LibraryScreen::setCounts(const CategoryCounts& counts)
{
    m_counts = counts;
    rebuildCategories();
}

void LibraryScreen::selectCategory(const QString& id)
{
    // Choosing the current category again skips the PIN and just reloads. For another guarded one
    // the selection stays as it is until the gate answers: on success this method calls itself
    // with the same id, and on refusal nothing changes.
    if (id != m_selected && isGuarded(id)) {
        runFor(this, PinGate::unlock(m_context), [this, id](bool open) {
            if (open)
                selectCategory(id);
        });
        return;
    }
    m_selected = id;
    rebuildCategories();
    loadItems();
}

void LibraryScreen::loadItems()
{
    // The order matters: startItems hands the new task to the grid pane, and watchItems then reads
    // the pane's state to see whether there is still something to wait for.
    startItems();
    watchItems();
}

void LibraryScreen::watchItems()
{
    // Failures and empty lists end here too.
    if (m_gridPane->state() != AsyncView::State::Loading) {
        emit itemsLoaded();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_gridPane, &AsyncView::stateChanged, this, [this, connection](AsyncView::State state) {
        if (state == AsyncView::State::Loading)
            return;
        // The connection serves a single load. It is shared with the handler because connect()
        // returns it only after the handler has been made.
        disconnect(*connection);
        emit itemsLoaded();
    });
}

void LibraryScreen::onAppChanged()
{
    // The hidden set may have changed: the column follows it at once.
    if (m_cats && m_app) {
        const QList<Category> visible = visibleCategories(m_serverCats);
        // New counts are requested only if the visible list really changed, in its members or in
        // their order. A changed favourite also comes through here and then costs just the rebuild
        // and refresh at the end.
        if (visible != *m_cats) {
            m_cats = visible;
            startCounting(visibleIds());
            // Search results and "all" span every visible category, so they have to follow the new
            // set; the list of a single category doesn't depend on it.
            if (!m_search.isEmpty() || m_selected == kAll)
                loadItems();
        }
    }
    rebuildCategories();
    refreshGrid();
}

void LibraryScreen::rebuildCategories()
{
    const QString lang = languageCode();
    QList<CategoryItem> rows;
    const ParentalLock* lock = m_app ? m_app->parentalLock() : nullptr;
    // The saved lists pass the same lock filter that startItems uses, so the number on a row
    // agrees with the list it opens.
    const qsizetype resume = lock ? lock->open(m_app->continueWatching(m_section)).size() : 0;
    const qsizetype favorites = lock ? lock->open(m_app->favoritesOf(m_section)).size() : 0;
    rows.append({kResume, Tr::tr(lang, QStringLiteral("continueWatching")), QStringLiteral("play_circle"), resume});
    rows.append({kFav, Tr::tr(lang, QStringLiteral("favorites")), QStringLiteral("favorite"), favorites});
    std::optional<qsizetype> allCount;
    if (m_counts.contains(kAll))
        allCount = m_counts.value(kAll);
    rows.append({kAll, Tr::tr(lang, QStringLiteral("all")), QStringLiteral("grid_view"), allCount});
    if (m_cats) {
        for (const Category& c : *m_cats) {
            std::optional<qsizetype> count;
            // A missing count isn't the same as zero. If m_counts holds 0 for category 7 and
            // nothing for category 8, row 7 is given 0 and row 8 no number at all.
            const auto it = m_counts.constFind(c.id());
            if (it != m_counts.cend())
                count = it.value();
            rows.append({c.id(), c.name(), QString(), count});
        }
    }
    m_categoryList->setRows(rows, m_selected);
}

void LibraryScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch between left-to-right and right-to-left also refreshes the grid; other changes are
    // left to the base class.
    if (event->type() == QEvent::LayoutDirectionChange)
        refreshGrid();
}
