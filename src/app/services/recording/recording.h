#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// Where a recording is in its life. Scheduled and missed belong to recordings planned ahead;
// a recording that runs now is Recording; Done and Failed are final.
enum class RecordingState
{
    Scheduled,
    Recording,
    Done,
    Missed,
    Failed,
};

// One recording of a channel: what was (or is to be) recorded, into which file, and how it went.
struct Recording
{
    QString id;
    QString channelId;    // the live channel's stream id
    QString channelName;
    QString title;        // the programme's title from the guide; may be empty
    QDateTime programmeStart;  // UTC; the guide programme's own start when scheduled from it
    QDateTime plannedStart;  // UTC; invalid when it started at once (a schedule's margin included)
    QDateTime plannedEnd;    // UTC; invalid: until stopped
    QDateTime start;         // UTC; when the first byte was written (invalid before)
    QDateTime end;           // UTC; when it stopped (invalid while it runs)
    QString path;            // the file
    qint64 size = 0;         // bytes written (as last seen)
    RecordingState state = RecordingState::Scheduled;
    // Why it stopped or failed, as a text key ("recordingDiskFull", "recordingZapped",
    // "recordingClosed", "recordingStreamEnded", "recordingWriteFailed", ...); empty when it
    // stopped as asked or at its planned end.
    QString reason;

    friend bool operator==(const Recording&, const Recording&) = default;
};

Q_DECLARE_METATYPE(Recording)

QString recordingStateName(RecordingState state);
RecordingState recordingStateFromName(const QString& name, RecordingState fallback);
