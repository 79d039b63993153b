#pragma once

#include <QWidget>

// The plain screen background: paints the appearance's screen colour and holds one content
// widget, kept inside the window's safe area (the whole widget on the desktop).
class BgScaffold : public QWidget
{
    Q_OBJECT
public:
    explicit BgScaffold(QWidget* content = nullptr, QWidget* parent = nullptr);

    // Replaces the content (the scaffold takes ownership; the old content is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};
