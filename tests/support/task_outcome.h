#pragma once

// Running QCoro tasks to their end in tests. QCoro::waitFor never returns when the task
// throws; these record the value or the exception instead:
//
//   const auto out = runTask(api.liveCategories());   // spins the event loop until done
//   QCOMPARE(out.error, QString("connectionError"));
//
//   auto a = startTask(api.liveCategories());          // several at once
//   auto b = startTask(api.liveCategories());
//   QVERIFY(waitDone(a) && waitDone(b));
//
// error holds the kind of an XtreamException, or "other" for any other exception. A task that
// runTask waits for in vain fails the test.

#include "services/xtream_exception.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace taskoutcome_detail {

// The outcome of a task run to its end: its value, or the kind of the XtreamException.
template <typename T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    QString error;  // the XtreamException kind; "other" for any other exception
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const XtreamException& e) {
        out->error = e.kind();
    } catch (...) {
        out->error = QStringLiteral("other");
    }
    out->done = true;
}

inline QCoro::Task<> collectVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (const XtreamException& e) {
        out->error = e.kind();
    } catch (...) {
        out->error = QStringLiteral("other");
    }
    out->done = true;
}

}  // namespace taskoutcome_detail

using taskoutcome_detail::Outcome;

// Starts a task; the outcome fills in as the event loop runs.
template <typename T>
std::shared_ptr<Outcome<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    taskoutcome_detail::collect(std::move(task), out);
    return out;
}

inline std::shared_ptr<Outcome<bool>> startVoidTask(QCoro::Task<> task)
{
    auto out = std::make_shared<Outcome<bool>>();
    taskoutcome_detail::collectVoid(std::move(task), out);
    return out;
}

// Spins the event loop until the outcome is in; false on time-out.
template <typename O>
bool waitDone(const O& out, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!out->done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return out->done;
}

// A task that did not end in time: runTask has recorded the failure and ends the test here,
// before anything reads the value that never came.
struct TaskTimedOut : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Runs a task to its end. A task still running after timeoutMs fails the test (a hang must
// never look like a task that ended without a value or an error).
template <typename T>
Outcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto out = startTask(std::move(task));
    if (!waitDone(out, timeoutMs)) {
        const QByteArray message = "the task did not end within " + QByteArray::number(timeoutMs) + " ms";
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        throw TaskTimedOut(message.toStdString());
    }
    return *out;
}
