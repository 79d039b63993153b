#pragma once

// What the widget tests share: a window shown and made active, keys sent as the keyboard or
// the remote sends them, the name of what has the focus, and the two layout directions as
// data rows. Header-only: it needs QtWidgets, which only the widget tests link.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace uitest {

// Shows the window and waits until it is the active one (keys go to it then).
inline bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Press and release of a key on a widget (QTest::keyClick refuses keys without a text,
// such as the channel and media keys).
inline void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// Press and release of a key at the focused widget, as the keyboard does: a key that moves
// the focus is released on the widget that has it then.
inline void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the focus");
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(target, &press);
    target = QApplication::focusWidget();
    QKeyEvent release(QEvent::KeyRelease, k, modifiers);
    QApplication::sendEvent(target ? target : QApplication::activeWindow(), &release);
}

// The object name of the focused widget, or of its nearest named parent.
inline QString focusedName()
{
    QWidget* f = QApplication::focusWidget();
    while (f && f->objectName().isEmpty())
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

// Data rows of a test run in both layout directions: an int column "direction".
inline void addDirectionRows()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("left to right") << int(Qt::LeftToRight);
    QTest::newRow("right to left") << int(Qt::RightToLeft);
}

} // namespace uitest
