// The stand-in's realtime peer: session keys only for the account's bearer,
// and a socket that opens only with an unexpired key of its own.

#include "dev_server.h"
#include "dev_server_fixture.h"
#include "realtime_routes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

struct Answer
{
    int status = 0;
    QJsonObject json;
};

// Blocks until the reply finishes or 15 seconds pass; with no HTTP answer by then the status is 0.
// An empty token sends no Authorization header at all, so a missing bearer and a wrong one can be
// tested apart.
Answer postToken(DevServerFixture &server, const QString &token)
{
    static QNetworkAccessManager nam;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/ai/realtime-token"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = nam.post(request, QByteArrayLiteral("{\"voice\":\"alloy\",\"instructions\":\"x\"}"));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return a;
}

// Whether a socket with this key on this path stays open.
bool opens(DevServerFixture &server, const QString &key, const QString &pathAndQuery)
{
    QUrl url = server.baseUrl().resolved(QUrl(pathAndQuery));
    url.setScheme(QStringLiteral("ws"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    QWebSocket socket;
    // Both spies exist before open() so that neither signal can be missed.
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(request);
    // Either signal ends the wait; a timeout or a close before connecting counts as not open.
    if (!QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); }, 15000) || connected.isEmpty())
        return false;
    // A refused socket is closed by the peer right after the handshake; an
    // accepted one answers its configuration.
    QSignalSpy text(&socket, &QWebSocket::textMessageReceived);
    socket.sendTextMessage(QStringLiteral("{\"type\":\"session.update\",\"session\":{}}"));
    const bool settled = QTest::qWaitFor([&] { return !text.isEmpty() || !disconnected.isEmpty(); }, 15000);
    // A text alone is not enough: a socket that got one but has been closed by now still counts as
    // refused.
    return settled && !text.isEmpty() && disconnected.isEmpty();
}

} // namespace

class TestRealtimeRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAndSockets()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QCOMPARE(postToken(server, QString()).status, 401);
        QCOMPARE(postToken(server, QStringLiteral("forged")).status, 401);

        const Answer a = postToken(server, issueToken(server.server(), QStringLiteral("kim@example.com")));
        QCOMPARE(a.status, 200);
        const QString key = a.json.value("ephemeralKey").toString();
        QVERIFY(key.startsWith(QStringLiteral("ek_")));

        RealtimeStandIn &peer = realtimeStandIn(server.server());
        const QString path = QStringLiteral("/v1/realtime?model=gpt-realtime");
        // The same key is tried again below with another model, so that refusal comes from the
        // path and not from the key.
        QVERIFY(opens(server, key, path));
        QVERIFY(!opens(server, QStringLiteral("ek_forged"), path));
        // The account token is no session key.
        QVERIFY(!opens(server, issueToken(server.server(), QStringLiteral("kim@example.com")), path));
        QVERIFY(!opens(server, key, QStringLiteral("/v1/realtime?model=other")));
        // The three are the forged key, the account token and the wrong model; the accepted socket
        // adds nothing. Another refused socket tried above this line would change the number.
        QCOMPARE(peer.refusedSockets(), 3);

        // Keys are short-lived.
        peer.setKeyLifetimeSec(-1);
        // With a lifetime of -1 the key has run out as soon as it is issued, so the test need not
        // sleep. This comes last because the changed lifetime and the extra refusal would upset
        // the checks above.
        QVERIFY(!opens(server, peer.issueKey(), path));
    }
};

QTEST_GUILESS_MAIN(TestRealtimeRoutes)
#include "test_realtime_routes.moc"
