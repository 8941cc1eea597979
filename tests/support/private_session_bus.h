#pragma once

// A D-Bus session bus of the test's own (dbus-daemon in a temporary folder)
// and a notification service on it that records what it was sent, so that
// desktop notifications are checked without touching the desktop.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False when dbus-daemon could not start; check with QVERIFY2(isRunning(), ...).
    bool isRunning() const { return !_address.isEmpty(); }
    QString errorString() const { return _error; }
    QString address() const { return _address; }
    // A connection of its own to this bus; closed when the bus goes.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QString _error;
    QStringList _connections;
};

// org.freedesktop.Notifications as a desktop offers it, recording each
// notification. With `hang` set it takes calls and never answers.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent
    {
        QString appName;
        QString summary;
        QString body;
        int expireTimeout = 0;
    };

    QList<Sent> sent;
    bool hang = false;
    QStringList capabilities{QStringLiteral("body")};

    // Owns the service name on the connection; false when that failed.
    bool registerOn(QDBusConnection connection);

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();

private:
    QList<QDBusMessage> _unanswered;
};
