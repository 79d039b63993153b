/*
 * Paints a programme guide with channels down and time across, and moves a cursor through it by
 * key and mouse. The cursor is a row and an item, which is either a programme or an empty stretch;
 * an anchor time remembers its place on the time axis, so a change of row picks what is on at that
 * moment. Keys and clicks end in moveTo, which scrolls, repaints and reports a new row. Programmes
 * are read through the reader in fixed time blocks and cached; each paint reads what it lacks and
 * then trims the cache and the logo requests. Positions are computed left to right and mirrored
 * last.
 */
#include "widgets/browse/guide_grid_view.h"

#include "l10n.h"
#include "theme/focus_highlight.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/net_image.h"
#include "widgets/paint/shaped_text.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr qint64 kHalfHour = 30 * 60;
constexpr int kLogo = 40;
// How far the cursor and the sideways wheel may go, in days from the current half hour; the limits
// move on with the clock.
constexpr int kBackDays = 7;
constexpr int kAheadDays = 8;
constexpr int kClockMs = 30'000;

// The remainder of a negative number is negative in C++, so times before 1970 would round up
// without the extra step: -100 s first gives 0, then -1800. A time of 10:47 UTC gives 10:30 UTC.
QDateTime floorHalfHour(const QDateTime& time)
{
    const qint64 secs = time.toSecsSinceEpoch();
    qint64 floored = secs - secs % kHalfHour;
    if (secs < 0 && secs % kHalfHour != 0)
        floored -= kHalfHour;
    return QDateTime::fromSecsSinceEpoch(floored, Qt::UTC);
}

// Rounds down on both sides of 1970: -1 s gives -kBlockSecs / kBlockSecs, which is block -1, where
// plain division would put it in block 0 with the first second after.
qint64 blockIndex(const QDateTime& time)
{
    const qint64 secs = time.toSecsSinceEpoch();
    return secs >= 0 ? secs / GuideGridView::kBlockSecs : (secs - GuideGridView::kBlockSecs + 1) / GuideGridView::kBlockSecs;
}

QDateTime blockStart(qint64 index)
{
    return QDateTime::fromSecsSinceEpoch(index * GuideGridView::kBlockSecs, Qt::UTC);
}

QString hhmm(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Leaves direction untouched when it returns false, so the caller sets it beforehand.
bool isPageKey(int key, int* direction)
{
    if (key == Qt::Key_PageUp || key == Qt::Key_ChannelUp) {
        *direction = -1;
        return true;
    }
    if (key == Qt::Key_PageDown || key == Qt::Key_ChannelDown) {
        *direction = 1;
        return true;
    }
    return false;
}

} // namespace

GuideGridView::GuideGridView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guideGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // The arrows are the grid's own; the window's focus rules get those it leaves.
    setProperty("remoteOwnArrows", true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(kChannelWidth + 2 * kHalfHourWidth, kHeaderHeight + 2 * kRowHeight);
    m_clock.setInterval(kClockMs);
    // The repaint moves the line at now and shades programmes that have ended or begun; the view's
    // start does not follow the clock.
    connect(&m_clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    // One image can arrive for many users of the shared loader, so only a logo this grid holds
    // causes a repaint, and only of the channel column.
    connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
        if (m_logos.contains(url))
            update(mirrored(QRect(0, kHeaderHeight, kChannelWidth, height() - kHeaderHeight)));
    });
    connect(FocusHighlight::instance(), &FocusHighlight::modeChanged, this, qOverload<>(&QWidget::update));
    // Gives the view start and the anchor their first values; later row changes look up their item
    // at that anchor.
    goToNow();
}

GuideGridView::~GuideGridView()
{
    ImageLoader::instance()->releaseAll(this);
}

void GuideGridView::setReader(Reader reader)
{
    m_reader = std::move(reader);
    reload();
}

void GuideGridView::reload()
{
    // The item under the cursor is a copy of what the old reader gave, so it is looked up again at
    // the same anchor once the cache is empty.
    m_cache.clear();
    if (m_row >= 0)
        m_item = itemAt(m_row, m_anchor);
    update();
}

void GuideGridView::setChannels(const QList<LiveStream>& channels, const QString& focusId)
{
    m_channels = channels;
    m_cache.clear();
    int row = -1;
    if (!focusId.isEmpty()) {
        const QByteArray wanted = focusId.toUtf8();
        for (qsizetype i = 0; i < m_channels.size(); ++i) {
            if (m_channels.at(i).idUtf8() == wanted) {
                row = int(i);
                break;
            }
        }
    }
    // Without a match the old row number is kept as far as the list allows: row 9 in a new list of
    // 5 becomes row 4, and no row at all becomes row 0. An empty list gives -1, the mark for no
    // cursor that the other methods test.
    if (row < 0)
        row = m_channels.isEmpty() ? -1 : std::clamp(m_row, 0, int(m_channels.size()) - 1);
    m_row = row;
    if (m_row >= 0) {
        m_item = itemAt(m_row, m_anchor);
        followRow();
    } else {
        m_item = Item();
        m_topRow = 0;
    }
    update();
    // Reported even when the number is the same, since another channel may now stand in that row.
    if (m_row >= 0 && onCurrentChanged)
        onCurrentChanged(m_row);
}

void GuideGridView::setLanguage(const QString& lang)
{
    m_lang = lang;
    update();
}

void GuideGridView::goToNow()
{
    const QDateTime current = now();
    m_viewStart = floorHalfHour(current);
    // The anchor is the exact time while the view starts at its half hour: at 10:47 the view
    // begins at 10:30, and the item is the one on at 10:47.
    m_anchor = current;
    if (m_row >= 0) {
        m_item = itemAt(m_row, current);
        followRow();
    }
    update();
}

bool GuideGridView::setCurrentRow(int row)
{
    if (row < 0 || row >= m_channels.size())
        return false;
    moveTo(row, itemAt(row, m_anchor), false);
    return true;
}

QDateTime GuideGridView::viewEnd() const
{
    return m_viewStart.addSecs(spanSecs());
}

qint64 GuideGridView::spanSecs() const
{
    // Counts at least one half hour, so a widget narrower than the channel column still has a time
    // window that ends after it starts.
    const int area = qMax(kHalfHourWidth, width() - kChannelWidth);
    return qint64(area) * kHalfHour / kHalfHourWidth;
}

int GuideGridView::rowsPerPage() const
{
    // Whole rows only, and at least one, so paging and the scroll limits work at a tiny height.
    // Painting adds one row for the part cut off at the bottom.
    return qMax(1, (height() - kHeaderHeight) / kRowHeight);
}

QDateTime GuideGridView::earliest() const
{
    return floorHalfHour(now()).addDays(-kBackDays);
}

QDateTime GuideGridView::latest() const
{
    return floorHalfHour(now()).addDays(kAheadDays);
}

// Not mirrored and not clipped: a time before the view start lies left of the channel column's
// edge. One half hour after it gives kChannelWidth + kHalfHourWidth.
double GuideGridView::xOf(const QDateTime& time) const
{
    return kChannelWidth + double(m_viewStart.msecsTo(time)) * kHalfHourWidth / (kHalfHour * 1000.0);
}

QDateTime GuideGridView::timeAt(int x) const
{
    // Undoes the mirroring first: in a right-to-left grid 1000 pixels wide, x 0 is read as 999,
    // the far end of the time axis.
    const int ltrX = isRightToLeft() ? width() - 1 - x : x;
    const qint64 ms = qint64(double(ltrX - kChannelWidth) * kHalfHour * 1000.0 / kHalfHourWidth);
    return m_viewStart.addMSecs(ms);
}

int GuideGridView::rowTop(int row) const
{
    return kHeaderHeight + (row - m_topRow) * kRowHeight;
}

QRect GuideGridView::mirrored(const QRect& ltr) const
{
    return QStyle::visualRect(layoutDirection(), rect(), ltr);
}

// Reads a block the first time it is needed and keeps an empty answer too, so a channel without a
// guide is not asked again on every paint. The reference points into the cache and holds only
// until the cache changes, so a caller finishes with one block before asking for the next.
const QList<GuideProgramme>& GuideGridView::block(const QString& streamId, qint64 index) const
{
    QHash<qint64, QList<GuideProgramme>>& blocks = m_cache[streamId];
    auto it = blocks.find(index);
    if (it == blocks.end()) {
        QList<GuideProgramme> read;
        if (m_reader)
            read = m_reader(streamId, blockStart(index), blockStart(index + 1));
        it = blocks.insert(index, read);
    }
    return it.value();
}

QList<GuideProgramme> GuideGridView::programmesIn(int row, const QDateTime& from, const QDateTime& to) const
{
    QList<GuideProgramme> result;
    if (row < 0 || row >= m_channels.size() || !(from < to))
        return result;
    const QString id = m_channels.at(row).id();
    // The window excludes its end, so a window that ends exactly where block 5 starts stops at
    // block 4 and reads no block in vain.
    const qint64 last = blockIndex(to.addMSecs(-1));
    for (qint64 b = blockIndex(from); b <= last; ++b) {
        for (const GuideProgramme& p : block(id, b)) {
            // A programme across a block's edge is in both blocks; a reader's stray answer
            // (outside the window, or ending before it starts) is left out.
            if (!(p.start < p.end) || p.end <= from || p.start >= to)
                continue;
            // This drops the second copy of a programme that lies in two blocks. It also keeps the
            // starts strictly ascending, which relies on the reader giving its programmes in order
            // of start.
            if (!result.isEmpty() && p.start <= result.last().start)
                continue;
            if (!result.isEmpty() && p.start < result.last().end) {
                // Overlaps the one before: it starts when that one ends.
                GuideProgramme cut = p;
                cut.start = result.last().end;
                // After 10:00 to 11:00, a programme from 10:30 to 11:30 is kept as 11:00 to 11:30,
                // while one from 10:15 to 10:45 has nothing left and goes.
                if (cut.start < cut.end)
                    result.append(cut);
                continue;
            }
            result.append(p);
        }
    }
    return result;
}

GuideGridView::Item GuideGridView::itemAt(int row, const QDateTime& time) const
{
    Item item;
    if (row < 0 || row >= m_channels.size() || !time.isValid())
        return item;
    const QDateTime slotStart = floorHalfHour(time);
    const QDateTime slotEnd = slotStart.addSecs(kHalfHour);
    // The empty stretch begins as the half hour around the time and is narrowed by its neighbours:
    // for 10:20, with one programme ending at 10:10 and the next starting at 10:25, it is 10:10 to
    // 10:25. A long hole is thus crossed half an hour at a time.
    QDateTime gapStart = slotStart;
    QDateTime gapEnd = slotEnd;
    for (const GuideProgramme& p : programmesIn(row, slotStart, slotEnd)) {
        // The end is excluded, so at the moment one programme ends and the next starts the later
        // one is found; stepTime relies on this.
        if (p.start <= time && time < p.end) {
            item.programme = p;
            item.gap = false;
            return item;
        }
        if (p.end <= time && p.end > gapStart)
            gapStart = p.end;
        if (p.start > time && p.start < gapEnd)
            gapEnd = p.start;
    }
    item.programme.streamId = m_channels.at(row).id();
    item.programme.start = gapStart;
    item.programme.end = gapEnd;
    return item;
}

void GuideGridView::moveTo(int row, const Item& item, bool horizontal)
{
    const bool rowChanged = row != m_row;
    m_row = row;
    m_item = item;
    followRow();
    // Only a sideways step scrolls the time and resets the anchor. Moving up or down keeps both,
    // so passing a long programme does not pull the cursor away from the hour it was at.
    if (horizontal) {
        followItem();
        // Comes after followItem, which may change the view start compared here.
        m_anchor = std::max(item.programme.start, m_viewStart);
    }
    update();
    // Comes last, when the row, the item and the scroll position agree, so the owner can read them
    // from the callback.
    if (rowChanged && onCurrentChanged)
        onCurrentChanged(m_row);
}

// Looks up the item that touches the current one: from 10:00 to 10:45, later asks for 10:45 and
// earlier for one millisecond before 10:00. At either limit it returns false, and the arrow key is
// then left to the window.
bool GuideGridView::stepTime(bool later)
{
    if (m_row < 0)
        return false;
    if (later) {
        if (m_item.programme.end >= latest())
            return false;
        moveTo(m_row, itemAt(m_row, m_item.programme.end), true);
    } else {
        if (m_item.programme.start <= earliest())
            return false;
        moveTo(m_row, itemAt(m_row, m_item.programme.start.addMSecs(-1)), true);
    }
    return true;
}

bool GuideGridView::stepRows(int delta)
{
    if (m_row < 0)
        return false;
    // A page step stops at the first or last row. With 5 rows to a page, top row 10 and the cursor
    // on 12, page down in a long list gives cursor 17 and top row 15, the third place on screen as
    // before.
    const int target = std::clamp(m_row + delta, 0, int(m_channels.size()) - 1);
    if (target == m_row)
        return false;
    // A screenful moves the view with the cursor, so the rows keep their places on screen.
    if (qAbs(delta) > 1)
        m_topRow = std::clamp(m_topRow + (target - m_row), 0, qMax(0, int(m_channels.size()) - rowsPerPage()));
    moveTo(target, itemAt(target, m_anchor), false);
    return true;
}

void GuideGridView::followRow()
{
    if (m_row < 0)
        return;
    // Scrolls as little as it can: with 5 rows to a page and top row 0, a cursor on row 7 makes
    // the top row 3, which puts 7 at the bottom.
    const int page = rowsPerPage();
    if (m_row < m_topRow)
        m_topRow = m_row;
    else if (m_row >= m_topRow + page)
        m_topRow = m_row - page + 1;
    // Also corrects a top row left too far down by a shorter list or a taller widget: 8 channels
    // at 5 to a page allow at most 3.
    m_topRow = std::clamp(m_topRow, 0, qMax(0, int(m_channels.size()) - page));
}

void GuideGridView::followItem()
{
    const QDateTime start = m_item.programme.start;
    const QDateTime end = m_item.programme.end;
    const qint64 span = spanSecs();
    if (start < m_viewStart || start >= viewEnd()) {
        m_viewStart = floorHalfHour(start);
    } else if (end > viewEnd()) {
        // As little as shows its end, never hiding its start.
        const QDateTime endAligned = floorHalfHour(end.addSecs(kHalfHour - 1));
        // Goes back by the whole half hours the view holds, which keeps its start on a half hour,
        // as the header's ticks need. With a span of 2:15 and a programme from 11:30 to 12:40, the
        // end is rounded up to 13:00 and two hours are taken off, so the view starts at 11:00.
        m_viewStart = std::min(floorHalfHour(start), endAligned.addSecs(-span + span % kHalfHour));
    }
}

void GuideGridView::keyPressEvent(QKeyEvent* event)
{
    if (onKey && onKey(event)) {
        event->accept();
        return;
    }
    const int key = event->key();
    if (KeyActivation::isActivationKey(key)) {
        // The press is only noted; the item is activated when the key is released.
        m_activation.press(event);
        return;
    }
    int page = 0;
    bool used = false;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Time runs the way the layout reads.
        const bool later = (key == Qt::Key_Right) != isRightToLeft();
        used = stepTime(later);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        used = stepRows(key == Qt::Key_Up ? -1 : 1);
    } else if (isPageKey(key, &page)) {
        stepRows(page * rowsPerPage());
        used = true; // at the ends too: the page keys never move the focus away
    } else if (key == Qt::Key_Home) {
        goToNow();
        used = true;
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    // An ignored event goes on to the parent, which is how an arrow at the grid's edge can move
    // the focus elsewhere.
    if (used)
        event->accept();
    else
        event->ignore();
}

void GuideGridView::keyReleaseEvent(QKeyEvent* event)
{
    if (!KeyActivation::isActivationKey(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // The release is handed over first in the condition, so the key's state is brought up to date
    // even when there is no row or no handler.
    if (m_activation.release(event) && m_row >= 0 && onActivate)
        onActivate(m_row, m_item);
}

void GuideGridView::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the early returns, so a press on the header or below the last row cannot be
    // completed by the release.
    m_pressedRow = -1;
    const QPoint pos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    if (pos.y() < kHeaderHeight)
        return;
    const int row = m_topRow + (pos.y() - kHeaderHeight) / kRowHeight;
    if (row < 0 || row >= m_channels.size())
        return;
    const QRect channelCell = mirrored(QRect(0, 0, kChannelWidth, height()));
    if (channelCell.contains(pos)) {
        // A click on the channel changes the row but not the time, so the item comes from the
        // anchor.
        moveTo(row, itemAt(row, m_anchor), false);
    } else {
        const QDateTime time = timeAt(pos.x());
        moveTo(row, itemAt(row, time), false);
        // Set by hand, since moveTo was told not to scroll the time under the pointer. A programme
        // from 10:00 in a view that starts at 10:30 gives the anchor 10:30, so the next row shows
        // its item within the view.
        m_anchor = std::max(m_item.programme.start, m_viewStart);
    }
    m_pressedRow = row;
    event->accept();
}

void GuideGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    // The row under the pointer is worked out again from the present top row. A press on the
    // partly shown last row scrolls it up, so that click selects the row without activating it.
    if (m_pressedRow >= 0 && m_pressedRow == m_row && pos.y() >= kHeaderHeight
        && m_topRow + (pos.y() - kHeaderHeight) / kRowHeight == m_row && onActivate)
        onActivate(m_row, m_item);
    m_pressedRow = -1;
}

void GuideGridView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (qAbs(delta.x()) > qAbs(delta.y()) || (event->modifiers() & Qt::ShiftModifier)) {
        const int steps = (qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y()) / 120;
        // One notch is 120 units: +120 moves the view half an hour earlier, -120 half an hour
        // later. The cursor stays where it is and may leave the view.
        const QDateTime moved = m_viewStart.addSecs(-qint64(steps) * kHalfHour);
        m_viewStart = std::clamp(moved, earliest(), latest());
    } else {
        const int steps = delta.y() / 120;
        // Three rows to a notch, and again without the cursor: -120 adds 3 to the top row, up to
        // the last full page.
        m_topRow = std::clamp(m_topRow - steps * 3, 0, qMax(0, int(m_channels.size()) - rowsPerPage()));
    }
    update();
    event->accept();
}

void GuideGridView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void GuideGridView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The release of a key held now goes to another widget, so the noted press is forgotten and
    // cannot activate anything when the focus comes back.
    m_activation.reset();
    update();
}

void GuideGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The number of rows to a page may have changed, so the cursor's row is brought back into
    // sight.
    followRow();
}

QRect GuideGridView::itemRect(int row, const Item& item) const
{
    if (row < m_topRow || row >= m_topRow + rowsPerPage() + 1 || row >= m_channels.size())
        return {};
    // A programme that runs past the view is cut at the channel column and at the far edge; one
    // wholly outside gives an empty rectangle, which the painter skips.
    const double left = std::max(xOf(item.programme.start), double(kChannelWidth));
    const double right = std::min(xOf(item.programme.end), double(width()));
    if (right <= left)
        return {};
    // Two pixels are left free on each side, so 100 pixels of time give a tile of 96; a very short
    // programme keeps at least one pixel.
    const QRect ltr(int(left) + 2, rowTop(row) + kRowGap / 2, qMax(1, int(right - left) - 4), kRowHeight - kRowGap);
    return mirrored(ltr);
}

void GuideGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Xt xt = Xt::of(this);
    const bool rtl = isRightToLeft();
    // The side is already chosen for the layout, and AlignAbsolute stops Qt from swapping left and
    // right a second time in a right-to-left one.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    const Qt::Alignment startSide = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const bool focusShown = hasFocus() && FocusHighlight::showsFocus();
    const QDateTime current = now();
    const QDateTime from = m_viewStart;
    const QDateTime to = viewEnd();
    const QLocale locale(m_lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);

    QFont small = font();
    small.setPixelSize(12);
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setBold(true);
    const QFontMetrics fmSmall(small);
    const QFontMetrics fmBold(bold);

    // The header: the day in the corner, the half hours across.
    p.setFont(bold);
    p.setPen(xt.text);
    const QRect corner = mirrored(QRect(0, 0, kChannelWidth, kHeaderHeight));
    p.drawText(corner.adjusted(12, 0, -12, 0), start,
               locale.toString(from.toLocalTime().date(), QStringLiteral("dddd d MMMM")));
    p.setClipRect(mirrored(QRect(kChannelWidth, 0, width() - kChannelWidth, height())));
    p.setFont(small);
    for (QDateTime slot = from; slot < to; slot = slot.addSecs(kHalfHour)) {
        const int x = int(xOf(slot));
        const QRect cell = mirrored(QRect(x, 0, kHalfHourWidth, kHeaderHeight));
        p.setPen(xt.hairline);
        const QRect tick = mirrored(QRect(x, kHeaderHeight - 12, 1, 12));
        p.drawLine(tick.topLeft(), tick.bottomLeft());
        QString label = Tr::isolatedLtr(hhmm(slot));
        const QDateTime local = slot.toLocalTime();
        // The corner names only the day the view starts in, so the slot at local midnight carries
        // the weekday of the new day.
        if (local.time().hour() == 0 && local.time().minute() == 0)
            label = locale.toString(local.date(), QStringLiteral("ddd")) + QLatin1Char(' ') + label;
        p.setPen(xt.secondaryText);
        p.drawText(cell.adjusted(8, 0, -8, 0), start, label);
    }
    p.setClipping(false);

    // The rows in sight.
    const int first = m_topRow;
    // One row more than the whole ones, for the row cut off at the bottom; itemRect allows the
    // same extra row.
    const int last = qMin(int(m_channels.size()) - 1, m_topRow + rowsPerPage());
    for (int row = first; row <= last; ++row) {
        const LiveStream& channel = m_channels.at(row);
        const int top = rowTop(row);
        const bool isCurrent = row == m_row;

        // The channel: number, logo, name.
        const QRect cell = mirrored(QRect(0, top + kRowGap / 2, kChannelWidth - 6, kRowHeight - kRowGap));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The focused programme's channel is the row's selection: the quiet mark.
        p.setBrush(FocusLook::fill(xt, xt.tile, isCurrent, false));
        p.drawRoundedRect(QRectF(cell), 10, 10);
        if (isCurrent)
            FocusLook::paintSelectionBar(p, QRectF(cell), layoutDirection(), xt);
        const qint64 number = channel.numberAt(row);
        const QRect numberRect = mirrored(QRect(8, top, 40, kRowHeight));
        p.setFont(small);
        p.setPen(xt.secondaryText);
        p.drawText(numberRect, Qt::AlignCenter, QString::number(number));
        const QRect logo = mirrored(QRect(52, top + (kRowHeight - kLogo) / 2, kLogo, kLogo));
        NetImage::paint(p, QRectF(logo), channel.icon(), NetImage::Fit::Contain, QStringLiteral("tv"), 6, this, xt,
                        false);
        const QString mark = archiveMarkOf ? archiveMarkOf(channel) : QString();
        // With an archive mark the name takes the upper half and the mark the lower one.
        const int nameHeight = mark.isEmpty() ? kRowHeight : kRowHeight / 2 + 4;
        const QRect nameRect = mirrored(QRect(52 + kLogo + 10, top, kChannelWidth - 52 - kLogo - 24, nameHeight));
        p.setFont(bold);
        p.setPen(xt.text);
        ShapedText::draw(p, QRectF(nameRect), ShapedText::lines(channel.name(), bold, nameRect.width(), 1, layoutDirection()),
                         bold, startSide);
        if (!mark.isEmpty()) {
            const QRect markRect = mirrored(QRect(52 + kLogo + 10, top + nameHeight - 4, kChannelWidth - 52 - kLogo - 24,
                                                  kRowHeight - nameHeight - 8));
            p.setFont(small);
            p.setPen(xt.accent);
            p.drawText(markRect, int(startSide | Qt::AlignAbsolute | Qt::AlignTop),
                       QFontMetrics(small).elidedText(mark, Qt::ElideRight, markRect.width()));
        }

        // The programmes in sight.
        p.setClipRect(mirrored(QRect(kChannelWidth, top, width() - kChannelWidth, kRowHeight)));
        // Rows and hours that have just come into sight are read here, so the reader runs within
        // the paint and a slow one holds up the interface.
        const QList<GuideProgramme> shown = programmesIn(row, from, to);
        if (shown.isEmpty()) {
            const QRect span = mirrored(QRect(kChannelWidth + 2, top + kRowGap / 2, width() - kChannelWidth - 4,
                                              kRowHeight - kRowGap));
            p.setPen(Qt::NoPen);
            p.setBrush(xt.dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8));
            p.drawRoundedRect(QRectF(span), 8, 8);
        }
        for (const GuideProgramme& programme : shown) {
            Item item{programme, false};
            const QRect tile = itemRect(row, item);
            if (tile.isEmpty())
                continue;
            // Recognised by its start, which no two programmes in one row's list share.
            const bool focused = isCurrent && !m_item.gap && m_item.programme.start == programme.start;
            const bool past = programme.end <= current;
            QColor fill = programme.isOn(current) ? (xt.dark ? xt.tile.lighter(125) : xt.tile.darker(106)) : xt.tile;
            // The focused programme: the ring and the raised fill while the grid shows focus,
            // the quiet selection look while it does not.
            if (focused)
                fill = FocusLook::fill(xt, fill, !focusShown, focusShown);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(tile), 8, 8);
            if (focused && focusShown)
                FocusLook::paintRing(p, QRectF(tile), 8, xt);
            const QColor fg = past && !focused ? xt.secondaryText : xt.text;
            const QRect text = tile.adjusted(10, 6, -10, -6);
            // With 10 pixels of margin on each side, a tile under 28 pixels wide stays a plain
            // block without title, times or record mark.
            if (text.width() < 8)
                continue;
            p.setFont(bold);
            p.setPen(fg);
            const QRect titleRect(text.left(), text.top(), text.width(), text.height() / 2 + 2);
            ShapedText::draw(p, QRectF(titleRect), ShapedText::lines(programme.title, bold, text.width(), 1, layoutDirection()),
                             bold, startSide);
            p.setFont(small);
            p.setPen(xt.secondaryText);
            const QRect timeRect(text.left(), titleRect.bottom(), text.width(), text.bottom() - titleRect.bottom());
            p.drawText(timeRect, start,
                       fmSmall.elidedText(Tr::isolatedLtr(hhmm(programme.start) + QStringLiteral(" – ") + hhmm(programme.end)),
                                          Qt::ElideRight, text.width()));
            // The owner is asked last, and only for tiles wide enough to hold the dot beside the
            // title.
            if (recordMarkOf && text.width() > 40 && recordMarkOf(programme)) {
                // The record mark: a red dot in the tile's top corner at the end side.
                const int d = 10;
                // The tile is already mirrored, so the end side is chosen by hand here; mirroring
                // the dot again would put it at the start.
                const int x = layoutDirection() == Qt::RightToLeft ? tile.left() + 7 : tile.right() - 7 - d;
                p.setPen(Qt::NoPen);
                p.setBrush(xt.error.isValid() ? xt.error : QColor(0xE5, 0x39, 0x35));
                p.drawEllipse(QRectF(x, tile.top() + 7, d, d));
            }
        }
        // An empty stretch has no tile of its own, so the cursor on it is drawn separately, with
        // the ring or the quiet bar as for a programme.
        if (isCurrent && m_item.gap) {
            const QRect slot = itemRect(row, m_item);
            if (!slot.isEmpty()) {
                p.setBrush(Qt::NoBrush);
                if (focusShown)
                    FocusLook::paintRing(p, QRectF(slot), 8, xt);
                else
                    FocusLook::paintSelectionBar(p, QRectF(slot), layoutDirection(), xt);
            }
        }
        // Written after the cursor's mark, so the ring does not cover the text.
        if (shown.isEmpty()) {
            p.setFont(small);
            p.setPen(xt.secondaryText);
            const QRect span = mirrored(QRect(kChannelWidth + 16, top, width() - kChannelWidth - 32, kRowHeight));
            p.drawText(span, start, Tr::tr(m_lang, QStringLiteral("guideNoInfo")));
        }
        // Lifted before the next row, whose channel cell lies outside this row's time area.
        p.setClipping(false);
    }

    // The line at now.
    if (current >= from && current < to) {
        const int x = int(xOf(current));
        const QRect line = mirrored(QRect(x - 1, kHeaderHeight - 8, 2, height() - kHeaderHeight + 8));
        p.setPen(Qt::NoPen);
        p.setBrush(xt.accent);
        p.drawRect(line);
        p.drawEllipse(QRectF(line.center().x() - 5, kHeaderHeight - 12, 10, 10));
    }

    // Scrolling, resizing and new channels all lead to a paint, so the clean-up is done here and
    // needs no call of its own in each of them.
    updateLogos();
    dropOutOfSight();
}

void GuideGridView::dropOutOfSight()
{
    // Kept: the rows in sight and a screenful either side, the blocks in sight and one
    // either side. Everything else has scrolled away.
    const int page = rowsPerPage();
    // With top row 20 and 10 rows to a page, rows 10 to 40 keep their programmes, so a page either
    // way needs no new reading.
    const int first = qMax(0, m_topRow - page);
    const int last = qMin(int(m_channels.size()) - 1, m_topRow + 2 * page);
    QSet<QString> kept;
    for (int row = first; row <= last; ++row)
        kept.insert(m_channels.at(row).id());
    // The cursor's row is kept even when the wheel has taken it out of sight, since the next arrow
    // key starts from it.
    if (m_row >= 0)
        kept.insert(m_channels.at(m_row).id());
    const qint64 firstBlock = blockIndex(m_viewStart) - 1;
    const qint64 lastBlock = blockIndex(viewEnd()) + 1;
    // Erasing gives back the next entry, so the iterator is advanced only past an entry that
    // stays; the inner loop does the same.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (!kept.contains(it.key())) {
            it = m_cache.erase(it);
            continue;
        }
        for (auto b = it->begin(); b != it->end();) {
            if (b.key() < firstBlock || b.key() > lastBlock)
                b = it->erase(b);
            else
                ++b;
        }
        ++it;
    }
}

void GuideGridView::updateLogos()
{
    // A set, so a logo shared by several channels counts once and is let go only when no row in
    // sight uses it.
    QSet<QString> wanted;
    const int last = qMin(int(m_channels.size()) - 1, m_topRow + rowsPerPage());
    for (int row = m_topRow; row <= last; ++row) {
        const QString icon = m_channels.at(row).icon();
        if (!icon.isEmpty())
            wanted.insert(icon);
    }
    ImageLoader* loader = ImageLoader::instance();
    // Only logos held before and no longer wanted are released. The new set then replaces the old
    // one and decides which arriving images cause a repaint.
    for (const QString& url : std::as_const(m_logos))
        if (!wanted.contains(url))
            loader->release(url, this);
    m_logos = wanted;
}
