/*
 * Asks over D-Bus where the accessibility bus is and, once connected to it, which object has the
 * keyboard focus. Both entry points start from accessibilityAddress: probe retries it and reports
 * the outcome, while focus asks once, connects to the address and walks from the registry through
 * programs and windows to the focused object. The helpers turn a failed call into an empty, false
 * or zero answer, so one silent program does not end the walk. The timeout holds for each call,
 * not for a whole probe or walk.
 */
#include "platform/accessibility_bus.h"

#include "utils/log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <utility>

namespace {

constexpr auto kAccessible = "org.a11y.atspi.Accessible";
// Bit positions in the state set that GetState returns, as hasState reads them.
constexpr quint32 kStateActive = 1;
constexpr quint32 kStateFocused = 12;
// A window with more objects than this is not walked further: the answer
// then is "no focused field", which refuses rather than guesses.
constexpr int kMaxObjects = 4'000;

// Where an object lives: the service that owns it and its path there. The path alone would not do,
// since two programs can use the same one.
struct Ref
{
    QString service;
    QString path;
};

// Sends one call and suspends until a reply, an error or the timeout, so the event loop keeps
// running meanwhile. The result may be an error message, so callers look at its type before its
// arguments. The reference parameters are read only before the first wait.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, const Ref &ref, const QString &interface, const QString &method,
                               QVariantList args, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    message.setArguments(args);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, timeoutMs));
    // A call can be finished before it is awaited, for instance when it could not be sent; waiting
    // for its signal then might never end.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

// Reads the reply's array of service and path structures. A failed call gives an empty list, which
// focus treats like an object with no children and passes over.
QCoro::Task<QList<Ref>> children(QDBusConnection bus, Ref ref, int timeoutMs)
{
    const QDBusMessage reply = co_await call(bus, ref, QString::fromLatin1(kAccessible), QStringLiteral("GetChildren"), QVariantList(), timeoutMs);
    QList<Ref> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return out;
    const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath path;
        array.beginStructure();
        array >> service >> path;
        array.endStructure();
        out.append({service, path.path()});
    }
    array.endArray();
    co_return out;
}

// The reply is a bit set in 32-bit words: state 12 is bit 12 of word 0, mask 0x1000, and a state
// 33 would be bit 1 of word 1. A failed call or a reply too short to hold the word counts as not
// set.
QCoro::Task<bool> hasState(QDBusConnection bus, Ref ref, quint32 state, int timeoutMs)
{
    const QDBusMessage reply = co_await call(bus, ref, QString::fromLatin1(kAccessible), QStringLiteral("GetState"), QVariantList(), timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    const qsizetype word = state / 32;
    co_return word < words.size() && (words.at(word) & (1u << (state % 32))) != 0;
}

// 0 stands for a failed call; focus passes it on, so a focused object is still reported when its
// role could not be read.
QCoro::Task<quint32> role(QDBusConnection bus, Ref ref, int timeoutMs)
{
    const QDBusMessage reply = co_await call(bus, ref, QString::fromLatin1(kAccessible), QStringLiteral("GetRole"), QVariantList(), timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return quint32(0);
    co_return quint32(reply.arguments().constFirst().toUInt());
}

QCoro::Task<QString> name(QDBusConnection bus, Ref ref, int timeoutMs)
{
    QVariantList args;
    args << QString::fromLatin1(kAccessible) << QStringLiteral("Name");
    const QDBusMessage reply
        = co_await call(bus, ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), args, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return QString();
    // Properties.Get wraps the value in a D-Bus variant, hence the extra step before the text.
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

// A call that was not answered in time: D-Bus reports it as NoReply (or,
// from some buses, Timeout/TimedOut).
bool isNoReply(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

// The accessibility bus's address, or why there is none.
struct Address
{
    QString address;
    QString detail;
};

// AT_SPI_BUS_ADDRESS when set; else what org.a11y.Bus on the session bus of
// DBUS_SESSION_BUS_ADDRESS answers.
QCoro::Task<Address> accessibilityAddress(int timeoutMs)
{
    const QString given = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!given.isEmpty())
        co_return Address{given, {}};
    const QString session = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (session.isEmpty())
        co_return Address{{}, QStringLiteral("no session bus")};
    // A connection of its own: the session bus named by the environment now,
    // not whatever the process connected to first.
    const QString connection = QStringLiteral("zarvo-a11y-address-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Address found;
    {
        // The handle lives in this block so that it is gone before disconnectFromBus below; a live
        // handle would keep the connection open.
        QDBusConnection bus = QDBusConnection::connectToBus(session, connection);
        if (!bus.isConnected()) {
            found.detail = QStringLiteral("session bus unreachable: ") + bus.lastError().message();
        } else {
            const Ref busRef{QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus")};
            const QDBusMessage reply
                = co_await call(bus, busRef, QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), QVariantList(), timeoutMs);
            // The bare error name is kept because probe hands detail to isNoReply to decide on
            // another attempt.
            if (reply.type() == QDBusMessage::ErrorMessage)
                found.detail = reply.errorName();
            else if (reply.arguments().isEmpty() || reply.arguments().constFirst().typeId() != QMetaType::QString
                     || reply.arguments().constFirst().toString().isEmpty())
                found.detail = QStringLiteral("empty accessibility bus address");
            else
                found.address = reply.arguments().constFirst().toString();
        }
    }
    QDBusConnection::disconnectFromBus(connection);
    co_return found;
}

} // namespace

QCoro::Task<AccessibilityBus::Probe> AccessibilityBus::probe(int timeoutMs)
{
    // The launcher starts the bus on its first call, which on a loaded
    // machine takes longer than any later answer: a call that timed out is
    // asked again, waiting longer. Any other answer is final.
    Address found;
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        // With the default of 5000 ms the three waits are 5, 10 and 10 seconds, 25 in all at
        // worst.
        const int wait = attempt == 0 ? timeoutMs : 2 * timeoutMs;
        found = co_await accessibilityAddress(wait);
        if (!isNoReply(found.detail))
            break;
        zlog("Accessibility", QStringLiteral("the launcher did not answer in %1 ms (attempt %2 of %3)")
                                  .arg(wait)
                                  .arg(attempt + 1)
                                  .arg(kProbeAttempts));
    }
    co_return Probe{!found.address.isEmpty(), found.detail, isNoReply(found.detail)};
}

QCoro::Task<std::optional<AccessibilityBus::Focus>> AccessibilityBus::focus(int timeoutMs)
{
    const Address a11y = co_await accessibilityAddress(timeoutMs);
    const QString address = a11y.address;
    if (address.isEmpty())
        co_return std::nullopt;
    // The random part keeps overlapping calls apart: connectToBus returns the existing connection
    // when the name is already in use.
    const QString connection = QStringLiteral("zarvo-a11y-focus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<Focus> found;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        if (bus.isConnected()) {
            const Ref root{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
            // The active window of any program; then the focused object
            // inside it, breadth first.
            std::optional<Ref> window;
            const QList<Ref> apps = co_await children(bus, root, timeoutMs);
            for (const Ref &app : apps) {
                const QList<Ref> tops = co_await children(bus, app, timeoutMs);
                for (const Ref &top : tops) {
                    if (co_await hasState(bus, top, kStateActive, timeoutMs)) {
                        window = top;
                        break;
                    }
                }
                // The break above leaves only the inner loop; this one ends the search at the
                // first active window.
                if (window)
                    break;
            }
            if (window) {
                QList<Ref> queue{*window};
                int seen = 0;
                // seen counts the objects taken from the queue, not those waiting in it, so at
                // most 4000 are asked while the queue itself may grow longer.
                while (!queue.isEmpty() && seen++ < kMaxObjects) {
                    const Ref at = queue.takeFirst();
                    if (co_await hasState(bus, at, kStateFocused, timeoutMs)) {
                        const quint32 focusedRole = co_await role(bus, at, timeoutMs);
                        const QString windowName = co_await name(bus, *window, timeoutMs);
                        found = Focus{focusedRole, windowName};
                        break;
                    }
                    const QList<Ref> below = co_await children(bus, at, timeoutMs);
                    queue.append(below);
                }
            }
        }
    }
    QDBusConnection::disconnectFromBus(connection);
    co_return found;
}
