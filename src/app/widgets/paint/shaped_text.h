#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringView>

class QPainter;

// Lines of text laid out once and drawn many times. List delegates paint the same names over
// and over, and QPainter::drawText shapes its text again on every call (eliding shapes it
// once more). UI thread only.
namespace ShapedText {

// The direction a text reads in on its own: that of its first strong character outside
// any isolate (the Unicode first-strong rule), `fallback` when it has none (only digits,
// punctuation or symbols).
Qt::LayoutDirection directionOf(QStringView text, Qt::LayoutDirection fallback);

// `text` on at most `maxLines` lines `width` wide in `font`: words wrapped, the last line
// elided at the text's logical end. Each line is shaped in the text's own direction
// (directionOf, with `direction`, the interface's, for a text without strong characters),
// so a Latin title in a right-to-left row keeps its punctuation, numbers and ellipsis where
// it reads them; the caller aligns the lines to the interface's side. Kept in a cache.
QList<QStaticText> lines(const QString& text, const QFont& font, int width, int maxLines,
                          Qt::LayoutDirection direction);

// Draws lines made by lines() in `rect`, each in a slot of the font's height: each line to
// the left, the right or the centre as `align` says (absolute sides, whatever the direction),
// the block at the top, the bottom or (without either) centred vertically.
void draw(QPainter& painter, const QRectF& rect, const QList<QStaticText>& lines, const QFont& font,
          Qt::Alignment align);

} // namespace ShapedText
