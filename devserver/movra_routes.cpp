/*
 * Answers the coordinator's tenant routes from one SQLite table with a row per tenant, made on the
 * first write. A request passes through tenantRoute, which checks the shape of the path, then the
 * bearer token, then that the account hashes to the tenant in the path, before it counts the
 * request and answers. Seeded status and items are stored as JSON text and sent back as stored.
 * The in-process test functions and the control routes use the same rows, so they see what the
 * tenant routes changed.
 */
#include "movra_routes.h"

#include "dev_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace {

const QString kPrefix = QStringLiteral("/movra/tenants/");
const QString kControlPath = QStringLiteral("/__control/movra");

// QJsonDocument has separate constructors for arrays and objects, hence the branch. A value of
// another kind would come out as {}.
QString compact(const QJsonValue &v)
{
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The tenant id the app derives from an account: the same 32-bit FNV-1a over
// the e-mail's UTF-8 bytes as its per-account keys.
QString tenantOf(const QString &email)
{
    // Each byte is xored in before the multiplication, which is what makes this FNV-1a, and
    // quint32 wraps modulo 2^32 as the hash needs. The quint8 cast keeps a byte above 127 from
    // being sign-extended into the high bits. For example, "a" gives "ue40c292c"; the hex is not
    // padded, so a small hash has fewer than eight digits.
    quint32 h = 2166136261u;
    for (const char c : email.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return QStringLiteral("u") + QString::number(h, 16);
}

// Run before each load and upsert, which IF NOT EXISTS makes repeatable. The column defaults let
// upsert create a row from the tenant id alone.
bool ensureTables(DevServer &server)
{
    QSqlQuery q(server.store().database());
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS movra_tenants (tenant TEXT PRIMARY KEY,"
                                 " active INTEGER NOT NULL DEFAULT 0, status TEXT, items TEXT,"
                                 " requests INTEGER NOT NULL DEFAULT 0)"));
}

// The defaults describe a tenant that has no row yet; an empty status or items means that nothing
// was seeded.
struct Tenant
{
    bool active = false;
    QString status;
    QString items;
    int requests = 0;
};

Tenant load(DevServer &server, const QString &tenant)
{
    ensureTables(server);
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT active, status, items, requests FROM movra_tenants WHERE tenant = ?"));
    q.addBindValue(tenant);
    Tenant t;
    // A missing row and a failed query both leave the defaults, so an unknown tenant reads as
    // inactive with 0 requests. Reading never creates a row.
    if (q.exec() && q.next()) {
        t.active = q.value(0).toInt() != 0;
        t.status = q.value(1).toString();
        t.items = q.value(2).toString();
        t.requests = q.value(3).toInt();
    }
    return t;
}

// The insert makes the row if it is missing and is ignored otherwise; the update then sets one
// column and leaves the others alone, so seeding a status keeps the request count.
bool upsert(DevServer &server, const QString &tenant, const QString &column, const QVariant &value)
{
    ensureTables(server);
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO movra_tenants (tenant) VALUES (?)"));
    q.addBindValue(tenant);
    if (!q.exec())
        return false;
    // The column is one of this file's own names, never request text.
    q.prepare(QStringLiteral("UPDATE movra_tenants SET %1 = ? WHERE tenant = ?").arg(column));
    q.addBindValue(value);
    q.addBindValue(tenant);
    return q.exec();
}

HttpResponse raw(const QString &json)
{
    HttpResponse r;
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    r.body = json.toUtf8();
    return r;
}

HttpResponse tenantRoute(DevServer &server, const HttpRequest &request)
{
    // The rest of the path must be an id and an operation: "u1a/status" passes, while "u1a",
    // "/status" and "u1a/status/" get 404, even without a token.
    const QStringList parts = request.path.mid(kPrefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[0].isEmpty())
        return HttpResponse::error(404, QStringLiteral("not found"));
    const QString &tenant = parts[0];
    const QString &op = parts[1];
    const std::optional<QString> account = server.tokens().accountOf(request);
    if (!account || account->isEmpty())
        return BearerTokens::unauthorized();
    if (tenantOf(*account) != tenant)
        return HttpResponse::error(403, QStringLiteral("not your tenant"));
    const Tenant t = load(server, tenant);
    // Counted before the operation is looked at, so a request that ends in 404 below still counts,
    // while one refused with 401 or 403 does not.
    upsert(server, tenant, QStringLiteral("requests"), t.requests + 1);
    if (request.method == "GET" && op == QLatin1String("status")) {
        // A seeded status replaces the whole reply, so activate and suspend no longer show in its
        // "awake" field.
        if (!t.status.isEmpty())
            return raw(t.status);
        const QJsonObject budget{{QStringLiteral("usedUsd"), 0}, {QStringLiteral("capUsd"), 5},
                                 {QStringLiteral("blocked"), false}};
        return HttpResponse::json(QJsonObject{{QStringLiteral("awake"), t.active},
                                              {QStringLiteral("queueSize"), 0},
                                              {QStringLiteral("budget"), budget}});
    }
    // The stored text is spliced in unparsed, which works because seedMovraTenant writes it from a
    // QJsonArray.
    if (request.method == "GET" && op == QLatin1String("approvals"))
        return raw(QStringLiteral("{\"items\":%1}").arg(t.items.isEmpty() ? QStringLiteral("[]") : t.items));
    if (request.method == "POST" && (op == QLatin1String("activate") || op == QLatin1String("suspend"))) {
        if (!upsert(server, tenant, QStringLiteral("active"), op == QLatin1String("activate") ? 1 : 0))
            return HttpResponse::error(500, QStringLiteral("storage error"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    return HttpResponse::error(404, QStringLiteral("not found"));
}

} // namespace

void seedMovraTenant(DevServer &server, const QString &tenant, const std::optional<QJsonObject> &status,
                     const std::optional<QJsonArray> &items)
{
    // An absent argument leaves the stored value as it was, so status and items can be seeded
    // separately.
    if (status)
        upsert(server, tenant, QStringLiteral("status"), compact(*status));
    if (items)
        upsert(server, tenant, QStringLiteral("items"), compact(*items));
}

int movraRequestCount(DevServer &server, const QString &tenant)
{
    return load(server, tenant).requests;
}

bool movraTenantActive(DevServer &server, const QString &tenant)
{
    return load(server, tenant).active;
}

namespace {

HttpResponse seed(DevServer &server, const HttpRequest &request)
{
    const std::optional<QJsonObject> body = request.jsonObject();
    // A missing body and a tenant that is absent or not a string both end as an empty string and
    // get the same 400. Past that check body is known to hold a value.
    const QString tenant = body ? body->value(QStringLiteral("tenant")).toString() : QString();
    if (tenant.isEmpty())
        return HttpResponse::error(400, QStringLiteral("tenant is required"));
    const QJsonValue status = body->value(QStringLiteral("status"));
    const QJsonValue items = body->value(QStringLiteral("items"));
    // An absent key is undefined and allowed, but an explicit null is neither undefined nor an
    // object or list, so it gets 400.
    if ((!status.isUndefined() && !status.isObject()) || (!items.isUndefined() && !items.isArray()))
        return HttpResponse::error(400, QStringLiteral("status must be an object, items a list"));
    seedMovraTenant(server, tenant, status.isObject() ? std::optional(status.toObject()) : std::nullopt,
                    items.isArray() ? std::optional(items.toArray()) : std::nullopt);
    return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
}

HttpResponse inspect(DevServer &server, const HttpRequest &request)
{
    // Reads through load() alone, so inspecting a tenant does not raise its request count.
    const Tenant t = load(server, request.query.queryItemValue(QStringLiteral("tenant")));
    return HttpResponse::json(QJsonObject{{QStringLiteral("active"), t.active}, {QStringLiteral("requests"), t.requests}});
}

} // namespace

void addMovraRoutes(DevServer &server)
{
    // The handlers keep this pointer, so the server must outlive its routes. GET and POST share
    // one handler, which tells the methods apart itself.
    DevServer *srv = &server;
    for (const QByteArray method : {QByteArrayLiteral("GET"), QByteArrayLiteral("POST")})
        server.http().routePrefix(method, kPrefix, [srv](const HttpRequest &r) { return tenantRoute(*srv, r); });
    if (server.options().enableControl) {
        server.http().route("POST", kControlPath, [srv](const HttpRequest &r) { return seed(*srv, r); });
        server.http().route("GET", kControlPath, [srv](const HttpRequest &r) { return inspect(*srv, r); });
    }
}
