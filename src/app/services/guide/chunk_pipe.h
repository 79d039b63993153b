#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Hands pieces of bytes from one thread to a consumer that runs on a thread of its own, in
// order, through a bounded queue: push() copies the piece and waits while the queue is full,
// so at most maxQueued pieces are held. The consumer stops the pipe by returning false; close()
// or cancel() (or the destructor) waits for the thread, after which what the consumer wrote is
// safe to read on the pushing thread.
//
// push(), close() and cancel() are called from one thread.
class ChunkPipe
{
public:
    // Takes one piece; false to stop (push() then returns false).
    using Consumer = std::function<bool(const char* data, size_t size)>;

    explicit ChunkPipe(Consumer consumer, size_t maxQueued = 8);
    ~ChunkPipe();
    ChunkPipe(const ChunkPipe&) = delete;
    ChunkPipe& operator=(const ChunkPipe&) = delete;

    // False once the consumer stopped (or after close()).
    bool push(const char* data, size_t size);
    // No more pieces: waits until the consumer took all of them (or stopped). True when it
    // took every piece.
    bool close();
    // Like close(), but what is still queued is dropped.
    void cancel();

private:
    void run();
    void end(bool drop);

    Consumer m_consumer;
    size_t m_maxQueued;
    std::deque<std::string> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_stopped = false; // by the consumer
    std::thread m_thread;
};
