// The stand-in's Google Calendar events: stored per account, listed by
// window, text and count, inserted only with a time range, deleted by id.

#include "dev_server.h"
#include "dev_server_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Status stays 0 when no HTTP status came back, as after a failed connection or a timed-out wait,
// so a check against 200 or 204 fails then. The object is empty when the body is not a JSON
// object, which includes the empty body of a 204.
struct Answer
{
    int status = 0;
    QJsonObject json;
};

// One account's side of the conversation: the token is issued once, in the constructor, and sent
// with each call. Two clients on the same fixture share state only through the server, which is
// what lets a test compare accounts. The fixture itself is not kept, so it must outlive the calls.
class Client
{
public:
    Client(DevServerFixture &server, const QString &email)
        : _base(server.baseUrl())
        , _token(issueToken(server.server(), email))
    {
    }

    // Blocks until the reply is finished or 15 seconds have passed. The path is appended to the
    // events collection: an empty one lists or inserts, "/" plus an id addresses a single event.
    Answer call(const QByteArray &method, const QString &path, const QJsonObject &body = {}, const QUrlQuery &query = {})
    {
        QUrl url = _base.resolved(QUrl(QStringLiteral("/calendar/v3/calendars/primary/events") + path));
        // Replaces a query written into the path, so filters have to come in through the
        // parameter.
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // An empty object is sent as no body at all, not as "{}".
        QNetworkReply *reply = _nam.sendCustomRequest(
            request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        // The spy sees only signals emitted after it is made. Without the isFinished() check, a
        // reply that was already done would cost the full wait.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(15000);
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 QJsonDocument::fromJson(reply->readAll()).object()};
        reply->deleteLater();
        return a;
    }

    // Keeps the server's order. The status is not looked at: a reply without "items" gives an
    // empty list, just like an account without events.
    QStringList listedSummaries(const QUrlQuery &query = {})
    {
        QStringList out;
        for (const QJsonValue &item : call("GET", QString(), {}, query).json.value(QStringLiteral("items")).toArray())
            out << item.toObject().value(QStringLiteral("summary")).toString();
        return out;
    }

private:
    QNetworkAccessManager _nam;
    QUrl _base;
    QString _token;
};

// The times go out as written, offset included, so tests can mix "+01:00" and "Z".
QJsonObject timed(const QString &summary, const QString &start, const QString &end)
{
    return QJsonObject{{QStringLiteral("summary"), summary},
                       {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), start}}},
                       {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), end}}}};
}

} // namespace

class TestCalendarRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventsArePerAccountAndListedByWindowAndText()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        Client ann(server, QStringLiteral("ann@example.com"));
        Client bob(server, QStringLiteral("bob@example.com"));
        QCOMPARE(ann.call("POST", QString(), timed(QStringLiteral("Team sync"), QStringLiteral("2026-03-02T09:00:00+01:00"),
                                                   QStringLiteral("2026-03-02T10:00:00+01:00"))).status, 200);
        QCOMPARE(ann.call("POST", QString(), timed(QStringLiteral("Lunch"), QStringLiteral("2026-03-03T12:00:00Z"),
                                                   QStringLiteral("2026-03-03T13:00:00Z"))).status, 200);
        QCOMPARE(bob.listedSummaries(), QStringList());
        // Insertion order and start order are the same here, so this holds for a server that sorts
        // by either.
        QCOMPARE(ann.listedSummaries(), (QStringList{QStringLiteral("Team sync"), QStringLiteral("Lunch")}));

        // The window is 3 March in UTC. "Team sync" starts at 09:00+01:00, which is 08:00Z on 2
        // March, and falls before it; "Lunch" at 12:00Z on 3 March falls inside.
        QUrlQuery window;
        window.addQueryItem(QStringLiteral("timeMin"), QStringLiteral("2026-03-03T00:00:00.000Z"));
        window.addQueryItem(QStringLiteral("timeMax"), QStringLiteral("2026-03-04T00:00:00.000Z"));
        QCOMPARE(ann.listedSummaries(window), QStringList{QStringLiteral("Lunch")});
        QUrlQuery text;
        // Upper case on purpose: the search must find "Team sync" regardless of case.
        text.addQueryItem(QStringLiteral("q"), QStringLiteral("SYNC"));
        QCOMPARE(ann.listedSummaries(text), QStringList{QStringLiteral("Team sync")});
        QUrlQuery one;
        one.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("1"));
        // Only the count is checked; which of the two events comes back is left open.
        QCOMPARE(ann.listedSummaries(one).size(), 1);
    }

    void insertNeedsATimeRangeAndDeleteRemoves()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        Client ann(server, QStringLiteral("ann@example.com"));
        Client bob(server, QStringLiteral("bob@example.com"));
        // The end date of an all-day event is exclusive, so a start and end on 2026-10-25 span
        // zero days.
        const QJsonObject sameDay{{QStringLiteral("summary"), QStringLiteral("x")},
                                  {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-10-25")}}},
                                  {QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-10-25")}}}};
        const Answer empty = ann.call("POST", QString(), sameDay);
        QCOMPARE(empty.status, 400);
        QCOMPARE(empty.json.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("The specified time range is empty."));
        // A summary with neither start nor end is refused as well.
        QCOMPARE(ann.call("POST", QString(), QJsonObject{{QStringLiteral("summary"), QStringLiteral("x")}}).status, 400);

        const Answer made = ann.call("POST", QString(), timed(QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"),
                                                              QStringLiteral("2026-03-02T10:00:00Z")));
        const QString id = made.json.value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        // The order matters: another account gets 404 for a real id, and Ann's 204 right after
        // shows that the event survived the attempt. Her second delete then finds nothing.
        QCOMPARE(bob.call("DELETE", QLatin1Char('/') + id).status, 404);
        QCOMPARE(ann.call("DELETE", QLatin1Char('/') + id).status, 204);
        QCOMPARE(ann.call("DELETE", QLatin1Char('/') + id).status, 404);
        // Also shows that the two refused inserts above stored nothing.
        QCOMPARE(ann.listedSummaries(), QStringList());
    }
};

// Needs no display, yet still runs a QCoreApplication, whose event loop the network calls depend
// on. The moc include follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCalendarRoutes)
#include "test_calendar_routes.moc"
