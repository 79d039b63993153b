/*
 * Draws a ring that is either a fixed arc or a turning one, depending on whether m_fraction holds
 * a value. An endlessly looping animation moves m_phase from 0 to 1 and repaints, and
 * updateAnimation starts or stops it. That check must follow a change of fraction or visibility,
 * which is why setFraction and the show and hide events call it.
 */
#include "widgets/controls/progress_ring.h"

#include "theme/xt.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kStroke = 3;
} // namespace

ProgressRing::ProgressRing(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1200);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
}

QSize ProgressRing::sizeHint() const
{
    return {40, 40};
}

void ProgressRing::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::isnan(*fraction) ? 0.0 : qBound(0.0, *fraction, 1.0);
    // Two empty optionals compare equal, so asking again for the turning arc changes nothing.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    updateAnimation();
    update();
}

bool ProgressRing::isTurning() const
{
    return !m_fraction.has_value();
}

void ProgressRing::updateAnimation()
{
    const bool run = isTurning() && isVisible();
    if (run && m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
    else if (!run)
        m_animation->stop();
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the circle's line, so its width is taken off the side: 40 pixels give a
    // circle of 36.
    const qreal side = qMin(width(), height()) - kStroke - 1;
    QRectF r(0, 0, side, side);
    r.moveCenter(QRectF(rect()).center());
    QColor track = xt.accent;
    track.setAlphaF(0.2f);
    p.setPen(QPen(track, kStroke));
    p.drawEllipse(r);
    QPen pen(xt.accent, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt's angles run counter-clockwise from three o'clock, in 1/16 degree.
    const int direction = layoutDirection() == Qt::RightToLeft ? 1 : -1;
    if (m_fraction) {
        // A fraction of 0.25 spans -1440 sixteenths left to right, a quarter turn clockwise from
        // the top.
        if (*m_fraction > 0)
            p.drawArc(r, 90 * 16, direction * int(std::lround(*m_fraction * 360 * 16)));
        return;
    }
    // Phase 0 and phase 1 give the same start angle, so the 100 degree arc loops without a jump.
    p.drawArc(r, int(90 * 16 + direction * m_phase * 360 * 16), direction * 100 * 16);
}
