#pragma once

#include "platform/desktop_notifier.h"

// The fallback when the desktop's notification service does not answer: a
// balloon from a tray icon that removes itself after the balloon's time.
// Answers false where the desktop has no tray.
class TrayNotifier : public DesktopNotifier
{
public:
    static constexpr int kBalloonMs = 5000;
    static constexpr int kIconLifetimeMs = 6000;

    QCoro::Task<bool> notify(QString appId, QString title, QString body) override;
    QCoro::Task<bool> reachable() override;
};
