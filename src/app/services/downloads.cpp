/*
 * Keeps the download list in memory and feeds the platform service from it one task at a time.
 * start() fills the list from the service's records and the stored queue; add() and resume() mark
 * an entry as waiting, and startNext() hands over the oldest one when nothing is busy. The service
 * answers through onStatus() and onProgress(), which find the entry by task id, and a transfer
 * that stops being busy calls startNext() again. The waiting flag tells entries held here from
 * those the service has, so a change to it is followed by saveWaiting().
 */
#include "downloads.h"

#include "platform/download_service.h"
#include "platform/preferences.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {
// The end states from which add() starts afresh and resume() queues again without asking the
// service. Complete is not one of them, so adding a finished download again leaves it alone.
bool isFinishedBadly(DownloadStatus status)
{
    return status == DownloadStatus::Failed || status == DownloadStatus::NotFound
        || status == DownloadStatus::Cancelled;
}

// The text travels inside the task, so start() can restore title, image and keys with decodeMeta()
// from a service record or a stored queue entry alone.
QString encodeMeta(const QMap<QString, QString>& meta)
{
    QJsonObject object;
    for (auto it = meta.begin(); it != meta.end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
}  // namespace

Downloads::Downloads(DownloadService* service, Preferences* preferences, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_preferences(preferences)
{
}

QString Downloads::taskIdFor(const QString& key)
{
    // Each character outside the set becomes one underscore: "a:movie:12" gives "a_movie_12". The
    // id is also the file name's stem, so separators cannot get into it.
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]"));
    return QString(key).replace(outside, QStringLiteral("_"));
}

DownloadTask Downloads::taskFor(const DownloadRequest& request, const QMap<QString, QString>& meta)
{
    DownloadTask task;
    task.taskId = taskIdFor(request.key);
    task.url = request.url;
    // The extension comes from the catalogue: only a plain name goes into a file name.
    QString extension = request.extension;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    // An empty extension fails the pattern as well, and so does "tar.gz" because of its dot; both
    // end up as mp4.
    if (!plain.match(extension).hasMatch())
        extension = QStringLiteral("mp4");
    task.filename = task.taskId + QLatin1Char('.') + extension;
    task.directory = QStringLiteral("downloads");
    task.group = kGroup;
    task.retries = 5;
    // The stream's own headers, as its playback sends them.
    const StreamHeaders& headers = request.headers;
    task.headers.insert(QStringLiteral("User-Agent"), headers.userAgent.isEmpty() ? kUserAgent : headers.userAgent);
    if (!headers.referrer.isEmpty())
        task.headers.insert(QStringLiteral("Referer"), headers.referrer);
    for (const auto& [name, value] : headers.extra) {
        if (!name.isEmpty() && !name.contains(':') && !name.contains('\n') && !value.contains('\n')
            && !value.contains('\r'))
            task.headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    }
    task.displayName = request.subtitle.isEmpty() ? request.title : request.title + QStringLiteral(" - ") + request.subtitle;
    task.metaData = encodeMeta(meta);
    // start() sorts by this time, so it decides both the display order and which waiting entry
    // goes first after a restart.
    task.creationTime = QDateTime::currentDateTimeUtc();
    // A request for 0 connections gives 1, and one for 8 gives 4.
    const int connections = qBound(1, request.connections, 4);
    if (connections == 1) {
        task.taskType = DownloadTask::kDownloadType;
        task.allowPause = false;
    } else {
        // onStatus() resets these fields when it falls back to a single connection, so a field
        // added to this branch has to be reset there too.
        task.taskType = DownloadTask::kParallelType;
        task.urls = {request.url};
        task.chunks = connections;
        task.allowPause = true;
    }
    return task;
}

QMap<QString, QString> Downloads::decodeMeta(const QString& text)
{
    QMap<QString, QString> meta;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return meta;
    const QJsonObject object = document.object();
    // A value that is not a string is converted rather than dropped: the number 5 becomes "5".
    for (auto it = object.begin(); it != object.end(); ++it)
        meta.insert(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
    return meta;
}

void Downloads::start()
{
    if (m_started)
        return;
    // Set before the service is started, so a start that fails is not tried again by a later call.
    m_started = true;
    // Connected before the service starts, so that nothing it signals from then on is missed; ids
    // not yet in the list are ignored by the slots.
    connect(m_service, &DownloadService::statusChanged, this, &Downloads::onStatus);
    connect(m_service, &DownloadService::progressChanged, this, &Downloads::onProgress);
    if (!m_service->start())
        return;
    for (const DownloadRecord& record : m_service->records(kGroup)) {
        if (!record.task.isDownload())
            continue;
        Download entry;
        entry.task = record.task;
        entry.meta = decodeMeta(record.task.metaData);
        entry.status = record.status;
        entry.progress = qMax(0.0, record.progress);
        entry.size = record.expectedSize;
        entry.reason = record.reason;
        if (record.status == DownloadStatus::Complete)
            entry.path = m_service->filePath(record.task);
        m_list.append(entry);
    }
    const QStringList waiting = m_preferences->getStringList(kWaitingKey).value_or(QStringList());
    for (const QString& text : waiting) {
        const DownloadTask task = DownloadTask::fromJsonText(text);
        // A task already loaded from the service's records wins over its stored copy, and a
        // repeated id in the store is taken once, so task ids stay unique in the list.
        if (task.taskId.isEmpty() || !task.isDownload() || indexOfTask(task.taskId) >= 0)
            continue;
        Download entry;
        entry.task = task;
        entry.meta = decodeMeta(task.metaData);
        entry.waiting = true;
        m_list.append(entry);
    }
    // Newest first; entries of the same time keep the stored queue's order.
    std::stable_sort(m_list.begin(), m_list.end(), [](const Download& a, const Download& b) {
        return a.task.creationTime > b.task.creationTime;
    });
    emit changed();
    startNext();
}

void Downloads::add(const DownloadRequest& request)
{
    if (const auto existing = byKey(request.key)) {
        if (!isFinishedBadly(existing->status))
            return;
        // The new task gets the same id and possibly the same file name, so the old entry, record
        // and file have to go first. byKey() gave a copy, which stays valid while the list
        // changes.
        remove(*existing);
    }
    QMap<QString, QString> meta{
        {QStringLiteral("key"), request.key},
        {QStringLiteral("title"), request.title},
        {QStringLiteral("subtitle"), request.subtitle},
        {QStringLiteral("image"), request.image},
        {QStringLiteral("progressKey"), request.progressKey},
        {QStringLiteral("url"), request.url},
    };
    Download entry;
    entry.task = taskFor(request, meta);
    entry.meta = meta;
    entry.waiting = true;
    // At the front, because the list runs from newest to oldest and startNext() searches from the
    // back.
    m_list.prepend(entry);
    emit changed();
    saveWaiting();
    startNext();
}

void Downloads::startNext()
{
    if (std::any_of(m_list.begin(), m_list.end(), [](const Download& d) { return d.busy(); }))
        return;
    // With C, B, A in the list (A the oldest) and A and B waiting, the search from the end picks
    // A.
    for (int i = m_list.size() - 1; i >= 0; --i) {
        if (!m_list[i].waiting)
            continue;
        // A waiting entry has the status Queued, so clearing the flag makes it busy at once: a
        // startNext() reached from a changed() slot then finds the place taken.
        m_list[i].waiting = false;
        // A copy, since a slot of changed() may alter the list and move or remove the entry at i.
        const DownloadTask task = m_list[i].task;
        emit changed();
        saveWaiting();
        m_service->enqueue(task);
        return;
    }
}

void Downloads::saveWaiting()
{
    QStringList texts;
    for (const Download& entry : m_list) {
        if (entry.waiting)
            texts.append(entry.task.toJsonText());
    }
    m_preferences->setStringList(kWaitingKey, texts);
}

int Downloads::indexOfTask(const QString& taskId) const
{
    for (int i = 0; i < m_list.size(); ++i) {
        if (m_list[i].task.taskId == taskId)
            return i;
    }
    return -1;
}

void Downloads::onStatus(const QString& taskId, DownloadStatus status, const QString& reason)
{
    const int index = indexOfTask(taskId);
    // Also drops late signals for a removed task, as remove() takes the entry out before it
    // cancels.
    if (index < 0)
        return;
    Download& entry = m_list[index];
    if (status == DownloadStatus::Failed && entry.task.isParallel()) {
        // One more try over a single connection; a failed single-connection task stays failed.
        DownloadTask single = entry.task;
        // The failure is not recorded in the entry, and returning early keeps startNext() from
        // giving its turn to another one. The task is no longer parallel, so a second failure
        // takes the normal path below.
        single.taskType = DownloadTask::kDownloadType;
        single.url = entry.meta.value(QStringLiteral("url"), entry.task.url);
        single.urls.clear();
        single.chunks = 1;
        single.allowPause = false;
        entry.task = single;
        entry.progress = 0;
        emit changed();
        m_service->enqueue(single);
        return;
    }
    entry.status = status;
    entry.reason = reason;
    if (status == DownloadStatus::Complete) {
        entry.progress = 1;
        entry.path = m_service->filePath(entry.task);
        // The size on disk replaces the expected one; if the file is not there, the last known
        // size stays.
        const QFileInfo file(entry.path);
        if (file.exists())
            entry.size = file.size();
    }
    // Read before changed() is emitted: a slot may alter the list, after which the reference could
    // dangle.
    const bool busy = entry.busy();
    emit changed();
    if (!busy)
        startNext();
}

void Downloads::onProgress(const QString& taskId, double progress, qint64 expectedSize)
{
    const int index = indexOfTask(taskId);
    if (index < 0)
        return;
    Download& entry = m_list[index];
    // A negative progress or a size of zero or less carries no value here, so the last known one
    // is kept.
    if (progress >= 0)
        entry.progress = progress;
    if (expectedSize > 0)
        entry.size = expectedSize;
    emit changed();
}

void Downloads::pause(const Download& download)
{
    if (download.waiting)
        return;
    m_service->pause(download.task.taskId);
}

void Downloads::resume(const Download& download)
{
    const int index = indexOfTask(download.task.taskId);
    if (index < 0)
        return;
    // The service is asked to continue only a task that has not ended badly. If it declines, the
    // entry goes back to the waiting queue, where its place in the list decides its turn.
    if (!isFinishedBadly(m_list[index].status) && m_service->resume(download.task.taskId))
        return;
    m_list[index].status = DownloadStatus::Queued;
    m_list[index].reason.clear();
    m_list[index].waiting = true;
    emit changed();
    saveWaiting();
    startNext();
}

void Downloads::remove(const Download& download)
{
    const int index = indexOfTask(download.task.taskId);
    if (index < 0)
        return;
    // The argument may refer to an element of this very list, so from here on only the taken copy
    // is used.
    const Download entry = m_list.takeAt(index);
    emit changed();
    // A waiting entry is unknown to the service and only has to leave the stored queue.
    if (!entry.waiting) {
        m_service->cancel(entry.task.taskId);
        m_service->deleteRecord(entry.task.taskId);
    } else {
        saveWaiting();
    }
    const QString path = m_service->filePath(entry.task);
    if (QFile::exists(path))
        QFile::remove(path);
    // The removed entry may have been the busy one, so the next waiting entry gets its chance.
    startNext();
}

std::optional<Download> Downloads::byKey(const QString& key) const
{
    for (const Download& entry : m_list) {
        if (entry.key() == key)
            return entry;
    }
    return std::nullopt;
}
