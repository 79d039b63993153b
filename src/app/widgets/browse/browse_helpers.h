#pragma once

#include <QSize>
#include <QString>
#include <QStringView>

class QWidget;

// Layout decisions shared by the catalogue screens. UI thread only unless stated.

// A window whose shorter side is below 600 logical pixels.
bool isPhone(QSize windowSize);
// The same for the window that holds the widget (false without one).
bool isPhone(const QWidget* widget);
// The TV layout is taken only on the "androidtv" platform.
bool isTvPlatform(QStringView platform);
// Height to keep free at the bottom for the shell's tab bar: 0 in the TV layout, else 76.
int tabBarSpace(bool tvLayout);

// The movie and series grids: five columns, spacing (both axes), width : height of a tile.
struct PosterGridGeometry
{
    int columns = 5;
    int spacing = 18;
    double aspectRatio = 0.58;
    // The title under a poster: one line in a box of this height whatever the script (Arabic
    // and Latin fonts have different line heights), so that every card has one height.
    int titleHeight = 26;
};
PosterGridGeometry posterGrid(bool phone);

// The direction of a category name: the first ASCII letter makes it left to right, the first
// code point from U+0590 to U+08FF right to left; anything else is skipped. Left to right
// when neither occurs.
Qt::LayoutDirection directionOf(QStringView text);
