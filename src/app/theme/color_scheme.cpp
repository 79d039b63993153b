/*
 * Builds a light or dark set of interface colours from one seed. fromSeed() takes only the seed's
 * hue and saturation, derives weaker saturations and a shifted hue from them, then picks lightness
 * steps through tone(). A role and its "on" partner get tones far apart for contrast.
 */
#include "theme/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace {

// A tone (0 = black, 100 = white) of a hue at a saturation.
QColor tone(float hue, float saturation, int t)
{
    // The tone is lightness in percent: hue 0, saturation 1 and tone 40 give lightness 0.4, which
    // is RGB (204, 0, 0).
    return QColor::fromHslF(hue, saturation, std::clamp(t, 0, 100) / 100.0f).toRgb();
}

} // namespace

ColorScheme ColorScheme::fromSeed(const QColor& seed, bool dark)
{
    const QColor hsl = seed.toHsl();
    float hue = hsl.hslHueF();
    if (hue < 0) // achromatic seed: any hue, no saturation
        hue = 0;
    const float sat = float(hsl.hslSaturationF());
    const float primarySat = std::max(sat, 0.0f);
    const float secondarySat = sat * 0.35f;
    const float neutralSat = sat * 0.08f;
    // Hue is a fraction of a turn, so 60 degrees is added as 1/6 and wrapped below 1: 0.9 becomes
    // 1.067, then 0.067.
    const float tertiaryHue = std::fmod(hue + 60.0f / 360.0f, 1.0f);

    auto p = [&](int t) { return tone(hue, primarySat, t); };
    auto s = [&](int t) { return tone(hue, secondarySat, t); };
    auto n = [&](int t) { return tone(hue, neutralSat, t); };
    auto nv = [&](int t) { return tone(hue, neutralSat * 2, t); };
    // 1.5 times the secondary 0.35 gives tertiary roles 0.525 of the seed's saturation.
    auto tt = [&](int t) { return tone(tertiaryHue, secondarySat * 1.5f, t); };

    ColorScheme c;
    c.dark = dark;
    if (!dark) {
        c.primary = p(40); c.onPrimary = p(100); c.primaryContainer = p(90); c.onPrimaryContainer = p(10);
        c.secondary = s(40); c.onSecondary = s(100); c.secondaryContainer = s(90); c.onSecondaryContainer = s(10);
        c.tertiary = tt(40); c.onTertiary = tt(100);
        // Fixed, so errors stay red whatever the seed.
        c.error = QColor(0xB3, 0x26, 0x1E); c.onError = Qt::white;
        c.background = n(99); c.onBackground = n(10);
        c.surface = n(99); c.onSurface = n(10);
        c.surfaceVariant = nv(90); c.onSurfaceVariant = nv(30);
        c.outline = nv(50); c.outlineVariant = nv(80);
    } else {
        c.primary = p(80); c.onPrimary = p(20); c.primaryContainer = p(30); c.onPrimaryContainer = p(90);
        c.secondary = s(80); c.onSecondary = s(20); c.secondaryContainer = s(30); c.onSecondaryContainer = s(90);
        c.tertiary = tt(80); c.onTertiary = tt(20);
        c.error = QColor(0xF2, 0xB8, 0xB5); c.onError = QColor(0x60, 0x14, 0x10);
        c.background = n(6); c.onBackground = n(90);
        c.surface = n(6); c.onSurface = n(90);
        c.surfaceVariant = nv(30); c.onSurfaceVariant = nv(80);
        c.outline = nv(60); c.outlineVariant = nv(30);
    }
    return c;
}
