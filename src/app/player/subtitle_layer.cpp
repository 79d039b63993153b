/*
 * Lays out and paints the subtitle text. The setters store a changed value and request a repaint;
 * layoutLines() then works out the wrapped lines and their boxes from the text, the style and the
 * widget's size. The layout is not cached, so paintEvent() and textRect() run the same calculation
 * and agree on where the text is.
 */
#include "player/subtitle_layer.h"

#include <QPainter>
#include <QTextLayout>

namespace {
constexpr qreal kBoxPadding = 6.0;  // horizontal room of a line's background box
}

SubtitleLayer::SubtitleLayer(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void SubtitleLayer::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void SubtitleLayer::setStyle(const SubtitleStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

QFont SubtitleLayer::subtitleFont() const
{
    QFont font(m_style.fontFamily);
    // QFont refuses a pixel size below 1, so a size such as 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(m_style.fontSize)));
    return font;
}

QList<SubtitleLayer::Line> SubtitleLayer::layoutLines() const
{
    QList<Line> lines;
    const QString text = m_text.trimmed();
    const qreal available = width() - 2 * kSideMargin;
    if (text.isEmpty() || available <= 0)
        return lines;

    const QFont font = subtitleFont();
    const qreal lineHeight = qMax<qreal>(1.0, m_style.fontSize * m_style.lineHeight);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);

    // Each paragraph wraps on its own; the lines stack upwards from the bottom margin.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            const QRectF natural = line.naturalTextRect();
            const QString part = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            // A blank line is dropped and takes no height, so the lines around it close up.
            if (part.isEmpty())
                continue;
            const qreal boxWidth = qMin(available, natural.width() + 2 * kBoxPadding);
            lines.append({QRectF((width() - boxWidth) / 2.0, 0, boxWidth, lineHeight), part});
        }
        layout.endLayout();
    }
    const qreal bottom = height() - qMax<qreal>(0.0, m_style.bottomMargin);
    // With height 360, margin 24 and two lines of 30, bottom is 336 and the boxes start at 276 and
    // 306.
    qreal top = bottom - lines.size() * lineHeight;
    for (Line& line : lines) {
        line.box.moveTop(top);
        top += lineHeight;
    }
    return lines;
}

QRectF SubtitleLayer::textRect() const
{
    QRectF rect;
    for (const Line& line : layoutLines())
        rect = rect.united(line.box);
    return rect;
}

void SubtitleLayer::paintEvent(QPaintEvent*)
{
    const QList<Line> lines = layoutLines();
    if (lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(subtitleFont());
    for (const Line& line : lines) {
        painter.fillRect(line.box, m_style.background);
        painter.setPen(m_style.color);
        // The wrapping is already settled, so each entry is drawn as a single line.
        painter.drawText(line.box, Qt::AlignCenter | Qt::TextSingleLine, line.text);
    }
}
