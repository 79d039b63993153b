#include "widgets/paint/tile_painter.h"

#include "theme/focus_look.h"
#include "theme/xt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace {

// The body: the cell shrunk for the shadow and, at rest, by 1/focusScale around the centre
// (so the focused size fits the cell).
QRectF bodyOf(const QRectF& cell, const TileLook& look)
{
    const bool transparent = look.color && look.color->alpha() == 0;
    const bool shadow = !look.flat && !transparent;
    const QRectF area = shadow ? cell.adjusted(6, 3, -6, -9) : cell;
    const qreal factor = look.focused ? 1.0 : 1.0 / qMax<qreal>(1.0, look.focusScale);
    QRectF body(QPointF(0, 0), area.size() * factor);
    body.moveCenter(area.center());
    return body;
}

void drawTileBody(QPainter& p, const QRectF& body, const TileLook& look, const Xt& xt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool transparent = look.color && look.color->alpha() == 0;
    const bool shadow = !look.flat && !transparent;

    if (shadow) {
        const QColor base = look.focused ? FocusLook::glow(xt) : QColor(0, 0, 0, xt.dark ? 90 : 40);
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
    p.fillPath(path, FocusLook::fill(xt, look.color.value_or(xt.tile), look.selected, look.focused));
    if (look.hovered) {
        QColor tint = xt.text;
        tint.setAlphaF(0.04f);
        p.fillPath(path, tint);
    }
    if (look.focused) {
        FocusLook::paintRing(p, body, look.radius, xt);
    } else if (look.outlined) {
        p.setPen(QPen(xt.hairline, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(0.7, 0.7, -0.7, -0.7), look.radius, look.radius);
    }
    p.restore();
}

// Pictures up to this many device pixels are copied whole rather than stretched.
constexpr qreal kWholePixels = 256.0 * 256.0;

bool isWhole(qreal v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

} // namespace

void drawTile(QPainter& p, const QRectF& cell, const TileLook& look, const Xt& xt)
{
    const QRectF body = bodyOf(cell, look);
    drawTileBody(p, body, look, xt);
    if (look.selected)
        FocusLook::paintSelectionBar(p, body, look.direction, xt);
}

QRectF paintTile(QPainter& p, const QRectF& cell, const TileLook& look, const Xt& xt)
{
    const QRectF body = bodyOf(cell, look);
    const QMarginsF insets(body.left() - cell.left(), body.top() - cell.top(), cell.right() - body.right(),
                           cell.bottom() - body.bottom());
    const auto rgba = [](const QColor& c) { return QString::number(c.rgba64(), 16); };
    const QString key = QStringLiteral("corvel-tile:%1,%2,%3,%4:%5:%6%7%8%9%10%11:%12:%13:%14:%15:%16:%17")
                            .arg(insets.left())
                            .arg(insets.top())
                            .arg(insets.right())
                            .arg(insets.bottom())
                            .arg(look.radius)
                            .arg(int(look.selected))
                            .arg(int(look.focused))
                            .arg(int(look.hovered))
                            .arg(int(look.flat))
                            .arg(int(look.outlined))
                            .arg(int(xt.dark))
                            .arg(look.color ? rgba(*look.color) : QStringLiteral("-"))
                            .arg(rgba(xt.accent))
                            .arg(rgba(xt.tile))
                            .arg(rgba(xt.text))
                            .arg(rgba(xt.hairline))
                            .arg(rgba(xt.focusRing));
    paintStretched(p, cell, tileCorners(insets, look.radius), key, [&](QPainter& painter, const QSizeF& size) {
        drawTileBody(painter, QRectF(QPointF(0, 0), size).marginsRemoved(insets), look, xt);
    });
    // The bar is not uniform along the side it sits on: drawn on the copy, never stretched.
    if (look.selected)
        FocusLook::paintSelectionBar(p, body, look.direction, xt);
    return body;
}

QMargins tileCorners(const QMarginsF& insets, qreal radius)
{
    // The rounded corners reach `radius` into the body; the shadow's layers, offset 3 px down,
    // round off no further in than the body does; one more pixel for the antialiased edge.
    const auto in = [radius](qreal inset, qreal extra) { return int(std::ceil(inset + radius + extra)) + 1; };
    return QMargins(in(insets.left(), 0), in(insets.top(), 3), in(insets.right(), 0), in(insets.bottom(), 0));
}

void paintStretched(QPainter& p, const QRectF& cell, const QMargins& corners, const QString& key,
                    const std::function<void(QPainter&, const QSizeF&)>& draw)
{
    if (cell.width() <= 0 || cell.height() <= 0)
        return;
    // Copied only where the copy is exactly what drawing would give: whole device pixels, an
    // integral pixel ratio, no transformation beyond it, full opacity.
    const QTransform& transform = p.deviceTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPointF at = transform.map(cell.topLeft());
    const bool copyable = isWhole(dpr) && transform.type() <= QTransform::TxScale && qFuzzyCompare(transform.m11(), dpr)
        && qFuzzyCompare(transform.m22(), dpr) && p.opacity() >= 1.0
        && p.compositionMode() == QPainter::CompositionMode_SourceOver && isWhole(at.x()) && isWhole(at.y())
        && isWhole(cell.width()) && isWhole(cell.height());
    if (!copyable) {
        p.save();
        p.translate(cell.topLeft());
        draw(p, cell.size());
        p.restore();
        return;
    }
    // Stretched along each side that is longer than its corners and the uniform pixel
    // between them; kept whole along a side that is not, and kept whole altogether when it
    // is small (a list's rows): one copy is cheaper than nine pieces, and a stretched piece
    // is filled span by span where the painter's clip is not a single rectangle.
    const bool whole = cell.width() * cell.height() * dpr * dpr <= kWholePixels;
    const bool acrossX = !whole && cell.width() > corners.left() + 1 + corners.right();
    const bool acrossY = !whole && cell.height() > corners.top() + 1 + corners.bottom();
    const QSizeF small(acrossX ? corners.left() + 1 + corners.right() : cell.width(),
                       acrossY ? corners.top() + 1 + corners.bottom() : cell.height());
    const QPixmap picture = cachedPicture(key + QStringLiteral("@%1x%2").arg(small.width()).arg(small.height()), small,
                                          dpr, [&](QPainter& painter) { draw(painter, small); });
    // The corners as drawn; the middle column and row stretched from the single uniform column
    // and row between them (picture coordinates are device pixels).
    const auto cuts = [dpr](bool across, qreal from, qreal length, int before, int after, qreal* at, qreal* source) {
        if (!across) {
            at[0] = from, at[1] = from + length;
            source[0] = 0, source[1] = length * dpr;
            return 1;
        }
        at[0] = from, at[1] = from + before, at[2] = from + length - after, at[3] = from + length;
        source[0] = 0, source[1] = before * dpr, source[2] = (before + 1) * dpr, source[3] = (before + 1 + after) * dpr;
        return 3;
    };
    qreal xs[4], sx[4], ys[4], sy[4];
    const int columns = cuts(acrossX, cell.left(), cell.width(), corners.left(), corners.right(), xs, sx);
    const int rows = cuts(acrossY, cell.top(), cell.height(), corners.top(), corners.bottom(), ys, sy);
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRectF target(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            const QRectF source(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            // The middle of a stretched picture is one colour: filled when it is opaque.
            if (row == 1 && column == 1) {
                const QColor middle = picture.toImage().pixelColor(source.topLeft().toPoint());
                if (middle.alpha() == 255) {
                    p.fillRect(target, middle);
                    continue;
                }
            }
            p.drawPixmap(target, picture, source);
        }
    }
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPixmap cachedPicture(const QString& key, const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap((size * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}
