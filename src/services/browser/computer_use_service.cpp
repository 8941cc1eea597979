/*
 * Calls the back-end's browser-agent endpoints and turns each reply into a plain value: a task id,
 * a status, a bool or a file's bytes. The task calls share one path: check for a token, let
 * request() build the address and headers, co_await await() for the reply, then sort transport
 * failures from HTTP statuses and body shapes. Reading a status body is kept apart in
 * parseStatus(), which needs no network. Downloads go through the artifact client instead, which
 * shares the token set by setAuthToken(). Without a token no call gets past its first check.
 */
#include "services/browser/computer_use_service.h"

#include "l10n/strings.h"
#include "models/model_json.h"
#include "services/browser/artifact_file_client.h"
#include "services/core/endpoints.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cmath>

#include <qcoro/qcoronetworkreply.h>

namespace {

const char kTag[] = "ComputerUse";
const QString kStatusPath = QStringLiteral("/api/ai/browser-status");
const QString kAssistPath = QStringLiteral("/api/ai/computer-use-assist");

// What remains of a reply once the reply object is gone. After await(), failure has a value
// exactly when status is 0; a 404 or 500 counts as an answer, and callers judge it with ok().
struct Answer
{
    int status = 0;            // 0: no answer
    QByteArray body;
    std::optional<QString> failure; // sending failed or the limit passed
};

// Owns the reply: the parameter lives in the coroutine's frame, so the reply stays alive while
// suspended and is deleted at the end, after status and body were copied out.
QCoro::Task<Answer> await(std::unique_ptr<QNetworkReply> reply)
{
    co_await qCoro(reply.get()).waitForFinished();
    Answer a;
    // Without an HTTP response the attribute is an invalid QVariant, which toInt() turns into 0.
    // An HTTP error also sets reply->error(), but its status is not 0, so its body still reaches
    // the caller.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    if (a.status == 0) {
        const auto error = reply->error();
        // A transfer that runs into the limit set in request() is aborted, which Qt reports as a
        // cancelled operation, so both codes get the same readable text.
        a.failure = (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            ? QStringLiteral("request timed out")
            : reply->errorString();
    }
    co_return a;
}

// A 3xx counts as not ok: request() turns off redirect following, so such a status arrives here as
// it is.
bool ok(int status) { return status >= 200 && status <= 299; }

QJsonObject secretsObject(const QMap<QString, QString> &secrets)
{
    QJsonObject o;
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

ComputerUseService::ComputerUseService()
    : _network(std::make_unique<QNetworkAccessManager>())
    , _files(std::make_unique<ArtifactFileClient>())
{
    // Matches _token, which is empty until setAuthToken() is called.
    _files->setAccessToken(std::nullopt);
}

ComputerUseService::~ComputerUseService() = default;

void ComputerUseService::setAuthToken(const std::optional<QString> &token)
{
    // With empty text stored as none, testing _token alone is enough elsewhere, and no bearer
    // header without a token can be built.
    _token = (token && !token->isEmpty()) ? token : std::nullopt;
    _files->setAccessToken(_token);
    zlog(kTag, QStringLiteral("auth token ") + (_token ? QStringLiteral("set") : QStringLiteral("cleared")));
}

void ComputerUseService::requestCancellation()
{
    zlog(kTag, QStringLiteral("Cancellation requested"));
}

QUrl ComputerUseService::baseUrl() const
{
    // The endpoints are asked on each call rather than stored, so a change there applies to the
    // next request unless setBaseUrl() has fixed an address.
    return _baseUrl ? *_baseUrl : Endpoints::current().backend;
}

std::optional<QNetworkRequest> ComputerUseService::request(const QString &path, const QString &taskId,
                                                           int timeoutMs) const
{
    const QUrl base = baseUrl();
    // Checked before anything is built, so no request holding the token exists for an address that
    // may not have it. Callers must test the result before sending and turn none into their own
    // failure.
    if (!mayCarryBearerToken(base))
        return std::nullopt;
    QUrl url = Endpoints::join(base, path);
    // Null, not empty, means "no task": createTask() and submitAssist() pass QString() and get no
    // query, while an id that is empty but not null would still add the parameter.
    if (!taskId.isNull()) {
        QUrlQuery query;
        // Encoded as a value: an id with "&" or "#" stays one parameter.
        query.addQueryItem(QStringLiteral("taskId"), QString::fromLatin1(QUrl::toPercentEncoding(taskId)));
        url.setQuery(query);
    }
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (_token)
        r.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + _token->toUtf8());
    // Redirects are left to the caller, so the bearer header goes to no address but the one
    // checked above.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setTransferTimeout(timeoutMs);
    return r;
}

std::optional<QString> ComputerUseService::textForm(const QJsonValue &value)
{
    // The server's fields may come as numbers or flags where text is meant.
    return ModelJson::safeStr(value);
}

// Reads steps, artifacts and logs first, then the single fields. The first value of a wrong type
// ends the whole parse, so no half-filled status gets out. error is written on failure only and
// may be null.
std::optional<ComputerUseStatus> ComputerUseService::parseStatus(const QJsonObject &body, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    ComputerUseStatus s;
    const QJsonValue steps = body.value(QLatin1String("steps"));
    // Absent and null both mean an empty list; any other type than a list is an error. Artifacts
    // and logs follow the same rule.
    if (!steps.isUndefined() && !steps.isNull()) {
        if (!steps.isArray())
            return fail(QStringLiteral("steps is not a list"));
        const QJsonArray list = steps.toArray();
        s.steps.reserve(list.size());
        for (const QJsonValue &v : list) {
            if (!v.isObject())
                return fail(QStringLiteral("a step is not an object"));
            const QJsonObject o = v.toObject();
            ComputerUseStep step;
            // One pass over the step's keys: a long run's status holds a
            // thousand steps, and a lookup per field walks the keys each time.
            for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
                // Keys without a branch below are passed over, so an unknown field in a step does
                // not fail the reply.
                const QString key = it.key();
                const QJsonValue value = it.value();
                if (key == QLatin1String("number")) {
                    if (value.isUndefined() || value.isNull())
                        continue;
                    // JSON numbers come as doubles: 3.0 equals its floor and passes, 2.5 has the
                    // floor 2 and fails the reply, as does the text "3".
                    if (!value.isDouble() || std::floor(value.toDouble()) != value.toDouble())
                        return fail(QStringLiteral("a step number is not an integer"));
                    step.number = int(value.toDouble());
                } else if (key == QLatin1String("memory")) {
                    step.memory = textForm(value).value_or(QString());
                } else if (key == QLatin1String("nextGoal")) {
                    step.nextGoal = textForm(value).value_or(QString());
                } else if (key == QLatin1String("url")) {
                    step.url = textForm(value).value_or(QString());
                } else if (key == QLatin1String("error")) {
                    step.error = textForm(value).value_or(QString());
                } else if (key == QLatin1String("screenshotUrl")) {
                    // Stays optional, so a missing screenshot differs from an empty address; the
                    // text fields above turn missing into empty.
                    step.screenshotUrl = textForm(value);
                } else if (key == QLatin1String("actions")) {
                    if (value.isUndefined() || value.isNull())
                        continue;
                    if (!value.isArray())
                        return fail(QStringLiteral("actions is not a list"));
                    const QJsonArray actions = value.toArray();
                    step.actions.reserve(actions.size());
                    // An action such as {"click":5} is kept as that JSON text and a null one as an
                    // empty entry, so the list keeps the server's count and order.
                    for (const QJsonValue &a : actions)
                        step.actions << textForm(a).value_or(QString());
                }
            }
            s.steps.append(std::move(step));
        }
    }
    const QJsonValue artifacts = body.value(QLatin1String("artifacts"));
    if (!artifacts.isUndefined() && !artifacts.isNull()) {
        if (!artifacts.isArray())
            return fail(QStringLiteral("artifacts is not a list"));
        for (const QJsonValue &v : artifacts.toArray()) {
            if (!v.isObject())
                return fail(QStringLiteral("an artifact is not an object"));
            const QJsonObject o = v.toObject();
            ComputerUseArtifact a{textForm(o.value(QLatin1String("fileId"))).value_or(QString()),
                                  textForm(o.value(QLatin1String("kind"))).value_or(QString()),
                                  textForm(o.value(QLatin1String("filename"))).value_or(QString())};
            // An artifact without a file id is dropped rather than failing the reply:
            // downloadArtifact() could not fetch it anyway.
            if (!a.fileId.isEmpty())
                s.artifacts.append(std::move(a));
        }
    }
    const QJsonValue logs = body.value(QLatin1String("logs"));
    if (!logs.isUndefined() && !logs.isNull()) {
        if (!logs.isArray())
            return fail(QStringLiteral("logs is not a list"));
        const QJsonArray list = logs.toArray();
        s.logs.reserve(list.size());
        // A null entry becomes an empty line, which keeps the positions of the server's list.
        for (const QJsonValue &v : list)
            s.logs << (v.isString() ? v.toString() : textForm(v).value_or(QString()));
    }
    // Lower-cased, so "RUNNING" and "running" compare equal later; a missing state reads as
    // "unknown".
    s.status = textForm(body.value(QLatin1String("status"))).value_or(QStringLiteral("unknown")).toLower();
    s.output = textForm(body.value(QLatin1String("output")));
    s.error = textForm(body.value(QLatin1String("error")));
    s.frameUrl = textForm(body.value(QLatin1String("frameUrl")));
    s.awaitingQuestion = textForm(body.value(QLatin1String("awaitingQuestion")));
    // Stricter than the text fields: 1 or "true" is not taken for a flag but fails the reply.
    // Absent or null leaves the default of isSuccess.
    const QJsonValue success = body.value(QLatin1String("isSuccess"));
    if (success.isBool())
        s.isSuccess = success.toBool();
    else if (!success.isUndefined() && !success.isNull())
        return fail(QStringLiteral("isSuccess is not a boolean"));
    return s;
}

// Gives either an id without an error or an empty id with a text for the user. The arguments are
// taken by value because the coroutine may outlive the caller's own copies while it waits.
QCoro::Task<ComputerUseCreateResult> ComputerUseService::createTask(QString task,
                                                                    std::optional<QMap<QString, QString>> secrets)
{
    const S lang = S::of(!korean || korean());
    if (!_token)
        co_return ComputerUseCreateResult{
            QString(), lang.tx("ComputerUseService", "Sign-in required. Please sign in with your Google account.")};
    zlog(kTag, QStringLiteral("── Creating task (runtime=auto, image=linux) ──"));
    QJsonObject body;
    body.insert(QStringLiteral("task"), task);
    body.insert(QStringLiteral("runtime"), QStringLiteral("auto"));
    // An empty map is treated like none: the body then has no "secrets" key at all.
    if (secrets && !secrets->isEmpty()) {
        body.insert(QStringLiteral("secrets"), secretsObject(*secrets));
        zlog(kTag, QStringLiteral("Attaching ") + QString::number(secrets->size())
                       + QStringLiteral(" secret(s) (keys only): ") + secrets->keys().join(QStringLiteral(", ")));
    }
    const auto r = request(kStatusPath, QString(), _timings.createMs);
    if (!r) {
        const QString why = QStringLiteral("the back-end address must use https");
        zlog(kTag, QStringLiteral("Create exception: ") + why);
        co_return ComputerUseCreateResult{QString(), lang.tx("ComputerUseService", "Network error: %1").arg(why)};
    }
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Answer a = co_await await(std::unique_ptr<QNetworkReply>(_network->post(*r, payload)));
    if (a.failure) {
        zlog(kTag, QStringLiteral("Create exception: ") + *a.failure);
        co_return ComputerUseCreateResult{QString(), lang.tx("ComputerUseService", "Network error: %1").arg(*a.failure)};
    }
    zlog(kTag, QStringLiteral("Create status=") + QString::number(a.status));
    QJsonParseError parseError;
    // Parsed before the status is judged, because both outcomes may carry an object: a success
    // holds the id, a refusal the error text.
    const QJsonDocument doc = QJsonDocument::fromJson(a.body, &parseError);
    if (ok(a.status)) {
        if (!doc.isObject()) {
            // isObject() is false for broken JSON and for valid JSON of another shape. A body of
            // [1] has no parse error, so it gets the second text.
            const QString why = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                             : QStringLiteral("not a JSON object");
            co_return ComputerUseCreateResult{QString(), lang.tx("ComputerUseService", "Couldn't read the answer: %1").arg(why)};
        }
        // Going through textForm() accepts a numeric id too: 42 becomes "42".
        const QString id = textForm(doc.object().value(QLatin1String("id"))).value_or(QString());
        if (id.isEmpty())
            co_return ComputerUseCreateResult{QString(), lang.tx("ComputerUseService", "The server returned no taskId.")};
        co_return ComputerUseCreateResult{id, std::nullopt};
    }
    std::optional<QString> error;
    // The server's own error text wins. A 503 with an HTML body has none, so the user sees the
    // general message with 503 in it.
    if (doc.isObject())
        error = textForm(doc.object().value(QLatin1String("error")));
    co_return ComputerUseCreateResult{
        QString(), error.value_or(lang.tx("ComputerUseService", "Server error (%1)").arg(a.status))};
}

// Does not signal failure apart from the result: a missing token, a lost connection, an HTTP error
// and an unreadable body all come back as a status of "error" with the reason in its text.
QCoro::Task<ComputerUseStatus> ComputerUseService::getTaskStatus(QString taskId)
{
    const S lang = S::of(!korean || korean());
    if (!_token)
        co_return ComputerUseStatus::make(QStringLiteral("error"), lang.tx("ComputerUseService", "Sign-in required"));
    const auto r = request(kStatusPath, taskId, _timings.statusMs);
    if (!r)
        co_return ComputerUseStatus::make(QStringLiteral("error"), QStringLiteral("the back-end address must use https"));
    const Answer a = co_await await(std::unique_ptr<QNetworkReply>(_network->get(*r)));
    if (a.failure)
        co_return ComputerUseStatus::make(QStringLiteral("error"), *a.failure);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(a.body, &parseError);
    if (!ok(a.status)) {
        std::optional<QString> error;
        if (doc.isObject())
            error = textForm(doc.object().value(QLatin1String("error")));
        co_return ComputerUseStatus::make(
            QStringLiteral("error"),
            error.value_or(lang.tx("ComputerUseService", "API error (%1)").arg(a.status)));
    }
    // Reached with a 2xx status only, so a body that is no object is a fault of the answer and not
    // a refusal by the server.
    if (!doc.isObject()) {
        co_return ComputerUseStatus::make(QStringLiteral("error"), parseError.error != QJsonParseError::NoError
                                                                       ? parseError.errorString()
                                                                       : QStringLiteral("not a JSON object"));
    }
    QString why;
    std::optional<ComputerUseStatus> status = parseStatus(doc.object(), &why);
    if (!status)
        co_return ComputerUseStatus::make(QStringLiteral("error"), why);
    co_return std::move(*status);
}

// Sends a DELETE for the task on the same path that getTaskStatus() reads. True means a 2xx
// answer; false covers a missing token, an unfit address, a transport failure and a refusal alike.
QCoro::Task<bool> ComputerUseService::stopTask(QString taskId)
{
    if (!_token)
        co_return false;
    const auto r = request(kStatusPath, taskId, _timings.stopMs);
    if (!r) {
        zlog(kTag, QStringLiteral("Stop error: the back-end address must use https"));
        co_return false;
    }
    const Answer a = co_await await(std::unique_ptr<QNetworkReply>(_network->deleteResource(*r)));
    if (a.failure) {
        zlog(kTag, QStringLiteral("Stop error: ") + *a.failure);
        co_return false;
    }
    co_return ok(a.status);
}

// Needs an answer or at least one secret; with neither, it returns false and sends nothing. Unlike
// the status and stop calls, the task id travels in the JSON body, not in the query.
QCoro::Task<bool> ComputerUseService::submitAssist(QString taskId, std::optional<QString> answer,
                                                   std::optional<QMap<QString, QString>> secrets)
{
    if (!_token)
        co_return false;
    const bool hasAnswer = answer && !answer->isEmpty();
    const bool hasSecrets = secrets && !secrets->isEmpty();
    if (!hasAnswer && !hasSecrets)
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("taskId"), taskId);
    if (hasAnswer)
        body.insert(QStringLiteral("answer"), *answer);
    if (hasSecrets)
        body.insert(QStringLiteral("secrets"), secretsObject(*secrets));
    const auto r = request(kAssistPath, QString(), _timings.assistMs);
    if (!r) {
        zlog(kTag, QStringLiteral("Assist error: the back-end address must use https"));
        co_return false;
    }
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Answer a = co_await await(std::unique_ptr<QNetworkReply>(_network->post(*r, payload)));
    if (a.failure) {
        zlog(kTag, QStringLiteral("Assist error: ") + *a.failure);
        co_return false;
    }
    co_return ok(a.status);
}

QCoro::Task<std::optional<QByteArray>> ComputerUseService::downloadArtifact(QString fileId)
{
    if (!_token || fileId.isEmpty())
        co_return std::nullopt;
    // Address and limit are handed over before each download because setBaseUrl() and timings()
    // may have changed them since the last one. The token needs no such step: setAuthToken()
    // passes it on at once.
    _files->setBaseUrl(baseUrl());
    _files->setTimeoutMs(_timings.downloadMs);
    co_return co_await _files->downloadArtifact(fileId);
}
