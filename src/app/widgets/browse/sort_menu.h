#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ChoiceTile;
class QFrame;
class QScrollArea;

// The sort modes as a menu for the remote: a panel under the sort button (its start edge on the
// button's), over a shade across the whole window, with one choice tile per mode. The current
// mode's tile is chosen and takes the focus when the menu opens; Up and Down move between the
// tiles (the arrows stay inside the panel; a list taller than the window scrolls, keeping the
// focused tile in sight), OK or a click chooses (chosen(), then the menu
// closes), Escape, Back or a click on the shade closes it with no change. The focus goes back
// to the button. The menu is a child of `host` (the window's content, so that it lies above
// every screen) and deletes itself when closed, or when the button is hidden or deleted.
// UI thread only.
class SortMenu : public QWidget
{
    Q_OBJECT

public:
    // modes: the values in order; labels: their texts, the same length.
    SortMenu(QWidget* host, QWidget* anchor, const QStringList& modes, const QStringList& labels,
             const QString& current);

    void open();
    void close();

    QString current() const { return m_current; }
    QStringList modes() const { return m_modes; }
    ChoiceTile* tile(const QString& mode) const;
    QList<ChoiceTile*> tiles() const { return m_tiles; }
    QFrame* panel() const { return m_panel; }
    bool isClosing() const { return m_closing; }

    // The widget a menu of `anchor` goes in: the content of anchor's window.
    static QWidget* hostFor(QWidget* anchor);

signals:
    void chosen(const QString& mode);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void choose(const QString& mode);

    QFrame* m_panel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QStringList m_modes;
    QString m_current;
    QList<ChoiceTile*> m_tiles;
    QPointer<QWidget> m_anchor;
    bool m_closing = false;
};
