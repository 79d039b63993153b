#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

// Icons from the Material Icons font, by their ligature name ("home", "live_tv", ...).
// UI thread only (fonts and pixmaps).
namespace Icons {

// The icon font at a pixel size. When the font is not installed the application font is
// returned and available() is false.
QFont font(int pixelSize);
bool available();

// The character of an icon, or an empty text for an unknown name.
QString glyph(const QString& name);

// The name to use for a pointing glyph in a layout direction. Names are given as they
// point in a left-to-right layout ("arrow_back", "chevron_right", ...); in a right-to-left
// layout the mirrored counterpart is returned. Other names are returned unchanged.
QString directional(const QString& name, Qt::LayoutDirection direction);

// Draws an icon `side` pixels tall in `color`, centred in `rect`. The picture is drawn once
// from a large font size and scaled, then kept in the pixmap cache: sizes that follow a
// widget's geometry need no font engine of their own (each costs a font match and the
// rasterising of its glyphs on first use).
// The font sizes drawCentered draws from.
inline constexpr int kDrawnSizes[] = {64, 128, 256};
void drawCentered(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, int side);

// The icon drawn in `color` (default: the theme's main text colour), square, with a
// pixmap for the given size; empty when the name is unknown or the font is missing.
QIcon icon(const QString& name, const QColor& color = QColor(), int pixelSize = 24);
// Same, with a directional name resolved for `direction`.
QIcon icon(const QString& name, Qt::LayoutDirection direction, const QColor& color = QColor(),
    int pixelSize = 24);

// Common pointing icons resolved for a direction.
inline QString back(Qt::LayoutDirection d) { return directional(QStringLiteral("arrow_back"), d); }
inline QString forward(Qt::LayoutDirection d) { return directional(QStringLiteral("arrow_forward"), d); }
// The chevron towards the end side (right in LTR) and towards the start side.
inline QString chevronEnd(Qt::LayoutDirection d) { return directional(QStringLiteral("chevron_right"), d); }
inline QString chevronStart(Qt::LayoutDirection d) { return directional(QStringLiteral("chevron_left"), d); }

} // namespace Icons
