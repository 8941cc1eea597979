#pragma once

#include <QString>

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
};
