#include "theme/font_warmup.h"

#include "theme/icons.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

// The letters drawn in each text font: the Latin alphabet, digits and common punctuation,
// then each Arabic letter in its four shapes (alone, and joined after, before and on both
// sides of a kashida, which is how a word joins it), the lam-alef ligatures and Arabic digits.
const QString& sampleText()
{
    static const QString text = [] {
        QString t = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?-+()/%&'\"|");
        const QString letters = QString::fromUtf8("ءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوىي");
        const QChar kashida(0x0640);
        // " L LKKLKKL": alone, then starting, in the middle of and ending a joined run.
        for (QChar letter : letters)
            t += QString(QLatin1Char(' ')) + letter + QLatin1Char(' ') + letter + kashida + kashida + letter + kashida
                 + kashida + letter;
        t += QString::fromUtf8(" لا لأ لإ لآ ـلا ـلأ ٠١٢٣٤٥٦٧٨٩");
        return t;
    }();
    return text;
}

// The icons of the browse screens' rows, cards and column, drawn in each icon font.
const QString& sampleIcons()
{
    static const QString icons = [] {
        QString t;
        for (const char* name : {"favorite", "favorite_border", "tv", "live_tv", "play_circle", "history", "star",
                                 "grid_view", "search", "sort", "swap_vert", "arrow_upward", "arrow_downward",
                                 "check", "calendar_month", "arrow_drop_down", "cloud_off", "restart_alt"})
            t += Icons::glyph(QLatin1String(name));
        return t;
    }();
    return icons;
}

QImage::Format surfaceFormat(const QWidget* window)
{
    if (window) {
        if (QBackingStore* store = window->window()->backingStore()) {
            QPaintDevice* device = store->paintDevice();
            if (device && device->devType() == QInternal::Image)
                return static_cast<QImage*>(device)->format();
        }
    }
    return QImage::Format_ARGB32_Premultiplied;
}

} // namespace

FontWarmup::FontWarmup(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &FontWarmup::warmNext);
}

QList<QFont> FontWarmup::fonts()
{
    // Pixel size and weight of the texts of the browse screens, the channel list, the preview
    // and the programme guide (the tab bar's and the home page's are in use from the start).
    const struct
    {
        int pixels;
        QFont::Weight weight;
    } texts[] = {
        {11, QFont::Black}, {12, QFont::Normal}, {12, QFont::Bold},  {14, QFont::Normal},
        {14, QFont::Bold},  {15, QFont::Normal}, {15, QFont::Bold},  {18, QFont::Black},
        {26, QFont::Bold},
    };
    // The icon sizes of the sections' rows and cards, and the first two that pictures of
    // icons at other sizes are drawn from.
    const int iconSizes[] = {16, 18, 20, 22, 48, Icons::kDrawnSizes[0], Icons::kDrawnSizes[1]};

    QList<QFont> list;
    const QFont base = QApplication::font();
    for (const auto& t : texts) {
        QFont f = base;
        f.setPixelSize(t.pixels);
        f.setWeight(t.weight);
        list.append(f);
    }
    for (int px : iconSizes)
        list.append(Icons::font(px));
    return list;
}

void FontWarmup::start(int delayMs)
{
    if (m_started)
        return;
    m_started = true;
    m_fonts = fonts();
    // One font per turn of the event loop, with a breath between them for input and paints.
    m_timer.setInterval(2);
    QTimer::singleShot(qMax(0, delayMs), this, [this] { m_timer.start(); });
}

void FontWarmup::warmNext()
{
    if (m_next >= m_fonts.size() || !m_window) {
        m_timer.stop();
        m_next = m_fonts.size();
        return;
    }
    const QFont font = m_fonts.at(m_next++);
    const bool icons = font.styleStrategy() & QFont::NoFontMerging;
    const QFontMetrics metrics(font);
    const QString& text = icons ? sampleIcons() : sampleText();
    const int height = metrics.height() + 2;
    QImage image(qMax(1, metrics.horizontalAdvance(text) + 4), height, surfaceFormat(m_window));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    // Where glyphs are placed at fractions of a pixel, each fraction is a glyph image of its
    // own: the sample is drawn at each quarter.
    for (qreal shift : {0.0, 0.25, 0.5, 0.75})
        painter.drawText(QPointF(2 + shift, metrics.ascent() + 1), text);
}
