#pragma once

#include <QColor>

// The fixed neutral colours of one appearance (dark or light), by use.
struct Neutrals
{
    QColor background;    // screen background
    QColor card;          // cards, dialogs, menus, filled text fields
    QColor tile;          // chips and tiles at rest
    QColor bar;           // tab bar, side rail
    QColor hairline;      // hairlines and field borders
    QColor text;          // main text and icons
    QColor secondaryText; // secondary text, labels, hints

    static const Neutrals& dark();
    static const Neutrals& light();
    static const Neutrals& of(bool dark) { return dark ? Neutrals::dark() : Neutrals::light(); }
};
