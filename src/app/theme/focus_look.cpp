/*
 * Works out the colours and shapes that mark focus and selection. The fill takes the selection
 * tint first and the focus raise second, so an element with both gets the raise on top of the
 * tint. The painting functions save the painter, set what they need and restore it.
 */
#include "theme/focus_look.h"

#include "theme/app_palette.h"
#include "theme/xt.h"

#include <QPainter>
#include <QPen>

namespace FocusLook {

QColor fill(const Xt& xt, const QColor& base, bool selected, bool focused)
{
    QColor c = base;
    if (selected) {
        if (c.alpha() == 0) {
            c = xt.accent;
            c.setAlphaF(float(kSelectionTint));
        } else {
            c = mixColor(c, xt.accent, kSelectionTint);
        }
    }
    if (focused) {
        if (c.alpha() == 0) {
            c = xt.text;
            c.setAlphaF(float(kRaise));
        } else {
            // A translucent fill gets opaquer as well, so the raise shows over any background.
            const float alpha = c.alphaF();
            c = mixColor(c, xt.text, kRaise);
            // Closes a tenth of the gap to opaque: a transparent base that was just selected has
            // alpha 0.22 and ends at about 0.30.
            c.setAlphaF(qMin(1.0f, alpha + float(kRaise) * (1.0f - alpha)));
        }
    }
    return c;
}

void paintRing(QPainter& p, const QRectF& body, qreal radius, const Xt& xt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(xt.focusRing, kRingWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so insetting by 1.5 keeps the 3 px ring inside the body.
    const qreal half = kRingWidth / 2;
    const qreal r = qMax<qreal>(0, radius - half);
    p.drawRoundedRect(body.adjusted(half, half, -half, -half), r, r);
    p.restore();
}

QRectF selectionBarRect(const QRectF& body, Qt::LayoutDirection direction)
{
    const qreal width = 4;
    const qreal inset = qMin<qreal>(4, body.width() / 8);
    // Half the body's height but at least 12, or the whole body if it is lower: 60 gives 30, 20
    // gives 12, 8 gives 8.
    const qreal height = qMax<qreal>(qMin<qreal>(12, body.height()), body.height() * 0.5);
    const qreal x = direction == Qt::RightToLeft ? body.right() - inset - width : body.left() + inset;
    return QRectF(x, body.center().y() - height / 2, width, height);
}

void paintSelectionBar(QPainter& p, const QRectF& body, Qt::LayoutDirection direction, const Xt& xt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(xt.selectionMark);
    p.drawRoundedRect(selectionBarRect(body, direction), 2, 2);
    p.restore();
}

QColor glow(const Xt& xt)
{
    QColor c = xt.accent;
    c.setAlphaF(0.45f);
    return c;
}

} // namespace FocusLook
