#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

class QDBusServiceWatcher;

// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Title and body travel
// as D-Bus string arguments; the call gives up after a bounded wait, so a
// hung service never holds its caller. A desktop that reads bodies as
// markup gets the body escaped, so that text from a server shows as text.
class FreedesktopNotifier : public DesktopNotifier
{
public:
    static constexpr int kDefaultTimeoutMs = 3000;
    static constexpr int kExpireMs = 5000; // how long the desktop shows it

    explicit FreedesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                 int timeoutMs = kDefaultTimeoutMs);
    ~FreedesktopNotifier() override;

    QCoro::Task<bool> notify(QString appId, QString title, QString body) override;
    // A service owns the name on the bus, or the bus can start one for it.
    QCoro::Task<bool> reachable() override;
    // The service's name getting or losing its owner on the bus.
    void watchReachability(std::function<void()> changed) override;

    static const char *const kService;
    static const char *const kPath;
    static const char *const kInterface;

private:
    // Whether the desktop reads the body as markup (asked once).
    QCoro::Task<bool> readsBodyMarkup();

    QDBusConnection _connection;
    int _timeoutMs;
    std::optional<bool> _bodyMarkup;
    std::unique_ptr<QDBusServiceWatcher> _watcher;
};
