#pragma once

#include "models/stream_headers.h"
#include "services/recording/recording.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class Recorder;
class RecordingStore;
class StreamCapture;

// Records programmes planned ahead from the guide: a schedule is a Scheduled row of the
// recordings store (so it survives restarts) whose planned start and end hold the margins
// before and after the programme. At its start the channel is captured in the background on a
// connection of the program's own (StreamCapture) with a Recorder of its own watching the disk
// and stopping at the planned end; or, when the player shows that very channel, through the
// player (recordThroughPlayer).
//
// The account's allowed connections decide how many may run at once: a schedule that would
// need more than allowed at any moment is refused, and at its start one that finds no
// connection free fails, unless the player holds the connection and the user lets it go
// (askToStopWatching). A restart before the slot keeps the row scheduled, during it starts at
// once for what remains (also when the last run was recording it: its file is kept and the
// rest goes into a new one), after it marks the row Missed (announced once, with missed()).
//
// The store and the access manager are not owned and must outlive the scheduler. UI thread only.
class RecordingScheduler : public QObject
{
    Q_OBJECT

public:
    // A programme of the guide to record.
    struct Programme
    {
        QString channelId;
        QString channelName;
        QString title;
        QDateTime start;  // UTC
        QDateTime end;    // UTC
    };
    // Where a channel's live stream is, as the current playlist forms it now.
    struct Target
    {
        QString url;
        StreamHeaders headers;
    };

    RecordingScheduler(RecordingStore* store, QNetworkAccessManager* network, QObject* parent = nullptr);
    ~RecordingScheduler() override;

    // The margins added before and after a programme when it is scheduled.
    int earlySeconds = 2 * 60;
    int lateSeconds = 5 * 60;

    // The clock (tests move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // The connections the subscription allows at once (below one: one).
    std::function<int()> allowedConnections;
    // The stream of a channel (unset or an empty url: the recording fails).
    std::function<Target(const QString& channelId)> targetOf;
    // The live channel the player has open now (empty: none). Its connection counts.
    std::function<QString()> watchingChannel;
    // The player shows the recording's channel: records it there (true when it took it).
    std::function<bool(const Recording&)> recordThroughPlayer;
    // Stops a recording the player makes (cancelled from the guide); true when it was there.
    std::function<bool(const Recording&)> stopThroughPlayer;
    // No connection is free but the player's: asks whether to stop watching (true: the player
    // has let the connection go and the recording may take it). Unset: the recording fails.
    std::function<QCoro::Task<bool>(Recording, QString watching)> askToStopWatching;
    // Free bytes on the file system of the recordings folder (tests); empty: the real disk.
    std::function<qint64(const QString& folder)> freeSpace;
    // Recorder and capture timings the tests shorten.
    int checkEveryMs = 3000;
    int captureRetryMs = 1000;

    // Plans the programme with the margins. Returns empty on success, else the text key of
    // why not: "recordingNoPlaylist", "recordingEnded" (it is over), "recordingExists",
    // "recordingNoConnectionFree" (others need every allowed connection then).
    QString schedule(const Programme& programme);
    // Removes the schedule of that programme, or stops it when it runs (the file is kept).
    bool cancel(const QString& channelId, const QDateTime& programmeStart);
    // The row of that programme while it is scheduled or recording.
    std::optional<Recording> planned(const QString& channelId, const QDateTime& programmeStart) const;
    // What runs now in the background (not through the player).
    int running() const { return int(m_runs.size()); }
    // The open connections of the background recordings.
    int openConnections() const;
    int connectionLimit() const;

    // Stops what runs (the files kept, the rows saying why): before another playlist's list
    // is read.
    void stopAll(const QString& reason);

    // Starts what is due, marks what was missed and sets the timer (the timer and the store's
    // changes do it; tests call it after moving the clock).
    void check();

signals:
    void started(const Recording& recording);
    void stopped(const Recording& recording);
    // A scheduled recording that could not be made: its slot passed while the program was
    // closed (missed), or no connection or file was to be had at its start (failed; the row
    // says why).
    void missed(const Recording& recording);
    void failed(const Recording& recording);

private:
    struct Run
    {
        Recorder* recorder = nullptr;
        StreamCapture* capture = nullptr;
    };
    void begin(Recording recording);
    void takeConnection(Recording recording);
    void startCapture(Recording recording);
    void finish(const QString& id, const Recording& done);
    void markFailed(Recording recording, const QString& reason);
    void arm();
    int overlapping(const QDateTime& from, const QDateTime& to, const QString& except) const;

    QPointer<RecordingStore> m_store;
    QNetworkAccessManager* m_network;
    QHash<QString, Run> m_runs;
    QHash<QString, bool> m_asking;  // rows whose question is open
    QTimer m_timer;
};
