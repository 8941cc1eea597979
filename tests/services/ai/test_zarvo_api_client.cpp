/*
 * Runs the AI back-end client against a local development server whose model replies are scripted.
 * A test queues replies under an endpoint tag, lets the client post to the proxy, then checks both
 * what came back and what the server recorded. Failures arrive as exceptions inside coroutines, so
 * a small wrapper turns them into plain values that a blocking helper can return. Server and
 * client are rebuilt around each test, so scripts, recorded requests and tokens do not carry over.
 * Token renewal, time limits and the exact bytes of request bodies are covered as well.
 */
#include "ai_replies.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "services/ai/zarvo_api_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace {

// Faults are injected by path, so this must equal the path the client posts to, or the fault tests
// would meet an ordinary reply.
const QString kProxyPath = QStringLiteral("/api/ai/gemini-proxy");
// The same tag goes out as the request's endpoint and selects the scripted reply and the recorded
// requests, so one constant serves all three.
const QString kTag = QStringLiteral("gemini-service.chat");

// The smallest body used here: contents holding one entry, whose parts hold one text. It is
// rebuilt on each call, so a test can compare what was sent with a fresh copy.
QJsonObject payload()
{
    QJsonObject part;
    part.insert(QStringLiteral("text"), QStringLiteral("hello"));
    QJsonObject content;
    content.insert(QStringLiteral("parts"), QJsonArray{part});
    QJsonObject body;
    body.insert(QStringLiteral("contents"), QJsonArray{content});
    return body;
}

// The outcome of one proxy call: the object, or the exception's fields.
struct Outcome
{
    // After a finished call exactly one of the two fields is set. Tests check error first, because
    // reading an empty reply through * is undefined.
    std::optional<QJsonObject> reply;
    std::optional<ZarvoApiException> error;
};

// QCoro::waitFor does not pass a coroutine's exception on; this does.
QCoro::Task<Outcome> capture(QCoro::Task<QJsonObject> task)
{
    Outcome out;
    try {
        out.reply = co_await std::move(task);
    } catch (const ZarvoApiException &e) {
        // Copied by value, since the exception object ends with this handler while the outcome
        // travels on to the test. Other exception types are not caught here.
        out.error = e;
    }
    co_return out;
}

Outcome call(ZarvoApiClient &client, int timeoutMs = 10'000, const QStringList &models = {})
{
    // Blocks the test but keeps the event loop turning, which the network reply and the timeout
    // need. The ten second default is far above a local answer, so only tests that pass a shorter
    // limit aim at a timeout.
    return QCoro::waitFor(capture(client.postGeminiProxy(kTag, payload(), timeoutMs, models)));
}

} // namespace

// Each private slot is a test, apart from init and cleanup, which Qt Test runs around every test
// and every data row. A slot ending in _data fills the rows for the slot of the same name.
class TestZarvoApiClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServerFixture> _fixture;
    std::unique_ptr<ZarvoApiClient> _client;

    // The reference belongs to the current fixture's server, so it must not be kept beyond
    // cleanup.
    AiStandIn &ai() { return aiStandIn(_fixture->server()); }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test body, so tests can use both pointers without
    // testing them for null.
    void init()
    {
        _fixture = std::make_unique<DevServerFixture>();
        QVERIFY2(_fixture->isRunning(), qPrintable(_fixture->errorString()));
        _client = std::make_unique<ZarvoApiClient>(_fixture->baseUrl());
    }

    void cleanup()
    {
        // The client goes first, while the server it talks to still exists.
        _client.reset();
        _fixture.reset();
    }

    void successReturnsTheModelObjectUnchanged()
    {
        const QJsonObject reply = modelReply(QStringLiteral("hi"));
        ai().script().push(kTag, reply);
        const Outcome out = call(*_client);
        QVERIFY(!out.error);
        // The whole object is compared, so a field that the client added, dropped or unwrapped
        // would fail the test.
        QCOMPARE(*out.reply, reply);
    }

    void requestBodyKeepsItsKeyOrderAndLeavesOutAnEmptyModelList_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QByteArray>("tail");
        // The tail ends right after the endpoint, so an empty list must leave the models key out
        // altogether; sending "models":[] would fail this row.
        QTest::newRow("no models") << QStringList{} << QByteArray(R"(,"endpoint":"gemini-service.chat"})");
        QTest::newRow("two models") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                    << QByteArray(R"(,"endpoint":"gemini-service.chat","models":["a","b"]})");
    }

    void requestBodyKeepsItsKeyOrderAndLeavesOutAnEmptyModelList()
    {
        QFETCH(QStringList, models);
        QFETCH(QByteArray, tail);
        ai().script().push(kTag, modelReply(QStringLiteral("x")));
        QVERIFY(!call(*_client, 10'000, models).error);
        const QList<RecordedAiRequest> sent = ai().requestsFor(kTag);
        // Checked before sent[0] is read; a failed check returns from the test and so avoids an
        // out of range index.
        QCOMPARE(sent.size(), 1);
        // Order has to be read from the raw bytes: QJsonObject sorts its keys, so the parsed body
        // would show endpoint before payload whatever was sent.
        QVERIFY2(sent[0].rawBody.startsWith(R"({"payload":{)"), sent[0].rawBody.constData());
        QVERIFY2(sent[0].rawBody.endsWith(tail), sent[0].rawBody.constData());
        QCOMPARE(sent[0].body.value(QStringLiteral("payload")).toObject(), payload());
    }

    void tokenGoesOutAsBearerAndAnEmptyTokenIsNone()
    {
        const QString token = _fixture->server().tokens().issue();
        _client->setAccessToken(token);
        QVERIFY(_client->hasAccessToken());
        ai().script().push(kTag, modelReply(QStringLiteral("x")));
        QVERIFY(!call(*_client).error);
        QCOMPARE(ai().requests().last().authorization, "Bearer " + token.toUtf8());

        // An empty string must clear the token, not store an empty one: accessToken() becomes an
        // empty optional and the next request carries no Authorization value.
        _client->setAccessToken(QString());
        QVERIFY(!_client->hasAccessToken());
        QVERIFY(!_client->accessToken());
        ai().script().push(kTag, modelReply(QStringLiteral("y")));
        QVERIFY(!call(*_client).error);
        QVERIFY(ai().requests().last().authorization.isEmpty());
    }

    void errorsBecomeExceptions_data()
    {
        // Scripted objects with status and body set the HTTP answer itself, while the plain list
        // below is delivered as the body of a 200.
        QTest::addColumn<QJsonValue>("scripted"); // null: nothing scripted
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasBody");

        QTest::newRow("500 with an error text")
            << QJsonValue(QJsonDocument::fromJson(R"({"status":500,"body":{"error":"quota"}})").object()) << 500
            << QStringLiteral("quota") << true;
        // With no usable error text the message falls back to "gemini-proxy " plus the status,
        // here "gemini-proxy 500", and the raw body is still kept.
        QTest::newRow("500 with a body that is not JSON")
            << QJsonValue(QJsonDocument::fromJson(R"({"status":500,"body":"<html>oops</html>"})").object()) << 500
            << QStringLiteral("gemini-proxy 500") << true;
        QTest::newRow("429 whose error is not text")
            << QJsonValue(QJsonDocument::fromJson(R"({"status":429,"body":{"error":{"code":7}}})").object()) << 429
            << QStringLiteral("gemini-proxy 429") << true;
        // A success status is not enough: the reply must be a JSON object. This error keeps status
        // 200 but carries no body.
        QTest::newRow("200 with a JSON list") << QJsonValue(QJsonArray{1, 2}) << 200
                                              << QStringLiteral("Unexpected response shape") << false;
        QTest::newRow("nothing scripted: the stand-in's 503")
            << QJsonValue() << 503
            << QStringLiteral("no model here: the stand-in has no scripted reply for \"gemini-service.chat\" (start it "
                              "with --reply-script)")
            << true;
    }

    void errorsBecomeExceptions()
    {
        QFETCH(QJsonValue, scripted);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, hasBody);
        if (!scripted.isNull())
            ai().script().push(kTag, scripted);
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        QCOMPARE(out.error->statusCode(), status);
        QCOMPARE(out.error->message(), message);
        QCOMPARE(out.error->body().has_value(), hasBody);
        // what() is built from status and message, so the first row gives "ZarvoApiException(500):
        // quota".
        QCOMPARE(QString::fromUtf8(out.error->what()),
                 QStringLiteral("ZarvoApiException(") + QString::number(status) + QStringLiteral("): ") + message);
    }

    void errorBodyIsTheReplyText()
    {
        ai().script().push(kTag, QJsonDocument::fromJson(R"({"status":500,"body":{"error":"quota"}})").object());
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        // Parsed before comparing, so the test does not depend on how the server spaces its JSON.
        QCOMPARE(QJsonDocument::fromJson(out.error->body()->toUtf8()).object().value(QStringLiteral("error")).toString(),
                 QStringLiteral("quota"));
    }

    void okBodyThatIsNotJsonIsAnErrorWithoutStatus()
    {
        ai().script().pushRaw(kTag, 200, "not json", "text/plain");
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        // Status 0 marks a failure that has no HTTP error status to report, even though the server
        // answered 200 here.
        QCOMPARE(out.error->statusCode(), 0);
        QVERIFY2(out.error->message().startsWith(QStringLiteral("Gemini proxy error: ")),
                 qPrintable(out.error->message()));
    }

    void slowReplyIsATimeout()
    {
        // The answer is held for 3000 ms while the call below allows 300 ms, so the client's limit
        // ends the wait long before the reply.
        _fixture->injectFault(kProxyPath, 1, 0, 3000);
        ai().script().push(kTag, modelReply(QStringLiteral("late")));
        const Outcome out = call(*_client, 300);
        QVERIFY(out.error);
        // The client sets this 408 itself, as no answer had arrived; that is also why there is no
        // body.
        QCOMPARE(out.error->statusCode(), 408);
        QCOMPARE(out.error->message(), QStringLiteral("Gemini proxy timeout"));
        QVERIFY(!out.error->body());
    }

    void droppedConnectionIsAnErrorWithoutStatus()
    {
        _fixture->injectFault(kProxyPath, 3, 0, 0, true);
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        // A lost connection looks like an unreadable 200 reply: status 0 and the same message
        // prefix. Code that tells them apart cannot rely on the status.
        QCOMPARE(out.error->statusCode(), 0);
        QVERIFY2(out.error->message().startsWith(QStringLiteral("Gemini proxy error: ")),
                 qPrintable(out.error->message()));
    }

    void unauthorisedWithoutRefresherIsRaisedAtOnce()
    {
        _client->setAccessToken(QStringLiteral("expired"));
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        QCOMPARE(out.error->statusCode(), 401);
        // Refused requests are recorded too, so a count of one proves there was no second attempt.
        QCOMPARE(ai().requests().size(), 1);
    }

    void unauthorisedRenewsTheTokenOnceAndRetries()
    {
        const QString fresh = _fixture->server().tokens().issue();
        int refreshes = 0;
        _client->setAccessToken(QStringLiteral("expired"));
        // The lambda captures locals by reference and the client keeps it after this call, so the
        // client must not renew again once the test function has returned.
        _client->setTokenRefresher([&]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            co_return fresh;
        });
        const QJsonObject reply = modelReply(QStringLiteral("after renewal"));
        // One reply is enough for two attempts: the 401 is given before the script is consulted,
        // so the retry finds the reply still queued.
        ai().script().push(kTag, reply);
        const Outcome out = call(*_client);
        QVERIFY(!out.error);
        QCOMPARE(*out.reply, reply);
        QCOMPARE(refreshes, 1);
        // The renewed token must be stored in the client, not just used for the retry, or the next
        // call would start with the expired one.
        QCOMPARE(_client->accessToken(), std::optional<QString>(fresh));
        QCOMPARE(ai().requests().last().authorization, "Bearer " + fresh.toUtf8());
    }

    void overlappingUnauthorisedCallsRenewOnce()
    {
        const QString fresh = _fixture->server().tokens().issue();
        int refreshes = 0;
        _client->setAccessToken(QStringLiteral("expired"));
        // A renewal that takes time, as a real one does: it ends only after
        // both calls have reached the server with the expired token.
        _client->setTokenRefresher([&]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            // Waits until both refused requests are recorded, so the second call's 401 falls
            // within the renewal. Awaiting the timer hands control back to the event loop; a plain
            // loop would stop the second request from ever arriving.
            while (ai().requestsFor(kTag).size() < 2) {
                QTimer tick;
                tick.start(10);
                co_await tick;
            }
            // The extra 300 ms gives the second call time to receive its 401 and join the renewal
            // already under way.
            QTimer slow;
            slow.start(300);
            co_await slow;
            co_return fresh;
        });
        ai().script().push(kTag, modelReply(QStringLiteral("one")));
        ai().script().push(kTag, modelReply(QStringLiteral("two")));
        Outcome first;
        Outcome second;
        bool firstDone = false;
        bool secondDone = false;
        // Works through parameters instead of captures, so the coroutine does not depend on the
        // lambda object. The referenced outcome and flag must outlive the task.
        auto track = [](QCoro::Task<Outcome> task, Outcome &out, bool &done) -> QCoro::Task<> {
            out = co_await std::move(task);
            done = true;
        };
        // QCoro tasks start running when created, so both calls are under way before either is
        // waited for.
        auto a = track(capture(_client->postGeminiProxy(kTag, payload(), 10'000)), first, firstDone);
        auto b = track(capture(_client->postGeminiProxy(kTag, payload(), 10'000)), second, secondDone);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 20'000);
        QVERIFY(!first.error);
        QVERIFY(!second.error);
        // Two refused calls must share one renewal; a count of 2 would mean that each had started
        // its own.
        QCOMPARE(refreshes, 1);
        QCOMPARE(_client->accessToken(), std::optional<QString>(fresh));
    }

    void unauthorisedIsRaisedWhenRenewalFailsOrDoesNotHelp_data()
    {
        QTest::addColumn<QString>("renewed"); // empty: the renewal fails
        QTest::addColumn<int>("attempts");
        QTest::newRow("renewal fails") << QString() << 1;
        // Two attempts: the first with "expired", the second with "also-expired". The second 401
        // is raised without another renewal, which rules out an endless loop.
        QTest::newRow("renewed token is refused too") << QStringLiteral("also-expired") << 2;
    }

    void unauthorisedIsRaisedWhenRenewalFailsOrDoesNotHelp()
    {
        QFETCH(QString, renewed);
        QFETCH(int, attempts);
        int refreshes = 0;
        _client->setAccessToken(QStringLiteral("expired"));
        _client->setTokenRefresher([&]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            if (renewed.isEmpty())
                co_return std::nullopt;
            co_return renewed;
        });
        const Outcome out = call(*_client);
        QVERIFY(out.error);
        QCOMPARE(out.error->statusCode(), 401);
        QCOMPARE(refreshes, 1);
        QCOMPARE(ai().requests().size(), attempts);
    }

    void usageReportNeedsATokenAndKeepsItsKeyOrder_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<std::optional<int>>("prompt");
        QTest::addColumn<std::optional<int>>("completion");
        QTest::addColumn<QByteArray>("expected"); // empty: nothing sent
        QTest::newRow("no token") << false << std::optional<int>(3) << std::optional<int>(4) << QByteArray();
        QTest::newRow("both counts")
            << true << std::optional<int>(3) << std::optional<int>(4)
            << QByteArray(R"({"provider":"openai","endpoint":"realtime-session","model":"gpt-realtime",)"
                          R"("promptTokens":3,"completionTokens":4,"units":1,"note":"realtime-ws session turns=2"})");
        // A missing count leaves its key out; it is not sent as null or 0.
        QTest::newRow("completion only")
            << true << std::optional<int>() << std::optional<int>(4)
            << QByteArray(R"({"provider":"openai","endpoint":"realtime-session","model":"gpt-realtime",)"
                          R"("completionTokens":4,"units":1,"note":"realtime-ws session turns=2"})");
    }

    void usageReportNeedsATokenAndKeepsItsKeyOrder()
    {
        QFETCH(bool, withToken);
        QFETCH(std::optional<int>, prompt);
        QFETCH(std::optional<int>, completion);
        QFETCH(QByteArray, expected);
        if (withToken)
            _client->setAccessToken(_fixture->server().tokens().issue());
        // The completion count comes first and the prompt count last, the reverse of their order
        // in the body: passing 4 and then 3 yields "promptTokens":3,"completionTokens":4.
        QCoro::waitFor(_client->reportUsage(completion, QStringLiteral("realtime-ws session turns=2"), prompt));
        if (expected.isEmpty()) {
            QVERIFY(ai().requests().isEmpty());
            return;
        }
        QCOMPARE(ai().requests().size(), 1);
        QCOMPARE(ai().requests()[0].path, QStringLiteral("/api/usage/report"));
        QCOMPARE(ai().requests()[0].rawBody, expected);
    }

    void usageReportIsSentWithTheToken()
    {
        const QString token = _fixture->server().tokens().issue();
        _client->setAccessToken(token);
        // Two different counts, so swapped arguments would show up in the checks below.
        QCoro::waitFor(_client->reportUsage(7, QStringLiteral("voice"), 3));
        const QList<RecordedAiRequest> &sent = ai().requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, QStringLiteral("/api/usage/report"));
        QCOMPARE(sent[0].authorization, QByteArray("Bearer " + token.toUtf8()));
        QCOMPARE(sent[0].body.value(QStringLiteral("completionTokens")).toInt(), 7);
        QCOMPARE(sent[0].body.value(QStringLiteral("promptTokens")).toInt(), 3);
        QCOMPARE(sent[0].body.value(QStringLiteral("note")).toString(), QStringLiteral("voice"));
    }

    void usageReportIgnoresFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("server error") << 500 << 0;
        // The server holds the answer far beyond the report's own limit.
        QTest::newRow("no answer in time") << 0 << 120'000;
    }

    void usageReportIgnoresFailures()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        _client->setAccessToken(_fixture->server().tokens().issue());
        // The 200 ms limit, against an answer held for 120,000 ms, has to end the call well inside
        // the 30 second wait below, so finishing proves the limit worked.
        _client->timeouts().usageReportMs = 200;
        _fixture->injectFault(QStringLiteral("/api/usage/report"), 1, status, delayMs);
        bool done = false;
        auto run = [](ZarvoApiClient &client, bool &done) -> QCoro::Task<> {
            // An exception here would skip the next line, leave done false and fail the test by
            // timeout.
            co_await client.reportUsage(1, QStringLiteral("n"), std::nullopt); // must simply return
            done = true;
        };
        auto task = run(*_client, done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30'000);
    }

    void usageReportNeedsAToken()
    {
        QCoro::waitFor(_client->reportUsage(1, QStringLiteral("n"), std::nullopt));
        QVERIFY(ai().requests().isEmpty());
    }

    void bearerGoesOnlyOverHttpsOrToThisMachine_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("plain http elsewhere") << QStringLiteral("http://example.com");
        QTest::newRow("no address") << QString();
    }

    void bearerGoesOnlyOverHttpsOrToThisMachine()
    {
        QFETCH(QString, base);
        // A client of its own, because the fixture's address is on this machine, where a bearer
        // token is allowed.
        ZarvoApiClient client{QUrl(base)};
        client.setAccessToken(QStringLiteral("secret"));
        const Outcome out = call(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->statusCode(), 0);
        // The empty address must be named as the cause; for plain http the message must mention
        // https.
        QVERIFY2(out.error->message().contains(base.isEmpty() ? QStringLiteral("no back-end address")
                                                               : QStringLiteral("https")),
                 qPrintable(out.error->message()));
    }

    void extractErrorMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("error text") << QByteArray(R"({"error":"quota"})") << std::optional<QString>(QStringLiteral("quota"));
        // Only a string under error counts; the number 5 gives an empty optional and is not turned
        // into "5".
        QTest::newRow("error not text") << QByteArray(R"({"error":5})") << std::optional<QString>();
        QTest::newRow("no error key") << QByteArray(R"({"message":"x"})") << std::optional<QString>();
        QTest::newRow("a list") << QByteArray(R"(["quota"])") << std::optional<QString>();
        QTest::newRow("not JSON") << QByteArray("quota") << std::optional<QString>();
    }

    void extractErrorMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, expected);
        // An empty optional differs from an empty string here: it tells the caller that there is
        // no text to show.
        QCOMPARE(ZarvoApiClient::_extractErrorMessage(body), expected);
    }
};

// Provides a QCoreApplication, whose event loop the network calls and timers need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestZarvoApiClient)
#include "test_zarvo_api_client.moc"
