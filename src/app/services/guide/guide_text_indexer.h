#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Builds the guide's full-text index (GuideSchema::kTextTable) in a database file of its own,
// on a thread of its own, while the programmes are still being read and stored: the writer
// hands over each programme's text-index rowid, title and description with add(), in batches
// through a bounded queue (add() waits when the thread is behind). finish() waits for the
// index to be complete and merged; copyInto() then puts its rows into the guide file.
//
// add(), finish() and copyInto() are called from one thread (the writer's); the file is
// removed when the object goes.
class GuideTextIndexer
{
public:
    explicit GuideTextIndexer(QString path);
    ~GuideTextIndexer();
    GuideTextIndexer(const GuideTextIndexer&) = delete;
    GuideTextIndexer& operator=(const GuideTextIndexer&) = delete;

    // False once the index could not be written (error()).
    bool add(qint64 rowid, std::string_view title, std::string_view description);
    // Takes out a row added before, with the same texts (the index keeps no text to find them).
    bool remove(qint64 rowid, std::string_view title, std::string_view description);
    // Waits until every row is indexed and the index merged; false with error() when it failed.
    bool finish();
    // Replaces the full-text index of the open guide database (same schema) with the one
    // built here. Throws SqliteError.
    void copyInto(class SqliteDatabase& guide) const;

    QString error() const;

private:
    struct Batch
    {
        std::vector<qint64> rowids;
        std::vector<bool> removed;
        std::string texts; // title and description of each row, one after the other
        std::vector<size_t> ends; // two ends per row in texts
    };
    void run();
    bool append(qint64 rowid, std::string_view title, std::string_view description, bool removed);
    void push(bool last);

    QString m_path;
    Batch m_filling;
    std::vector<Batch> m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;   // no more batches (or cancelled)
    bool m_cancelled = false;
    bool m_done = false;    // the thread has finished
    QString m_error;
    std::thread m_thread;
};
