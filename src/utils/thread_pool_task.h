#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

// Runs the work on Qt's shared thread pool and resumes the awaiting
// coroutine on its own thread with the work's result, or with the exception
// the work threw. The work must not touch objects of the awaiting thread.
// Bind the work to a local before awaiting: g++ 12 destroys a temporary
// callable in a co_await expression twice.
template<typename T>
QCoro::Task<T> onThreadPool(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    T result = co_await future;
    co_return result;
}
