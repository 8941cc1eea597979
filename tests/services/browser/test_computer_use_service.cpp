/*
 * Runs a ComputerUseService against a dev server living in the same process and checks what it
 * makes of each reply. A Client pairs a new server with a service already signed in to it, so
 * tests share no scripts or recorded requests. The usual path is to queue a script of replies, run
 * one of the service's coroutines to its end with QCoro::waitFor, then check the returned value or
 * the requests the server recorded. The script has to be queued before the call that is to meet
 * it.
 */
#include "dev_server_fixture.h"

#include "browser_routes.h"
#include "file_routes.h"
#include "dev_server.h"
#include "services/browser/computer_use_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// The token, the queued scripts, the recorded requests and the artifact files all go by this one
// address, so that what a test sets up is found by the service's calls.
const QString kEmail = QStringLiteral("lee@example.com");

// Scripts the answer to the create call itself: status 500 with an empty body gives {"create":
// {"status": 500, "body": {}}}. Tests that only need a task to exist put "id" at the top level
// instead.
QJsonObject scriptWithCreate(int status, const QJsonObject &body)
{
    return QJsonObject{{QStringLiteral("create"), QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}}}};
}
} // namespace

class TestComputerUseService : public QObject
{
    Q_OBJECT

    struct Client
    {
        // Declared before the service, so it is built first and destroyed last: the service never
        // outlives the server it talks to.
        DevServerFixture server;
        ComputerUseService service;
        Client()
        {
            service.setBaseUrl(server.baseUrl());
            service.setAuthToken(issueToken(server.server(), kEmail));
        }
        // QVERIFY returns without a value, so this has to stay void. A failure marks the test as
        // failed but leaves only this method, not the test that called it.
        void queue(const QJsonObject &s) { QVERIFY(queueBrowserScript(server.server(), kEmail, s)); }
        QList<QJsonObject> requests(const QString &kind) { return browserRequests(server.server(), kEmail, kind); }
    };

private Q_SLOTS:
    // Qt Test runs createAnswers once for each row here. An empty error column stands for no
    // error, since the test reads a missing one as an empty string.
    void createAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        // The id arrives as a JSON number and is expected as text, 42 becoming "42".
        QTest::newRow("numeric id") << 201 << QJsonObject{{QStringLiteral("id"), 42}} << QStringLiteral("42") << QString();
        QTest::newRow("text id") << 200 << QJsonObject{{QStringLiteral("id"), QStringLiteral("t-9")}} << QStringLiteral("t-9")
                                 << QString();
        // A success status is not enough: without a usable id the create counts as failed, with a
        // message of its own.
        QTest::newRow("201, empty id") << 201 << QJsonObject{{QStringLiteral("id"), QString()}} << QString()
                                       << QStringLiteral("서버가 taskId를 반환하지 않았습니다.");
        QTest::newRow("500 with error") << 500 << QJsonObject{{QStringLiteral("error"), QStringLiteral("quota")}} << QString()
                                        << QStringLiteral("quota");
        // With no error text in the body the message is built from the HTTP status; the row above
        // shows that the server's own text wins when there is one.
        QTest::newRow("500 without error") << 500 << QJsonObject{} << QString() << QStringLiteral("서버 오류 (500)");
    }
    void createAnswers()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, id);
        QFETCH(QString, error);
        Client c;
        c.queue(scriptWithCreate(status, body));
        const ComputerUseCreateResult r = QCoro::waitFor(c.service.createTask(QStringLiteral("do it"), std::nullopt));
        QCOMPARE(r.id, id);
        QCOMPARE(r.error.value_or(QString()), error);
        QCOMPARE(r.isSuccess(), !id.isEmpty());
    }

    void secretsTravelOnlyInTheirKey()
    {
        Client c;
        const QMap<QString, QString> secrets{{QStringLiteral("password_ab12cd34"), QStringLiteral("pw")}};
        const ComputerUseCreateResult r = QCoro::waitFor(c.service.createTask(QStringLiteral("log in"), secrets));
        QVERIFY(r.isSuccess());
        const QJsonObject body = c.requests(QStringLiteral("create")).first().value(QStringLiteral("body")).toObject();
        // keys() comes sorted and is compared whole, so a secret sent under an extra top-level key
        // fails here. A new field in the create request has to be added in its alphabetical place.
        QCOMPARE(body.keys(), (QStringList{QStringLiteral("runtime"), QStringLiteral("secrets"), QStringLiteral("task")}));
        QCOMPARE(body.value(QStringLiteral("secrets")).toObject().value(QStringLiteral("password_ab12cd34")).toString(),
                 QStringLiteral("pw"));
        // An empty map sends no key at all.
        QVERIFY(QCoro::waitFor(c.service.createTask(QStringLiteral("x"), QMap<QString, QString>{})).isSuccess());
        QVERIFY(!c.requests(QStringLiteral("create")).last().value(QStringLiteral("body")).toObject().contains(
            QStringLiteral("secrets")));
    }

    void statusReading_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("artifacts");
        QTest::newRow("no status") << QJsonObject{} << QStringLiteral("unknown") << 0 << 0;
        QTest::newRow("capitals") << QJsonObject{{QStringLiteral("status"), QStringLiteral("FINISHED")}}
                                  << QStringLiteral("finished") << 0 << 0;
        // Two artifacts go in and one comes out: the entry without a fileId is left out and the
        // rest of the reply still counts.
        QTest::newRow("artifact without file id dropped")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("running")},
                           {QStringLiteral("artifacts"),
                            QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("pdf")}},
                                       QJsonObject{{QStringLiteral("fileId"), QStringLiteral("f1")}}}}}
            << QStringLiteral("running") << 0 << 1;
        // A missing field takes its default, but one of the wrong type spoils the whole reply:
        // "running" is read as "error".
        QTest::newRow("steps of the wrong type")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}, {QStringLiteral("steps"), QStringLiteral("x")}}
            << QStringLiteral("error") << 0 << 0;
        QTest::newRow("isSuccess of the wrong type")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("finished")}, {QStringLiteral("isSuccess"), QStringLiteral("yes")}}
            << QStringLiteral("error") << 0 << 0;
    }
    void statusReading()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, status);
        QFETCH(int, steps);
        QFETCH(int, artifacts);
        Client c;
        // The id is scripted as the number 7 and the status is then asked for under the text "7",
        // the form createTask hands back.
        c.queue(QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("polls"), QJsonArray{reply}}});
        QVERIFY(QCoro::waitFor(c.service.createTask(QStringLiteral("t"), std::nullopt)).isSuccess());
        const ComputerUseStatus s = QCoro::waitFor(c.service.getTaskStatus(QStringLiteral("7")));
        QCOMPARE(s.status, status);
        QCOMPARE(s.steps.size(), steps);
        QCOMPARE(s.artifacts.size(), artifacts);
    }

    // Calls the parser directly, without a server. Unlike an artifact without a fileId, an empty
    // step is kept, with number 0, so later steps keep their positions.
    void stepDefaults()
    {
        QString why;
        const auto s = ComputerUseService::parseStatus(
            QJsonObject{{QStringLiteral("steps"), QJsonArray{QJsonObject{{QStringLiteral("number"), 3}}, QJsonObject{}}}},
            &why);
        QVERIFY(s);
        QCOMPARE(s->steps.at(0).number, 3);
        QVERIFY(s->steps.at(0).memory.isEmpty() && s->steps.at(0).nextGoal.isEmpty() && s->steps.at(0).url.isEmpty());
        QVERIFY(!s->steps.at(0).screenshotUrl);
        QVERIFY(s->steps.at(0).actions.isEmpty());
        QCOMPARE(s->steps.at(1).number, 0);
    }

    void errorsAreValues()
    {
        Client c;
        const ComputerUseStatus missing = QCoro::waitFor(c.service.getTaskStatus(QStringLiteral("nope")));
        QCOMPARE(missing.status, QStringLiteral("error"));
        QCOMPARE(missing.error.value_or(QString()), QStringLiteral("no such task"));
        // Set only after the first query has finished, so that one gets its plain "no such task".
        // Task 1 was never created either, so it is the message that shows the fault was met.
        c.server.injectFault(QStringLiteral("/api/ai/browser-status"), 1, 502);
        const ComputerUseStatus failed = QCoro::waitFor(c.service.getTaskStatus(QStringLiteral("1")));
        QCOMPARE(failed.error.value_or(QString()), QStringLiteral("injected fault"));
        QVERIFY(failed.isFailed());
    }

    void assistAndStop()
    {
        Client c;
        c.queue(QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                            {QStringLiteral("polls"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("awaiting_user")}}}}});
        QVERIFY(QCoro::waitFor(c.service.createTask(QStringLiteral("t"), std::nullopt)).isSuccess());
        // With neither text nor secrets there is nothing to submit: the call gives false and no
        // request goes out.
        QVERIFY(!QCoro::waitFor(c.service.submitAssist(QStringLiteral("a1"), QString(), QMap<QString, QString>{})));
        QVERIFY(c.requests(QStringLiteral("assist")).isEmpty());
        QVERIFY(QCoro::waitFor(c.service.submitAssist(QStringLiteral("a1"), std::nullopt,
                                                      QMap<QString, QString>{{QStringLiteral("k"), QStringLiteral("v")}})));
        const QJsonObject body = c.requests(QStringLiteral("assist")).first().value(QStringLiteral("body")).toObject();
        // The text was nullopt, so its key is absent rather than sent empty.
        QCOMPARE(body.keys(), (QStringList{QStringLiteral("secrets"), QStringLiteral("taskId")}));
        QVERIFY(QCoro::waitFor(c.service.stopTask(QStringLiteral("a1"))));
        // The only scripted poll says "awaiting_user", so "stopped" shows that the stop reached
        // the server and overrides the script.
        QCOMPARE(QCoro::waitFor(c.service.getTaskStatus(QStringLiteral("a1"))).status, QStringLiteral("stopped"));
        QVERIFY(!QCoro::waitFor(c.service.stopTask(QStringLiteral("unknown"))));
    }

    void withoutTokenNothingIsSent()
    {
        Client c;
        // An empty token signs the service out again, undoing what the Client's constructor set.
        c.service.setAuthToken(QString());
        QVERIFY(!c.service.token());
        const ComputerUseCreateResult r = QCoro::waitFor(c.service.createTask(QStringLiteral("t"), std::nullopt));
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("로그인이 필요합니다. 구글 계정으로 로그인해 주세요."));
        const ComputerUseStatus s = QCoro::waitFor(c.service.getTaskStatus(QStringLiteral("1")));
        QCOMPARE(s.status, QStringLiteral("error"));
        // Create and status word the missing login differently, so each text is checked on its
        // own.
        QCOMPARE(s.error.value_or(QString()), QStringLiteral("로그인 필요"));
        QVERIFY(!QCoro::waitFor(c.service.stopTask(QStringLiteral("1"))));
        QVERIFY(!QCoro::waitFor(c.service.downloadArtifact(QStringLiteral("f1"))));
        QVERIFY(c.requests(QStringLiteral("create")).isEmpty());
        QVERIFY(c.requests(QStringLiteral("status")).isEmpty());
    }

    void downloadsAFile()
    {
        Client c;
        QVERIFY(addArtifactFile(c.server.server(), kEmail, QStringLiteral("f1"), QStringLiteral("r.pdf"), "%PDF-1"));
        QCOMPARE(QCoro::waitFor(c.service.downloadArtifact(QStringLiteral("f1"))).value_or(QByteArray()), QByteArray("%PDF-1"));
        // An empty file id gives no value, as a missing token does, rather than an empty file.
        QVERIFY(!QCoro::waitFor(c.service.downloadArtifact(QString())));
    }
};

// The guiless main sets up a QCoreApplication, whose event loop the waits need, and asks for no
// display.
QTEST_GUILESS_MAIN(TestComputerUseService)
#include "test_computer_use_service.moc"
