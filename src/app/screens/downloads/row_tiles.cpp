/*
 * Builds the two focusable tiles of a row with their shared look; the caller fills the main one,
 * while the bin comes with its glyph.
 */
#include "screens/downloads/row_tiles.h"

#include "theme/icons.h"
#include "widgets/input/focus_tile.h"

#include <QLabel>

FocusTile* makeRowTile(QWidget* parent, const QString& objectName, std::function<void()> onActivate)
{
    auto* tile = new FocusTile(parent);
    tile->setObjectName(objectName);
    tile->setRadius(12);
    // A row is wide, so even a small scale moves its edges noticeably; the little bin below uses
    // 1.06.
    tile->setFocusScale(1.01);
    tile->setPadding(QMargins(10, 10, 14, 10));
    tile->setOnActivate(std::move(onActivate));
    return tile;
}

FocusTile* makeDeleteTile(QWidget* parent, const QString& objectName, std::function<void()> onActivate)
{
    auto* tile = new FocusTile(parent);
    tile->setObjectName(objectName);
    tile->setRadius(12);
    tile->setFocusScale(1.06);
    tile->setPadding(QMargins(12, 12, 12, 12));
    // The label is a child of the tile, so it is destroyed with it.
    auto* bin = new QLabel(Icons::glyph(QStringLiteral("delete")), tile);
    bin->setFont(Icons::font(24));
    bin->setAlignment(Qt::AlignCenter);
    tile->setChild(bin);
    tile->setOnActivate(std::move(onActivate));
    return tile;
}
