#pragma once

#include <QObject>

class PlaybackSession;

// Tells the program's outer parts (the window, the desktop's media keys) about each playback
// session as it starts, wherever the app opened its player. Process-wide, created on first
// use and never destroyed. UI thread only.
class SessionAnnouncer : public QObject
{
    Q_OBJECT

public:
    static SessionAnnouncer* instance();

    // Called by the session itself when it starts.
    void announce(PlaybackSession* session);

signals:
    // The session may go at any time: watch its finished() or destroyed().
    void sessionStarted(PlaybackSession* session);

private:
    using QObject::QObject;
};
