/*
 * Paints an icon as a single glyph of an icon font, centred in a fixed square whose side is also
 * the size asked of the font.
 */
#include "widgets/images/gradient_icon.h"

#include "theme/xt.h"
#include "theme/icons.h"

#include <QPainter>

GradientIcon::GradientIcon(const QString& iconName, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(iconName)
    , m_size(size)
{
    setFixedSize(size, size);
}

void GradientIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(Icons::font(m_size));
    p.setPen(Xt::of(this).accent);
    p.drawText(rect(), Qt::AlignCenter, Icons::glyph(m_icon));
}
