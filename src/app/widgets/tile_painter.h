#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;
struct Xt;

// Paints the look of a FocusTile for item delegates, where rows are painted rather than
// built as widgets (lists of tens of thousands of rows). Same rules as FocusTile: accent
// background when selected, a 3 px accent ring while focus is shown, the focus scale around
// the centre, a soft shadow unless flat or transparent, a hover tint.
struct TileLook
{
    qreal radius = 12;
    qreal focusScale = 1.0;
    bool selected = false;
    bool focused = false;   // focus shown (the caller checks the highlight mode)
    bool hovered = false;
    bool flat = false;
    bool outlined = false;
    std::optional<QColor> color; // background at rest; absent: the theme's tile colour
};

// Paints background, shadow, tint and ring inside `cell`; returns the body rectangle (cell
// shrunk for the shadow and the scale), where the content goes.
QRectF paintTile(QPainter& painter, const QRectF& cell, const TileLook& look, const Xt& xt);

// A picture drawn once and then copied: looked up in QPixmapCache under `key`, or made
// `size` (device-independent pixels) large at the pixel ratio `dpr`, transparent, drawn by
// `draw` in device-independent coordinates from (0, 0), and kept under `key`.
QPixmap cachedPicture(const QString& key, const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& draw);
