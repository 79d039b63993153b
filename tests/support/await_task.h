#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs the event loop until the task finishes and returns its result; an exception the task
// throws is thrown here (QCoro::waitFor would instead wait forever). A task still running after
// timeoutMs fails the test with a message and ends it with std::runtime_error (a hang never
// blocks the run).
namespace testing_detail {

template <typename T>
struct Outcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

} // namespace testing_detail

template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    QEventLoop loop;
    testing_detail::Outcome<T> outcome;
    auto driver = testing_detail::drive(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome.done) {
        const QByteArray message = "the task did not finish within " + QByteArray::number(timeoutMs) + " ms";
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        throw std::runtime_error(message.toStdString());
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}
