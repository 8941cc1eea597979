/*
 * Drives one main window through Qt calls and reports each outcome as a plain value. The window is
 * held by a QPointer, which turns null when the window is destroyed, so each method tests it
 * before use. A missing window gives an error text, false or an empty optional, depending on the
 * return type.
 */
#include "platform/qt_window_manager.h"

QtWindowManager::QtWindowManager(QWindow *window)
    : _window(window)
{
}

std::optional<QString> QtWindowManager::initialize()
{
    if (!_window)
        return QStringLiteral("no main window");
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> QtWindowManager::waitUntilReadyToShow(const WindowOptions &options)
{
    if (!_window)
        co_return QStringLiteral("no main window");

    _window->setTitle(options.title);

    if (options.normalTitleBar) {
        const Qt::WindowFlags decorated = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
        // A frameless window loses that flag and gains the title bar and its buttons; flags
        // outside these two groups stay as they were.
        const Qt::WindowFlags wanted = (_window->flags() & ~Qt::FramelessWindowHint) | decorated;
        if (wanted != _window->flags())
            _window->setFlags(wanted);
    }
    // Taskbar listing: see setSkipTaskbar(); an ordinary window is listed.

    const Qt::WindowStates special = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
    // Clears leftover states so that the first show is an ordinary one: maximised plus minimised
    // becomes no state at all.
    if (_window->windowStates() & special)
        _window->setWindowStates(_window->windowStates() & ~special);

    // A QWindow can be shown as soon as it exists; nothing to wait for.
    co_return std::nullopt;
}

bool QtWindowManager::setSkipTaskbar(bool skip)
{
    return _window && !skip;
}

bool QtWindowManager::show()
{
    if (!_window)
        return false;
    _window->show();
    return true;
}

bool QtWindowManager::minimize()
{
    if (!_window)
        return false;
    // Added to the current states so that restoring brings back a maximised
    // window as maximised.
    _window->setWindowStates(_window->windowStates() | Qt::WindowMinimized);
    // show() may choose a window state by platform; setVisible() keeps the minimised state just
    // set, and also brings a hidden window up minimised.
    _window->setVisible(true);
    return true;
}

bool QtWindowManager::restore()
{
    if (!_window)
        return false;
    const Qt::WindowStates rest = _window->windowStates() & ~Qt::WindowMinimized;
    // Full screen is tested first: a window that was full screen, maximised and minimised comes
    // back full screen, and showFullScreen() sets that state alone.
    if (rest & Qt::WindowFullScreen)
        _window->showFullScreen();
    else if (rest & Qt::WindowMaximized)
        _window->showMaximized();
    else
        _window->showNormal();
    return true;
}

bool QtWindowManager::setAlwaysOnTop(bool onTop)
{
    if (!_window)
        return false;
    if (_window->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        _window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    return true;
}

bool QtWindowManager::focus()
{
    if (!_window)
        return false;
    _window->raise();
    // True means only that activation was asked for; the window system may refuse it, and
    // isFocused() tells what came of it.
    _window->requestActivate();
    return true;
}

std::optional<bool> QtWindowManager::isVisible()
{
    if (!_window)
        return std::nullopt;
    return _window->isVisible();
}

std::optional<bool> QtWindowManager::isMinimized()
{
    if (!_window)
        return std::nullopt;
    return _window->windowStates().testFlag(Qt::WindowMinimized);
}

std::optional<bool> QtWindowManager::isFocused()
{
    if (!_window)
        return std::nullopt;
    return _window->isActive();
}
