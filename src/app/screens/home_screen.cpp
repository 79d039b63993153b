/*
 * Builds the section stack and the bar that switches it, and keeps the two in step. A tap on an
 * entry or a call of the context's goToTab ends in go, which makes the page if needed, sets
 * m_index, redraws the entries through renderState and lets showCurrent turn the stack. m_index is
 * the section chosen, while the stack's own index may lag behind it for a moment after a page is
 * made. m_ids, m_created, m_entries, kLooks and the stack share one index per section, so they
 * must keep the same order.
 */
#include "screens/home_screen.h"

#include "l10n.h"
#include "screens/section_pages.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/xt.h"
#include "widgets/input/focus_tile.h"
#include "theme/icons.h"
#include "widgets/images/logo.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// renderState reads kLooks[i] for entry i, so a section added to sectionIds() needs its row here
// at the same place.
struct SectionLook
{
    const char* labelKey;
    const char* icon;
};

// By section index: the label key and the icon.
constexpr SectionLook kLooks[] = {
    {"home", "home"},         {"live", "live_tv"},       {"guide", "calendar_month"}, {"movies", "movie"},
    {"series", "video_library"}, {"downloads", "download"}, {"settings", "settings"},
};

// Filled::paintEvent recognises the rail by this width, and renderState derives the room of a rail
// label from it.
constexpr int kRailWidth = 120;

// The plain screen colour behind the pages and the bar colour behind the entries.
class Filled : public QWidget
{
public:
    enum class Role { Background, Bar };
    Filled(Role role, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_role(role)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Xt xt = Xt::of(this);
        p.fillRect(rect(), m_role == Role::Bar ? xt.bar : xt.background);
        if (m_role == Role::Bar) {
            // The hairline between the pages and the bar (above it, or beside the rail).
            p.setPen(xt.hairline);
            // The rail is told from the tab bar by its fixed width. Its line lies on the side of
            // the pages: at x = 119 in a left-to-right layout, at x = 0 when the layout is
            // mirrored and the rail stands on the right.
            if (width() == kRailWidth)
                p.drawLine(isRightToLeft() ? QLine(0, 0, 0, height()) : QLine(width() - 1, 0, width() - 1, height()));
            else
                p.drawLine(0, 0, width(), 0);
        }
    }

private:
    Role m_role;
};

QString text(const AppContext& context, const char* key)
{
    const QString lang = context.settings ? Tr::resolveLanguage(context.settings->language()) : QStringLiteral("ar");
    return Tr::tr(lang, QString::fromLatin1(key));
}

} // namespace

HomeScreen::HomeScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_ids(sectionIds())
{
    setObjectName(QStringLiteral("homeScreen"));
    // Set before the first page is made: a page that takes the context by value, as HomeTab does,
    // would keep a copy without it.
    m_context.goToTab = [this](const QString& id) { go(id); };
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(0);
    connect(&m_showTimer, &QTimer::timeout, this, &HomeScreen::showCurrent);
    // Without a state the platform is unknown and the tab bar is used.
    m_sideRail = context.state && context.state->identity().platform() == QLatin1String("androidtv");

    auto* background = new Filled(Filled::Role::Background, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    m_pages = new QStackedWidget(background);
    m_pages->setObjectName(QStringLiteral("sectionPages"));
    // An empty widget per section gives the stack its full length at once, so a page made later
    // can take the place with its section's index. A null in m_created marks a section that still
    // has its placeholder.
    for (int i = 0; i < m_ids.size(); ++i) {
        auto* placeholder = new QWidget(m_pages);
        placeholder->setObjectName(QStringLiteral("placeholder_") + m_ids[i]);
        m_pages->addWidget(placeholder);
        m_created.append(nullptr);
    }

    m_bar = new Filled(Filled::Role::Bar, background);
    m_bar->setObjectName(m_sideRail ? QStringLiteral("sideRail") : QStringLiteral("tabBar"));
    if (m_sideRail) {
        auto* row = new QHBoxLayout(background);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_bar);
        row->addWidget(m_pages, 1);
        buildSideRail(m_bar);
    } else {
        auto* column = new QVBoxLayout(background);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_pages, 1);
        column->addWidget(m_bar);
        buildTabBar(m_bar);
    }

    // The Home section is visited from the start.
    QWidget* first = createSectionPage(m_ids[0], m_context, m_pages);
    QWidget* placeholder = m_pages->widget(0);
    m_pages->insertWidget(0, first);
    m_pages->removeWidget(placeholder);
    delete placeholder;
    m_created[0] = first;
    // The placeholder just removed was the stack's current widget, so the stack has moved on to
    // another one; Home has to be chosen again.
    m_pages->setCurrentIndex(0);

    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &HomeScreen::renderState);
    renderState();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::buildTabBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    for (int i = 0; i < m_ids.size(); ++i) {
        Entry e;
        e.tile = new FocusTile(bar);
        e.tile->setObjectName(QStringLiteral("tab_") + m_ids[i]);
        e.tile->setFlat(true);
        e.tile->setColor(QColor(Qt::transparent));
        e.tile->setRadius(14);
        e.tile->setFocusScale(1.06);
        e.tile->setPadding(QMargins(4, 4, 4, 2));
        const QString id = m_ids[i];
        e.tile->setOnActivate([this, id] { go(id); });
        auto* content = e.tile->contentLayout();
        content->setSpacing(2);
        e.icon = new QLabel(e.tile);
        e.icon->setAlignment(Qt::AlignCenter);
        e.label = new QLabel(e.tile);
        e.label->setAlignment(Qt::AlignCenter);
        // A label's minimum width follows its text otherwise, and long section names would then
        // keep the window from getting narrow. renderState elides the text to the room there is.
        e.label->setMinimumWidth(1);
        e.indicator = new QWidget(e.tile);
        e.indicator->setFixedSize(18, 3);
        // The indicator is painted from its palette, so renderState can show or blank it by colour
        // alone.
        e.indicator->setAutoFillBackground(true);
        content->addWidget(e.icon, 0, Qt::AlignHCenter);
        content->addWidget(e.label);
        content->addWidget(e.indicator, 0, Qt::AlignHCenter);
        row->addWidget(e.tile, 1);
        m_entries.append(e);
    }
}

// The rail's entries have no indicator: e.indicator stays null, and the current section is marked
// by the tile's selected state instead.
void HomeScreen::buildSideRail(QWidget* rail)
{
    rail->setFixedWidth(kRailWidth);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(10, 16, 10, 16);
    column->setSpacing(10);
    auto* logo = new BrandMark(48, rail);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    for (int i = 0; i < m_ids.size(); ++i) {
        Entry e;
        e.tile = new FocusTile(rail);
        e.tile->setObjectName(QStringLiteral("tab_") + m_ids[i]);
        e.tile->setRadius(14);
        e.tile->setFocusScale(1.05);
        e.tile->setPadding(QMargins(6, 8, 6, 8));
        const QString id = m_ids[i];
        e.tile->setOnActivate([this, id] { go(id); });
        e.icon = new QLabel(e.tile);
        e.icon->setAlignment(Qt::AlignCenter);
        e.label = new QLabel(e.tile);
        e.label->setAlignment(Qt::AlignCenter);
        e.label->setMinimumWidth(1);
        e.tile->contentLayout()->addWidget(e.icon, 0, Qt::AlignHCenter);
        e.tile->contentLayout()->addWidget(e.label);
        column->addWidget(e.tile);
        m_entries.append(e);
    }
    column->addStretch(1);
}

// The smaller side decides, so turning a device does not change the layout: 390 x 844 and 844 x
// 390 are both phones, 1280 x 720 is not.
bool HomeScreen::isPhoneLayout() const
{
    const QWidget* w = window();
    return qMin(w->width(), w->height()) < 600;
}

// Brings the entries in line with m_index, the language, the theme and the window size. It may run
// at any time after the bar is built and changes existing widgets in place, so the focus on a tile
// survives it.
void HomeScreen::renderState()
{
    const Xt xt = Xt::of(this);
    const bool phone = isPhoneLayout();
    const int iconPx = m_sideRail ? 26 : (phone ? 22 : 26);
    if (!m_sideRail)
        m_bar->setFixedHeight(phone ? 62 : 70);
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        const bool current = i == m_index;
        e.tile->setSelected(m_sideRail && current);
        const QColor colour = m_sideRail ? xt.text : (current ? xt.accent : xt.secondaryText);
        e.icon->setFont(Icons::font(iconPx));
        e.icon->setText(Icons::glyph(QString::fromLatin1(kLooks[i].icon)));
        QFont font = e.label->font();
        font.setPointSize(m_sideRail ? 12 : (phone ? 11 : 14));
        font.setBold(m_sideRail || current);
        e.label->setFont(font);
        const QString label = text(m_context, kLooks[i].labelKey);
        // The room of one entry, from the screen's own width (the tiles are laid out later).
        const int room = qMax(1, m_sideRail ? kRailWidth - 32 : width() / int(m_entries.size()) - 24);
        // On the rail the room is 120 - 32 = 88 px, the 32 being the column's margins of 10 and
        // the tile's padding of 6 on both sides. In the tab bar, seven entries in a 1400 px window
        // get 1400 / 7 - 24 = 176 px. The full name stays available as tool tip and accessible
        // name.
        e.label->setText(QFontMetrics(font).elidedText(label, Qt::ElideRight, room));
        e.label->setToolTip(label);
        e.tile->setAccessibleName(label);
        // Setting a style sheet re-polishes the widget even when it is the same: only the
        // entries whose colour changed are set again.
        const QString style = QStringLiteral("color: %1; background: transparent;").arg(colour.name());
        if (e.icon->styleSheet() != style)
            e.icon->setStyleSheet(style);
        if (e.label->styleSheet() != style)
            e.label->setStyleSheet(style);
        if (e.indicator) {
            // A section that is not current gets a transparent indicator, not a hidden one: hiding
            // would take its height out of the layout and shift the icon and label.
            QPalette pal = e.indicator->palette();
            pal.setColor(QPalette::Window, current ? xt.accent : QColor(Qt::transparent));
            e.indicator->setPalette(pal);
            e.indicator->setVisible(true);
        }
    }
    // Focus given to the HomeScreen itself lands on the current section's entry.
    setFocusProxy(m_entries.value(m_index).tile);
    update();
}

QString HomeScreen::currentSection() const
{
    return m_ids.value(m_index);
}

QWidget* HomeScreen::page(int index) const
{
    return m_created.value(index);
}

FocusTile* HomeScreen::tabEntry(int index) const
{
    return m_entries.value(index).tile;
}

void HomeScreen::go(const QString& sectionId)
{
    const int index = int(m_ids.indexOf(sectionId));
    if (index < 0)
        return;
    // Counts a return to Live from another section. The first visit does not count, as the page is
    // only being made then; for that reason the check comes before the index goes into m_visited.
    if (sectionId == QLatin1String("live") && index != m_index && m_visited.contains(index) && m_context.liveTabEntered)
        m_context.liveTabEntered->increment();
    if (index == m_index)
        return;

    // Read before the stack changes, since afterwards the old focus can no longer be told.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInPage = focus && m_pages->isAncestorOf(focus);

    m_visited.insert(index);
    const bool made = !m_created[index];
    if (made) {
        QWidget* placeholder = m_pages->widget(index);
        QWidget* created = createSectionPage(sectionId, m_context, m_pages);
        // The page goes in at the placeholder's index and pushes it one place on; removing the
        // placeholder moves the later sections back. With index 3, the page is at 3 and the
        // placeholder at 4 for a moment, and section 4 ends at 4 again.
        m_pages->insertWidget(index, created);
        m_pages->removeWidget(placeholder);
        delete placeholder;
        m_created[index] = created;
    }
    // Must precede renderState, which marks the entry of m_index as current.
    m_index = index;
    renderState();
    // Focus that was in the page about to be hidden goes to the tab of the section now shown.
    if (focusInPage || !QApplication::focusWidget() || !QApplication::focusWidget()->isVisible())
        if (FocusTile* tile = tabEntry(index))
            tile->setFocus(Qt::OtherFocusReason);
    if (made) {
        // A page made just now is shown from a zero-time timer, not a posted call: posted
        // calls run in the same batch as the new widgets' polish requests, while a timer
        // waits until input and the timers already due have run. Making and polishing the
        // page, then laying it out and painting it, are two turns instead of one long stall.
        m_showTimer.start();
    } else {
        showCurrent();
    }
    emit sectionChanged(index);
}

// Reads m_index when it runs, not the section the timer was started for. If Movies is made and the
// user goes back to Home before the timer fires, the stack still shows Home, and the late call
// finds nothing to do.
void HomeScreen::showCurrent()
{
    if (m_pages->currentIndex() == m_index)
        return;
    // Focus can have moved into the old page between go and the timer, so it is looked at once
    // more here.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInPage = focus && m_pages->isAncestorOf(focus);
    m_pages->setCurrentIndex(m_index);
    if (focusInPage && !focus->isVisible())
        if (FocusTile* tile = tabEntry(m_index))
            tile->setFocus(Qt::OtherFocusReason);
}

bool HomeScreen::handleBack()
{
    // False hands the request back to the caller, as Home has no section to return to.
    if (m_index == 0)
        return false;
    go(m_ids[0]);
    // go moves the focus in certain cases only; Back puts it on the Home entry in the others too.
    if (FocusTile* tile = tabEntry(0))
        tile->setFocus(Qt::OtherFocusReason);
    return true;
}

void HomeScreen::confirmExit()
{
    if (m_exitOpen || !m_context.navigator)
        return;
    askToExit();
}

// Relies on confirmExit having checked the navigator and m_exitOpen. The choice is the button's
// place in the list, so 1 is "yes"; reordering the buttons means changing the test below.
void HomeScreen::askToExit()
{
    m_exitOpen = true;
    const QStringList buttons{text(m_context, "no"), text(m_context, "yes")};
    runFor(this, m_context.navigator->showDialog(text(m_context, "exitTitle"), text(m_context, "exitAsk"), buttons, 0),
           [this](int choice) {
               m_exitOpen = false;
               if (choice == 1) {
                   // Emitted before the close, so that listeners hear of it while the window is
                   // still there.
                   emit exitConfirmed();
                   window()->close();
               }
           });
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The room of a tab label and the phone layout both depend on the size.
    renderState();
}

void HomeScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        renderState();
    QWidget::changeEvent(event);
}

void goToTab(QWidget* context, const QString& sectionId)
{
    // Starts with the widget itself and climbs to its parents, so the nearest HomeScreen is the
    // one that moves.
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* home = qobject_cast<HomeScreen*>(w)) {
            home->go(sectionId);
            return;
        }
    }
}
