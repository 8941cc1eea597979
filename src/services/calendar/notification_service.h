#pragma once

#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class DesktopNotifier;

// Short desktop notifications: the desktop's notification service first,
// the tray balloon when that does not take it, and a notice inside the
// window when neither does, so that a notice always reaches the user. One
// instance for the process;
// the state object refers to it and does not own it. A notification is
// fire-and-forget for the user and reports nothing back.
class NotificationService
{
public:
    // Where notices go, as the settings tell it.
    enum class Route { off, desktopService, tray, inWindow };

    static NotificationService &instance();

    // Once before the application root starts; later calls do nothing. It
    // finds where notices will go.
    QCoro::Task<> init();
    bool isInitialized() const { return _initialized; }
    // Where notices go now: found at init, asked again whenever the
    // desktop's service comes or goes, and where the last one went. Off
    // before init and where nothing at all can show one.
    Route route() const { return _initialized ? _route : Route::off; }
    // Asks each way again, without showing anything.
    QCoro::Task<> refreshRoute();
    // Called when the route changes (the settings show it); none by default.
    void setRouteChanged(std::function<void()> listener) { _routeChanged = std::move(listener); }

    // Body first, then title, as the callers pass them; the texts are shown
    // as given (callers cut long ones). Never throws; completes once the
    // desktop (or the fallback) answered or the bounded wait ran out.
    QCoro::Task<> showNotification(QString body, QString title, QString appId = QStringLiteral("Zarvo"));

    // The desktop's notification service (D-Bus on the session bus by default).
    void setNotifier(std::shared_ptr<DesktopNotifier> notifier);
    // What shows a notification the first did not take (the tray balloon,
    // set by the user interface); none by default.
    void setFallback(std::shared_ptr<DesktopNotifier> fallback);
    // The last resort: a notice inside the window that stays until the user
    // has seen it (set by the user interface); none by default.
    void setInWindow(std::shared_ptr<DesktopNotifier> inWindow);

private:
    NotificationService();
    void setRoute(Route route);
    // Has the route asked again whenever the notifier says it may have changed.
    void watch(const std::shared_ptr<DesktopNotifier> &notifier);

    std::shared_ptr<DesktopNotifier> _notifier;
    std::shared_ptr<DesktopNotifier> _fallback;
    std::shared_ptr<DesktopNotifier> _inWindow;
    bool _initialized = false;
    Route _route = Route::off;
    std::function<void()> _routeChanged;
};
