/*
 * Paints a card for one live channel: its logo, a live pill, a play mark, and the name and hint
 * over a shade. The card is a focusable tile that holds the channel and language, while a child
 * widget does the drawing and reads both through a back pointer on each paint. The setters
 * therefore only store a value and schedule a repaint of that child. A finished image load
 * triggers the same repaint when its address is the current channel's icon.
 */
#include "widgets/browse/live_preview.h"

#include "l10n.h"
#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/net_image.h"
#include "widgets/paint/shaped_text.h"
#include "widgets/paint/tile_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The height of the shade at the bottom of the face, under the channel's name.
constexpr int kShade = 76;

} // namespace

class LivePreview::Face : public QWidget
{
public:
    explicit Face(LivePreview* card) : QWidget(card), m_card(card)
    {
        // Presses fall through to the card, which would otherwise lose them to this child covering
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
            if (url == m_card->m_channel.icon())
                update();
        });
    }
    // Releases by widget, not by address: the face goes down with the card's base class, when
    // m_channel is already destroyed and must not be read.
    ~Face() override { ImageLoader::instance()->releaseAll(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Xt xt = Xt::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The rounded face with the shade at its bottom (under the name), drawn from its
        // corners and stretched rather than filled through a rounded clip on every paint.
        const QColor face = xt.dark ? QColor(0x10, 0x13, 0x1A) : QColor(0x1E, 0x24, 0x30);
        // The margins keep the 18 px corners and the whole 76 px shade, each with 1 px to spare,
        // out of the stretched middle. The key carries only the face colour, so anything else that
        // comes to vary in the drawing has to join it.
        paintStretched(p, r, QMargins(19, 19, 19, kShade + 1),
                       QStringLiteral("corvel-preview-face:%1").arg(face.rgba()),
                       [&](QPainter& painter, const QSizeF& size) {
                           painter.setRenderHint(QPainter::Antialiasing);
                           const QRectF all(QPointF(0, 0), size);
                           QPainterPath shape;
                           shape.addRoundedRect(all, 18, 18);
                           painter.fillPath(shape, face);
                           const QRectF bottom(0, size.height() - kShade, size.width(), kShade);
                           QLinearGradient shade(bottom.topLeft(), bottom.bottomLeft());
                           shade.setColorAt(0, QColor(0, 0, 0, 0));
                           shade.setColorAt(1, QColor(0, 0, 0, 200));
                           painter.setClipPath(shape);
                           painter.fillRect(bottom, shade);
                       });
        // On a 320 by 180 face this gives x 64 to 256 and y 21.6 to 126, so the logo's foot
        // reaches 22 px into the shade, which starts at 104.
        const QRectF logo = r.adjusted(r.width() * 0.2, r.height() * 0.12, -r.width() * 0.2, -r.height() * 0.3);
        NetImage::paint(p, logo, m_card->m_channel.icon(), NetImage::Fit::Contain, QStringLiteral("live_tv"), 8, this,
                        xt, false);

        const bool rtl = isRightToLeft();
        // LIVE pill, top start corner.
        QFont pill = font();
        pill.setPixelSize(11);
        pill.setWeight(QFont::Black);
        const QString live = Tr::tr(m_card->m_lang, QStringLiteral("live_badge"));
        const int w = QFontMetrics(pill).horizontalAdvance(live) + 18;
        // With a text 30 wide, w is 48: on a 320 wide face the pill spans 12 to 60, or 260 to 308
        // when mirrored.
        QRectF badge(rtl ? r.right() - 12 - w : r.left() + 12, r.top() + 12, w, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawRoundedRect(badge, 8, 8);
        p.setFont(pill);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, live);

        // Play mark.
        p.setFont(Icons::font(64));
        p.setPen(QColor(255, 255, 255, 220));
        p.drawText(r, Qt::AlignCenter, Icons::glyph(QStringLiteral("play_circle")));

        // Bottom, over the shade: name and hint.
        const QRectF bottom(r.left(), r.bottom() - kShade, r.width(), kShade);
        QFont name = font();
        name.setPixelSize(18);
        name.setWeight(QFont::Black);
        QFont hint = font();
        hint.setPixelSize(12);
        const QRectF text = bottom.adjusted(16, 14, -16, -10);
        // The side is already chosen from rtl; without AlignAbsolute Qt would mirror it again in a
        // right-to-left layout.
        const int align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop;
        p.setFont(name);
        p.setPen(Qt::white);
        // The name in its own direction, at the interface's start side.
        const QRectF nameLine(text.left(), text.top(), text.width(), QFontMetricsF(name).height());
        ShapedText::draw(p, nameLine, ShapedText::lines(m_card->m_channel.name(), name, int(text.width()), 1, p.layoutDirection()),
                         name, rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(hint);
        p.setPen(QColor(255, 255, 255, 190));
        // Offset by the name font's height, not by the drawn text, so the hint stays put even when
        // the name is empty.
        p.drawText(text.adjusted(0, QFontMetrics(name).height() + 2, 0, 0), align,
                   Tr::tr(m_card->m_lang, QStringLiteral("pressToWatch")));
    }

private:
    LivePreview* m_card;
};

LivePreview::LivePreview(QWidget* parent)
    : FocusTile(parent)
{
    setObjectName(QStringLiteral("livePreview"));
    setRadius(18);
    setFocusScale(1.02);
    m_face = new Face(this);
    setChild(m_face);
    setMinimumHeight(180);
}

LivePreview::~LivePreview() = default;

void LivePreview::setChannel(const LiveStream& channel)
{
    if (channel == m_channel)
        return;
    // Must run before m_channel is overwritten, which holds the only copy here of the old icon's
    // address.
    if (!m_channel.icon().isEmpty())
        ImageLoader::instance()->release(m_channel.icon(), m_face);
    m_channel = channel;
    m_face->update();
}

void LivePreview::setLanguage(const QString& lang)
{
    m_lang = lang;
    m_face->update();
}

// The face is a child widget, so Qt paints it after this, on top of what the tile draws.
void LivePreview::paintEvent(QPaintEvent* event)
{
    FocusTile::paintEvent(event);
}
