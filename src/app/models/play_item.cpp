/*
 * Finds a channel by comparing labels as text, so "07" does not match 7.
 */
#include "models/play_item.h"

int indexOfNumber(const QList<PlayItem>& items, int number)
{
    const QString wanted = QString::number(number);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).number == wanted)
            return int(i);
    }
    return -1;
}
