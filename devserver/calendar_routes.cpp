/*
 * Serves list, insert and delete requests for a primary calendar per account, answering in the
 * shape of Google's API out of the google_events table. Each handler bumps its counter, resolves
 * the account from the request and then binds that account into its SQL, which keeps one account's
 * events apart from another's. An insert reduces start and end to UTC milliseconds and stores them
 * in columns beside the event's full JSON; a listing filters and orders by those columns but
 * answers with the JSON. The counters sit in a CalendarStandIn object that hangs on the HTTP
 * adapter.
 */
#include "calendar_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <limits>
#include <optional>

namespace {

const QString kEventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");

// The code inside the body repeats the HTTP status, so a 404 carries {"error": {"code": 404,
// "message": "Not Found"}}.
HttpResponse googleError(int status, const QString &message)
{
    QJsonObject error{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
    return HttpResponse::json(QJsonObject{{QStringLiteral("error"), error}}, status);
}

HttpResponse unauthorized()
{
    HttpResponse response = googleError(401, QStringLiteral("Request had invalid authentication credentials."));
    response.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")});
    return response;
}

// An event time: a "date" (the day, read in UTC) or a "dateTime" with its
// offset; absent when neither is readable.
std::optional<qint64> timeOf(const QJsonValue &value)
{
    const QJsonObject t = value.toObject();
    if (t.value(QStringLiteral("dateTime")).isString()) {
        const QDateTime dt = QDateTime::fromString(t.value(QStringLiteral("dateTime")).toString(), Qt::ISODateWithMs);
        // A dateTime without an offset parses as local time and is refused, since its instant
        // would depend on the machine's time zone. A dateTime string that fails here also ends the
        // search: a "date" beside it is not tried.
        if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
            return dt.toMSecsSinceEpoch();
        return std::nullopt;
    }
    if (t.value(QStringLiteral("date")).isString()) {
        const QDate d = QDate::fromString(t.value(QStringLiteral("date")).toString(), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.startOfDay(QTimeZone::utc()).toMSecsSinceEpoch();
    }
    return std::nullopt;
}

// An unreadable time gives the same result as an absent one, so the caller leaves that side of the
// range open instead of refusing the request.
std::optional<qint64> queryTime(const HttpRequest &request, const QString &key)
{
    if (!request.query.hasQueryItem(key))
        return std::nullopt;
    const QDateTime dt =
        QDateTime::fromString(request.query.queryItemValue(key, QUrl::FullyDecoded), Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toMSecsSinceEpoch();
}

HttpResponse listEvents(DevServer &server, const HttpRequest &request)
{
    ++calendarStandIn(server).lists;
    const auto account = syncAccountFor(server, request);
    if (!account)
        return unauthorized();
    // A missing bound becomes the smallest or largest 64-bit value, so the one SQL statement below
    // serves open and closed ranges alike.
    const qint64 timeMin = queryTime(request, QStringLiteral("timeMin")).value_or(std::numeric_limits<qint64>::min());
    const qint64 timeMax = queryTime(request, QStringLiteral("timeMax")).value_or(std::numeric_limits<qint64>::max());
    bool ok = false;
    int maxResults = request.query.queryItemValue(QStringLiteral("maxResults")).toInt(&ok);
    // A value outside 1 to 2500 falls back to the default and is not clamped: 3000 gives pages of
    // 250.
    if (!ok || maxResults <= 0 || maxResults > 2500)
        maxResults = 250;
    const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed().toLower();
    // Pages are numbered by the position of their first event in the
    // filtered, ordered listing; a token the server did not issue is a 400,
    // as Google answers it.
    qsizetype skip = 0;
    if (request.query.hasQueryItem(QStringLiteral("pageToken"))) {
        bool tokenOk = false;
        skip = request.query.queryItemValue(QStringLiteral("pageToken")).toLongLong(&tokenOk);
        if (!tokenOk || skip < 0)
            return googleError(400, QStringLiteral("Invalid page token value."));
    }

    QSqlQuery query(server.store().database());
    // Both comparisons are strict, so an event that ends exactly at timeMin or starts exactly at
    // timeMax is left out. The id breaks ties between equal starts; without it, events could
    // change places between two page requests and be repeated or lost.
    query.prepare(QStringLiteral("SELECT event FROM google_events WHERE account = ? AND end_ms > ? AND start_ms < ?"
                                 " ORDER BY start_ms, id"));
    query.addBindValue(*account);
    query.addBindValue(timeMin);
    query.addBindValue(timeMax);
    if (!query.exec())
        return googleError(500, QStringLiteral("storage error"));
    QJsonArray items;
    qsizetype matched = 0;
    bool more = false;
    while (query.next()) {
        const QJsonObject event = QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object();
        if (!q.isEmpty()) {
            // The newline keeps a search word from matching across the end of the summary and the
            // start of the description.
            const QString text = event.value(QStringLiteral("summary")).toString() + QLatin1Char('\n')
                                 + event.value(QStringLiteral("description")).toString();
            if (!text.toLower().contains(q))
                continue;
        }
        // Counts events that passed the text filter, so the token is a position among matches, not
        // among rows. With five matches, skip 2 and maxResults 2, the first two are passed over,
        // the third and fourth are listed, and the fifth sets "more", which makes the next token
        // "4".
        if (matched++ < skip)
            continue;
        // Tested before appending, so it takes one further match to set "more"; a last page that
        // is exactly full gets no token.
        if (items.size() == maxResults) {
            more = true;
            break;
        }
        items.append(event);
    }
    QJsonObject answer{{QStringLiteral("kind"), QStringLiteral("calendar#events")},
                       {QStringLiteral("summary"), *account},
                       {QStringLiteral("timeZone"), QStringLiteral("UTC")},
                       {QStringLiteral("items"), items}};
    if (more)
        answer.insert(QStringLiteral("nextPageToken"), QString::number(skip + items.size()));
    return HttpResponse::json(answer);
}

HttpResponse insertEvent(DevServer &server, const HttpRequest &request)
{
    ++calendarStandIn(server).inserts;
    const auto account = syncAccountFor(server, request);
    if (!account)
        return unauthorized();
    const auto body = request.jsonObject();
    if (!body)
        return googleError(400, QStringLiteral("Parse Error"));
    const auto start = timeOf(body->value(QStringLiteral("start")));
    const auto end = timeOf(body->value(QStringLiteral("end")));
    if (!start || !end)
        return googleError(400, QStringLiteral("Missing or invalid start or end time."));
    // Two equal dates are refused too, as both become the same UTC midnight: a one-day event needs
    // the following day as its end.
    if (*end <= *start)
        return googleError(400, QStringLiteral("The specified time range is empty."));
    if (body->contains(QStringLiteral("recurrence")) && !body->value(QStringLiteral("recurrence")).isArray())
        return googleError(400, QStringLiteral("Invalid recurrence."));

    // Starts from the whole body, so fields this code does not read come back in listings. The
    // inserts below overwrite any id, kind or status the client sent.
    QJsonObject event = *body;
    // Sixteen random bytes become 32 hex digits, which hold no slash and therefore pass the id
    // check in deleteEvent.
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    const QString id = QString::fromLatin1(raw.toHex());
    event.insert(QStringLiteral("id"), id);
    event.insert(QStringLiteral("kind"), QStringLiteral("calendar#event"));
    event.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
    QSqlQuery query(server.store().database());
    query.prepare(QStringLiteral("INSERT INTO google_events (id, account, start_ms, end_ms, event) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(*account);
    // These columns repeat the times inside the JSON for the listing's query. Code that changes a
    // stored event's times has to update both.
    query.addBindValue(*start);
    query.addBindValue(*end);
    query.addBindValue(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    if (!query.exec())
        return googleError(500, QStringLiteral("storage error"));
    return HttpResponse::json(event);
}

HttpResponse deleteEvent(DevServer &server, const HttpRequest &request)
{
    ++calendarStandIn(server).deletes;
    const auto account = syncAccountFor(server, request);
    if (!account)
        return unauthorized();
    // The route's prefix guarantees the path and its slash, so the rest is the id:
    // ".../events/ab12" gives "ab12".
    const QString id = request.path.mid(kEventsPath.size() + 1);
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return googleError(404, QStringLiteral("Not Found"));
    QSqlQuery query(server.store().database());
    // Matching the account as well means that another account's event id deletes nothing and gets
    // the same 404 as an unknown id.
    query.prepare(QStringLiteral("DELETE FROM google_events WHERE account = ? AND id = ?"));
    query.addBindValue(*account);
    query.addBindValue(id);
    if (!query.exec())
        return googleError(500, QStringLiteral("storage error"));
    if (query.numRowsAffected() == 0)
        return googleError(404, QStringLiteral("Not Found"));
    HttpResponse response;
    response.status = 204;
    return response;
}

} // namespace

CalendarStandIn &calendarStandIn(DevServer &server)
{
    // Found by name and made at first use, after every route's own state:
    // the stand-ins looked up by their type take the adapter's first child.
    const QString name = QStringLiteral("calendar-stand-in");
    // CalendarStandIn has no Q_OBJECT, so a lookup by its type could not tell it from other
    // QObject children. The name alone justifies the static_cast below, so no other direct child
    // of the adapter may carry it.
    QObject *state = server.http().findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    if (!state) {
        // A child of the adapter: it lives exactly as long as the routes that count into it.
        state = new CalendarStandIn(&server.http());
        state->setObjectName(name);
    }
    return *static_cast<CalendarStandIn *>(state);
}

void addCalendarRoutes(DevServer &server)
{
    // The handlers keep this pointer, so the server must outlive its routes.
    DevServer *srv = &server;
    server.http().route("GET", kEventsPath, [srv](const HttpRequest &r) { return listEvents(*srv, r); });
    server.http().route("POST", kEventsPath, [srv](const HttpRequest &r) { return insertEvent(*srv, r); });
    server.http().routePrefix("DELETE", kEventsPath + QLatin1Char('/'),
                              [srv](const HttpRequest &r) { return deleteEvent(*srv, r); });
}
