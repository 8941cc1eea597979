/*
 * Exchanges tasks and profiles with the back-end over HTTP and polls for new inbox records and
 * events. The public calls go through profileCall, fetchList or sendTask, which return at once
 * without a token and turn failures into an empty optional or false. startPolling() needs the
 * token to be set beforehand; its timer then runs _tick, which hands fresh lists to onInbox and
 * onEvents. disconnect() drops both the token and the timer.
 */
#include "services/remote/task_exchange_service.h"

#include "services/remote/backend_request.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace {

constexpr const char *kTag = "TaskExchange";

} // namespace

TaskExchangeService::TaskExchangeService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
}

bool TaskExchangeService::isPolling() const
{
    // The pointer is null before the first start, after disconnect() and after a start without a
    // token.
    return _pollTimer && _pollTimer->isActive();
}

// Shared by reading and saving, which both expect the profile back in the answer. No token, no
// answer, a status other than 200 and a missing profile all give nullopt, so callers cannot tell
// them apart; only a request without an answer is logged, with logText in front.
QCoro::Task<std::optional<QJsonObject>> TaskExchangeService::profileCall(QByteArray verb, QByteArray body,
                                                                        const char *logText)
{
    if (!hasToken())
        co_return std::nullopt;
    const HttpResult r = co_await backendRequest(*_network, verb, QStringLiteral("/api/profile"), _token, body,
                                                 _timings.requestTimeoutMs);
    if (!r.answered()) {
        zlog(kTag, QString::fromLatin1(logText) + r.error);
        co_return std::nullopt;
    }
    if (r.status != 200)
        co_return std::nullopt;
    // A body that is not JSON yields an empty object and thus an undefined "profile", so the check
    // below covers that case as well.
    const QJsonValue profile = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("profile"));
    if (!profile.isObject())
        co_return std::nullopt;
    co_return profile.toObject();
}

QCoro::Task<std::optional<QJsonObject>> TaskExchangeService::getProfile()
{
    co_return co_await profileCall(QByteArrayLiteral("GET"), QByteArray(), "profile error: ");
}

QCoro::Task<std::optional<QJsonObject>> TaskExchangeService::saveProfile(QString name, QString nickname)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("nickname"), nickname);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await profileCall(QByteArrayLiteral("PUT"), json, "save profile error: ");
}

QCoro::Task<bool> TaskExchangeService::sendTask(std::optional<QString> note, QString receiverNickname, QJsonObject task)
{
    if (!hasToken())
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("receiverNickname"), receiverNickname);
    body.insert(QStringLiteral("task"), task);
    // A blank note is left out of the body rather than sent empty: "  hi " is sent as "hi", and "
    // " adds no key.
    if (note && !note->trimmed().isEmpty())
        body.insert(QStringLiteral("note"), note->trimmed());
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResult r = co_await backendRequest(*_network, QByteArrayLiteral("POST"),
                                                 QStringLiteral("/api/tasks/exchange"), _token, json,
                                                 _timings.sendTimeoutMs);
    if (!r.answered()) {
        zlog(kTag, QStringLiteral("send error: ") + r.error);
        co_return false;
    }
    // Both 200 and 201 count as sent. Any other status is a plain false, without a log line.
    co_return r.status == 200 || r.status == 201;
}

// nullopt means that the fetch failed, while an empty list is a real answer with nothing in it.
// _tick relies on this difference to decide whether to replace what the user sees.
QCoro::Task<std::optional<QList<QJsonObject>>> TaskExchangeService::fetchList(QString path, QString key,
                                                                             const char *logText)
{
    if (!hasToken())
        co_return std::nullopt;
    const HttpResult r = co_await backendRequest(*_network, QByteArrayLiteral("GET"), path, _token, QByteArray(),
                                                 _timings.requestTimeoutMs);
    if (!r.answered()) {
        zlog(kTag, QString::fromLatin1(logText) + r.error);
        co_return std::nullopt;
    }
    if (r.status != 200)
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject()) {
        zlog(kTag, QString::fromLatin1(logText) + QStringLiteral("the answer is not a JSON object"));
        co_return std::nullopt;
    }
    QList<QJsonObject> out;
    // A missing key, or one that holds no array, reads as an empty array and gives an empty list.
    // Entries that are not objects are skipped: [{"a":1}, 5] gives one record.
    for (const QJsonValue &v : doc.object().value(key).toArray())
        if (v.isObject())
            out.append(v.toObject());
    co_return out;
}

QCoro::Task<std::optional<QList<QJsonObject>>> TaskExchangeService::fetchInbox()
{
    co_return co_await fetchList(QStringLiteral("/api/tasks/exchange?box=inbox"), QStringLiteral("records"),
                                 "inbox error: ");
}

QCoro::Task<std::optional<QList<QJsonObject>>> TaskExchangeService::fetchEvents()
{
    co_return co_await fetchList(QStringLiteral("/api/tasks/exchange/events"), QStringLiteral("events"),
                                 "events error: ");
}

// Calling it again replaces the timer, which is how a changed pollMs takes effect. Without a token
// the old timer is still removed and polling stays off. The first fetch comes one interval after
// the start, not at once.
void TaskExchangeService::startPolling()
{
    if (_pollTimer) {
        _pollTimer->stop();
        _pollTimer->deleteLater();
        _pollTimer = nullptr;
    }
    if (!hasToken())
        return;
    _pollTimer = new QTimer(this);
    _pollTimer->setInterval(_timings.pollMs);
    // With this as the context object, Qt drops the connection when the service is destroyed. The
    // task from _tick is not awaited, so the coroutine has to check for itself that the service
    // still exists.
    connect(_pollTimer, &QTimer::timeout, this, [this] { _tick(); });
    _pollTimer->start();
}

// Ends the session with the back-end, not Qt signal connections: the name hides QObject's own
// disconnect overloads in this class. Polling resumes only after a new token and another
// startPolling().
void TaskExchangeService::disconnect()
{
    _token.reset();
    if (_pollTimer) {
        _pollTimer->stop();
        _pollTimer->deleteLater();
        _pollTimer = nullptr;
    }
}

// Fetches the inbox first and the events after it, so the two requests of one tick do not overlap.
// A list without a handler is not requested at all.
QCoro::Task<> TaskExchangeService::_tick()
{
    QPointer<TaskExchangeService> self(this);
    if (onInbox) {
        const std::optional<QList<QJsonObject>> inbox = co_await fetchInbox();
        if (!self)
            co_return;
        // A failed fetch keeps the list the user sees: only an answer replaces it.
        if (inbox && onInbox)
            onInbox(*inbox);
    }
    if (onEvents) {
        const std::optional<QList<QJsonObject>> events = co_await fetchEvents();
        if (!self)
            co_return;
        // The handler is tested again because it may have been cleared while the request was
        // waiting, and calling an empty std::function throws.
        if (events && onEvents)
            onEvents(*events);
    }
}
