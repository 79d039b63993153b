/*
 * Paints a rounded track and over it a rounded fill whose width follows the stored fraction; each
 * setter stores its value and then requests a repaint or a new fixed height.
 */
#include "widgets/controls/progress_bar.h"

#include "theme/xt.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

ProgressBar::ProgressBar(double fraction, QWidget* parent)
    : QWidget(parent)
{
    setFraction(fraction);
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setFraction(double fraction)
{
    // NaN counts as empty, so the width computed from the fraction stays a valid number.
    m_fraction = std::isnan(fraction) ? 0.0 : qBound(0.0, fraction, 1.0);
    update();
}

void ProgressBar::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

void ProgressBar::setBarHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
}

QSize ProgressBar::sizeHint() const
{
    return QSize(100, m_height);
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 64));
    p.drawRoundedRect(QRectF(rect()), r, r);
    const int filled = int(std::lround(width() * m_fraction));
    if (filled <= 0)
        return;
    // In a right-to-left layout a 50 pixel fill of a 200 pixel bar starts at 150.
    const QRect bar = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, filled, height()));
    p.setBrush(m_color.value_or(Xt::of(this).accent));
    p.drawRoundedRect(QRectF(bar), r, r);
}
