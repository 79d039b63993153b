/*
 * Builds the text index in a scratch SQLite file and then copies it into the guide database. The
 * calling thread gathers rows in m_filling, push() moves full batches into m_queue, and run()
 * takes them out on the worker thread. One mutex guards the queue, the flags and the error text,
 * and one condition variable serves both directions. copyInto() belongs after a successful
 * finish(), which joins the worker and so leaves the scratch file closed and committed.
 */
#include "guide_text_indexer.h"

#include "services/guide/guide_schema.h"
#include "services/guide/sqlite_database.h"

#include <QFile>

namespace {

// Rows handed over at a time, and batches waiting at most: a few MiB in flight.
constexpr size_t kBatchRows = 4096;
// With one batch being filled and one being written besides these four, at most 6 × 4096 = 24576
// rows are held in memory.
constexpr size_t kMaxQueued = 4;

} // namespace

GuideTextIndexer::GuideTextIndexer(QString path) : m_path(std::move(path))
{
    // Create mode opens an existing file as it stands, so a leftover one has to go before the
    // thread starts.
    QFile::remove(m_path);
    m_thread = std::thread([this] { run(); });
}

// Sets m_ended too, because the worker's wait looks at that flag and not at m_cancelled. A batch
// already taken is still written, as the flags are read between batches. The file is removed after
// the join, when the worker has closed it.
GuideTextIndexer::~GuideTextIndexer()
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_cancelled = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    QFile::remove(m_path);
}

QString GuideTextIndexer::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool GuideTextIndexer::add(qint64 rowid, std::string_view title, std::string_view description)
{
    return append(rowid, title, description, false);
}

bool GuideTextIndexer::remove(qint64 rowid, std::string_view title, std::string_view description)
{
    return append(rowid, title, description, true);
}

// Both texts go into one string, and two ends are kept per row: "News" and "Local" give the ends 4
// and 9, and the next title starts at 9. The error is looked at only when a batch fills up, so up
// to 4095 calls may still return true after a failure; finish() reports it in any case.
bool GuideTextIndexer::append(qint64 rowid, std::string_view title, std::string_view description, bool removed)
{
    m_filling.rowids.push_back(rowid);
    m_filling.removed.push_back(removed);
    m_filling.texts.append(title);
    m_filling.ends.push_back(m_filling.texts.size());
    m_filling.texts.append(description);
    m_filling.ends.push_back(m_filling.texts.size());
    if (m_filling.rowids.size() < kBatchRows)
        return true;
    push(false);
    std::lock_guard lock(m_mutex);
    return m_error.isEmpty();
}

void GuideTextIndexer::push(bool last)
{
    std::unique_lock lock(m_mutex);
    // m_done ends the wait when the worker has stopped on an error and nobody empties the queue
    // any more. The batch is then discarded.
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_done; });
    if (!m_filling.rowids.empty() && !m_done)
        m_queue.push_back(std::move(m_filling));
    // A moved-from batch has no guaranteed content, so a fresh one takes its place.
    m_filling = Batch();
    if (last)
        m_ended = true;
    lock.unlock();
    m_changed.notify_all();
}

bool GuideTextIndexer::finish()
{
    push(true);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_error.isEmpty();
}

void GuideTextIndexer::run()
{
    try {
        SqliteDatabase db(m_path, SqliteDatabase::Mode::Create);
        // A scratch file: no journal, no syncs; its rows are copied into the guide file.
        db.exec("PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                "PRAGMA locking_mode=EXCLUSIVE; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32768;");
        db.exec(GuideSchema::kTextTable);
        db.exec("BEGIN");
        // Built with no merging on the way; merged once at the end.
        db.exec("INSERT INTO programme_text(programme_text, rank) VALUES ('automerge', 0)");
        SqliteStatement insert = db.prepare("INSERT INTO programme_text(rowid, title, description) VALUES (?, ?, ?)");
        SqliteStatement remove = db.prepare(
            "INSERT INTO programme_text(programme_text, rowid, title, description) VALUES ('delete', ?, ?, ?)");
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                // The end flag alone does not stop the loop: batches still queued are taken first,
                // so finish() loses no rows. Cancelling leaves them unwritten.
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_ended; });
                if (m_cancelled)
                    break;
                if (m_queue.empty())
                    break; // ended, everything indexed
                batch = std::move(m_queue.front());
                m_queue.erase(m_queue.begin());
            }
            // Wakes a push() that waits for room in the queue.
            m_changed.notify_all();
            const std::string_view texts(batch.texts);
            size_t at = 0;
            for (size_t i = 0; i < batch.rowids.size(); ++i) {
                const size_t titleEnd = batch.ends[2 * i];
                const size_t descriptionEnd = batch.ends[2 * i + 1];
                SqliteStatement& s = batch.removed[i] ? remove : insert;
                s.bind(1, batch.rowids[i]);
                // Bound without a copy: the views point into batch.texts, which outlives this
                // step, and reset() drops the bindings before the batch goes.
                s.bindStatic(2, texts.substr(at, titleEnd - at));
                s.bindStatic(3, texts.substr(titleEnd, descriptionEnd - titleEnd));
                s.step();
                s.reset();
                at = descriptionEnd;
            }
        }
        insert = SqliteStatement();
        remove = SqliteStatement();
        // The loop ends in the same way for finished and cancelled. A cancelled build skips the
        // costly merge and the commit, since its file is about to be removed.
        bool cancelled = false;
        {
            std::lock_guard lock(m_mutex);
            cancelled = m_cancelled;
        }
        if (!cancelled) {
            // One segment instead of the dozens the build leaves: a search reads one list per
            // word (a search for the first letters of a word took 42 ms before, 25 after).
            db.exec("INSERT INTO programme_text(programme_text) VALUES ('optimize')");
            db.exec("COMMIT");
        }
    } catch (const SqliteError& e) {
        std::lock_guard lock(m_mutex);
        m_error = QStringLiteral("cannot write the guide's text index: %1").arg(QString::fromUtf8(e.what()));
    }
    {
        // Reached after success and failure alike, with the database already closed. Setting
        // m_done releases a push() blocked on a full queue.
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

// The guide connection must have no transaction open, as BEGIN does not nest. The path is bound as
// a parameter, so quotes in it need no escaping.
void GuideTextIndexer::copyInto(SqliteDatabase& guide) const
{
    SqliteStatement attach = guide.prepare("ATTACH DATABASE ? AS text_index");
    const QByteArray path = m_path.toUtf8();
    attach.bind(1, std::string_view(path.constData(), size_t(path.size())));
    attach.step();
    attach = SqliteStatement();
    // FTS5 keeps an index in three tables of its own (contentless, without sizes): the same
    // rows make the same index. On a failure the guide file is thrown away as a whole.
    guide.exec("BEGIN;"
               "DELETE FROM main.programme_text_data;"
               "INSERT INTO main.programme_text_data SELECT * FROM text_index.programme_text_data;"
               "DELETE FROM main.programme_text_idx;"
               "INSERT INTO main.programme_text_idx SELECT * FROM text_index.programme_text_idx;"
               "DELETE FROM main.programme_text_config;"
               "INSERT INTO main.programme_text_config SELECT * FROM text_index.programme_text_config;"
               "COMMIT;");
    guide.exec("DETACH DATABASE text_index");
}
