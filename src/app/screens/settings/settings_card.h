#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A rounded panel of the settings screen: an icon in the accent colour and a bold title, then
// labelled groups (a grey caption above, an optional grey explanatory line below) or link rows.
class SettingsCard : public QWidget
{
    Q_OBJECT

public:
    SettingsCard(const QString& iconName, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    // Appends a group; returns its caption label (and, through hint, its explanatory line when
    // withHint is set). The texts are set by the caller.
    QLabel* addGroup(QWidget* content, bool withHint = false, QLabel** hint = nullptr);
    // Appends any widget (a link row, a button).
    void addRow(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_body = nullptr;
};
