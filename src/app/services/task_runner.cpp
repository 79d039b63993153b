#include "services/task_runner.h"

#include <exception>

Q_LOGGING_CATEGORY(lcTasks, "corvel.tasks")

namespace TaskRunnerDetail {

void logFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCWarning(lcTasks) << "an unawaited task failed:" << e.what();
    } catch (...) {
        qCWarning(lcTasks) << "an unawaited task failed";
    }
}

} // namespace TaskRunnerDetail

namespace {

QCoro::Task<> swallowingFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        TaskRunnerDetail::logFailure(std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<> task)
{
    QCoro::Task<> running = swallowingFailure(std::move(task));
    // The wrapper finishes on its own and throws nothing: dropping its handle is safe.
    Q_UNUSED(running);
}
