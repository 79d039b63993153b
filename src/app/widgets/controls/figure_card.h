#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

// A rounded card with a grey caption over a large bold value (an account figure, a measured
// speed), at a fixed width. The value may be drawn in a colour of its own.
class FigureCard : public QFrame
{
    Q_OBJECT

public:
    FigureCard(int width, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void setValue(const QString& value, const QColor& color = QColor());
    QString value() const;
    QColor valueColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_caption = nullptr;
    QLabel* m_value = nullptr;
    QColor m_color;
};
