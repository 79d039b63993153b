#pragma once

#include <QColor>
#include <QRectF>
#include <Qt>

class QPainter;
struct Xt;

// The one set of rules for focus and selection, which every tile, row, chip, button and
// control follows (FocusTile and the painted tiles of the lists through it, the style sheet
// by the same colours):
//   focus      the strongest mark: a 3 px ring in the focus colour (the main text colour,
//              white on dark, near-black on light, so it shows in every palette), a raised
//              fill, an accent glow under tiles with a shadow, and the tile's lift (scale);
//   selection  a quiet one: the accent tinted into the fill and a short accent bar at the
//              start edge (right in right-to-left layouts);
//   both       the selection's tint and bar inside the focus ring.
// Pure functions of the theme's colours; painting leaves the painter as it found it.
namespace FocusLook {

inline constexpr qreal kRingWidth = 3.0;
// How much of the accent the selection mixes into the fill.
inline constexpr double kSelectionTint = 0.22;
// How much of the text colour the focus mixes into the fill (the raised fill).
inline constexpr double kRaise = 0.10;

// The fill of an element whose fill at rest is `base` (alpha allowed: a transparent element
// gets a translucent tint), when selected and/or focused.
QColor fill(const Xt& xt, const QColor& base, bool selected, bool focused);

// The focus ring drawn just inside `body`, a rounded rectangle of `radius`.
void paintRing(QPainter& painter, const QRectF& body, qreal radius, const Xt& xt);

// The selection bar at the start edge of `body` (its left, or its right when
// `direction` is right to left), vertically centred.
void paintSelectionBar(QPainter& painter, const QRectF& body, Qt::LayoutDirection direction, const Xt& xt);
QRectF selectionBarRect(const QRectF& body, Qt::LayoutDirection direction);

// The colour of the glow (the shadow's tint) under a focused tile.
QColor glow(const Xt& xt);

} // namespace FocusLook
