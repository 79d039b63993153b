/*
 * Turns Scheduled rows of the store into recordings when their slot comes, and writes back how
 * each attempt went. The store holds the plan; m_runs holds just the background captures under
 * way, and m_asking the rows waiting for the user's answer. Control goes in a loop: the timer or a
 * store change calls check(), which passes due rows to begin(), and arm() sets the timer for the
 * next start. begin() picks the player, a capture of its own or a question to the user. A capture
 * ends through its Recorder's stopped signal, which leads to finish(), so code that wants to end
 * one stops the recorder and leaves the cleanup to that path.
 */
#include "services/recording/recording_scheduler.h"

#include "services/recording/recorder.h"
#include "services/recording/recording_store.h"
#include "services/recording/stream_capture.h"
#include "services/task_runner.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScheduler, "corvel.recording.schedule")

namespace {
// The timer never sleeps longer than this, so a clock changed meanwhile (or a machine that
// slept) is noticed.
constexpr qint64 kMaxSleepMs = 60 * 60 * 1000;

// Rows that count against the allowed connections and still stand for their programme; Done,
// Missed and Failed ones do not, so such a programme can be scheduled again.
bool holdsConnection(const Recording& r)
{
    return r.state == RecordingState::Scheduled || r.state == RecordingState::Recording;
}
}  // namespace

RecordingScheduler::RecordingScheduler(RecordingStore* store, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_network(network)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecordingScheduler::check);
    if (store) {
        // A list read (start, another playlist) or changed: what is due is looked at from the
        // event loop, once the receivers are there.
        connect(store, &RecordingStore::recordingsChanged, this, [this] { m_timer.start(0); });
        m_timer.start(0);
    }
}

RecordingScheduler::~RecordingScheduler()
{
    // Done here while m_runs is still alive, since finish() runs inside each stop and uses it.
    stopAll(QStringLiteral("recordingClosed"));
}

int RecordingScheduler::connectionLimit() const
{
    return std::max(1, allowedConnections ? allowedConnections() : 1);
}

int RecordingScheduler::openConnections() const
{
    int open = 0;
    for (const Run& run : m_runs)
        open += run.capture ? run.capture->openConnections() : 0;
    return open;
}

std::optional<Recording> RecordingScheduler::planned(const QString& channelId, const QDateTime& programmeStart) const
{
    if (!m_store)
        return std::nullopt;
    for (const Recording& r : m_store->recordings()) {
        if (holdsConnection(r) && r.channelId == channelId && r.programmeStart.isValid()
            && r.programmeStart == programmeStart)
            return r;
    }
    return std::nullopt;
}

// Sweeps over sorted +1/-1 edges and keeps the highest running sum. With rows 20:00-21:00 and
// 21:00-22:00 the sum goes 1, 0, 1, 0, so the answer is 1, not 2. The caller must have checked
// m_store.
int RecordingScheduler::overlapping(const QDateTime& from, const QDateTime& to, const QString& except) const
{
    // The most rows that hold a connection at one moment of [from, to).
    QList<std::pair<qint64, int>> edges;
    for (const Recording& r : m_store->recordings()) {
        if (!holdsConnection(r) || r.id == except)
            continue;
        // A running row counts from its real start, a waiting one from its planned start with the
        // margin.
        const QDateTime start = r.state == RecordingState::Recording && r.start.isValid() ? r.start : r.plannedStart;
        const QDateTime end = r.plannedEnd.isValid() ? r.plannedEnd : to;  // until stopped
        if (!start.isValid() || end <= from || start >= to)
            continue;
        edges.append({std::max(start, from).toMSecsSinceEpoch(), +1});
        edges.append({std::min(end, to).toMSecsSinceEpoch(), -1});
    }
    // An end at the moment another starts frees its connection first.
    std::sort(edges.begin(), edges.end());
    int open = 0;
    int most = 0;
    for (const auto& edge : edges) {
        open += edge.second;
        most = std::max(most, open);
    }
    return most;
}

QString RecordingScheduler::schedule(const Programme& programme)
{
    if (!m_store || !m_store->playlistId())
        return QStringLiteral("recordingNoPlaylist");
    if (programme.channelId.isEmpty() || !programme.start.isValid() || !programme.end.isValid()
        || programme.end <= programme.start)
        return QStringLiteral("recordingEnded");
    const QDateTime current = now();
    // With the default margins a programme 20:00-20:30 is planned for 19:58-20:35, so it can still
    // be scheduled at 20:32, for the three minutes left.
    const QDateTime plannedEnd = programme.end.addSecs(std::max(0, lateSeconds));
    if (plannedEnd <= current)
        return QStringLiteral("recordingEnded");
    if (planned(programme.channelId, programme.start))
        return QStringLiteral("recordingExists");
    const QDateTime plannedStart = programme.start.addSecs(-std::max(0, earlySeconds));
    // The part of the slot already past is left out. With a limit of 2, one overlapping row passes
    // (1 + 1) and two refuse (2 + 1). The player's connection is not counted here; begin() deals
    // with it when the time comes.
    if (overlapping(std::max(plannedStart, current), plannedEnd, {}) + 1 > connectionLimit())
        return QStringLiteral("recordingNoConnectionFree");

    Recording r;
    r.id = RecordingStore::newId();
    r.channelId = programme.channelId;
    r.channelName = programme.channelName;
    r.title = programme.title;
    r.programmeStart = programme.start;
    r.plannedStart = plannedStart;
    r.plannedEnd = plannedEnd;
    r.state = RecordingState::Scheduled;
    if (!m_store->put(r))
        return QStringLiteral("recordingNoPlaylist");
    return {};
}

bool RecordingScheduler::cancel(const QString& channelId, const QDateTime& programmeStart)
{
    const std::optional<Recording> r = planned(channelId, programmeStart);
    if (!r || !m_store)
        return false;
    // stop() runs finish() before it returns, and that erases this entry, so run must not be used
    // afterwards.
    if (const auto run = m_runs.constFind(r->id); run != m_runs.cend()) {
        run->recorder->stop();
        return true;
    }
    if (r->state != RecordingState::Scheduled)
        return stopThroughPlayer && stopThroughPlayer(*r);  // the player records it
    // Makes a late answer to an open question do nothing; see takeConnection().
    m_asking.remove(r->id);
    m_store->remove(r->id);
    return true;
}

void RecordingScheduler::stopAll(const QString& reason)
{
    // Works on a copy of the keys and looks each one up again, because every stop removes its
    // entry from m_runs.
    const QList<QString> ids = m_runs.keys();
    for (const QString& id : ids) {
        if (const auto run = m_runs.constFind(id); run != m_runs.cend())
            run->recorder->stop(reason);
    }
    m_asking.clear();
}

void RecordingScheduler::check()
{
    if (!m_store || !m_store->playlistId())
        return;
    const QDateTime current = now();
    // A copy of the list, since the loop puts rows into the store while it walks.
    const QList<Recording> rows = m_store->recordings();
    for (const Recording& r : rows) {
        if (r.state == RecordingState::Done && r.reason == QLatin1String("recordingInterrupted")
            && r.programmeStart.isValid() && r.plannedStart.isValid() && r.plannedEnd.isValid()
            && current >= r.plannedStart && current < r.plannedEnd) {
            // A planned recording the last run was writing when it ended: its file keeps what
            // it had, and the rest of the slot goes into a new one.
            Recording before = r;
            // The new reason keeps the next check() from matching this row again and starting yet
            // another continuation.
            before.reason = QStringLiteral("recordingContinued");
            m_store->put(before);
            // Keeps the programme and planned times, so planned() and cancel() find the new row;
            // the new id keeps it apart from the first file's row.
            Recording rest = r;
            rest.id = RecordingStore::newId();
            rest.path.clear();
            rest.size = 0;
            rest.start = QDateTime();
            rest.end = QDateTime();
            rest.reason.clear();
            rest.state = RecordingState::Scheduled;
            m_store->put(rest);
            // Called directly, because the copied list does not contain the new row.
            begin(rest);
            continue;
        }
        // A row with an open question stays Scheduled, so without the second test each check would
        // ask again.
        if (r.state != RecordingState::Scheduled || m_asking.contains(r.id))
            continue;
        // Beyond this test the slot is a real span that includes its start but not its end: at
        // exactly plannedEnd the row is missed.
        if (!r.plannedStart.isValid() || !r.plannedEnd.isValid() || r.plannedEnd <= r.plannedStart) {
            markFailed(r, QStringLiteral("recordingBadSchedule"));
        } else if (current >= r.plannedEnd) {
            // Its slot passed while the program was closed (or asleep).
            Recording missedRow = r;
            missedRow.state = RecordingState::Missed;
            missedRow.reason = QStringLiteral("recordingMissedClosed");
            m_store->put(missedRow);
            emit missed(missedRow);
        } else if (current >= r.plannedStart) {
            begin(r);
        }
    }
    arm();
}

void RecordingScheduler::arm()
{
    std::optional<QDateTime> next;
    for (const Recording& r : m_store->recordings()) {
        // Rows being asked about are skipped: their start is already past, so they would give a
        // delay of 0 and keep the timer firing until the answer came.
        if (r.state == RecordingState::Scheduled && r.plannedStart.isValid() && !m_asking.contains(r.id)
            && (!next || r.plannedStart < *next))
            next = r.plannedStart;
    }
    if (!next) {
        m_timer.stop();
        return;
    }
    // A start three hours away gives a sleep of one hour; check() then finds nothing due and arms
    // again. A start already past gives 0.
    m_timer.start(int(std::clamp<qint64>(now().msecsTo(*next), 0, kMaxSleepMs)));
}

void RecordingScheduler::begin(Recording recording)
{
    const QString watching = watchingChannel ? watchingChannel() : QString();
    // The player may decline by returning false; the recording then needs a connection of its own,
    // and the player's still counts below.
    if (!watching.isEmpty() && watching == recording.channelId && recordThroughPlayer && recordThroughPlayer(recording))
        return;  // the player's recorder has the row now
    const int limit = connectionLimit();
    const int busy = int(m_runs.size());
    const int player = watching.isEmpty() ? 0 : 1;
    if (busy + player < limit) {
        startCapture(recording);
        return;
    }
    // Asks just when the player's connection is the one in the way. With a limit of 2, one capture
    // and the player open, leaving the player frees a place; with a limit of 1 and a capture
    // running it would not, so the row fails without a question.
    if (player && busy < limit && askToStopWatching) {
        takeConnection(recording);
        return;
    }
    markFailed(recording, QStringLiteral("recordingNoConnectionFree"));
}

void RecordingScheduler::takeConnection(Recording recording)
{
    const QString id = recording.id;
    m_asking.insert(id, true);
    const QString watching = watchingChannel ? watchingChannel() : QString();
    // The callback carries the id alone and reads the row again, because it may have changed or
    // gone while the question was open.
    runFor(this, askToStopWatching(recording, watching), [this, id](bool record) {
        if (!m_asking.remove(id))
            return;  // cancelled meanwhile
        const std::optional<Recording> row = m_store ? m_store->byId(id) : std::nullopt;
        if (!row || row->state != RecordingState::Scheduled)
            return;
        if (!record) {
            markFailed(*row, QStringLiteral("recordingKeptWatching"));
        } else if (now() >= row->plannedEnd) {
            markFailed(*row, QStringLiteral("recordingMissedClosed"));
        } else {
            startCapture(*row);
        }
        // The last arm() passed over this row while its question was open, so the timer is set
        // anew.
        arm();
    });
}

void RecordingScheduler::startCapture(Recording recording)
{
    const Target target = targetOf ? targetOf(recording.channelId) : Target{};
    if (target.url.isEmpty()) {
        markFailed(recording, QStringLiteral("recordingNoStream"));
        return;
    }
    Recorder::Options options;
    options.clock = now;
    options.freeSpace = freeSpace;
    options.checkEveryMs = checkEveryMs;
    auto* recorder = new Recorder(m_store, options, this);
    // With Source::Engine the recorder writes nothing itself: it picks the path, keeps the row and
    // watches the size, while the capture fills the file. It has to start first, as the capture
    // needs its path.
    const QString refused = recorder->start(recording, Recorder::Source::Engine);
    if (!refused.isEmpty()) {
        // Nothing is connected yet and the recorder is not active, so it can be deleted at once
        // without a stopped signal.
        delete recorder;
        markFailed(recording, refused);
        return;
    }
    const QString id = recorder->current().id;
    auto* capture = new StreamCapture(m_network, this);
    capture->retryMs = captureRetryMs;
    // Entered before the capture starts, because a failure there stops the recorder, and finish()
    // does nothing for an id it cannot find.
    m_runs.insert(id, Run{recorder, capture});
    connect(recorder, &Recorder::stopped, this, [this, id](const Recording& done) { finish(id, done); });
    connect(capture, &StreamCapture::failed, recorder, [recorder](const QString& reason) { recorder->stop(reason); });
    if (!capture->start(target.url, target.headers, recorder->current().path)) {
        // Leads to finish(), which removes the run and announces the result, so markFailed() is
        // not needed here.
        recorder->stop(QStringLiteral("recordingFileFailed"));
        return;
    }
    qCInfo(lcScheduler) << "a scheduled recording started";
    emit started(recorder->current());
}

void RecordingScheduler::finish(const QString& id, const Recording& done)
{
    const auto run = m_runs.find(id);
    if (run == m_runs.end())
        return;
    // Copied and erased before anything else: a nested call for the same id returns early, and
    // receivers of the signals below see running() already lowered.
    Run parts = *run;
    m_runs.erase(run);
    parts.capture->stop();
    parts.capture->deleteLater();
    parts.recorder->disconnect(this);
    // deleteLater, because this runs inside the recorder's own stopped signal, with its stop()
    // still on the stack.
    parts.recorder->deleteLater();
    if (done.state == RecordingState::Failed)
        emit failed(done);
    else
        emit stopped(done);
}

// For rows that got no recording under way. The row is stored before failed() goes out, so a
// receiver that reads the store finds the final state; the signal is sent even when the store is
// gone.
void RecordingScheduler::markFailed(Recording recording, const QString& reason)
{
    qCInfo(lcScheduler) << "a scheduled recording could not start:" << reason;
    recording.state = RecordingState::Failed;
    recording.reason = reason;
    recording.end = now();
    if (m_store)
        m_store->put(recording);
    emit failed(recording);
}
