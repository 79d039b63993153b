/*
 * Turns colours into luminances and ratios, then uses the ratio to choose a text colour for a fill
 * or shift a fill for its text. Both choosers rest on the same two measures and keep no state.
 * When the minimum is out of reach they still return a colour.
 */
#include "theme/contrast.h"

#include "theme/app_palette.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableInk(const QColor& fill, const QColor& darkInk, const QColor& lightInk, double minimum)
{
    const double dark = contrastRatio(fill, darkInk);
    if (dark >= minimum)
        return darkInk;
    const double light = contrastRatio(fill, lightInk);
    if (light >= minimum)
        return lightInk;
    return dark >= light ? darkInk : lightInk;
}

QColor fillForInk(const QColor& fill, const QColor& ink, double minimum)
{
    const QColor away = relativeLuminance(ink) > relativeLuminance(fill) ? QColor(Qt::black) : QColor(Qt::white);
    QColor moved = fill;
    // Each step mixes from the original fill, so the weight rises evenly by 0.02 and stops at 1.0
    // even if the minimum is unmet.
    for (int step = 1; step <= 50 && contrastRatio(moved, ink) < minimum; ++step)
        moved = mixColor(fill, away, step / 50.0);
    return moved;
}
