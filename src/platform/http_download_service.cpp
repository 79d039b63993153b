/*
 * Keeps download records in memory and in SQLite, and runs a DownloadTransfer for each active one
 * on a network thread. start(), enqueue() and resume() lead to run(), which creates the transfer
 * and posts its start; the transfer's signals come back as queued posts that update the entry, and
 * setStatus() stores and announces a change. A transfer ends through stopTransfer(), which blocks
 * until the network thread is done with it. Each of the two threads has its own store connection
 * to the same database file.
 */
#include "http_download_service.h"

#include "download_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

namespace {
// The statuses start() picks up again. The destructor stops transfers without changing their
// status, so downloads cut off by a shutdown continue at the next start.
bool isActive(DownloadStatus status)
{
    return status == DownloadStatus::Queued || status == DownloadStatus::Running
        || status == DownloadStatus::WaitingToRetry;
}
}  // namespace

HttpDownloadService::HttpDownloadService(QString dataFolder, const NetworkContext* network, QObject* parent)
    : DownloadService(parent)
    , m_dataFolder(std::move(dataFolder))
    , m_store(QDir(m_dataFolder).filePath(QStringLiteral("downloads.sqlite")))
    , m_networkSetup(network ? network : &m_ownNetwork)
{
    m_thread.setObjectName(QStringLiteral("downloads"));
}

HttpDownloadService::~HttpDownloadService()
{
    // Transfers go first: stopTransfer() needs the context object and the event loop that
    // stopNetworkThread() ends.
    for (auto& entry : m_entries)
        stopTransfer(entry);
    stopNetworkThread();
}

bool HttpDownloadService::start()
{
    if (m_started)
        return true;
    QDir().mkpath(m_dataFolder);
    if (!m_store.open() || !startNetworkThread())
        return false;
    m_started = true;
    for (const DownloadRecord& record : m_store.records())
        m_entries.insert(record.task.taskId, Entry{record});
    for (auto& entry : m_entries) {
        if (isActive(entry.record.status))
            run(entry);
    }
    return true;
}

bool HttpDownloadService::startNetworkThread()
{
    // The blocking call below is answered by this thread's event loop; because it blocks, the
    // lambda can capture locals by reference.
    m_thread.start();
    m_networkContext = new QObject;
    m_networkContext->moveToThread(&m_thread);
    bool opened = false;
    QString error;
    // The manager and the store's connection are made on the thread that uses them.
    QMetaObject::invokeMethod(m_networkContext, [&] {
        m_network = m_networkSetup->createManager();
        m_networkStore = new DownloadStore(QDir(m_dataFolder).filePath(QStringLiteral("downloads.sqlite")));
        opened = m_networkStore->open();
        error = m_networkStore->errorString();
    }, Qt::BlockingQueuedConnection);
    if (!opened)
        qWarning("Download records cannot be written from the network thread: %s", qPrintable(error));
    return opened;
}

void HttpDownloadService::stopNetworkThread()
{
    if (!m_networkContext)
        return;
    // The objects are deleted on the thread they live on. quit() comes afterwards, since a
    // blocking call to a thread without an event loop would never return.
    QMetaObject::invokeMethod(m_networkContext, [this] {
        delete m_networkStore;
        delete m_network;
        delete m_networkContext;
    }, Qt::BlockingQueuedConnection);
    m_networkStore = nullptr;
    m_network = nullptr;
    m_networkContext = nullptr;
    m_thread.quit();
    m_thread.wait();
}

QList<DownloadRecord> HttpDownloadService::records(const QString& group) const
{
    QList<DownloadRecord> result;
    for (const auto& entry : m_entries) {
        if (entry.record.task.group == group)
            result.append(entry.record);
    }
    return result;
}

QString HttpDownloadService::filePath(const DownloadTask& task) const
{
    return QDir(QDir(m_dataFolder).filePath(task.directory)).filePath(task.filename);
}

bool HttpDownloadService::enqueue(const DownloadTask& task)
{
    if (!m_started || task.taskId.isEmpty() || task.filename.isEmpty())
        return false;
    // Waits until the old transfer has stored its chunks and is gone; otherwise it could write
    // again after the file and chunk state are cleared below.
    if (auto it = m_entries.find(task.taskId); it != m_entries.end())
        stopTransfer(*it);
    // A task enqueued again starts from zero: its file and chunk state go.
    QFile::remove(filePath(task));
    m_store.saveChunks(task.taskId, {});
    Entry& entry = m_entries[task.taskId];
    entry = Entry{DownloadRecord{task, DownloadStatus::Queued, 0, -1, {}}};
    m_store.saveRecord(entry.record);
    emit statusChanged(task.taskId, DownloadStatus::Queued, {});
    // The writer creates a missing file, but not its folders.
    QDir().mkpath(QFileInfo(filePath(task)).absolutePath());
    run(entry);
    return true;
}

// Finds the entry only while the transfer numbered `serial` is its current one. If a pause and
// resume replaced transfer 4 by 5, a late post carrying 4 gets null although the task id matches.
HttpDownloadService::Entry* HttpDownloadService::current(const QString& taskId, quint64 serial)
{
    auto it = m_entries.find(taskId);
    return it != m_entries.end() && it->transfer && it->serial == serial ? &*it : nullptr;
}

// The entry must have no live transfer, so that the chunks read from the store are final. The
// transfer gets no parent because moveToThread() refuses objects that have one, and its start is
// posted after the connections are made, so no signal is missed.
void HttpDownloadService::run(Entry& entry)
{
    const QString taskId = entry.record.task.taskId;
    const quint64 serial = ++m_serial;
    auto* transfer = new DownloadTransfer(entry.record.task, filePath(entry.record.task), m_store.chunks(taskId),
                                          entry.record.expectedSize, m_network, m_networkStore, m_retryDelayMs);
    transfer->moveToThread(&m_thread);
    entry.transfer = transfer;
    entry.serial = serial;
    // Every post below comes from the network thread; one that arrives after its transfer
    // was stopped (or replaced) finds no current entry and is ignored.
    connect(transfer, &DownloadTransfer::running, this, [this, taskId, serial] {
        if (Entry* entry = current(taskId, serial))
            setStatus(*entry, DownloadStatus::Running);
    });
    connect(transfer, &DownloadTransfer::progressed, this, [this, taskId, serial](double progress, qint64 size) {
        Entry* entry = current(taskId, serial);
        if (!entry)
            return;
        // A negative progress or unknown size leaves the record's last known value in place, while
        // listeners still receive the raw numbers.
        if (progress >= 0)
            entry->record.progress = progress;
        if (size > 0)
            entry->record.expectedSize = size;
        emit progressChanged(taskId, progress, size);
    });
    connect(transfer, &DownloadTransfer::retrying, this, [this, taskId, serial] {
        if (Entry* entry = current(taskId, serial))
            setStatus(*entry, DownloadStatus::WaitingToRetry);
    });
    connect(transfer, &DownloadTransfer::completed, this, [this, taskId, serial](qint64 size) {
        Entry* entry = current(taskId, serial);
        if (!entry)
            return;
        // stopTransfer() copies the transfer's own size and progress into the record, so the final
        // values are set after it, and before setStatus(), which stores them.
        stopTransfer(*entry);
        entry->record.expectedSize = size;
        entry->record.progress = 1;
        emit progressChanged(taskId, 1, size);
        if (m_notify)
            m_notifier.notify(entry->record.task.displayName, QStringLiteral("✓"));
        setStatus(*entry, DownloadStatus::Complete);
    });
    connect(transfer, &DownloadTransfer::failed, this,
            [this, taskId, serial](DownloadStatus status, const QString& reason) {
                Entry* entry = current(taskId, serial);
                if (!entry)
                    return;
                stopTransfer(*entry);
                const QString displayName = entry->record.task.displayName;
                setStatus(*entry, status, reason);
                // A listener that hands the task over again at once (another way to fetch it) has
                // not given up on it: no failure notice then.
                auto it = m_entries.find(taskId);
                if (m_notify && it != m_entries.end() && it->record.status == status)
                    m_notifier.notify(displayName, QStringLiteral("✕"));
            });
    QMetaObject::invokeMethod(transfer, &DownloadTransfer::start, Qt::QueuedConnection);
}

// Must not be called on the network thread, which would then wait for itself. Clearing
// entry.transfer makes current() reject posts already queued, which disconnect() does not recall.
// The status is left to the caller.
void HttpDownloadService::stopTransfer(Entry& entry)
{
    if (!entry.transfer)
        return;
    DownloadTransfer* transfer = entry.transfer;
    entry.transfer = nullptr;
    transfer->disconnect(this);
    qint64 size = -1;
    double progress = -1;
    // Waits for the transfer to stop on its thread: its chunk state is stored (counting only
    // bytes in the file) before a caller may read the store or start it again.
    QMetaObject::invokeMethod(m_networkContext, [&] {
        transfer->stop();
        size = transfer->expectedSize();
        progress = transfer->progress();
        delete transfer;
    }, Qt::BlockingQueuedConnection);
    if (size > 0)
        entry.record.expectedSize = size;
    if (progress >= 0)
        entry.record.progress = progress;
}

void HttpDownloadService::setStatus(Entry& entry, DownloadStatus status, const QString& reason)
{
    // Repeating the same status and reason neither writes to the store nor signals. Progress is
    // saved along with a status change; the progress handler in run() updates it in memory only.
    if (entry.record.status == status && entry.record.reason == reason)
        return;
    entry.record.status = status;
    entry.record.reason = reason;
    // Listeners may enqueue (and so move the entries): the signal carries copies.
    const QString taskId = entry.record.task.taskId;
    const QString why = reason;
    m_store.saveState(taskId, status, entry.record.progress, entry.record.expectedSize, why);
    emit statusChanged(taskId, status, why);
}

// Works whenever a transfer is live, including during a wait for a retry. Stopping before
// setStatus() gets the latest progress into the stored record.
bool HttpDownloadService::pause(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it == m_entries.end() || !it->record.task.allowPause || !it->transfer)
        return false;
    stopTransfer(*it);
    setStatus(*it, DownloadStatus::Paused);
    return true;
}

// Only a paused task resumes, continuing from the chunks stopTransfer() left in the store. After a
// failure or a cancel, enqueue() starts it again from zero.
bool HttpDownloadService::resume(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it == m_entries.end() || it->record.status != DownloadStatus::Paused)
        return false;
    setStatus(*it, DownloadStatus::Queued);
    run(*it);
    return true;
}

// The entry stays, marked as cancelled, and the file is not removed here.
void HttpDownloadService::cancel(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it == m_entries.end())
        return;
    stopTransfer(*it);
    setStatus(*it, DownloadStatus::Cancelled);
}

void HttpDownloadService::deleteRecord(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it != m_entries.end()) {
        // Stopping stores the chunk state, so it comes before removeRecord(); in the other order,
        // chunks could be saved for a task already removed.
        stopTransfer(*it);
        m_entries.erase(it);
    }
    m_store.removeRecord(taskId);
}
