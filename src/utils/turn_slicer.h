#pragma once

#include <QElapsedTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

// Long loops on the UI thread give the event loop its turn every few
// milliseconds, so that typing and painting never wait behind them:
//
//     TurnSlicer slicer;
//     for (...) {
//         if (slicer.due()) {
//             co_await slicer.yield();
//             if (!self) co_return;   // whatever the loop reads may be gone
//         }
//         ...
//     }
class TurnSlicer
{
public:
    // Well under a frame: a slice, the event that ends it late and the input
    // it lets through still fit one.
    static constexpr qint64 defaultBudgetMs = 5;

    explicit TurnSlicer(qint64 budgetMs = defaultBudgetMs)
        : _budgetNs(budgetMs * 1'000'000)
    {
        _clock.start();
    }

    bool due() const { return _clock.nsecsElapsed() >= _budgetNs; }

    QCoro::Task<> yield()
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        _clock.restart();
    }

private:
    QElapsedTimer _clock;
    qint64 _budgetNs;
};
