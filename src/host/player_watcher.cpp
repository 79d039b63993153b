/*
 * Filters the application's events, turns each show event of a player screen into a signal and
 * passes every event on to the base class.
 */
#include "player_watcher.h"

#include "screens/player/player_screen.h"

#include <QCoreApplication>
#include <QEvent>

PlayerWatcher::PlayerWatcher(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

PlayerWatcher::~PlayerWatcher()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool PlayerWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* player = qobject_cast<PlayerScreen*>(watched))
            emit playerShown(player);
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
