/*
 * Blocks pass from the owner to a writer thread through a queue under one mutex, and byte counts
 * per chunk come back the same way. write() appends, run() takes one block at a time and writes it
 * with the lock released, then wakeOwner() prompts the owner to collect the counts with
 * takeWritten(). One condition variable serves both sides: new work or quitting for the thread, a
 * finished block for discard(). Blocks are accepted only after open() has succeeded.
 */
#include "download_writer.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DownloadWriter::DownloadWriter(QString path, std::function<void()> wake)
    : m_path(std::move(path))
    , m_wake(std::move(wake))
{
}

DownloadWriter::~DownloadWriter()
{
    close();
}

bool DownloadWriter::open()
{
    if (m_fd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    // No O_TRUNC: bytes from an earlier attempt stay, so chunks can continue where they stopped.
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        std::lock_guard lock(m_mutex);
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_error.clear();
        m_quit = false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

qint64 DownloadWriter::size() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return -1;
    return qint64(info.st_size);
}

bool DownloadWriter::isAtPath() const
{
    struct stat open {};
    struct stat named {};
    if (m_fd < 0 || ::fstat(m_fd, &open) != 0 || ::stat(QFile::encodeName(m_path).constData(), &named) != 0)
        return false;
    // A file deleted and created again under the same path has another inode, while the descriptor
    // still refers to the old one.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void DownloadWriter::write(int chunk, qint64 offset, QByteArray data)
{
    if (data.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_error.isEmpty() || m_fd < 0)
        return;
    m_queued += data.size();
    m_queue.push_back(Block{chunk, offset, std::move(data)});
    m_changed.notify_all();
}

qint64 DownloadWriter::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

QList<qint64> DownloadWriter::takeWritten(int chunks, bool* idle)
{
    std::lock_guard lock(m_mutex);
    if (idle)
        *idle = m_queued == 0;
    QList<qint64> result(chunks, 0);
    for (int i = 0; i < qMin<qsizetype>(chunks, m_written.size()); ++i)
        result[i] = m_written[i];
    m_written.clear();
    // Cleared under the lock that guards the counts: bytes added later find the flag down and
    // cause a new wake, so none stay uncollected.
    m_wakePending = false;
    return result;
}

QString DownloadWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void DownloadWriter::dropQueue()
{
    // The block being written has left the queue, so its size stays counted until run() subtracts
    // it: with 30 bytes in flight and 50 waiting, m_queued goes from 80 to 30.
    for (const Block& block : m_queue)
        m_queued -= block.data.size();
    m_queue.clear();
}

void DownloadWriter::discard()
{
    std::unique_lock lock(m_mutex);
    dropQueue();
    m_changed.wait(lock, [this] { return !m_writing; });
}

bool DownloadWriter::truncate(qint64 length)
{
    // A block still in flight could extend the file again after the cut.
    discard();
    std::lock_guard lock(m_mutex);
    m_written.clear();
    if (m_fd < 0)
        return false;
    if (::ftruncate(m_fd, length) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void DownloadWriter::close()
{
    {
        std::lock_guard lock(m_mutex);
        dropQueue();
        m_quit = true;
        m_changed.notify_all();
    }
    // The thread finishes its current block before it sees m_quit; closing the descriptor only
    // after the join keeps pwrite from using a closed or reused one.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void DownloadWriter::wakeOwner()
{
    // One wake at a time: the owner collects everything written so far when it comes.
    if (!m_wakePending.exchange(true) && m_wake)
        m_wake();
}

void DownloadWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        Block block = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        const int fd = m_fd;
        lock.unlock();

        const char* data = block.data.constData();
        qint64 left = block.data.size();
        qint64 at = block.offset;
        int failure = 0;
        while (left > 0) {
            const ssize_t n = ::pwrite(fd, data, size_t(left), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A result of zero sets no errno, so it is reported as a full disk.
                failure = n < 0 ? errno : ENOSPC;
                break;
            }
            data += n;
            left -= n;
            at += n;
        }

        const qint64 size = block.data.size();
        // The block's memory goes back to the allocator outside the lock.
        block.data = QByteArray();
        lock.lock();
        m_writing = false;
        m_queued -= size;
        // A failed block still counts its leading bytes: if 60 of 100 got written, left is 40, the
        // chunk gains 60 and m_queued drops by 100.
        const qint64 written = size - left;
        if (m_written.size() <= block.chunk)
            m_written.resize(block.chunk + 1, 0);
        m_written[block.chunk] += written;
        if (failure != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(failure));
            dropQueue();
        }
        m_changed.notify_all();
        // The mutex is not recursive, so a wake callback that called into this class under the
        // lock would deadlock.
        lock.unlock();
        wakeOwner();
        lock.lock();
    }
}
