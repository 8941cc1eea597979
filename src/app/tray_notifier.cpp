#include "app/tray_notifier.h"

#include "utils/log.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

QCoro::Task<bool> TrayNotifier::notify(QString appId, QString title, QString body)
{
    Q_UNUSED(appId);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        zlog("Notification", QStringLiteral("Balloon fallback failed: no system tray"));
        co_return false;
    }
    auto *icon = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation), qApp);
    icon->show();
    icon->showMessage(title, body, QSystemTrayIcon::Information, kBalloonMs);
    // The caller does not wait for the balloon to go; the icon leaves the
    // tray on its own once the balloon has been shown.
    QTimer::singleShot(kIconLifetimeMs, icon, [icon] {
        icon->hide();
        icon->deleteLater();
    });
    co_return true;
}

QCoro::Task<bool> TrayNotifier::reachable()
{
    co_return QSystemTrayIcon::isSystemTrayAvailable();
}
