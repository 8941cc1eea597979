/*
 * Posts JSON to the back-end, with a bearer token when one is set, and turns proxy answers into a
 * JSON object or a ZarvoApiException. The proxy entry points differ in how the body is made and
 * meet in postProxyBody, which calls send, may renew the token and repeat the request once after a
 * 401, and leaves the verdict to interpret. Until then a failed request travels as data in an
 * Exchange. The client can be destroyed while a coroutine waits, so guards are checked after an
 * await before members are used again. Concurrent calls share the token, its generation counter
 * and the renewal flag.
 */
#include "services/ai/zarvo_api_client.h"

#include "services/core/endpoints.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>


namespace {

const QString kProxyPath = QStringLiteral("/api/ai/gemini-proxy");
const QString kUsagePath = QStringLiteral("/api/usage/report");


// One JSON value in its compact text form.
QByteArray compact(const QJsonValue &value)
{
    // QJsonDocument holds an object or an array at its top, so a lone string or number is wrapped
    // in a list first: "a" becomes ["a"], and the brackets are cut off again.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2); // without the list's brackets
}

// A JSON object whose keys keep the order given: QJsonObject sorts its keys,
// and the back-end's request bodies are specified with a key order.
QByteArray orderedObject(const QList<QPair<QString, QJsonValue>> &entries)
{
    QByteArray out = "{";
    for (const auto &[key, value] : entries) {
        // The size is 1 only while the opening brace stands alone, so the first entry gets no
        // comma.
        if (out.size() > 1)
            out += ',';
        out += compact(key) + ':' + compact(value);
    }
    out += '}';
    return out;
}

QByteArray proxyBody(const QString &endpoint, const QJsonObject &payload, const QStringList &models)
{
    QList<QPair<QString, QJsonValue>> entries;
    entries.append({QStringLiteral("payload"), payload});
    entries.append({QStringLiteral("endpoint"), endpoint});
    // Without models the key is left out rather than sent as an empty list.
    if (!models.isEmpty())
        entries.append({QStringLiteral("models"), QJsonArray::fromStringList(models)});
    return orderedObject(entries);
}

QByteArray usageBody(std::optional<int> completionTokens, const QString &note, std::optional<int> promptTokens)
{
    QList<QPair<QString, QJsonValue>> entries;
    entries.append({QStringLiteral("provider"), QStringLiteral("openai")});
    entries.append({QStringLiteral("endpoint"), QStringLiteral("realtime-session")});
    entries.append({QStringLiteral("model"), QStringLiteral("gpt-realtime")});
    // Unknown token counts are omitted, so they cannot be mistaken for a count of 0.
    if (promptTokens)
        entries.append({QStringLiteral("promptTokens"), *promptTokens});
    if (completionTokens)
        entries.append({QStringLiteral("completionTokens"), *completionTokens});
    entries.append({QStringLiteral("units"), 1});
    entries.append({QStringLiteral("note"), note});
    return orderedObject(entries);
}

} // namespace

// The text in _what comes from toString(), which reads the message and the status code. Members
// are initialized in declaration order, so both must stay declared before _what.
ZarvoApiException::ZarvoApiException(QString message, int statusCode, std::optional<QString> body)
    : _message(std::move(message))
    , _statusCode(statusCode)
    , _body(std::move(body))
    , _what(toString().toUtf8())
{
}

QString ZarvoApiException::toString() const
{
    return QStringLiteral("ZarvoApiException(") + QString::number(_statusCode) + QStringLiteral("): ") + _message;
}

// The outcome of one HTTP round trip. With clientGone set the other fields keep their defaults and
// say nothing; with status 0, timedOut and error tell why no answer came.
struct ZarvoApiClient::Exchange
{
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    bool timedOut = false;
    QString error;
    bool clientGone = false;
};

ZarvoApiClient &ZarvoApiClient::instance()
{
    // Parented to the application so that it goes before Qt does; a later
    // use (there should be none) makes a new one rather than a dangling one.
    static QPointer<ZarvoApiClient> client;
    // The back-end address is read only when the client is made; an existing client keeps the one
    // it started with.
    if (!client)
        client = new ZarvoApiClient(Endpoints::current().backend, QCoreApplication::instance());
    return *client;
}

ZarvoApiClient::ZarvoApiClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
    , _baseUrl(baseUrl)
{
}

ZarvoApiClient::~ZarvoApiClient() = default;

void ZarvoApiClient::setAccessToken(const QString &token)
{
    std::optional<QString> next;
    if (!token.isEmpty())
        next = token;
    // The generation moves only when the token really changes. postProxyBody compares it to learn
    // whether the token was replaced while its request was under way, so setting the same token
    // again must not count.
    if (next != _accessToken)
        ++_tokenGeneration;
    _accessToken = std::move(next);
}

bool ZarvoApiClient::hasAccessToken() const
{
    return _accessToken && !_accessToken->isEmpty();
}

std::optional<QString> ZarvoApiClient::_extractErrorMessage(const QByteArray &body)
{
    // A body that is not JSON gives a null document, so an HTML error page ends up as no message
    // and the caller supplies its own.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

std::optional<QString> ZarvoApiClient::refusal() const
{
    if (mayCarryBearerToken(_baseUrl))
        return std::nullopt;
    return _baseUrl.isEmpty() ? QStringLiteral("no back-end address is set")
                              : QStringLiteral("refused: the back-end address must use https");
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments. HTTP
// and network failures are returned in the Exchange, not thrown.
QCoro::Task<ZarvoApiClient::Exchange> ZarvoApiClient::send(QString path, QByteArray body, int timeoutMs)
{
    QPointer<ZarvoApiClient> self(this);
    // Checked before the request is built, so neither body nor token leaves for a refused address.
    // The status stays 0, and interpret reports the reason like a network error.
    if (const std::optional<QString> why = refusal()) {
        Exchange refused;
        refused.error = *why;
        co_return refused;
    }
    QNetworkRequest request(Endpoints::join(_baseUrl, path));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    if (hasAccessToken())
        request.setRawHeader("Authorization", "Bearer " + _accessToken->toUtf8());
    request.setTransferTimeout(timeoutMs);
    // Owned by the network manager; the guard only tells whether it still lives.
    QPointer<QNetworkReply> reply = _network->post(request, body);
    co_await reply.data();
    Exchange exchange;
    // Deleting the client deletes its network manager and with it the reply, so both guards are
    // tested before either object is used.
    exchange.clientGone = !self || !reply;
    if (exchange.clientGone)
        co_return exchange;
    // Deletion is deferred because the coroutine may have been resumed from one of the reply's own
    // signals.
    reply->deleteLater();
    // Without an HTTP answer the attribute is invalid and toInt() gives 0.
    exchange.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) // an aborted reply has nothing to read
        exchange.body = reply->readAll();
    // A status such as 404 also sets an error on the reply, but there the body says more, so the
    // reply's error is read only when no status came.
    if (exchange.status == 0) {
        // The transfer time-out aborts the reply; nothing else cancels it.
        const auto error = reply->error();
        exchange.timedOut =
            error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        exchange.error = reply->errorString();
    }
    co_return exchange;
}

QJsonObject ZarvoApiClient::interpret(const Exchange &exchange)
{
    // A time-out normally leaves status 0 too, so it has to be tested before the general network
    // error to get its own code, 408.
    if (exchange.timedOut)
        throw ZarvoApiException(QStringLiteral("Gemini proxy timeout"), 408);
    if (exchange.status == 0)
        throw ZarvoApiException(QStringLiteral("Gemini proxy error: ") + exchange.error, 0);
    if (exchange.status != 200) {
        // A 503 with the body {"error":"busy"} raises "busy"; without a readable error string the
        // message is "gemini-proxy 503". The raw body goes along in both cases.
        const QString message =
            _extractErrorMessage(exchange.body).value_or(QStringLiteral("gemini-proxy ") + QString::number(exchange.status));
        throw ZarvoApiException(message, exchange.status, QString::fromUtf8(exchange.body));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(exchange.body, &parseError);
    // Broken JSON in a 200 answer raises with code 0, while a valid JSON array raises with code
    // 200 below.
    if (parseError.error != QJsonParseError::NoError)
        throw ZarvoApiException(QStringLiteral("Gemini proxy error: ") + parseError.errorString(), 0);
    if (!doc.isObject())
        throw ZarvoApiException(QStringLiteral("Unexpected response shape"), 200);
    return doc.object();
}

QCoro::Task<QJsonObject> ZarvoApiClient::postGeminiProxy(QString endpoint, QJsonObject payload, int timeoutMs,
                                                         QStringList models)
{
    co_return co_await postProxyBody(proxyBody(endpoint, payload, models), timeoutMs);
}

QByteArray ZarvoApiClient::proxyRequestHead()
{
    return QByteArrayLiteral("{\"payload\":");
}

QByteArray ZarvoApiClient::proxyRequestTail(const QString &endpoint)
{
    // Going through the JSON writer escapes quotes and backslashes in the tag.
    const QByteArray tag = QJsonDocument(QJsonArray{endpoint}).toJson(QJsonDocument::Compact); // ["tag"]
    return ",\"endpoint\":" + tag.mid(1, tag.size() - 2) + '}';
}

// Joins the pieces without parsing the payload, which must therefore be one complete JSON value.
// The tag "chat" and the payload {} give {"payload":{},"endpoint":"chat"}, the same layout as
// proxyBody without models.
QByteArray ZarvoApiClient::proxyRequestBody(const QString &endpoint, const QByteArray &payloadJson)
{
    const QByteArray head = proxyRequestHead();
    const QByteArray tail = proxyRequestTail(endpoint);
    QByteArray body;
    // One allocation of the final size avoids copying a large payload again as the body grows.
    body.reserve(head.size() + payloadJson.size() + tail.size());
    body.append(head).append(payloadJson).append(tail);
    return body;
}

QCoro::Task<QJsonObject> ZarvoApiClient::postGeminiProxyBody(QByteArray body, int timeoutMs)
{
    co_return co_await postProxyBody(std::move(body), timeoutMs);
}

QCoro::Task<QJsonObject> ZarvoApiClient::postGeminiProxyJson(QString endpoint, QByteArray payloadJson, int timeoutMs)
{
    co_return co_await postProxyBody(proxyRequestBody(endpoint, payloadJson), timeoutMs);
}

QCoro::Task<QJsonObject> ZarvoApiClient::postProxyBody(QByteArray body, int timeoutMs)
{
    QPointer<ZarvoApiClient> self(this);
    // Noted before sending, since another call may change the token while this one waits.
    const quint64 sentWith = _tokenGeneration;
    Exchange exchange = co_await send(kProxyPath, body, timeoutMs);
    if (!self || exchange.clientGone)
        throw ZarvoApiException(QStringLiteral("Gemini proxy error: client closed"), 0);

    // A back-end token lives about an hour; without a renewal every model
    // call would fail from then on. One renewal and one retry, as the other
    // back-end clients do. When another call already replaced the token
    // since this one went out, retrying with that token is enough.
    if (exchange.status == 401 && (_tokenRefresher || _tokenGeneration != sentWith)) {
        // If the request went out at generation 3 and the counter now reads 4, the newer token is
        // used at once. If the token was cleared meanwhile, there is nothing to retry with and a
        // renewal is tried.
        bool retry = _tokenGeneration != sentWith && hasAccessToken();
        if (!retry) {
            retry = co_await renewToken();
            if (!self)
                throw ZarvoApiException(QStringLiteral("Gemini proxy error: client closed"), 0);
        }
        // Without a retry the first 401 stays in exchange and interpret raises it. A second 401
        // ends the same way, as there is no loop.
        if (retry) {
            exchange = co_await send(kProxyPath, body, timeoutMs);
            if (!self || exchange.clientGone)
                throw ZarvoApiException(QStringLiteral("Gemini proxy error: client closed"), 0);
        }
    }
    co_return interpret(exchange);
}

QCoro::Task<bool> ZarvoApiClient::renewToken()
{
    QPointer<ZarvoApiClient> self(this);
    // Calls that meet a 401 during a running renewal wait for its signal and share its result, so
    // the refresher is not started a second time alongside it.
    if (_renewing) {
        co_await qCoro(this, &ZarvoApiClient::renewalFinished);
        co_return self && _lastRenewalSucceeded && hasAccessToken();
    }
    // Set before the first await; otherwise another call could start its own renewal in between.
    _renewing = true;
    std::optional<QString> fresh;
    try {
        // The local copy keeps the callable alive while its coroutine runs, even if the member is
        // replaced or the client goes away.
        const TokenRefresher refresher = _tokenRefresher;
        fresh = co_await refresher();
    } catch (const std::exception &e) {
        // A failed renewal is logged and leaves fresh empty, so the caller gets false and reports
        // the original 401 rather than this error.
        zlog("ZarvoApi", QStringLiteral("Token renewal failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return false;
    // The flag, the result and the new token must all be in place before the signal, because
    // waiting calls read them as soon as they resume.
    _renewing = false;
    _lastRenewalSucceeded = fresh && !fresh->isEmpty();
    if (_lastRenewalSucceeded)
        setAccessToken(*fresh);
    Q_EMIT renewalFinished();
    co_return _lastRenewalSucceeded;
}

QCoro::Task<> ZarvoApiClient::reportUsage(std::optional<int> completionTokens, QString note,
                                          std::optional<int> promptTokens)
{
    // Without a token nothing is sent and the report is dropped.
    if (!hasAccessToken())
        co_return;
    // The returned Exchange is ignored, so a refused address or an HTTP error does not reach the
    // caller.
    co_await send(kUsagePath, usageBody(completionTokens, note, promptTokens), _timeouts.usageReportMs);
}
