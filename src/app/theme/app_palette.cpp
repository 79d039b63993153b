/*
 * Keeps the fixed list of accent palettes and blends colours for their lighter shades. One static
 * list serves both lookups, which scan it in order. An unknown id gives the front palette from
 * byId() but false from exists(), so only the latter tells a match from the fallback.
 */
#include "theme/app_palette.h"

#include <algorithm>

QColor mixColor(const QColor& from, const QColor& to, double amount)
{
    // Clamping keeps each mixed channel between its two ends. For the teal accent at 0.45 towards
    // white, red becomes 61 + 194 * 0.45 = 148.3, rounded to 148.
    amount = std::clamp(amount, 0.0, 1.0);
    auto mix = [amount](int a, int b) { return int(std::lround(a + (b - a) * amount)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
        mix(from.blue(), to.blue()), from.alpha());
}

QColor AppPalette::accentLight() const
{
    return mixColor(accent, Qt::white, 0.45);
}

const QList<AppPalette>& AppPalette::all()
{
    // Built on the first call and kept until exit, so references into it stay valid.
    static const QList<AppPalette> palettes = {
        { QStringLiteral("teal"), QStringLiteral("فيروزي"), QStringLiteral("Teal"),
            QColor(0x3D, 0xD6, 0xD0), QColor(0x0E, 0x1E, 0x26), QColor(0x15, 0x7F, 0x7B) },
        { QStringLiteral("blue"), QStringLiteral("أزرق"), QStringLiteral("Ocean Blue"),
            QColor(0x4F, 0xA3, 0xFF), QColor(0x0B, 0x1A, 0x33), QColor(0x1E, 0x4F, 0x9C) },
        { QStringLiteral("ruby"), QStringLiteral("ياقوتي"), QStringLiteral("Ruby"),
            QColor(0xFF, 0x4D, 0x5E), QColor(0x1E, 0x0B, 0x12), QColor(0x8E, 0x1B, 0x2C) },
        { QStringLiteral("emerald"), QStringLiteral("زمردي"), QStringLiteral("Emerald"),
            QColor(0x2F, 0xD3, 0x9A), QColor(0x07, 0x20, 0x1A), QColor(0x0F, 0x7A, 0x55) },
        { QStringLiteral("purple"), QStringLiteral("بنفسجي"), QStringLiteral("Purple"),
            QColor(0xB5, 0x7B, 0xFF), QColor(0x15, 0x0B, 0x26), QColor(0x5B, 0x2A, 0x9E) },
        { QStringLiteral("silver"), QStringLiteral("فضي"), QStringLiteral("Silver"),
            QColor(0xDA, 0xDF, 0xE6), QColor(0x1A, 0x1D, 0x22), QColor(0x5A, 0x61, 0x6B) },
    };
    return palettes;
}

const AppPalette& AppPalette::byId(const QString& id)
{
    const auto& palettes = all();
    for (const auto& p : palettes)
        if (p.id == id)
            return p;
    // Needs a non-empty list; reordering it changes this fallback.
    return palettes.front();
}

bool AppPalette::exists(const QString& id)
{
    const auto& palettes = all();
    return std::any_of(palettes.begin(), palettes.end(), [&](const AppPalette& p) { return p.id == id; });
}
