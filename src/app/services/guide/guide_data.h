#pragma once

#include "models/guide_programme.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// The stored programme guide of the current playlist, as the screens read it. Channels are
// the catalogue's live stream ids; the guide's own channel ids and the matching stay inside
// the implementation. Every time is UTC with the offsets applied (display only: what is
// stored is not shifted).
//
// Reads are synchronous, indexed and small (one channel's window, one search page), made for
// a painted grid's visible rows; callers ask for what they show. UI thread only.
class GuideData : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~GuideData() override = default;

    // Whether the stored guide has any programme for the channel. A channel without one keeps
    // using the server's short programme call.
    virtual bool hasChannel(const QString& streamId) const = 0;

    // The channel's programmes that overlap [from, to), by start, without overlaps (a
    // programme that overlaps the one before it starts when that one ends).
    virtual QList<GuideProgramme> programmes(const QString& streamId, const QDateTime& from,
                                             const QDateTime& to) const = 0;

    // Programmes whose title or description holds every word of the query (the last word may
    // be a prefix), those not yet ended first by start, then past ones, most recent first; at
    // most limit. An empty query finds nothing.
    virtual QList<GuideProgramme> search(const QString& query, int limit) const = 0;

    // The correction of one channel's times, in minutes (multiples of 15; 0 when none).
    virtual int channelOffsetMinutes(const QString& streamId) const = 0;
    virtual void setChannelOffsetMinutes(const QString& streamId, int minutes) = 0;

signals:
    // Another guide is in place: an import finished, the playlist changed, an offset changed.
    // Everything read before may be stale.
    void guideChanged();
};
