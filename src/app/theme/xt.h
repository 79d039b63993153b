#pragma once

#include <QColor>
#include <optional>

class QWidget;
struct AppPalette;

// The theme's colours by role, for custom painting. Every built theme carries one;
// widgets read it at paint time with Xt::of(this), so a theme change (which also
// changes the application palette and so repaints every widget) is picked up at once.
// UI thread only.
struct Xt
{
    bool dark = false;
    QColor accent;
    QColor accentLight;

    // Neutrals of the appearance and derived colours.
    QColor background;      // screen background
    QColor card;            // cards, dialogs, menus, filled fields
    QColor tile;            // chips and tiles at rest (the tiles' surface colour)
    QColor bar;             // tab bar, side rail
    QColor hairline;        // hairlines, field and tile borders
    QColor text;            // main text and icons
    QColor secondaryText;   // labels, hints, muted text
    QColor accentFill;      // filled controls: the accent, darkened or lightened when onAccent needs it
    QColor onAccent;        // text and icons on accentFill: the dark ink or white, whichever reaches 4.5:1
    QColor focusRing;       // the focus ring: the main text colour, the strongest mark on the background
    QColor selectionMark;   // the selection bar: the accent, moved until it reaches 3:1 on the background
    QColor focusHighlight;  // accent at 25 % opacity (the selection tint of menu rows)
    QColor snackBackground; // message bars (#1E2430)
    QColor switchOn;        // switch track when on (#2BB38A)
    QColor error;           // error texts

    // The extension built from a palette for one appearance.
    static Xt fromPalette(const AppPalette& palette, bool dark);

    // The extension of the current theme. When no theme has been applied, one built from
    // the "teal" palette, dark when the palette of `widget` (or of the application) has a
    // dark window colour.
    static Xt of(const QWidget* widget = nullptr);

    // Installs (or with nullopt removes) the current theme's extension. ThemeController
    // calls this; tests may too.
    static void setCurrent(std::optional<Xt> xt);
    static const std::optional<Xt>& current();

    bool operator==(const Xt& other) const = default;
};
