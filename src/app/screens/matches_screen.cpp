/*
 * Shows one day's matches as focusable rows and keeps them current. The constructor builds a
 * header and a stack of three pages (spinner, message, list), shows the spinner and schedules the
 * first load(). load() stores each answer in m_day, and render() picks the page from m_loaded and
 * m_day alone, so those two must be set before it runs. When the list is shown, grouped() sorts
 * the matches into leagues, rowFor() builds each tile, and rows() finds the tiles again so that
 * the focus survives a rebuild.
 */
#include "screens/matches_screen.h"

#include "l10n.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/busy_spinner.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/input/focus_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRefreshMs = 60'000;

// The icon is a character of the icon font, so render() can swap the message icon with setText()
// alone and keep its size and colour.
QLabel* iconLabel(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(Icons::glyph(name), parent);
    label->setFont(Icons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

// Starts from the label's own font and changes size and weight, so the family stays the
// application's.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

MatchesScreen::MatchesScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("matchesScreen"));
    const QString lang = language();
    const Xt xt = Xt::of(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(32, 24, 32, 0);
    root->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* back = new FocusTile(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setRadius(22);
    back->setPadding(QMargins(10, 10, 10, 10));
    auto* arrow = new QLabel(Icons::glyph(Icons::back(layoutDirection())), back);
    arrow->setFont(Icons::font(24));
    back->setChild(arrow);
    // remove() takes out this screen wherever it is in the stack, where pop() would take the top
    // one. It deletes the screen through the event loop, so the tile running this handler outlives
    // the call. After the first activation contains() is false and a repeated one does nothing.
    back->setOnActivate([this] {
        if (m_context.navigator && m_context.navigator->contains(this))
            m_context.navigator->remove(this);
    });
    header->addWidget(back);
    header->addWidget(iconLabel(QStringLiteral("sports_soccer"), 26, xt.accent, this));
    auto* title = textLabel(Tr::tr(lang, QStringLiteral("matches")) + QStringLiteral(" · ")
                                + Tr::tr(lang, QStringLiteral("today")),
                            24, true, this);
    header->addWidget(title, 1);
    m_updated = textLabel(QString(), 13, false, this);
    m_updated->setObjectName(QStringLiteral("matchesUpdated"));
    m_updated->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
    header->addWidget(m_updated);
    root->addLayout(header);

    m_body = new QStackedWidget(this);
    root->addWidget(m_body, 1);
    m_spinnerPage = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerPage);
    spinnerLayout->addWidget(new BusySpinner(BusySpinner::Shape::Circle, m_spinnerPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_spinnerPage);

    m_messagePage = new QWidget(m_body);
    auto* messageLayout = new QVBoxLayout(m_messagePage);
    messageLayout->addStretch(1);
    m_messageIcon = iconLabel(QStringLiteral("sports_soccer"), 64, xt.secondaryText, m_messagePage);
    m_messageIcon->setAlignment(Qt::AlignCenter);
    m_messageText = textLabel(QString(), 16, false, m_messagePage);
    m_messageText->setObjectName(QStringLiteral("matchesMessage"));
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    messageLayout->addWidget(m_messageIcon);
    messageLayout->addWidget(m_messageText);
    messageLayout->addStretch(1);
    m_body->addWidget(m_messagePage);

    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because scroll->setWidget() below takes ownership. The scroll area
    // itself refuses focus, which leaves it to the row tiles.
    m_listPage = new QWidget;
    m_list = new QVBoxLayout(m_listPage);
    m_list->setContentsMargins(0, 0, 0, 24);
    m_list->setSpacing(10);
    scroll->setWidget(m_listPage);
    // Must stay the third page added: render() reaches the scroll area as widget(2).
    m_body->addWidget(scroll);

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, [this] { load(); });
    m_timer->start();
    // The navigator focuses a screen when it pushes it; until there are rows, that focus lands on
    // the back button. render() moves the proxy to the first row later.
    setFocusProxy(back);
    render();
    // Runs from the event loop, after the constructor has returned, so the creator can connect to
    // loaded() first. Without it the first request would wait for the timer's first tick, a minute
    // later.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Without settings the screen falls back to Arabic.
QString MatchesScreen::language() const
{
    return m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
}

// Tiles are direct children of m_listPage, created in display order, and the search returns them
// in that order. The result includes tiles on a list page that is currently hidden behind a
// message.
QList<FocusTile*> MatchesScreen::rows() const
{
    QList<FocusTile*> out;
    for (FocusTile* tile : m_listPage->findChildren<FocusTile*>()) {
        if (tile->objectName() == QLatin1String("matchRow"))
            out.append(tile);
    }
    return out;
}

void MatchesScreen::load()
{
    // A tick that comes while a request is still running is dropped, so requests don't overlap.
    // Without an app state nothing is requested and the spinner stays.
    if (m_loading || !m_context.state)
        return;
    m_loading = true;
    runFor(this, m_context.state->panel().matches(), [this](const std::optional<MatchDay>& day) {
        m_loading = false;
        // A failed refresh keeps the last good list.
        if (day || !m_loaded)
            m_day = day;
        // Set after a failure too: with m_day still empty, render() then leaves the spinner for
        // the error message.
        m_loaded = true;
        render();
        emit loaded();
    });
}

// Shifts the UTC time by three hours and reads the hour from the result, so neither the computer's
// time zone nor daylight saving matters. 18:05 UTC becomes 21:05 and gives "9:05 PM".
QString MatchesScreen::clock(const QDateTime& time, const QString& language)
{
    const QDateTime there = time.toUTC().addSecs(3 * 3600);
    const int hour = there.time().hour();
    // Hours 0 and 12 both leave remainder 0 and must read as 12: 21:30 UTC is 00:30 on this clock,
    // shown as "12:30 AM".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    const bool morning = hour < 12;
    const QString suffix = language == QLatin1String("ar") ? (morning ? QStringLiteral("ص") : QStringLiteral("م"))
                                                           : (morning ? QStringLiteral("AM") : QStringLiteral("PM"));
    return QStringLiteral("%1:%2 %3").arg(twelve).arg(there.time().minute(), 2, 10, QLatin1Char('0')).arg(suffix);
}

// A linear search over the groups keeps leagues in order of first appearance, even when their
// matches are not adjacent: leagues A, B, A give A with two matches, then B with one.
QList<std::pair<QString, QList<MatchItem>>> MatchesScreen::grouped(const QList<MatchItem>& matches,
                                                                   const QString& language)
{
    QList<std::pair<QString, QList<MatchItem>>> groups;
    for (const MatchItem& source : matches) {
        // Translated before the comparison, because groups are keyed by the league name as
        // displayed.
        const MatchItem item = source.inLanguage(language);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == item.league; });
        if (it == groups.end())
            groups.append({item.league, {item}});
        else
            it->second.append(item);
    }
    return groups;
}

void MatchesScreen::render()
{
    const QString lang = language();
    const Xt xt = Xt::of(this);
    // The time belongs to m_day, so a list kept after a failed refresh also keeps its old time.
    m_updated->setText(m_day && m_day->updated
                           ? Tr::tr(lang, QStringLiteral("updatedAt")) + QLatin1Char(' ') + clock(*m_day->updated, lang)
                           : QString());
    // Changes page and m_state together, so state() matches what is on screen.
    const auto message = [&](const QString& icon, const QString& key, const QString& state) {
        m_messageIcon->setText(Icons::glyph(icon));
        m_messageText->setText(Tr::tr(lang, key));
        m_body->setCurrentWidget(m_messagePage);
        m_state = state;
    };
    if (!m_loaded) {
        m_body->setCurrentWidget(m_spinnerPage);
        m_state = QStringLiteral("loading");
        return;
    }
    // The order of these checks matters: the later ones dereference m_day, and an empty match list
    // means "no matches" only once error and off are ruled out.
    if (!m_day || m_day->error)
        return message(QStringLiteral("wifi_off"), QStringLiteral("matchesError"), QStringLiteral("error"));
    if (!m_day->on)
        return message(QStringLiteral("sports_soccer"), QStringLiteral("matchesOff"), QStringLiteral("off"));
    if (m_day->matches.isEmpty())
        return message(QStringLiteral("sports_soccer"), QStringLiteral("noMatches"), QStringLiteral("empty"));

    // The list, rebuilt in place; the focused row keeps the focus by position.
    const QList<FocusTile*> before = rows();
    // Equals before.size() when no row has the focus, which the test after the rebuild relies on.
    const qsizetype focusedIndex =
        std::find_if(before.cbegin(), before.cend(), [](FocusTile* t) { return t->hasFocus(); }) - before.cbegin();
    // The old tiles must leave m_listPage here, not just be scheduled for deletion, or the second
    // rows() call would return them along with the new ones.
    clearLayout(m_list, LayoutDisposal::DetachThenDeleteLater);
    for (const auto& [league, items] : grouped(m_day->matches, lang)) {
        auto* heading = new QWidget(m_listPage);
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(4, 8, 4, 0);
        headingRow->addWidget(iconLabel(QStringLiteral("emoji_events"), 20, xt.accent, heading));
        headingRow->addWidget(textLabel(league, 16, true, heading), 1);
        m_list->addWidget(heading);
        for (const MatchItem& match : items)
            m_list->addWidget(rowFor(match, lang));
    }
    // Takes up the spare height, so a short list stays at the top.
    m_list->addStretch(1);
    m_body->setCurrentWidget(m_body->widget(2));
    m_state = QStringLiteral("list");
    const QList<FocusTile*> now = rows();
    if (!now.isEmpty()) {
        // If the list shrank past the old position, the first row is used: focus on index 4 with
        // three rows left goes to index 0.
        FocusTile* target = focusedIndex < before.size() ? now.value(focusedIndex, now.first()) : now.first();
        setFocusProxy(now.first());
        // Focus moves if a row had it, or if there were no rows before, as on the first fill.
        // Otherwise it was elsewhere, for example on the back button, and a refresh must not pull
        // it away.
        if (focusedIndex < before.size() || before.isEmpty())
            target->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* MatchesScreen::rowFor(const MatchItem& match, const QString& lang)
{
    const Xt xt = Xt::of(this);
    // The badge background below repeats this colour in decimal (0xE5, 0x39, 0x35 is 229, 57, 53),
    // so change both together.
    const QColor live(0xE5, 0x39, 0x35);
    auto* tile = new FocusTile(m_listPage);
    // rows() recognises match tiles by this name; under another one, focus would not be restored
    // after a refresh.
    tile->setObjectName(QStringLiteral("matchRow"));
    tile->setRadius(16);
    tile->setPadding(QMargins(16, 12, 16, 12));
    auto* content = new QWidget(tile);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);

    QLabel* status = nullptr;
    // A live match shows its minute, such as "● 67'", but at "HT" or without a minute it shows the
    // status text. One not started shows its kick-off time; if that is absent it falls through to
    // the plain status.
    if (match.live) {
        const QString text = match.minute && match.st != QLatin1String("HT")
            ? QString::number(*match.minute) + QLatin1Char('\'')
            : match.status;
        status = textLabel(QStringLiteral("● ") + text, 13, true, content);
        status->setStyleSheet(QStringLiteral("color: %1; background: rgba(229,57,53,40); border-radius: 10px; padding: 2px 8px;")
                                  .arg(live.name()));
    } else if (match.notStarted() && match.kickoff) {
        status = textLabel(clock(*match.kickoff, lang), 14, true, content);
        status->setStyleSheet(QStringLiteral("color: %1;").arg(xt.accent.name()));
    } else {
        status = textLabel(match.status, 12, false, content);
        status->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
    }
    status->setObjectName(QStringLiteral("matchStatus"));
    // Status and score have fixed widths and the team names share the rest equally, so the columns
    // line up from row to row.
    status->setFixedWidth(110);
    row->addWidget(status);
    auto* home = textLabel(match.home, 15, true, content);
    home->setObjectName(QStringLiteral("matchHome"));
    home->setWordWrap(true);
    home->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    row->addWidget(home, 1);
    QLabel* score = nullptr;
    // The home goals alone decide whether there is a score; missing away goals then count as 0, so
    // 2 and nothing reads "2  -  0".
    if (!match.homeGoals) {
        score = textLabel(QStringLiteral("-"), 18, true, content);
        score->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
    } else {
        score = textLabel(QString::number(*match.homeGoals) + QStringLiteral("  -  ")
                              + QString::number(match.awayGoals.value_or(0)),
                          22, true, content);
        if (match.live)
            score->setStyleSheet(QStringLiteral("color: %1;").arg(live.name()));
    }
    score->setObjectName(QStringLiteral("matchScore"));
    score->setAlignment(Qt::AlignCenter);
    score->setFixedWidth(110);
    score->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(score);
    auto* away = textLabel(match.away, 15, true, content);
    away->setObjectName(QStringLiteral("matchAway"));
    away->setWordWrap(true);
    row->addWidget(away, 1);
    column->addLayout(row);
    if (!match.note.isEmpty()) {
        auto* noteRow = new QHBoxLayout;
        // A stretch on each side centres the icon and note under the match.
        noteRow->addStretch(1);
        noteRow->addWidget(iconLabel(QStringLiteral("tv"), 14, xt.secondaryText, content));
        auto* note = textLabel(match.note, 12, false, content);
        note->setObjectName(QStringLiteral("matchNote"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
        noteRow->addWidget(note);
        noteRow->addStretch(1);
        column->addLayout(noteRow);
    }
    tile->setChild(content);
    return tile;
}
