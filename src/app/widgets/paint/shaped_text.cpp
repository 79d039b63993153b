/*
 * Breaks text into at most a given number of lines, shapes each one once and paints them from the
 * prepared result. A lookup in the cache comes first; on a miss the text's direction is worked
 * out, the lines are broken and the last one elided if needed, and the result is stored. Drawing
 * is a separate step that takes those lines together with the font they were made with. The cache
 * is shared by all callers and has no lock, so calls must come from one thread.
 */
#include "widgets/paint/shaped_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace {

// Holds every input the layout depends on. A new input to layOut must also join the comparison and
// the hash, or lines made for other settings would be returned.
struct Key
{
    QString text;
    QString font;
    int width = 0;
    int maxLines = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;

    bool operator==(const Key& other) const
    {
        return width == other.width && maxLines == other.maxLines && direction == other.direction
            && text == other.text && font == other.font;
    }
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines, int(key.direction));
}

// Enough for the rows of several screens of lists; past it the cache starts over.
constexpr qsizetype kCacheLimit = 4096;

// NoWrap keeps the line as layOut broke it, and plain text shows markup characters literally.
// Preparing here moves the shaping cost out of painting.
QStaticText shaped(const QString& line, const QFont& font, Qt::LayoutDirection direction)
{
    QStaticText text(line);
    text.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    text.setTextOption(option);
    text.prepare(QTransform(), font);
    return text;
}

QList<QStaticText> layOut(const QString& text, const QFont& font, int width, int maxLines,
                          Qt::LayoutDirection interfaceDirection)
{
    const Qt::LayoutDirection direction = ShapedText::directionOf(text, interfaceDirection);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    const QFontMetricsF fm(font);
    QList<QStaticText> lines;
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own part, so that the
        // elision can tell whether anything is cut off.
        if (lines.size() == maxLines - 1) {
            lines.append(shaped(fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width), font, direction));
            break;
        }
        // Trimming drops the space at the break, which would otherwise count in the line's width
        // and shift centred or right-aligned text.
        lines.append(shaped(text.mid(line.textStart(), line.textLength()).trimmed(), font, direction));
    }
    layout.endLayout();
    return lines;
}

} // namespace

namespace ShapedText {

// The first strong character outside any isolate decides: "12 abc" is left to right, while "12"
// alone gives the fallback.
Qt::LayoutDirection directionOf(QStringView text, Qt::LayoutDirection fallback)
{
    int isolates = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(text[i], text[++i]);
        switch (QChar::direction(cp)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            // A stray closing mark must not push the depth below zero, or later letters would be
            // skipped.
            isolates = qMax(0, isolates - 1);
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return fallback;
}

QList<QStaticText> lines(const QString& text, const QFont& font, int width, int maxLines,
                         Qt::LayoutDirection direction)
{
    static QHash<Key, QList<QStaticText>> cache;
    // Zero or negative limits become 1, so they share the one-line entry.
    Key key{text, font.key(), width, qMax(1, maxLines), direction};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() >= kCacheLimit)
            cache.clear();
        QList<QStaticText> made = layOut(text, font, width, key.maxLines, direction);
        it = cache.insert(std::move(key), std::move(made));
    }
    return it.value();
}

void draw(QPainter& painter, const QRectF& rect, const QList<QStaticText>& lines, const QFont& font,
          Qt::Alignment align)
{
    // Each line centred in a slot of the font's height, as drawText centres one line in a
    // rectangle (a line with a fallback font for another script can be taller).
    const qreal slot = QFontMetricsF(font).height();
    const qreal block = slot * lines.size();
    // With a slot of 20, two lines in a height of 60 start 10 below the top.
    qreal top = (align & Qt::AlignTop) ? rect.top()
        : (align & Qt::AlignBottom)    ? rect.bottom() - block
                                       : rect.top() + (rect.height() - block) / 2;
    painter.setFont(font);
    for (const QStaticText& line : lines) {
        const QSizeF size = line.size();
        const qreal x = (align & Qt::AlignRight)     ? rect.right() - size.width()
            : (align & Qt::AlignHCenter)             ? rect.left() + (rect.width() - size.width()) / 2
                                                     : rect.left();
        painter.drawStaticText(QPointF(x, top + (slot - size.height()) / 2), line);
        top += slot;
    }
}

} // namespace ShapedText
