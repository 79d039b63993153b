#pragma once

#include <QCoro/QCoroTask>
#include <QList>

// A list request that fails counts as an empty list (for screens that show several lists
// together and leave out the one that could not be fetched).
template <typename T>
QCoro::Task<QList<T>> orEmpty(QCoro::Task<QList<T>> task)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return QList<T>();
    }
}
