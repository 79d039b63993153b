#include "theme/font_warmup.h"

#include "widgets/icons.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

// The letters drawn in each text font: the Latin alphabet, digits and common punctuation,
// then Arabic letters run together (so their joined forms are the ones shaped) and as they
// stand alone.
const QString& sampleText()
{
    static const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?-+()/%&'\"|")
        + QStringLiteral(" ") + QString::fromUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهويىةءآأإؤئ")
        + QStringLiteral(" ") + QString::fromUtf8("ا ب ت ث ج ح خ د ذ ر ز س ش ص ض ط ظ ع غ ف ق ك ل م ن ه و ي ة ٠١٢٣٤٥٦٧٨٩");
    return text;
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
    connect(&m_timer, &QTimer::timeout, this, &FontWarmup::_step);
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

void FontWarmup::_step()
{
    if (m_next >= m_fonts.size() || !m_window) {
        m_timer.stop();
        m_next = m_fonts.size();
        return;
    }
    const QFont font = m_fonts.at(m_next++);
    const bool icons = font.styleStrategy() & QFont::NoFontMerging;
    QFontMetrics metrics(font);
    if (icons) {
        // The icon font's engine is what costs; its few glyphs are drawn once and cached.
        metrics.height();
        return;
    }
    const QString& text = sampleText();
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
