#pragma once

#include "screens/app_context.h"
#include "services/recording/recording.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class PlayerScreen;
class RecordingScheduler;

// Tells the user of the scheduled recordings: a desktop notification (where the platform has
// one) and always a notice in the window when one starts, ends, fails or was missed while the
// program was closed. It also lends the scheduler what only the screens know: the channel the
// player shows, recording that channel through the player, and the question asked when the
// player holds the only connection ("Stop watching?": Record or Keep watching; unanswered for
// 30 s it records). Owned by the root; the scheduler is not owned. UI thread only.
class RecordingNotices : public QObject
{
    Q_OBJECT

public:
    RecordingNotices(AppContext context, RecordingScheduler* scheduler, QObject* parent = nullptr);

    // The notice's text of a recording that started, ended, failed or was missed.
    enum class Event { Started, Done, Failed, Missed };
    static QString textOf(const QString& lang, const Recording& recording, Event event);

    // How long the question waits for an answer before recording.
    int askTimeoutMs = 30000;

private:
    void announce(const Recording& recording, Event event);
    PlayerScreen* player() const;
    QString watching() const;
    bool recordThroughPlayer(const Recording& recording);
    QCoro::Task<bool> ask(Recording recording, QString watching);
    QString lang() const;

    AppContext m_context;
    RecordingScheduler* m_scheduler;
};
