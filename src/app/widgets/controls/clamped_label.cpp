/*
 * Breaks the full text into at most m_maxLines lines for the label's width. A new text, a resize
 * and a font or direction change all lead to relayout(), which stores the lines as QLabel's own
 * text, so that the size hints follow what is shown. paintEvent() doesn't draw that stored text:
 * it breaks m_fullText again with the same arguments.
 */
#include "widgets/controls/clamped_label.h"

#include "widgets/paint/shaped_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <QStyle>

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_maxLines(qMax(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The text's own width is ignored: the layout decides the width and the text is broken to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ClampedLabel::setFullText(const QString& text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    relayout();
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // Counts the lines now shown, so a text that fills two of three allowed lines asks for the
    // height of two. An empty text still takes one.
    const int lines = qBound(1, int(QLabel::text().count(QLatin1Char('\n'))) + 1, m_maxLines);
    return QSize(fm.averageCharWidth() * 4, fm.lineSpacing() * lines + contentsMargins().top() + contentsMargins().bottom());
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void ClampedLabel::relayout()
{
    const int width = contentsRect().width();
    QString shown;
    if (!m_fullText.isEmpty() && width > 0) {
        QStringList lines;
        for (const QStaticText& line : ShapedText::lines(m_fullText, font(), width, m_maxLines, layoutDirection()))
            lines.append(line.text());
        shown = lines.join(QLatin1Char('\n'));
    } else {
        shown = m_fullText;
    }
    // Without this check updateGeometry() could bring a resize, which calls relayout() again,
    // without end.
    if (shown != QLabel::text()) {
        setText(shown);
        updateGeometry();
    }
}

void ClampedLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    drawFrame(&p); // a frame or style-sheet background, as QLabel draws it
    const QRect area = contentsRect();
    if (m_fullText.isEmpty() || area.width() <= 0)
        return;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // The side comes from the interface's direction; QLabel would take it from the text's.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    ShapedText::draw(p, area, ShapedText::lines(m_fullText, font(), area.width(), m_maxLines, layoutDirection()),
                     font(), align);
}
