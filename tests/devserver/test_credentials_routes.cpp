// The stand-in's copy of the vault: one whole list per account, read and
// replaced with the account's bearer token.

#include "dev_server.h"
#include "dev_server_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// A status of 0 means that no HTTP response arrived, so it cannot be mistaken for a refusal such
// as 401.
struct Answer
{
    int status = 0;
    QJsonObject json;
};

// Sends one request and waits for it. An empty token leaves the Authorization header out, which is
// how the tests ask without signing in. The network manager is new for each call, so no connection
// or cookie carries over between accounts.
Answer call(DevServerFixture &server, const QByteArray &method, const QString &token, const QByteArray &body = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/credentials"))));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    // Checked before waiting because a signal emitted earlier would not be seen by the spy.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             QJsonDocument::fromJson(reply->readAll()).object()};
    // The reply is a child of the local manager, so it is gone at the latest when this function
    // returns; the answer has to be copied out before that.
    reply->deleteLater();
    return a;
}

// Wraps the list in the object the route expects. An empty list gives {"credentials":[]}, which
// still has the right shape.
QByteArray listBody(const QJsonArray &list)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("credentials"), list}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCredentialsRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesAreKeptPerAccount()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString a = issueToken(server.server(), QStringLiteral("a@example.com"));
        const QString b = issueToken(server.server(), QStringLiteral("B@example.com"));

        // An account that has stored nothing gets 200 and an empty list, not 404.
        Answer fresh = call(server, "GET", a);
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fresh.json.value("credentials").toArray(), QJsonArray());

        const QJsonArray list{QJsonObject{{"id", "1"}, {"label", "Mail"}}, QJsonObject{{"id", "2"}, {"label", "Bank"}}};
        Answer put = call(server, "PUT", a, listBody(list));
        QCOMPARE(put.status, 200);
        // The count is the number of entries in the list just sent, here 2.
        QCOMPARE(put.json.value("count").toInt(), 2);
        // Array comparison is sensitive to order, so the entries must come back in the order they
        // were sent.
        QCOMPARE(call(server, "GET", a).json.value("credentials").toArray(), list);
        QCOMPARE(call(server, "GET", b).json.value("credentials").toArray(), QJsonArray());

        // A PUT replaces the whole list.
        QCOMPARE(call(server, "PUT", a, listBody({list.at(1)})).status, 200);
        // Only "Bank" is left; a server that merged by id would still return "Mail" too.
        QCOMPARE(call(server, "GET", a).json.value("credentials").toArray(), QJsonArray{list.at(1)});
    }

    // The first two rows fail for want of a token, the PUT among them with a well-formed body. The
    // other three have a token and fail on shape: a bare list, an object without the key, and an
    // object where the list belongs.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("GET without token") << QByteArray("GET") << false << QByteArray() << 401;
        QTest::newRow("PUT without token") << QByteArray("PUT") << false << listBody({}) << 401;
        QTest::newRow("PUT of a list") << QByteArray("PUT") << true << QByteArray("[]") << 400;
        QTest::newRow("PUT without credentials") << QByteArray("PUT") << true << QByteArray("{\"x\":[]}") << 400;
        QTest::newRow("PUT of an object") << QByteArray("PUT") << true << QByteArray("{\"credentials\":{}}") << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withToken);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString token = withToken ? issueToken(server.server(), QStringLiteral("a@example.com")) : QString();
        QCOMPARE(call(server, method, token, body).status, status);
        // Reads back with a token of its own, since the row may have none, to see that the refused
        // request stored nothing.
        QCOMPARE(call(server, "GET", issueToken(server.server(), QStringLiteral("a@example.com")))
                     .json.value("credentials")
                     .toArray(),
                 QJsonArray());
    }

    // Differs from the rows without a token: here the header is sent, but the server did not issue
    // its value.
    void wrongTokenIsRefused()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(call(server, "GET", QStringLiteral("not-a-token")).status, 401);
    }
};

// Runs the slots above under a QCoreApplication, whose event loop delivers the replies.
QTEST_GUILESS_MAIN(TestCredentialsRoutes)
#include "test_credentials_routes.moc"
