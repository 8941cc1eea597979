#pragma once

#include "utils/idle_slices.h"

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
//
// A slice takes a turn of its own, also beside the other work done in
// slices (the board's, the editor's, an analysis's follow-up): slices whose
// timers fell due together ran back to back and held a key behind them all.
class TurnSlicer
{
public:
    // Well under a frame: a slice, the event that ends it late and the input
    // it lets through still fit one.
    static constexpr qint64 defaultBudgetMs = 5;

    explicit TurnSlicer(qint64 budgetMs = defaultBudgetMs)
        : TurnSlicer(std::chrono::milliseconds(budgetMs))
    {
    }
    // For slices that share their turn with a paint and a key: a
    // millisecond is too coarse for those.
    explicit TurnSlicer(std::chrono::microseconds budget)
        : _budgetNs(qint64(budget.count()) * 1'000)
    {
        _clock.start();
    }

    bool due() const { return _clock.nsecsElapsed() >= _budgetNs; }

    QCoro::Task<> yield()
    {
        do
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        while (!IdleSlices::claim());
        _clock.restart();
    }

    // For a first slice that would run in a turn another one took (the turn
    // a worker's answer came back in, say): it waits for a turn of its own.
    QCoro::Task<> ownTurn()
    {
        if (IdleSlices::claim())
            _clock.restart();
        else
            co_await yield();
    }

private:
    QElapsedTimer _clock;
    qint64 _budgetNs;
};
