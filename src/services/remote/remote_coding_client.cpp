/*
 * Client for remote coding jobs on the back-end: it dispatches a job, polls it until it ends,
 * lists recent ones and cancels. Each request goes through send, which fetches a token and calls
 * backendRequest. Two kinds of failure are kept apart: RemoteCodingTransportError for no answer or
 * an unreadable one, and RemoteCodingError for an answer with an unwanted status. waitForResult
 * builds on fetchJob and turns its failures into further polls.
 */
#include "services/remote/remote_coding_client.h"

#include "services/remote/backend_request.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <chrono>

#include <qcoro/qcorotimer.h>

namespace {

// The id is escaped so that it stays one path segment: "a/b" becomes "a%2Fb".
QString jobPath(const QString &id)
{
    return QStringLiteral("/api/remote/jobs/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void throwTransport(const HttpResult &r)
{
    throw RemoteCodingTransportError(r.error.toStdString());
}

} // namespace

// The base class is initialised first and builds its text from message, so moving message into
// _message afterwards is in order. Code 404 gives "RemoteCodingError(404): ..." from what().
RemoteCodingError::RemoteCodingError(int statusCode, QString message)
    : std::runtime_error(QString(QStringLiteral("RemoteCodingError(") + QString::number(statusCode)
                                 + QStringLiteral("): ") + message)
                             .toStdString())
    , _statusCode(statusCode)
    , _message(std::move(message))
{
}

QString RemoteCodingError::toString() const
{
    return QString::fromUtf8(what());
}

RemoteCodingClient::RemoteCodingClient(TokenProvider tokenProvider, QObject *parent)
    : QObject(parent)
    , _tokenProvider(std::move(tokenProvider))
    , _network(new QNetworkAccessManager(this))
{
}

// The comparison is exact; any other status text keeps waitForResult polling.
bool RemoteCodingClient::isFinal(const QString &status)
{
    return status == QLatin1String("completed") || status == QLatin1String("failed")
           || status == QLatin1String("cancelled");
}

// Prefers the JSON "error" text, uncut. Otherwise the raw body serves, cut to 200 UTF-16 units.
QString RemoteCodingClient::_safeError(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject() && doc.object().value(QStringLiteral("error")).isString())
        return doc.object().value(QStringLiteral("error")).toString();
    const QString text = QString::fromUtf8(body);
    if (text.size() <= 200)
        return text;
    qsizetype keep = 200;
    // If unit 200 is the first half of a surrogate pair, the cut moves to 199 so that no half
    // character remains.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

QCoro::Task<HttpResult> RemoteCodingClient::send(QByteArray verb, QString path, QByteArray body, int timeoutMs)
{
    std::optional<QString> token;
    // Asked anew for each request, so a long series of polls does not depend on one token.
    if (_tokenProvider)
        token = co_await _tokenProvider();
    co_return co_await backendRequest(*_network, verb, path, token, body, timeoutMs);
}

QCoro::Task<QJsonObject> RemoteCodingClient::dispatch(QString mode, QString prompt, QString target,
                                                     std::optional<QString> workspacePath)
{
    QJsonObject body;
    body.insert(QStringLiteral("prompt"), prompt);
    body.insert(QStringLiteral("target"), target);
    if (workspacePath && !workspacePath->isEmpty())
        body.insert(QStringLiteral("workspacePath"), *workspacePath);
    body.insert(QStringLiteral("mode"), mode);
    body.insert(QStringLiteral("submit"), true);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResult r = co_await send(QByteArrayLiteral("POST"), QStringLiteral("/api/remote/dispatch"), json,
                                       _timings.dispatchTimeoutMs);
    if (!r.answered())
        throwTransport(r);
    if (r.status != 200)
        throw RemoteCodingError(r.status, _safeError(r.body));
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject())
        throw RemoteCodingTransportError("dispatch: the answer is not a JSON object");
    co_return doc.object();
}

// None stands for two cases: status 404, and a 200 answer without a "job" object. Other statuses
// throw.
QCoro::Task<std::optional<QJsonObject>> RemoteCodingClient::fetchJob(QString jobId)
{
    const HttpResult r = co_await send(QByteArrayLiteral("GET"), jobPath(jobId), QByteArray(), _timings.requestTimeoutMs);
    if (!r.answered())
        throwTransport(r);
    if (r.status == 404)
        co_return std::nullopt;
    if (r.status != 200)
        throw RemoteCodingError(r.status, _safeError(r.body));
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject())
        throw RemoteCodingTransportError("job fetch: the answer is not a JSON object");
    const QJsonValue job = doc.object().value(QStringLiteral("job"));
    if (!job.isObject())
        co_return std::nullopt;
    co_return job.toObject();
}

// Polls until the job is final or the time is up. Errors inside the try block, including a missing
// job or one thrown by onUpdate, are logged and followed by another poll; only the check at the
// top of the loop ends the wait with an error. As the limit is tested just there, a running
// request and the pause after it can pass the deadline.
QCoro::Task<QJsonObject> RemoteCodingClient::waitForResult(QString jobId,
                                                          std::function<void(const QJsonObject &)> onUpdate)
{
    QPointer<RemoteCodingClient> self(this);
    const qint64 deadline = Clock::nowMs() + _timings.waitLimitMs;
    while (true) {
        // self is tested first, and this throw is outside the try block, so it does reach the
        // caller.
        if (!self || Clock::nowMs() >= deadline)
            throw RemoteCodingError(408, QStringLiteral("timeout waiting for job result"));
        QString failure;
        try {
            const std::optional<QJsonObject> job = co_await fetchJob(jobId);
            // The client may be destroyed during the wait. continue leads to the check above,
            // which ends the loop before a member is used.
            if (!self)
                continue;
            if (!job)
                throw RemoteCodingError(404, QStringLiteral("job not found or expired"));
            if (onUpdate)
                onUpdate(*job);
            const QJsonValue status = job->value(QStringLiteral("status"));
            if (!status.isString())
                throw RemoteCodingError(0, QStringLiteral("job has no status text"));
            if (isFinal(status.toString()))
                co_return *job;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty())
            zlog("RemoteCoding", QStringLiteral("poll error: ") + failure);
        // onUpdate may have destroyed the client as well, and the pause below reads _timings.
        if (!self)
            continue;
        // The pause stands after the handler because C++ does not allow co_await inside a catch
        // block.
        co_await QCoro::sleepFor(std::chrono::milliseconds(_timings.pollDelayMs));
    }
}

QCoro::Task<QList<QJsonObject>> RemoteCodingClient::fetchHistory()
{
    const HttpResult r = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/api/remote/dispatch?limit=12"),
                                       QByteArray(), _timings.requestTimeoutMs);
    if (!r.answered())
        throwTransport(r);
    QList<QJsonObject> out;
    // Another status gives an empty history rather than an error; only a missing or unreadable
    // answer throws.
    if (r.status != 200)
        co_return out;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject())
        throw RemoteCodingTransportError("history: the answer is not a JSON object");
    for (const QJsonValue &v : doc.object().value(QStringLiteral("jobs")).toArray())
        if (v.isObject())
            out.append(v.toObject());
    co_return out;
}

QCoro::Task<bool> RemoteCodingClient::cancel(QString jobId)
{
    const HttpResult r =
        co_await send(QByteArrayLiteral("DELETE"), jobPath(jobId), QByteArray(), _timings.requestTimeoutMs);
    if (!r.answered())
        throwTransport(r);
    // Only 200 counts as cancelled. Other statuses give false, while no answer throws.
    co_return r.status == 200;
}
