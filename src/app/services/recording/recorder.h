#pragma once

#include "services/recording/recording.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class RecordingStore;
class StreamTee;
class QTimer;

// Records one channel at a time into the recordings folder and keeps its row in the store up
// to date. The bytes come either from the tee (tee(): the engine plays through it, and the file
// gets what the server sends) or from whoever writes the file itself (the engine's own stream
// recording, for playlists); the recorder then watches the file's size.
//
// Disk space is checked before starting (below the margin it refuses) and every few seconds
// while it runs; a failed write or too little space stops it with the file kept and the row
// saying why. A recording with a planned end stops there.
//
// The store is not owned; when it goes first the row is no longer kept. UI thread only.
class Recorder : public QObject
{
    Q_OBJECT

public:
    enum class Source
    {
        Tee,     // the tee writes the file
        Engine,  // someone else writes the file at path()
    };

    struct Options
    {
        // Where the files go; empty: the store's folder.
        QString folder;
        // Below this much free space a recording does not start, and one running stops.
        qint64 marginBytes = 500LL * 1024 * 1024;
        // Free bytes on the file system of the folder; empty: QStorageInfo.
        std::function<qint64(const QString& folder)> freeSpace;
        std::function<QDateTime()> clock;
        int checkEveryMs = 3000;
    };

    explicit Recorder(RecordingStore* store, Options options, QObject* parent = nullptr);
    ~Recorder() override;

    // The recordings folder next to the downloads folder.
    static QString defaultFolder();
    QString folder() const;

    // The relay the engine plays a recorded channel through (made and started on first use;
    // null when it cannot listen).
    StreamTee* tee();

    // Starts recording `what` (its channel, name, title and planned end are used) at once.
    // Returns empty on success, else the text key of why not: "recordingNoSpace",
    // "recordingNoPlaylist", "recordingFileFailed", "recordingBusy".
    QString start(Recording what, Source source);
    // Stops the recording running (nothing when none): reason empty means as asked.
    void stop(const QString& reason = {});

    // Marks the running recording as the one planned for a guide programme (its start and
    // the planned start with the margin), so the guide finds it; nothing when none runs.
    void setPlan(const QDateTime& programmeStart, const QDateTime& plannedStart);

    bool active() const { return m_active; }
    const Recording& current() const { return m_current; }
    Source source() const { return m_source; }
    // How long the running recording has been going.
    qint64 elapsedMs() const;
    // Where the next recording of this channel goes (a new file name each time).
    QString pathFor(const Recording& what) const;

signals:
    void started(const Recording& recording);
    // The recording ended (as asked, at its end, or for the reason in its row).
    void stopped(const Recording& recording);
    // About once a second while it runs (the elapsed time, the size).
    void progressed();

private:
    QDateTime now() const;
    qint64 freeBytes() const;
    void tick();
    qint64 currentSize() const;

    QPointer<RecordingStore> m_store;  // may go first (siblings under one owner)
    Options m_options;
    StreamTee* m_tee = nullptr;
    QTimer* m_timer = nullptr;
    bool m_active = false;
    Source m_source = Source::Tee;
    Recording m_current;
    qint64 m_sinceCheckMs = 0;
    qint64 m_startedMs = 0;
};
