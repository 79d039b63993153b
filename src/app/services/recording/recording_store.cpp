/*
 * Keeps one playlist's recordings in memory and mirrors them to the preferences as a JSON array,
 * under a key that ends in the playlist id. load() chooses the playlist and reads its rows; put()
 * and remove() then change the list, write the whole array again and emit recordingsChanged().
 * Before load(), or after clear(), there is no playlist id, so put() refuses and save() does
 * nothing. The free functions at the top turn a row into JSON and back, with times as whole UTC
 * seconds.
 */
#include "services/recording/recording_store.h"

#include "models/coerce.h"
#include "platform/preferences.h"
#include "services/stored_json.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRecordings, "corvel.recordings")

namespace {
// Indexed by the numeric value of RecordingState, so the order must match the enum's. These words
// are also what stored lists contain: after a rename, rows saved with the old word read back as
// the caller's fallback.
const char* const kStateNames[] = {"scheduled", "recording", "done", "missed", "failed"};

// A negative number, including the fallback -1, gives an invalid QDateTime. Zero is a real time,
// the start of 1970.
QDateTime readTime(const Json& json)
{
    const qint64 secs = jsonInt(json, -1);
    return secs < 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// An invalid time leaves its key out instead of storing a number. Fractions of a second are
// dropped.
void writeTime(QJsonObject& o, const QString& key, const QDateTime& time)
{
    if (time.isValid())
        o.insert(key, time.toSecsSinceEpoch());
}

std::optional<Recording> readRecording(const Json& json)
{
    if (!json.isObject())
        return std::nullopt;
    Recording r;
    r.id = jsonText(json[u"id"]);
    r.channelId = jsonText(json[u"channelId"]);
    r.channelName = jsonText(json[u"channelName"]);
    r.title = jsonText(json[u"title"]);
    r.programmeStart = readTime(json[u"programmeStart"]);
    r.plannedStart = readTime(json[u"plannedStart"]);
    r.plannedEnd = readTime(json[u"plannedEnd"]);
    r.start = readTime(json[u"start"]);
    r.end = readTime(json[u"end"]);
    r.path = jsonText(json[u"path"]);
    // A negative stored size counts as 0, so -5 reads as 0.
    r.size = qMax<qint64>(0, jsonInt(json[u"size"], 0));
    // An unknown state word reads as Failed, which keeps the row in the list and out of the repair
    // in load().
    r.state = recordingStateFromName(jsonText(json[u"state"]), RecordingState::Failed);
    r.reason = jsonText(json[u"reason"]);
    // The id is what byId(), put() and remove() match on, so a row without one could not be
    // addressed; load() skips the rows refused here.
    if (r.id.isEmpty() || r.channelId.isEmpty())
        return std::nullopt;
    return r;
}

QJsonObject toJson(const Recording& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), r.id);
    o.insert(QStringLiteral("channelId"), r.channelId);
    o.insert(QStringLiteral("channelName"), r.channelName);
    if (!r.title.isEmpty())
        o.insert(QStringLiteral("title"), r.title);
    writeTime(o, QStringLiteral("programmeStart"), r.programmeStart);
    writeTime(o, QStringLiteral("plannedStart"), r.plannedStart);
    writeTime(o, QStringLiteral("plannedEnd"), r.plannedEnd);
    writeTime(o, QStringLiteral("start"), r.start);
    writeTime(o, QStringLiteral("end"), r.end);
    o.insert(QStringLiteral("path"), r.path);
    o.insert(QStringLiteral("size"), r.size);
    o.insert(QStringLiteral("state"), recordingStateName(r.state));
    if (!r.reason.isEmpty())
        o.insert(QStringLiteral("reason"), r.reason);
    return o;
}
}  // namespace

QString recordingStateName(RecordingState state)
{
    return QString::fromLatin1(kStateNames[int(state)]);
}

// The bound 5 is the length of kStateNames and must grow with it. The match is exact and
// case-sensitive: "missed" is found at index 3 and gives RecordingState(3), while "Missed" gives
// the fallback.
RecordingState recordingStateFromName(const QString& name, RecordingState fallback)
{
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kStateNames[i]))
            return RecordingState(i);
    }
    return fallback;
}

RecordingStore::RecordingStore(Preferences* preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

QString RecordingStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/corvel-player/recordings");
}

QString RecordingStore::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Replaces the list even when nothing is stored for the playlist or the stored value is not an
// array; the list is then empty and the signal is still emitted.
void RecordingStore::load(const QString& playlistId)
{
    m_playlistId = playlistId;
    m_recordings.clear();
    bool repaired = false;
    if (const std::optional<Json> stored = readStoredJson(m_preferences, kPrefix + playlistId);
        stored && stored->isArray()) {
        for (const Json& element : stored->array()) {
            std::optional<Recording> r = readRecording(element);
            if (!r) {
                qCWarning(lcRecordings) << "a stored recording without an id or a channel is left out";
                continue;
            }
            if (r->state == RecordingState::Recording) {
                // The run that wrote it ended without stopping it.
                const QFileInfo file(r->path);
                // The file decides, not the stored size: 5000 bytes on disk give Done with size
                // 5000, a missing or empty file gives Failed with size 0.
                r->size = file.exists() ? file.size() : 0;
                r->state = r->size > 0 ? RecordingState::Done : RecordingState::Failed;
                r->reason = r->size > 0 ? QStringLiteral("recordingInterrupted") : QStringLiteral("recordingNoData");
                // A stored end is kept. Otherwise the file's last modification stands in for it,
                // cut to whole seconds like the stored times; without data the end equals the
                // start, a length of zero.
                if (!r->end.isValid())
                    r->end = file.exists() && r->size > 0
                                 ? QDateTime::fromSecsSinceEpoch(file.lastModified().toSecsSinceEpoch(), Qt::UTC)
                                 : r->start;
                repaired = true;
            }
            m_recordings.append(*r);
        }
    }
    // Saving makes the repair happen once, since the row no longer says Recording at the next
    // load. It also drops the rows skipped above from storage; without a repair they stay there
    // until the next put() or remove().
    if (repaired)
        save();
    emit recordingsChanged();
}

// The stored list is left untouched, because the id is gone and nothing is saved here.
void RecordingStore::clear()
{
    m_playlistId.reset();
    m_recordings.clear();
    emit recordingsChanged();
}

std::optional<Recording> RecordingStore::byId(const QString& id) const
{
    for (const Recording& r : m_recordings) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

// An existing row is replaced where it stands, so updates do not reorder the list; a new one goes
// to the front.
bool RecordingStore::put(const Recording& recording)
{
    if (!m_playlistId || recording.id.isEmpty())
        return false;
    bool replaced = false;
    for (Recording& r : m_recordings) {
        if (r.id == recording.id) {
            r = recording;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_recordings.prepend(recording);
    save();
    emit recordingsChanged();
    return true;
}

void RecordingStore::remove(const QString& id)
{
    const std::optional<Recording> r = byId(id);
    if (!r)
        return;
    const QFileInfo file(r->path);
    // The file's directory must be the recordings folder itself once links and ".." are resolved.
    // With the folder /data/rec, /data/rec/a.ts is deleted but /data/rec/old/a.ts is not.
    const bool ours = !r->path.isEmpty() && file.isFile()
                      && QFileInfo(file.absolutePath()).canonicalFilePath() == QFileInfo(folder()).canonicalFilePath();
    if (!ours && file.exists())
        qCWarning(lcRecordings) << "a recording's file outside the recordings folder is left alone";
    else if (ours && !QFile::remove(r->path))
        qCWarning(lcRecordings) << "a recording's file could not be deleted";
    // The row goes even when its file was left alone or could not be deleted.
    m_recordings.removeIf([&](const Recording& x) { return x.id == id; });
    save();
    emit recordingsChanged();
}

void RecordingStore::save()
{
    if (!m_playlistId || !m_preferences)
        return;
    QJsonArray array;
    for (const Recording& r : m_recordings)
        array.append(toJson(r));
    m_preferences->setString(kPrefix + *m_playlistId, storedJsonText(array));
}
