#pragma once

#include "platform/window_manager.h"

#include <QPointer>
#include <QWindow>

// The window manager over the main window's QWindow (for a widget window,
// its windowHandle()). Every step fails cleanly once the window is gone.
class QtWindowManager final : public WindowManager
{
public:
    explicit QtWindowManager(QWindow *window);

    std::optional<QString> initialize() override;
    QCoro::Task<std::optional<QString>> waitUntilReadyToShow(const WindowOptions &options) override;

    // Qt offers no taskbar switch for an ordinary window outside Windows, and
    // ordinary windows are listed anyway: "listed" succeeds as a no-op and
    // "hidden from the taskbar" reports failure.
    bool setSkipTaskbar(bool skip) override;
    bool show() override;
    bool minimize() override;
    bool restore() override;
    bool setAlwaysOnTop(bool onTop) override;
    bool focus() override;

    std::optional<bool> isVisible() override;
    std::optional<bool> isMinimized() override;
    std::optional<bool> isFocused() override;

private:
    QPointer<QWindow> _window;
};
