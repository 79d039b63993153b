/*
 * Shows the image of a URL, fitted and clipped to rounded corners, or a fallback glyph while there
 * is none. The shared ImageLoader supplies the pixels: the widget requests its URL when shown,
 * releases it when hidden and repaints on the loader's ready signal. The actual drawing is in
 * paint(), which takes everything it needs as arguments.
 */
#include "widgets/net_image.h"

#include "theme/xt.h"
#include "widgets/icons.h"
#include "widgets/image_loader.h"

#include <QPainter>
#include <QPainterPath>

NetImage::NetImage(QWidget* parent)
    : QWidget(parent)
{
    // The loader announces every URL it finishes, so the others are filtered out.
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
    // The widget's address is the owner given to request(), so nothing should stay registered
    // under it once the object is gone.
    ImageLoader::instance()->releaseAll(this);
}

void NetImage::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    // Must come before m_url is overwritten, while the old URL is still known.
    if (!m_url.isEmpty())
        ImageLoader::instance()->release(m_url, this);
    m_url = url;
    // A hidden widget only remembers the URL; showEvent() requests it later.
    if (isVisible())
        _request();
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

void NetImage::_request()
{
    if (!m_url.isEmpty())
        ImageLoader::instance()->request(m_url, this);
}

void NetImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _request();
}

void NetImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ImageLoader::instance()->releaseAll(this);
}

void NetImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_url, m_fit, m_fallback, m_radius, this, Xt::of(this));
}

void NetImage::paint(QPainter& p, const QRectF& rect, const QString& url, Fit fit, const QString& fallbackIcon,
                     qreal radius, const void* owner, const Xt& xt, bool placeholderTile)
{
    // The painter belongs to the caller, and the clip, font and pen set below must not leak into
    // its later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    ImageLoader* loader = ImageLoader::instance();
    const QImage image = url.isEmpty() ? QImage() : loader->cached(url);
    if (!image.isNull()) {
        p.setClipPath(clip);
        // For a 200x100 image in a 100x100 rectangle, Cover keeps 200x100 and the clip cuts 50 px
        // off each side; otherwise it becomes 100x50 with 25 px free above and below.
        const QSizeF size = QSizeF(image.size()).scaled(rect.size(), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                                       : Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(rect.center());
        p.drawImage(target, image);
    } else {
        // A failed URL is not requested again, or each repaint would start another attempt.
        if (!url.isEmpty() && !loader->failed(url))
            loader->request(url, owner);
        if (placeholderTile)
            p.fillPath(clip, xt.tile);
        // The glyph takes 45% of the shorter side, so 100x40 gives 18 px. A tiny rectangle rounds
        // down to 0, which is no usable font size, and gets no glyph.
        const int side = int(qMin(rect.width(), rect.height()) * 0.45);
        if (side > 0) {
            QColor muted = xt.secondaryText;
            p.setFont(Icons::font(side));
            p.setPen(muted);
            p.drawText(rect, Qt::AlignCenter, Icons::glyph(fallbackIcon));
        }
    }
    p.restore();
}
