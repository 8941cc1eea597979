#pragma once

// What the whole-app probe (startup_probe) and its baseline, the bare Qt
// window of bench/, share: keys that travel the way typed keys do, through
// the window to its focus widget, and the moment the event loop answers one.
// Header-only so that the baseline links nothing but Qt Widgets.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

namespace ProbeInput {

// Posts a key press and release to the widget's top-level window, which
// hands them to its focus widget as it does with typed keys. Posted, not
// sent: they wait behind whatever the event loop has queued, as input does.
inline void postKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *top = widget->window();
    QObject *target = top->windowHandle() ? static_cast<QObject *>(top->windowHandle()) : top;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// Posts a harmless key (Shift) and calls `answered` with the milliseconds it
// waited once the application picks it up: how long a user's key would
// have waited at this moment.
class AnswerWatch : public QObject
{
public:
    AnswerWatch(QWidget *widget, std::function<void(qint64 waitedMs)> answered)
        : QObject(widget)
        , _answered(std::move(answered))
    {
        QCoreApplication::instance()->installEventFilter(this);
        _clock.start();
        postKey(widget, Qt::Key_Shift);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!_done && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Shift) {
            _done = true;
            QCoreApplication::instance()->removeEventFilter(this);
            const qint64 waited = _clock.elapsed();
            auto answered = std::move(_answered);
            deleteLater();
            answered(waited);
        }
        return false;
    }

private:
    std::function<void(qint64)> _answered;
    QElapsedTimer _clock;
    bool _done = false;
};

// Types count letters into the widget's window, one every intervalMs, then
// keeps sending a harmless key (Shift) every intervalMs for afterMs: what
// the typing set off (an analysis and what follows it) is met by input too.
// The keys come from a thread of their own, as a user's do, whatever the
// event loop is doing; done gets the longest any of them waited until the
// application picked it up, and the longest turn of the event loop
// meanwhile in the main thread's own processor time (what a loaded machine
// sways much less than the wait).
class TypingWatch : public QObject
{
public:
    TypingWatch(QWidget *widget, int count, int intervalMs, int afterMs,
                std::function<void(qint64 longestMs, double longestTurnCpuMs)> done)
        : QObject(widget)
        , _done(std::move(done))
    {
        // The loop's work lies between two of the dispatcher's signals (it
        // says when it wakes and when it is about to wait): the processor
        // time between any two is at most one turn's.
        QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
        const auto turn = [this] {
            const double now = threadCpuMs();
            const double cpu = now - _lastSignalCpuMs;
            if (_lastSignalCpuMs >= 0) {
                _longestTurnCpuMs = std::max(_longestTurnCpuMs, cpu);
                if (_logFrom >= 0 && cpu >= _logFrom)
                    std::fprintf(stderr, "[probe] a turn took %.1f ms of processor time, from %lld ms monotonic\n", cpu,
                                 (long long)(_clock.msecsSinceReference() + _lastSignalMs));
            }
            _lastSignalCpuMs = now;
            _lastSignalMs = _clock.elapsed();
        };
        connect(loop, &QAbstractEventDispatcher::awake, this, turn);
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, turn);
        QWidget *top = widget->window();
        _target = top->windowHandle() ? static_cast<QObject *>(top->windowHandle()) : top;
        // PROBE_KEY_LOG_MS=N writes every key that waited N ms or more, with
        // the monotonic moment it was sent, to match against a profile.
        if (qEnvironmentVariableIsSet("PROBE_KEY_LOG_MS"))
            _logFrom = qEnvironmentVariableIntValue("PROBE_KEY_LOG_MS");
        _total = count + afterMs / std::max(1, intervalMs);
        QCoreApplication::instance()->installEventFilter(this);
        _clock.start();
        _typist = std::thread([this, count, intervalMs] {
            for (int k = 0; k < _total && !_stop; ++k) {
                const int key = k < count ? Qt::Key_X : Qt::Key_Shift;
                const QString text = k < count ? QStringLiteral("x") : QString();
                {
                    std::lock_guard lock(_mutex);
                    _sent.push_back(_clock.elapsed());
                }
                QCoreApplication::postEvent(_target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(_target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        });
    }

    ~TypingWatch() override
    {
        _stop = true;
        if (_typist.joinable())
            _typist.join();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != _target || event->type() != QEvent::KeyPress)
            return false;
        {
            std::lock_guard lock(_mutex);
            if (_sent.empty())
                return false;
            const qint64 waited = _clock.elapsed() - _sent.front();
            _longest = std::max(_longest, waited);
            if (_logFrom >= 0 && waited >= _logFrom)
                std::fprintf(stderr, "[probe] key %d waited %lld ms, sent at %lld ms monotonic\n", _answered,
                             (long long)waited, (long long)(_clock.msecsSinceReference() + _sent.front()));
            _sent.pop_front();
        }
        if (++_answered == _total) {
            QCoreApplication::instance()->removeEventFilter(this);
            auto done = std::move(_done);
            const qint64 longest = _longest;
            const double longestTurn = _longestTurnCpuMs;
            deleteLater();
            done(longest, longestTurn);
        }
        return false;
    }

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    std::function<void(qint64, double)> _done;
    double _lastSignalCpuMs = -1;
    qint64 _lastSignalMs = 0;
    double _longestTurnCpuMs = 0;
    QObject *_target = nullptr;
    QElapsedTimer _clock;
    std::mutex _mutex;
    std::deque<qint64> _sent; // guarded by _mutex
    qint64 _longest = 0;
    qint64 _logFrom = -1;
    int _total = 0;
    int _answered = 0;
    std::atomic<bool> _stop{false};
    std::thread _typist;
};

// The process's CPU time (user and system) in milliseconds, and the times
// its main thread and all its threads gave up the processor to wait: each
// such wait ends in a wakeup.
struct IdleCounters
{
    qint64 cpuMs = 0;
    qint64 mainSwitches = 0;
    qint64 allSwitches = 0;
};

inline qint64 voluntarySwitches(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLongLong();
    return 0;
}

inline IdleCounters idleCounters()
{
    IdleCounters c;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const long ticks = sysconf(_SC_CLK_TCK);
        if (f.size() > 12 && ticks > 0)
            c.cpuMs = (f[11].toLongLong() + f[12].toLongLong()) * 1000 / ticks;
    }
    c.mainSwitches = voluntarySwitches(QStringLiteral("/proc/self/status"));
    // Every thread's, those that ended meanwhile included (a pooled thread
    // that expires during the sample must not take its count with it).
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        c.allSwitches = usage.ru_nvcsw;
    return c;
}

// Leaves the app alone for ms milliseconds (one timer, the only wakeup of
// the probe's own), then reports the CPU share in per mille and the wakeups
// per second of the main thread and of all threads meanwhile.
inline void sampleIdle(QObject *context, int ms, std::function<void(qint64 cpuPermille, double mainPerSec, double allPerSec)> done)
{
    const IdleCounters before = idleCounters();
    QTimer::singleShot(ms, context, [before, ms, done = std::move(done)] {
        const IdleCounters after = idleCounters();
        const double secs = ms / 1000.0;
        done((after.cpuMs - before.cpuMs) * 1000 / qMax(1, ms), (after.mainSwitches - before.mainSwitches) / secs,
             (after.allSwitches - before.allSwitches) / secs);
    });
}

// The processor time of every thread of the process so far, user and
// system, in microseconds (finer than /proc's ticks: a quiet second is a
// few milliseconds).
inline qint64 processCpuUs()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000 + usage.ru_utime.tv_usec
           + usage.ru_stime.tv_usec;
}

// What the process goes on doing after a big change: its processor time in
// each of the next `seconds` seconds (one timer a second, the probe's only
// wakeup meanwhile), then done with the milliseconds of each second.
inline void sampleCpuPerSecond(QObject *context, int seconds, std::function<void(const QList<qint64> &msPerSecond)> done)
{
    auto *timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1000);
    auto samples = std::make_shared<QList<qint64>>();
    auto last = std::make_shared<qint64>(processCpuUs());
    QObject::connect(timer, &QTimer::timeout, context, [timer, samples, last, seconds, done = std::move(done)] {
        const qint64 now = processCpuUs();
        samples->append((now - *last) / 1000);
        *last = now;
        if (samples->size() < seconds)
            return;
        timer->stop();
        timer->deleteLater();
        done(*samples);
    });
    timer->start();
}

// The figures of sampleCpuPerSecond the benchmark scripts print: the
// processor time of the first ten seconds, the share (per mille) of the
// seconds after, and how many seconds passed until the last second that
// used 1 % or more (0 when none did).
struct CpuTail
{
    qint64 first10sMs = 0;
    qint64 afterPermille = 0;
    int busySeconds = 0;
};

inline CpuTail cpuTail(const QList<qint64> &msPerSecond)
{
    CpuTail t;
    qint64 after = 0;
    for (int i = 0; i < msPerSecond.size(); ++i) {
        (i < 10 ? t.first10sMs : after) += msPerSecond[i];
        if (msPerSecond[i] >= 10)
            t.busySeconds = i + 1;
    }
    if (msPerSecond.size() > 10)
        t.afterPermille = after / (msPerSecond.size() - 10);
    return t;
}

} // namespace ProbeInput
