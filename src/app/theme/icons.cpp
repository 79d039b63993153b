/*
 * Finds the icon font, maps icon names to its characters and draws them, either straight onto a
 * painter or as a QIcon. A name goes through the code point table to a one-character text, which
 * is then drawn in the icon font. The family and both tables are built on first use and kept for
 * the life of the process. Icons made as QIcon are drawn afresh for the size requested, while
 * centred drawing goes through the pixmap cache.
 */
#include "theme/icons.h"

#include "theme/xt.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// An installed font wins over the files, which are loaded into the application only when needed.
// The outcome is kept even when it is empty, so a font installed later is not noticed until a
// restart.
const QString& iconFamily()
{
    static const QString family = [] {
        const QString name = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(name))
            return name;
        const QStringList candidates = {
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/local/share/fonts/MaterialIcons-Regular.ttf"),
        };
        for (const QString& path : candidates) {
            if (!QFile::exists(path))
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            // A file that fails to load gives no families, and the loop goes on to the next path.
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.constFirst();
        }
        return QString();
    }();
    return family;
}

// Reads one name and hexadecimal code per line, split at the first space: "x e001" maps x to
// U+E001. If the resource cannot be opened the table stays empty and every name is unknown.
const QHash<QString, char16_t>& codepoints()
{
    static const QHash<QString, char16_t> table = [] {
        QHash<QString, char16_t> t;
        QFile file(QStringLiteral(":/icons/material_icons_codepoints.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return t;
        t.reserve(2400);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            const int space = line.indexOf(' ');
            if (space <= 0)
                continue;
            bool ok = false;
            const uint code = line.mid(space + 1).toUInt(&ok, 16);
            // Codes above FFFF do not fit one char16_t and would be cut to another character, so
            // they are left out.
            if (ok && code <= 0xFFFF)
                t.insert(QString::fromLatin1(line.left(space)), char16_t(code));
        }
        return t;
    }();
    return table;
}

// Draws the glyph at any requested size, so the icon stays sharp on every screen.
class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(QString glyph, QColor color)
        : m_glyph(std::move(glyph))
        , m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        // Scales the colour's own alpha, so a half-transparent icon drops to 0.19 when disabled.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38f);
        painter->save();
        painter->setPen(c);
        painter->setFont(Icons::font(qMax(1, qMin(rect.width(), rect.height()))));
        painter->drawText(rect, Qt::AlignCenter, m_glyph);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is sized in device pixels but painted in logical ones: 24 at scale 2 gives 48
        // by 48, and the rectangle stays 24 wide.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph, m_color); }

private:
    QString m_glyph;
    QColor m_color;
};

} // namespace

namespace Icons {

bool available()
{
    return !iconFamily().isEmpty();
}

QFont font(int pixelSize)
{
    QFont f;
    if (available()) {
        f = QFont(iconFamily());
        // Keeps other fonts from filling in missing characters. FontWarmup also reads this flag to
        // tell icon fonts from text fonts.
        f.setStyleStrategy(QFont::NoFontMerging);
    }
    f.setPixelSize(qMax(1, pixelSize));
    return f;
}

QString glyph(const QString& name)
{
    const auto& table = codepoints();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return QString();
    return QString(QChar(it.value()));
}

QString directional(const QString& name, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return name;
    static const QHash<QString, QString> mirrored = [] {
        const QList<std::pair<const char*, const char*>> pairs = {
            { "arrow_back", "arrow_forward" },
            { "arrow_back_ios", "arrow_forward_ios" },
            { "arrow_back_ios_new", "arrow_forward_ios" },
            { "chevron_left", "chevron_right" },
            { "keyboard_arrow_left", "keyboard_arrow_right" },
            { "keyboard_double_arrow_left", "keyboard_double_arrow_right" },
            { "arrow_left", "arrow_right" },
            { "arrow_right_alt", "arrow_left" },
            { "first_page", "last_page" },
            { "navigate_before", "navigate_next" },
            { "west", "east" },
        };
        QHash<QString, QString> m;
        for (const auto& [a, b] : pairs) {
            m.insert(QLatin1String(a), QLatin1String(b));
            // The first pair to name a counterpart decides the way back: arrow_left keeps
            // arrow_right although arrow_right_alt also points to it.
            if (!m.contains(QLatin1String(b)))
                m.insert(QLatin1String(b), QLatin1String(a));
        }
        m.insert(QStringLiteral("arrow_forward_ios"), QStringLiteral("arrow_back_ios"));
        return m;
    }();
    return mirrored.value(name, name);
}

void drawCentered(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, int side)
{
    const QString g = glyph(name);
    if (g.isEmpty() || side <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Side 20 at a device ratio of 1.5 needs 30 pixels, which are scaled down from the 64 drawing;
    // above 256 the picture is enlarged.
    const int pixels = qMax(1, qRound(side * dpr));
    const QString key = QStringLiteral("corvel-icon:%1:%2:%3").arg(g).arg(pixels).arg(color.rgba());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // The sizes drawn from: the smallest of them that is not smaller than the icon.
        const int source = pixels <= kDrawnSizes[0] ? kDrawnSizes[0] : pixels <= kDrawnSizes[1] ? kDrawnSizes[1] : kDrawnSizes[2];
        QImage drawn(source, source, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font(source));
        p.setPen(color);
        p.drawText(drawn.rect(), Qt::AlignCenter, g);
        // Painting has to end before the image is scaled or converted.
        p.end();
        if (pixels != source)
            drawn = drawn.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        picture = QPixmap::fromImage(drawn);
        picture.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, picture);
    }
    const QSizeF size = QSizeF(picture.size()) / dpr;
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), picture);
}

QIcon icon(const QString& name, const QColor& color, int pixelSize)
{
    const QString g = glyph(name);
    if (g.isEmpty() || !available())
        return QIcon();
    // The colour is fixed here, so an icon made before a theme change keeps the old one.
    const QColor c = color.isValid() ? color : Xt::of().text;
    QIcon result(new GlyphIconEngine(g, c));
    Q_UNUSED(pixelSize);
    return result;
}

QIcon icon(const QString& name, Qt::LayoutDirection direction, const QColor& color, int pixelSize)
{
    return icon(directional(name, direction), color, pixelSize);
}

} // namespace Icons
