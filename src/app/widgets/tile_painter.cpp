/*
 * Paints list tiles and keeps the finished pictures for reuse. paintTile works out the body
 * rectangle, then either draws straight away with drawTile or, where a copy gives the same pixels,
 * fetches a picture through cachedPicture, which runs drawTile when the key is not in the cache.
 * Both paintTile and drawTile take the body from bodyOf, so the rectangle handed back for the
 * content agrees with the shape on screen.
 */
#include "widgets/tile_painter.h"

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
    // A selected tile is painted in the accent colour, so a see-through colour of its own counts
    // only while it is not selected.
    const bool transparent = !look.selected && look.color && look.color->alpha() == 0;
    const bool shadow = !look.flat && !transparent;
    // Room for the largest shadow, which grows 6 px and sits 3 px lower: 6 at each side, 6 - 3 = 3
    // above, 6 + 3 = 9 below. A 200 × 60 cell leaves 188 × 48.
    const QRectF area = shadow ? cell.adjusted(6, 3, -6, -9) : cell;
    // With a focusScale of 1.25 the factor at rest is 0.8, so 188 × 48 becomes 150.4 × 38.4. A
    // scale below 1 is taken as 1, which also rules out a division by zero.
    const qreal factor = look.focused ? 1.0 : 1.0 / qMax<qreal>(1.0, look.focusScale);
    QRectF body(QPointF(0, 0), area.size() * factor);
    body.moveCenter(area.center());
    return body;
}

void drawTile(QPainter& p, const QRectF& cell, const TileLook& look, const Xt& xt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Must stay the same test as in bodyOf, or the shadow would be painted without the margin that
    // was left for it.
    const bool transparent = !look.selected && look.color && look.color->alpha() == 0;
    const bool shadow = !look.flat && !transparent;
    const QRectF body = bodyOf(cell, look);

    if (shadow) {
        QColor base = look.focused ? xt.accent : QColor(0, 0, 0, xt.dark ? 90 : 40);
        if (look.focused)
            base.setAlphaF(0.35f);
        const int layers = look.focused ? 6 : 2; // rows at rest are many: a lighter shadow
        p.setPen(Qt::NoPen);
        // From the widest layer to the narrowest, so that the overlapping fills grow denser
        // towards the body. With 2 layers the outer one gets 1/6 of the base alpha and the inner
        // one 1/3.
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
    // The ring takes precedence over the outline. It is inset by half the pen's width, so the 3 px
    // stroke stays inside the body, and the radius shrinks with it but not below zero.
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
}

// The tolerance absorbs rounding errors from multiplying by a fractional pixel ratio.
bool isWhole(qreal v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

} // namespace

QRectF paintTile(QPainter& p, const QRectF& cell, const TileLook& look, const Xt& xt)
{
    const QRectF body = bodyOf(cell, look);
    // A list paints the same tile over and over: it is drawn once into a pixmap and then
    // copied. Copying is several times cheaper than filling antialiased rounded shapes, which
    // the raster engine also hands in parts to other threads and waits for. Only where the
    // copy is exactly what drawing would give: whole device pixels, no transformation beyond
    // the device's pixel ratio, full opacity.
    const QTransform& transform = p.deviceTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPointF at = transform.map(cell.topLeft());
    const QSizeF pixels = cell.size() * dpr;
    // Opacity, composition mode and transformation are not in the key, so each must have its plain
    // value here. The area limit is 262,144 device pixels (512 × 512 just passes); larger tiles
    // are drawn directly and take no room in the cache.
    const bool copyable = transform.type() <= QTransform::TxScale && qFuzzyCompare(transform.m11(), dpr)
        && qFuzzyCompare(transform.m22(), dpr) && p.opacity() >= 1.0
        && p.compositionMode() == QPainter::CompositionMode_SourceOver && isWhole(at.x()) && isWhole(at.y())
        && isWhole(pixels.width()) && isWhole(pixels.height()) && cell.width() > 0 && cell.height() > 0
        && pixels.width() * pixels.height() <= 1024.0 * 256.0;
    if (!copyable) {
        drawTile(p, cell, look, xt);
        return body;
    }
    const auto rgba = [](const QColor& c) { return QString::number(c.rgba64(), 16); };
    // Whatever drawTile reads from the look or the theme must be in the key, or tiles that differ
    // in it would share one picture. The flags need no separators because each is a single 0 or 1,
    // and "-" cannot be mistaken for a hexadecimal colour.
    const QString key = QStringLiteral("corvel-tile:%1x%2@%3:%4:%5:%6%7%8%9%10%11:%12:%13:%14:%15:%16")
                            .arg(qRound(cell.width()))
                            .arg(qRound(cell.height()))
                            .arg(dpr)
                            .arg(look.radius)
                            .arg(look.focusScale)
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
                            .arg(rgba(xt.hairline));
    // Drawn as if the cell began at (0, 0): the position stays out of the key, so a tile that
    // scrolls finds its picture again.
    p.drawPixmap(cell.topLeft(), cachedPicture(key, cell.size(), dpr, [&](QPainter& painter) {
                     drawTile(painter, QRectF(QPointF(0, 0), cell.size()), look, xt);
                 }));
    return body;
}

// A hit returns without calling `draw`, so everything that changes the drawing must also change
// `key`.
QPixmap cachedPicture(const QString& key, const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap((size * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, and the rounded corners and the shadow's margin are
    // never fully covered.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    // The painter has to let go of the pixmap before the cache and the caller share it.
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}
