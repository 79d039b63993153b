// MpvEngine: the UI-thread side of mpv's event queue (properties, logs, replies).
#include "player/mpv_engine.h"

#include <QLoggingCategory>
#include "models/redaction.h"
#include "player/mpv_library.h"

namespace {

Q_LOGGING_CATEGORY(lcMpvEvents, "corvel.mpv.events", QtWarningMsg)

const mpv_node* mapValue(const mpv_node& map, const char* key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

// The playlist entry a loadfile reply names; -1 when the library does not say.
int64_t playlistEntry(const mpv_node& result)
{
    const mpv_node* id = mapValue(result, "playlist_entry_id");
    return id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : -1;
}

QString nodeText(const mpv_node* node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

qint64 nodeInt(const mpv_node* node)
{
    if (!node)
        return 0;
    if (node->format == MPV_FORMAT_INT64)
        return node->u.int64;
    if (node->format == MPV_FORMAT_DOUBLE)
        return qint64(node->u.double_);
    return 0;
}

bool nodeFlag(const mpv_node* node)
{
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag;
}

}  // namespace

void MpvEngine::drainEvents()
{
    QPointer<MpvEngine> self(this);
    while (self && m_mpv) {
        mpv_event* event = m_api->wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvEngine::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        onProperty(property->name, property->format, property->data);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* log = static_cast<const mpv_event_log_message*>(event.data);
        onLog(log->prefix, log->level, log->text);
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        QString text;
        if (event.error >= 0 && property->format == MPV_FORMAT_STRING && property->data)
            text = QString::fromUtf8(*static_cast<char**>(property->data));
        completeRequest(event.reply_userdata, event.error, text);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        completeRequest(event.reply_userdata, event.error, {});
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == m_lastOpenReply && event.error >= 0 && event.data)
            m_lastOpenEntry = playlistEntry(static_cast<const mpv_event_command*>(event.data)->result);
        if (m_openReplies.erase(event.reply_userdata) && event.error < 0) {
            // The open request itself was refused: no file will start for it.
            qCWarning(lcMpvEvents) << "loadfile refused:" << m_api->error_string(event.error);
            if (m_pendingOpens > 0 && --m_pendingOpens == 0)
                setLoading(false);
            emit errorOccurred();
            break;
        }
        completeRequest(event.reply_userdata, event.error, {});
        break;
    case MPV_EVENT_START_FILE: {
        // Opens given in quick succession replace one another before they start: the last
        // one's start is the one that counts, and none before it is still to come.
        const auto* started = static_cast<const mpv_event_start_file*>(event.data);
        if (started && m_lastOpenEntry >= 0) {
            if (started->playlist_entry_id == m_lastOpenEntry)
                m_pendingOpens = 1;
            else if (m_pendingOpens > 1)
                --m_pendingOpens;
            else
                break;  // an earlier open started late; the last one is still to start
        }
        if (m_pendingOpens > 0 && --m_pendingOpens == 0) {
            m_awaitingFrame = true;
            m_awaitingPicture = true;
            m_videoConfigured = false;
            setLoading(true);
        }
        break;
    }
    case MPV_EVENT_VIDEO_RECONFIG:
        // The old file's video output is taken down before the new file starts: a
        // reconfiguration after that is the new file's, and comes before its first picture
        // is handed to the view. A picture the view puts up before it is still the old file's.
        if (m_awaitingPicture)
            m_videoConfigured = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_pendingOpens == 0 && m_awaitingFrame) {
            m_awaitingFrame = false;
            m_frameShown = true;
            setLoading(false);
            emit firstFrame();
            reportInputEnd();
        }
        break;
    case MPV_EVENT_END_FILE:
        if (m_pendingOpens == 0) {
            m_awaitingFrame = false;
            m_awaitingPicture = false;
            setLoading(false);
        }
        break;
    default:
        break;
    }
}

void MpvEngine::notePictureShown()
{
    if (!awaitingPicture())
        return;
    m_awaitingPicture = false;
    emit pictureShown();
}

void MpvEngine::reportInputEnd()
{
    // An input that ends before the first frame is the open's failure, reported through
    // the error log or the end of playback.
    if (!m_inputEof || !m_frameShown || m_inputEndReported || m_pendingOpens != 0)
        return;
    m_inputEndReported = true;
    emit inputEnded();
}

void MpvEngine::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit changed();
}

void MpvEngine::onProperty(const char* name, int format, void* data)
{
    const QByteArray key(name);
    const bool has = format != MPV_FORMAT_NONE && data;
    // While an open is on its way, values still describe the file being replaced.
    const bool current = m_pendingOpens == 0;

    if (key == "time-pos" || key == "duration") {
        if (!current)
            return;
        const double seconds = has && format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(data) : 0.0;
        const Duration value{qMax<qint64>(0, qint64(seconds * 1000.0 + 0.5))};
        Duration& field = key == "time-pos" ? m_position : m_duration;
        if (field != value) {
            field = value;
            emit changed();
        }
    } else if (key == "pause") {
        const bool paused = has && *static_cast<int*>(data);
        if (paused != m_paused) {
            m_paused = paused;
            emit changed();
        }
    } else if (key == "paused-for-cache") {
        const bool waiting = has && *static_cast<int*>(data);
        if (waiting != m_pausedForCache) {
            m_pausedForCache = waiting;
            emit changed();
        }
    } else if (key == "track-list") {
        if (!current)
            return;
        QList<Track> tracks;
        if (has && format == MPV_FORMAT_NODE) {
            const auto* list = static_cast<const mpv_node*>(data);
            if (list->format == MPV_FORMAT_NODE_ARRAY) {
                for (int i = 0; i < list->u.list->num; ++i) {
                    const mpv_node& entry = list->u.list->values[i];
                    Track track;
                    track.id = nodeInt(mapValue(entry, "id"));
                    track.type = nodeText(mapValue(entry, "type"));
                    track.title = nodeText(mapValue(entry, "title"));
                    track.lang = nodeText(mapValue(entry, "lang"));
                    track.selected = nodeFlag(mapValue(entry, "selected"));
                    tracks.append(track);
                }
            }
        }
        if (tracks != m_trackList) {
            m_trackList = tracks;
            emit changed();
        }
    } else if (key == "video-params") {
        if (!current)
            return;
        QSize size;
        if (has && format == MPV_FORMAT_NODE) {
            const auto* params = static_cast<const mpv_node*>(data);
            size = QSize(int(nodeInt(mapValue(*params, "w"))), int(nodeInt(mapValue(*params, "h"))));
        }
        m_videoSize = size.isValid() ? size : QSize(0, 0);
    } else if (key == "demuxer-cache-state") {
        if (!current)
            return;
        const bool eof = has && format == MPV_FORMAT_NODE
                         && nodeFlag(mapValue(*static_cast<const mpv_node*>(data), "eof"));
        if (eof != m_inputEof) {
            m_inputEof = eof;
            reportInputEnd();
        }
    } else if (key == "eof-reached") {
        if (!current)
            return;
        const bool atEnd = has && format == MPV_FORMAT_FLAG && *static_cast<int*>(data);
        if (atEnd != m_atEnd) {
            m_atEnd = atEnd;
            if (atEnd)
                emit ended();
        }
    } else if (key == "sub-text") {
        const QString text = has && format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char**>(data))
                                                                : QString();
        if (text != m_subText) {
            m_subText = text;
            emit subtitleTextChanged(m_subText);
        }
    }
}

bool MpvEngine::isFailure(const QByteArray& module, const QByteArray& text)
{
    // Modules whose error messages are failures of the media; hardware-decoder probing and
    // the like log errors under other names and are ignored.
    static const QByteArrayList modules = {"file", "vd", "ad", "cplayer", "stream"};
    // A hardware decoder that does not open (hwdec "auto" tries them before the software
    // one) is not a failure: mpv goes on to the next decoder, and when none opens it says
    // so in a message of its own.
    if (module == "vd" && text.trimmed() == "Could not open codec.")
        return false;
    // Nor is a machine without a working sound device: the picture plays on without sound.
    if (module == "cplayer" && text.startsWith("Could not open/initialize audio device"))
        return false;
    if (modules.contains(module))
        return true;
    return module == "ffmpeg" && text.startsWith("tcp:");
}

void MpvEngine::onLog(const char* prefix, const char* level, const char* text)
{
    const QByteArray levelName(level);
    if (levelName != "error" && levelName != "fatal")
        return;
    const QByteArray module(prefix);
    const QByteArray message(text);
    if (!isFailure(module, message))
        return;
    // mpv names the address it failed to open: never its password.
    qCDebug(lcMpvEvents) << module << withoutSecrets(QString::fromUtf8(message.trimmed()));
    emit errorOccurred();
}
