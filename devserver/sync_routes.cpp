/*
 * Keeps one database row per account, holding its pages, tasks and settings as JSON text beside a
 * version that each stored push raises by one. Both handlers turn the request into an account
 * first, then read the row through the same loader. Push checks the body and the caller's base
 * version before it replaces the whole row; pull answers from what was loaded. These functions
 * keep nothing in memory between requests, so the row alone decides what a device sees.
 */
#include "sync_routes.h"

#include "dev_server.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct StoredState
{
    // Zero means that nothing was stored yet: the first push writes 1.
    qint64 version = 0;
    QJsonArray pages;
    QJsonArray tasks;
    QJsonObject settings;
    QString updatedAt;
};

// An empty result has two meanings, told apart by `failed`: no row for this account, or a query
// that did not run. Callers must look at the flag before they treat the account as new.
std::optional<StoredState> load(DevServer &server, const QString &account, bool &failed)
{
    failed = false;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT version, pages, tasks, settings, updated_at FROM sync_state WHERE account = ?"));
    q.addBindValue(account);
    if (!q.exec()) {
        failed = true;
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    StoredState state;
    state.version = q.value(0).toLongLong();
    // Text that does not parse as JSON, or parses to another type, gives an empty array here
    // rather than an error; the settings below fall back to an empty object likewise.
    state.pages = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).array();
    state.tasks = QJsonDocument::fromJson(q.value(2).toString().toUtf8()).array();
    state.settings = QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
    state.updatedAt = q.value(4).toString();
    return state;
}

QString compact(const QJsonDocument &doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

HttpResponse push(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const std::optional<QJsonObject> parsed = request.jsonObject();
    if (!parsed)
        return HttpResponse::error(400, QStringLiteral("body must be a JSON object"));
    const QJsonObject &body = *parsed;
    const QJsonValue pages = body.value(QStringLiteral("pages"));
    const QJsonValue tasks = body.value(QStringLiteral("tasks"));
    const QJsonValue settings = body.value(QStringLiteral("settings"));
    // Settings may be left out, but an explicit null is refused, since null is neither an object
    // nor undefined.
    if (!pages.isArray() || !tasks.isArray() || !(settings.isObject() || settings.isUndefined()))
        return HttpResponse::error(400, QStringLiteral("pages and tasks must be lists, settings an object"));

    bool failed = false;
    const std::optional<StoredState> previous = load(server, *account, failed);
    if (failed)
        return HttpResponse::error(500, QStringLiteral("storage error"));
    // An account without a row counts as version 0, so a first push may name baseVersion 0 and
    // pass the check below.
    const qint64 current = previous ? previous->version : 0;
    // A push that names the version it was merged from lands only on that
    // version: a state another device pushed meanwhile is never overwritten
    // unseen. Without the key the push is stored as it comes.
    const QJsonValue base = body.value(QStringLiteral("baseVersion"));
    if (!base.isUndefined()) {
        // JSON numbers arrive as doubles, so a whole number is one that survives the trip through
        // qint64: 3.0 stays 3.0 and passes, 3.5 becomes 3 and is refused.
        if (!base.isDouble() || base.toDouble() != double(qint64(base.toDouble())))
            return HttpResponse::error(400, QStringLiteral("baseVersion must be an integer"));
        if (qint64(base.toDouble()) != current) {
            // Nothing has been written at this point. The reply carries the stored version, so the
            // client can see which one it has to merge with.
            return HttpResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("version conflict")},
                                                  {QStringLiteral("version"), current}},
                                      409);
        }
    }
    const qint64 version = current + 1;
    // Formatted once, so the row and the reply carry the same text.
    const QString updatedAt = server.now().toString(Qt::ISODateWithMs);

    QSqlQuery q(server.store().database());
    // Inserts the account's first row or overwrites the existing one in a single statement;
    // `excluded` is the row the insert would have added. The values are bound by position and must
    // follow the column list.
    q.prepare(QStringLiteral("INSERT INTO sync_state (account, version, pages, tasks, settings, updated_at)"
                             " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(account) DO UPDATE SET"
                             " version = excluded.version, pages = excluded.pages, tasks = excluded.tasks,"
                             " settings = excluded.settings, updated_at = excluded.updated_at"));
    q.addBindValue(*account);
    q.addBindValue(version);
    q.addBindValue(compact(QJsonDocument(pages.toArray())));
    q.addBindValue(compact(QJsonDocument(tasks.toArray())));
    // Left-out settings become an empty object here, so such a push replaces the stored settings
    // with {} instead of keeping them.
    q.addBindValue(compact(QJsonDocument(settings.toObject())));
    q.addBindValue(updatedAt);
    if (!q.exec()) {
        zlog("DevServer", QStringLiteral("sync push not stored: ") + q.lastError().text());
        return HttpResponse::error(500, QStringLiteral("storage error"));
    }
    return HttpResponse::json(QJsonObject{{QStringLiteral("version"), version},
                                          {QStringLiteral("updatedAt"), updatedAt},
                                          {QStringLiteral("pages"), pages.toArray().size()},
                                          {QStringLiteral("tasks"), tasks.toArray().size()}});
}

HttpResponse pull(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    // Stays empty without the parameter, and the full state is then sent whatever its version.
    std::optional<qint64> since;
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        bool ok = false;
        since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        if (!ok)
            return HttpResponse::error(400, QStringLiteral("since must be an integer"));
    }
    bool failed = false;
    // A failed read also yields the default state, so the flag has to be checked before the state
    // is used.
    const StoredState state = load(server, *account, failed).value_or(StoredState{});
    if (failed)
        return HttpResponse::error(500, QStringLiteral("storage error"));
    // With version 5 stored, since=5 gets 304 and since=4 gets the full state. An account without
    // a row has version 0, so since=0 gets 304 too.
    if (since && state.version <= *since)
        return HttpResponse{304, {}, {}};
    return HttpResponse::json(QJsonObject{{QStringLiteral("version"), state.version},
                                          {QStringLiteral("pages"), state.pages},
                                          {QStringLiteral("tasks"), state.tasks},
                                          {QStringLiteral("settings"), state.settings},
                                          {QStringLiteral("updatedAt"), state.updatedAt}});
}

} // namespace

std::optional<QString> syncAccountFor(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> email = server.tokens().accountOf(request);
    if (!email || email->isEmpty())
        return std::nullopt;
    // The result is the row's key: spellings that differ only in case must reach the same state.
    return email->toLower();
}

void addSyncRoutes(DevServer &server)
{
    // The handlers hold the server by reference, so it must outlive the routes.
    HttpAdapter &http = server.http();
    http.route("POST", QStringLiteral("/api/sync/push"),
               [&server](const HttpRequest &request) { return push(server, request); });
    http.route("GET", QStringLiteral("/api/sync/pull"),
               [&server](const HttpRequest &request) { return pull(server, request); });
}
