#pragma once

#include "theme/app_palette.h"
#include "theme/color_scheme.h"
#include "theme/neutrals.h"
#include "theme/xt.h"

#include <QFont>
#include <QPalette>
#include <QString>

// A complete theme: what the application applies (palette, font, style sheet) and the
// colours by role for custom painting (xt). Plain value; building it has no side effects.
//
// The style sheet styles widgets by class and by a few dynamic properties that screens set
// (set them before the widget is shown, or re-polish after a change):
//   QPushButton                       filled button (accent fill, on-accent bold text)
//   QPushButton[variant="outlined"]   outlined button (card background, hairline border)
//   QPushButton[variant="text"]       borderless text button
//   QCheckBox[variant="switch"]       a switch (white thumb, green track when on)
//   QLineEdit                         filled text field (card fill, 16 px radius)
//   QLabel[role="secondary"]          secondary text colour
//   QLabel[role="snackbar"], QFrame[role="snackbar"]   message bar
//   QFrame[role="card"], QDialog, QFrame[role="dialog"] card-coloured, rounded
//   QMenu                             card colour, 16 px radius
struct Theme
{
    bool dark = false;
    AppPalette appPalette;
    Xt xt;
    ColorScheme scheme;
    Neutrals neutrals;
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// Builds the light theme of `palette`, or its dark theme when `dark` is set.
Theme buildTheme(const AppPalette& palette, bool dark = false);

// The font families standing in for the product font, Latin first, Arabic second.
QStringList themeFontFamilies();
