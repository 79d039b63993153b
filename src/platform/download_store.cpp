/*
 * Keeps download records and chunk progress in SQLite through a named Qt connection that belongs
 * to one store object. open() has to succeed first: it registers the connection and prepares the
 * tables, and the other methods then look the connection up by name for their statements. Task
 * rows and chunk rows are written separately and joined only by task_id. Numbers are checked as
 * they are read back, so a damaged size is ignored and a damaged chunk list comes back empty.
 */
#include "download_store.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {
// Gives each store in the process its own connection name. Relaxed order is enough because only
// the uniqueness of the number matters; no other data is handed over through it.
QAtomicInt connectionCounter;

// A stored whole number; anything else (text, a fraction, nothing) is damage.
bool readInteger(const QVariant& value, qint64* out)
{
    // SQLite lets an INTEGER column hold text or a fraction, and toLongLong() alone would turn
    // "abc" into a believable 0. On false, *out keeps the caller's value.
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return false;
    *out = value.toLongLong();
    return true;
}
}  // namespace

DownloadStore::DownloadStore(QString databasePath)
    : m_path(std::move(databasePath))
    , m_connection(QStringLiteral("corvel-downloads-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

DownloadStore::~DownloadStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        // The handle is a temporary that is gone by the end of this statement; removeDatabase()
        // needs every copy and query of the connection to be gone.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool DownloadStore::exec(const QString& statement)
{
    // Passing false keeps the lookup from opening a closed connection by itself; only open() does
    // that.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(statement)) {
        m_error = query.lastError().text();
        return false;
    }
    return true;
}

bool DownloadStore::open()
{
    // A repeated open() reuses the registered connection, since adding the same name again would
    // replace the one in use.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Another program reading the store (or one about to end) holds its lock only briefly.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    // With WAL, readers and a writer on separate connections do not block each other. NORMAL syncs
    // less often: a power cut may lose the latest commits but leaves the database consistent.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        m_error = version.lastError().text();
        return false;
    }
    const int current = version.value(0).toInt();
    // A higher schema number, such as 2 against 1 here, is refused before any table is read or
    // changed.
    if (current > kSchemaVersion) {
        m_error = QStringLiteral("The download records were written by a newer version (%1).").arg(current);
        return false;
    }
    if (current < 1) {
        // A new database reports user_version 0 and so comes here. The version is written last: if
        // a step fails, the next open() runs all of them again, and IF NOT EXISTS lets tables
        // already made pass.
        if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tasks (task_id TEXT PRIMARY KEY, grp TEXT NOT NULL,"
                                 " task TEXT NOT NULL, status TEXT NOT NULL, progress REAL NOT NULL,"
                                 " expected_size INTEGER NOT NULL, reason TEXT NOT NULL DEFAULT '')"))
            || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS chunks (task_id TEXT NOT NULL, idx INTEGER NOT NULL,"
                                    " first INTEGER NOT NULL, last INTEGER NOT NULL, done INTEGER NOT NULL,"
                                    " PRIMARY KEY (task_id, idx))"))
            || !exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
            return false;
    }
    return true;
}

QList<DownloadRecord> DownloadStore::records() const
{
    QList<DownloadRecord> result;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // A failed query gives an empty list, which the caller cannot tell from a store without tasks.
    if (!query.exec(QStringLiteral("SELECT task, status, progress, expected_size, reason FROM tasks")))
        return result;
    while (query.next()) {
        DownloadRecord record;
        record.task = DownloadTask::fromJsonText(query.value(0).toString());
        if (record.task.taskId.isEmpty())
            continue;
        record.status = downloadStatusFromName(query.value(1).toString());
        // Damaged numbers read as "nothing known yet"; the transfer finds them again.
        const double progress = query.value(2).toDouble();
        // The finite check comes first because qBound() cannot bring NaN into range; a stored 1.7
        // becomes 1.0.
        record.progress = std::isfinite(progress) ? qBound(0.0, progress, 1.0) : 0.0;
        qint64 size = -1;
        if (readInteger(query.value(3), &size) && size >= 0 && size < DownloadChunk::kMaxFileBytes)
            record.expectedSize = size;
        record.reason = query.value(4).toString();
        result.append(record);
    }
    return result;
}

void DownloadStore::saveRecord(const DownloadRecord& record)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The primary key is task_id, so saving a known task replaces its whole row; its chunk rows
    // are not touched.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO tasks (task_id, grp, task, status, progress, expected_size, reason)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(record.task.taskId);
    query.addBindValue(record.task.group);
    query.addBindValue(record.task.toJsonText());
    query.addBindValue(downloadStatusName(record.status));
    query.addBindValue(record.progress);
    query.addBindValue(record.expectedSize);
    query.addBindValue(record.reason);
    if (!query.exec())
        m_error = query.lastError().text();
}

void DownloadStore::saveState(const QString& taskId, DownloadStatus status, double progress, qint64 expectedSize,
                              const QString& reason)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // An UPDATE that matches no row still succeeds, so a late save for a removed task does not
    // bring its record back.
    query.prepare(QStringLiteral("UPDATE tasks SET status = ?, progress = ?, expected_size = ?, reason = ? WHERE task_id = ?"));
    query.addBindValue(downloadStatusName(status));
    query.addBindValue(progress);
    query.addBindValue(expectedSize);
    query.addBindValue(reason);
    query.addBindValue(taskId);
    if (!query.exec())
        m_error = query.lastError().text();
}

void DownloadStore::saveProgress(const QString& taskId, double progress, qint64 expectedSize)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("UPDATE tasks SET progress = ?, expected_size = ? WHERE task_id = ?"));
    query.addBindValue(progress);
    query.addBindValue(expectedSize);
    query.addBindValue(taskId);
    if (!query.exec())
        m_error = query.lastError().text();
}

void DownloadStore::removeRecord(const QString& taskId)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    for (const QString& table : {QStringLiteral("tasks"), QStringLiteral("chunks")}) {
        QSqlQuery query(db);
        // A table name cannot be a bound value; it comes from the fixed list above, while the id
        // is bound.
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE task_id = ?").arg(table));
        query.addBindValue(taskId);
        query.exec();
    }
}

QList<DownloadChunk> DownloadStore::chunks(const QString& taskId) const
{
    QList<DownloadChunk> result;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The order matters: isSound() compares each chunk with the one before it.
    query.prepare(QStringLiteral("SELECT first, last, done FROM chunks WHERE task_id = ? ORDER BY idx"));
    query.addBindValue(taskId);
    if (!query.exec())
        return result;
    bool damaged = false;
    // Stops at the first unreadable value or one row past the limit, so an overgrown table is not
    // loaded whole.
    while (!damaged && query.next()) {
        DownloadChunk chunk;
        damaged = !readInteger(query.value(0), &chunk.first) || !readInteger(query.value(1), &chunk.last)
            || !readInteger(query.value(2), &chunk.done);
        result.append(chunk);
        damaged = damaged || result.size() > DownloadTask::kMaxChunks;
    }
    if (damaged || !isSound(result)) {
        qWarning("The stored progress of download %s is damaged; it starts over.", qPrintable(taskId));
        return {};
    }
    return result;
}

bool DownloadStore::isSound(const QList<DownloadChunk>& chunks)
{
    if (chunks.size() > DownloadTask::kMaxChunks)
        return false;
    // A single connection that has not learnt the file's length yet.
    if (chunks.size() == 1 && chunks[0].last == -1)
        return chunks[0].first == 0 && chunks[0].done >= 0 && chunks[0].done < DownloadChunk::kMaxFileBytes;
    // The first byte the next chunk must start at. For 0-499 and 500-999 it goes 0, 500, 1000; a
    // second chunk starting at 501 would leave a gap, and one at 499 would overlap. An empty list
    // passes.
    qint64 next = 0;
    for (const DownloadChunk& chunk : chunks) {
        // Since first equals next, it is never negative, and the limit on last keeps the sums
        // below from overflowing. A done of 500 is allowed for 0-499: the chunk is complete.
        if (chunk.first != next || chunk.last < chunk.first || chunk.last >= DownloadChunk::kMaxFileBytes
            || chunk.done < 0 || chunk.done > chunk.last - chunk.first + 1)
            return false;
        next = chunk.last + 1;
    }
    return true;
}

void DownloadStore::saveChunks(const QString& taskId, const QList<DownloadChunk>& chunks)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // One transaction around the delete and the inserts keeps another connection from reading the
    // task while its chunks are cleared but not yet rewritten, and it costs one commit instead of
    // one per row.
    db.transaction();
    QSqlQuery clear(db);
    clear.prepare(QStringLiteral("DELETE FROM chunks WHERE task_id = ?"));
    clear.addBindValue(taskId);
    clear.exec();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO chunks (task_id, idx, first, last, done) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < chunks.size(); ++i) {
        insert.addBindValue(taskId);
        // The list position becomes idx, the order chunks() reads back. The prepared statement is
        // reused, and binding starts again at the first placeholder after each exec().
        insert.addBindValue(i);
        insert.addBindValue(chunks[i].first);
        insert.addBindValue(chunks[i].last);
        insert.addBindValue(chunks[i].done);
        insert.exec();
    }
    db.commit();
}
