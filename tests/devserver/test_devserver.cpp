/*
 * Runs a DevServer inside the test process and checks it over real loopback HTTP: routing,
 * injected faults, bearer tokens, request limits and the SQLite store behind it. Before every test
 * init() makes a fresh client and a fixture server with probe routes, and cleanup() drops both;
 * tests that need other options, a restart or a bare store build their own. Requests pass through
 * send() and finish(), joined in fetch(), and come back as an Answer, while tests that must watch
 * the connection itself use a raw QTcpSocket. Server and client share one thread, so waiting for
 * an answer has to keep the event loop turning. The last two tests run the built program as a
 * separate process instead.
 */
#include "dev_server.h"
#include "test_paths.h"
#include "dev_server_fixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "request_limits.h"

#include <sys/stat.h>

namespace {

// Upper bound for a single wait, not an expected duration: a wait ends as soon as its condition
// holds, so a large value costs time only when a test fails.
constexpr int kWaitMs = 15000;

// Holds copies of what a reply carried, so it stays valid after the reply is deleted. With
// finished false the wait ran out and the other fields keep their defaults; finished true with
// status 0 means the connection ended without an HTTP answer.
struct Answer
{
    bool finished = false;
    int status = 0; // 0: no HTTP answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    QByteArray wwwAuthenticate;

    // A body that is not a JSON object gives an empty object, so a lookup in it yields an empty
    // value and the comparison in the test fails instead of crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

QUrl urlFor(const QUrl &base, const QString &pathAndQuery)
{
    return base.resolved(QUrl(pathAndQuery));
}

// Returns at once with the request still under way; nothing moves until the event loop runs. The
// caller passes the reply to finish(), which reads and deletes it.
QNetworkReply *send(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
                    const QByteArray &body = {}, const HttpHeaders &headers = {})
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kWaitMs);
    // The type is set only when there is a body, and before the caller's headers, so a
    // Content-Type among those replaces it.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return nam.sendCustomRequest(request, method, body);
}

// Takes ownership of the reply and turns the event loop until it is finished or kWaitMs has
// passed. It also accepts a reply that finished earlier, as faultDelay() hands it.
Answer finish(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply is not destroyed while one of its own
    // signals may still be on the stack.
    QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> owner(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Without this check a reply that is already finished would cost the whole timeout, because
    // its signal will not come a second time.
    if (!reply->isFinished())
        finished.wait(kWaitMs);
    Answer answer;
    // Read before abort(), which itself finishes the reply and would make a timeout look like a
    // completed request.
    answer.finished = reply->isFinished();
    if (!answer.finished) {
        reply->abort();
        return answer;
    }
    // Without an HTTP answer the attribute is an invalid variant, and toInt() turns that into the
    // 0 that the drop tests look for.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt sets an error for statuses such as 404 and 503 too, so an error alone does not show that
    // the connection was dropped; the tests check status 0 with it.
    answer.error = reply->error();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.wwwAuthenticate = reply->rawHeader("WWW-Authenticate");
    return answer;
}

// Blocks the test but not the server: the loop turned in finish() is also the one in which the
// server reads the request and writes its answer.
Answer fetch(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url, const QByteArray &body = {},
             const HttpHeaders &headers = {})
{
    return finish(send(nam, method, url, body, headers));
}

// Names the handler that answered and the path it was given, so routing() can check both from the
// client side.
QJsonObject routeTag(const QString &route, const HttpRequest &request)
{
    return QJsonObject{{QStringLiteral("route"), route}, {QStringLiteral("path"), request.path}};
}

// Routes standing in for the ones later peers add, to show that any route
// registered through the adapter is routed and faulted the same way.
void addProbeRoutes(DevServer &server)
{
    HttpAdapter &http = server.http();
    // The probe routes overlap on purpose. "/probe/deep/x" fits both prefixes and "/probe/exact"
    // fits a prefix and an exact route, and the general prefix is registered first, so a plain
    // first match would pick the wrong handler.
    http.routePrefix("GET", QStringLiteral("/probe/"), [](const HttpRequest &request) {
        return HttpResponse::json(routeTag(QStringLiteral("probe"), request));
    });
    http.routePrefix("GET", QStringLiteral("/probe/deep/"), [](const HttpRequest &request) {
        return HttpResponse::json(routeTag(QStringLiteral("deep"), request));
    });
    http.route("GET", QStringLiteral("/probe/exact"), [](const HttpRequest &request) {
        return HttpResponse::json(routeTag(QStringLiteral("exact"), request));
    });
    // Sends the body back unchanged, which lets a test tell by the body which of two requests was
    // answered.
    http.route("POST", QStringLiteral("/probe/echo"), [](const HttpRequest &request) {
        return HttpResponse{200, {}, request.body};
    });
    // Reports the length the handler received, so the raw socket tests can check that a body sent
    // in pieces arrived whole: "hello" gives {"size":5}.
    http.route("POST", QStringLiteral("/probe/size"), [](const HttpRequest &request) {
        return HttpResponse::json(QJsonObject{{QStringLiteral("size"), request.body.size()}});
    });
    // The handler sits behind the token check, so an answer tagged "private" proves that the token
    // was accepted.
    http.route("GET", QStringLiteral("/probe/private"), server.tokens().protect([](const HttpRequest &request) {
        return HttpResponse::json(routeTag(QStringLiteral("private"), request));
    }));
}

// One route of each family that takes a bearer token, and how it answers an
// accepted token of the default Google account.
void addRouteFamilies()
{
    // Both token tests read the same rows. The status column is the answer to an accepted token,
    // so it may be anything but 401, the mark of a refusal.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // A complete state with its three parts, so that an accepted push is answered 200 and not
    // refused for its content.
    const QByteArray state = QByteArrayLiteral(R"({"pages":[],"tasks":[],"settings":{"locale":"en"}})");
    QTest::newRow("sync push") << QByteArray("POST") << "/api/sync/push" << state << 200;
    QTest::newRow("sync pull") << QByteArray("GET") << "/api/sync/pull" << QByteArray() << 200;
    QTest::newRow("cycle definitions") << QByteArray("GET") << "/api/cycle/sync" << QByteArray() << 200;
    QTest::newRow("cycle results") << QByteArray("GET") << "/api/cycle/results" << QByteArray() << 200;
    QTest::newRow("usage report") << QByteArray("POST") << "/api/usage/report" << QByteArray("{}") << 200;
    // No reply script: an accepted call is answered 503, a refused one 401.
    QTest::newRow("gemini proxy") << QByteArray("POST") << "/api/ai/gemini-proxy"
                                  << QByteArray(R"({"payload":{},"endpoint":"chat"})") << 503;
    QTest::newRow("agent chat") << QByteArray("POST") << "/api/ai/chat"
                                << QByteArray(R"({"userMessage":"hi","memoText":"","chatHistory":"","tasks":[]})") << 503;
    QTest::newRow("google user info") << QByteArray("GET") << "/oauth2/v3/userinfo" << QByteArray() << 200;
    QTest::newRow("google calendar") << QByteArray("GET") << "/calendar/v3/calendars/primary" << QByteArray() << 200;
    QTest::newRow("calendar events") << QByteArray("GET") << "/calendar/v3/calendars/primary/events" << QByteArray()
                                     << 200;
    QTest::newRow("calendar insert") << QByteArray("POST") << "/calendar/v3/calendars/primary/events"
                                     << QByteArray(R"({"summary":"x","start":{"date":"2026-01-02"},"end":{"date":"2026-01-03"}})")
                                     << 200;
    // No such event exists, so an accepted token gets as far as the lookup and yields 404, which
    // is still distinct from the 401 of a refused one.
    QTest::newRow("calendar delete") << QByteArray("DELETE") << "/calendar/v3/calendars/primary/events/none"
                                     << QByteArray() << 404;
}

const QString kSeedAccount = QStringLiteral("dev@zarvo.test");

// Builds the header list in the form fetch() takes, with the scheme and one space before the
// token.
HttpHeaders bearerHeader(const QString &token)
{
    return {{QByteArrayLiteral("Authorization"), "Bearer " + token.toLatin1()}};
}

// The statuses of the answers in a raw exchange, in order. An answer may
// follow the body of the one before without a line break.
QList<int> rawStatuses(const QByteArray &exchange)
{
    // Not anchored to a line start, so in {"size":5}HTTP/1.1 413 the second answer is still found.
    // A request line such as "POST / HTTP/1.1" does not match, because no three digits follow the
    // version.
    static const QRegularExpression statusLine(QStringLiteral("HTTP/1\\.1 (\\d{3}) "));
    QList<int> statuses;
    QRegularExpressionMatchIterator it = statusLine.globalMatch(QString::fromLatin1(exchange));
    while (it.hasNext())
        statuses.append(it.next().captured(1).toInt());
    return statuses;
}

} // namespace

// Qt Test calls each private slot as a test, apart from init(), cleanup() and the slots ending in
// _data, which supply the rows for the test they are named after. init() and cleanup() run around
// every row, so a fault or token left by one row cannot reach the next.
class TestDevServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void health();
    void routing_data();
    void routing();
    void faultCount_data();
    void faultCount();
    void faultsQueueInArmingOrder();
    void faultDelay_data();
    void faultDelay();
    void faultDrop_data();
    void faultDrop();
    void dropClosesWithoutAnswer();
    void clientLeavesDuringDelay();
    void stopWithAnswerPending();
    void controlArms_data();
    void controlArms();
    void controlClears();
    void controlRejects_data();
    void controlRejects();
    void controlAbsentWithoutFlag_data();
    void controlAbsentWithoutFlag();
    void bearer_data();
    void bearer();
    void tokensBelongToTheirServer();
    void tokenOutlivesRestart_data();
    void tokenOutlivesRestart();
    void expiredTokenRefused_data();
    void expiredTokenRefused();
    void restartKeepsSyncedState();
    void storeFileIsOwnerOnly_data();
    void storeFileIsOwnerOnly();
    void requestLimits_data();
    void requestLimits();
    void storeAppliesOnlyNewSteps();
    void storeRollsBackAFailedStep();
    void storesAreIndependent();
    void startFailsOnUnopenableDatabase();
    void executable_data();
    void executable();
    void executableRejectsBadPort();

private:
    // Reads the address from the live fixture, so it must not be called once a test has reset
    // _fixture.
    QUrl url(const QString &pathAndQuery) const { return urlFor(_fixture->baseUrl(), pathAndQuery); }

    // One per test: the manager keeps per-connection retry state.
    std::unique_ptr<QNetworkAccessManager> _nam;
    // Owns the running server. Normally it lives until cleanup(), but stopWithAnswerPending()
    // destroys it in mid-test.
    std::unique_ptr<DevServerFixture> _fixture;
};

void TestDevServer::init()
{
    _nam = std::make_unique<QNetworkAccessManager>();
    // Loopback only: a proxy from the environment must never see these requests.
    _nam->setProxy(QNetworkProxy::NoProxy);
    _fixture = std::make_unique<DevServerFixture>();
    // A failed check returns from init(), and Qt Test then does not run the test itself, so no
    // test has to deal with a server that did not start.
    QVERIFY2(_fixture->isRunning(), qPrintable(_fixture->errorString()));
    addProbeRoutes(_fixture->server());
}

// Resetting an empty pointer does nothing, so this also holds for a test that has already
// destroyed the fixture itself.
void TestDevServer::cleanup()
{
    _fixture.reset();
    _nam.reset();
}

void TestDevServer::health()
{
    const Answer answer = fetch(*_nam, "GET", url(QStringLiteral("/health")));
    QVERIFY(answer.finished);
    QCOMPARE(answer.status, 200);
    // Compared whole, so an added charset parameter would fail here, just as an extra key in the
    // object below would.
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    QCOMPARE(answer.json(), QJsonObject({{QStringLiteral("ok"), true}}));
}

void TestDevServer::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("route"); // which handler answered; empty for 404

    QTest::newRow("unknown path") << QByteArray("GET") << "/nope" << 404 << QString();
    // A path known for another method is treated like an unknown one: 404, not 405.
    QTest::newRow("known path, other method") << QByteArray("POST") << "/health" << 404 << QString();
    QTest::newRow("below an exact route") << QByteArray("GET") << "/health/more" << 404 << QString();
    QTest::newRow("prefix") << QByteArray("GET") << "/probe/a/b" << 200 << "probe";
    // Only the path takes part in the match; the query neither prevents it nor appears in the path
    // the handler sees.
    QTest::newRow("prefix with query") << QByteArray("GET") << "/probe/a?x=1" << 200 << "probe";
    QTest::newRow("longest prefix wins") << QByteArray("GET") << "/probe/deep/x" << 200 << "deep";
    QTest::newRow("exact wins over prefix") << QByteArray("GET") << "/probe/exact" << 200 << "exact";
    QTest::newRow("prefix, other method") << QByteArray("DELETE") << "/probe/a" << 404 << QString();
    // The prefix is registered as "/probe/", so the bare "/probe" is not below it.
    QTest::newRow("prefix needs its slash") << QByteArray("GET") << "/probe" << 404 << QString();
}

void TestDevServer::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, route);

    const Answer answer = fetch(*_nam, method, url(path));
    QVERIFY(answer.finished);
    QCOMPARE(answer.status, status);
    if (route.isEmpty()) {
        QCOMPARE(answer.json().value(QStringLiteral("error")).toString(), QStringLiteral("not found"));
    } else {
        QCOMPARE(answer.json().value(QStringLiteral("route")).toString(), route);
        // Drops the query from the expected value: for "/probe/a?x=1" the handler must have been
        // given "/probe/a".
        QCOMPARE(answer.json().value(QStringLiteral("path")).toString(), QUrl(path).path());
    }
}

// A row arms count faults on faultPath and then requests requestPath. The first failures requests
// must get the injected status, and the one after them statusAfter.
void TestDevServer::faultCount_data()
{
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("requestPath");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("statusAfter");

    QTest::newRow("once 503") << "/health" << 1 << 503 << "/health" << 1 << 200;
    QTest::newRow("three times 500") << "/health" << 3 << 500 << "/health" << 3 << 200;
    QTest::newRow("twice 429") << "/health" << 2 << 429 << "/health" << 2 << 200;
    // The fault is armed without a query and still applies to "/health?x=1", so matching is by
    // path alone.
    QTest::newRow("query ignored") << "/health" << 1 << 502 << "/health?x=1" << 1 << 200;
    QTest::newRow("other path untouched") << "/api/x" << 2 << 503 << "/health" << 0 << 200;
    QTest::newRow("prefix route path") << "/probe/a" << 1 << 500 << "/probe/a" << 1 << 200;
    // Both paths are served by the same prefix route, yet only the armed one fails: a fault
    // belongs to the request path, not to the route.
    QTest::newRow("sibling under a prefix untouched") << "/probe/a" << 1 << 500 << "/probe/b" << 0 << 200;
    // A path without a route can fail as well, so the fault is applied ahead of the route lookup;
    // once it is used up the usual 404 returns.
    QTest::newRow("unrouted path") << "/api/x" << 1 << 500 << "/api/x" << 1 << 404;
}

void TestDevServer::faultCount()
{
    QFETCH(QString, faultPath);
    QFETCH(int, count);
    QFETCH(int, status);
    QFETCH(QString, requestPath);
    QFETCH(int, failures);
    QFETCH(int, statusAfter);

    _fixture->injectFault(faultPath, count, status);
    // Each faulted request uses up one count. With zero failures the loop is skipped and the very
    // first request must already be answered normally.
    for (int i = 0; i < failures; ++i) {
        const Answer answer = fetch(*_nam, "GET", url(requestPath));
        QVERIFY(answer.finished);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.json(), QJsonObject({{QStringLiteral("error"), QStringLiteral("injected fault")}}));
    }
    const Answer after = fetch(*_nam, "GET", url(requestPath));
    QVERIFY(after.finished);
    QCOMPARE(after.status, statusAfter);
}

void TestDevServer::faultsQueueInArmingOrder()
{
    _fixture->injectFault(QStringLiteral("/health"), 1, 500);
    _fixture->injectFault(QStringLiteral("/health"), 2, 503);
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.append(fetch(*_nam, "GET", url(QStringLiteral("/health"))).status);
    // The first request uses the single 500, the next two use the pair of 503, and the fourth
    // finds nothing left. Arming a second fault therefore adds to the first and does not replace
    // it.
    QCOMPARE(statuses, QList<int>({500, 503, 503, 200}));
}

void TestDevServer::faultDelay_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expectedStatus");

    QTest::newRow("delayed failure") << 503 << 503;
    // Status 0 stands for no injected status: the answer is only held back and then comes from the
    // route, here the "/probe/" prefix that also covers "/probe/slow".
    QTest::newRow("delayed answer from the route") << 0 << 200;
}

void TestDevServer::faultDelay()
{
    QFETCH(int, status);
    QFETCH(int, expectedStatus);
    constexpr int delayMs = 300;

    _fixture->injectFault(QStringLiteral("/probe/slow"), 1, status, delayMs);
    QStringList order;
    qint64 slowElapsed = -1;
    QElapsedTimer clock;
    QObject receiver; // goes first, so a late signal never reaches the locals above
    // Started before the request is sent, so the measured time includes the whole delay and can
    // only be longer, never shorter.
    clock.start();
    QNetworkReply *slow = send(*_nam, "GET", url(QStringLiteral("/probe/slow")));
    connect(slow, &QNetworkReply::finished, &receiver, [&] {
        slowElapsed = clock.elapsed();
        order.append(QStringLiteral("slow"));
    });
    // Sent after the delayed one: it must not wait behind it.
    QNetworkReply *quick = send(*_nam, "GET", url(QStringLiteral("/health")));
    connect(quick, &QNetworkReply::finished, &receiver, [&] { order.append(QStringLiteral("quick")); });

    // Turns the event loop until both signals have arrived, which also gives the server its chance
    // to answer.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, kWaitMs);
    QCOMPARE(order, QStringList({QStringLiteral("quick"), QStringLiteral("slow")}));
    // Only the lower bound is checked; an upper one would make the result depend on how busy the
    // machine is.
    QVERIFY2(slowElapsed >= delayMs, qPrintable(QString::number(slowElapsed)));
    // Both replies are finished by now, so finish() does not wait but only reads and deletes them.
    QCOMPARE(finish(quick).status, 200);
    QCOMPARE(finish(slow).status, expectedStatus);
}

void TestDevServer::faultDrop_data()
{
    QTest::addColumn<int>("delayMs");

    QTest::newRow("at once") << 0;
    QTest::newRow("after a delay") << 200;
}

void TestDevServer::faultDrop()
{
    QFETCH(int, delayMs);

    // QNetworkAccessManager quietly resends a request whose connection closed
    // before any answer, so a single drop never reaches the caller: arm a few
    // and clear what is left.
    _fixture->injectFault(QStringLiteral("/probe/echo"), 3, 0, delayMs, true);
    const Answer dropped = fetch(*_nam, "POST", url(QStringLiteral("/probe/echo")), QByteArrayLiteral("{\"n\":1}"));
    QVERIFY(dropped.finished);
    // Status 0 together with an error shows that the connection closed without an HTTP answer, as
    // opposed to an answer with an error status.
    QCOMPARE(dropped.status, 0);
    QVERIFY(dropped.error != QNetworkReply::NoError);
    QVERIFY(dropped.body.isEmpty());

    // How many of the three faults were used depends on how often the client resent the request;
    // any left over would drop the next one too.
    _fixture->clearFaults();
    const Answer next = fetch(*_nam, "POST", url(QStringLiteral("/probe/echo")), QByteArrayLiteral("{\"n\":2}"));
    QCOMPARE(next.status, 200);
    // The body carries 2, so this is the answer to the second request and not a late one to a
    // resend of the first.
    QCOMPARE(next.body, QByteArray("{\"n\":2}"));
}

// A raw socket does not resend anything by itself, so one fault is enough here and the closing of
// the connection can be seen directly.
void TestDevServer::dropClosesWithoutAnswer()
{
    _fixture->injectFault(QStringLiteral("/health"), 1, 0, 0, true);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _fixture->baseUrl().port());
    // This wait does not turn the server's event loop, and it need not: the system completes a
    // loopback connection to a listening port before the server accepts it.
    QVERIFY(socket.waitForConnected(kWaitMs));
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The server runs in this thread: wait with the event loop turning.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kWaitMs);
    // Not even the start of a status line may have been written before the close.
    QCOMPARE(socket.readAll(), QByteArray());
}

// Checks that an answer falling due after its client has gone does no harm. The abandoned one is
// due after 100 ms and the later one after 300 ms, so the server passes that moment while the test
// is still waiting.
void TestDevServer::clientLeavesDuringDelay()
{
    _fixture->injectFault(QStringLiteral("/health"), 1, 503, 100);
    _fixture->injectFault(QStringLiteral("/probe/later"), 1, 0, 300);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _fixture->baseUrl().port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Pushes the request out to the system now, so that it is on its way before the round trip
        // below.
        QVERIFY(socket.waitForBytesWritten(kWaitMs));
        // A round trip lets the server take in the request above.
        QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/probe/round-trip"))).status, 200);
        // Drops the connection at once, while the answer is still being held.
        socket.abort();
    }
    // Held longer than the abandoned answer, so that one is due first.
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/probe/later"))).status, 200);
    // The abandoned request used up the single fault, so this one gets the normal answer.
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/health"))).status, 200);
}

void TestDevServer::stopWithAnswerPending()
{
    // One minute is well beyond kWaitMs, so the held answer cannot fall due during the test; the
    // connection can only end because the server goes away.
    _fixture->injectFault(QStringLiteral("/health"), 1, 503, 60 * 1000);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _fixture->baseUrl().port());
    QVERIFY(socket.waitForConnected(kWaitMs));
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(kWaitMs));
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/probe/round-trip"))).status, 200);

    // Destroys the server while it still holds the answer. From here on url() must not be used.
    _fixture.reset();
    // The client has to see the connection close soon after the server is gone, not after the
    // minute has passed, and without a single byte of the held answer.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kWaitMs);
    QCOMPARE(socket.readAll(), QByteArray());
}

void TestDevServer::controlArms_data()
{
    // The row's JSON goes to the control route as it stands. minElapsedMs is a lower bound for the
    // answer, with 0 meaning that the time does not matter.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status"); // 0: dropped
    QTest::addColumn<int>("minElapsedMs");

    QTest::newRow("status") << QByteArray(R"({"path":"/health","count":1,"status":503,"delayMs":0,"drop":false})")
                            << QByteArray("GET") << "/health" << 503 << 0;
    // The fields left out are accepted as missing; with no status given the route itself answers,
    // only later.
    QTest::newRow("delay only") << QByteArray(R"({"path":"/health","delayMs":100})") << QByteArray("GET") << "/health"
                                << 200 << 100;
    QTest::newRow("delayed status") << QByteArray(R"({"path":"/health","status":500,"delayMs":100})")
                                    << QByteArray("GET") << "/health" << 500 << 100;
    // Several: the client resends a dropped request by itself.
    QTest::newRow("drop") << QByteArray(R"({"path":"/probe/echo","count":3,"drop":true})") << QByteArray("POST") << "/probe/echo"
                          << 0 << 0;
    // The route does its work; the caller never hears of it.
    QTest::newRow("lost answer") << QByteArray(R"({"path":"/probe/echo","count":3,"loseAnswer":true})") << QByteArray("POST")
                                 << "/probe/echo" << 0 << 0;
}

void TestDevServer::controlArms()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, minElapsedMs);

    const Answer armed = fetch(*_nam, "POST", url(QStringLiteral("/__control/faults")), fault);
    QCOMPARE(armed.status, 200);

    // send() gives a request with a body a JSON content type, so a GET is sent with none.
    const QByteArray body = method == "POST" ? QByteArrayLiteral("{}") : QByteArray();
    QElapsedTimer clock;
    clock.start();
    const Answer answer = fetch(*_nam, method, url(path), body);
    QVERIFY(answer.finished);
    QVERIFY(clock.elapsed() >= minElapsedMs);
    QCOMPARE(answer.status, status);
    if (status == 0)
        QVERIFY(answer.error != QNetworkReply::NoError);

    // The drop rows arm three faults and the client may have used fewer, so the rest are cleared
    // before the check that the route works again.
    QCOMPARE(fetch(*_nam, "DELETE", url(QStringLiteral("/__control/faults"))).status, 200);
    QCOMPARE(fetch(*_nam, method, url(path), body).status, 200);
}

void TestDevServer::controlClears()
{
    const Answer armed = fetch(*_nam, "POST", url(QStringLiteral("/__control/faults")),
                               QByteArrayLiteral(R"({"path":"/health","count":3,"status":503})"));
    QCOMPARE(armed.status, 200);
    // Uses one of the three faults, so the DELETE that follows has two left to discard; without it
    // the next request would be 503 again.
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/health"))).status, 503);

    QCOMPARE(fetch(*_nam, "DELETE", url(QStringLiteral("/__control/faults"))).status, 200);
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/health"))).status, 200);
}

void TestDevServer::controlRejects_data()
{
    QTest::addColumn<QByteArray>("fault");

    QTest::newRow("not JSON") << QByteArray("nope");
    // The object inside the array would be valid alone; it is refused because the top level has to
    // be an object.
    QTest::newRow("array") << QByteArray(R"([{"path":"/health","status":503}])");
    QTest::newRow("no path") << QByteArray(R"({"status":503})");
    QTest::newRow("relative path") << QByteArray(R"({"path":"health","status":503})");
    QTest::newRow("zero count") << QByteArray(R"({"path":"/health","count":0,"status":503})");
    // Must not be cut down to 1: a count has to be a whole number.
    QTest::newRow("fractional count") << QByteArray(R"({"path":"/health","count":1.5,"status":503})");
    QTest::newRow("count as text") << QByteArray(R"({"path":"/health","count":"2","status":503})");
    // This row and the next lie outside the range of 100 to 599, one below and one above.
    QTest::newRow("status below 100") << QByteArray(R"({"path":"/health","status":42})");
    QTest::newRow("status above 599") << QByteArray(R"({"path":"/health","status":600})");
    QTest::newRow("negative delay") << QByteArray(R"({"path":"/health","delayMs":-1})");
    QTest::newRow("drop as text") << QByteArray(R"({"path":"/health","drop":"yes"})");
    // A dropped connection carries no status, so the two contradict each other. The same holds for
    // a lost answer, and for a lost answer combined with a drop.
    QTest::newRow("drop with status") << QByteArray(R"({"path":"/health","drop":true,"status":503})");
    QTest::newRow("lost answer as text") << QByteArray(R"({"path":"/health","loseAnswer":"yes"})");
    QTest::newRow("lost answer with status") << QByteArray(R"({"path":"/health","loseAnswer":true,"status":503})");
    QTest::newRow("lost answer and drop") << QByteArray(R"({"path":"/health","loseAnswer":true,"drop":true})");
    // With neither a status, a delay, a drop nor a lost answer the fault would have no effect, so
    // it is refused as a mistake by the caller.
    QTest::newRow("changes nothing") << QByteArray(R"({"path":"/health"})");
    // A fault on the control path could block the very request that clears faults.
    QTest::newRow("control route") << QByteArray(R"({"path":"/__control/faults","status":503})");
}

void TestDevServer::controlRejects()
{
    QFETCH(QByteArray, fault);

    const Answer answer = fetch(*_nam, "POST", url(QStringLiteral("/__control/faults")), fault);
    QCOMPARE(answer.status, 400);
    QVERIFY(!answer.json().value(QStringLiteral("error")).toString().isEmpty());
    // Nothing was armed.
    QCOMPARE(fetch(*_nam, "GET", url(QStringLiteral("/health"))).status, 200);
    // Clearing succeeds even when nothing is armed, so a caller can do it without knowing the
    // state.
    QCOMPARE(fetch(*_nam, "DELETE", url(QStringLiteral("/__control/faults"))).status, 200);
}

void TestDevServer::controlAbsentWithoutFlag_data()
{
    QTest::addColumn<QByteArray>("method");

    QTest::newRow("arm") << QByteArray("POST");
    QTest::newRow("clear") << QByteArray("DELETE");
}

void TestDevServer::controlAbsentWithoutFlag()
{
    QFETCH(QByteArray, method);

    // The fixture's server has the control routes, so this test starts its own without them. Port
    // 0 lets the system choose a free port, and ":memory:" keeps the SQLite data out of any file.
    DevServer server(DevServerOptions{.port = 0, .databasePath = QStringLiteral(":memory:"), .enableControl = false});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    const Answer answer = fetch(*_nam, method, urlFor(server.baseUrl(), QStringLiteral("/__control/faults")),
                                QByteArrayLiteral(R"({"path":"/health","status":503})"));
    // The path answers like any unknown one, for arming and for clearing alike.
    QCOMPARE(answer.status, 404);
    // The body above would have armed a fault on this path, so 200 shows that it had no effect.
    QCOMPARE(fetch(*_nam, "GET", urlFor(server.baseUrl(), QStringLiteral("/health"))).status, 200);
}

void TestDevServer::bearer_data()
{
    QTest::addColumn<QByteArray>("authorization"); // "<token>" stands for an issued token; empty: no header
    QTest::addColumn<int>("status");

    QTest::newRow("issued token") << QByteArray("Bearer <token>") << 200;
    // The scheme is matched without regard to case, while the token itself is not, as the row with
    // the upper-case token shows.
    QTest::newRow("scheme in lower case") << QByteArray("bearer <token>") << 200;
    QTest::newRow("no header") << QByteArray() << 401;
    QTest::newRow("unknown token") << QByteArray("Bearer not-issued") << 401;
    // The whole rest of the header has to be an issued token; one that merely begins with it is
    // refused.
    QTest::newRow("token with a tail") << QByteArray("Bearer <token>x") << 401;
    QTest::newRow("token in other case") << QByteArray("Bearer <TOKEN>") << 401;
    QTest::newRow("other scheme") << QByteArray("Basic <token>") << 401;
    QTest::newRow("scheme only") << QByteArray("Bearer") << 401;
    QTest::newRow("scheme and space") << QByteArray("Bearer ") << 401;
    QTest::newRow("token without scheme") << QByteArray("<token>") << 401;
}

void TestDevServer::bearer()
{
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);

    const QByteArray token = _fixture->server().tokens().issue().toLatin1();
    // If the token had no lower-case letter, the row with the upper-case token would send a valid
    // one and expect a refusal.
    QVERIFY(token.toUpper() != token);
    // The replacement is case-sensitive, so the two placeholders stay apart and each row changes
    // only its own.
    authorization.replace("<token>", token).replace("<TOKEN>", token.toUpper());
    HttpHeaders headers;
    // Leaves the header out entirely for an empty row instead of sending it with an empty value.
    if (!authorization.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), authorization});

    const Answer answer = fetch(*_nam, "GET", url(QStringLiteral("/probe/private")), {}, headers);
    QCOMPARE(answer.status, status);
    if (status == 401) {
        // A refusal names the scheme to use in its challenge header and gives a reason in the
        // body.
        QCOMPARE(answer.wwwAuthenticate, QByteArray("Bearer"));
        QVERIFY(!answer.json().value(QStringLiteral("error")).toString().isEmpty());
    } else {
        QCOMPARE(answer.json().value(QStringLiteral("route")).toString(), QStringLiteral("private"));
    }
}

void TestDevServer::tokensBelongToTheirServer()
{
    DevServerFixture other;
    QVERIFY2(other.isRunning(), qPrintable(other.errorString()));
    // The foreign server gets the same routes, so the token is refused only because another server
    // issued it.
    addProbeRoutes(other.server());
    const QByteArray foreign = "Bearer " + other.server().tokens().issue().toLatin1();

    const Answer answer = fetch(*_nam, "GET", url(QStringLiteral("/probe/private")), {},
                                {{QByteArrayLiteral("Authorization"), foreign}});
    QCOMPARE(answer.status, 401);
}

void TestDevServer::tokenOutlivesRestart_data()
{
    addRouteFamilies();
}

// Every start of the stand-in on the same file must accept the tokens the
// previous one handed out; otherwise a restarted app sees 401 everywhere.
void TestDevServer::tokenOutlivesRestart()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both servers use these options. The file outlives the first server, and port 0 may give each
    // of them a different port.
    const DevServerOptions options{.port = 0, .databasePath = dir.filePath(QStringLiteral("state.sqlite"))};
    QString token;
    {
        // Lives in its own scope, so it is destroyed and has let go of the file before the second
        // server opens it.
        DevServer first(options);
        QVERIFY2(first.start(), qPrintable(first.errorString()));
        token = first.tokens().issue(kSeedAccount);
        // Checks the token before the restart too, so a later failure points to the restart and
        // not to the request.
        QCOMPARE(fetch(*_nam, method, urlFor(first.baseUrl(), path), body, bearerHeader(token)).status, status);
    }
    DevServer second(options);
    QVERIFY2(second.start(), qPrintable(second.errorString()));
    // The address is taken from the second server, since its port need not be the one the first
    // had.
    const Answer answer = fetch(*_nam, method, urlFor(second.baseUrl(), path), body, bearerHeader(token));
    QCOMPARE(answer.status, status);
    QVERIFY(answer.wwwAuthenticate.isEmpty());
}

void TestDevServer::expiredTokenRefused_data()
{
    addRouteFamilies();
}

void TestDevServer::expiredTokenRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    // Shared with the clock function given to the server, so a change made here moves the server's
    // time, and the value lives as long as either side needs it.
    auto shiftSecs = std::make_shared<qint64>(0);
    // Fixed once, so the server's time stands still except when the test moves it, and the limit
    // can be checked to the second without waiting.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    DevServer server(DevServerOptions{.port = 0,
                                      .databasePath = QStringLiteral(":memory:"),
                                      .googleTokenLifetimeSec = 3600,
                                      .clock = [start, shiftSecs] { return start.addSecs(*shiftSecs); }});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString token = server.tokens().issue(kSeedAccount);
    const QUrl target = urlFor(server.baseUrl(), path);

    *shiftSecs = 3599;
    // One second before the lifetime of 3600 ends the token still has to work.
    QCOMPARE(fetch(*_nam, method, target, body, bearerHeader(token)).status, status);
    *shiftSecs = 3600;
    // At exactly 3600 seconds it is refused: a token is valid while less than its lifetime has
    // passed, and the end itself no longer counts.
    const Answer expired = fetch(*_nam, method, target, body, bearerHeader(token));
    QCOMPARE(expired.status, 401);
    QCOMPARE(expired.wwwAuthenticate, QByteArray("Bearer"));
    // A fresh token works again: the refusal was about the expiry only.
    QCOMPARE(fetch(*_nam, method, target, body, bearerHeader(server.tokens().issue(kSeedAccount))).status, status);
}

void TestDevServer::restartKeepsSyncedState()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const DevServerOptions options{.port = 0, .databasePath = dir.filePath(QStringLiteral("state.sqlite"))};
    const QByteArray state = QByteArrayLiteral(R"({"pages":[{"id":"1","title":"Page 1","text":"kept"}],"tasks":[],"settings":{"locale":"en"}})");
    QString token;
    {
        DevServer first(options);
        QVERIFY2(first.start(), qPrintable(first.errorString()));
        token = first.tokens().issue(kSeedAccount);
        QCOMPARE(fetch(*_nam, "POST", urlFor(first.baseUrl(), QStringLiteral("/api/sync/push")), state, bearerHeader(token)).status,
                 200);
    }
    DevServer second(options);
    QVERIFY2(second.start(), qPrintable(second.errorString()));
    const Answer pulled =
        fetch(*_nam, "GET", urlFor(second.baseUrl(), QStringLiteral("/api/sync/pull?since=0")), {}, bearerHeader(token));
    QCOMPARE(pulled.status, 200);
    // A single push was made, so the version is 1; the restart must neither reset nor raise it.
    QCOMPARE(pulled.json().value(QStringLiteral("version")).toInt(), 1);
    // A part missing from this chain yields an empty value, so the comparison fails cleanly if the
    // page was not kept.
    QCOMPARE(pulled.json().value(QStringLiteral("pages")).toArray().first().toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("kept"));
}

void TestDevServer::storeFileIsOwnerOnly_data()
{
    QTest::addColumn<bool>("existing"); // a file an older build left with the usual bits

    QTest::newRow("new file") << false;
    QTest::newRow("existing file") << true;
}

void TestDevServer::storeFileIsOwnerOnly()
{
    QFETCH(bool, existing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.sqlite"));
    if (existing) {
        {
            // Creates a real store with the current schema and closes it at the end of the scope,
            // before the permissions are changed.
            DevStore older;
            QVERIFY(older.open(path));
            QVERIFY(older.migrate(DevStore::migrations()));
        }
        // Owner read and write plus read for group and others, that is 0644, which start() has to
        // narrow to 0600.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    DevServer server(DevServerOptions{.port = 0, .databasePath = path});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Something is written, so the file and its journal exist.
    server.tokens().issue(kSeedAccount);
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits and leaves the permissions. 0600 is expected in both
    // rows, so an existing file is tightened as well and not just a new one.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestDevServer::requestLimits_data()
{
    QTest::addColumn<QList<QByteArray>>("sends"); // sent one after the other, each after the answer to the one before
    QTest::addColumn<QList<int>>("statuses");     // the answer to each
    QTest::addColumn<bool>("closed");             // the server ends the connection after the last

    // One byte past the limit, the smallest length that has to be refused.
    const QByteArray over = QByteArray::number(kMaxRequestBodyBytes + 1);
    // Left without its closing blank line, so each row can add its own headers and end the head
    // itself.
    const QByteArray head = QByteArrayLiteral("POST /probe/size HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    const QByteArray small = head + "Content-Length: 5\r\n\r\nhello";
    using Sends = QList<QByteArray>;
    // The body is never sent, so the 413 has to come from the announced length alone; a server
    // waiting for the body would never answer.
    QTest::newRow("over the cap, body never sent") << Sends{head + "Content-Length: " + over + "\r\n\r\n"}
                                                   << QList<int>{413} << true;
    // Header names are not case-sensitive, so this spelling must not slip past the limit.
    QTest::newRow("length in other case") << Sends{head + "content-LENGTH: " + over + "\r\n\r\n"} << QList<int>{413}
                                          << true;
    QTest::newRow("over the cap with a body under way")
        << Sends{head + "Content-Length: " + over + "\r\n\r\n" + QByteArray(100'000, 'x')} << QList<int>{413} << true;
    // A chunked body does not announce its total length, so there is nothing to hold against the
    // limit and the answer is 411.
    QTest::newRow("chunked") << Sends{head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}
                             << QList<int>{411} << true;
    // Must not be read as 12, which is what a parser that stops at the first non-digit would make
    // of it.
    QTest::newRow("unreadable length") << Sends{head + "Content-Length: 12x\r\n\r\n"} << QList<int>{400} << true;
    // The five bytes sent would fit the first length, but with two different lengths the end of
    // the body is ambiguous, so the request is refused.
    QTest::newRow("two lengths") << Sends{head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello"}
                                 << QList<int>{400} << true;
    // The blank line that ends a head never comes, and the filler alone is ten bytes over the
    // limit.
    QTest::newRow("endless head") << Sends{head + "X-Filler: " + QByteArray(kMaxRequestHeadBytes + 10, 'a')}
                                  << QList<int>{431} << true;
    QTest::newRow("small body") << Sends{small} << QList<int>{200} << false;
    // The first body looks like a head announcing a huge body: it is body.
    const QByteArray decoy = "\r\n\r\nPOST / HTTP/1.1\r\nContent-Length: " + over + "\r\n\r\n";
    // A server that looked for a head after every blank line would find the announced size in the
    // decoy and answer 413. The small request that follows shows that the next head is found
    // exactly where the body ends.
    QTest::newRow("body that looks like a head, then a small request")
        << Sends{head + "Content-Length: " + QByteArray::number(decoy.size()) + "\r\n\r\n" + decoy, small}
        << QList<int>{200, 200} << false;
    // The limit has to apply to each request, not just to the first on a connection.
    QTest::newRow("small, then over the cap on the same connection")
        << Sends{small, head + "Content-Length: " + over + "\r\n\r\n"} << QList<int>{200, 413} << true;
}

void TestDevServer::requestLimits()
{
    QFETCH(QList<QByteArray>, sends);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, closed);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _fixture->baseUrl().port());
    QVERIFY(socket.waitForConnected(kWaitMs));
    QByteArray answer;
    // Reading empties the socket, so the bytes are gathered in answer and the statuses counted
    // afresh over all of them on each call.
    const auto answers = [&] {
        answer += socket.readAll();
        return rawStatuses(answer);
    };
    for (qsizetype i = 0; i < sends.size(); ++i) {
        // Small requests go in pieces, so a head or a body split across
        // reads must be seen whole.
        const QByteArray &send = sends.at(i);
        // The small request is 70 bytes long and so goes out in ten pieces of 7. The cut after
        // byte 63 falls in the middle of the blank line, so the end of the head is spread over two
        // pieces. Large ones take 4096 at a time to keep the test quick.
        const qsizetype piece = send.size() < 1000 ? 7 : 4096;
        // The server may refuse and close while the body is still being sent; the rest is then
        // left unsent.
        for (qsizetype at = 0; at < send.size() && socket.state() == QAbstractSocket::ConnectedState; at += piece) {
            socket.write(send.mid(at, piece));
            socket.flush();
            // Gives the server a turn between the pieces, so that it can read them one by one
            // instead of all together.
            QTest::qWait(0);
        }
        // Waits for the answer to this request before the next is sent, so there is one more
        // answer in total after each round.
        QTRY_COMPARE_WITH_TIMEOUT(answers().size(), i + 1, kWaitMs);
    }
    QCOMPARE(answers(), statuses);
    if (closed) {
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kWaitMs);
        QVERIFY(answer.contains("\"error\""));
    } else {
        // The open rows each contain the small request, whose five-byte body must have been read
        // completely, and the connection must still be usable afterwards.
        QVERIFY(answer.contains("{\"size\":5}"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }
}

void TestDevServer::storeAppliesOnlyNewSteps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.sqlite"));
    // Without IF NOT EXISTS: running a step twice fails.
    const QStringList first{QStringLiteral("CREATE TABLE a (x INTEGER)")};
    const QStringList second{QStringLiteral("CREATE TABLE b (y TEXT)"), QStringLiteral("INSERT INTO b VALUES ('kept')")};
    const QStringList third{QStringLiteral("CREATE TABLE c (z INTEGER)")};

    {
        DevStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QVERIFY2(store.migrate({first, second}), qPrintable(store.errorString()));
        // The version counts the applied steps: two steps give 2, although they hold three
        // statements.
        QCOMPARE(store.schemaVersion(), 2);
    }
    DevStore store;
    QVERIFY2(store.open(path), qPrintable(store.errorString()));
    // Read before any migration in this store, so the number comes from the file.
    QCOMPARE(store.schemaVersion(), 2);
    // The full list is passed again, as on every start. Only the third step may run, since
    // repeating the first would fail on its existing table.
    QVERIFY2(store.migrate({first, second, third}), qPrintable(store.errorString()));
    QCOMPARE(store.schemaVersion(), 3);

    QSqlQuery query(store.database());
    QVERIFY(query.exec(QStringLiteral("SELECT y FROM b")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("kept"));
    // Exactly one row means that the insert in the second step was not run again.
    QVERIFY(!query.next());
    QVERIFY(query.exec(QStringLiteral("SELECT z FROM c")));
}

void TestDevServer::storeRollsBackAFailedStep()
{
    DevStore store;
    QVERIFY2(store.open(QStringLiteral(":memory:")), qPrintable(store.errorString()));
    const QStringList good{QStringLiteral("CREATE TABLE a (x INTEGER)")};
    const QStringList bad{QStringLiteral("CREATE TABLE b (y INTEGER)"), QStringLiteral("THIS IS NOT SQL")};

    // The second step fails at its second statement, after its first one has already created a
    // table.
    QVERIFY(!store.migrate({good, bad}));
    QVERIFY(!store.errorString().isEmpty());
    // The steps stand or fall one by one: the good one remains and counts, while the table created
    // by the failed one is gone again, as the last query shows.
    QCOMPARE(store.schemaVersion(), 1);
    QSqlQuery query(store.database());
    QVERIFY(query.exec(QStringLiteral("SELECT x FROM a")));
    QVERIFY(!query.exec(QStringLiteral("SELECT y FROM b")));
}

void TestDevServer::storesAreIndependent()
{
    // Held by pointer so that it can be destroyed while the second store is still in use.
    auto first = std::make_unique<DevStore>();
    DevStore second;
    QVERIFY(first->open(QStringLiteral(":memory:")));
    QVERIFY(second.open(QStringLiteral(":memory:")));
    QVERIFY(first->migrate({{QStringLiteral("CREATE TABLE only_first (x INTEGER)")}}));

    // Qt registers SQL connections by name for the whole process, so two stores must not share a
    // name; otherwise the first one's table and version would show up here.
    QCOMPARE(second.schemaVersion(), 0);
    QSqlQuery query(second.database());
    QVERIFY(!query.exec(QStringLiteral("SELECT x FROM only_first")));

    // Closing one store must leave the connection of the other working.
    first.reset();
    QVERIFY(second.migrate({{QStringLiteral("CREATE TABLE only_second (x INTEGER)")}}));
    QCOMPARE(second.schemaVersion(), 1);
}

void TestDevServer::startFailsOnUnopenableDatabase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SQLite creates a missing file but not a missing directory, so opening this path fails.
    DevServer server(DevServerOptions{.port = 0, .databasePath = dir.filePath(QStringLiteral("missing/state.sqlite"))});
    QVERIFY(!server.start());
    QVERIFY(!server.errorString().isEmpty());
    // A server that failed to start has no address, so an empty URL is the sign that it is not
    // listening.
    QVERIFY(server.baseUrl().isEmpty());
}

void TestDevServer::executable_data()
{
    QTest::addColumn<bool>("control");

    QTest::newRow("plain") << false;
    QTest::newRow("with control") << true;
}

// Starts the program as a user would and learns its port from the line it prints and from the port
// file, which must agree. Blocking waits are fine here, since this server runs in another process.
void TestDevServer::executable()
{
    QFETCH(bool, control);

    const QString program = TestPaths::binaryDir() + QStringLiteral("/devserver/zarvo-devserver");
    if (!QFile::exists(program))
        QSKIP("zarvo-devserver is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString portFile = dir.filePath(QStringLiteral("port"));
    // With port 0 the system picks the port, so the caller can only learn it from the output or
    // from the port file.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                          dir.filePath(QStringLiteral("state.sqlite")), QStringLiteral("--port-file"), portFile};
    if (control)
        arguments.append(QStringLiteral("--enable-control"));

    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForStarted(kWaitMs));
    QByteArray out;
    const QDeadlineTimer deadline(kWaitMs);
    // The line may arrive in pieces, so output is gathered until a newline. The loop also ends at
    // the deadline, or when the process exits and nothing more can come.
    while (!out.contains('\n') && !deadline.hasExpired() && process.waitForReadyRead(int(deadline.remainingTime())))
        out += process.readAllStandardOutput();

    // Anchored at the start, so nothing may be printed ahead of this line. The first capture is
    // the whole address and the second only the port.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^zarvo-devserver listening on (http://127\\.0\\.0\\.1:(\\d+))\n"))
            .match(QString::fromUtf8(out));
    QVERIFY2(match.hasMatch(), out.constData());
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().trimmed(), match.captured(2).toLatin1());

    const QUrl base(match.captured(1));
    QCOMPARE(fetch(*_nam, "GET", urlFor(base, QStringLiteral("/health"))).status, 200);
    const Answer armed = fetch(*_nam, "POST", urlFor(base, QStringLiteral("/__control/faults")),
                               QByteArrayLiteral(R"({"path":"/health","status":503})"));
    QCOMPARE(armed.status, control ? 200 : 404);
    // With the flag the fault just armed applies here; without it the control route was missing,
    // nothing was armed and the answer is normal.
    QCOMPARE(fetch(*_nam, "GET", urlFor(base, QStringLiteral("/health"))).status, control ? 503 : 200);

    process.terminate();
    // Asks the program to end first and kills it only if it has not done so in time, so that no
    // process outlives the test.
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
}

void TestDevServer::executableRejectsBadPort()
{
    const QString program = TestPaths::binaryDir() + QStringLiteral("/devserver/zarvo-devserver");
    if (!QFile::exists(program))
        QSKIP("zarvo-devserver is not built");
    QProcess process;
    // Ports end at 65535, so 70000 has to be refused and not wrapped into some valid number.
    process.start(program, {QStringLiteral("--port"), QStringLiteral("70000")});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The refusal must not look like a start: a caller waiting for the listening line on standard
    // output gets nothing.
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// Uses a QCoreApplication, which supplies the event loop that the network code needs without
// requiring a display.
QTEST_GUILESS_MAIN(TestDevServer)
#include "test_devserver.moc"
