#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One programme of the stored programme guide, as the screens show it: times in UTC with the
// playlist's guide offset and the channel's correction already applied. Immutable value.
struct GuideProgramme
{
    // The live channel (the catalogue's stream id) the programme airs on.
    QString streamId;
    // start < end, both UTC.
    QDateTime start;
    QDateTime end;
    QString title;
    // May be empty.
    QString description;

    // start ≤ now < end.
    bool isOn(const QDateTime& now) const { return start <= now && now < end; }

    friend bool operator==(const GuideProgramme&, const GuideProgramme&) = default;
};

Q_DECLARE_METATYPE(GuideProgramme)
