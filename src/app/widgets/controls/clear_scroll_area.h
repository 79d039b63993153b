#pragma once

#include <QList>
#include <QScrollArea>

// A scroll area without a frame or a background of its own, whose content widget follows its
// size: pages (vertical) and rows of tiles (horizontal) scroll over the screen background.
// It scrolls along its orientation only.
class ClearScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ClearScrollArea(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

    // A horizontal area holding the tiles in one row, each the given height, start-aligned
    // with the given spacing; the area is as high as the tiles plus room for their focus.
    static ClearScrollArea* tileRow(QWidget* parent, const QList<QWidget*>& tiles, int height, int spacing);
};
