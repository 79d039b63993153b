/*
 * Runs a recording as a small state machine around m_active: start() checks the conditions, fills
 * m_current and sets a one-second timer going, tick() watches the planned end, the disk and the
 * file size, and stop() closes the row with its outcome. Changes to m_current are put into the
 * store as they happen, so the row follows the recording. The timer, a write error from the relay,
 * the owner and the destructor can all end a recording; they meet in stop(), which does its work
 * once per successful start().
 */
#include "services/recording/recorder.h"

#include "services/recording/recording_store.h"
#include "services/recording/stream_tee.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRecorder, "corvel.recorder")

namespace {
constexpr int kTickMs = 1000;
}

Recorder::Recorder(RecordingStore* store, Options options, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_options(std::move(options))
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &Recorder::tick);
}

Recorder::~Recorder()
{
    // Emits stopped() if a recording still runs; the timer and the relay are children, so they
    // still exist at this point.
    stop(QStringLiteral("recordingClosed"));
}

QString Recorder::defaultFolder()
{
    return RecordingStore::defaultFolder();
}

QString Recorder::folder() const
{
    if (!m_options.folder.isEmpty())
        return m_options.folder;
    return m_store ? m_store->folder() : defaultFolder();
}

StreamTee* Recorder::tee()
{
    if (!m_tee) {
        m_tee = new StreamTee(this);
        // A relay that cannot listen is deleted again, so the next call makes a new attempt
        // instead of returning a dead one.
        if (!m_tee->start()) {
            qCWarning(lcRecorder) << "the recording relay cannot listen on the loopback";
            delete m_tee;
            m_tee = nullptr;
            return nullptr;
        }
        connect(m_tee, &StreamTee::writeFailed, this, [this](const QString& reason) {
            if (m_active && m_source == Source::Tee)
                stop(reason);
        });
    }
    return m_tee;
}

QDateTime Recorder::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

qint64 Recorder::freeBytes() const
{
    if (m_options.freeSpace)
        return m_options.freeSpace(folder());
    QStorageInfo storage(folder());
    storage.refresh();
    // -1 means unknown; start() and tick() then skip the space check rather than refuse or stop.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

QString Recorder::pathFor(const Recording& what) const
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]"));
    // Channel "a/b" gives a name beginning "a_b-"; when the name is already taken, -2, -3 and so
    // on go before the extension.
    const QString channel = QString(what.channelId).replace(outside, QStringLiteral("_")).left(40);
    const QString stamp = now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString extension = what.path.endsWith(QLatin1String(".mkv")) ? QStringLiteral("mkv") : QStringLiteral("ts");
    QString path = QDir(folder()).filePath(QStringLiteral("%1-%2.%3").arg(channel, stamp, extension));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder()).filePath(QStringLiteral("%1-%2-%3.%4").arg(channel, stamp).arg(n).arg(extension));
    return path;
}

// Each refusal returns before m_current is touched, so current() still shows the previous
// recording.
QString Recorder::start(Recording what, Source source)
{
    if (m_active)
        return QStringLiteral("recordingBusy");
    if (!m_store || !m_store->playlistId())
        return QStringLiteral("recordingNoPlaylist");
    if (!QDir().mkpath(folder()))
        return QStringLiteral("recordingFileFailed");
    const qint64 free = freeBytes();
    if (free >= 0 && free < m_options.marginBytes)
        return QStringLiteral("recordingNoSpace");

    if (what.id.isEmpty())
        what.id = RecordingStore::newId();
    // pathFor() takes the extension from the incoming path, so this must run before the path is
    // overwritten; anything not ending in .mkv becomes .ts.
    what.path = pathFor(what);
    what.start = now();
    what.end = QDateTime();
    what.size = 0;
    what.reason.clear();
    what.state = RecordingState::Recording;
    if (source == Source::Tee) {
        StreamTee* relay = tee();
        if (!relay || !relay->startWriting(what.path))
            return QStringLiteral("recordingFileFailed");
    }
    m_source = source;
    m_current = what;
    m_active = true;
    m_sinceCheckMs = 0;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_store->put(m_current);
    m_timer->start();
    emit started(m_current);
    return {};
}

void Recorder::setPlan(const QDateTime& programmeStart, const QDateTime& plannedStart)
{
    if (!m_active)
        return;
    m_current.programmeStart = programmeStart;
    m_current.plannedStart = plannedStart;
    if (m_store)
        m_store->put(m_current);
}

qint64 Recorder::currentSize() const
{
    if (m_source == Source::Tee && m_tee)
        return m_tee->bytesWritten();
    // A new QFileInfo each time avoids a cached size; a file that does not exist counts as 0.
    return QFileInfo(m_current.path).size();
}

qint64 Recorder::elapsedMs() const
{
    return m_active ? QDateTime::currentMSecsSinceEpoch() - m_startedMs : 0;
}

void Recorder::stop(const QString& reason)
{
    if (!m_active)
        return;
    // Cleared first, so a write error reported while the relay closes cannot enter stop() a second
    // time.
    m_active = false;
    m_timer->stop();
    if (m_source == Source::Tee && m_tee)
        m_tee->stopWriting();
    m_current.size = currentSize();
    m_current.end = now();
    m_current.reason = reason;
    // Any bytes make it Done, even after a full disk; the reason tells the two apart.
    m_current.state = m_current.size > 0 ? RecordingState::Done : RecordingState::Failed;
    if (m_current.size == 0 && reason.isEmpty())
        m_current.reason = QStringLiteral("recordingNoData");
    if (m_store)
        m_store->put(m_current);
    // A copy, because a receiver of stopped() may call start(), which overwrites m_current.
    const Recording done = m_current;
    emit stopped(done);
}

void Recorder::tick()
{
    if (!m_active)
        return;
    if (m_current.plannedEnd.isValid() && now() >= m_current.plannedEnd) {
        stop();
        return;
    }
    m_sinceCheckMs += kTickMs;
    // Counted in ticks: with the default 3000 ms the disk and size are looked at on every third
    // one.
    if (m_sinceCheckMs >= m_options.checkEveryMs) {
        m_sinceCheckMs = 0;
        // With the default margin of 500 MiB, start() refuses below 500 MiB, but a running
        // recording goes on until less than 50 MiB is left.
        const qint64 free = freeBytes();
        // Stops short of the margin's last tenth: the file and the disk stay usable.
        if (free >= 0 && free < m_options.marginBytes / 10) {
            stop(QStringLiteral("recordingDiskFull"));
            return;
        }
        const qint64 size = currentSize();
        if (size != m_current.size && m_store) {
            m_current.size = size;
            m_store->put(m_current);
        }
    }
    emit progressed();
}
