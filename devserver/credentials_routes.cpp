/*
 * Keeps a JSON list per account in the vault_copies table and hands it back on request. Both
 * handlers resolve the account first and use it as the row's key, so a caller reaches no list but
 * its own. The entries are neither inspected nor merged: a write replaces the whole list.
 */
#include "credentials_routes.h"

#include "dev_server.h"
#include "sync_routes.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kCredentials = QStringLiteral("credentials");

HttpResponse readCopy(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT credentials FROM vault_copies WHERE account = ?"));
    q.addBindValue(*account);
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    // An account without a row keeps this empty list and gets a normal answer, not a 404.
    QJsonArray list;
    if (q.next())
        list = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
    return HttpResponse::json(QJsonObject{{kCredentials, list}});
}

HttpResponse writeCopy(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const std::optional<QJsonObject> body = request.jsonObject();
    // The null test must come first, as the body is dereferenced right after it. An empty array is
    // valid and empties the stored list; the entries themselves are not checked.
    if (!body || !body->value(kCredentials).isArray())
        return HttpResponse::error(400, QStringLiteral("body must be {\"credentials\": [...]}"));
    const QJsonArray list = body->value(kCredentials).toArray();
    QSqlQuery q(server.store().database());
    // The upsert makes the first and later writes one statement, and relies on account being
    // unique in the table. With two writers the later list wins whole.
    q.prepare(QStringLiteral("INSERT INTO vault_copies (account, credentials) VALUES (?, ?)"
                             " ON CONFLICT(account) DO UPDATE SET credentials = excluded.credentials"));
    q.addBindValue(*account);
    q.addBindValue(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    if (!q.exec()) {
        // The error text only: the list is someone's logins.
        zlog("DevServer", QStringLiteral("credentials copy not stored: ") + q.lastError().text());
        return HttpResponse::error(500, QStringLiteral("storage error"));
    }
    // The count is taken from the list just stored, so a client can compare it with what it sent.
    return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("count"), list.size()}});
}

} // namespace

void addCredentialsRoutes(DevServer &server)
{
    // Captured by both handlers, so the server has to outlive them.
    DevServer *srv = &server;
    server.http().route("GET", QStringLiteral("/api/credentials"),
                        [srv](const HttpRequest &request) { return readCopy(*srv, request); });
    server.http().route("PUT", QStringLiteral("/api/credentials"),
                        [srv](const HttpRequest &request) { return writeCopy(*srv, request); });
}
