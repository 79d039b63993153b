/*
 * Turns a looping animation into a phase from 0 to 1 and paints either a turning arc or a sliding
 * bar from it. Each animation step stores the phase and asks for a repaint; showing starts the
 * loop and hiding stops it, so a hidden spinner causes no repaints.
 */
#include "widgets/controls/busy_spinner.h"

#include "theme/xt.h"

#include <QPainter>
#include <QVariantAnimation>

BusySpinner::BusySpinner(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1200);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
    if (shape == Shape::Bar)
        setFixedHeight(3);
}

QSize BusySpinner::sizeHint() const
{
    return m_shape == Shape::Circle ? QSize(40, 40) : QSize(120, 3);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shape == Shape::Bar) {
        QColor track = xt.accent;
        track.setAlphaF(0.2f);
        p.fillRect(rect(), track);
        const qreal w = width() * 0.35;
        // The segment enters from beyond the left edge and leaves past the right one, so the
        // restart isn't seen: at width 200 it is 70 wide and x runs from -70 through 65 to 200.
        const qreal x = -w + (width() + w) * m_phase;
        p.fillRect(QRectF(x, 0, w, height()), xt.accent);
        return;
    }
    const int side = qMin(qMin(width(), height()), 40);
    // The 4-pixel pen reaches 2 pixels outside the arc's rectangle, which the margin of 3 per side
    // absorbs.
    QRectF r(0, 0, side - 6, side - 6);
    r.moveCenter(QRectF(rect()).center());
    QPen pen(xt.accent, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Angles are in sixteenths of a degree and negative ones run clockwise: phase 0.25 gives
    // -1440, a quarter turn.
    p.drawArc(r, int(-m_phase * 360 * 16), 100 * 16);
}
