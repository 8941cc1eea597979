// The sending side of remote coding jobs against the stand-in: what a
// dispatch sends, how a followed job ends, and the error texts.

#include "dev_server_fixture.h"
#include "task_outcome.h"

#include "dev_server.h"
#include "services/core/endpoints.h"
#include "services/remote/remote_coding_client.h"
#include "utils/clock.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

// Lets QTest carry an optional string in a data column and QFETCH read it back. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kEmail = QStringLiteral("kim@example.com");

} // namespace

// Server and client are made anew by init and dropped by cleanup around each test, and around each
// data row as well, so no job carries over from one to the next.
class TestRemoteCodingClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> server;
    std::unique_ptr<RemoteCodingClient> client;

    QJsonObject jobOnServer(const QString &id)
    {
        QSqlQuery q(server->server().store().database());
        q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return {};
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    }

    // The status is stored twice, in the job's JSON and in a column of its own. Both are written
    // so that code reading either one sees the same state.
    void setStatus(const QString &id, const QString &status)
    {
        QJsonObject job = jobOnServer(id);
        job.insert(QStringLiteral("status"), status);
        QSqlQuery q(server->server().store().database());
        q.prepare(QStringLiteral("UPDATE remote_jobs SET job = ?, status = ? WHERE id = ?"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(job).toJson(QJsonDocument::Compact)));
        q.addBindValue(status);
        q.addBindValue(id);
        // QVERIFY returns from this helper only. The failure is recorded, but the calling test
        // runs on.
        QVERIFY(q.exec());
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<DevServerFixture>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Endpoints::setForTests(Endpoints::forDevServer(server->baseUrl()));
        const QString token = issueToken(server->server(), kEmail);
        // The token is captured by value, and a coroutine lambda reads its captures from the
        // lambda object, not from its own frame. That object has to live as long as a call to it
        // is running.
        client = std::make_unique<RemoteCodingClient>([token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        // No wait between fetches, so following a job costs only the requests.
        client->timings().pollDelayMs = 0;
    }

    // The client goes before the server it talks to. Endpoints and clock are overrides for the
    // whole process and must be taken back here, also after a failed test: the clock source of the
    // deadline test refers to a local variable that no longer exists by then.
    void cleanup()
    {
        client.reset();
        server.reset();
        Endpoints::setForTests({});
        Clock::setSource({});
    }

    void safeError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error text") << QByteArray(R"({"error":"bad prompt"})") << QStringLiteral("bad prompt");
        // Only a text under "error" is taken out. With a number there, the whole body is shown as
        // it came.
        QTest::newRow("error number") << QByteArray(R"({"error":5})") << QStringLiteral(R"({"error":5})");
        QTest::newRow("plain") << QByteArray("Bad Gateway") << QStringLiteral("Bad Gateway");
        // The cut leaves no mark: 250 characters become the first 200, and exactly 200 pass
        // unchanged.
        QTest::newRow("250 cut to 200") << QByteArray(250, 'x') << QString(200, QLatin1Char('x'));
        QTest::newRow("200 whole") << QByteArray(200, 'y') << QString(200, QLatin1Char('y'));
    }

    void safeError()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(RemoteCodingClient::_safeError(body), expected);
    }

    void dispatchSendsWorkspaceOnlyWhenGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("none") << std::optional<QString>();
        // A present but empty path has to act like no path at all.
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("/w"));
    }

    void dispatchSendsWorkspaceOnlyWhenGiven()
    {
        QFETCH(std::optional<QString>, path);
        const QJsonObject reply = QCoro::waitFor(client->dispatch(QStringLiteral("chat"), QStringLiteral("p"),
                                                                  QStringLiteral("claude_code"), path));
        const QJsonObject job = jobOnServer(reply.value("jobId").toString());
        // Tests for the key itself. Reading the value would give an empty string both for an
        // absent key and for an empty path sent by mistake.
        QCOMPARE(job.contains("workspacePath"), path && !path->isEmpty());
        QCOMPARE(job.value("mode").toString(), QStringLiteral("chat"));
        // The default is false, so this only passes if the job really carries "submit" as true.
        QCOMPARE(job.value("submit").toBool(false), true);
        QCOMPARE(job.value("status").toString(), QStringLiteral("pending"));
    }

    void refusedDispatchRaisesTheBackendsMessage()
    {
        // capture stores the exception in the outcome instead of letting it leave waitFor, so the
        // test can look at it afterwards. The prompt is two blanks, which the backend counts as
        // empty.
        const Outcome<QJsonObject> out = QCoro::waitFor(capture(client->dispatch(
            QStringLiteral("agent"), QStringLiteral("  "), QStringLiteral("cursor"), std::nullopt)));
        QVERIFY(out.error);
        try {
            // An exception_ptr cannot be read directly; throwing it again is the way to reach the
            // typed error.
            std::rethrow_exception(out.error);
        } catch (const RemoteCodingError &e) {
            QCOMPARE(e.statusCode(), 400);
            QCOMPARE(e.message(), QStringLiteral("prompt is required"));
            QCOMPARE(e.toString(), QStringLiteral("RemoteCodingError(400): prompt is required"));
        }
    }

    void followsAJobToItsEnd()
    {
        const QString id = QCoro::waitFor(client->dispatch(QStringLiteral("agent"), QStringLiteral("p"),
                                                           QStringLiteral("cursor"), std::nullopt))
                               .value("jobId")
                               .toString();
        QStringList seen;
        // Each fetch moves the job one step on: pending, inflight, completed.
        const QStringList steps{QStringLiteral("inflight"), QStringLiteral("completed")};
        // The callback gets each fetched record before the next fetch, so a status written in it
        // is what the following fetch finds.
        const QJsonObject final = QCoro::waitFor(client->waitForResult(id, [&](const QJsonObject &record) {
            seen << record.value("status").toString();
            // The first record makes the size 1 and writes steps[0], the second writes steps[1].
            // The third makes it 3, which is past the list, so nothing is written and "completed"
            // ends the wait.
            if (seen.size() <= steps.size())
                setStatus(id, steps[seen.size() - 1]);
        }));
        QCOMPARE(seen, (QStringList{QStringLiteral("pending"), QStringLiteral("inflight"), QStringLiteral("completed")}));
        QCOMPARE(final.value("status").toString(), QStringLiteral("completed"));
    }

    void unknownJobTimesOutAtTheDeadline()
    {
        // Every look at the clock is a minute later: the 360 s pass in six fetches.
        QDateTime now = QDateTime::currentDateTimeUtc();
        // Time moves only when it is read, so the deadline is reached without really waiting.
        Clock::setSource([&now] { return now = now.addSecs(60); });
        int updates = 0;
        const Outcome<QJsonObject> out =
            QCoro::waitFor(capture(client->waitForResult(QStringLiteral("nope"), [&](const QJsonObject &) { ++updates; })));
        QVERIFY(out.error);
        try {
            std::rethrow_exception(out.error);
        } catch (const RemoteCodingError &e) {
            // Running out of time raises the same error type as a refused request, with 408 as its
            // code, so a caller needs only one handler.
            QCOMPARE(e.statusCode(), 408);
            QCOMPARE(e.message(), QStringLiteral("timeout waiting for job result"));
        }
        // The callback is for records that exist; fetches that find no job never reach it.
        QCOMPARE(updates, 0);
    }

    void cancelOnlyWhilePending()
    {
        const QString id = QCoro::waitFor(client->dispatch(QStringLiteral("agent"), QStringLiteral("p"),
                                                           QStringLiteral("cursor"), std::nullopt))
                               .value("jobId")
                               .toString();
        // Moves the job on behind the client's back, as if a receiver had taken it. From then on
        // cancel answers false, just as it does for an unknown id.
        setStatus(id, QStringLiteral("inflight"));
        QVERIFY(!QCoro::waitFor(client->cancel(id)));
        QVERIFY(!QCoro::waitFor(client->cancel(QStringLiteral("unknown"))));
        setStatus(id, QStringLiteral("pending"));
        QVERIFY(QCoro::waitFor(client->cancel(id)));
        QCOMPARE(jobOnServer(id).value("status").toString(), QStringLiteral("cancelled"));
        // A cancelled job stays in the history. Its record names the id "id", while the reply to a
        // dispatch calls it "jobId".
        const QList<QJsonObject> history = QCoro::waitFor(client->fetchHistory());
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].value("id").toString(), id);
    }
};

QTEST_GUILESS_MAIN(TestRemoteCodingClient)
#include "test_remote_coding_client.moc"
