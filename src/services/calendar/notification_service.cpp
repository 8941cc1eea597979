/*
 * Hands each notice to the first of three notifiers that takes it, and remembers which way that
 * was. refreshRoute only asks what is reachable, showNotification really tries; both report to
 * setRoute, which logs and tells the listener when the answer differs. Both are coroutines, and
 * the setters may swap a notifier while they wait, so they work on their own copies of the
 * pointers.
 */
#include "services/calendar/notification_service.h"

#include "platform/freedesktop_notifier.h"
#include "utils/log.h"

#include <exception>

NotificationService::NotificationService()
    : _notifier(std::make_shared<FreedesktopNotifier>())
{
    // Watching starts with construction, but the callback does nothing until init() has set
    // _initialized.
    watch(_notifier);
}

void NotificationService::watch(const std::shared_ptr<DesktopNotifier> &notifier)
{
    if (!notifier)
        return;
    // The service is one for the process: it outlives every notifier.
    notifier->watchReachability([this] {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
        // without being awaited.
        if (_initialized)
            refreshRoute();
    });
}

NotificationService &NotificationService::instance()
{
    static NotificationService service;
    return service;
}

QCoro::Task<> NotificationService::init()
{
    if (_initialized)
        co_return;
    // Set before the wait below, so a second init() during it returns at once instead of asking
    // twice. That second caller does not wait for the route.
    _initialized = true;
    zlog("Notification", QStringLiteral("init done (mobile=false)"));
    co_await refreshRoute();
}

namespace {
const char *routeName(NotificationService::Route route)
{
    // Without a default label, compilers can warn when a new Route is left out here. off leaves
    // the switch and gets the closing "nowhere".
    switch (route) {
    case NotificationService::Route::desktopService:
        return "the desktop's notification service";
    case NotificationService::Route::tray:
        return "the tray";
    case NotificationService::Route::inWindow:
        return "inside the window only";
    case NotificationService::Route::off:
        break;
    }
    return "nowhere";
}
} // namespace

QCoro::Task<> NotificationService::refreshRoute()
{
    // These copies live in the coroutine's frame and keep both notifiers alive over the waits.
    const std::shared_ptr<DesktopNotifier> notifier = _notifier;
    const std::shared_ptr<DesktopNotifier> fallback = _fallback;
    Route route = Route::off;
    bool desktop = false;
    if (notifier)
        desktop = co_await notifier->reachable();
    bool tray = false;
    // The tray is asked only when the desktop cannot be reached. The window notifier is not asked:
    // being set is enough for it to count.
    if (!desktop && fallback)
        tray = co_await fallback->reachable();
    if (desktop)
        route = Route::desktopService;
    else if (tray)
        route = Route::tray;
    else if (_inWindow)
        route = Route::inWindow;
    setRoute(route);
}

void NotificationService::setRoute(Route route)
{
    if (route == _route)
        return;
    zlog("Notification", QStringLiteral("Notices go to ") + QString::fromLatin1(routeName(route)));
    // Stored before the listener runs, so a listener that calls route() reads the new value.
    _route = route;
    if (_routeChanged)
        _routeChanged();
}

void NotificationService::setNotifier(std::shared_ptr<DesktopNotifier> notifier)
{
    _notifier = std::move(notifier);
    watch(_notifier);
}

void NotificationService::setFallback(std::shared_ptr<DesktopNotifier> fallback)
{
    // Not watched, unlike the main notifier: a tray that comes or goes shows in the route at the
    // next refreshRoute() or notification.
    _fallback = std::move(fallback);
}

void NotificationService::setInWindow(std::shared_ptr<DesktopNotifier> inWindow)
{
    _inWindow = std::move(inWindow);
}

QCoro::Task<> NotificationService::showNotification(QString body, QString title, QString appId)
{
    // Held for the whole call: a notifier replaced meanwhile stays alive.
    const std::shared_ptr<DesktopNotifier> notifier = _notifier;
    const std::shared_ptr<DesktopNotifier> fallback = _fallback;
    const std::shared_ptr<DesktopNotifier> inWindow = _inWindow;
    try {
        bool shownByDesktop = false;
        // notify() is given the title before the body, the reverse of this method's own order. All
        // three arguments are QString, so a swap would still compile.
        if (notifier)
            shownByDesktop = co_await notifier->notify(appId, title, body);
        if (shownByDesktop) {
            // What really took the notice overrides what refreshRoute() last found.
            setRoute(Route::desktopService);
            zlog("Notification", QStringLiteral("Shown: ") + title);
            co_return;
        }
        bool shownByTray = false;
        if (fallback)
            shownByTray = co_await fallback->notify(appId, title, body);
        if (shownByTray) {
            setRoute(Route::tray);
            zlog("Notification", QStringLiteral("Tray balloon shown: ") + title);
            co_return;
        }
        // Neither the desktop nor a tray took it: the window shows it until
        // the user has seen it. The title names the notification; the
        // reasons were logged by the notifiers themselves.
        bool shownInWindow = false;
        if (inWindow)
            shownInWindow = co_await inWindow->notify(appId, title, body);
        setRoute(shownInWindow ? Route::inWindow : Route::off);
        zlog("Notification", (shownInWindow ? QStringLiteral("Shown inside the window: ") : QStringLiteral("Not shown anywhere: "))
                                 + title);
    } catch (const std::exception &e) {
        zlog("Notification", QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        zlog("Notification", QStringLiteral("Error: unknown"));
    }
}
