#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// Shows one short desktop notification (a title line and a body line). The
// texts are data for the desktop, never part of a command. A call never
// throws and never waits without bound: it answers whether the desktop took
// the notification.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    virtual QCoro::Task<bool> notify(QString appId, QString title, QString body) = 0;
    // Whether a notification would reach the user now, asked without
    // showing one (for what the settings say). Never waits without bound.
    virtual QCoro::Task<bool> reachable() { co_return true; }
    // Calls `changed` whenever what reachable() answers may have changed
    // (a service starting or going away); once set, for the notifier's life.
    virtual void watchReachability(std::function<void()> changed) { Q_UNUSED(changed); }
};
