#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap at the available width, starting at the leading edge
// (the right one in a right-to-left layout), with fixed gaps between items and between rows.
// Each row may be centred instead. Items keep their size hints.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalGap = 10, int verticalGap = 10);
    ~FlowLayout() override;

    void setCentered(bool on) { m_centered = on; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hGap;
    int m_vGap;
    bool m_centered = false;
};
