#pragma once

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class DesktopNotifier;

// Short desktop notifications: the desktop's notification service first,
// the tray balloon when that does not take it. One instance for the process;
// the state object refers to it and does not own it. A notification is
// fire-and-forget for the user and reports nothing back.
class NotificationService
{
public:
    static NotificationService &instance();

    // Once before the application root starts; later calls do nothing.
    QCoro::Task<> init();
    bool isInitialized() const { return _initialized; }

    // Body first, then title, as the callers pass them; the texts are shown
    // as given (callers cut long ones). Never throws; completes once the
    // desktop (or the fallback) answered or the bounded wait ran out.
    QCoro::Task<> showNotification(QString body, QString title, QString appId = QStringLiteral("Zarvo"));

    // The desktop's notification service (D-Bus on the session bus by default).
    void setNotifier(std::shared_ptr<DesktopNotifier> notifier);
    // What shows a notification the first did not take (the tray balloon,
    // set by the user interface); none by default.
    void setFallback(std::shared_ptr<DesktopNotifier> fallback);

private:
    NotificationService();

    std::shared_ptr<DesktopNotifier> _notifier;
    std::shared_ptr<DesktopNotifier> _fallback;
    bool _initialized = false;
};
