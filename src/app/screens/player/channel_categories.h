#pragma once

#include "models/play_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The categories the channel list inside the player steps through, and their channels as
// play items. Made by the screen that opens the player on a category (Live); the player
// screen shares it with its channel list. UI thread only.
class ChannelCategories
{
public:
    struct Entry
    {
        QString id;
        QString name;
    };

    virtual ~ChannelCategories();

    // In the order the section shows them; never empty.
    virtual QList<Entry> entries() const = 0;
    // The category the play list was made from.
    virtual QString initial() const = 0;
    // Whether the parental lock keeps the category closed now.
    virtual bool guarded(const QString& id) const = 0;
    // Asks for the PIN where one is needed; true when the lock is open at the end.
    virtual QCoro::Task<bool> unlock() = 0;
    // The category's channels as play items, the ones the lock keeps closed left out; empty
    // when the list cannot be had.
    virtual QCoro::Task<QList<PlayItem>> items(QString id) = 0;
};
