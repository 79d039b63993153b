#pragma once

#include <QColor>

// Colour contrast as WCAG 2 measures it: the relative luminance of an sRGB colour and the
// ratio of two luminances, from 1 (the same) to 21 (black on white). Alpha is ignored: pass
// colours as they end up on screen. Pure functions.

// Relative luminance, 0 (black) to 1 (white).
double relativeLuminance(const QColor& colour);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter of the two.
double contrastRatio(const QColor& a, const QColor& b);

// Text for a fill: of the two inks, the first that reaches `minimum` against `fill`, else the
// one that contrasts more.
QColor readableInk(const QColor& fill, const QColor& darkInk, const QColor& lightInk, double minimum);

// `fill` moved in small steps away from `ink` (towards black under a light ink, towards white
// under a dark one) until `ink` reaches `minimum` against it; `fill` itself when it already does.
QColor fillForInk(const QColor& fill, const QColor& ink, double minimum);
