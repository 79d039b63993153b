/*
 * Paints a scrolling grid of poster cells straight onto the viewport, with no widget per item.
 * cellSize() sets the measure, cellRect() turns an index and the scroll value into a place, and
 * itemsInSight() turns the scroll value back into the index range that painting, hit tests and
 * poster requests walk. Item data is not kept: it is read through m_cellOf whenever it is needed.
 * Keys and mouse presses move the cursor through setCurrentIndex(), which also scrolls. Each paint
 * first lets go of the posters no longer wanted, so scrolling needs no bookkeeping of its own.
 */
#include "widgets/browse/poster_grid_view.h"

#include "theme/focus_highlight.h"
#include "theme/xt.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/browse/poster_card.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/net_image.h"
#include "widgets/paint/shaped_text.h"
#include "widgets/paint/tile_painter.h"

#include <QKeyEvent>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

namespace {

constexpr int kMargin = 8;   // room for the focus scale at the edges


} // namespace

PosterGridView::PosterGridView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The arrows move the cursor first; the remote's focus moves take them when ignored.
    setProperty("remoteOwnArrows", true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(32);
    // The loader is one shared object, so addresses outside m_posters are dropped before any cell
    // is read.
    connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
        if (!m_posters.contains(url))
            return;
        // Only the cells showing this poster are painted again.
        const auto [first, last] = itemsInSight();
        for (int i = first; i <= last; ++i) {
            if (m_cellOf(i).poster == url)
                viewport()->update(cellRect(i));
        }
    });
    // paintCell() asks FocusHighlight whether to show the focus, so a change of mode has to
    // repaint the cells.
    connect(FocusHighlight::instance(), &FocusHighlight::modeChanged, viewport(), qOverload<>(&QWidget::update));
}

PosterGridView::~PosterGridView()
{
    // Requests are held under this view's pointer, so they must be released before the pointer
    // goes stale.
    ImageLoader::instance()->releaseAll(this);
}

void PosterGridView::setItems(int count, std::function<PosterCell(int)> cellOf, int current, bool keepScroll)
{
    m_count = qMax(0, count);
    m_cellOf = std::move(cellOf);
    m_current = m_count > 0 ? qBound(0, current, m_count - 1) : 0;
    // Old indexes mean nothing in the new list. A mouse press begun before the swap therefore
    // activates nothing on release.
    m_hovered = -1;
    m_pressedIndex = -1;
    // The range comes before any scrolling: a scroll bar clamps setValue() to its range, so under
    // an old, shorter one ensureVisible() could not reach a far row.
    updateScrollRange();
    if (!keepScroll)
        verticalScrollBar()->setValue(0);
    ensureVisible(m_current);
    updatePosters();
    viewport()->update();
}

void PosterGridView::refresh()
{
    viewport()->update();
}

int PosterGridView::columns() const
{
    return posterGrid(isPhone(this)).columns;
}

QSize PosterGridView::cellSize() const
{
    const PosterGridGeometry g = posterGrid(isPhone(this));
    // With five columns, a spacing of 10 and a viewport 1000 wide: (1000 - 16 - 40) / 5 gives a
    // width of 188, and at an aspect of 0.58 a natural height of 324. The floor of 40 keeps the
    // width positive in a very narrow view.
    const int width = qMax(40, (viewport()->width() - 2 * kMargin - g.spacing * (g.columns - 1)) / g.columns);
    const int natural = int(width / g.aspectRatio);
    // Whole rows fill the height, so that no row is cut through its title at the bottom: the
    // cells give up to a fifth of their height, or take a quarter more (the poster is cropped to
    // fill), to make the rows in sight a whole number. Where neither is enough (a window far
    // too low for one row) the cells keep their own height.
    const int room = viewport()->height() - 2 * kMargin + g.spacing;
    // The room counts one spacing more than the view has, because the last row needs none below
    // it; each row then takes exactly height plus spacing.
    if (room <= 0)
        return QSize(width, natural);
    const double fit = double(room) / (natural + g.spacing);
    // The nearest row count is tried first. With a natural height of 324, spacing 10 and a
    // viewport 800 high, room is 794 and fit about 2.4; two rows give 794 / 2 - 10 = 387, inside
    // the limits of 259.2 and 405. At 500 high, one row would be 484 and two rows 237, both
    // outside, so the cells stay at 324.
    for (const int rows : {qRound(fit), int(std::floor(fit)), int(std::ceil(fit))}) {
        if (rows < 1)
            continue;
        const int height = room / rows - g.spacing;
        if (height >= natural * 0.8 && height <= natural * 1.25)
            return QSize(width, height);
    }
    return QSize(width, natural);
}

int PosterGridView::rowHeight() const
{
    return cellSize().height() + posterGrid(isPhone(this)).spacing;
}

QRect PosterGridView::cellRect(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    const PosterGridGeometry g = posterGrid(isPhone(this));
    const QSize size = cellSize();
    const int row = index / g.columns;
    const int column = index % g.columns;
    const int x = kMargin + column * (size.width() + g.spacing);
    const int y = kMargin + row * rowHeight() - verticalScrollBar()->value();
    const QRect cell(x, y, size.width(), size.height());
    // Columns are counted from the left and mirrored only here, so painting, hit tests and
    // repaints agree in a right-to-left layout.
    return QStyle::visualRect(layoutDirection(), viewport()->rect(), cell);
}

std::pair<int, int> PosterGridView::itemsInSight() const
{
    // A last index below the first makes the callers' loops run zero times.
    if (m_count == 0 || viewport()->height() <= 0)
        return {0, -1};
    const int cols = columns();
    const int top = qMax(0, verticalScrollBar()->value() - kMargin);
    const int firstRow = top / rowHeight();
    // Rounds generously: with rows of 397 and a view 800 high at scroll 0, 800 / 397 gives row 2,
    // although that row starts at y = 802. Its cells are read and their posters stay wanted.
    const int lastRow = (top + viewport()->height()) / rowHeight();
    return {qMin(m_count - 1, firstRow * cols), qMin(m_count - 1, (lastRow + 1) * cols - 1)};
}

int PosterGridView::indexAt(const QPoint& pos) const
{
    const auto [first, last] = itemsInSight();
    // Asks cellRect() instead of dividing the position, so mirroring is covered and a point in the
    // gap between cells gives -1.
    for (int i = first; i <= last; ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

void PosterGridView::updateScrollRange()
{
    // Rounds up to whole rows: 11 items in 5 columns make (11 + 4) / 5 = 3.
    const int rows = (m_count + columns() - 1) / columns();
    const int content = rows > 0 ? 2 * kMargin + rows * rowHeight() - posterGrid(isPhone(this)).spacing : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

void PosterGridView::ensureVisible(int index)
{
    const QRect cell = cellRect(index);
    // Also covers an empty grid, where cellRect() gives a null rectangle for every index.
    if (cell.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (cell.top() < kMargin)
        bar->setValue(bar->value() + cell.top() - kMargin);
    else if (cell.y() + cell.height() > viewport()->height() - kMargin)
        bar->setValue(bar->value() + cell.y() + cell.height() - viewport()->height() + kMargin);
}

bool PosterGridView::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_count)
        return false;
    // Taken before ensureVisible() may scroll. If it does scroll, scrollContentsBy() repaints the
    // whole viewport, so the old place no longer matters.
    const QRect old = cellRect(m_current);
    m_current = index;
    ensureVisible(index);
    // The 12 pixels around the cell leave room for the focus scale; paintEvent() tests cells with
    // the same margin, and the two should stay equal.
    viewport()->update(old.adjusted(-12, -12, 12, 12));
    viewport()->update(cellRect(index).adjusted(-12, -12, 12, 12));
    return true;
}

void PosterGridView::activateCurrent()
{
    if (m_count > 0 && onActivate)
        onActivate(m_current);
}

void PosterGridView::updatePosters()
{
    // The posters of the cells in sight are wanted; any other request of this view is let go.
    QSet<QString> wanted;
    if (m_cellOf) {
        const auto [first, last] = itemsInSight();
        for (int i = first; i <= last; ++i) {
            const QString poster = m_cellOf(i).poster;
            if (!poster.isEmpty())
                wanted.insert(poster);
        }
    }
    ImageLoader* loader = ImageLoader::instance();
    // This only lets go of posters; the asking is left to paintCell(), which hands the address and
    // this view to NetImage::paint(). Without a cell reader nothing is wanted and all are
    // released.
    for (const QString& url : std::as_const(m_posters)) {
        if (!wanted.contains(url))
            loader->release(url, this);
    }
    m_posters = wanted;
}

void PosterGridView::paintEvent(QPaintEvent* event)
{
    // Runs before the early return, so a view whose reader was taken away still releases its
    // posters.
    updatePosters();
    if (!m_cellOf)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = itemsInSight();
    for (int i = first; i <= last; ++i) {
        const QRect cell = cellRect(i);
        if (cell.adjusted(-12, -12, 12, 12).intersects(event->rect()))
            paintCell(painter, i, cell);
    }
}

void PosterGridView::paintCell(QPainter& p, int index, const QRect& cell)
{
    // The reader runs here and again in updatePosters() for each paint, so it must be cheap and
    // accept every index from 0 to count - 1.
    const PosterCell item = m_cellOf(index);
    const Xt xt = Xt::of(this);
    TileLook look;
    look.radius = 14;
    look.focusScale = 1.05;
    look.flat = true;
    look.color = QColor(Qt::transparent);
    look.focused = hasFocus() && FocusHighlight::showsFocus() && index == m_current;
    look.hovered = index == m_hovered;
    look.direction = layoutDirection();
    // All that follows is placed from the returned body, not from the cell, so picture, pill, bar
    // and title keep together.
    const QRectF body = paintTile(p, QRectF(cell), look, xt);

    const QRectF poster(body.left() + 4, body.top() + 4, body.width() - 8, body.height() - 8 - posterGrid(isPhone(this)).titleHeight);
    NetImage::paint(p, poster, item.poster, NetImage::Fit::Cover, QStringLiteral("movie"), 12, this, xt);

    const QString rating = PosterCard::ratingText(item.rating);
    if (!rating.isEmpty()) {
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        const QString text = QStringLiteral("★ ") + rating;
        const QFontMetrics fm(f);
        const QSizeF pill(fm.horizontalAdvance(text) + 14, fm.height() + 4);
        QRectF r(poster.right() - 6 - pill.width(), poster.top() + 6, pill.width(), pill.height());
        if (isRightToLeft())
            r.moveLeft(poster.left() + 6);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 9, 9);
        p.setPen(QColor(0x22, 0x22, 0x22));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, text);
        p.restore();
    }
    if (item.progress) {
        const double fraction = qBound(0.0, *item.progress, 1.0);
        const QRectF track(poster.left() + 8, poster.bottom() - 10, poster.width() - 16, 4);
        QRectF filled = track;
        // setWidth() keeps the left edge, so in a right-to-left layout the bar is moved to grow
        // from the right. A track 160 wide at 0.25 is filled for 40.
        filled.setWidth(track.width() * fraction);
        if (isRightToLeft())
            filled.moveRight(track.right());
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(track, 2, 2);
        p.setBrush(xt.accent);
        if (fraction > 0)
            p.drawRoundedRect(filled, 2, 2);
        p.restore();
    }

    QFont title = font();
    title.setBold(true);
    title.setPixelSize(isPhone(this) ? 12 : 14);
    p.setPen(xt.text);
    // The poster ends titleHeight + 4 above the body's bottom, so this line fills exactly the last
    // titleHeight of the body.
    const QRectF line(body.left() + 4, poster.bottom() + 4, body.width() - 8, posterGrid(isPhone(this)).titleHeight);
    ShapedText::draw(p, line, ShapedText::lines(item.title, title, int(line.width()), 1, p.layoutDirection()), title,
                     Qt::AlignHCenter);
}

void PosterGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The cell size depends on the viewport, so the same scroll value may now show other rows; the
    // cursor is brought back into sight.
    updateScrollRange();
    ensureVisible(m_current);
}

void PosterGridView::scrollContentsBy(int, int)
{
    // Cells are placed from the scroll value when painted, so the whole viewport is repainted;
    // that paint also updates the poster requests.
    viewport()->update();
}

void PosterGridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (KeyActivation::isActivationKey(key)) {
        m_activation.press(event);
        return;
    }
    if (m_count == 0 || !(key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int cols = columns();
    const int column = m_current % cols;
    int next = -1;
    // With 12 items in 5 columns, Down from 8 would reach 13, so it goes to 11; from 10, in the
    // last row, next stays -1. Up from the top row gives a negative index. Both end in the ignored
    // event below.
    if (key == Qt::Key_Up)
        next = m_current - cols;
    else if (key == Qt::Key_Down)
        next = m_current + cols < m_count ? m_current + cols
            // The last row may be short: Down from above its end goes to its last item.
            : ((m_current / cols) < (m_count - 1) / cols ? m_count - 1 : -1);
    else {
        // The comparison swaps the arrows in a right-to-left layout: Left gives false != true, so
        // it moves to the next item. The column tests below stop at the row's ends instead of
        // wrapping.
        const bool towardEnd = (key == Qt::Key_Right) != isRightToLeft();
        if (towardEnd && column < cols - 1 && m_current + 1 < m_count)
            next = m_current + 1;
        else if (!towardEnd && column > 0)
            next = m_current - 1;
    }
    if (next < 0 || next >= m_count) {
        event->ignore();
        return;
    }
    setCurrentIndex(next);
    event->accept();
}

void PosterGridView::keyReleaseEvent(QKeyEvent* event)
{
    if (!KeyActivation::isActivationKey(event->key())) {
        QAbstractScrollArea::keyReleaseEvent(event);
        return;
    }
    if (m_activation.release(event))
        activateCurrent();
}

void PosterGridView::mousePressEvent(QMouseEvent* event)
{
    // The press moves the cursor at once, but activation waits until the release hits the same
    // item, so dragging off cancels it.
    m_pressedIndex = indexAt(event->position().toPoint());
    if (m_pressedIndex >= 0) {
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(m_pressedIndex);
    }
    event->accept();
}

void PosterGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const int index = indexAt(event->position().toPoint());
    if (m_pressedIndex >= 0 && index == m_pressedIndex && onActivate)
        onActivate(index);
    m_pressedIndex = -1;
}

void PosterGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void PosterGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Drops a half-finished key press, as its release may go to another widget.
    m_activation.reset();
    viewport()->update();
}

bool PosterGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
        const int hovered = event->type() == QEvent::Leave
            ? -1
            : indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (hovered != m_hovered) {
            // With no hovered item cellRect(-1) is empty, and growing it costs only a small
            // repaint in the top left corner.
            viewport()->update(cellRect(m_hovered).adjusted(-12, -12, 12, 12));
            m_hovered = hovered;
            viewport()->update(cellRect(m_hovered).adjusted(-12, -12, 12, 12));
        }
    }
    // The base class still gets the event, since it passes paint and mouse events on to the
    // handlers above.
    return QAbstractScrollArea::viewportEvent(event);
}
