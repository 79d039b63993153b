#pragma once

#include <QWidget>

// A Material icon drawn at a size in the palette's accent colour.
class GradientIcon : public QWidget
{
    Q_OBJECT

public:
    GradientIcon(const QString& iconName, int size, QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_size;
};
