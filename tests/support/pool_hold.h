#pragma once

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

// Holds every thread of the shared pool until released, so that work sent
// there meanwhile waits in its queue: a test sees the state before that work
// is back, then lets it run and sees what it leaves.
class PoolHold
{
public:
    PoolHold()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        _count = pool->maxThreadCount();
        for (int i = 0; i < _count; ++i)
            pool->start([this] {
                _started.release();
                _gate.acquire();
            });
        _started.acquire(_count);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    // Lets the pool run what waited, waits for it, and delivers the results
    // it posted back to this thread.
    void release()
    {
        if (_count == 0)
            return;
        _gate.release(_count);
        _count = 0;
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

private:
    int _count = 0;
    QSemaphore _started;
    QSemaphore _gate;
};
