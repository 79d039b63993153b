#pragma once

#include <QColor>
#include <QWidget>

// A rounded pill (radius 8) in a colour with its text in a small heavy dark style, e.g. the
// "Now" mark of the programme-guide card.
class Badge : public QWidget
{
    Q_OBJECT

public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_text;
    QColor m_color;
};
