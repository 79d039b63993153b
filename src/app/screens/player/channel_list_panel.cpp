/*
 * Draws the player's side list of channels and turns keys and clicks into cursor moves, category
 * steps and channel switches. Painting, paging and activation all read rows(), which yields the
 * session's items while the shown category is the playing one, and otherwise m_shown, filled by
 * showCategory() once an asynchronous load ends. m_loadGeneration ties a load to the step that
 * asked for it, so a late answer is dropped. Painting starts at m_first, so a change of the cursor
 * has to be followed by keepCursorInSight().
 */
#include "screens/player/channel_list_panel.h"

#include "l10n.h"
#include "player/playback_session.h"
#include "screens/player/channel_categories.h"
#include "services/task_runner.h"
#include "services/guide/guide_data.h"
#include "services/guide/stored_now_next.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/input/remote_keys.h"
#include "widgets/paint/shaped_text.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPadding = 16;
constexpr int kHeaderHeight = 56;
// Holds the channel line and two programme lines below a gap of 8: 8 + 3 * 26 = 86 pixels are
// used.
constexpr int kFootHeight = 120;

QString timeRange(const EpgEntry& entry)
{
    // The C locale writes the same digits whatever the interface language or system locale is.
    const QLocale locale = QLocale::c();
    // In a left-to-right isolate: the times keep their order beside an Arabic title.
    return Tr::isolatedLtr(locale.toString(entry.start().time(), QStringLiteral("HH:mm")) + QStringLiteral(" – ")
                           + locale.toString(entry.end().time(), QStringLiteral("HH:mm")));
}

// Whether two rows are the same channel (by reference, else by address).
bool sameChannel(const PlayItem& a, const PlayItem& b)
{
    // Ids decide only when both rows have a reference. Otherwise the addresses do, and an empty
    // address matches nothing, so two rows without one are not taken for the same channel.
    if (a.ref && b.ref)
        return a.ref->id == b.ref->id;
    return !a.url.isEmpty() && a.url == b.url;
}

}  // namespace

ChannelListPanel::ChannelListPanel(PlaybackSession* session, const GuideData* guide, const QString& language,
                                   QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_guide(guide)
    , m_language(Tr::resolveLanguage(language))
{
    setObjectName(QStringLiteral("channelListPanel"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("remoteOwnArrows", true);
    RemoteKeys::setFocusScope(this);
    setAccessibleName(Tr::tr(m_language, QStringLiteral("channels")));
    // A child hidden explicitly stays hidden when its parent is shown, so the panel waits for
    // open().
    hide();
}

void ChannelListPanel::setCategories(std::shared_ptr<ChannelCategories> categories)
{
    m_categories = std::move(categories);
    // -1 stands for no category, and it stays so when initial() matches none of the entries.
    m_category = -1;
    if (m_categories) {
        const QList<ChannelCategories::Entry> entries = m_categories->entries();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).id == m_categories->initial())
                m_category = int(i);
        }
    }
    // Both indices start equal, even at -1, so showsSession() holds and the panel lists the
    // session's items until a step is made.
    m_playingCategory = m_category;
}

const QList<PlayItem>& ChannelListPanel::rows() const
{
    // A reference to a live list: do not keep it across showCategory() or activate(), which clear
    // or move m_shown.
    return showsSession() ? m_session->items() : m_shown;
}

QString ChannelListPanel::categoryName() const
{
    if (!m_categories || m_category < 0)
        return Tr::tr(m_language, QStringLiteral("channels"));
    const QList<ChannelCategories::Entry> entries = m_categories->entries();
    // The entries are fetched anew on each call, so the index is checked against the list as it is
    // now.
    return m_category < entries.size() ? entries.at(m_category).name : QString();
}

void ChannelListPanel::stepCategory(int delta)
{
    if (!m_categories)
        return;
    const int count = int(m_categories->entries().size());
    if (count == 0)
        return;
    // From a list of no category (a search's channels) the first step lands on an end.
    const int from = m_category < 0 ? (delta > 0 ? -1 : count) : m_category;
    // Adding count keeps the result from going negative, as % takes the sign of its left side.
    // With 5 entries, -1 from entry 0 gives (-1 % 5 + 5) % 5 = 4. From no category, a step of 1
    // starts at -1 and lands on 0, and a step of -1 starts at 5 and lands on 4.
    const int next = ((from + delta) % count + count) % count;
    const QString id = m_categories->entries().at(next).id;
    // The playing category is exempt from the question, because its rows come from the session and
    // nothing new is loaded.
    if (next != m_playingCategory && m_categories->guarded(id)) {
        // m_category is left alone until the answer comes, so a refusal keeps the shown list as it
        // was. Both steps in the callback check visibility, since the panel may have been closed
        // while the question was up and must not take the focus then.
        runFor(this, m_categories->unlock(), [this, next](bool open) {
            if (isVisible())
                setFocus(Qt::OtherFocusReason);
            if (open && isVisible())
                showCategory(next);
        });
        return;
    }
    showCategory(next);
}

void ChannelListPanel::showCategory(int category)
{
    m_category = category;
    m_programmes.clear();
    // Raised before either branch: a load still running for the category just left must not
    // overwrite the rows, even when the step went back to the session's list, which starts no load
    // of its own.
    ++m_loadGeneration;
    if (showsSession()) {
        m_loading = false;
        m_shown.clear();
        m_cursor = m_session->index();
        m_first = 0;
        keepCursorInSight();
        update();
        emit rowsChanged();
        return;
    }
    // Until the answer comes rows() is the empty m_shown, and setCursor() and activate() do
    // nothing on an empty list.
    m_loading = true;
    m_shown.clear();
    m_cursor = 0;
    m_first = 0;
    update();
    emit rowsChanged();
    const quint64 generation = m_loadGeneration;
    const QString id = m_categories->entries().at(category).id;
    runFor(this, m_categories->items(id), [this, generation](const QList<PlayItem>& items) {
        // Another step or a reopening came in between, so these items belong to a category no
        // longer shown.
        if (generation != m_loadGeneration)
            return;
        m_loading = false;
        m_shown = items;
        // The playing channel, when this category has it, else the first.
        m_cursor = 0;
        const PlayItem& playing = m_session->item();
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            if (sameChannel(m_shown.at(i), playing)) {
                m_cursor = int(i);
                break;
            }
        }
        m_first = 0;
        keepCursorInSight();
        update();
        emit rowsChanged();
    });
}

void ChannelListPanel::open()
{
    // The cache holds what was now and next when it was read, so an earlier opening's programmes
    // are dropped.
    m_programmes.clear();
    // Each opening starts on the category that plays.
    if (m_category != m_playingCategory) {
        m_category = m_playingCategory;
        m_shown.clear();
        m_loading = false;
        // Cancels the effect of a load left running when the panel was closed on another category.
        ++m_loadGeneration;
    }
    m_cursor = m_session->index();
    m_first = 0;
    show();
    raise();
    keepCursorInSight();
    // Comes after show(), because a hidden widget does not receive the focus at once.
    setFocus(Qt::OtherFocusReason);
    update();
}

void ChannelListPanel::close()
{
    if (!isVisible())
        return;
    // Read before hide(), which makes Qt take the focus away from a hidden widget.
    const bool hadFocus = hasFocus();
    hide();
    m_programmes.clear();
    // The focus goes back to the parent only if the panel held it, so another widget that has it
    // meanwhile keeps it.
    if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    emit closed();
}

void ChannelListPanel::setCursor(int row)
{
    const int count = int(rows().size());
    if (count == 0)
        return;
    // Wraps round both ends: with 10 rows, -1 becomes 9 and 10 becomes 0.
    m_cursor = ((row % count) + count) % count;
    keepCursorInSight();
    update();
}

int ChannelListPanel::rowsInSight() const
{
    // Counts whole rows only. A panel 720 high leaves 720 - 56 - 120 - 16 = 528 for the list,
    // which is 8 rows. The minimum of 1 keeps paging and scrolling working in a panel too low for
    // a single row.
    return qMax(1, listRect().height() / kRowHeight);
}

QList<EpgEntry> ChannelListPanel::programmesOf(int row)
{
    const QList<PlayItem>& items = rows();
    if (row < 0 || row >= items.size())
        return {};
    const QString& id = items.at(row).epgId;
    if (id.isEmpty() || !m_guide || !m_guide->hasChannel(id))
        return {};
    auto found = m_programmes.constFind(id);
    // The guide is read once per id, and an empty result is kept too, so repaints do not read it
    // again. Rows with the same guide id share the entry. showCategory(), open() and close() clear
    // the cache.
    if (found == m_programmes.constEnd())
        found = m_programmes.insert(id, storedNowAndNext(*m_guide, id, QDateTime::currentDateTimeUtc(), 2));
    return *found;
}

void ChannelListPanel::keepCursorInSight()
{
    const int page = rowsInSight();
    // Scrolls no further than needed: with 8 rows in sight, m_first 0 and the cursor on 10,
    // m_first becomes 10 - 8 + 1 = 3 and the cursor's row is the last one in sight.
    if (m_cursor < m_first)
        m_first = m_cursor;
    else if (m_cursor >= m_first + page)
        m_first = m_cursor - page + 1;
    // Keeps the last page full: 20 rows at 8 a page allow m_first up to 12, and a list shorter
    // than a page gives 0.
    m_first = qBound(0, m_first, qMax(0, int(rows().size()) - page));
}

void ChannelListPanel::activate()
{
    const int row = m_cursor;
    // These rows are already the play list, so an index is enough and the list is not replaced.
    if (showsSession()) {
        close();
        m_session->playIndex(row);
        return;
    }
    if (row < 0 || row >= m_shown.size())
        return;
    // The category chosen becomes the play list: zapping moves within it from now on.
    QList<PlayItem> items = std::move(m_shown);
    // A moved-from list has no promised content, so it is emptied explicitly.
    m_shown.clear();
    // Makes showsSession() hold again: from here on the rows come from the session, which takes
    // over this category's items below.
    m_playingCategory = m_category;
    close();
    m_session->replacePlayList(std::move(items), row);
}

void ChannelListPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setCursor(m_cursor - 1);
        break;
    case Qt::Key_Down:
        setCursor(m_cursor + 1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_ChannelUp:
        // Paging stops at the ends, while Up and Down wrap through setCursor().
        setCursor(qMax(0, m_cursor - rowsInSight()));
        break;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelDown:
        // On an empty list this passes -1, which setCursor() ignores.
        setCursor(qMin(int(rows().size()) - 1, m_cursor + rowsInSight()));
        break;
    case Qt::Key_Home:
        setCursor(0);
        break;
    case Qt::Key_End:
        setCursor(int(rows().size()) - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // A held key sends repeats, and only the first press counts.
        if (!event->isAutoRepeat())
            activate();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        if (!event->isAutoRepeat())
            close();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The key towards the start side goes to the previous category; the panel keeps the
        // focus either way.
        const bool towardsStart = (event->key() == Qt::Key_Left) == (layoutDirection() == Qt::LeftToRight);
        // In a left-to-right layout Left gives true == true, a step of -1. In a right-to-left one
        // it gives true == false, a step of 1, and Right goes back instead.
        stepCategory(towardsStart ? -1 : 1);
        break;
    }
    default:
        // The base class ignores keys it has no use for, which passes them on to the parent. That
        // is why this branch returns before accept().
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChannelListPanel::mousePressEvent(QMouseEvent* event)
{
    const QRect list = listRect();
    // A press on the header or the foot is swallowed, so it does not reach the widget under the
    // panel.
    if (!list.contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    // With m_first 3, a press at y 150 gives 3 + (150 - 56) / 60 = row 4.
    const int row = m_first + (event->position().toPoint().y() - list.top()) / kRowHeight;
    if (row >= 0 && row < rows().size()) {
        // The first press on a row only moves the cursor there, and a press on the cursor's row
        // plays it.
        if (row == m_cursor)
            activate();
        else
            setCursor(row);
    }
    event->accept();
}

QRect ChannelListPanel::listRect() const
{
    return QRect(kPadding, kHeaderHeight, width() - 2 * kPadding, height() - kHeaderHeight - kFootHeight - kPadding);
}

QRect ChannelListPanel::footRect() const
{
    // Starts half a padding below the end of listRect() and leaves the other half free under
    // itself.
    return QRect(kPadding, height() - kFootHeight - kPadding / 2, width() - 2 * kPadding, kFootHeight);
}

void ChannelListPanel::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Rectangles are laid out from the left and flipped here for right-to-left. QRect::right() is
    // left + width - 1, hence the extra -1: in a panel 460 wide, a rectangle at 26 with width 52
    // moves to 460 - 77 - 1 = 382, which leaves 26 at the right.
    const auto mirrored = [&](const QRect& r) {
        return rtl ? QRect(width() - r.right() - 1, r.top(), r.width(), r.height()) : r;
    };
    // AlignAbsolute stops Qt from swapping left and right a second time in a right-to-left layout.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back = xt.background;
    back.setAlpha(225);
    p.fillRect(rect(), back);

    QFont title = font();
    title.setPixelSize(22);
    title.setBold(true);
    QFont name = font();
    name.setPixelSize(17);
    name.setBold(true);
    QFont small = font();
    small.setPixelSize(14);

    p.setFont(title);
    p.setPen(xt.text);
    p.drawText(mirrored(QRect(kPadding + 4, 0, width() - 2 * kPadding, kHeaderHeight)), int(start | Qt::AlignVCenter),
               p.fontMetrics().elidedText(categoryName(), Qt::ElideRight, width() - 2 * kPadding - 60));
    if (m_categories) {
        // Arrows at the header's ends: Left and Right change the category.
        p.setPen(xt.secondaryText);
        const QRect arrows(kPadding + 4, 0, width() - 2 * kPadding - 8, kHeaderHeight);
        p.drawText(arrows, int((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter),
                   QStringLiteral("‹  ›"));
    }
    if (m_loading || rows().isEmpty()) {
        p.setFont(name);
        p.setPen(xt.secondaryText);
        p.drawText(listRect(), int(Qt::AlignCenter | Qt::TextWordWrap),
                   Tr::tr(m_language, m_loading ? QStringLiteral("channelListLoading") : QStringLiteral("channelListEmpty")));
    }

    const QList<PlayItem>& items = rows();
    const QRect list = listRect();
    // Only rows that fit whole are painted, and an empty list gives 0, so the loop does not run.
    const int last = qMin(int(items.size()), m_first + rowsInSight());
    for (int row = m_first; row < last; ++row) {
        const PlayItem& item = items.at(row);
        const QRect cell(list.left(), list.top() + (row - m_first) * kRowHeight, list.width(), kRowHeight - 4);
        const bool focused = row == m_cursor && hasFocus();
        // In another category the channel on screen is marked where that category has it.
        const bool playing = showsSession() ? row == m_session->index() : sameChannel(item, m_session->item());
        const QRectF body(mirrored(cell));
        p.setPen(Qt::NoPen);
        p.setBrush(FocusLook::fill(xt, xt.tile, playing, row == m_cursor));
        p.drawRoundedRect(body, 10, 10);
        if (playing)
            FocusLook::paintSelectionBar(p, body, layoutDirection(), xt);
        // The ring needs the focus as well as the cursor, while the fill above is told of the
        // cursor alone.
        if (focused)
            FocusLook::paintRing(p, body, 10, xt);
        p.setFont(small);
        p.setPen(xt.secondaryText);
        p.drawText(mirrored(QRect(cell.left() + 10, cell.top(), 52, cell.height())), Qt::AlignCenter, item.number);
        // The text starts after the number column: 10 + 52 and a gap of 4 make 66, and another 10
        // stay free at the far end.
        const QRect text = mirrored(QRect(cell.left() + 66, cell.top() + 6, cell.width() - 76, cell.height() - 12));
        QString now;
        // Cached entries can run out while the panel is open, so each paint asks again which one
        // is on now. Without one, the name takes the full height of the row.
        for (const EpgEntry& entry : programmesOf(row)) {
            if (entry.isNow()) {
                now = entry.title();
                break;
            }
        }
        p.setFont(name);
        p.setPen(xt.text);
        const QRect nameRect = now.isEmpty() ? text : QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2);
        // Names are shaped in their own direction (an English name in the Arabic interface
        // reads left to right) and placed at the interface's side.
        const QFontMetrics nameMetrics(name);
        ShapedText::draw(p, QRect(nameRect.left(), nameRect.center().y() - nameMetrics.height() / 2, nameRect.width(),
                                  nameMetrics.height()),
                         ShapedText::lines(item.title, name, nameRect.width(), 1, layoutDirection()), name, start);
        if (!now.isEmpty()) {
            p.setFont(small);
            p.setPen(xt.secondaryText);
            const QRect nowRect(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
            p.drawText(nowRect, int(start | Qt::AlignVCenter), p.fontMetrics().elidedText(now, Qt::ElideRight, nowRect.width()));
        }
    }

    // The cursor's channel: its programme now and next.
    const QRect foot = footRect();
    p.setPen(QPen(xt.hairline, 1));
    p.drawLine(mirrored(QRect(foot.left(), foot.top(), foot.width(), 1)).topLeft(),
               mirrored(QRect(foot.left(), foot.top(), foot.width(), 1)).topRight());
    // An empty list or a session index of -1 leaves the foot with its line only.
    if (m_cursor < 0 || m_cursor >= items.size())
        return;
    const QList<EpgEntry> programmes = programmesOf(m_cursor);
    p.setFont(name);
    p.setPen(xt.text);
    const int line = 26;
    p.drawText(mirrored(QRect(foot.left() + 4, foot.top() + 8, foot.width() - 8, line)), int(start | Qt::AlignVCenter),
               p.fontMetrics().elidedText(items.at(m_cursor).number + QStringLiteral("  ") + items.at(m_cursor).title,
                                          Qt::ElideRight, foot.width() - 8));
    p.setFont(small);
    int y = foot.top() + 8 + line;
    for (int i = 0; i < programmes.size() && i < 2; ++i) {
        const EpgEntry& entry = programmes.at(i);
        // The label follows the clock and not the position, so a first entry that has not started
        // is labelled as next.
        const QString label = entry.isNow() ? Tr::tr(m_language, QStringLiteral("epgNow")) : Tr::tr(m_language, QStringLiteral("epgNext"));
        p.setPen(i == 0 ? xt.text : xt.secondaryText);
        const QString textLine = label + QStringLiteral("  ") + timeRange(entry) + QStringLiteral("  ") + entry.title();
        p.drawText(mirrored(QRect(foot.left() + 4, y, foot.width() - 8, line)), int(start | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(textLine, Qt::ElideRight, foot.width() - 8));
        y += line;
    }
}
