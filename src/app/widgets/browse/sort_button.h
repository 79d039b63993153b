#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class SortMenu;

// The sort button of the movie and series screens: a rounded box (height 44) with a sort
// icon, the current mode's label and a drop-down arrow. OK or a click opens the sort menu of
// the five modes ("server", "added", "az", "za", "rating"; SortMenu), the current one chosen
// and focused; choosing one announces it through modeChosen() (the screen stores it and hands
// the stored mode back through setMode()) and then runs the callback (also for the current
// mode). UI thread only.
class SortButton : public QWidget
{
    Q_OBJECT

public:
    explicit SortButton(std::function<void()> onChanged, QWidget* parent = nullptr);

    // The stored mode ("server" until one is given), and the interface language of the
    // texts (empty: the default one).
    void setMode(const QString& mode);
    void setLanguage(const QString& language);

    // Chooses a mode, as the menu does.
    void choose(const QString& mode);
    // Opens the menu (or gives the one open already).
    SortMenu* openMenu();
    // The menu open now, or null.
    SortMenu* menu() const;
    QString currentMode() const;
    QString labelText() const;

signals:
    // A mode was chosen: it is to be stored.
    void modeChosen(const QString& mode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refreshText();
    QString languageCode() const;

    QString m_mode = QStringLiteral("server");
    QString m_language;
    std::function<void()> m_onChanged;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_arrow = nullptr;
    int m_pressedKey = 0;
    QPointer<SortMenu> m_menu;
};
