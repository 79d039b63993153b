/*
 * Draws a tile in three layers: the painted background, the child widgets in the layout, and a
 * mouse-transparent overlay for ring, hover tint and ripple. The layers share m_scale: bodyRect()
 * turns it into the painted body, and updateInsets() turns it into layout margins, so the content
 * shrinks with the body. Focus events and highlight-mode changes reach animateScale(), which moves
 * m_scale towards its target. Whatever alters scale, padding, shadow or size has to be followed by
 * updateInsets(), or content and body drift apart. Key and mouse input both end in activate().
 */
#include "widgets/input/focus_tile.h"

#include "theme/focus_highlight.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/paint/tile_painter.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

#include <cmath>

// The layer above the tile's content: ring, hover tint and ripple are drawn over the child
// widgets (a poster filling the tile would otherwise hide its own ring).
class FocusTileOverlay : public QWidget
{
public:
    explicit FocusTileOverlay(FocusTile* tile)
        : QWidget(tile)
        , m_tile(tile)
    {
        // The overlay covers the whole tile, so without this it would take the clicks meant for
        // the tile and its content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // All state stays in the tile; the overlay only supplies a surface above the children.
        // Both have the same rectangle, so tile coordinates such as m_ripplePos can be used
        // unchanged.
        m_tile->paintOverlay(p);
    }

private:
    FocusTile* m_tile;
};

namespace {

constexpr int kScaleDurationMs = 120;
constexpr qreal kOutlineWidth = 1.4;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

FocusTile::FocusTile(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    // The margins change on each animation frame; the tile's size wishes come from sizeHint() and
    // minimumSizeHint(), not from a constraint set by the layout.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // Not added to the layout, so that it can lie over the content; resizeEvent() gives it its
    // geometry.
    m_overlay = new FocusTileOverlay(this);

    m_scaleAnimation = new QVariantAnimation(this);
    m_scaleAnimation->setDuration(kScaleDurationMs);
    m_scaleAnimation->setEasingCurve(QEasingCurve::Linear);
    // Each step moves the content (margins), the background and the overlay together, so that the
    // ring stays on the edge of the body.
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toReal();
        updateInsets();
        update();
        m_overlay->update();
    });

    m_rippleAnimation = new QVariantAnimation(this);
    m_rippleAnimation->setDuration(250);
    m_rippleAnimation->setStartValue(0.0);
    m_rippleAnimation->setEndValue(1.0);
    connect(m_rippleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_ripple = v.toReal();
        m_overlay->update();
    });

    m_modeConnection = connect(FocusHighlight::instance(), &FocusHighlight::modeChanged, this, [this] {
        // Without focus showsFocus() is false in either mode, so only the focused tile has
        // anything to change.
        if (m_hasFocus) {
            animateScale();
            update();
            m_overlay->update();
        }
    });
    updateInsets();
}

FocusTile::~FocusTile()
{
    // The base class destructor deletes the child objects before QObject drops the connections, so
    // a mode change arriving in between would reach a deleted overlay or animation.
    disconnect(m_modeConnection);
}

void FocusTile::setChild(QWidget* child)
{
    clearLayout(m_layout, LayoutDisposal::DeleteLater);
    if (child)
        m_layout->addWidget(child);
    // The new child would otherwise lie above the overlay and cover the ring. A null child leaves
    // the tile empty.
    m_overlay->raise();
}

void FocusTile::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void FocusTile::setGradient(std::optional<QLinearGradient> gradient)
{
    m_gradient = std::move(gradient);
    if (m_gradient)
        m_gradient->setCoordinateMode(QGradient::ObjectBoundingMode);
    // A gradient brings back the shadow of a tile whose colour is transparent, which changes the
    // margins.
    updateInsets();
    update();
}

void FocusTile::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    // Going to or from full transparency removes or adds the shadow margins.
    updateInsets();
    update();
}

void FocusTile::setOutlined(bool on)
{
    m_outlined = on;
    update();
}

void FocusTile::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    update();
    m_overlay->update();
}

void FocusTile::setFilled(bool on)
{
    if (m_filled == on)
        return;
    m_filled = on;
    updateForeground();
    updateInsets(); // a transparent tile gets a shadow once it is painted in the accent
    update();
}

void FocusTile::setFocusScale(qreal scale)
{
    // Never below 1, because bodyRect() and insetMargins() divide by it. The new scale applies at
    // once; the running animation is stopped first, as its next step would write a value meant for
    // the old scale.
    m_focusScale = qMax<qreal>(1.0, scale);
    m_scaleAnimation->stop();
    m_scale = showsFocus() ? m_focusScale : 1.0;
    updateInsets();
    update();
}

void FocusTile::setPadding(QMargins padding)
{
    m_padding = padding;
    updateInsets();
}

void FocusTile::setFlat(bool on)
{
    m_flat = on;
    updateInsets();
    update();
}

bool FocusTile::showsFocus() const
{
    return m_hasFocus && FocusHighlight::showsFocus();
}

void FocusTile::activate()
{
    if (m_onActivate) {
        // The callback may delete the tile (a screen closes): keep a guard.
        QPointer<FocusTile> self(this);
        // Runs a copy, so the function object outlives its own call even when the callback
        // replaces m_onActivate or deletes the tile.
        auto callback = m_onActivate;
        callback();
        if (!self)
            return;
    }
    emit activated();
}

bool FocusTile::canActivate() const
{
    // A connected activated() signal counts as well as a callback. When there is neither, the key
    // handlers pass the key on to the base class instead of swallowing it.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&FocusTile::activated);
    return m_onActivate || isSignalConnected(signal);
}

QMargins FocusTile::shadowMargins() const
{
    if (m_flat)
        return {};
    // No shadow under a fully transparent background (unless filled).
    if (!m_gradient && !m_filled && m_color && m_color->alpha() == 0)
        return {};
    // Room for the widest shadow paintBackground() draws: six layers grow it by 6 and it is
    // shifted down by 3, giving 6 at the sides, 6 - 3 = 3 above and 6 + 3 = 9 below. The focused
    // size is reserved at rest too, so that gaining focus does not move the body.
    return QMargins(6, 3, 6, 9);
}

// The space on each side between the fully grown body and the body at the current scale, in whole
// pixels for the layout. With an area of 250 x 100, a focus scale of 1.25 and a current scale of
// 1.0, shrink is 0.2, so dx is 25 and dy is 10, and 200 x 80 remains.
QMargins FocusTile::insetMargins() const
{
    if (m_focusScale <= 1.0)
        return {};
    const QRect area = rect().marginsRemoved(shadowMargins());
    const qreal shrink = 1.0 - m_scale / m_focusScale; // 0 when fully grown
    const int dx = int(std::lround(area.width() * shrink / 2.0));
    const int dy = int(std::lround(area.height() * shrink / 2.0));
    return QMargins(dx, dy, dx, dy);
}

void FocusTile::updateInsets()
{
    m_layout->setContentsMargins(m_padding + shadowMargins() + insetMargins());
}

// The same shrinking as insetMargins(), but unrounded, so the painted edge moves smoothly during
// the animation while the content moves in whole pixels.
QRectF FocusTile::bodyRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    const qreal factor = m_scale / m_focusScale;
    const QSizeF size = area.size() * factor;
    QRectF body(QPointF(0, 0), size);
    body.moveCenter(area.center());
    return body;
}

void FocusTile::updateForeground()
{
    // Through a style sheet rather than the palette: under the application's style sheet a
    // palette set here does not reach the child labels. A rule without a selector applies to
    // every descendant that sets no colour of its own.
    if (m_filled)
        setStyleSheet(QStringLiteral("color: %1;").arg(Xt::of(this).onAccent.name()));
    else
        setStyleSheet(QString());
}

void FocusTile::animateScale()
{
    const qreal target = showsFocus() ? m_focusScale : 1.0;
    // Stopped before the comparison: a tile already at its target must not be carried away by an
    // animation still heading elsewhere.
    m_scaleAnimation->stop();
    if (qFuzzyCompare(m_scale, target))
        return;
    // Nobody sees a hidden tile grow, so it takes the final scale directly and is right when it is
    // next shown.
    if (!isVisible()) {
        m_scale = target;
        updateInsets();
        return;
    }
    // Starts from the current scale, so focus lost halfway through growing shrinks the tile from
    // there without a jump.
    m_scaleAnimation->setStartValue(m_scale);
    m_scaleAnimation->setEndValue(target);
    m_scaleAnimation->start();
}

void FocusTile::handleFocusChange(bool focused)
{
    // Repeated reports of the same state end here, so the callback and the signal fire on real
    // changes only.
    if (m_hasFocus == focused)
        return;
    m_hasFocus = focused;
    // A key pressed before the focus left must not activate the tile if it is released after the
    // focus has come back.
    if (!focused)
        m_pressedKey = 0;
    animateScale();
    update();
    m_overlay->update();
    if (m_onFocusChange) {
        // A copy, so that a callback replacing itself through setOnFocusChange() stays alive until
        // it returns.
        auto callback = m_onFocusChange;
        callback(focused);
    }
    emit focusChanged(focused);
}

void FocusTile::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);

    // Background: the gradient, or the fill with the selection's tint and the focus's raise.
    const bool focused = showsFocus();
    // A gradient wins over the accent fill, which wins over the plain colour; only the plain
    // colour takes the selection and focus changes from FocusLook::fill().
    QBrush background;
    if (m_gradient)
        background = QBrush(*m_gradient);
    else if (m_filled)
        background = xt.accentFill;
    else
        background = FocusLook::fill(xt, m_color.value_or(xt.card), m_selected, focused);
    const QMargins shadow = shadowMargins();
    const QColor shadowBase = focused ? FocusLook::glow(xt) : QColor(0, 0, 0, xt.dark ? 90 : 40);

    const QRectF body = bodyRect();
    // At rest (not while the scale animates) the background and shadow are drawn once, with
    // their corners only, and copied: the antialiased layers of a large tile are many spans,
    // which the raster engine fills in parts on other threads and waits for.
    const bool steady = !m_gradient && m_scaleAnimation->state() != QAbstractAnimation::Running
        && !(shadow.isNull() && background.color().alpha() == 0);
    // Drawn directly for a gradient, which the single colour in the key below cannot describe, for
    // each frame of the scale animation, and for a tile with neither shadow nor fill, where there
    // is nothing to keep.
    if (!steady) {
        paintBackground(p, body, background, shadow, shadowBase, focused);
        return;
    }
    // The distances from the tile's edges to the body. They fix where the corners lie whatever the
    // size of the tile, so the size itself is not part of the key.
    const QMarginsF insets(body.left(), body.top(), width() - body.right(), height() - body.bottom());
    // Everything that changes the pixels has to be in the key, or tiles that look different would
    // share one picture. The focus flag is there because it sets the number of shadow layers; a
    // missing shadow is written as "-".
    const QString key = QStringLiteral("corvel-focus-tile:%1,%2,%3,%4:%5:%6:%7:%8")
                            .arg(insets.left())
                            .arg(insets.top())
                            .arg(insets.right())
                            .arg(insets.bottom())
                            .arg(m_radius)
                            .arg(QString::number(background.color().rgba64(), 16))
                            .arg(shadow.isNull() ? QStringLiteral("-") : QString::number(shadowBase.rgba64(), 16))
                            .arg(int(focused));
    paintStretched(p, rect(), tileCorners(insets, m_radius), key, [&](QPainter& painter, const QSizeF& size) {
        // The size handed in need not be the tile's, so the body is rebuilt from the insets rather
        // than taken from bodyRect().
        paintBackground(painter, QRectF(QPointF(0, 0), size).marginsRemoved(insets), background, shadow, shadowBase,
                         focused);
    });
}

void FocusTile::paintBackground(QPainter& p, const QRectF& body, const QBrush& background, const QMargins& shadow,
                                 const QColor& shadowBase, bool focused) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(body, m_radius, m_radius);

    // Shadow: a few widening, fading layers under the body.
    if (!shadow.isNull()) {
        const int layers = focused ? 6 : 4;
        p.setPen(Qt::NoPen);
        // From the widest and faintest layer inwards, so that the overlaps add up towards the
        // body. With four layers the outermost has (1 - 4/5) / 2 = 0.1 of the base alpha and the
        // innermost (1 - 1/5) / 2 = 0.4.
        for (int i = layers; i >= 1; --i) {
            const qreal grow = i * 1.0;
            QRectF r = body.adjusted(-grow, -grow + 3, grow, grow + 3);
            QColor c = shadowBase;
            c.setAlphaF(shadowBase.alphaF() * float(1.0 - qreal(i) / (layers + 1)) / 2.0f);
            p.setBrush(c);
            p.drawRoundedRect(r, m_radius + grow, m_radius + grow);
        }
    }

    p.fillPath(path, background);
    p.restore();
}

void FocusTile::paintOverlay(QPainter& p)
{
    const Xt xt = Xt::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(body, m_radius, m_radius);

    if (m_hovered && isEnabled())
        p.fillPath(path, withAlpha(xt.text, 0.04));

    // The animation ends at 1, so while the button is held the full-size ripple stays; the release
    // clears both conditions.
    if (m_mousePressed && m_ripple > 0) {
        const QPointF c = m_ripplePos;
        // The distance from the press to the farthest corner, so the circle covers the whole body
        // when m_ripple reaches 1. For a 200 x 100 body pressed at (50, 20) the larger distances
        // are 150 and 80, which gives a radius of 170.
        const qreal far = std::hypot(qMax(c.x() - body.left(), body.right() - c.x()),
            qMax(c.y() - body.top(), body.bottom() - c.y()));
        p.save();
        p.setClipPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(xt.accent, 0.15));
        p.drawEllipse(c, far * m_ripple, far * m_ripple);
        p.restore();
    }

    // Above the content (a poster would hide them): the selection bar, then the ring.
    if (m_selected)
        FocusLook::paintSelectionBar(p, body, layoutDirection(), xt);
    // The ring takes the place of the outline, so the two are not drawn over each other.
    if (showsFocus()) {
        FocusLook::paintRing(p, body, m_radius, xt);
    } else if (m_outlined) {
        QPen pen(xt.hairline, kOutlineWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path; moving the path in by half the width keeps the whole
        // stroke inside the body.
        const qreal half = kOutlineWidth / 2;
        p.drawRoundedRect(body.adjusted(half, half, -half, -half), qMax<qreal>(0, m_radius - half),
            qMax<qreal>(0, m_radius - half));
    }
}

void FocusTile::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A window becoming active again does not change which element has the focus.
    if (event->reason() != Qt::ActiveWindowFocusReason || !m_hasFocus)
        handleFocusChange(true);
}

void FocusTile::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The window losing activation keeps the element focused within it.
    if (event->reason() == Qt::ActiveWindowFocusReason && window()->focusWidget() == this)
        return;
    handleFocusChange(false);
}

bool FocusTile::isActivationKey(int key) const
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space;
}

void FocusTile::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad carries the keypad modifier, so that one is allowed; a combination such
    // as Ctrl+Enter goes to the base class.
    if (!isActivationKey(event->key()) || event->modifiers() & ~Qt::KeypadModifier || !canActivate()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A repeat is accepted but not remembered, so a key already held when the focus arrived here
    // cannot activate the tile on its release.
    if (!event->isAutoRepeat())
        m_pressedKey = event->key();
    event->accept();
}

void FocusTile::keyReleaseEvent(QKeyEvent* event)
{
    if (!isActivationKey(event->key()) || !canActivate()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || m_pressedKey != event->key())
        return;
    // Cleared before activate(), whose callback may delete the tile.
    m_pressedKey = 0;
    activate();
}

void FocusTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_mousePressed = true;
    m_ripplePos = event->position();
    m_ripple = 0;
    // Starting an animation that is already running does nothing, so it is stopped first to let a
    // quick second press begin again from the centre.
    m_rippleAnimation->stop();
    m_rippleAnimation->start();
    event->accept();
}

void FocusTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mousePressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // All press state is reset and the event accepted before activate(), after which the tile may
    // be gone.
    m_mousePressed = false;
    m_rippleAnimation->stop();
    m_ripple = 0;
    m_overlay->update();
    event->accept();
    // Dragging off the tile before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        activate();
}

void FocusTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_overlay->update();
}

void FocusTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_overlay->update();
}

void FocusTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per tile: showing it again later does not pull the focus back.
    if (m_autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void FocusTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The insets are fractions of the size and the overlay is outside the layout, so both have to
    // follow a resize by hand.
    m_overlay->setGeometry(rect());
    updateInsets();
}

void FocusTile::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Forgets a press under way, so that a release arriving after the tile is enabled again
        // does not activate it.
        m_pressedKey = 0;
        m_mousePressed = false;
    }
}

bool FocusTile::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // Children created in the constructor, the overlay itself among them, arrive here before
        // m_overlay is set.
        if (m_overlay)
            m_overlay->raise();
        break;
    case QEvent::ApplicationPaletteChange:
        // A new theme: the filled foreground follows the new on-accent colour.
        if (m_filled)
            updateForeground();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QSize FocusTile::sizeHint() const
{
    return grownSize(m_layout->sizeHint());
}

QSize FocusTile::minimumSizeHint() const
{
    return grownSize(m_layout->minimumSize());
}

// Takes the current margins out of the layout's size first, so the result stays the same while the
// scale animates. A flat tile with content of 200 x 80 and a focus scale of 1.25 asks for ceil(201
// * 1.25) = 252 by ceil(81 * 1.25) = 102; at rest the insets are 25 and 10, leaving 202 x 82.
QSize FocusTile::grownSize(QSize layoutSize) const
{
    // The body at rest is the grown body scaled down by the focus scale: the grown size is
    // chosen so that the content still gets its whole size at rest.
    const QMargins inset = insetMargins();
    const QMargins shadow = shadowMargins();
    const QSize body = layoutSize - QSize(inset.left() + inset.right() + shadow.left() + shadow.right(),
                                          inset.top() + inset.bottom() + shadow.top() + shadow.bottom());
    if (m_focusScale <= 1.0)
        return layoutSize - QSize(inset.left() + inset.right(), inset.top() + inset.bottom());
    // One pixel more each way for the rounding of the insets.
    return QSize(int(std::ceil((body.width() + 1) * m_focusScale)) + shadow.left() + shadow.right(),
                 int(std::ceil((body.height() + 1) * m_focusScale)) + shadow.top() + shadow.bottom());
}
