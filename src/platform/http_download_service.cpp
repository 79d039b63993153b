#include "http_download_service.h"

#include "download_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr int kProgressIntervalMs = 250;

bool isActive(DownloadStatus status)
{
    return status == DownloadStatus::Queued || status == DownloadStatus::Running
        || status == DownloadStatus::WaitingToRetry;
}
}  // namespace

HttpDownloadService::HttpDownloadService(QString dataFolder, QObject* parent)
    : DownloadService(parent)
    , m_dataFolder(std::move(dataFolder))
    , m_store(QDir(m_dataFolder).filePath(QStringLiteral("downloads.sqlite")))
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &HttpDownloadService::postProgress);
}

HttpDownloadService::~HttpDownloadService()
{
    for (auto& entry : m_entries)
        stopTransfer(entry);
}

bool HttpDownloadService::start()
{
    if (m_started)
        return true;
    QDir().mkpath(m_dataFolder);
    if (!m_store.open())
        return false;
    m_started = true;
    for (const DownloadRecord& record : m_store.records())
        m_entries.insert(record.task.taskId, Entry{record});
    for (auto& entry : m_entries) {
        if (isActive(entry.record.status))
            run(entry);
    }
    m_progressTimer.start();
    return true;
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
    if (auto it = m_entries.find(task.taskId); it != m_entries.end())
        stopTransfer(*it);
    // A task enqueued again starts from zero: its file and chunk state go.
    QFile::remove(filePath(task));
    m_store.saveChunks(task.taskId, {});
    Entry& entry = m_entries[task.taskId];
    entry = Entry{DownloadRecord{task, DownloadStatus::Queued, 0, -1, {}}};
    m_store.saveRecord(entry.record);
    emit statusChanged(task.taskId, DownloadStatus::Queued, {});
    QDir().mkpath(QFileInfo(filePath(task)).absolutePath());
    run(entry);
    return true;
}

void HttpDownloadService::run(Entry& entry)
{
    const QString taskId = entry.record.task.taskId;
    auto* transfer = new DownloadTransfer(entry.record.task, filePath(entry.record.task), m_store.chunks(taskId),
                                          entry.record.expectedSize, &m_network, m_retryDelayMs, this);
    entry.transfer = transfer;
    connect(transfer, &DownloadTransfer::running, this, [this, taskId] {
        if (auto it = m_entries.find(taskId); it != m_entries.end())
            setStatus(*it, DownloadStatus::Running);
    });
    connect(transfer, &DownloadTransfer::retrying, this, [this, taskId] {
        if (auto it = m_entries.find(taskId); it != m_entries.end()) {
            m_store.saveChunks(taskId, it->transfer->chunks());
            setStatus(*it, DownloadStatus::WaitingToRetry);
        }
    });
    connect(transfer, &DownloadTransfer::completed, this, [this, taskId] {
        auto it = m_entries.find(taskId);
        if (it == m_entries.end())
            return;
        m_store.saveChunks(taskId, it->transfer->chunks());
        it->record.expectedSize = it->transfer->expectedSize();
        it->record.progress = 1;
        stopTransfer(*it);
        emit progressChanged(taskId, 1, it->record.expectedSize);
        if (m_notify)
            m_notifier.notify(it->record.task.displayName, QStringLiteral("✓"));
        setStatus(*it, DownloadStatus::Complete);
    });
    connect(transfer, &DownloadTransfer::failed, this, [this, taskId](DownloadStatus status, const QString& reason) {
        auto it = m_entries.find(taskId);
        if (it == m_entries.end())
            return;
        stopTransfer(*it);
        const QString displayName = it->record.task.displayName;
        setStatus(*it, status, reason);
        // A listener that hands the task over again at once (another way to fetch it) has
        // not given up on it: no failure notice then.
        it = m_entries.find(taskId);
        if (m_notify && it != m_entries.end() && it->record.status == status)
            m_notifier.notify(displayName, QStringLiteral("✕"));
    });
    // Queued signals keep the caller's stack out of the transfer's first steps.
    QMetaObject::invokeMethod(transfer, &DownloadTransfer::start, Qt::QueuedConnection);
}

void HttpDownloadService::stopTransfer(Entry& entry)
{
    if (!entry.transfer)
        return;
    DownloadTransfer* transfer = entry.transfer;
    entry.transfer = nullptr;
    transfer->disconnect(this);
    transfer->stop();
    // The chunk state is stored only after the bytes it counts are in the file.
    m_store.saveChunks(entry.record.task.taskId, transfer->chunks());
    if (transfer->expectedSize() > 0)
        entry.record.expectedSize = transfer->expectedSize();
    if (transfer->progress() >= 0)
        entry.record.progress = transfer->progress();
    transfer->deleteLater();
}

void HttpDownloadService::setStatus(Entry& entry, DownloadStatus status, const QString& reason)
{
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

bool HttpDownloadService::pause(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it == m_entries.end() || !it->record.task.allowPause || !it->transfer)
        return false;
    stopTransfer(*it);
    setStatus(*it, DownloadStatus::Paused);
    return true;
}

bool HttpDownloadService::resume(const QString& taskId)
{
    auto it = m_entries.find(taskId);
    if (it == m_entries.end() || it->record.status != DownloadStatus::Paused)
        return false;
    setStatus(*it, DownloadStatus::Queued);
    run(*it);
    return true;
}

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
        stopTransfer(*it);
        m_entries.erase(it);
    }
    m_store.removeRecord(taskId);
}

void HttpDownloadService::postProgress()
{
    for (auto& entry : m_entries) {
        DownloadTransfer* transfer = entry.transfer;
        if (!transfer)
            continue;
        const double progress = transfer->progress();
        const qint64 size = transfer->expectedSize();
        if (progress == entry.postedProgress && size == entry.postedSize)
            continue;
        entry.postedProgress = progress;
        entry.postedSize = size;
        transfer->flush();
        m_store.saveChunks(entry.record.task.taskId, transfer->chunks());
        if (progress >= 0)
            entry.record.progress = progress;
        if (size > 0)
            entry.record.expectedSize = size;
        m_store.saveState(entry.record.task.taskId, entry.record.status, entry.record.progress,
                          entry.record.expectedSize, entry.record.reason);
        emit progressChanged(entry.record.task.taskId, progress, size);
    }
}
