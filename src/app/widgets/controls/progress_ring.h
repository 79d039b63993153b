#pragma once

#include <QWidget>
#include <optional>

class QVariantAnimation;

// A circular progress indicator in the accent colour (stroke 3): the arc of the fraction
// when one is set, else a turning arc without a value (animated only while shown). Drawn
// clockwise from the top, counter-clockwise in a right-to-left layout.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(QWidget* parent = nullptr);

    // A fraction 0..1 (clamped), or nullopt for the turning arc.
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    bool isTurning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    std::optional<double> m_fraction;
    QVariantAnimation* m_animation = nullptr;
    qreal m_phase = 0;
};
