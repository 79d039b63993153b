#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes the bytes of one transfer into its file on a thread of its own, each block at its
// offset (pwrite), so the UI thread never waits for the disk. A block counts as written for
// its chunk only once it is in the file: takeWritten() tells the transfer how far each chunk
// got on disk. The first failed write (disk full, a file too large, a file that cannot be
// written) stops the writing and error() says why; later blocks are dropped.
//
// Owned by one transfer. Every call comes from the owner's thread; `wake` runs on the
// writer's thread after blocks were written or a write failed (at most one wake is
// outstanding until the owner calls takeWritten()).
class DownloadWriter
{
public:
    DownloadWriter(QString path, std::function<void()> wake);
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    // Opens (creating when missing) the file for writing; false with error() set when not.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // The file's length on disk, -1 when it is not open.
    qint64 size() const;
    // Whether the open file is still the one at its path (not removed with its folder).
    bool isAtPath() const;
    // Drops the queued blocks, waits for the one being written and cuts the file to length.
    // The written counts start again from zero.
    bool truncate(qint64 length);
    // Queues a block for chunk `chunk` at `offset`.
    void write(int chunk, qint64 offset, QByteArray data);
    // Bytes queued and not written yet.
    qint64 queuedBytes() const;
    // Bytes written per chunk (index = chunk, `chunks` entries) since the last call; `idle`
    // (when given) tells whether nothing was queued or being written at that moment.
    QList<qint64> takeWritten(int chunks, bool* idle = nullptr);
    // Why a write failed; empty while none did.
    QString error() const;
    // Drops the blocks not written yet and waits for the one being written.
    void discard();
    // Discards what is queued, stops the thread and closes the file.
    void close();

private:
    struct Block
    {
        int chunk = 0;
        qint64 offset = 0;
        QByteArray data;
    };

    void run();
    void wakeOwner();
    // Drops the blocks not taken by the thread yet (under the lock).
    void dropQueue();

    QString m_path;
    std::function<void()> m_wake;
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    qint64 m_queued = 0;      // bytes queued or being written
    bool m_writing = false;   // a block is being written outside the lock
    bool m_quit = false;
    QList<qint64> m_written;  // per chunk, since the last takeWritten()
    QString m_error;
    std::atomic<bool> m_wakePending = false;
};
