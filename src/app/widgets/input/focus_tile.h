#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QMargins>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QPainter;
class QVariantAnimation;

// The focusable, activatable tile that rows, posters, chips and buttons are built from.
// Put the content in contentLayout() (or setChild()). The tile paints its background, the
// focus ring (3 px accent, only in the traditional highlight mode), the outline, a soft
// shadow unless flat, the hover tint and the press ripple; while focused it grows to the
// focus scale over 120 ms. The tile's geometry is its focused size: at rest the body and the
// content are drawn shrunk by 1/focusScale around the centre, so nothing is clipped.
//
// Activation: a click, or Enter/Return/Select/Space released while focused (a key press
// is required first; auto-repeat is ignored). Without an on-activate callback the tile is
// inert but focusable. Activation also emits activated().
//
// Focus and selection follow theme/focus_look.h: while focus is shown, a ring in the focus
// colour, a raised fill, the accent glow and the lift; when selected, the accent tint and a
// bar at the start edge; both at once when focused and selected. A filled tile (a primary
// button) has the accent fill, and its child widgets get the on-accent colour as their
// text colour (through a style sheet on the tile). UI thread only.
class FocusTile : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
public:
    explicit FocusTile(QWidget* parent = nullptr);
    ~FocusTile() override;

    // The layout holding the content (a vertical box, no spacing, margins = padding).
    QBoxLayout* contentLayout() const { return m_layout; }
    // Replaces the content with one widget (the tile takes ownership).
    void setChild(QWidget* child);

    void setOnActivate(std::function<void()> callback) { m_onActivate = std::move(callback); }
    bool hasOnActivate() const { return bool(m_onActivate); }
    void setOnFocusChange(std::function<void(bool)> callback) { m_onFocusChange = std::move(callback); }

    // Take focus when first shown.
    void setAutofocus(bool on) { m_autofocus = on; }
    bool autofocus() const { return m_autofocus; }

    void setRadius(qreal radius);
    qreal radius() const { return m_radius; }
    // Background gradient; its coordinates are fractions of the tile (object bounding mode).
    // When set, no background colour is painted.
    void setGradient(std::optional<QLinearGradient> gradient);
    // Background when not selected; absent: the theme's tile colour. Qt::transparent allowed.
    void setColor(std::optional<QColor> color);
    void setOutlined(bool on);
    // The quiet selection mark (the current choice of a row of chips, the current season).
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    // The accent fill of a primary button.
    void setFilled(bool on);
    bool isFilled() const { return m_filled; }
    void setFocusScale(qreal scale);
    qreal focusScale() const { return m_focusScale; }
    void setPadding(QMargins padding);
    QMargins padding() const { return m_padding; }
    void setFlat(bool on);
    bool isFlat() const { return m_flat; }

    // Whether the tile has focus (follows the focus system).
    bool tileHasFocus() const { return m_hasFocus; }
    // Whether the focus is shown now (focused and the highlight mode is traditional).
    bool showsFocus() const;
    // The current scale (animates between 1.0 and the focus scale).
    qreal currentScale() const { return m_scale; }

    // Runs on-activate (when given) and emits activated().
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated();
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class FocusTileOverlay;
    void paintOverlay(QPainter& painter);
    // The shadow layers and the body's background.
    void paintBackground(QPainter& painter, const QRectF& body, const QBrush& background, const QMargins& shadow,
                          const QColor& shadowBase, bool focused) const;
    void handleFocusChange(bool focused);
    void animateScale();
    void updateInsets();
    void updateForeground();
    QRectF bodyRect() const;
    QMargins shadowMargins() const;
    QMargins insetMargins() const;
    // The tile's size for a size of its layout, as if fully grown.
    QSize grownSize(QSize layoutSize) const;
    bool canActivate() const;
    bool isActivationKey(int key) const;

    QBoxLayout* m_layout = nullptr;
    std::function<void()> m_onActivate;
    std::function<void(bool)> m_onFocusChange;
    std::optional<QLinearGradient> m_gradient;
    std::optional<QColor> m_color;
    QMargins m_padding;
    qreal m_radius = 12;
    qreal m_focusScale = 1.0;
    qreal m_scale = 1.0;
    bool m_autofocus = false;
    bool m_autofocusDone = false;
    bool m_outlined = false;
    bool m_selected = false;
    bool m_filled = false;
    bool m_flat = false;
    bool m_hasFocus = false;
    bool m_hovered = false;
    bool m_mousePressed = false;
    int m_pressedKey = 0;
    QPointF m_ripplePos;
    qreal m_ripple = 0; // 0..1 growth of the press ripple
    QWidget* m_overlay = nullptr; // paints the ring, tint and ripple above the content
    QVariantAnimation* m_scaleAnimation = nullptr;
    QVariantAnimation* m_rippleAnimation = nullptr;
    QMetaObject::Connection m_modeConnection;
};
