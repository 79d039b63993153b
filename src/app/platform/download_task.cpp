/*
 * Converts download tasks to JSON and back, and statuses to their stored names and back. Writing
 * goes from toJsonText() through toJson(); reading goes from fromJsonText() through fromJson(),
 * which replaces missing or mistyped values with defaults and clamps numbers instead of failing. A
 * task that can't be accepted comes back with an empty taskId, so callers check that field before
 * using the result. The key strings must match in both directions, or a field is lost on the round
 * trip.
 */
#include "download_task.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
// 100 million days either side of 1970 (ECMAScript's date range), exact in a double.
constexpr double kMaxCreationMs = 8.64e15;

struct StatusName
{
    DownloadStatus status;
    const char* name;
};
// Both lookups search this one table, so the two directions can't disagree. Spellings differ from
// the enumerators (Queued is "enqueued", Cancelled is "canceled"), and a record holding a name no
// longer listed here reads back as Failed.
constexpr StatusName kStatusNames[] = {
    {DownloadStatus::Queued, "enqueued"},
    {DownloadStatus::Running, "running"},
    {DownloadStatus::WaitingToRetry, "waitingToRetry"},
    {DownloadStatus::Paused, "paused"},
    {DownloadStatus::Complete, "complete"},
    {DownloadStatus::Failed, "failed"},
    {DownloadStatus::NotFound, "notFound"},
    {DownloadStatus::Cancelled, "canceled"},
};
}  // namespace

QString downloadStatusName(DownloadStatus status)
{
    for (const auto& entry : kStatusNames) {
        if (entry.status == status)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("failed");
}

DownloadStatus downloadStatusFromName(const QString& name)
{
    for (const auto& entry : kStatusNames) {
        if (name == QLatin1String(entry.name))
            return entry.status;
    }
    // Unknown text, including empty text or different letter case, counts as a failed transfer.
    return DownloadStatus::Failed;
}

QJsonObject DownloadTask::toJson() const
{
    QJsonObject headerObject;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        headerObject.insert(it.key(), it.value());
    QJsonObject object{
        {QStringLiteral("taskId"), taskId},
        {QStringLiteral("url"), url},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("directory"), directory},
        {QStringLiteral("baseDirectory"), baseDirectory},
        {QStringLiteral("group"), group},
        {QStringLiteral("updates"), updates},
        {QStringLiteral("headers"), headerObject},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("metaData"), metaData},
        {QStringLiteral("creationTime"), creationTime.toMSecsSinceEpoch()},
        {QStringLiteral("retries"), retries},
        {QStringLiteral("allowPause"), allowPause},
        {QStringLiteral("taskType"), taskType},
    };
    // Other task types omit both keys; fromJson() then yields an empty list and one chunk.
    if (isParallel()) {
        object.insert(QStringLiteral("urls"), QJsonArray::fromStringList(urls));
        object.insert(QStringLiteral("chunks"), chunks);
    }
    return object;
}

QString DownloadTask::toJsonText() const
{
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

DownloadTask DownloadTask::fromJson(const QJsonObject& object)
{
    DownloadTask task;
    task.taskId = object.value(QStringLiteral("taskId")).toString();
    task.url = object.value(QStringLiteral("url")).toString();
    for (const auto& value : object.value(QStringLiteral("urls")).toArray())
        task.urls.append(value.toString());
    task.filename = object.value(QStringLiteral("filename")).toString();
    task.directory = object.value(QStringLiteral("directory")).toString();
    // Passing the member's current value as the fallback keeps the struct's default when the key
    // is missing or isn't a string.
    task.baseDirectory = object.value(QStringLiteral("baseDirectory")).toString(task.baseDirectory);
    task.group = object.value(QStringLiteral("group")).toString();
    task.updates = object.value(QStringLiteral("updates")).toString(task.updates);
    const QJsonObject headerObject = object.value(QStringLiteral("headers")).toObject();
    for (auto it = headerObject.begin(); it != headerObject.end(); ++it)
        task.headers.insert(it.key(), it.value().toString());
    task.displayName = object.value(QStringLiteral("displayName")).toString();
    task.metaData = object.value(QStringLiteral("metaData")).toString();
    // Milliseconds since 1970; a time no date holds reads as 1970, like a missing one.
    const double created = object.value(QStringLiteral("creationTime")).toDouble();
    // The range test comes before the cast because converting a double too large for qint64 is
    // undefined; 1e300 therefore becomes 0.
    task.creationTime = QDateTime::fromMSecsSinceEpoch(
        std::isfinite(created) && std::abs(created) <= kMaxCreationMs ? qint64(created) : 0);
    // A stored 25 becomes 10, and -1 becomes 0.
    task.retries = qBound(0, object.value(QStringLiteral("retries")).toInt(), kMaxRetries);
    task.allowPause = object.value(QStringLiteral("allowPause")).toBool();
    // No fallback here: a missing type replaces the struct's default with empty text, so
    // isDownload() is false.
    task.taskType = object.value(QStringLiteral("taskType")).toString();
    // Missing or 0 gives 1, and 9 gives 4.
    task.chunks = qBound(1, object.value(QStringLiteral("chunks")).toInt(1), kMaxChunks);
    // Names that could climb out of the downloads folder are not a file of ours.
    if (task.filename.contains(QLatin1Char('/')) || task.filename.contains(QLatin1Char('\\'))
        || task.filename == QLatin1String("..") || task.directory.contains(QLatin1String(".."))
        || QDir::isAbsolutePath(task.directory) || task.directory.startsWith(QLatin1Char('\\')))
        task.taskId.clear();
    // A rejected task keeps its other fields; only the empty id marks it.
    return task;
}

DownloadTask DownloadTask::fromJsonText(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that doesn't parse gives a null document, which fails this test just as a top-level
    // array does.
    if (!document.isObject())
        return {};
    return fromJson(document.object());
}
