#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

class QThreadPool;

// The thread pool of the program's own background work: decoding list answers, counting and
// indexing long lists.
//
// Deliberately not QThreadPool::globalInstance(): Qt's raster paint engine splits large
// fills over the global pool and blocks the UI thread until they are done, so a long job of
// ours there holds up painting for as long as it runs.
QThreadPool* backgroundPool();

// Gives the calling thread a lower CPU priority than the UI thread (Linux: nice 5; elsewhere
// nothing), so that where the two share a core the UI thread is not kept waiting by background
// work (nice 5 rather than more: on a busy machine the work itself still gets its share). Once
// per thread; for threads that only do background work.
void lowerCurrentThreadPriority();

// QtConcurrent::run on backgroundPool(), at the lower priority.
template <typename Function, typename... Args>
auto runInBackground(Function&& function, Args&&... args)
{
    return QtConcurrent::run(backgroundPool(),
                             [function = std::forward<Function>(function),
                              ... args = std::forward<Args>(args)]() mutable {
                                 lowerCurrentThreadPriority();
                                 return std::invoke(std::move(function), std::move(args)...);
                             });
}

// Lets go of a value on a background thread: the last reference to a long list frees many
// thousands of records, which takes longer than a frame on the UI thread.
template <typename T>
void releaseInBackground(T value)
{
    (void)runInBackground([value = std::move(value)]() mutable { value = T(); });
}
