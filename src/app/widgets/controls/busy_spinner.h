#pragma once

#include <QWidget>

class QVariantAnimation;

// A circular, indeterminate progress indicator in the accent colour (or, as a thin line,
// an indeterminate bar). Animates only while shown.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    enum class Shape { Circle, Bar };

    explicit BusySpinner(Shape shape = Shape::Circle, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Shape m_shape;
    QVariantAnimation* m_animation = nullptr;
    qreal m_phase = 0;
};
