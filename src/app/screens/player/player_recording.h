#pragma once

#include "screens/app_context.h"

#include <QObject>
#include <QRect>

class PlaybackSession;
class QKeyEvent;
class QWidget;
class RecordMark;
class SessionRecording;

// The player screen's part of recording: the Record key (R, the remote's Record key), the
// Record now card, the mark with the elapsed time over the picture, and the notice when a
// recording stops by itself. Made by the player screen for live channels when the context
// has a recorder; a child of the screen.
class PlayerRecording : public QObject
{
    Q_OBJECT

public:
    PlayerRecording(AppContext context, PlaybackSession* session, QWidget* screen);

    SessionRecording* recording() const { return m_recording; }
    RecordMark* mark() const { return m_mark; }

    // R or the Record key: the card when nothing records, else stops. True when handled.
    bool handleKey(QKeyEvent* event);
    void openCard();
    // Places the mark inside the screen's rectangle.
    void layout(const QRect& area);

private:
    void refresh();

    AppContext m_context;
    PlaybackSession* m_session;
    QWidget* m_screen;
    SessionRecording* m_recording = nullptr;
    RecordMark* m_mark = nullptr;
};
