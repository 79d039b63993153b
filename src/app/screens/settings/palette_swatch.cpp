/*
 * Draws a palette as a coloured circle that grows with the focus scale of FocusTile, inside a
 * widget whose own size never changes.
 */
#include "screens/settings/palette_swatch.h"

#include "theme/icons.h"

#include <QPainter>

namespace {

constexpr int kSide = 40;
constexpr qreal kFocusScale = 1.25; // more than a chip's, as the swatch is small

} // namespace

PaletteSwatch::PaletteSwatch(const AppPalette& palette, std::function<void()> onChoose, QWidget* parent)
    : FocusTile(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("swatch_") + palette.id);
    setFlat(true);
    setColor(Qt::transparent);
    setRadius(kSide * kFocusScale / 2);
    setFocusScale(kFocusScale);
    // The widget has the size of the grown circle, 40 × 1.25 = 50, so growing needs no new layout
    // and is not clipped.
    const int side = qRound(kSide * kFocusScale);
    setFixedSize(side, side);
    setOnActivate(std::move(onChoose));
}

void PaletteSwatch::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    update();
}

void PaletteSwatch::setLanguage(const QString& lang)
{
    // Any language but Arabic gets the English name.
    const QString name = lang == QLatin1String("ar") ? m_palette.nameAr : m_palette.nameEn;
    setToolTip(name);
    setAccessibleName(name);
}

void PaletteSwatch::paintEvent(QPaintEvent* event)
{
    FocusTile::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred at every scale: at 1 the circle is 40 wide and starts at 5, at 1.25 it fills all 50.
    const qreal side = kSide * currentScale();
    const QRectF circle(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    p.setPen(Qt::NoPen);
    p.setBrush(m_palette.accent);
    p.drawEllipse(circle);
    if (m_chosen)
        Icons::drawCentered(p, circle, QStringLiteral("check"), QColor(0x0B, 0x0D, 0x12), int(side * 0.6));
}
