#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class Settings;

// The sort button of the movie and series screens: a rounded box (height 44) with a sort
// icon, the current mode's label and a drop-down arrow. It opens a menu of the five modes
// ("server", "added", "az", "za", "rating"), the current one checked; choosing one stores it
// through Settings::setSort and then runs the callback (also for the current mode).
class SortButton : public QWidget
{
    Q_OBJECT

public:
    SortButton(Settings* settings, const QString& section, std::function<void()> onChanged, QWidget* parent = nullptr);

    // Chooses a mode, as the menu does.
    void choose(const QString& mode);
    // Builds the menu as it would open now (the caller owns it).
    QMenu* buildMenu(QWidget* parent) const;
    QString currentMode() const;
    QString labelText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void openMenu();
    void refreshText();
    QString languageCode() const;

    Settings* m_settings;
    QString m_section;
    std::function<void()> m_onChanged;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_arrow = nullptr;
    int m_pressedKey = 0;
};
