// Task exchange against the stand-in: profile rules, sending a task to a
// nickname, and the polled inbox that keeps its list when a fetch fails.

#include "backend_fixture.h"
#include "task_outcome.h"

#include "providers/memo/memo_controller.h"
#include "providers/remote/remote_controller.h"
#include "services/remote/task_exchange_service.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kBob = QStringLiteral("bob@example.com");

} // namespace

class TestTaskExchangeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileNickname_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("saved");
        QTest::newRow("without @") << "bob" << "@bob";
        QTest::newRow("blanks around @") << " @bob " << "@bob";
        QTest::newRow("empty") << "" << "@";
    }

    void profileNickname()
    {
        QFETCH(QString, given);
        QFETCH(QString, saved);
        QCOMPARE(RemoteController::profileNickname(given), saved);
    }

    void profileName()
    {
        QCOMPARE(RemoteController::profileName(QStringLiteral(" Kim "), QStringLiteral("G")), QStringLiteral("Kim"));
        QCOMPARE(RemoteController::profileName(QStringLiteral("  "), QStringLiteral("Google Kim")), QStringLiteral("Google Kim"));
        QCOMPARE(RemoteController::profileName(QString(), std::nullopt), QStringLiteral("Zarvo User"));
    }

    void withoutTokenNothingIsSent()
    {
        DevServerFixture server;
        Endpoints::setForTests(Endpoints::forDevServer(server.baseUrl()));
        TaskExchangeService client;
        QVERIFY(!QCoro::waitFor(client.sendTask(std::nullopt, QStringLiteral("@bob"), QJsonObject{})));
        QVERIFY(!QCoro::waitFor(client.getProfile()));
        QVERIFY(!QCoro::waitFor(client.fetchInbox()));
        client.startPolling();
        QVERIFY(!client.isPolling());
        Endpoints::setForTests({});
    }

    // Kim sends a task to bob by nickname; bob's inbox poll shows it and
    // keeps showing it while a fetch fails.
    void sendToNicknameAndPollInbox()
    {
        BackendFixture f({QStringLiteral("report due tomorrow")});
        RemoteController &kim = f.p().remote();
        kim.installHandlers();
        kim.taskExchange().setToken(issueToken(f.server.server(), WorkspaceFixture::kEmail));
        QTRY_VERIFY(!f.p().memo().rawTasks().isEmpty());
        const QString taskId = f.p().memo().rawTasks().first().id;

        TaskExchangeService bob;
        bob.setToken(issueToken(f.server.server(), kBob));
        bob.timings().pollMs = 10;
        QVERIFY(QCoro::waitFor(bob.saveProfile(QStringLiteral("Bob"), QStringLiteral("@bob"))));

        QVERIFY(QCoro::waitFor(kim.updateTaskExchangeProfile(QString(), QStringLiteral("kim"))));
        QCOMPARE(kim.taskExchangeNickname(), std::optional<QString>(QStringLiteral("@kim")));
        // The nickname is bob's: another account cannot take it.
        QVERIFY(!QCoro::waitFor(kim.updateTaskExchangeProfile(QString(), QStringLiteral("bob"))));
        QCOMPARE(kim.taskExchangeNickname(), std::optional<QString>(QStringLiteral("@kim")));

        QVERIFY(!QCoro::waitFor(kim.sendTaskToNickname(QStringLiteral("no-such-task"), QStringLiteral("bob"), std::nullopt)));
        QVERIFY(!QCoro::waitFor(kim.sendTaskToNickname(taskId, QStringLiteral("  "), std::nullopt)));
        QVERIFY(QCoro::waitFor(kim.sendTaskToNickname(taskId, QStringLiteral(" bob "), QStringLiteral("   "))));
        QVERIFY(QCoro::waitFor(kim.sendTaskToNickname(taskId, QStringLiteral("@bob"), QStringLiteral(" see notes "))));

        QList<QJsonObject> shown;
        int events = 0;
        int ticks = 0;
        bool emptied = false;
        bob.onInbox = [&](const QList<QJsonObject> &records) {
            emptied = emptied || (records.isEmpty() && !shown.isEmpty());
            shown = records;
        };
        bob.onEvents = [&](const QList<QJsonObject> &list) {
            events += int(list.size());
            ++ticks;
        };
        bob.startPolling();
        QTRY_COMPARE(shown.size(), 2);
        QTRY_COMPARE(events, 2);
        QVERIFY(!shown[0].contains("note"));
        QCOMPARE(shown[1].value("note").toString(), QStringLiteral("see notes"));
        QCOMPARE(shown[0].value("task").toObject().value("id").toString(), taskId);

        // Failed fetches keep the list: only an answer replaces it.
        f.server.injectFault(QStringLiteral("/api/tasks/exchange"), 3, 500);
        const int before = ticks;
        QTRY_VERIFY(ticks >= before + 4);
        QCOMPARE(shown.size(), 2);
        QVERIFY(!emptied);
        bob.disconnect();
        QVERIFY(!bob.isPolling());
    }
};

QTEST_GUILESS_MAIN(TestTaskExchangeService)
#include "test_task_exchange_service.moc"
