#pragma once

#include "models/saved_item.h"
#include "models/stream_ref.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One entry of the player's play list, built by the screen that opens the player.
struct PlayItem
{
    QString title;
    // A catalogue stream, resolved to its address by the playlist's source when it opens.
    std::optional<StreamRef> ref;
    // Without a reference: the address itself (a download's file path, or a stream given
    // by its address).
    QString url;
    // Channel logo address; empty for movies, episodes and downloads.
    QString logo;
    // Channel number label (the server's number, else the 1-based position); empty otherwise.
    QString number;
    // "movie:" + stream id, "episode:" + episode id, or a download's key; empty for live.
    QString progressKey;
    // Added to the recents when the item starts; absent for downloads.
    std::optional<SavedItem> saved;
    // The movie's frame rate from its details.
    std::optional<double> frameRate;
    // The channel's stream id for the programme guide; empty otherwise.
    QString epgId;
    // An archive programme (ref->isArchive()): its own start and end (UTC); the seek bar spans
    // them. Invalid otherwise.
    QDateTime programmeStart;
    QDateTime programmeEnd;
    // How many days of archive the channel keeps (0: none): live TV can then be paused and
    // resumed later, and the programme on air started over.
    int archiveDays = 0;
};

// The first item whose channel number is `number`, or -1.
int indexOfNumber(const QList<PlayItem>& items, int number);
