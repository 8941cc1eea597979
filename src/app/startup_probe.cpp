#include "app/startup_probe.h"

#include "app/probe_input.h"

#include "app/zarvo_app.h"
#include "app/zarvo_home.h"
#include "app/zarvo_splash.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "screens/home_screen.h"
#include "utils/clock.h"
#include "widgets/board/ai_panel.h"
#include "widgets/common/after_first_paint.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
qint64 g_startMs = 0;
// How long after the home screen answers the probe keeps watching stalls.
constexpr qint64 kSettleWatchMs = 3000;
// How long the home rests after that before its idle cost is sampled.
constexpr int kIdleQuietMs = 10000;
// The typing run: a key every so many ms, input watched that long after
// the last, and the peak memory read this long after the process started.
constexpr int kTypingIntervalMs = 30;
constexpr int kTypingAfterMs = 5000;
constexpr qint64 kTypingPeakAtMs = 20'000;
// Memory after a cleared paste is read this long after the board is back,
// once the work a big change leaves for later (saves, pushes, releases of
// freed heaps) has had its time.
constexpr int kClearedReadMs = 8000;
// After a paste's tasks are on the board, the process's processor time is
// read each second for this long before the paste is taken out: the work a
// big paste leaves behind (calendar, enrichment, alarms, the board's later
// rows) must end, or run in turns that cost next to nothing.
constexpr int kPasteTailSeconds = 30;

int typingKeys()
{
    return qEnvironmentVariableIntValue("ZARVO_PROBE_TYPE_KEYS");
}

// ZARVO_PROBE_TYPE_FROM_MS=N: the keys start at the later of the home
// taking input and N ms after the process started (a user who starts
// typing a second in, say); unset or 0, from the home's first input.
qint64 typingFromMs()
{
    return qEnvironmentVariableIntValue("ZARVO_PROBE_TYPE_FROM_MS");
}

bool enabled()
{
    return qEnvironmentVariableIntValue("ZARVO_STARTUP_PROBE") == 1;
}

// One figure a line, "name value", for the benchmark script to read.
void report(const char *name, long long value)
{
    std::printf("%s %lld\n", name, value);
    std::fflush(stdout);
}

long long nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Processor time the main thread has used so far: on a loaded machine the
// wall-clock figures swing with the other programs, this one much less.
long long mainThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
}

// Resident memory from the kernel's own account of this process: the peak
// (VmHWM) or the present (VmRSS).
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QString readFile(const QByteArray &envName)
{
    const QString path = qEnvironmentVariable(envName.constData());
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Calls `step` every few milliseconds until it returns true, and reports the
// longest gap between two calls: how long input would have waited.
class Watch : public QObject
{
public:
    Watch(QObject *parent, std::function<bool()> step, std::function<void(qint64 maxGapMs)> done)
        : QObject(parent)
        , _step(std::move(step))
        , _done(std::move(done))
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(5);
        connect(&_timer, &QTimer::timeout, this, &Watch::tick);
        _clock.start();
        _last = 0;
        _timer.start();
    }

private:
    void tick()
    {
        const qint64 now = _clock.elapsed();
        _maxGap = qMax(_maxGap, now - _last);
        _last = now;
        if (_step()) {
            _timer.stop();
            _done(_maxGap);
            deleteLater();
        }
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _maxGap = 0;
    std::function<bool()> _step;
    std::function<void(qint64)> _done;
};

// Times the handling of a key by a widget: from the moment it gets the key
// until the event loop turns again.
class KeyTimer : public QObject
{
public:
    KeyTimer(QWidget *widget, int key, std::function<void(qint64)> done)
        : QObject(widget)
        , _key(key)
        , _done(std::move(done))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == _key) {
            watched->removeEventFilter(this);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            QTimer::singleShot(0, this, [this, clock] {
                _done(clock->elapsed());
                deleteLater();
            });
        }
        return false;
    }

private:
    int _key;
    std::function<void(qint64)> _done;
};

// The board shows exactly the task list, and no analysis runs.
bool boardSettled(ZarvoProvider &provider, HomeScreen *home)
{
    const MemoController &memo = provider.memo();
    return !memo.isAnalyzing() && home->aiPanel()->statValue(AiPanel::allStat) == QString::number(memo.tasks().size());
}

void quitSoon()
{
    // The window closes the usual way: pages and preferences are written.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

// Takes the paste out again as a user would (selects what was pasted,
// deletes it), so the page is what it was before, and reports the resident
// memory once the board shows the page's tasks again and a while has passed.
void clearAndReport(ZarvoProvider &provider, HomeScreen *home, int pastedFrom, qsizetype tasksBefore)
{
    MemoEditor *editor = home->memoPad()->editor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(pastedFrom);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->textCursor().removeSelectedText();
    const qint64 start = nowMs();
    new Watch(
        home,
        [&provider, home, tasksBefore] {
            return provider.memo().tasks().size() == tasksBefore && boardSettled(provider, home);
        },
        [start](qint64) {
            report("clear-board-ms", nowMs() - start);
            QTimer::singleShot(kClearedReadMs, qApp, [] {
                report("cleared-rss-kb", statusKb("VmRSS:"));
                quitSoon();
            });
        });
}

// Pastes the lines into the memo through the clipboard, as Ctrl+V does, and
// reports how long the board took to show them, the longest stall of the
// event loop meanwhile and the memory.
void pasteAndReport(ZarvoProvider &provider, HomeScreen *home, const QString &lines)
{
    MemoEditor *editor = home->memoPad()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    const int pastedFrom = editor->textCursor().position();
    const qsizetype tasksBefore = provider.memo().tasks().size();
    report("before-paste-rss-kb", statusKb("VmRSS:"));
    QGuiApplication::clipboard()->setText(QStringLiteral("\n") + lines);
    // The editor's own share: from the moment it gets the key until the
    // event loop is back.
    new KeyTimer(editor, Qt::Key_V, [](qint64 ms) { report("paste-editor-ms", ms); });
    const auto before = provider.memo().lastAnalysisAt();
    const qint64 start = nowMs();
    auto analysisStart = std::make_shared<qint64>(0);
    new Watch(
        home,
        [&provider, home, before, analysisStart] {
            const MemoController &memo = provider.memo();
            if (!*analysisStart && (memo.isAnalyzing() || memo.lastAnalysisAt() != before))
                *analysisStart = nowMs();
            return *analysisStart && boardSettled(provider, home);
        },
        [&provider, home, start, analysisStart, pastedFrom, tasksBefore](qint64 maxGap) {
            const long long end = nowMs();
            report("paste-board-ms", end - start);
            report("paste-analysis-start-ms", *analysisStart - start);
            report("paste-max-stall-ms", maxGap);
            report("paste-task-count", provider.memo().tasks().size());
            report("paste-memo-lines", provider.memo().memoText().count(QLatin1Char('\n')) + 1);
            report("paste-peak-rss-kb", statusKb("VmHWM:"));
            report("paste-rss-kb", statusKb("VmRSS:"));
            QPointer<HomeScreen> guard(home);
            ProbeInput::sampleCpuPerSecond(
                home, kPasteTailSeconds, [&provider, guard, pastedFrom, tasksBefore](const QList<qint64> &ms) {
                    const ProbeInput::CpuTail tail = ProbeInput::cpuTail(ms);
                    report("paste-cpu-10s-ms", tail.first10sMs);
                    report("paste-cpu-after-10s-permille", tail.afterPermille);
                    report("paste-busy-s", tail.busySeconds);
                    QStringList seconds;
                    for (qint64 v : ms)
                        seconds << QString::number(v);
                    std::fprintf(stderr, "[probe] cpu ms per second after the paste: %s\n",
                                 qPrintable(seconds.join(QLatin1Char(' '))));
                    if (guard)
                        clearAndReport(provider, guard, pastedFrom, tasksBefore);
                });
        });
    // Ctrl+V as typed: through the window to the focused editor.
    ProbeInput::postKey(editor, Qt::Key_V, Qt::ControlModifier);
}

// Replaces the current page with the lines and quits once they are stored:
// the profile that later runs start from.
void seedAndQuit(ZarvoProvider &provider, const QString &lines)
{
    provider.memo().updateMemo(lines);
    provider.memo().savePagesNow();
    report("seeded-lines", lines.count(QLatin1Char('\n')) + 1);
    // Let the analysis and the cloud push of the new page run.
    QTimer::singleShot(5000, qApp, [] { quitSoon(); });
}

// Types into the memo from the moment the home takes input (or from
// ZARVO_PROBE_TYPE_FROM_MS after start, if later), as a user who starts
// writing at once, and reports the longest wait any key met, then
// the peak memory of the process's first 20 s.
void typeAndReport(HomeScreen *home)
{
    if (const qint64 left = g_startMs + typingFromMs() - nowMs(); left > 0) {
        QPointer<HomeScreen> guard(home);
        QTimer::singleShot(int(left), home, [guard] {
            if (guard)
                typeAndReport(guard);
        });
        return;
    }
    new ProbeInput::TypingWatch(home->memoPad()->editor(), typingKeys(), kTypingIntervalMs, kTypingAfterMs,
                                [home](qint64 longest, double longestTurnCpuMs) {
                                    report("typing-max-wait-ms", longest);
                                    report("typing-longest-turn-cpu-tenths-ms", qRound(longestTurnCpuMs * 10));
                                    const qint64 left = std::max<qint64>(0, g_startMs + kTypingPeakAtMs - nowMs());
                                    QTimer::singleShot(int(left), home, [] {
                                        report("peak-20s-rss-kb", statusKb("VmHWM:"));
                                        quitSoon();
                                    });
                                });
}

void onHomeInteractive(ZarvoProvider &provider, HomeScreen *home)
{
    report("home-task-count", provider.memo().tasks().size());
    report("home-memo-lines", provider.memo().memoText().count(QLatin1Char('\n')) + 1);
    report("home-peak-rss-kb", statusKb("VmHWM:"));
    report("home-rss-kb", statusKb("VmRSS:"));
    const QString seed = readFile("ZARVO_PROBE_SEED_FILE");
    const QString paste = readFile("ZARVO_PROBE_PASTE_FILE");
    if (!seed.isEmpty()) {
        seedAndQuit(provider, seed.trimmed());
    } else if (!paste.isEmpty()) {
        // The paste comes once the start-up analysis has ended and the gap
        // the engine keeps between two analyses has passed, as for a user
        // who pastes a few seconds after start: the figure is the work, not
        // the engine's deliberate wait.
        new Watch(
            home,
            [&provider, home] {
                const MemoController &memo = provider.memo();
                const auto last = memo.lastAnalysisAt();
                const bool gapPassed =
                    !last || last->msecsTo(Clock::now()) > provider.memo().timings().analysisGapMs + 100;
                return gapPassed && boardSettled(provider, home);
            },
            [&provider, home, paste](qint64) { pasteAndReport(provider, home, paste.trimmed()); });
    } else if (const int idleMs = qEnvironmentVariableIntValue("ZARVO_PROBE_IDLE_MS"); idleMs > 0) {
        // The home at rest: after the work start-up left for later has had
        // its time, nothing drives the app but its own timers.
        QTimer::singleShot(kIdleQuietMs, home, [home, idleMs] {
            ProbeInput::sampleIdle(home, idleMs, [](qint64 cpuPermille, double mainPerSec, double allPerSec) {
                report("idle-cpu-permille", cpuPermille);
                report("idle-main-wakeups-per-10s", qRound(mainPerSec * 10));
                report("idle-all-wakeups-per-10s", qRound(allPerSec * 10));
                quitSoon();
            });
        });
    } else if (typingKeys() <= 0) {
        // The typing run quits once its figures are in.
        quitSoon();
    }
}

} // namespace

namespace StartupProbe {

void markProcessStart()
{
    g_startMs = QDateTime::currentMSecsSinceEpoch();
}

void attach(ZarvoApp &app)
{
    if (!enabled())
        return;
    ZarvoHome *gate = app.gate();
    ZarvoProvider &provider = app.provider();
    QObject::connect(gate->splash(), &ZarvoSplash::firstPainted, gate, [] {
        report("first-paint-epoch-ms", nowMs());
        report("first-paint-cpu-ms", mainThreadCpuMs());
        report("first-paint-after-main-ms", nowMs() - g_startMs);
    });
    auto onScreen = [gate, &provider] {
        if (gate->currentScreen() == ZarvoHome::Screen::login) {
            if (qEnvironmentVariableIntValue("ZARVO_PROBE_SIGN_IN") == 1) {
                // Sign in against the stand-in (its consent page is played by
                // the browser opener); the home screen follows.
                provider.session().googleSignIn();
                return;
            }
            // Let the login screen paint before reading the peak.
            QTimer::singleShot(300, gate, [] {
                report("peak-rss-kb", statusKb("VmHWM:"));
                QCoreApplication::quit();
            });
        } else if (gate->currentScreen() == ZarvoHome::Screen::home) {
            auto *home = qobject_cast<HomeScreen *>(gate->currentWidget());
            if (!home)
                return;
            // The memo takes the keys, as after the user's click into it:
            // the outside probe of bench/home.sh types into it from the
            // first frame on, as it types into the bare window's editor.
            home->memoPad()->editor()->setFocus();
            QPointer<HomeScreen> guard(home);
            new AfterFirstPaint(home, [guard, &provider] {
                if (!guard)
                    return;
                report("home-paint-epoch-ms", nowMs());
                // That frame is the first of the screen's fade-in: the home
                // is visible once its veil is gone.
                QWidget *veil = guard->findChild<QWidget *>(QStringLiteral("fadeInVeil"), Qt::FindDirectChildrenOnly);
                if (veil)
                    QObject::connect(veil, &QObject::destroyed, [] { report("home-visible-epoch-ms", nowMs()); });
                else
                    report("home-visible-epoch-ms", nowMs());
                // Interactive is when a key sent now is answered, not the
                // paint: work queued behind the paint delays input.
                new ProbeInput::AnswerWatch(guard, [guard, &provider](qint64 waited) {
                    report("home-interactive-epoch-ms", nowMs());
                    report("home-interactive-cpu-ms", mainThreadCpuMs());
                    // Whether the page's tasks had reached the board by then:
                    // a list ready for the screen's first frame is laid out
                    // before this key, one read later comes after it, and the
                    // figure above counts that layout or not.
                    report("home-interactive-task-count", provider.memo().tasks().size());
                    report("home-input-wait-ms", waited);
                    if (!guard)
                        return;
                    if (typingKeys() > 0)
                        typeAndReport(guard);
                    // What input meets in the seconds after: the work that
                    // start-up left for later.
                    auto clock = std::make_shared<QElapsedTimer>();
                    clock->start();
                    new Watch(
                        guard, [clock] { return clock->elapsed() >= kSettleWatchMs; },
                        [guard, &provider](qint64 maxGap) {
                            report("home-settle-max-stall-ms", maxGap);
                            if (guard)
                                onHomeInteractive(provider, guard);
                        });
                });
            });
        }
    };
    QObject::connect(gate, &ZarvoHome::screenChanged, gate, onScreen);
}

} // namespace StartupProbe
