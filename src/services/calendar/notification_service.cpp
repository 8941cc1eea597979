#include "services/calendar/notification_service.h"

#include "platform/freedesktop_notifier.h"
#include "utils/log.h"

#include <exception>

NotificationService::NotificationService()
    : _notifier(std::make_shared<FreedesktopNotifier>())
{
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
    _initialized = true;
    zlog("Notification", QStringLiteral("init done (mobile=false)"));
}

void NotificationService::setNotifier(std::shared_ptr<DesktopNotifier> notifier)
{
    _notifier = std::move(notifier);
}

void NotificationService::setFallback(std::shared_ptr<DesktopNotifier> fallback)
{
    _fallback = std::move(fallback);
}

QCoro::Task<> NotificationService::showNotification(QString body, QString title, QString appId)
{
    // Held for the whole call: a notifier replaced meanwhile stays alive.
    const std::shared_ptr<DesktopNotifier> notifier = _notifier;
    const std::shared_ptr<DesktopNotifier> fallback = _fallback;
    try {
        bool shownByDesktop = false;
        if (notifier)
            shownByDesktop = co_await notifier->notify(appId, title, body);
        if (shownByDesktop) {
            zlog("Notification", QStringLiteral("Shown: ") + title);
            co_return;
        }
        if (!fallback) {
            zlog("Notification", QStringLiteral("Not shown (no tray fallback): ") + title);
            co_return;
        }
        const bool shown = co_await fallback->notify(appId, title, body);
        // The title names the notification; the reason was logged by the
        // fallback itself, so the title must not read as the error.
        zlog("Notification", (shown ? QStringLiteral("Tray balloon shown: ") : QStringLiteral("Not shown by the tray either: "))
                                 + title);
    } catch (const std::exception &e) {
        zlog("Notification", QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        zlog("Notification", QStringLiteral("Error: unknown"));
    }
}
