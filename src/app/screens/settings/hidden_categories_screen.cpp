/*
 * Loads the categories of one section, shows a row for each and saves which of them are hidden.
 * load() fetches through categoriesOf(); the answer is kept in m_categories and handed to build(),
 * which makes the rows, and render() then paints them from what AppState says. Row presses and the
 * two bulk buttons end in save(), and the rows are repainted when the library store signals
 * hiddenChanged. Between load() and its answer m_categories is unset, and render(), hiddenSet()
 * and save() do nothing useful on purpose.
 */
#include "screens/settings/hidden_categories_screen.h"

#include "l10n.h"
#include "screens/settings/page_header.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/browse/async_view.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/clear_scroll_area.h"
#include "widgets/controls/label_fit.h"
#include "widgets/controls/page_frame.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 860;
// The dynamic property in which render() leaves each row's state for rowShowsHidden() to read.
const char kHiddenProperty[] = "categoryHidden";

// Both parameters are taken by value because the coroutine outlives the call: the copies live in
// its frame, and the shared pointer keeps the source alive while a request is pending. No source
// gives an empty list, and any section other than movie or series gets the live categories.
QCoro::Task<QList<Category>> categoriesOf(std::shared_ptr<CatalogSource> api, QString section)
{
    if (!api)
        co_return QList<Category>();
    if (section == QLatin1String("movie"))
        co_return co_await api->vodCategories();
    if (section == QLatin1String("series"))
        co_return co_await api->seriesCategories();
    co_return co_await api->liveCategories();
}

// Makes an outlined tile with an icon and an empty label. The label is handed back through the
// pointer so that retranslate() can set its text later.
FocusTile* button(const QString& objectName, const QString& icon, QLabel** label, QWidget* parent)
{
    auto* tile = new FocusTile(parent);
    tile->setObjectName(objectName);
    tile->setRadius(14);
    tile->setFocusScale(1.04);
    tile->setOutlined(true);
    tile->setPadding(QMargins(14, 10, 16, 10));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* glyph = new QLabel(Icons::glyph(icon), tile);
    glyph->setFont(Icons::font(20));
    row->addWidget(glyph);
    *label = new QLabel(tile);
    row->addWidget(*label);
    tile->contentLayout()->addLayout(row);
    return tile;
}

} // namespace

HiddenCategoriesScreen::HiddenCategoriesScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("hiddenCategoriesScreen"));
    const PageFrame frame =
        PageFrame::make(this, {.scrolls = false, .margins = QMargins(16, 16, 16, 16), .maxWidth = kMaxWidth});
    QWidget* column = frame.body;
    QVBoxLayout* body = frame.bodyLayout;

    const PageHeader header = PageHeader::make(this, m_context.navigator, QStringLiteral("visibility_off"), column);
    m_back = header.back;
    m_title = header.title;
    body->addLayout(header.layout);

    m_hint = new QLabel(column);
    m_hint->setProperty("role", "secondary");
    m_hint->setWordWrap(true);
    body->addWidget(m_hint);

    auto* sections = new QHBoxLayout;
    sections->setSpacing(10);
    for (const QString& section : {QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")}) {
        // The handler holds its own copy of the section id, since the loop variable is gone by the
        // time the tile is pressed.
        auto* tile = new ChoiceTile(QString(), section == m_section, [this, section] { setSection(section); }, column);
        tile->setObjectName(QStringLiteral("section_") + section);
        m_sectionTiles.insert(section, tile);
        sections->addWidget(tile);
    }
    sections->addStretch(1);
    body->addLayout(sections);

    // The loaded part: search and the two buttons, the count, the rows.
    auto* content = new QWidget;
    m_pane = new AsyncView(content, column);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("categorySearch"));
    m_search->setFixedHeight(44);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::icon(QStringLiteral("search"), Xt::of(this).secondaryText, 20), QLineEdit::LeadingPosition);
    tools->addWidget(m_search, 1);
    m_showAll = button(QStringLiteral("showAll"), QStringLiteral("visibility"), &m_showAllLabel, content);
    m_hideAll = button(QStringLiteral("hideAll"), QStringLiteral("visibility_off"), &m_hideAllLabel, content);
    tools->addWidget(m_showAll);
    tools->addWidget(m_hideAll);
    contentLayout->addLayout(tools);
    m_count = new QLabel(content);
    m_count->setObjectName(QStringLiteral("hiddenCount"));
    contentLayout->addWidget(m_count);

    auto* scroll = new ClearScrollArea(content);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(6);
    // The stretch stays the last item and keeps a short list at the top. build() inserts its rows
    // in front of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    contentLayout->addWidget(scroll, 1);
    body->addWidget(m_pane, 1);

    m_pane->setOnRetry([this] { load(); });
    // Typing only filters the rows already built; it starts no new request.
    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    m_showAll->setOnActivate([this] { save({}); });
    // Takes every loaded category, also those the search has filtered out: with 40 loaded and 3
    // matching, all 40 become hidden.
    m_hideAll->setOnActivate([this] {
        QSet<QString> all;
        for (const Category& c : m_categories.value_or(QList<Category>()))
            all.insert(c.id());
        save(all);
    });
    connect(m_pane, &AsyncView::stateChanged, this, [this](AsyncView::State state) {
        if (state != AsyncView::State::Loading)
            emit loaded();
    });
    if (m_context.state) {
        connect(m_context.state->library(), &LibraryStore::hiddenChanged, this, &HiddenCategoriesScreen::render);
        connect(m_context.state->accountStore(), &AccountStore::currentChanged, this, &HiddenCategoriesScreen::render);
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &HiddenCategoriesScreen::retranslate);
    // Focus given to the screen lands on the tile of the current section; setSection() moves the
    // proxy along.
    setFocusProxy(m_sectionTiles.value(m_section));
    // The texts are set before the first load. The render() inside returns at once here, as no
    // categories are there yet.
    retranslate();
    load();
}

QString HiddenCategoriesScreen::lang() const
{
    // Without settings the language falls back to Arabic.
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QStringLiteral("ar"));
}

void HiddenCategoriesScreen::retranslate()
{
    const QString l = lang();
    m_title->setText(Tr::tr(l, QStringLiteral("hidePackages")));
    m_hint->setText(Tr::tr(l, QStringLiteral("hidePackagesHint")));
    // Maps section ids to text keys. They differ for one section only: "movie" is labelled with
    // the key "movies".
    const QMap<QString, QString> labels{{QStringLiteral("live"), QStringLiteral("live")},
                                        {QStringLiteral("movie"), QStringLiteral("movies")},
                                        {QStringLiteral("series"), QStringLiteral("series")}};
    for (auto it = m_sectionTiles.cbegin(); it != m_sectionTiles.cend(); ++it) {
        if (auto* label = it.value()->findChild<QLabel*>()) {
            label->setText(Tr::tr(l, labels.value(it.key())));
            keepTextWhole(label, it.value()->focusScale() * 1.05); // bold when chosen
        }
    }
    m_search->setPlaceholderText(Tr::tr(l, QStringLiteral("search")));
    m_showAllLabel->setText(Tr::tr(l, QStringLiteral("showAll")));
    m_hideAllLabel->setText(Tr::tr(l, QStringLiteral("hideAll")));
    keepTextWhole(m_showAllLabel, m_showAll->focusScale());
    keepTextWhole(m_hideAllLabel, m_hideAll->focusScale());
    m_pane->setLanguage(l);
    render();
}

void HiddenCategoriesScreen::setSection(const QString& section)
{
    // An unknown id is ignored, and so is the current one, so pressing the chosen tile again does
    // not fetch the list a second time.
    if (!m_sectionTiles.contains(section) || section == m_section)
        return;
    // Must be set before load(), which reads it to choose the request and to recognise the answer.
    m_section = section;
    for (auto it = m_sectionTiles.cbegin(); it != m_sectionTiles.cend(); ++it)
        it.value()->setChosen(it.key() == section);
    setFocusProxy(m_sectionTiles.value(section));
    load();
}

void HiddenCategoriesScreen::load()
{
    // Unset before anything else, so that a press during the wait cannot save the previous
    // section's categories under the new section's id.
    m_categories.reset();
    build({});
    // A copy for the answer to compare with. If live was asked for and the user has moved on to
    // movie, the live list is dropped and does not fill the movie page.
    const QString section = m_section;
    m_pane->setPending<QList<Category>>(
        categoriesOf(m_context.state ? m_context.state->source() : nullptr, section),
        [this, section](const QList<Category>& categories) {
            if (section != m_section)
                return;
            // Stored before build(), which ends in render() and needs the list to paint the new
            // rows.
            m_categories = categories;
            build(categories);
        },
        [](const QList<Category>& categories) { return categories.isEmpty(); });
}

void HiddenCategoriesScreen::build(const QList<Category>& categories)
{
    // The rows are about to go. If one of them has the focus, it moves to the section tile first;
    // otherwise Qt would choose where it goes, and a remote user could lose their place.
    const bool hadFocus = m_rows->isAncestorOf(QApplication::focusWidget());
    if (hadFocus)
        m_sectionTiles.value(m_section)->setFocus(Qt::OtherFocusReason);
    // Taking the parent away removes a row from the layout and from m_rows at once, while the
    // object itself lives until control is back in the event loop.
    for (FocusTile* row : std::as_const(m_rowById)) {
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_rowById.clear();
    // The next row's position in the layout. It grows only for rows that are kept, so they stay in
    // list order and ahead of the stretch.
    int at = 0;
    for (const Category& category : categories) {
        auto* row = new FocusTile(m_rows);
        row->setObjectName(QStringLiteral("category_") + category.id());
        row->setRadius(12);
        row->setFocusScale(1.02);
        row->setPadding(QMargins(14, 10, 14, 10));
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* eye = new QLabel(row);
        eye->setObjectName(QStringLiteral("eye"));
        eye->setFont(Icons::font(22));
        line->addWidget(eye);
        auto* name = new QLabel(category.name(), row);
        name->setObjectName(QStringLiteral("name"));
        // Names come from the playlist, so one containing tags is shown as written and not
        // rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        // Lets a long name be cut off when space is short; by default the label would insist on
        // its full text width and widen the row.
        name->setMinimumWidth(1);
        line->addWidget(name, 1);
        auto* state = new QLabel(row);
        state->setObjectName(QStringLiteral("state"));
        QFont small = state->font();
        small.setPixelSize(13);
        state->setFont(small);
        line->addWidget(state);
        row->contentLayout()->addLayout(line);
        const QString id = category.id();
        if (m_rowById.contains(id)) {
            delete row; // a repeated id: its first row stands for it
            continue;
        }
        row->setOnActivate([this, id] { toggle(id); });
        m_rowsLayout->insertWidget(at++, row);
        m_rowById.insert(id, row);
    }
    // Runs after m_rowById is filled, because render() finds the rows there and gives them their
    // icon, state text and visibility.
    render();
    // The first row takes the focus once the first list is there.
    if (!categories.isEmpty() && !m_rowsFocused && isVisible()) {
        // Happens once in the life of the screen, so later section changes leave the focus on the
        // chooser. The flag stays unset while the screen is not visible, and a later list can then
        // still take the focus.
        m_rowsFocused = true;
        if (FocusTile* first = m_rowById.value(categories.first().id()))
            first->setFocus(Qt::OtherFocusReason);
    }
}

// Asks AppState about each loaded category instead of reading a stored list of ids, so whatever
// counts as hidden by default is included. Ids that are not in the loaded list do not appear.
QSet<QString> HiddenCategoriesScreen::hiddenSet() const
{
    QSet<QString> hidden;
    if (!m_context.state || !m_categories)
        return hidden;
    for (const Category& c : *m_categories)
        if (m_context.state->isHidden(m_section, c))
            hidden.insert(c.id());
    return hidden;
}

// Repaints the existing rows without creating or deleting any, which makes it cheap enough to run
// on each keystroke and leaves the focus where it is unless its row is filtered out.
void HiddenCategoriesScreen::render()
{
    if (!m_categories)
        return;
    const QString l = lang();
    const Xt xt = Xt::of(this);
    const QSet<QString> hidden = hiddenSet();
    // The search ignores case and outer spaces: " Kids " becomes "kids" and matches "UK Kids HD".
    const QString needle = m_search->text().trimmed().toLower();
    // Both figures cover the whole section, whatever the search shows: 3 hidden of 40 reads "3 /
    // 40".
    m_count->setText(Tr::tr(l, QStringLiteral("hiddenCount")) + QStringLiteral(": ") + QString::number(hidden.size())
                     + QStringLiteral(" / ") + QString::number(m_categories->size()));
    m_count->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(xt.accent.name()));

    FocusTile* first = nullptr;
    // The tab chain starts at the "Hide all" button and links only the shown rows, in list order.
    QWidget* previous = m_hideAll;
    for (const Category& c : *m_categories) {
        FocusTile* row = m_rowById.value(c.id());
        if (!row)
            continue;
        const bool isHidden = hidden.contains(c.id());
        const bool shown = needle.isEmpty() || c.name().toLower().contains(needle);
        // Equal values mean the row is in the wrong state, so setVisible() is called only on a
        // change. isHidden() looks at the row's own flag; isVisible() would also be false whenever
        // a parent is not on display.
        if (row->isHidden() == shown)
            row->setVisible(shown);
        if (shown) {
            if (!first)
                first = row;
            QWidget::setTabOrder(previous, row);
            previous = row;
        }
        row->setProperty(kHiddenProperty, isHidden);
        auto* eye = row->findChild<QLabel*>(QStringLiteral("eye"));
        auto* name = row->findChild<QLabel*>(QStringLiteral("name"));
        auto* state = row->findChild<QLabel*>(QStringLiteral("state"));
        const QColor colour = isHidden ? xt.secondaryText : xt.accent;
        eye->setText(Icons::glyph(isHidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        eye->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        alignToStart(name);
        QFont f = name->font();
        f.setStrikeOut(isHidden);
        name->setFont(f);
        name->setStyleSheet(isHidden ? QStringLiteral("color: %1;").arg(xt.secondaryText.name()) : QString());
        state->setText(Tr::tr(l, isHidden ? QStringLiteral("hidden") : QStringLiteral("visible")));
        state->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        // Built after the state text is set, so a screen reader hears the name with the state now
        // shown.
        row->setAccessibleName(c.name() + QStringLiteral(", ") + state->text());
    }
}

// Starts from the complete hidden set because save() replaces the section's whole choice: with 3
// and 7 hidden, toggling 7 saves only 3, and toggling 9 saves 3, 7 and 9. The row is not repainted
// here.
void HiddenCategoriesScreen::toggle(const QString& id)
{
    QSet<QString> hidden = hiddenSet();
    if (hidden.contains(id))
        hidden.remove(id);
    else
        hidden.insert(id);
    save(hidden);
}

void HiddenCategoriesScreen::save(const QSet<QString>& hidden)
{
    // Without a loaded list there is nothing to choose from, and a press on "Hide all" would
    // otherwise save an empty set.
    if (!m_context.state || !m_categories)
        return;
    m_context.state->setHidden(m_section, *m_categories, hidden);
}

QString HiddenCategoriesScreen::countText() const
{
    return m_count->text();
}

QStringList HiddenCategoriesScreen::shownIds() const
{
    QStringList ids;
    if (!m_categories)
        return ids;
    // Walks the categories and not m_rowById, since the map is sorted by id and would lose the
    // playlist's order.
    for (const Category& c : *m_categories)
        if (FocusTile* row = m_rowById.value(c.id()); row && !row->isHidden())
            ids.append(c.id());
    return ids;
}

FocusTile* HiddenCategoriesScreen::rowFor(const QString& id) const
{
    // Gives null for an id without a row.
    return m_rowById.value(id);
}

bool HiddenCategoriesScreen::rowShowsHidden(const QString& id) const
{
    FocusTile* row = m_rowById.value(id);
    // An unknown id answers false, the same as a visible category.
    return row && row->property(kHiddenProperty).toBool();
}
