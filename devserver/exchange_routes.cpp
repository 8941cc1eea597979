/*
 * Lets accounts send tasks to one another by nickname. Each request goes through syncAccountFor
 * first, and the account it yields decides whose rows are used. putProfile claims a nickname;
 * sendTask resolves one to the receiving account and writes two rows for it, a record and an
 * event. listBox returns the records again on each call, while events returns just those not yet
 * marked delivered. Both are stored as JSON text, with only the columns the queries need beside
 * them.
 */
#include "exchange_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Gives nullopt both when the account has no profile and when the query fails, so callers cannot
// tell the two apart.
std::optional<QJsonObject> profileOf(DevServer &server, const QString &account)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT name, nickname FROM exchange_profiles WHERE account = ?"));
    q.addBindValue(account);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("name"), q.value(0).toString()},
                       {QStringLiteral("nickname"), q.value(1).toString()}};
}

HttpResponse getProfile(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const std::optional<QJsonObject> profile = profileOf(server, *account);
    // QJsonValue() is JSON null, so an account without a profile gets {"profile": null} and not an
    // error or a missing key.
    return HttpResponse::json(QJsonObject{{QStringLiteral("profile"), profile ? QJsonValue(*profile) : QJsonValue()}});
}

HttpResponse putProfile(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    // A body that is not a JSON object becomes an empty one; its nickname is then empty, fails the
    // "@" test and gives 400.
    const QJsonObject body = request.jsonObject().value_or(QJsonObject{});
    const QString name = body.value(QStringLiteral("name")).toString();
    const QString nickname = body.value(QStringLiteral("nickname")).toString();
    if (!nickname.startsWith(QLatin1Char('@')))
        return HttpResponse::error(400, QStringLiteral("nickname must start with @"));
    QSqlQuery taken(server.store().database());
    // The account's own row is left out, so saving a new name under an unchanged nickname is no
    // conflict. If @ann belongs to another account, the answer is 409.
    taken.prepare(QStringLiteral("SELECT account FROM exchange_profiles WHERE nickname = ? AND account <> ?"));
    taken.addBindValue(nickname);
    taken.addBindValue(*account);
    if (!taken.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    if (taken.next())
        return HttpResponse::error(409, QStringLiteral("nickname already taken"));
    QSqlQuery q(server.store().database());
    // The conflict clause covers the account key alone: a first save inserts and a later one
    // updates. A clash on the unique nickname column would fail the statement and give 500, which
    // is why the nickname is looked up beforehand.
    q.prepare(QStringLiteral("INSERT INTO exchange_profiles (account, name, nickname) VALUES (?, ?, ?)"
                             " ON CONFLICT(account) DO UPDATE SET name = excluded.name, nickname = excluded.nickname"));
    q.addBindValue(*account);
    q.addBindValue(name);
    q.addBindValue(nickname);
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    return HttpResponse::json(QJsonObject{{QStringLiteral("profile"), *profileOf(server, *account)}});
}

HttpResponse sendTask(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body || !body->value(QStringLiteral("task")).isObject())
        return HttpResponse::error(400, QStringLiteral("body must carry a task object"));
    const QString nickname = body->value(QStringLiteral("receiverNickname")).toString();
    QSqlQuery who(server.store().database());
    who.prepare(QStringLiteral("SELECT account FROM exchange_profiles WHERE nickname = ?"));
    who.addBindValue(nickname);
    if (!who.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    if (!who.next())
        return HttpResponse::error(404, QStringLiteral("nickname not found"));
    // Rows are filed under the account, not the nickname, so tasks already received stay in the
    // inbox when the receiver takes another nickname.
    const QString receiver = who.value(0).toString();
    // A sender needs no profile; senderNickname is null in the record then.
    const std::optional<QJsonObject> sender = profileOf(server, *account);
    QJsonObject record{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {QStringLiteral("senderNickname"),
                        sender ? sender->value(QStringLiteral("nickname")) : QJsonValue()},
                       {QStringLiteral("receiverNickname"), nickname},
                       {QStringLiteral("task"), body->value(QStringLiteral("task"))},
                       {QStringLiteral("createdAt"), server.now().toString(Qt::ISODateWithMs)}};
    if (body->contains(QStringLiteral("note")))
        record.insert(QStringLiteral("note"), body->value(QStringLiteral("note")));
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO exchange_records (receiver, record) VALUES (?, ?)"));
    q.addBindValue(receiver);
    q.addBindValue(text(record));
    QSqlQuery e(server.store().database());
    e.prepare(QStringLiteral("INSERT INTO exchange_events (account, event) VALUES (?, ?)"));
    e.addBindValue(receiver);
    // recordId repeats the id made above, so a client can match the event to its record in the
    // inbox.
    e.addBindValue(text(QJsonObject{{QStringLiteral("type"), QStringLiteral("received")},
                                    {QStringLiteral("recordId"), record.value(QStringLiteral("id"))},
                                    {QStringLiteral("message"), QString(QStringLiteral("New task from ")
                                                                    + record.value(QStringLiteral("senderNickname")).toString())}}));
    // The || runs the record's insert first and skips the event's when that fails, so no event
    // names a record that was not stored.
    if (!q.exec() || !e.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    return HttpResponse::json(QJsonObject{{QStringLiteral("record"), record}}, 201);
}

HttpResponse listBox(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    // A missing box parameter reads as an empty string and is refused like other unknown values.
    const QString box = request.query.queryItemValue(QStringLiteral("box"));
    if (box != QLatin1String("inbox"))
        return HttpResponse::error(400, QStringLiteral("box must be inbox"));
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT record FROM exchange_records WHERE receiver = ? ORDER BY seq"));
    q.addBindValue(*account);
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    QJsonArray records;
    while (q.next())
        records.append(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
    return HttpResponse::json(QJsonObject{{QStringLiteral("records"), records}});
}

HttpResponse events(DevServer &server, const HttpRequest &request)
{
    const std::optional<QString> account = syncAccountFor(server, request);
    if (!account)
        return BearerTokens::unauthorized();
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT seq, event FROM exchange_events WHERE account = ? AND delivered = 0 ORDER BY seq"));
    q.addBindValue(*account);
    if (!q.exec())
        return HttpResponse::error(500, QStringLiteral("storage error"));
    QJsonArray list;
    // seq starts at 1 in an AUTOINCREMENT table, so -1 can only mean that no event was read.
    qint64 last = -1;
    while (q.next()) {
        last = q.value(0).toLongLong();
        list.append(QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object());
    }
    if (last >= 0) {
        QSqlQuery mark(server.store().database());
        // Rows come in seq order, so last is the highest one returned. With 4 and 7 pending, the
        // update covers seq up to 7; an event added later gets a higher seq and waits for the next
        // call.
        mark.prepare(QStringLiteral("UPDATE exchange_events SET delivered = 1 WHERE account = ? AND seq <= ?"));
        mark.addBindValue(*account);
        mark.addBindValue(last);
        mark.exec();
    }
    return HttpResponse::json(QJsonObject{{QStringLiteral("events"), list}});
}

} // namespace

void addExchangeRoutes(DevServer &server)
{
    // The handlers outlive this call, so each copies a pointer to the server. It stays valid
    // because a DevServer cannot be copied or moved and owns the adapter that the routes are
    // registered on.
    DevServer *srv = &server;
    server.http().route("GET", QStringLiteral("/api/profile"), [srv](const HttpRequest &r) { return getProfile(*srv, r); });
    server.http().route("PUT", QStringLiteral("/api/profile"), [srv](const HttpRequest &r) { return putProfile(*srv, r); });
    server.http().route("POST", QStringLiteral("/api/tasks/exchange"),
                        [srv](const HttpRequest &r) { return sendTask(*srv, r); });
    server.http().route("GET", QStringLiteral("/api/tasks/exchange"),
                        [srv](const HttpRequest &r) { return listBox(*srv, r); });
    server.http().route("GET", QStringLiteral("/api/tasks/exchange/events"),
                        [srv](const HttpRequest &r) { return events(*srv, r); });
}
