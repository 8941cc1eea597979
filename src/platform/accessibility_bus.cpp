#include "platform/accessibility_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <memory>

QCoro::Task<AccessibilityBus::Probe> AccessibilityBus::probe(int timeoutMs)
{
    Probe result;
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        result.available = true;
        co_return result;
    }
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        result.detail = QStringLiteral("no session bus");
        co_return result;
    }
    // A connection of its own: the session bus named by the environment now,
    // not whatever the process connected to first.
    const QString name = QStringLiteral("zarvo-a11y-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        result.detail = QStringLiteral("session bus unreachable: ") + bus.lastError().message();
        QDBusConnection::disconnectFromBus(name);
        co_return result;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, timeoutMs));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QString> reply = *watcher;
    if (reply.isError()) {
        result.detail = reply.error().name();
    } else if (reply.value().isEmpty()) {
        result.detail = QStringLiteral("empty accessibility bus address");
    } else {
        result.available = true;
    }
    watcher.reset();
    QDBusConnection::disconnectFromBus(name);
    co_return result;
}
