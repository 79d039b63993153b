#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <exception>
#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcTasks)

// Starting tasks that no coroutine awaits. A QCoro task starts at once and resumes on the
// thread that started it; one that nobody awaits drops its exception silently, so these log
// it instead. UI thread (or the thread of the context object).

namespace TaskRunnerDetail {

void logFailure(std::exception_ptr error);

// The task's result, its failure logged on the way through.
template <typename T>
QCoro::Task<T> loggingFailure(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return;
        } else {
            co_return co_await std::move(task);
        }
    } catch (...) {
        logFailure(std::current_exception());
        throw;
    }
}

} // namespace TaskRunnerDetail

// Runs a task whose result nobody needs; a failure is logged.
void runDetached(QCoro::Task<> task);

// Runs the task and calls continuation with its result (with nothing for a void task), unless
// context has been destroyed by then: QCoro::connect, with the failure logged. A failed task
// calls no continuation. The continuation runs at once when the task finishes synchronously.
template <typename T, typename Context, typename Continuation>
void runFor(Context* context, QCoro::Task<T> task, Continuation continuation)
{
    QCoro::connect(TaskRunnerDetail::loggingFailure(std::move(task)), context, std::move(continuation));
}
