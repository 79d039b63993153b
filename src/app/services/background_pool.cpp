/*
 * Creates one shared thread pool on first use and, on Linux, lets a thread lower its own CPU
 * priority once.
 */
#include "services/background_pool.h"

#include <QThread>
#include <QThreadPool>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

struct BackgroundPool : QThreadPool
{
    BackgroundPool()
    {
        setObjectName(QStringLiteral("corvelBackground"));
        // With 16 ideal threads the limit is 4, and it never drops below 1.
        setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 4));
    }
};

Q_GLOBAL_STATIC(BackgroundPool, pool)

} // namespace

QThreadPool* backgroundPool()
{
    return pool();
}

void lowerCurrentThreadPriority()
{
#if defined(Q_OS_LINUX)
    // On Linux the nice value belongs to the thread: this one only.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), 5);
#endif
}
