/*
 * Renders the program's logo from an SVG resource, tints it to a palette and shows it in three
 * widgets. logoImage() draws at device pixels, and crownImage() passes the result through
 * recolorToAccent() when the palette needs it. Crown caches that picture, and AppLogo places a
 * Crown above the product name. BrandMark switches between the program's logo, an empty loading
 * square and a provider's logo from ImageLoader; its state decides both its size and what it
 * paints.
 */
#include "widgets/images/logo.h"

#include "theme/xt.h"
#include "widgets/images/image_loader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>

namespace {

QSvgRenderer& logoRenderer()
{
    // Parsed once, on first use, and shared by everything here that measures or draws the logo.
    static QSvgRenderer renderer(QStringLiteral(":/branding/logo.svg"));
    return renderer;
}

// The width of the logo drawn at this height in device pixels.
int logoPixelWidth(int pxHeight)
{
    QSvgRenderer& renderer = logoRenderer();
    // Without a valid drawing, proportions of 120 x 100 keep the layout stable and the divisor
    // above zero: a height of 50 gives a width of 60.
    const QSizeF natural = renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF(120, 100);
    return qMax(1, qRound(natural.width() * pxHeight / natural.height()));
}

} // namespace

QImage logoImage(int height, qreal devicePixelRatio)
{
    height = qMax(1, height);
    QSvgRenderer& renderer = logoRenderer();
    const int pxHeight = qMax(1, qRound(height * devicePixelRatio));
    const int pxWidth = logoPixelWidth(pxHeight);
    QImage image(pxWidth, pxHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. When the drawing is not valid, the result stays this
    // transparent picture of the right size.
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pxWidth, pxHeight));
    }
    // Set after painting: the painter above works in raw pixels, and with the ratio already set it
    // would scale the drawing a second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage recolorToAccent(const QImage& source, const QColor& accentLight)
{
    // Work on straight (not premultiplied) alpha so the colour formula sees the real colour.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const double lr = accentLight.redF(), lg = accentLight.greenF(), lb = accentLight.blueF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            // The weights add up to 1.25, so bright pixels can exceed full strength and are
            // clamped. A grey of 102 gives s = 0.5, and an accent channel of 0.8 then becomes 102;
            // white with a channel of 0.9 would reach 287 and is held at 255.
            const double s = 0.375 * qRed(px) / 255.0 + 0.7375 * qGreen(px) / 255.0 + 0.1375 * qBlue(px) / 255.0;
            auto channel = [s](double l) { return std::clamp(int(std::lround(l * s * 255.0)), 0, 255); };
            line[x] = qRgba(channel(lr), channel(lg), channel(lb), qAlpha(px));
        }
    }
    image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

QImage crownImage(const AppPalette& palette, int height, qreal devicePixelRatio)
{
    const QImage logo = logoImage(height, devicePixelRatio);
    if (palette.id == QLatin1String("teal"))
        return logo;
    return recolorToAccent(logo, palette.accentLight());
}

// ---- Crown -------------------------------------------------------------------------------

Crown::Crown(const AppPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Crown::setAppPalette(const AppPalette& palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    // paintEvent() compares only the height, so a new palette has to drop the cached picture
    // itself.
    m_cache = QImage();
    update();
}

QSize Crown::sizeHint() const
{
    return QSize(119, 99);
}

void Crown::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // The height is compared in device pixels, so a change of screen scale renders the picture
    // anew, while a change of width only moves it.
    if (m_cache.isNull() || m_cache.height() != qRound(height() * dpr))
        m_cache = crownImage(m_palette, height(), dpr);
    QPainter p(this);
    const QSizeF size = m_cache.deviceIndependentSize();
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
    p.drawImage(target, m_cache);
}

// ---- AppLogo -----------------------------------------------------------------------------

AppLogo::AppLogo(const AppPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
{
    m_crown = new Crown(palette, this);
    m_crown->setGeometry(0, 0, width(), 99);
    setFixedHeight(150);
}

void AppLogo::setAppPalette(const AppPalette& palette)
{
    m_palette = palette;
    m_crown->setAppPalette(palette);
    update();
}

QSize AppLogo::sizeHint() const
{
    return QSize(360, 150);
}

void AppLogo::paintEvent(QPaintEvent*)
{
    // Keeps the crown as wide as the widget, since the constructor ran before any layout. Setting
    // an unchanged geometry does nothing, so this does not cause endless repaints.
    m_crown->setGeometry(0, 0, width(), 99);

    QFont font = this->font();
    font.setPointSizeF(30);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QString name = QStringLiteral("CORVEL PLAYER");

    // Always left to right, whatever the layout direction.
    QPainterPath path;
    path.addText(0, 0, font, name);
    const QRectF bounds = path.boundingRect();
    const qreal top = 99 + 6;
    const qreal available = height() - top;
    // The text is laid out from its baseline at 0, so its bounds start above zero and must be
    // subtracted. At height 150 there are 45 px below top = 105; glyphs 25 high with bounds.top()
    // = -25 move down by 105 + 10 + 25 = 140 and fill 115 to 140.
    const QPointF offset((width() - bounds.width()) / 2 - bounds.left(),
        top + (available - bounds.height()) / 2 - bounds.top());
    path.translate(offset);

    const QColor accent = m_palette.accent;
    // Uses the bounds after the move, so the colours run from the top of the glyphs to their
    // bottom.
    QLinearGradient gradient(0, path.boundingRect().top(), 0, path.boundingRect().bottom());
    gradient.setColorAt(0.0, m_palette.accentLight());
    gradient.setColorAt(0.5, accent);
    gradient.setColorAt(1.0, mixColor(accent, Qt::black, 0.35));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.fillPath(path, gradient);
}

// ---- BrandMark ---------------------------------------------------------------------------

BrandMark::BrandMark(int height, QWidget* parent)
    : QWidget(parent)
    , m_height(qMax(1, height))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    // ready() reports every address the loader handles; loaded() picks out the one shown here.
    connect(ImageLoader::instance(), &ImageLoader::ready, this, &BrandMark::loaded);
}

BrandMark::~BrandMark()
{
    // The loader knows owners only by their address in memory, so a destroyed widget must not stay
    // listed as one.
    ImageLoader::instance()->releaseAll(this);
}

void BrandMark::setLogoUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == m_url)
        return;
    // Must come before m_url is replaced, as the old address is the key of the request. It does
    // nothing if that request is already over.
    if (!m_url.isEmpty())
        ImageLoader::instance()->release(m_url, this);
    m_url = trimmed;
    m_provider = QImage();
    if (m_url.isEmpty()) {
        setState(State::ProgramLogo);
        return;
    }
    fetch();
}

void BrandMark::fetch()
{
    const QUrl url(m_url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        setState(State::ProgramLogo);
        return;
    }
    ImageLoader* loader = ImageLoader::instance();
    const QImage image = loader->cached(m_url);
    if (!image.isNull()) {
        setLogoImage(image);
        return;
    }
    // loaded() accepts a picture only in this state, so it is set before the request. The earlier
    // failure must be forgotten too: request() returns silently for a failed address, and the
    // widget would stay in Loading.
    setState(State::Loading);
    // A logo that could not be had earlier may be there now.
    loader->forgetFailure(m_url);
    loader->request(m_url, this);
}

void BrandMark::loaded(const QString& url)
{
    if (url != m_url || m_state != State::Loading)
        return; // another picture, or a replaced address
    // After a failure cached() returns a null image, which setLogoImage() turns into the program's
    // logo.
    setLogoImage(ImageLoader::instance()->cached(url));
}

void BrandMark::setLogoImage(const QImage& image)
{
    m_provider = image;
    setState(image.isNull() ? State::ProgramLogo : State::ProviderLogo);
}

void BrandMark::setState(State state)
{
    const bool changed = state != m_state;
    m_state = state;
    // Done even when the state is the same, because a new picture may have another width.
    // sizeHint() reads m_state, so the state is set first, and listeners of stateChanged() already
    // see the new size.
    setFixedSize(sizeHint());
    update();
    if (changed)
        emit stateChanged(state);
}

QSize BrandMark::sizeHint() const
{
    switch (m_state) {
    case State::Loading:
        return QSize(m_height, m_height);
    case State::ProviderLogo: {
        const QSizeF s = m_provider.deviceIndependentSize();
        if (s.height() <= 0)
            return QSize(m_height, m_height);
        // At height 40, a 200 x 100 logo is 80 wide; a 400 x 100 logo would be 160 and is limited
        // to 120.
        const int width = qRound(s.width() * m_height / s.height());
        return QSize(std::clamp(width, 1, 3 * m_height), m_height);
    }
    case State::ProgramLogo:
    default:
        // From the drawing's own proportions: nothing is rendered to know the size.
        return QSize(logoPixelWidth(qMax(1, m_height)), m_height);
    }
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, width(), height());
    switch (m_state) {
    case State::Loading:
        return; // an empty square while the provider's logo loads
    case State::ProviderLogo: {
        // Fit inside the box (at most 3 × height wide), no cropping, centred.
        QSizeF s = m_provider.size();
        // A logo whose width was limited shrinks here instead of being distorted: 400 x 100 in a
        // 120 x 40 box is drawn at 120 x 30, centred.
        s.scale(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), s);
        target.moveCenter(box.center());
        p.drawImage(target, m_provider);
        return;
    }
    case State::ProgramLogo: {
        // Rendered on each paint at the current device pixel ratio, so it stays sharp when the
        // screen scale changes.
        const QImage logo = logoImage(m_height, devicePixelRatioF());
        QRectF target(QPointF(0, 0), logo.deviceIndependentSize());
        target.moveCenter(box.center());
        p.drawImage(target, logo);
        return;
    }
    }
}
