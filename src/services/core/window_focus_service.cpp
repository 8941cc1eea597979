#include "services/core/window_focus_service.h"

#include "platform/window_manager.h"
#include "utils/log.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <exception>

namespace {

const char kTag[] = "WindowFocus";

// Set once the window manager has started; never cleared in production.
bool s_initialized = false;
std::shared_ptr<WindowManager> s_manager;
WindowFocusService::Pauses s_pauses = WindowFocusService::kDefaultPauses;

QString describe(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// A command whose failure, reported or thrown, changes nothing for the rest
// of the sequence.
template<typename Command>
void safeVoid(Command &&command)
{
    try {
        command();
    } catch (...) {
    }
}

// A query that answers nullopt when it fails.
template<typename Query>
std::optional<bool> safeBool(Query &&query)
{
    try {
        return query();
    } catch (...) {
        return std::nullopt;
    }
}

// The pauses are lower bounds the window manager relies on; a coarse timer
// may fire a few percent early.
QCoro::Task<> pause(std::chrono::milliseconds length)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(length);
    co_await timer;
}

} // namespace

bool WindowFocusService::isInitialized()
{
    return s_initialized;
}

void WindowFocusService::setWindowManager(std::shared_ptr<WindowManager> manager)
{
    s_manager = std::move(manager);
}

void WindowFocusService::setPausesForTests(const Pauses &pauses)
{
    s_pauses = pauses;
}

void WindowFocusService::resetForTests()
{
    s_initialized = false;
    s_manager.reset();
    s_pauses = kDefaultPauses;
}

QCoro::Task<> WindowFocusService::ensureInitialized()
{
    if (s_initialized)
        co_return;
    // Held for the whole start, even if the app swaps managers meanwhile.
    const std::shared_ptr<WindowManager> wm = s_manager;
    try {
        if (!wm) {
            zlog(kTag, QStringLiteral("init failed: no window manager"));
            co_return;
        }
        if (const auto error = wm->initialize()) {
            zlog(kTag, QStringLiteral("init failed: ") + *error);
            co_return;
        }
        if (const auto error = co_await wm->waitUntilReadyToShow(WindowOptions{})) {
            zlog(kTag, QStringLiteral("init failed: ") + *error);
            co_return;
        }
        s_initialized = true;
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("init failed: ") + describe(e));
    } catch (...) {
        zlog(kTag, QStringLiteral("init failed: unknown error"));
    }
}

QCoro::Task<> WindowFocusService::bringToFront()
{
    if (!s_initialized)
        co_await ensureInitialized();
    const std::shared_ptr<WindowManager> wm = s_manager;
    for (int run = 0; run < kMaxRuns; ++run) {
        if (co_await _runFocusSequence(wm))
            break;
        co_await pause(s_pauses.afterRun);
    }
}

QCoro::Task<bool> WindowFocusService::_runFocusSequence(std::shared_ptr<WindowManager> wm)
{
    if (!wm)
        co_return false;
    try {
        safeVoid([&] { return wm->setSkipTaskbar(false); });

        if (safeBool([&] { return wm->isVisible(); }) != true)
            safeVoid([&] { return wm->show(); });

        // Minimising and restoring a window that is merely behind others is
        // what persuades window managers to hand it the foreground.
        if (safeBool([&] { return wm->isMinimized(); }) == true) {
            safeVoid([&] { return wm->restore(); });
        } else {
            safeVoid([&] { return wm->minimize(); });
            co_await pause(s_pauses.minimizeToRestore);
            safeVoid([&] { return wm->restore(); });
        }

        safeVoid([&] { return wm->setAlwaysOnTop(true); });
        safeVoid([&] { return wm->show(); });
        safeVoid([&] { return wm->focus(); });
        co_await pause(s_pauses.onTopHold);
        safeVoid([&] { return wm->setAlwaysOnTop(false); });
        safeVoid([&] { return wm->focus(); });

        co_return safeBool([&] { return wm->isFocused(); }).value_or(false);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("bringToFront error: ") + describe(e));
    } catch (...) {
        zlog(kTag, QStringLiteral("bringToFront error: unknown error"));
    }
    co_return false;
}
