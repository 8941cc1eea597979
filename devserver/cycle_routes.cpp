/*
 * Stores each account's cycle definitions and results in SQLite and serves them as JSON. Every
 * handler first resolves the request to an account through syncAccountFor, answers unauthorized
 * without one, and binds that account in its query, so one account does not read or mark another's
 * rows. Definitions are a single JSON array per account, replaced whole by a push. Results are one
 * row each, added by addCycleResult, with a read flag in a column beside the stored JSON.
 */
#include "cycle_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

// Stores the whole result as compact JSON and copies its cycleId into a column of its own, because
// the mark-read route finds rows by that column. The table does not make cycleId unique, so one
// cycle can have several results. False means the insert failed.
bool addCycleResult(DevServer &server, const QString &account, const QJsonObject &result)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO cycle_results (account, cycle_id, result) VALUES (?, ?, ?)"));
    q.addBindValue(account);
    q.addBindValue(result.value(QStringLiteral("cycleId")).toString());
    q.addBindValue(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return q.exec();
}

void addCycleRoutes(DevServer &server)
{
    DevServer *srv = &server;
    server.http().route("GET", QStringLiteral("/api/cycle/sync"), [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        QSqlQuery q(srv->store().database());
        q.prepare(QStringLiteral("SELECT cycles FROM cycle_defs WHERE account = ?"));
        q.addBindValue(*account);
        if (!q.exec())
            return HttpResponse::error(500, QStringLiteral("storage error"));
        // An account that has pushed nothing has no row and gets an empty array, not an error.
        QJsonArray cycles;
        if (q.next())
            cycles = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
        return HttpResponse::json(QJsonObject{{QStringLiteral("cycles"), cycles}});
    });

    server.http().route("POST", QStringLiteral("/api/cycle/sync"), [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        const auto body = request.jsonObject();
        if (!body || !body->value(QStringLiteral("cycles")).isArray())
            return HttpResponse::error(400, QStringLiteral("body must be {cycles: [...]}"));
        QSqlQuery q(srv->store().database());
        // account is the primary key of cycle_defs, so a second push takes the conflict branch and
        // overwrites the array: cycles left out of the new push are gone.
        q.prepare(QStringLiteral("INSERT INTO cycle_defs (account, cycles) VALUES (?, ?)"
                                 " ON CONFLICT(account) DO UPDATE SET cycles = excluded.cycles"));
        q.addBindValue(*account);
        q.addBindValue(QString::fromUtf8(
            QJsonDocument(body->value(QStringLiteral("cycles")).toArray()).toJson(QJsonDocument::Compact)));
        if (!q.exec())
            return HttpResponse::error(500, QStringLiteral("storage error"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.http().route("GET", QStringLiteral("/api/cycle/results"), [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        QSqlQuery q(srv->store().database());
        q.prepare(QStringLiteral("SELECT result, read FROM cycle_results WHERE account = ? ORDER BY id"));
        q.addBindValue(*account);
        if (!q.exec())
            return HttpResponse::error(500, QStringLiteral("storage error"));
        QJsonArray results;
        while (q.next()) {
            // The stored JSON is not rewritten when a result is marked read; the column is merged
            // in here. With column 0, a result without "read" gets false and one stored with
            // "read": "x" keeps "x". Once the column is 1, both get true.
            QJsonObject result = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
            // A result a test stored with its own "read" value (a text, say)
            // keeps it until it is marked read.
            if (q.value(1).toInt() != 0 || !result.contains(QStringLiteral("read")))
                result.insert(QStringLiteral("read"), q.value(1).toInt() != 0);
            results.append(result);
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("results"), results}});
    });

    server.http().route("POST", QStringLiteral("/api/cycle/results"), [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        const auto body = request.jsonObject();
        if (!body || !body->value(QStringLiteral("resultIds")).isArray())
            return HttpResponse::error(400, QStringLiteral("body must be {resultIds: [...]}"));
        // These are cycle ids, not row ids: one id marks all of the account's results for that
        // cycle, and an id without rows changes nothing.
        for (const QJsonValue &id : body->value(QStringLiteral("resultIds")).toArray()) {
            QSqlQuery q(srv->store().database());
            q.prepare(QStringLiteral("UPDATE cycle_results SET read = 1 WHERE account = ? AND cycle_id = ?"));
            q.addBindValue(*account);
            q.addBindValue(id.toString());
            q.exec();
        }
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}
