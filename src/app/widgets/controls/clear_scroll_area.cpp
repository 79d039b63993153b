#include "widgets/controls/clear_scroll_area.h"

#include <QHBoxLayout>

ClearScrollArea::ClearScrollArea(QWidget* parent, Qt::Orientation orientation)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // What it holds takes the focus and is scrolled into view; the area itself is no stop for
    // the arrow keys (it would be one nobody can see).
    setFocusPolicy(Qt::NoFocus);
    if (orientation == Qt::Horizontal)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
}

ClearScrollArea* ClearScrollArea::tileRow(QWidget* parent, const QList<QWidget*>& tiles, int height, int spacing)
{
    auto* scroll = new ClearScrollArea(parent, Qt::Horizontal);
    scroll->setFixedHeight(height + 16);
    auto* strip = new QWidget(scroll->viewport());
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(6, 6, 6, 6);
    stripLayout->setSpacing(spacing);
    for (QWidget* tile : tiles) {
        tile->setParent(strip);
        tile->setFixedHeight(height);
        stripLayout->addWidget(tile);
    }
    stripLayout->addStretch(1);
    scroll->setWidget(strip);
    return scroll;
}
