/*
 * Starts a dbus-daemon on a configuration written for one test, reads the address it prints, and
 * opens named connections to that address. Construction stops at the first failure with the
 * address left empty and the reason in the error text, so a test looks at isRunning() before it
 * connects. The notification object is registered on such a connection; calls from the bus then
 * land in its slots and are recorded in order. Destruction closes the connections first and ends
 * the daemon after them.
 */
#include "private_session_bus.h"

#include <QDeadlineTimer>
#include <QFile>

PrivateSessionBus::PrivateSessionBus()
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return;
    }
    // A bus of this test alone: its socket in the test's folder, every
    // connection allowed to own names and talk to each other.
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        _error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(_dir.path())
                   .toUtf8());
    // Closed before the start, so that the buffered text is on disk when the daemon reads it.
    file.close();

    _daemon.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the direct child, so that the state checks and the kill in
    // the destructor reach the bus itself.
    _daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    _daemon.start();
    if (!_daemon.waitForStarted(30'000)) {
        _error = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString();
        return;
    }
    // The daemon prints its address once it listens; a loaded machine may take a while.
    QByteArray out;
    // One deadline covers all the reads, so an address that arrives in pieces cannot stretch the
    // wait. Bytes already buffered are taken first, because waiting would only notice new ones.
    const QDeadlineTimer deadline(60'000);
    while (!out.contains('\n') && !deadline.hasExpired()
           && (_daemon.bytesAvailable() > 0 || _daemon.waitForReadyRead(int(deadline.remainingTime()))))
        out += _daemon.readAllStandardOutput();
    const QString address = QString::fromUtf8(out).trimmed();
    if (address.isEmpty()) {
        _error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(_daemon.readAllStandardError());
        return;
    }
    _address = address;
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps named connections in a table of its own, so dropping the QDBusConnection objects
    // would not close them.
    for (const QString &name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.kill();
        _daemon.waitForFinished(30'000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    // Each name should be new to the process: Qt hands back the existing connection for a name in
    // use.
    _connections << name;
    return QDBusConnection::connectToBus(_address, name);
}

bool FakeNotificationService::registerOn(QDBusConnection connection)
{
    return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots)
           && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationService::Notify(const QString &appName, uint, const QString &, const QString &summary,
                                     const QString &body, const QStringList &, const QVariantMap &, int expireTimeout)
{
    sent.append(Sent{appName, summary, body, expireTimeout});
    // A delayed reply keeps Qt from sending the return value, so the 0 below never reaches the
    // caller.
    if (hang) {
        setDelayedReply(true);
        _unanswered.append(message());
        return 0;
    }
    // The size after the append serves as the id: the first notification gets 1, never 0.
    return uint(sent.size());
}

QStringList FakeNotificationService::GetCapabilities()
{
    return capabilities;
}
