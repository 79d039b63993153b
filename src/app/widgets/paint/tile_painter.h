#pragma once

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;
struct Xt;

// Paints the look of a FocusTile for item delegates, where rows are painted rather than
// built as widgets (lists of tens of thousands of rows). Same rules as FocusTile (those of
// theme/focus_look.h): the accent tint and the start bar when selected, the focus ring, the
// raised fill and the glow while focus is shown, the focus scale around the centre, a soft
// shadow unless flat or transparent, a hover tint.
struct TileLook
{
    qreal radius = 12;
    qreal focusScale = 1.0;
    bool selected = false;
    bool focused = false;   // focus shown (the caller checks the highlight mode)
    bool hovered = false;
    bool flat = false;
    bool outlined = false;
    Qt::LayoutDirection direction = Qt::LeftToRight; // which edge is the start (the selection bar's)
    std::optional<QColor> color; // background at rest; absent: the theme's tile colour
};

// Paints background, shadow, tint and ring inside `cell`; returns the body rectangle (cell
// shrunk for the shadow and the scale), where the content goes.
QRectF paintTile(QPainter& painter, const QRectF& cell, const TileLook& look, const Xt& xt);
// The same tile drawn shape by shape, as paintTile copies it.
void drawTile(QPainter& painter, const QRectF& cell, const TileLook& look, const Xt& xt);

// A picture drawn once and then copied: looked up in QPixmapCache under `key`, or made
// `size` (device-independent pixels) large at the pixel ratio `dpr`, transparent, drawn by
// `draw` in device-independent coordinates from (0, 0), and kept under `key`.
QPixmap cachedPicture(const QString& key, const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& draw);

// How far from each side of its cell a tile's look is not uniform: the body's inset there and its
// corner radius, the shadow's offset and the antialiased edge (whole pixels).
QMargins tileCorners(const QMarginsF& insets, qreal radius);

// Paints over `cell` a picture that is uniform between its corners (a rounded tile, its shadow,
// its ring): drawn once, at the smallest size that keeps the corners, and copied with its middle
// row and column stretched, so a large tile costs about what a small one does. `corners`: how
// far from each side of the cell the picture is not uniform, in whole device-independent
// pixels. `draw(painter, size)` draws the picture for a cell of `size` at (0, 0); `key` names
// what it draws, apart from the size. Drawn directly where the copy would not give exactly the
// same pixels (fractional positions or pixel ratios, transformations, opacity); copied whole
// when it is small.
void paintStretched(QPainter& painter, const QRectF& cell, const QMargins& corners, const QString& key,
                    const std::function<void(QPainter&, const QSizeF&)>& draw);
