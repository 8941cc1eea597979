#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

// What a coroutine ended with: its value, or the exception it threw.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown std::exception's text; empty when nothing was thrown.
    QString message() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return {};
    }
};

// QCoro::waitFor does not pass a coroutine's exception on; this does.
template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}
