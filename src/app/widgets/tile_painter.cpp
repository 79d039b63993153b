#include "widgets/tile_painter.h"

#include "theme/xt.h"

#include <QPainter>
#include <QPainterPath>

QRectF paintTile(QPainter& p, const QRectF& cell, const TileLook& look, const Xt& xt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool transparent = !look.selected && look.color && look.color->alpha() == 0;
    const bool shadow = !look.flat && !transparent;
    QRectF area = shadow ? cell.adjusted(6, 3, -6, -9) : cell;
    // At rest the body is drawn shrunk by 1/focusScale, so the focused size fits the cell.
    const qreal factor = look.focused ? 1.0 : 1.0 / qMax<qreal>(1.0, look.focusScale);
    QRectF body(QPointF(0, 0), area.size() * factor);
    body.moveCenter(area.center());

    if (shadow) {
        QColor base = look.focused ? xt.accent : QColor(0, 0, 0, xt.dark ? 90 : 40);
        if (look.focused)
            base.setAlphaF(0.35f);
        const int layers = look.focused ? 6 : 2; // rows at rest are many: a lighter shadow
        p.setPen(Qt::NoPen);
        for (int i = layers; i >= 1; --i) {
            const qreal grow = i;
            QColor c = base;
            c.setAlphaF(base.alphaF() * float(1.0 - qreal(i) / (layers + 1)) / 2.0f);
            p.setBrush(c);
            p.drawRoundedRect(body.adjusted(-grow, -grow + 3, grow, grow + 3), look.radius + grow, look.radius + grow);
        }
    }

    QPainterPath path;
    path.addRoundedRect(body, look.radius, look.radius);
    const QColor background = look.selected ? xt.accent : look.color.value_or(xt.tile);
    p.fillPath(path, background);
    if (look.hovered) {
        QColor tint = xt.text;
        tint.setAlphaF(0.04f);
        p.fillPath(path, tint);
    }
    if (look.focused) {
        QPen pen(xt.accent, 3.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(1.5, 1.5, -1.5, -1.5), qMax<qreal>(0, look.radius - 1.5),
                          qMax<qreal>(0, look.radius - 1.5));
    } else if (look.outlined) {
        p.setPen(QPen(xt.hairline, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(0.7, 0.7, -0.7, -0.7), look.radius, look.radius);
    }
    p.restore();
    return body;
}
