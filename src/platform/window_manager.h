#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// How the main window is dressed when the window manager starts.
struct WindowOptions
{
    QString title = QStringLiteral("Zarvo");
    bool normalTitleBar = true;  // system title bar with its window buttons
    bool skipTaskbar = false;    // false: listed in the taskbar
};

// Control of the main window, as the focus service needs it. Commands answer
// whether they worked; queries answer nullopt when they could not find out.
// Implementations may also throw; callers treat that as a failed step.
class WindowManager
{
public:
    virtual ~WindowManager() = default;

    // The error text on failure, nullopt on success.
    virtual std::optional<QString> initialize() = 0;
    // Applies the options and completes once the window can be shown; also
    // leaves full screen and restores a maximised or minimised window.
    virtual QCoro::Task<std::optional<QString>> waitUntilReadyToShow(const WindowOptions &options) = 0;

    virtual bool setSkipTaskbar(bool skip) = 0;
    virtual bool show() = 0;
    virtual bool minimize() = 0;
    virtual bool restore() = 0;
    virtual bool setAlwaysOnTop(bool onTop) = 0;
    virtual bool focus() = 0;

    virtual std::optional<bool> isVisible() = 0;
    virtual std::optional<bool> isMinimized() = 0;
    virtual std::optional<bool> isFocused() = 0;
};
