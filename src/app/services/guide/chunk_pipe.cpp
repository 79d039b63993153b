/*
 * Passes byte pieces between two threads: push() fills the queue and run() empties it on the
 * pipe's own thread. Both sides wait on one condition variable, so each change of the queue or the
 * flags wakes them all. end() sets m_closed and joins, while a refusing consumer sets m_stopped,
 * which frees a waiting push().
 */
#include "chunk_pipe.h"

// A limit of 0 becomes 1: no queue is shorter than 0, so push() would wait until the consumer
// stopped.
ChunkPipe::ChunkPipe(Consumer consumer, size_t maxQueued)
    : m_consumer(std::move(consumer)), m_maxQueued(maxQueued == 0 ? 1 : maxQueued)
{
    m_thread = std::thread([this] { run(); });
}

ChunkPipe::~ChunkPipe()
{
    cancel();
}

bool ChunkPipe::push(const char* data, size_t size)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.size() < m_maxQueued || m_stopped; });
    if (m_stopped || m_closed)
        return false;
    m_queue.emplace_back(data, size);
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void ChunkPipe::end(bool drop)
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (drop)
            m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ChunkPipe::close()
{
    end(false);
    // Needs no lock: the join in end() comes after the thread's last write.
    return !m_stopped;
}

void ChunkPipe::cancel()
{
    end(true);
}

void ChunkPipe::run()
{
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
            if (m_queue.empty())
                return; // closed, all taken
            piece = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_changed.notify_all();
        if (!m_consumer(piece.data(), piece.size())) {
            {
                std::lock_guard lock(m_mutex);
                m_stopped = true;
                m_queue.clear();
            }
            m_changed.notify_all();
            return;
        }
    }
}
