/*
 * Connects the recording scheduler with the window. In one direction its signals pass through
 * announce(), which words them with textOf() and shows them; in the other, the scheduler calls
 * functions installed on it here to learn what is being watched, to record or stop through the
 * player, and to ask the user. The player is looked up on each call and not stored, since screens
 * come and go between calls. The functions that return a bool tell the scheduler whether the
 * request was taken care of or may go ahead.
 */
#include "screens/downloads/recording_notices.h"

#include "l10n.h"
#include "platform/notifier.h"
#include "player/playback_session.h"
#include "player/session_recording.h"
#include "screens/navigator.h"
#include "screens/player/player_recording.h"
#include "screens/player/player_screen.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_scheduler.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

RecordingNotices::RecordingNotices(AppContext context, RecordingScheduler* scheduler, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_scheduler(scheduler)
{
    // Without a scheduler the object stays idle: nothing is connected or installed.
    if (!scheduler)
        return;
    connect(scheduler, &RecordingScheduler::started, this, [this](const Recording& r) { announce(r, Event::Started); });
    connect(scheduler, &RecordingScheduler::stopped, this, [this](const Recording& r) { announce(r, Event::Done); });
    connect(scheduler, &RecordingScheduler::failed, this, [this](const Recording& r) { announce(r, Event::Failed); });
    connect(scheduler, &RecordingScheduler::missed, this, [this](const Recording& r) { announce(r, Event::Missed); });
    scheduler->watchingChannel = [this] { return watching(); };
    scheduler->recordThroughPlayer = [this](const Recording& r) { return recordThroughPlayer(r); };
    scheduler->stopThroughPlayer = [this](const Recording& r) {
        Recorder* recorder = m_context.recorder;
        // The id check keeps a request for one recording from stopping another that is running.
        // False means that nothing was stopped here.
        if (!recorder || !recorder->active() || recorder->current().id != r.id)
            return false;
        PlayerScreen* screen = player();
        PlayerRecording* part = screen ? screen->recording() : nullptr;
        // When the player's session is the one recording, the stop goes through it; otherwise the
        // recorder is stopped directly.
        if (SessionRecording* session = part ? part->recording() : nullptr; session && session->recording())
            session->stop();
        else
            recorder->stop();
        return true;
    };
    scheduler->askToStopWatching = [this](Recording r, QString channel) { return ask(std::move(r), std::move(channel)); };
}

QString RecordingNotices::lang() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

// A recording without a title is named by its channel, so title and channel are then the same
// text. The values go into a single arg() call, which replaces all the markers at once; a "%1"
// inside a title is thus left as it is.
QString RecordingNotices::textOf(const QString& lang, const Recording& r, Event event)
{
    const QString title = r.title.isEmpty() ? r.channelName : r.title;
    switch (event) {
    case Event::Started:
        return Tr::tr(lang, QStringLiteral("recordingNoticeStarted")).arg(title, r.channelName);
    case Event::Done:
        return Tr::tr(lang, QStringLiteral("recordingNoticeDone")).arg(title, r.channelName);
    case Event::Failed:
        // The reason is itself a text key and is translated before it is inserted; an empty one
        // falls back to "recordingNoData".
        return Tr::tr(lang, QStringLiteral("recordingNoticeFailed"))
            .arg(title, r.channelName, Tr::tr(lang, r.reason.isEmpty() ? QStringLiteral("recordingNoData") : r.reason));
    case Event::Missed:
        break;
    }
    // The programme's own start is preferred to the planned one. It is shown in local time, such
    // as "05/03 20:30", and isolated so that it keeps its order within right-to-left text.
    const QDateTime when = (r.programmeStart.isValid() ? r.programmeStart : r.plannedStart).toLocalTime();
    return Tr::tr(lang, QStringLiteral("recordingNoticeMissed"))
        .arg(title, r.channelName, Tr::isolatedLtr(when.toString(QStringLiteral("dd/MM HH:mm"))));
}

void RecordingNotices::announce(const Recording& recording, Event event)
{
    const QString l = lang();
    const QString text = textOf(l, recording, event);
    if (m_context.services.notifier)
        m_context.services.notifier->notify(Tr::tr(l, QStringLiteral("recordingNoticeTitle")), text);
    if (m_context.navigator)
        m_context.navigator->showMessage(text);
}

// Only the screen on top counts. A player covered by another screen gives null, and so does a
// missing navigator.
PlayerScreen* RecordingNotices::player() const
{
    return m_context.navigator ? qobject_cast<PlayerScreen*>(m_context.navigator->top()) : nullptr;
}

// Gives the scheduler a text to compare with a channel id, empty when no channel is playing.
// Channel "42" gives "42" when live and "archive:42" for one of its past programmes, so the latter
// does not match the live channel.
QString RecordingNotices::watching() const
{
    PlayerScreen* screen = player();
    PlaybackSession* session = screen ? screen->session() : nullptr;
    if (!session || session->items().isEmpty())
        return {};
    const PlayItem& item = session->item();
    if (!item.ref || item.ref->kind != StreamRef::Kind::Live)
        return {};  // a film, an episode or a file holds no channel's connection
    // An archive programme of a channel is a stream of that server as well: it counts as
    // watching, though not the same channel live.
    return item.ref->isArchive() ? QStringLiteral("archive:") + item.ref->id : item.ref->id;
}

// Returns false when the player cannot take the recording or is already making one, with the
// schedule's row untouched. The channel is not compared here, so the caller has to know that the
// player is showing it.
bool RecordingNotices::recordThroughPlayer(const Recording& recording)
{
    PlayerScreen* screen = player();
    PlayerRecording* part = screen ? screen->recording() : nullptr;
    SessionRecording* session = part ? part->recording() : nullptr;
    if (!session || !session->canRecord() || session->recording())
        return false;
    // An empty result from start() means that it worked. The scheduled row is removed only after
    // that, so a failed start does not lose it.
    if (!session->start(recording.title, recording.plannedEnd).isEmpty())
        return false;
    // The player's recorder made a row of its own: the schedule's is done with, and the new
    // one says which programme it is (the guide's mark and Cancel recording find it).
    if (m_context.recordings)
        m_context.recordings->remove(recording.id);
    if (Recorder* recorder = m_context.recorder)
        recorder->setPlan(recording.programmeStart, recording.plannedStart);
    return true;
}

// True means that recording may begin, false that the user keeps watching. The navigator and the
// screen are held in QPointers because either can be destroyed while the coroutine is suspended.
QCoro::Task<bool> RecordingNotices::ask(Recording recording, QString channel)
{
    QPointer<Navigator> navigator = m_context.navigator;
    // With no window there is nobody to ask, so the recording goes ahead.
    if (!navigator)
        co_return true;
    QPointer<PlayerScreen> screen = player();
    const QString l = lang();
    QString watchingName = channel;
    // What the player shows is a better name for the question than the channel passed in, which
    // remains the fallback.
    if (screen && screen->session() && !screen->session()->items().isEmpty())
        watchingName = screen->session()->item().title;
    const QString title = recording.title.isEmpty() ? recording.channelName : recording.title;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    // Closing the dialog makes the awaited call return. The flag is set first, so that the code
    // after it can tell a timeout from a dialog the user closed.
    connect(&timeout, &QTimer::timeout, this, [&timedOut, navigator] {
        timedOut = true;
        if (navigator)
            navigator->dismissDialog();
    });
    timeout.start(askTimeoutMs);
    QStringList buttons;
    buttons.append(Tr::tr(l, QStringLiteral("recordingAskRecord")));
    buttons.append(Tr::tr(l, QStringLiteral("recordingAskKeep")));
    const QString askTitle = Tr::tr(l, QStringLiteral("recordingAskTitle")).arg(title);
    const QString askText = Tr::tr(l, QStringLiteral("recordingAskText")).arg(watchingName);
    const int choice = co_await navigator->showDialog(askTitle, askText, buttons, 0);
    // Stopped at once, or a late timeout could close some other dialog during the waits below.
    timeout.stop();
    // Button 0 records and button 1 keeps watching. A negative choice records only after the
    // timeout; when the user closed the dialog it counts as keep watching.
    const bool record = choice == 0 || (choice < 0 && timedOut);
    if (!record)
        co_return false;
    // The player lets its connection go: the screen leaves, its engine closes the stream.
    if (screen && navigator)
        navigator->remove(screen);
    // The pointer turns null once the screen is destroyed. The wait is at most 50 × 50 ms = 2.5 s.
    for (int i = 0; i < 50 && screen; ++i)
        co_await QCoro::sleepFor(50ms);
    // The engine's core is destroyed on the pool; the connection is closed once it is done.
    for (int i = 0; i < 60 && QThreadPool::globalInstance()->activeThreadCount() > 0; ++i)
        co_await QCoro::sleepFor(50ms);
    co_return true;
}
