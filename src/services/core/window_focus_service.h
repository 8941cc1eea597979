#pragma once

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

class WindowManager;

// Pauses of the focus sequence.
struct WindowFocusPauses
{
    std::chrono::milliseconds minimizeToRestore{60}; // lets the window manager see a real restore
    std::chrono::milliseconds onTopHold{260};        // how long the window stays always-on-top
    std::chrono::milliseconds afterRun{120};         // after each run, before a retry or returning
};

// Starts the window manager once per process and brings the main window to
// the foreground (wake phrase heard, browser-agent run started). Nothing here
// fails towards the caller: steps swallow their own failures.
class WindowFocusService
{
public:
    WindowFocusService() = delete;

    // Completes when done; never fails. A failed start is logged and tried
    // again by the next call.
    static QCoro::Task<> ensureInitialized();
    // Completes when done; never fails. Callers usually start it and move on.
    static QCoro::Task<> bringToFront();

    static bool isInitialized();

    // The main window's manager; running calls keep the one they started with.
    static void setWindowManager(std::shared_ptr<WindowManager> manager);

    using Pauses = WindowFocusPauses;
    static constexpr Pauses kDefaultPauses{};
    static constexpr int kMaxRuns = 2;

    // Tests only: shorter pauses, and a fresh process-wide state.
    static void setPausesForTests(const Pauses &pauses);
    static void resetForTests();

private:
    static QCoro::Task<bool> _runFocusSequence(std::shared_ptr<WindowManager> wm);
};
