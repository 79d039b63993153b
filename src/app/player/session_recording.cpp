/*
 * Starts and stops a recording of the playing channel along one of two paths: the engine writes
 * the file itself, or the session is reopened at an address the recorder's tee relays. start()
 * picks the path, and m_viaEngine keeps the choice so that the teardown matches it. m_mine marks
 * the recorder's run as this object's; it gates both stop() and the handlers that watch()
 * connects, so a run is reported as ended once, whichever side ends it.
 */
#include "player/session_recording.h"

#include "player/playback_session.h"
#include "services/recording/recorder.h"
#include "services/recording/stream_tee.h"

#include <QUrl>

namespace {
bool isPlaylistChannel(const PlayItem& item)
{
    // A catalogue item is judged by its container alone. Otherwise the address decides, by its
    // path without the query, so live.M3U8?x=1 counts as a playlist.
    if (item.ref)
        return item.ref->container.compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
    return QUrl(item.url).path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}
}  // namespace

SessionRecording::SessionRecording(PlaybackSession* session, Recorder* recorder, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_recorder(recorder)
{
    watch();
}

SessionRecording::~SessionRecording()
{
    stop(QStringLiteral("recordingClosed"));
}

bool SessionRecording::canRecord() const
{
    if (!m_session || !m_recorder || m_session->disposed() || !m_session->live() || m_session->timeShifted())
        return false;
    const PlayItem& item = m_session->item();
    // A catalogue channel, or a stream given by its address; never a file.
    if (item.ref)
        return item.ref->kind == StreamRef::Kind::Live && !item.ref->isArchive();
    return !item.url.isEmpty() && !PlaybackEngine::isLocalFile(item.url);
}

bool SessionRecording::recording() const
{
    // An active recorder is not enough: m_mine says whether the run was started here.
    return m_mine && m_recorder && m_recorder->active();
}

QString SessionRecording::start(const QString& title, const QDateTime& until)
{
    if (!canRecord())
        return QStringLiteral("recordingNotLive");
    if (recording())
        return {};
    const PlayItem& item = m_session->item();
    Recording what;
    what.channelId = item.ref ? item.ref->id : !item.epgId.isEmpty() ? item.epgId : QStringLiteral("stream");
    what.channelName = item.title;
    what.title = title;
    what.plannedEnd = until;
    m_viaEngine = isPlaylistChannel(item);
    // Checked before the recorder starts, so a missing tee leaves nothing to undo.
    if (!m_viaEngine && !m_recorder->tee())
        return QStringLiteral("recordingFileFailed");
    const QString failure = m_recorder->start(what, m_viaEngine ? Recorder::Source::Engine : Recorder::Source::Tee);
    if (!failure.isEmpty())
        return failure;
    // Set before reopen(), because the route below hands back the direct address while m_mine is
    // false or m_index differs.
    m_mine = true;
    m_index = m_session->index();
    if (m_viaEngine) {
        if (PlaybackEngine* engine = m_session->engine())
            engine->setRecordFile(m_recorder->current().path);
    } else {
        // The channel plays on through the tee from its next open, which is now.
        // Only the recorded channel goes through it: a zap opens the next one directly (the
        // recording stops on the state change that follows).
        QPointer<StreamTee> tee = m_recorder->tee();
        // The lambda holds a bare this, so the route must be taken off before this object goes;
        // the destructor does that through stop().
        m_session->setStreamRoute([this, tee](const QString& address) {
            const bool ours = tee && m_mine && m_session && m_session->index() == m_index && !m_session->timeShifted();
            return ours ? tee->relayAddress(address) : address;
        });
        m_session->reopen();
    }
    emit recordingChanged();
    return {};
}

void SessionRecording::stop(const QString& reason)
{
    if (!m_mine)
        return;
    // Cleared before the recorder is stopped: a stopped signal raised inside that call then finds
    // m_mine false and returns, and the end is not emitted twice.
    m_mine = false;
    if (m_viaEngine && m_session && !m_session->disposed() && m_session->engine())
        m_session->engine()->setRecordFile(QString());
    // The open stream stays on the tee (nothing is reopened); the next open goes direct.
    unroute();
    if (m_recorder && m_recorder->active())
        m_recorder->stop(reason);
    emit recordingChanged();
    emit recordingStopped(reason);
}

void SessionRecording::unroute()
{
    if (m_session)
        m_session->setStreamRoute({});
}

void SessionRecording::watch()
{
    if (!m_session || !m_recorder)
        return;
    connect(m_recorder, &Recorder::stopped, this, [this](const Recording& r) {
        if (!m_mine)
            return;
        // Stopped by the recorder itself: its end, a full disk, a failed write.
        m_mine = false;
        if (m_viaEngine && m_session && !m_session->disposed() && m_session->engine())
            m_session->engine()->setRecordFile(QString());
        unroute();
        emit recordingChanged();
        emit recordingStopped(r.reason);
    });
    connect(m_session, &PlaybackSession::stateChanged, this, [this] {
        if (!m_mine || !m_session)
            return;
        // The first match gives the reason: a recording begun at index 4 ends as recordingZapped
        // at index 5, even if the new item has failed too.
        if (m_session->index() != m_index)
            stop(QStringLiteral("recordingZapped"));
        else if (m_session->timeShifted())
            stop(QStringLiteral("recordingTimeShifted"));
        else if (m_session->failed())
            stop(QStringLiteral("recordingStreamEnded"));
    });
    connect(m_session, &PlaybackSession::finished, this, [this] { stop(QStringLiteral("recordingClosed")); });
}
