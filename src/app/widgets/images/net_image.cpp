/*
 * Shows a network picture in a rounded cell, or a placeholder with an icon until the picture is
 * there. The widget keeps only an address and drawing options; the pictures stay in ImageLoader,
 * whose ready signal triggers a repaint that looks the picture up again. The widget registers
 * itself as the owner of its requests: it asks when shown and releases when hidden or destroyed.
 * The static paint() does the drawing for the widget and for delegates alike, and asks the loader
 * for a missing picture itself.
 */
#include "widgets/images/net_image.h"

#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/images/image_loader.h"
#include "widgets/paint/tile_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

NetImage::NetImage(QWidget* parent)
    : QWidget(parent)
{
    connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
        if (url == m_url)
            update();
    });
}

NetImage::NetImage(const QString& url, Fit fit, const QString& fallbackIcon, QWidget* parent)
    : NetImage(parent)
{
    m_fit = fit;
    m_fallback = fallbackIcon;
    setUrl(url);
}

NetImage::~NetImage()
{
    ImageLoader::instance()->releaseAll(this);
}

void NetImage::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    // Released under the old address, before m_url is overwritten.
    if (!m_url.isEmpty())
        ImageLoader::instance()->release(m_url, this);
    m_url = url;
    // A hidden widget asks for nothing here; showEvent() makes up for it.
    if (isVisible())
        requestImage();
    update();
}

void NetImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetImage::setFallbackIcon(const QString& iconName)
{
    m_fallback = iconName;
    update();
}

void NetImage::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

bool NetImage::showsImage() const
{
    return !m_url.isEmpty() && !ImageLoader::instance()->cached(m_url).isNull();
}

void NetImage::requestImage()
{
    if (!m_url.isEmpty())
        ImageLoader::instance()->request(m_url, this);
}

void NetImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestImage();
}

void NetImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // paint() may have asked in this widget's name too, so everything held under this owner goes.
    ImageLoader::instance()->releaseAll(this);
}

void NetImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_url, m_fit, m_fallback, m_radius, this, Xt::of(this));
}

// Connects to no signal: a caller other than the widget has to repaint the cell itself once the
// loader reports the address.
void NetImage::paint(QPainter& p, const QRectF& rect, const QString& url, Fit fit, const QString& fallbackIcon,
                     qreal radius, const void* owner, const Xt& xt, bool placeholderTile)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    ImageLoader* loader = ImageLoader::instance();
    const QImage image = url.isEmpty() ? QImage() : loader->cached(url);
    if (!image.isNull()) {
        const auto draw = [&](QPainter& painter, const QRectF& cell) {
            QPainterPath rounded;
            rounded.addRoundedRect(cell, radius, radius);
            painter.setClipPath(rounded);
            // A 200 × 100 picture in a 50 × 50 cell becomes 100 × 50 with Cover, cut by the clip,
            // and 50 × 25 with Contain.
            const QSizeF size = QSizeF(image.size()).scaled(
                cell.size(), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            QRectF target(QPointF(0, 0), size);
            target.moveCenter(cell.center());
            painter.drawImage(target, image);
        };
        // Scaled, cropped and rounded once per picture and size, then copied: drawn through the
        // rounded clip the picture would be scaled again, span by span, on every paint (a list
        // repaints its rows' logos at each step of a scroll). Only where a copy is exact: no
        // transformation beyond the device's pixel ratio, the cell on whole device pixels.
        const QTransform& transform = p.deviceTransform();
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPointF at = transform.map(rect.topLeft());
        const QSizeF pixels = rect.size() * dpr;
        const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
        // Example: a cell 100.5 wide is 201 whole pixels at a ratio of 2 and can be copied, but at
        // 1 it is drawn directly. So are cells of more than 1024 × 1024 pixels in area, which
        // bounds the size of a cached copy.
        const bool copyable = transform.type() <= QTransform::TxScale && qFuzzyCompare(transform.m11(), dpr)
            && qFuzzyCompare(transform.m22(), dpr) && whole(at.x()) && whole(at.y()) && whole(pixels.width())
            && whole(pixels.height()) && pixels.width() * pixels.height() <= 1024.0 * 1024.0;
        if (!copyable) {
            draw(p, rect);
        } else {
            // Holds what draw() depends on; a further input to it must be added here, or cells
            // would get a stale copy.
            const QString key = QStringLiteral("corvel-net-image:%1:%2x%3:%4:%5")
                                    .arg(image.cacheKey())
                                    .arg(qRound(pixels.width()))
                                    .arg(qRound(pixels.height()))
                                    .arg(radius * dpr)
                                    .arg(int(fit));
            p.drawPixmap(rect.topLeft(), cachedPicture(key, rect.size(), dpr, [&](QPainter& painter) {
                             painter.setRenderHint(QPainter::Antialiasing);
                             painter.setRenderHint(QPainter::SmoothPixmapTransform);
                             draw(painter, QRectF(QPointF(0, 0), rect.size()));
                         }));
        }
    } else {
        // A failed address isn't asked for again, so the icon stays without a new request at each
        // repaint.
        if (!url.isEmpty() && !loader->failed(url))
            loader->request(url, owner);
        if (placeholderTile)
            p.fillPath(clip, xt.tile);
        Icons::drawCentered(p, rect, fallbackIcon, xt.secondaryText, int(qMin(rect.width(), rect.height()) * 0.45));
    }
    p.restore();
}
