/*
 * Runs a real CloudSyncService against a development server started in the same process and checks
 * both ends of a call: what the caller gets back and what the server recorded. A test first queues
 * a raw or JSON reply for a path, then makes the call and blocks on its coroutine, then reads the
 * result and the recorded request body. The server, the client and the refresh counter are shared
 * members, which init() makes anew before a test and cleanup() takes down after it. Sign-in is
 * played by tokens the server issues, so an invented token brings a 401.
 */
#include "ai_routes.h"
#include "cycle_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "models/task_item.h"
#include "pool_hold.h"
#include "services/sync/cloud_sync_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// The account behind the client's token and the one results are stored under must be the same, or
// a pull would not find them.
const QString kEmail = QStringLiteral("kim@example.com");
}

// QTest runs init() and cleanup() around each data row too, so a scripted reply or fault left over
// from one row cannot reach the next.
class TestBackendEndpoints : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<CloudSyncService> _client;
    // Counts calls of the onTokenRefresh hook, which tells a call that renewed its token from one
    // that gave up on the 401.
    int _refreshes = 0;

    // Looked up on each use because init() replaces the server.
    ReplyScript &script() { return aiStandIn(_server->server()).script(); }

    // Sends one fixed turn with a single task; only the selected text varies. A call that gives
    // nothing comes back as {"absent": true}, so the caller's comparison fails on an empty string
    // instead of reading an empty optional.
    QJsonObject chat(const QString &selected = QString())
    {
        TaskItem task;
        task.displayText = QStringLiteral("발표 준비");
        task.priority = TaskPriority::urgent;
        task.lineIndex = 2;
        const auto reply = QCoro::waitFor(
            _client->agentChat(QStringLiteral("User: hi"), QStringLiteral("memo"), selected, {task}, QStringLiteral("hi")));
        return reply.value_or(QJsonObject{{QStringLiteral("absent"), true}});
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY(_server->isRunning());
        _client = std::make_unique<CloudSyncService>();
        _client->setBaseUrl(_server->baseUrl());
        _client->configure(issueToken(_server->server(), kEmail));
        _refreshes = 0;
        // Hands out a token this server has just issued, so the resend after a 401 is accepted.
        _client->onTokenRefresh = [this]() -> QCoro::Task<std::optional<QString>> {
            ++_refreshes;
            co_return issueToken(_server->server(), kEmail);
        };
    }

    void cleanup()
    {
        // The client goes first, while the server it talks to is still there.
        _client.reset();
        _server.reset();
    }

    // "error" is the short cause and "response" the text for the chat. A hint is joined to the
    // error by a blank line; a 502 with an HTML body keeps the status in "error" but gets a
    // general sentence as its response.
    void agentChatFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("response");
        QTest::newRow("429 with hint") << 429 << QByteArray(R"({"error":"too many requests","hint":"wait a minute"})")
                                       << QStringLiteral("too many requests")
                                       << QStringLiteral("too many requests\n\nwait a minute");
        QTest::newRow("500 without error") << 500 << QByteArray("{}") << QStringLiteral("서버 오류 (500)")
                                           << QStringLiteral("서버 오류 (500)");
        QTest::newRow("502 html") << 502 << QByteArray("<html>bad gateway</html>") << QStringLiteral("서버 오류 (502)")
                                  << QStringLiteral("AI 채팅 서버가 응답하지 않았어요. 잠시 후 다시 시도해 주세요.");
        QTest::newRow("200 not an object") << 200 << QByteArray("[1,2]") << QStringLiteral("network")
                                           << QStringLiteral("네트워크 오류: the reply is not a JSON object");
    }

    void agentChatFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QString, response);
        // The content type follows the first byte: "<html>..." goes out as text/html, "[1,2]" and
        // "{}" as JSON.
        script().pushRaw(QStringLiteral("/api/ai/chat"), status, body,
                         body.startsWith('<') ? QByteArrayLiteral("text/html") : QByteArrayLiteral("application/json"));
        const QJsonObject reply = chat();
        QCOMPARE(reply.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(reply.value(QStringLiteral("response")).toString(), response);
        // A failed turn keeps the shape of an answered one, with an action and a list of steps, so
        // its reader needs no separate path.
        QCOMPARE(reply.value(QStringLiteral("action")).toString(), QStringLiteral("none"));
        QVERIFY(reply.value(QStringLiteral("steps")).isArray());
    }

    void agentChatSendsTheTurn()
    {
        script().push(QStringLiteral("/api/ai/chat"), QJsonObject{{QStringLiteral("action"), QStringLiteral("none")},
                                                                  {QStringLiteral("response"), QStringLiteral("ok")}});
        // Three blanks count as no selection: the key is left out, not sent blank.
        QCOMPARE(chat(QStringLiteral("   ")).value(QStringLiteral("response")).toString(), QStringLiteral("ok"));
        const QJsonObject sent = aiStandIn(_server->server()).requests().constLast().body;
        QVERIFY(!sent.contains(QStringLiteral("selectedText")));
        const QJsonObject task = sent.value(QStringLiteral("tasks")).toArray().first().toObject();
        // The priority travels as its Korean label, not as the enum's name or number.
        QCOMPARE(task.value(QStringLiteral("priority")).toString(), QStringLiteral("긴급"));
        QCOMPARE(task.value(QStringLiteral("lineIndex")).toInt(), 2);
        // The deadline must be sent as an explicit null: a missing key would read as undefined,
        // for which isNull() is false.
        QVERIFY(task.value(QStringLiteral("deadline")).isNull());
    }

    void agentChatRenewsOnceOn401()
    {
        _client->configure(QStringLiteral("stale-token"));
        // One reply is queued for two sends: the refused one must leave it for the resend.
        script().push(QStringLiteral("/api/ai/chat"), QJsonObject{{QStringLiteral("response"), QStringLiteral("ok")}});
        QCOMPARE(chat().value(QStringLiteral("response")).toString(), QStringLiteral("ok"));
        QCOMPARE(_refreshes, 1);
    }

    // The request is written while the caller goes on: an account signed out
    // meanwhile has nothing sent for it, neither with the old token nor
    // without one.
    void agentChatAskedJustBeforeSignOutIsNotSent()
    {
        // A reply is ready, so a request that did go out would be answered and fail the check for
        // an empty result below.
        script().push(QStringLiteral("/api/ai/chat"), QJsonObject{{QStringLiteral("response"), QStringLiteral("ok")}});
        TaskItem task;
        task.displayText = QStringLiteral("발표 준비");
        // The request is still being written when the account goes.
        PoolHold hold;
        // A QCoro task starts running when it is called, so the chat is already under way when
        // disconnect() comes.
        QCoro::Task<std::optional<QJsonObject>> asked =
            _client->agentChat(QStringLiteral("User: hi"), QStringLiteral("memo"), {}, {task}, QStringLiteral("hi"));
        _client->disconnect();
        // Released only after the sign-out; the other way round, the request could leave with the
        // old token.
        hold.release();
        QVERIFY(!QCoro::waitFor(std::move(asked)));
        // Anything sent would have arrived by the time a later request is answered.
        _client->configure(issueToken(_server->server(), kEmail));
        QVERIFY(QCoro::waitFor(_client->pullCycles()).isEmpty());
        // The pull just made is not in this list, so an entry here could only be the chat.
        QVERIFY(aiStandIn(_server->server()).requests().isEmpty());
        QCOMPARE(_refreshes, 0);
    }

    void withoutTokenNothingIsSent()
    {
        // Drops the token init() set. The calls then report nothing in their own ways: an empty
        // optional, a false result or an empty list.
        _client->disconnect();
        QVERIFY(!QCoro::waitFor(_client->agentChat({}, {}, {}, {}, QStringLiteral("hi"))));
        QVERIFY(!QCoro::waitFor(_client->enrichTasks({})));
        QVERIFY(!QCoro::waitFor(_client->pushCycles({})));
        QVERIFY(QCoro::waitFor(_client->pullCycles()).isEmpty());
        QVERIFY(aiStandIn(_server->server()).requests().isEmpty());
    }

    void enrichment_data()
    {
        QTest::addColumn<QByteArray>("body");
        // -1 keeps "no result" apart from an empty list, which would be 0.
        QTest::addColumn<int>("items"); // -1: nothing
        QTest::newRow("list") << QByteArray(R"({"enriched":[{"id":"a","enrichedInfo":"x"}]})") << 1;
        QTest::newRow("no enriched key") << QByteArray("{}") << -1;
        // One bad entry rejects the whole list: the valid first item does not come through as 1.
        QTest::newRow("item not an object") << QByteArray(R"({"enriched":[{"id":"a"}, 3]})") << -1;
        QTest::newRow("not json") << QByteArray("oops") << -1;
    }

    void enrichment()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        script().pushRaw(QStringLiteral("/api/ai/enrich-tasks"), 200, body);
        const auto result = QCoro::waitFor(_client->enrichTasks(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}}}));
        QCOMPARE(result ? int(result->size()) : -1, items);
    }

    void cyclesRoundTripPerAccount()
    {
        const QJsonArray cycles{QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}, {QStringLiteral("name"), QStringLiteral("news")}}};
        QVERIFY(QCoro::waitFor(_client->pushCycles(cycles)));
        const auto pulled = QCoro::waitFor(_client->pullCycles());
        QCOMPARE(pulled.size(), 1);
        QCOMPARE(pulled.first().value(QStringLiteral("name")).toString(), QStringLiteral("news"));

        // A second client on the same server, differing only in its token's account, must not see
        // the cycle pushed above.
        CloudSyncService other;
        other.setBaseUrl(_server->baseUrl());
        other.configure(issueToken(_server->server(), QStringLiteral("lee@example.com")));
        QVERIFY(QCoro::waitFor(other.pullCycles()).isEmpty());
    }

    void cycleResultsAndMarkRead()
    {
        // Stored straight on the server, as no client call here creates a result. It carries no
        // "read" key, and a missing key also reads as false in the first check.
        QVERIFY(addCycleResult(_server->server(), kEmail,
                               QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("c1")},
                                           {QStringLiteral("result"), QStringLiteral("done")},
                                           {QStringLiteral("success"), true}}));
        auto results = QCoro::waitFor(_client->pullCycleResults());
        QCOMPARE(results.size(), 1);
        QVERIFY(!results.first().value(QStringLiteral("read")).toBool());
        // Results are marked by the id of their cycle, here the "c1" stored above.
        QCoro::waitFor(_client->markCycleResultsRead({QStringLiteral("c1")}));
        results = QCoro::waitFor(_client->pullCycleResults());
        QVERIFY(results.first().value(QStringLiteral("read")).toBool());
    }

    // Unlike a chat, marking as read lets a 401 pass: no new token is asked for, and the caller is
    // told nothing.
    void markReadIgnores401WithoutRefresh()
    {
        _client->configure(QStringLiteral("stale-token"));
        QCoro::waitFor(_client->markCycleResultsRead({QStringLiteral("c1")}));
        QCOMPARE(_refreshes, 0);
    }

    void runSingleCycle_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("output");
        QTest::newRow("success") << 200 << QByteArray(R"({"success":true,"output":"report","engine":"cloud"})")
                                 << QStringLiteral("cloud") << QStringLiteral("report");
        QTest::newRow("error object") << 500 << QByteArray(R"({"error":"quota"})") << QStringLiteral("error")
                                      << QStringLiteral("quota");
        QTest::newRow("error page") << 502 << QByteArray("<html/>") << QStringLiteral("error")
                                    << QStringLiteral("서버 오류 (502). 잠시 후 다시 시도해 주세요.");
    }

    void runSingleCycle()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, engine);
        QFETCH(QString, output);
        script().pushRaw(QStringLiteral("/api/cycle/run-single"), status, body);
        // A 500 or 502 still gives a value: the failure is told inside it, with engine "error" and
        // the server's message, or a general sentence when the body is not JSON.
        const auto reply = QCoro::waitFor(_client->runSingleCycle(1, QStringLiteral("news"), QStringLiteral("summarise")));
        QVERIFY(reply);
        QCOMPARE(reply->value(QStringLiteral("engine")).toString(), engine);
        QCOMPARE(reply->value(QStringLiteral("output")).toString(), output);
        const QJsonObject sent = aiStandIn(_server->server()).requests().constLast().body;
        QCOMPARE(sent.value(QStringLiteral("actionType")).toInt(), 1);
    }

    void runSingleCycleTimeOut()
    {
        _client->limits().runSingleMs = 100;
        // Up to three requests are each held for 1000 ms, ten times the 100 ms limit, so a resend
        // would time out as well. Status 0 with no drop means the fault only delays.
        _server->injectFault(QStringLiteral("/api/cycle/run-single"), 3, 0, 1000, false);
        const auto reply = QCoro::waitFor(_client->runSingleCycle(0, QStringLiteral("slow"), QStringLiteral("p")));
        QVERIFY(reply);
        // Running out of time has an engine value of its own, apart from the "error" of a failed
        // answer.
        QCOMPARE(reply->value(QStringLiteral("engine")).toString(), QStringLiteral("timeout"));
        QVERIFY(!reply->value(QStringLiteral("success")).toBool());
    }
};

// No window is needed, but the network and the waiting on coroutines need an event loop, which
// this main's QCoreApplication provides.
QTEST_GUILESS_MAIN(TestBackendEndpoints)
#include "test_backend_endpoints.moc"
