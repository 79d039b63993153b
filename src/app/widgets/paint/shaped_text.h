#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

// Lines of text laid out once and drawn many times. List delegates paint the same names over
// and over, and QPainter::drawText shapes its text again on every call (eliding shapes it
// once more). UI thread only.
namespace ShapedText {

// `text` on at most `maxLines` lines `width` wide in `font`: words wrapped, the last line
// elided, each line shaped with `direction` as its paragraph direction. Kept in a cache.
QList<QStaticText> lines(const QString& text, const QFont& font, int width, int maxLines,
                          Qt::LayoutDirection direction);

// Draws lines made by lines() in `rect` as drawText would draw each in its own rectangle of
// the font's height, in the lines' direction: the block centred vertically, each line to the
// left or the right as `align` says (whatever the direction).
void draw(QPainter& painter, const QRectF& rect, const QList<QStaticText>& lines, const QFont& font,
          Qt::Alignment align);

} // namespace ShapedText
