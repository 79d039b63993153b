/*
 * Pairs a key's first press with its release, so a held key acts once; callers filter with
 * isActivationKey() before press() and release().
 */
#include "widgets/input/key_activation.h"

#include <QKeyEvent>

bool KeyActivation::isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space;
}

void KeyActivation::press(QKeyEvent* event)
{
    if (!event->isAutoRepeat())
        m_pressedKey = event->key();
    event->accept();
}

bool KeyActivation::release(QKeyEvent* event)
{
    event->accept();
    // A repeat's release leaves the remembered press in place.
    if (event->isAutoRepeat() || m_pressedKey != event->key())
        return false;
    m_pressedKey = 0;
    return true;
}
