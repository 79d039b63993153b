/*
 * Shows the rows through a model that reads them straight from the view and a delegate that paints
 * them, buttons included, without child widgets. The cursor is the base view's current index plus
 * m_part, which says whether the row or one of its buttons is meant; the selected category is a
 * separate id. partRect() and isPartEnabled() are the common ground: painting, keys and mouse all
 * ask them, so what is drawn and what reacts agree. Keys and clicks end in activateRow(), which
 * calls onSelect or onMove with the row's id. The view never reorders rows itself; a new order
 * arrives through setRows().
 */
#include "widgets/browse/category_view.h"

#include "theme/focus_highlight.h"
#include "theme/xt.h"
#include "widgets/browse/browse_helpers.h"
#include "theme/icons.h"
#include "widgets/paint/shaped_text.h"
#include "widgets/paint/tile_painter.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

namespace {

constexpr int kRowHeight = 56;
constexpr int kButton = 32;
constexpr int kButtonGap = 6;
// Both buttons with a gap before each: 2 * 32 + 2 * 6 = 76 pixels taken from the row.
constexpr int kButtonsWidth = 2 * kButton + 2 * kButtonGap;


} // namespace

// Keeps no rows of its own but reads the view's m_rows, so a change in their number or order has
// to run inside reset().
class CategoryView::Model : public QAbstractListModel
{
public:
    explicit Model(CategoryView* view) : QAbstractListModel(view), m_view(view) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_view->m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_view->m_rows.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_view->m_rows.at(index.row()).label;
        if (role == Qt::UserRole)
            return m_view->m_rows.at(index.row()).id;
        return {};
    }
    void reset(const std::function<void()>& change)
    {
        // The rows change between the two calls, so the base view never looks up an old index in
        // the new list.
        beginResetModel();
        change();
        endResetModel();
    }
    void changedAll()
    {
        if (!m_view->m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_view->m_rows.size()) - 1));
    }

private:
    CategoryView* m_view;
};

// Paints a row from the outside in: the tile first, then the icon and the count, which each cut
// their space off the content rectangle, and last the label in what remains. It reads the view's
// private state as a friend.
class CategoryDelegate : public QStyledItemDelegate
{
public:
    explicit CategoryDelegate(CategoryView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, kRowHeight); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const CategoryItem& item = m_view->m_rows.at(row);
        const Xt xt = Xt::of(m_view);
        const bool rtl = m_view->isRightToLeft();
        const bool phone = isPhone(m_view);
        // The cursor is drawn only while the view has the focus and the highlight mode shows it.
        const bool current = m_view->hasFocus() && m_view->currentIndex().row() == row && FocusHighlight::showsFocus();
        const bool selected = item.id == m_view->m_selectedId;
        // The same condition as in partRect(); if they differed, the buttons and the narrowed row
        // would no longer fit together.
        const bool withButtons = m_view->m_reordering && !item.isPseudo();

        const QRect rowRect = m_view->partRect(row, CategoryView::Part::Row);
        TileLook look;
        look.radius = 12;
        look.focusScale = 1.02;
        look.flat = true;
        look.color = QColor(Qt::transparent);
        look.selected = selected;
        // Exactly one part carries the focus look, so the row loses it while the cursor is on one
        // of its buttons.
        look.focused = current && m_view->m_part == CategoryView::Part::Row;
        look.hovered = option.state & QStyle::State_MouseOver;
        look.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        const QRectF body = paintTile(*p, rowRect, look, xt);

        const QColor fg = xt.text;
        QRectF content = body.adjusted(12, 4, -12, -4);
        p->save();
        if (item.isPseudo()) {
            const QRectF iconRect = QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, content.toRect(),
                                                       QRect(content.left(), content.center().y() - 9, 18, 18));
            p->setFont(Icons::font(18));
            p->setPen(fg);
            p->drawText(iconRect, Qt::AlignCenter, Icons::glyph(item.icon));
            // The 18 pixel icon and a gap of 10 are taken off the start side.
            content = rtl ? content.adjusted(0, 0, -28, 0) : content.adjusted(28, 0, 0, 0);
        }
        // Tests that a count is present, not its value, so a count of 0 is shown. While
        // reordering, the buttons replace it on real categories.
        const bool showCount = item.count && !withButtons;
        if (showCount) {
            QFont small = m_view->font();
            small.setPixelSize(12);
            const QString text = QString::number(*item.count);
            // With digits 20 pixels wide, w is 24 and the label gives up 32 at the end side, the
            // gap of 8 included.
            const qreal w = QFontMetricsF(small).horizontalAdvance(text) + 4;
            const QRectF countRect = rtl ? QRectF(content.left(), content.top(), w, content.height())
                                         : QRectF(content.right() - w, content.top(), w, content.height());
            const QColor muted = xt.secondaryText;
            p->setFont(small);
            p->setPen(muted);
            p->drawText(countRect, Qt::AlignCenter, text);
            content = rtl ? content.adjusted(w + 8, 0, 0, 0) : content.adjusted(0, 0, -(w + 8), 0);
        }
        QFont font = m_view->font();
        font.setPixelSize(phone ? 13 : 14);
        font.setBold(selected);
        p->setPen(fg);
        // The text direction comes from the label itself, while the alignment follows the layout.
        ShapedText::draw(*p, content, ShapedText::lines(item.label, font, int(content.width()), 2, directionOf(item.label)),
                         font, rtl ? Qt::AlignRight : Qt::AlignLeft);
        p->restore();

        if (withButtons) {
            // A disabled button is still painted, faintly, so the arrows stay in line from row to
            // row.
            for (auto part : {CategoryView::Part::Up, CategoryView::Part::Down}) {
                const QRect r = m_view->partRect(row, part);
                const bool enabled = m_view->isPartEnabled(row, part);
                p->save();
                p->setOpacity(enabled ? 1.0 : 0.25);
                TileLook small;
                small.radius = 10;
                small.focusScale = 1.05;
                small.flat = true;
                small.focused = current && m_view->m_part == part;
                const QRectF b = paintTile(*p, r, small, xt);
                p->setFont(Icons::font(20));
                p->setPen(xt.text);
                p->drawText(b, Qt::AlignCenter,
                            Icons::glyph(part == CategoryView::Part::Up ? QStringLiteral("arrow_upward")
                                                                        : QStringLiteral("arrow_downward")));
                p->restore();
            }
        }
    }

private:
    CategoryView* m_view;
};

CategoryView::CategoryView(QWidget* parent)
    : QListView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new CategoryDelegate(this));
    setUniformItemSizes(true);
    // Qt's own selection is off: the current index serves as the cursor and m_selectedId marks the
    // chosen category.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QVariantAnimation(this);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    connect(FocusHighlight::instance(), &FocusHighlight::modeChanged, viewport(), qOverload<>(&QWidget::update));
    // The viewport is repainted when the mouse enters another row; the signal depends on the mouse
    // tracking set above.
    connect(this, &QListView::entered, viewport(), qOverload<>(&QWidget::update));
}

CategoryView::~CategoryView() = default;

void CategoryView::setRows(const QList<CategoryItem>& rows)
{
    // Read before the rows change, since currentId() looks the current index up in m_rows.
    const QString keep = currentId();
    const Part part = m_part;
    // With the ids unchanged there is no model reset, so the current index, the part and the
    // scroll position stay untouched.
    if (rows.size() == m_rows.size()) {
        bool sameIds = true;
        for (qsizetype i = 0; i < rows.size() && sameIds; ++i)
            sameIds = rows[i].id == m_rows[i].id;
        if (sameIds) {
            // Same rows in the same order (new counts, labels): repaint in place.
            m_rows = rows;
            m_model->changedAll();
            viewport()->update();
            return;
        }
    }
    // A model reset drops the current index, so the cursor and the scroll value are taken before
    // it and put back afterwards.
    const int scroll = verticalScrollBar()->value();
    m_model->reset([&] { m_rows = rows; });
    verticalScrollBar()->setValue(scroll);
    // Tries the former row, then the selected one, then the first. For example, moving b down
    // turns a, b, c into a, c, b: the cursor follows b to row 2, but Down is disabled on the last
    // row, so the part falls back to the row itself.
    if (keep.isEmpty() || !setCurrent(keep, part)) {
        if (!setCurrent(m_selectedId) && !m_rows.isEmpty())
            setCurrentIndex(m_model->index(0));
    }
}

void CategoryView::setSelectedId(const QString& id)
{
    m_selectedId = id;
    viewport()->update();
}

void CategoryView::setReordering(bool on)
{
    m_reordering = on;
    // The buttons vanish with the mode, so the cursor can't stay on one.
    if (!on)
        m_part = Part::Row;
    viewport()->update();
}

int CategoryView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

QString CategoryView::currentId() const
{
    const int row = currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : QString();
}

// Finds the first row with this id. A part that is disabled there becomes Part::Row, and the call
// still returns true; when the id isn't found, cursor and part are left alone.
bool CategoryView::setCurrent(const QString& id, Part part)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id) {
            m_part = isPartEnabled(int(i), part) ? part : Part::Row;
            setCurrentIndex(m_model->index(int(i)));
            viewport()->update();
            return true;
        }
    }
    return false;
}

QList<CategoryView::Part> CategoryView::partsOf(int row) const
{
    // The order matters: Left and Right step through this list by position. The first real
    // category has no Up, so its list is Row, Down and one step goes straight to Down.
    QList<Part> parts{Part::Row};
    if (m_reordering && row >= 0 && row < m_rows.size() && !m_rows.at(row).isPseudo()) {
        for (Part p : {Part::Up, Part::Down}) {
            if (isPartEnabled(row, p))
                parts.append(p);
        }
    }
    return parts;
}

// With the rows all (pseudo), a, b in reordering mode: a can't go up, as no real category precedes
// it, but can go down (1 < 2); b can go up but not down (2 < 2 fails).
bool CategoryView::isPartEnabled(int row, Part part) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    if (part == Part::Row)
        return true;
    if (!m_reordering || m_rows.at(row).isPseudo())
        return false;
    if (part == Part::Down)
        return row < m_rows.size() - 1;
    // Up: only after the first real category.
    for (int i = 0; i < row; ++i) {
        if (!m_rows.at(i).isPseudo())
            return true;
    }
    return false;
}

QRect CategoryView::partRect(int row, Part part) const
{
    const QRect cell = visualRect(m_model->index(row));
    if (cell.isEmpty())
        return {};
    const bool buttons = m_reordering && row < m_rows.size() && !m_rows.at(row).isPseudo();
    const Qt::LayoutDirection dir = layoutDirection();
    if (part == Part::Row) {
        // Worked out for left-to-right, then mirrored within the cell for right-to-left. In a cell
        // 300 wide starting at 0, a row with buttons covers 0 to 223.
        QRect r(cell.left(), cell.top(), cell.width() - (buttons ? kButtonsWidth : 0), cell.height());
        return QStyle::visualRect(dir, cell, r);
    }
    if (!buttons)
        return {};
    const int top = cell.top() + (cell.height() - kButton) / 2;
    // QRect::right() is the last pixel inside, hence the + 1. In the same cell Up starts at 300 -
    // 76 + 6 = 230 and Down at 268, ending flush with the cell; mirrored, Down starts at 0 and Up
    // at 38.
    const int left = cell.right() + 1 - kButtonsWidth + kButtonGap + (part == Part::Down ? kButton + kButtonGap : 0);
    return QStyle::visualRect(dir, cell, QRect(left, top, kButton, kButton));
}

void CategoryView::activateRow(int row, Part part)
{
    // A press on a disabled button gets this far and stops here, without selecting the row
    // instead.
    if (row < 0 || row >= m_rows.size() || !isPartEnabled(row, part))
        return;
    // Copied out first, because the callback may lead to setRows() and replace m_rows.
    const QString id = m_rows.at(row).id;
    if (part == Part::Row) {
        if (onSelect)
            onSelect(id);
        return;
    }
    if (onMove)
        onMove(id, part == Part::Up ? -1 : +1);
}

void CategoryView::activateCurrent()
{
    activateRow(currentRow(), m_part);
}

void CategoryView::scrollToCurrent(double alignment, int durationMs)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QRect cell = visualRect(currentIndex());
    QScrollBar* bar = verticalScrollBar();
    // In a viewport 400 high, a 56 pixel row with alignment 0.5 gets its top at (400 - 56) * 0.5 =
    // 172. Near the ends of the list the scroll range limits this.
    const int target = qBound(bar->minimum(),
                              bar->value() + cell.top() - int((viewport()->height() - cell.height()) * alignment),
                              bar->maximum());
    // A running animation would overwrite the new position with its next value.
    m_scroll->stop();
    if (durationMs <= 0 || !isVisible()) {
        bar->setValue(target);
        return;
    }
    m_scroll->setDuration(durationMs);
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void CategoryView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The press is only noted; the action follows in keyReleaseEvent().
    if (KeyActivation::isActivationKey(key)) {
        m_activation.press(event);
        return;
    }
    const int row = currentRow();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int next = row + (key == Qt::Key_Up ? -1 : 1);
        // An ignored event goes on to the parent widget, which can then move the focus out of the
        // list.
        if (row < 0 || next < 0 || next >= m_rows.size()) {
            event->ignore();
            return;
        }
        // The cursor stays in the same button column from row to row, and drops to the row itself
        // where that button is disabled, as with Up on the first real category.
        const Part keep = m_part;
        setCurrentIndex(m_model->index(next));
        m_part = isPartEnabled(next, keep) ? keep : Part::Row;
        viewport()->update();
        event->accept();
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const QList<Part> parts = partsOf(row);
        // True for Right in a left-to-right layout and for Left in a right-to-left one.
        const bool towardEnd = (key == Qt::Key_Right) != isRightToLeft();
        // Gives -1 when the current part isn't among the enabled ones; the key is then ignored
        // below.
        const int at = int(parts.indexOf(m_part));
        const int next = at + (towardEnd ? 1 : -1);
        if (row < 0 || at < 0 || next < 0 || next >= parts.size()) {
            event->ignore();
            return;
        }
        m_part = parts.at(next);
        viewport()->update();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CategoryView::keyReleaseEvent(QKeyEvent* event)
{
    if (!KeyActivation::isActivationKey(event->key())) {
        QListView::keyReleaseEvent(event);
        return;
    }
    if (m_activation.release(event))
        activateCurrent();
}

void CategoryView::mousePressEvent(QMouseEvent* event)
{
    m_pressedRow = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // Parts a row doesn't have yield an empty rectangle and can't match. The gaps beside the
        // buttons belong to no part, so a press there leaves m_pressedRow at -1 and does nothing.
        for (Part part : {Part::Up, Part::Down, Part::Row}) {
            if (partRect(index.row(), part).contains(event->position().toPoint())) {
                m_pressedRow = index.row();
                m_pressedPart = part;
                break;
            }
        }
    }
    if (m_pressedRow >= 0) {
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(m_model->index(m_pressedRow));
        // m_pressedPart keeps a disabled button while the cursor falls back to the row, so the
        // release finds the disabled button and has no effect.
        m_part = isPartEnabled(m_pressedRow, m_pressedPart) ? m_pressedPart : Part::Row;
        viewport()->update();
    }
    event->accept();
}

void CategoryView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    // The release counts only on the part that was pressed; sliding off it cancels the click.
    if (m_pressedRow >= 0 && index.isValid() && index.row() == m_pressedRow
        && partRect(m_pressedRow, m_pressedPart).contains(event->position().toPoint()))
        activateRow(m_pressedRow, m_pressedPart);
    m_pressedRow = -1;
}

void CategoryView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void CategoryView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // A key still held when the focus leaves must not activate a row on a later release.
    m_activation.reset();
    viewport()->update();
}

void CategoryView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        viewport()->update();
}
