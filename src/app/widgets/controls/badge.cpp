/*
 * Draws one line of text centred on a rounded fill. textFont() serves both the size hint and the
 * painting, so the fixed size fits the text as drawn.
 */
#include "widgets/controls/badge.h"

#include "theme/contrast.h"
#include "theme/xt.h"

#include <QPainter>

Badge::Badge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Badge::textFont() const
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Black);
    return f;
}

QSize Badge::sizeHint() const
{
    const QFontMetrics fm(textFont());
    // Leaves 8 px at each side, as much as the corner radius, and 3 px above and below: a text 40
    // px wide gives a badge of 56.
    return QSize(fm.horizontalAdvance(m_text) + 16, fm.height() + 6);
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(textFont());
    // Whichever ink reads on the badge's colour (the on-accent one on the accent).
    p.setPen(readableInk(m_color, Xt::of(this).onAccent, QColor(Qt::white), 4.5));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
