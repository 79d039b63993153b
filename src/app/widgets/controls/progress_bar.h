#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

// A determinate linear bar: the filled part in the accent colour (or a given colour) over
// translucent white. Mirrors in a right-to-left layout. Default height 4.
class ProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressBar(double fraction = 0, QWidget* parent = nullptr);

    // Clamped to 0..1.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    void setColor(std::optional<QColor> color);
    void setBarHeight(int height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    std::optional<QColor> m_color;
    int m_height = 4;
};
