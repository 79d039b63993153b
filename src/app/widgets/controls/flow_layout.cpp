/*
 * Places items in wrapping rows with one routine, doLayout(), which both measures and positions.
 * heightForWidth() runs it without touching the items, and setGeometry() runs it to move them, so
 * the height promised and the rows placed follow the same rules. The layout owns its items, though
 * not their widgets, and skips those that are empty, such as hidden widgets.
 */
#include "widgets/controls/flow_layout.h"

#include "widgets/controls/clear_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int horizontalGap, int verticalGap)
    : QLayout(parent)
    , m_hGap(horizontalGap)
    , m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Must run in this destructor: takeAt() is virtual and reaches this class's m_items only while
    // this part of the object exists.
    clearLayout(this, LayoutDisposal::Keep);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which Qt expects at the end of a layout.
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // The largest single item in each direction, since at the narrowest each row can hold just
    // one.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->isRightToLeft();

    // Rows first, then placement, so that a row can be centred.
    struct Row
    {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Row> rows(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Row& row = rows.last();
        const int needed = row.items.isEmpty() ? hint.width() : row.width + m_hGap + hint.width();
        // The first item of a row is taken however wide it is. With a gap of 10 and items of 100
        // in a width of 210, two fit exactly (100 + 10 + 100), and the third would need 320, so it
        // starts a new row.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(Row{});
            rows.last().items.append(item);
            rows.last().width = hint.width();
            rows.last().height = hint.height();
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = std::max(row.height, hint.height());
    }

    int y = area.y();
    bool first = true;
    for (const Row& row : rows) {
        // Happens only when there is nothing visible to place; the height is then just the
        // margins.
        if (row.items.isEmpty())
            continue;
        if (!first)
            y += m_vGap;
        first = false;
        int x = m_centered ? area.x() + std::max(0, (area.width() - row.width) / 2) : area.x();
        for (QLayoutItem* item : row.items) {
            const QSize hint = item->sizeHint();
            if (apply) {
                QRect place(x, y + (row.height - hint.height()) / 2, hint.width(), hint.height());
                if (rtl)
                    place.moveLeft(area.x() + area.right() - place.right());
                item->setGeometry(place);
            }
            x += hint.width() + m_hGap;
        }
        y += row.height;
    }
    // Subtracting the start makes the height independent of where the rectangle lies.
    return y - area.y() + m.top() + m.bottom();
}
