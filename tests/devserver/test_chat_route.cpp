/*
 * Sends chat turns to a local server over HTTP and checks the scripted answers, the browser task
 * an answer can start, and the refusals. A test puts its answers into the server's script through
 * aiStandIn(), then posts a body built from turn(); post() goes through send(), which waits for
 * the reply and returns its status. Both helpers use the server that init() builds, and QtTest
 * runs init() before each test function and each data row, so no script is carried from one to the
 * next.
 */
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "test_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The stand-in's agent chat: a turn of the shape the app sends gets the
// scripted answer as it is; any other body is refused.
class TestChatRoute : public QObject
{
    Q_OBJECT

private:
    // Null outside a running test: init() fills it and cleanup() empties it.
    std::unique_ptr<DevServerFixture> _server;
    QNetworkAccessManager _network;

    // Returns the HTTP status; leave the last argument null when the answer's body does not
    // matter.
    int post(const QJsonObject &body, bool withToken, QByteArray *answer = nullptr)
    {
        return send(QStringLiteral("/api/ai/chat"), &body, withToken, answer);
    }

    // A POST with a body, else a GET; the status, and the answer's body in `answer`.
    int send(const QString &path, const QJsonObject *body, bool withToken, QByteArray *answer = nullptr)
    {
        QNetworkRequest request(_server->baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A token is issued per request, but for the same account, so a task started by one
        // request can be polled by the next. Without a token the header is left out altogether.
        if (withToken)
            request.setRawHeader("Authorization", "Bearer " + issueToken(_server->server(), QStringLiteral("kim@example.com")).toUtf8());
        // The pointer owns the reply and deletes it on return, which is fine here because no slot
        // of the reply is running by then.
        std::unique_ptr<QNetworkReply> reply(body ? _network.post(request, QJsonDocument(*body).toJson())
                                                  : _network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // Waiting is skipped for a reply that is already done, as its signal would not come again.
        if (!reply->isFinished())
            finished.wait(60'000);
        if (answer)
            *answer = reply->readAll();
        // Gives 0 when no HTTP response arrived, which matches none of the expected statuses.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // The smallest body the tests rely on being accepted. An empty memo text and an empty task
    // list are fine, the history is one text and not a list, and "selectedText" is left out
    // because it is optional.
    static QJsonObject turn()
    {
        return QJsonObject{{QStringLiteral("userMessage"), QStringLiteral("hi")},
                           {QStringLiteral("memoText"), QString()},
                           {QStringLiteral("tasks"), QJsonArray{}},
                           {QStringLiteral("chatHistory"), QStringLiteral("User: hi")}};
    }

private Q_SLOTS:
    // A failed check here makes QtTest skip the test function, so the helpers do not run against a
    // server that did not start.
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
    }

    void cleanup() { _server.reset(); }

    void answersTheScriptedReply()
    {
        const QJsonObject scripted{{QStringLiteral("response"), QStringLiteral("done")},
                                   {QStringLiteral("action"), QStringLiteral("addMemo")},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("addText"), QStringLiteral("line")}}},
                                   {QStringLiteral("steps"), QJsonArray{QJsonObject{{QStringLiteral("step"), QStringLiteral("[step:thinking]")},
                                                                                    {QStringLiteral("detail"), QStringLiteral("...")}}}}};
        // Queues one answer for this path. The first post below takes it, which is why the second
        // one gets 503.
        aiStandIn(_server->server()).script().push(QStringLiteral("/api/ai/chat"), scripted);
        QJsonObject body = turn();
        body.insert(QStringLiteral("selectedText"), QStringLiteral("line"));
        QByteArray answer;
        QCOMPARE(post(body, true, &answer), 200);
        // Compared as parsed objects, so key order and spacing in the body do not matter.
        QCOMPARE(QJsonDocument::fromJson(answer).object(), scripted);
        QCOMPARE(post(turn(), true), 503); // the script is used up
    }

    // The repository's sample script: its chat answer runs the browser agent
    // on a task the server agent made, and that task ends with a file.
    void sampleScriptAnswersWithAServerTaskThatEndsWithAFile()
    {
        const QString sample = QDir(TestPaths::fixtures()).filePath(QStringLiteral("../../devserver/assets/sample_replies.json"));
        // Replaces the server's whole script, not just its chat answers.
        aiStandIn(_server->server()).script() = ReplyScript::fromFile(sample);
        QByteArray answer;
        QCOMPARE(post(turn(), true, &answer), 200);
        const QJsonObject reply = QJsonDocument::fromJson(answer).object();
        QCOMPARE(reply.value(QStringLiteral("action")).toString(), QStringLiteral("browserAgent"));
        // The flag is an instruction to the server and must not reach the app; what the app gets
        // instead is the task id read below.
        QVERIFY(!reply.contains(QStringLiteral("serverCreatesTask")));
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        QVERIFY(!data.value(QStringLiteral("browserTask")).toString().isEmpty());
        const QString id = data.value(QStringLiteral("browserAgentTaskId")).toString();
        QVERIFY(!id.isEmpty());

        QJsonObject status;
        // The status object starts empty, so at least one poll is made. There is no pause between
        // polls: the task has to reach "finished" within five requests, or the comparison after
        // the loop fails.
        for (int poll = 0; poll < 5 && status.value(QStringLiteral("status")).toString() != QLatin1String("finished"); ++poll) {
            QCOMPARE(send(QStringLiteral("/api/ai/browser-status?taskId=") + id, nullptr, true, &answer), 200);
            status = QJsonDocument::fromJson(answer).object();
        }
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("finished"));
        const QJsonArray files = status.value(QStringLiteral("artifacts")).toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("pdf"));
        const QString fileId = files.first().toObject().value(QStringLiteral("fileId")).toString();
        QCOMPARE(send(QStringLiteral("/api/ai/files/") + fileId, nullptr, true, &answer), 200);
        // PDF files begin with this marker, so the download is the file itself and not a JSON
        // description of it.
        QVERIFY(answer.startsWith("%PDF-"));
    }

    // An answer that names no browser task makes none, and says why.
    void serverTaskNeedsAnAnswerThatNamesOne()
    {
        // The flag asks for a task while "data" is empty, so there is no "browserTask" to make one
        // from. The result is 500, unlike the 503 of a used-up script.
        aiStandIn(_server->server()).script().push(
            QStringLiteral("/api/ai/chat"),
            QJsonObject{{QStringLiteral("action"), QStringLiteral("browserAgent")},
                        {QStringLiteral("data"), QJsonObject{}},
                        {QStringLiteral("serverCreatesTask"), true}});
        QByteArray answer;
        QCOMPARE(post(turn(), true, &answer), 500);
        QVERIFY(answer.contains("browser task"));
    }

    // Each row spoils one key of a valid turn. An undefined value stands for removing the key;
    // another value replaces it or, for "selectedText", adds it.
    void refusesOtherBodies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("tasks missing") << QStringLiteral("tasks") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("tasks not a list") << QStringLiteral("tasks") << QJsonValue(QStringLiteral("none"));
        QTest::newRow("history not a text") << QStringLiteral("chatHistory") << QJsonValue(QJsonArray{});
        // Optional does not mean unchecked: when the selection is present it has to be a text.
        QTest::newRow("selection not a text") << QStringLiteral("selectedText") << QJsonValue(3);
        QTest::newRow("message missing") << QStringLiteral("userMessage") << QJsonValue(QJsonValue::Undefined);
    }

    void refusesOtherBodies()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject body = turn();
        if (value.isUndefined())
            body.remove(key);
        else
            body.insert(key, value);
        QCOMPARE(post(body, true), 400);
        // The body is valid here, so the missing token alone causes the 401.
        QCOMPARE(post(turn(), false), 401);
    }
};

// The network calls need the event loop of the QCoreApplication this creates; no GUI is involved.
QTEST_GUILESS_MAIN(TestChatRoute)
#include "test_chat_route.moc"
