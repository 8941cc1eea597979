#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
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
    std::unique_ptr<DevServerFixture> _server;
    QNetworkAccessManager _network;

    int post(const QJsonObject &body, bool withToken, QByteArray *answer = nullptr)
    {
        QNetworkRequest request(_server->baseUrl().resolved(QUrl(QStringLiteral("/api/ai/chat"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (withToken)
            request.setRawHeader("Authorization", "Bearer " + issueToken(_server->server(), QStringLiteral("kim@example.com")).toUtf8());
        std::unique_ptr<QNetworkReply> reply(_network.post(request, QJsonDocument(body).toJson()));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(60'000);
        if (answer)
            *answer = reply->readAll();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    static QJsonObject turn()
    {
        return QJsonObject{{QStringLiteral("userMessage"), QStringLiteral("hi")},
                           {QStringLiteral("memoText"), QString()},
                           {QStringLiteral("tasks"), QJsonArray{}},
                           {QStringLiteral("chatHistory"), QStringLiteral("User: hi")}};
    }

private Q_SLOTS:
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
        aiStandIn(_server->server()).script().push(QStringLiteral("/api/ai/chat"), scripted);
        QJsonObject body = turn();
        body.insert(QStringLiteral("selectedText"), QStringLiteral("line"));
        QByteArray answer;
        QCOMPARE(post(body, true, &answer), 200);
        QCOMPARE(QJsonDocument::fromJson(answer).object(), scripted);
        QCOMPARE(post(turn(), true), 503); // the script is used up
    }

    void refusesOtherBodies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("tasks missing") << QStringLiteral("tasks") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("tasks not a list") << QStringLiteral("tasks") << QJsonValue(QStringLiteral("none"));
        QTest::newRow("history not a text") << QStringLiteral("chatHistory") << QJsonValue(QJsonArray{});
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
        QCOMPARE(post(turn(), false), 401);
    }
};

QTEST_GUILESS_MAIN(TestChatRoute)
#include "test_chat_route.moc"
