// The baseline of the whole-app figures: a bare Qt window of the app's size
// with one plain text editor, measured the way bench/home.sh measures the
// app. Prints "first-paint-epoch-ms", then "interactive-epoch-ms" once a key
// posted after the paint is answered (and the main thread's processor time
// until then, "interactive-cpu-ms"), and "peak-rss-kb"; with
// BARE_PASTE_FILE it then pastes that file into the editor through the
// clipboard with Ctrl+V and prints "paste-ms", "paste-max-stall-ms", "paste-peak-rss-kb",
// its processor time in the 30 s after ("paste-cpu-10s-ms",
// "paste-cpu-after-10s-permille", "paste-busy-s"), then clears the editor
// and prints "cleared-rss-kb"; with BARE_IDLE_MS it
// instead leaves the window alone that long and prints its idle CPU share
// and wakeups. With BARE_TYPE_KEYS=N (and BARE_TEXT_FILE, the page its
// editor holds from the start) it types N letters into the editor from the
// moment it takes input (or BARE_TYPE_FROM_MS after start, if later), as
// the app's probe types into the memo, and prints
// "typing-max-wait-ms" and the peak memory of its first 20 s,
// "peak-20s-rss-kb".
#include "app/probe_input.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr qint64 kSettleWatchMs = 3000;
// As the app's probe types.
constexpr int kTypingIntervalMs = 30;
constexpr int kTypingAfterMs = 5000;
constexpr qint64 kTypingPeakAtMs = 20'000;
// As long as the app's probe watches the processor after a paste.
constexpr int kPasteTailSeconds = 30;
qint64 g_startMs = 0;

void report(const char *name, long long value)
{
    std::printf("%s %lld\n", name, value);
    std::fflush(stdout);
}

// Processor time the main thread has used so far, as the app's probe reads it.
long long mainThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
}

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A timer that would have answered input every 5 ms: the longest gap
// between two of its turns is the longest stall of the event loop.
class GapWatch : public QObject
{
public:
    explicit GapWatch(QObject *parent)
        : QObject(parent)
    {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(5);
        QObject::connect(&_tick, &QTimer::timeout, this, [this] {
            _longest = qMax(_longest, _clock.elapsed() - _last);
            _last = _clock.elapsed();
            if (onTick)
                onTick();
        });
        _clock.start();
        _tick.start();
    }

    qint64 elapsed() const { return _clock.elapsed(); }
    qint64 longest() const { return _longest; }
    std::function<void()> onTick;

private:
    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

class Window : public QWidget
{
public:
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        editor = new QPlainTextEdit(this);
        layout->addWidget(editor);
        resize(1280, 820);
    }

    QPlainTextEdit *editor;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (painted)
            return;
        painted = true;
        report("first-paint-epoch-ms", QDateTime::currentMSecsSinceEpoch());
        QTimer::singleShot(0, this, [this] { afterPaint(); });
    }

private:
    void afterPaint()
    {
        // Interactive as the app's probe counts it: a key sent now is answered.
        new ProbeInput::AnswerWatch(this, [this](qint64 waited) {
            report("interactive-epoch-ms", QDateTime::currentMSecsSinceEpoch());
            report("interactive-cpu-ms", mainThreadCpuMs());
            report("input-wait-ms", waited);
            if (const int keys = qEnvironmentVariableIntValue("BARE_TYPE_KEYS"); keys > 0) {
                typeAndReport(keys);
                return;
            }
            watchSettle();
        });
    }

    void typeAndReport(int keys)
    {
        // BARE_TYPE_FROM_MS: as the app's probe, not before this long after start.
        if (const qint64 left = g_startMs + qEnvironmentVariableIntValue("BARE_TYPE_FROM_MS")
                                - QDateTime::currentMSecsSinceEpoch();
            left > 0) {
            QTimer::singleShot(int(left), this, [this, keys] { typeAndReport(keys); });
            return;
        }
        editor->setFocus();
        new ProbeInput::TypingWatch(editor, keys, kTypingIntervalMs, kTypingAfterMs, [this](qint64 longest, double longestTurnCpuMs) {
            report("typing-max-wait-ms", longest);
            report("typing-longest-turn-cpu-tenths-ms", qRound(longestTurnCpuMs * 10));
            const qint64 left = std::max<qint64>(0, g_startMs + kTypingPeakAtMs - QDateTime::currentMSecsSinceEpoch());
            QTimer::singleShot(int(left), this, [] {
                report("peak-20s-rss-kb", statusKb("VmHWM:"));
                QCoreApplication::quit();
            });
        });
    }

    // The longest stall in the seconds after, as the app's probe watches it.
    void watchSettle()
    {
        auto *watch = new GapWatch(this);
        watch->onTick = [this, watch] {
            if (watch->elapsed() < kSettleWatchMs)
                return;
            report("settle-max-stall-ms", watch->longest());
            watch->onTick = nullptr;
            watch->deleteLater();
            afterAnswer();
        };
    }

    void afterAnswer()
    {
        report("peak-rss-kb", statusKb("VmHWM:"));
        if (const int idleMs = qEnvironmentVariableIntValue("BARE_IDLE_MS"); idleMs > 0) {
            // At rest as the app's probe samples it.
            ProbeInput::sampleIdle(this, idleMs, [](qint64 cpuPermille, double mainPerSec, double allPerSec) {
                report("idle-cpu-permille", cpuPermille);
                report("idle-main-wakeups-per-10s", qRound(mainPerSec * 10));
                report("idle-all-wakeups-per-10s", qRound(allPerSec * 10));
                QCoreApplication::quit();
            });
            return;
        }
        QFile file(qEnvironmentVariable("BARE_PASTE_FILE"));
        if (!file.open(QIODevice::ReadOnly)) {
            QCoreApplication::quit();
            return;
        }
        QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()).trimmed());
        // A timer that would have answered input, to see the longest stall.
        auto *watch = new GapWatch(this);
        auto pasteStart = std::make_shared<qint64>(0);
        editor->setFocus();
        auto pasted = std::make_shared<qint64>(-1);
        connect(editor, &QPlainTextEdit::textChanged, this, [=, this] {
            if (*pasted >= 0)
                return;
            *pasted = watch->elapsed() - *pasteStart;
            // One more turn of the loop so the stall is seen by the timer.
            QTimer::singleShot(20, this, [=, this] {
                report("paste-ms", *pasted);
                report("paste-max-stall-ms", watch->longest());
                report("paste-peak-rss-kb", statusKb("VmHWM:"));
                // Its 5-ms ticks would be most of what the window spends after.
                watch->deleteLater();
                ProbeInput::sampleCpuPerSecond(this, kPasteTailSeconds, [this](const QList<qint64> &ms) {
                    const ProbeInput::CpuTail tail = ProbeInput::cpuTail(ms);
                    report("paste-cpu-10s-ms", tail.first10sMs);
                    report("paste-cpu-after-10s-permille", tail.afterPermille);
                    report("paste-busy-s", tail.busySeconds);
                    clearPaste();
                });
            });
        });
        // Ctrl+V as typed, the way the app's probe pastes.
        *pasteStart = watch->elapsed();
        ProbeInput::postKey(editor, Qt::Key_V, Qt::ControlModifier);
    }

    // Takes the paste out and reads the memory as late as the app does.
    void clearPaste()
    {
        editor->selectAll();
        editor->textCursor().removeSelectedText();
        // Read as late as the app's figure is.
        QTimer::singleShot(8000, this, [] {
            report("cleared-rss-kb", statusKb("VmRSS:"));
            QCoreApplication::quit();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    g_startMs = QDateTime::currentMSecsSinceEpoch();
    QApplication app(argc, argv);
    Window window;
    if (QFile text(qEnvironmentVariable("BARE_TEXT_FILE")); text.open(QIODevice::ReadOnly))
        window.editor->setPlainText(QString::fromUtf8(text.readAll()));
    window.show();
    return app.exec();
}
