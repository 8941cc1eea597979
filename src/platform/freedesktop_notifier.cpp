#include "platform/freedesktop_notifier.h"

#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include <memory>

const char *const FreedesktopNotifier::kService = "org.freedesktop.Notifications";
const char *const FreedesktopNotifier::kPath = "/org/freedesktop/Notifications";
const char *const FreedesktopNotifier::kInterface = "org.freedesktop.Notifications";

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, int timeoutMs)
    : _connection(std::move(connection))
    , _timeoutMs(timeoutMs)
{
}

QCoro::Task<bool> FreedesktopNotifier::notify(QString appId, QString title, QString body)
{
    if (!_connection.isConnected()) {
        zlog("Notification", QStringLiteral("No session bus: ") + _connection.lastError().message());
        co_return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << appId << uint(0) << QStringLiteral("dialog-information") << title << body << QStringList()
         << QVariantMap() << int(kExpireMs);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(_connection.asyncCall(call, _timeoutMs));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        zlog("Notification", QStringLiteral("Desktop notification failed: ") + reply.errorName() + QStringLiteral(": ")
                                 + reply.errorMessage());
        co_return false;
    }
    co_return true;
}
