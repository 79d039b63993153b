/*
 * Builds the play items and timings that player tests start from. Everything in an item follows
 * from its number, so a test can work out the title, address and saved id it expects. The list
 * builders call the single-item ones for 1 up to count.
 */
#pragma once

// Play lists and short timings for the player's tests: numbered channels and movies on a
// made-up server (the fake engine opens nothing), and timers short enough for a test.
#include "models/play_item.h"
#include "models/saved_item.h"
#include "player/player_timings.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>

namespace testplay {

using namespace std::chrono_literals;

// Fields not set here keep the defaults of PlayerTimings. The values depend on each other in a
// test: a stall before the start is allowed 450 ms, three times the 150 ms after it.
inline PlayerTimings fastTimings()
{
    PlayerTimings t;
    t.overlayHide = 80ms;
    t.saveEvery = 60ms;
    t.stallBeforeStart = 450ms;
    t.stallAfterStart = 150ms;
    t.retryStep = 10ms;
    t.infoPoll = 40ms;
    t.fade = 0ms;
    t.ringAfter = 60ms;
    t.pictureGrace = 150ms;
    return t;
}

// Leaves progressKey unset, unlike movie().
inline PlayItem channel(int n)
{
    PlayItem item;
    item.title = QStringLiteral("Channel %1").arg(n);
    item.url = QStringLiteral("http://tv.example:8080/live/u/p/%1.ts").arg(n);
    item.number = QString::number(n);
    item.saved = SavedItem(QStringLiteral("live"), QString::number(n), item.title, QString(), QJsonObject());
    return item;
}

// A url given here replaces only the address; title, progress key and saved id still come from id,
// as in "movie:7" for 7.
inline PlayItem movie(int id, const QString& url = {})
{
    PlayItem item;
    item.title = QStringLiteral("Movie %1").arg(id);
    item.url = url.isEmpty() ? QStringLiteral("http://tv.example:8080/movie/u/p/%1.mp4").arg(id) : url;
    item.progressKey = QStringLiteral("movie:%1").arg(id);
    item.saved = SavedItem(QStringLiteral("movie"), QString::number(id), item.title, QString(), QJsonObject());
    return item;
}

// Numbers start at 1, so index 0 holds channel 1; a count of 0 gives an empty list.
inline QList<PlayItem> channels(int count)
{
    QList<PlayItem> items;
    for (int i = 1; i <= count; ++i)
        items.append(channel(i));
    return items;
}

inline QList<PlayItem> movies(int count)
{
    QList<PlayItem> items;
    for (int i = 1; i <= count; ++i)
        items.append(movie(i));
    return items;
}

} // namespace testplay
