/*
 * Client for a coordinator whose address the user sets. init restores the address and the switch
 * from the store, and the setters change memory first and then write through, so setStore has to
 * come before init for stored values to be seen. The four calls share one path: they check
 * isConfigured, go through send, which refuses an address unfit for the token, and then read the
 * reply. Failures reach the caller as none, an empty list or false, with the details, where given,
 * only in the log.
 */
#include "services/remote/movra_agent_service.h"

#include "services/core/preference_store.h"
#include "services/remote/backend_request.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrl>

namespace {

constexpr const char *kTag = "Movra";

// A text field: missing or null gives the default; anything but a text is a misfit.
bool readText(const QJsonObject &o, const char *key, QString &out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

// Same contract as readText: a missing or null field returns true and leaves out untouched, so the
// caller's initial value is the default. error is written only on a misfit and may be null.
bool readNumber(const QJsonObject &o, const char *key, double &out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key));
        return false;
    }
    out = v.toDouble();
    return true;
}

} // namespace

std::optional<MovraApprovalCard> MovraApprovalCard::fromJson(const QJsonObject &json)
{
    MovraApprovalCard card;
    QString error;
    QString body;
    // The confidence is checked for its kind, but its value is not kept.
    double unused = 0;
    QString provider;
    // The chain stops at the first misfit, and that one field refuses the whole card.
    if (!readText(json, "jobId", card.jobId, &error) || !readText(json, "kind", card.kind, &error)
        || !readText(json, "summary", card.summary, &error) || !readText(json, "body", body, &error)
        || !readText(json, "provider", provider, &error) || !readNumber(json, "confidence", unused, &error))
        return std::nullopt;
    // Read a second time to tell "no body" from "empty body": a missing or null field leaves
    // card.body unset, while "" sets it to an empty text.
    const QJsonValue b = json.value(QLatin1String("body"));
    if (b.isString())
        card.body = body;
    // Unlike the fields above, a value of another kind does not refuse the card: 1 or "true"
    // simply counts as false.
    card.lowConfidence = json.value(QLatin1String("lowConfidence")).isBool()
                         && json.value(QLatin1String("lowConfidence")).toBool();
    return card;
}

MovraAgentService::MovraAgentService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
}

MovraAgentService::~MovraAgentService() = default;

// A key that is present but gives no value of the expected kind ends the loading. A bad address
// therefore leaves the switch unread and off, while a bad switch still keeps the address read
// before it.
void MovraAgentService::init()
{
    if (!_store)
        return;
    const QString endpointKey = QString::fromLatin1(kEndpointKey);
    const QString enabledKey = QString::fromLatin1(kEnabledKey);
    if (_store->contains(endpointKey) && !_store->getString(endpointKey)) {
        zlog(kTag, QStringLiteral("init error: the stored coordinator URL is not a text"));
        return;
    }
    _endpoint = _store->getString(endpointKey);
    if (_store->contains(enabledKey) && !_store->getBool(enabledKey)) {
        zlog(kTag, QStringLiteral("init error: the stored switch is not a bool"));
        return;
    }
    // A switch that was never stored counts as off.
    _enabled = _store->getBool(enabledKey).value_or(false);
}

// _u appends "/tenants/", so a slash left at the end would be doubled. An input of only slashes
// shrinks to an empty text, which isConfigured treats as not set.
QString MovraAgentService::normalizeEndpoint(const QString &url)
{
    QString out = url.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// The address is stored without checking whether it is allowed; send does that at each request, so
// an unfit one is kept but not used.
void MovraAgentService::setEndpoint(const QString &url)
{
    _endpoint = normalizeEndpoint(url);
    if (_store)
        _store->setString(QString::fromLatin1(kEndpointKey), *_endpoint);
}

void MovraAgentService::setEnabled(bool on)
{
    _enabled = on;
    if (_store)
        _store->setBool(QString::fromLatin1(kEnabledKey), on);
}

// An empty token is turned into none, so _token is either absent or has text. It stays in memory
// and is not written to the store.
void MovraAgentService::setAuthToken(const std::optional<QString> &token)
{
    _token = token && !token->isEmpty() ? token : std::nullopt;
}

// Strict mode makes a malformed address invalid instead of repairing it. A name or password inside
// the address also refuses it, and an empty address is invalid, so an unset endpoint fails here
// too.
bool MovraAgentService::isAllowedEndpoint(const QString &endpoint)
{
    const QUrl url(endpoint, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && mayCarryBearerToken(url);
}

// Tenant "anon" with suffix "/status" gives the endpoint followed by "/tenants/anon/status". The
// suffix must bring its own slash.
QUrl MovraAgentService::_u(const QString &tenant, const QString &suffix) const
{
    // The tenant is "anon" or "u" and hex digits: nothing in it needs escaping.
    return QUrl(_endpoint.value_or(QString()) + QStringLiteral("/tenants/") + tenant + suffix);
}

// The parameters are values because the coroutine outlives the caller's temporaries. A refused
// address gives a Reply with error set and status 0, the same shape as a request without an
// answer, so callers need one check for both.
QCoro::Task<MovraAgentService::Reply> MovraAgentService::send(QByteArray verb, QString tenant, QString suffix,
                                                              int timeoutMs)
{
    Reply result;
    if (!isAllowedEndpoint(_endpoint.value_or(QString()))) {
        // Neither the request nor the token leaves for a URL that would carry
        // it in the clear.
        result.error = QStringLiteral("the coordinator URL must use https (plain http only to this machine)");
        co_return result;
    }
    const QUrl url = _u(tenant, suffix);
    const HttpResult answer = co_await jsonRequest(*_network, std::move(verb), url, _token, QByteArray(), timeoutMs);
    result.status = answer.status;
    result.body = answer.body;
    result.error = answer.error;
    co_return result;
}

// Reads awake leniently and the numbers strictly: an awake that is not a bool counts as false, but
// a number of the wrong kind gives none.
std::optional<MovraStatus> MovraAgentService::parseStatus(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Broken JSON gives a null document, so this one test catches both unreadable text and a
    // top-level list.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the reply is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    MovraStatus status;
    const QJsonValue awake = o.value(QLatin1String("awake"));
    status.awake = awake.isBool() && awake.toBool();
    // Only the kind of queueSize matters here; MovraStatus has no place for the value.
    double queueSize = 0;
    if (!readNumber(o, "queueSize", queueSize, error))
        return std::nullopt;
    const QJsonValue budget = o.value(QLatin1String("budget"));
    // The budget is optional: {"awake":true} gives an awake status with usedUsd and capUsd both 0.
    if (budget.isUndefined() || budget.isNull())
        return status;
    if (!budget.isObject()) {
        if (error)
            *error = QStringLiteral("\"budget\" is not an object");
        return std::nullopt;
    }
    const QJsonObject b = budget.toObject();
    if (!readNumber(b, "usedUsd", status.usedUsd, error) || !readNumber(b, "capUsd", status.capUsd, error))
        return std::nullopt;
    return status;
}

// An empty list and none differ: a missing or null "items" means no approvals, while none means
// the reply could not be read.
std::optional<QList<MovraApprovalCard>> MovraAgentService::parseApprovals(const QByteArray &body, QString *error)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the reply is not a JSON object");
        return std::nullopt;
    }
    const QJsonValue items = doc.object().value(QLatin1String("items"));
    QList<MovraApprovalCard> cards;
    if (items.isUndefined() || items.isNull())
        return cards;
    if (!items.isArray()) {
        if (error)
            *error = QStringLiteral("\"items\" is not a list");
        return std::nullopt;
    }
    for (const QJsonValue &item : items.toArray()) {
        // Entries that are not objects are passed over. [5, {"jobId":"a"}] gives one card, but
        // [{"jobId":7}] gives none for the whole reply.
        if (!item.isObject())
            continue;
        std::optional<MovraApprovalCard> card = MovraApprovalCard::fromJson(item.toObject());
        if (!card) {
            // One misfit card spoils the list: the reply is not what we read.
            if (error)
                *error = QStringLiteral("a card does not fit");
            return std::nullopt;
        }
        cards.append(std::move(*card));
    }
    return cards;
}

// Needs only an address: the on switch is not consulted here or in the other three calls, so
// callers that care must ask isEnabled themselves.
QCoro::Task<std::optional<MovraStatus>> MovraAgentService::status(QString tenant)
{
    if (!isConfigured())
        co_return std::nullopt;
    const Reply reply = co_await send(QByteArrayLiteral("GET"), tenant, QStringLiteral("/status"), _timings.statusMs);
    if (!reply.error.isEmpty()) {
        zlog(kTag, QStringLiteral("status error: ") + reply.error);
        co_return std::nullopt;
    }
    // A status other than 200 gives none without a log line, unlike in approvals.
    if (reply.status != 200)
        co_return std::nullopt;
    QString error;
    std::optional<MovraStatus> status = parseStatus(reply.body, &error);
    if (!status)
        zlog(kTag, QStringLiteral("status error: ") + error);
    co_return status;
}

// The caller cannot tell a failure from an empty list, as both come back as no cards; only the log
// has the difference.
QCoro::Task<QList<MovraApprovalCard>> MovraAgentService::approvals(QString tenant)
{
    if (!isConfigured())
        co_return QList<MovraApprovalCard>{};
    const Reply reply =
        co_await send(QByteArrayLiteral("GET"), tenant, QStringLiteral("/approvals"), _timings.approvalsMs);
    if (!reply.error.isEmpty()) {
        zlog(kTag, QStringLiteral("approvals error: ") + reply.error);
        co_return QList<MovraApprovalCard>{};
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("approvals error: status %1").arg(reply.status));
        co_return QList<MovraApprovalCard>{};
    }
    QString error;
    std::optional<QList<MovraApprovalCard>> cards = parseApprovals(reply.body, &error);
    if (!cards) {
        zlog(kTag, QStringLiteral("approvals error: ") + error);
        co_return QList<MovraApprovalCard>{};
    }
    co_return *cards;
}

QCoro::Task<bool> MovraAgentService::activate(QString tenant)
{
    if (!isConfigured())
        co_return false;
    const Reply reply =
        co_await send(QByteArrayLiteral("POST"), tenant, QStringLiteral("/activate"), _timings.activateMs);
    // Any 2xx status is a success and the body is not read: 204 gives true, while 404 gives false
    // and logs "status 404".
    const bool ok = reply.error.isEmpty() && reply.status >= 200 && reply.status <= 299;
    if (!ok)
        zlog(kTag, QStringLiteral("activate error: ")
                       + (reply.error.isEmpty() ? QStringLiteral("status %1").arg(reply.status) : reply.error));
    co_return ok;
}

QCoro::Task<bool> MovraAgentService::suspend(QString tenant)
{
    if (!isConfigured())
        co_return false;
    const Reply reply =
        co_await send(QByteArrayLiteral("POST"), tenant, QStringLiteral("/suspend"), _timings.suspendMs);
    // The same 2xx rule as in activate, under suspend's own time limit.
    const bool ok = reply.error.isEmpty() && reply.status >= 200 && reply.status <= 299;
    if (!ok)
        zlog(kTag, QStringLiteral("suspend error: ")
                       + (reply.error.isEmpty() ? QStringLiteral("status %1").arg(reply.status) : reply.error));
    co_return ok;
}
