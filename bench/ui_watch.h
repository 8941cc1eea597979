#pragma once

// What work holds the UI thread for, measured so that measuring adds almost
// nothing (a timer on the UI thread would wake it a thousand times a second
// and count that as the work). Header-only, beside bench_support.h.

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace BenchSupport {

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The UI thread held:
// - Its own processor time between two turns of its event loop (the
//   dispatcher's awake and aboutToBlock): the work that held the loop, as
//   long as it would be on an idle machine. No sleep is inside it.
// - In wall-clock time, from a watcher thread that every half millisecond
//   reads the thread's scheduler state: the longest time it was seen
//   running or waiting for a core since its loop last turned or it was last
//   seen asleep. This adds what the rest of the machine took from it, and is
//   an upper bound when the watcher itself waited for a core.
class UiWatch
{
public:
    UiWatch()
        : _tid(gettid())
    {
        _stat.open(("/proc/self/task/" + std::to_string(_tid) + "/stat").c_str());
        _lastCpu = threadCpuMs();
        _lastTurnNs = nowNs();
        const auto turn = [this] {
            const double cpu = threadCpuMs();
            _longestCpuMs = std::max(_longestCpuMs, cpu - _lastCpu);
            _lastCpu = cpu;
            _lastTurnNs.store(nowNs(), std::memory_order_relaxed);
        };
        QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
        _awake = QObject::connect(loop, &QAbstractEventDispatcher::awake, turn);
        _block = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, turn);
        _watcher = std::thread([this] { watch(); });
    }

    ~UiWatch() { stop(); }

    void stop()
    {
        if (!_watcher.joinable())
            return;
        _stop = true;
        _watcher.join();
        QObject::disconnect(_awake);
        QObject::disconnect(_block);
        _longestCpuMs = std::max(_longestCpuMs, threadCpuMs() - _lastCpu);
    }

    // These three once stop() has returned.
    bool valid() const { return _readable; }
    double longestStallMs() const { return double(_longestWallNs) / 1e6; }
    double longestBusyMs() const { return _longestCpuMs; }

private:
    static qint64 nowNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    // 'R' running or waiting for a core, 'S'/'D' asleep; 0 when unreadable.
    char state()
    {
        char buffer[512];
        const ssize_t n = pread(_stat.fd, buffer, sizeof buffer - 1, 0);
        if (n <= 0)
            return 0;
        buffer[n] = 0;
        // The state follows the command name's closing parenthesis.
        const char *close = strrchr(buffer, ')');
        return close && close[1] == ' ' ? close[2] : 0;
    }

    void watch()
    {
        qint64 lastAsleep = nowNs();
        while (!_stop) {
            const char s = state();
            const qint64 now = nowNs();
            if (s == 0) {
                _readable = false;
                return;
            }
            if (s == 'R')
                _longestWallNs = std::max(_longestWallNs, now - std::max(lastAsleep, _lastTurnNs.load(std::memory_order_relaxed)));
            else
                lastAsleep = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    struct Fd
    {
        int fd = -1;
        void open(const char *path) { fd = ::open(path, O_RDONLY | O_CLOEXEC); }
        ~Fd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    pid_t _tid;
    Fd _stat;
    QMetaObject::Connection _awake;
    QMetaObject::Connection _block;
    double _lastCpu = 0;      // UI thread only
    double _longestCpuMs = 0; // UI thread only
    std::atomic<qint64> _lastTurnNs{0};
    std::thread _watcher;
    std::atomic<bool> _stop{false};
    // Written by the watcher, read once it has been joined.
    bool _readable = true;
    qint64 _longestWallNs = 0;
};

// One piece of UI-thread work, watched: its processor time, its longest
// busy stretch and stall, and whether both the work and the watch held.
struct Watched
{
    double cpuMs = 0;
    double longestBusyMs = 0;
    double longestStallMs = 0;
    bool valid = false;
};

// `work` runs on this (the UI) thread and answers whether it did its job.
template <typename Work>
Watched watchUi(Work &&work)
{
    const double cpuBefore = threadCpuMs();
    UiWatch watch;
    const bool ok = work();
    watch.stop();
    return {threadCpuMs() - cpuBefore, watch.longestBusyMs(), watch.longestStallMs(), ok && watch.valid()};
}

} // namespace BenchSupport
