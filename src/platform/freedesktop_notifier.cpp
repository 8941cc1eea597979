/*
 * Sends notifications over D-Bus and tells whether a service is there to take them. Each call is
 * asynchronous with a time limit, and the coroutine waits on its watcher, so the event loop keeps
 * running meanwhile. notify first learns through readsBodyMarkup whether the body needs escaping,
 * then sends the message. That answer is cached in _bodyMarkup, which the watcher set up by
 * watchReachability clears when the service changes hands.
 */
#include "platform/freedesktop_notifier.h"

#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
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

FreedesktopNotifier::~FreedesktopNotifier() = default;

void FreedesktopNotifier::watchReachability(std::function<void()> changed)
{
    // A second call replaces the watcher, and the callback given before goes with it.
    _watcher = std::make_unique<QDBusServiceWatcher>(QLatin1String(kService), _connection,
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    // The watcher is also the connection's context, and this object owns it, so the captured
    // `this` cannot be used after the notifier is gone.
    QObject::connect(_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, _watcher.get(),
                     [this, changed = std::move(changed)] {
                         // Another service may read markup differently: ask it again.
                         _bodyMarkup.reset();
                         changed();
                     });
}

// Asks the service for its capabilities and looks for "body-markup" in the list. Only a real reply
// is cached; an error, a timeout or an empty reply answers false and leaves _bodyMarkup unset.
QCoro::Task<bool> FreedesktopNotifier::readsBodyMarkup()
{
    if (_bodyMarkup)
        co_return *_bodyMarkup;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                             QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(_connection.asyncCall(call, _timeoutMs));
    // A call that is already finished, for instance because it failed at once, needs no wait.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false; // asked again next time
    _bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    co_return *_bodyMarkup;
}

// Puts up to two questions to the bus itself, not to the notification service, so asking does not
// start the service. Each has its own time limit: with the default of 3000 ms the answer may take
// up to about 6 seconds.
QCoro::Task<bool> FreedesktopNotifier::reachable()
{
    if (!_connection.isConnected())
        co_return false;
    // The coroutine uses the lambda's captured `this` and takes its arguments by reference, so
    // each call must be awaited while the lambda and the arguments still exist, as both calls
    // below are.
    const auto askBus = [this](const QString &method, const QVariantList &arguments) -> QCoro::Task<QDBusMessage> {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(_connection.asyncCall(call, _timeoutMs));
        if (!watcher->isFinished())
            co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_return watcher->reply();
    };
    const QVariantList name{QString::fromLatin1(kService)};
    const QDBusMessage owned = co_await askBus(QStringLiteral("NameHasOwner"), name);
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() && owned.arguments().constFirst().toBool())
        co_return true;
    // Nobody owns the name, yet the bus may be able to start the service when a message is sent to
    // it; that counts as reachable too. An error reply counts as no.
    const QDBusMessage startable = co_await askBus(QStringLiteral("ListActivatableNames"), QVariantList());
    co_return startable.type() == QDBusMessage::ReplyMessage && !startable.arguments().isEmpty()
        && startable.arguments().constFirst().toStringList().contains(QString::fromLatin1(kService));
}

// True means the service replied to Notify without an error, not that the user saw anything. The
// capability question and the message each have their own time limit, so with the default of 3000
// ms a silent service holds the caller for about 6 seconds.
QCoro::Task<bool> FreedesktopNotifier::notify(QString appId, QString title, QString body)
{
    if (!_connection.isConnected()) {
        zlog("Notification", QStringLiteral("No session bus: ") + _connection.lastError().message());
        co_return false;
    }
    const bool markup = co_await readsBodyMarkup();
    if (markup) {
        // The ampersand must go first: done last, it would escape the ampersands of the other two
        // replacements, turning "<" into "&amp;lt;". In this order "a<b & c" becomes "a&lt;b &amp;
        // c". The title is sent as it is.
        body.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        body.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        body.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    }
    // The argument types make up the D-Bus signature, hence the explicit uint and int. A
    // replaces_id of 0 makes a new notification instead of replacing one.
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
