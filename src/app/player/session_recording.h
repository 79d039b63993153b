#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class PlaybackSession;
class Recorder;

// Records the channel a session plays, from the bytes the session's engine already receives:
// a `.ts` channel is opened once more through the recorder's tee (the old connection closes
// before the new one opens, so a subscription allowing one connection is never asked for a
// second) and the file gets the server's bytes; a playlist channel (`.m3u8`) is recorded by the
// engine's own stream recording. A zap, the player closing or the stream failing for good stop
// the recording and keep the file.
//
// Neither the session nor the recorder is owned; either may go first. UI thread only.
class SessionRecording : public QObject
{
    Q_OBJECT

public:
    SessionRecording(PlaybackSession* session, Recorder* recorder, QObject* parent = nullptr);
    ~SessionRecording() override;

    // The current item is a live channel (not an archive programme, not a file).
    bool canRecord() const;
    // Starts recording the current channel; until, when valid, is the planned end and title
    // the programme's. Returns empty or the text key of why it did not start.
    QString start(const QString& title, const QDateTime& until);
    // Stops (as asked: reason empty) and plays on.
    void stop(const QString& reason = {});
    // This session's recording runs.
    bool recording() const;

signals:
    // Started or stopped; reason is the stopped recording's reason key.
    void recordingChanged();
    void recordingStopped(const QString& reason);

private:
    void watch();
    void unroute();

    QPointer<PlaybackSession> m_session;
    QPointer<Recorder> m_recorder;
    bool m_mine = false;
    bool m_viaEngine = false;
    int m_index = -1;
};
