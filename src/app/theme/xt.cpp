/*
 * Derives a theme's role colours from a palette and the neutrals, and keeps the set in force in
 * one function-local optional. setCurrent() writes that slot and of() reads it, building a
 * substitute from a palette while the slot is empty.
 */
#include "theme/xt.h"

#include "theme/app_palette.h"
#include "theme/contrast.h"
#include "theme/neutrals.h"

#include <QApplication>
#include <QWidget>

namespace {
std::optional<Xt>& currentXt()
{
    static std::optional<Xt> xt;
    return xt;
}
} // namespace

Xt Xt::fromPalette(const AppPalette& palette, bool dark)
{
    const Neutrals& n = Neutrals::of(dark);
    Xt xt;
    xt.dark = dark;
    xt.accent = palette.accent;
    xt.accentLight = palette.accentLight();
    xt.background = n.background;
    xt.card = n.card;
    xt.tile = n.tile;
    xt.bar = n.bar;
    xt.hairline = n.hairline;
    xt.text = n.text;
    xt.secondaryText = n.secondaryText;
    // Text on the accent reads at 4.5:1 at least, whatever the palette: the ink is chosen,
    // and the fill moved where neither ink reaches it.
    xt.onAccent = readableInk(palette.accent, QColor(0x0B, 0x0D, 0x12), QColor(Qt::white), 4.5);
    // Needs xt.onAccent from the line above: the fill is adjusted to the ink already chosen.
    xt.accentFill = fillForInk(palette.accent, xt.onAccent, 4.5);
    xt.focusRing = n.text;
    xt.selectionMark = fillForInk(palette.accent, n.background, 3.0);
    xt.focusHighlight = palette.accent;
    xt.focusHighlight.setAlphaF(0.25f);
    xt.snackBackground = QColor(0x1E, 0x24, 0x30);
    xt.switchOn = QColor(0x2B, 0xB3, 0x8A);
    xt.error = dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xC6, 0x28, 0x28);
    return xt;
}

Xt Xt::of(const QWidget* widget)
{
    // The substitute built below is not stored, so each call without a current theme computes it
    // afresh, and a later setCurrent() takes effect at the next call.
    if (const auto& xt = currentXt())
        return *xt;
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    const bool dark = pal.color(QPalette::Window).lightnessF() < 0.5;
    return fromPalette(AppPalette::byId(QStringLiteral("teal")), dark);
}

void Xt::setCurrent(std::optional<Xt> xt)
{
    currentXt() = std::move(xt);
}

const std::optional<Xt>& Xt::current()
{
    return currentXt();
}
