// The state object drives the remote-work clients: the back-end start after
// a sign-in starts the receiver and the exchange poll, sign-out stops both;
// the poll tells the home only when the inbox changed.

#include "backend_fixture.h"

#include "providers/memo/memo_controller.h"
#include "providers/remote/remote_controller.h"
#include "services/agent/approval_gate.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/task_exchange_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestRemoteController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInStartsAndSignOutStops()
    {
        BackendFixture f;
        f.p().setLocale(AppLocale::ko);
        RemoteController &remote = f.p().remote();
        remote.installHandlers();
        const QString token = issueToken(f.server.server(), WorkspaceFixture::kEmail);
        f.p().sync().setAccessTokenProvider([token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        QCoro::waitFor(f.p().sync()._initCloudSync());
        QVERIFY(remote.hasRemoteAuth());
        QVERIFY(remote.remoteDispatch().isRunning());
        QCOMPARE(remote.remoteDispatch().token(), std::optional<QString>(token));
        QVERIFY(remote.taskExchange().isPolling());
        QTRY_VERIFY(remote.lastRemoteStatus().contains(QString::fromUtf8("원격 수신 시작")));

        QCoro::waitFor(f.p().session().googleSignOut());
        QVERIFY(!remote.hasRemoteAuth());
        QVERIFY(!remote.remoteDispatch().isRunning());
        QVERIFY(!remote.remoteDispatch().token());
        QVERIFY(!remote.taskExchange().isPolling());
        QVERIFY(!remote.taskExchange().token());
    }

    // The receiver asks the app's own gate on the remote surface, in the
    // app's language, and remembers an allowed folder in the store.
    void receiverAsksTheAppsGate()
    {
        BackendFixture f;
        f.p().setLocale(AppLocale::ko);
        RemoteController &remote = f.p().remote();
        QTemporaryDir dir;
        QList<ApprovalRequest> asked;
        ApprovalAnswer answer = ApprovalAnswer::deny;
        QObject::connect(&f.p().approvals(), &ApprovalGate::requested, &f.p(), [&](quint64 id, const ApprovalRequest &r) {
            asked << r;
            f.p().approvals().answer(id, answer);
        });
        const RemoteJobAsk job{QStringLiteral("j"), QStringLiteral("p"), QStringLiteral("cursor"), dir.path()};
        const std::optional<QString> refused = QCoro::waitFor(remote.remoteDispatch().consent(job));
        QVERIFY(refused && refused->startsWith(QString::fromUtf8("사용자가 이 데스크톱에서 작업을 거절했습니다")));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].surface, QStringLiteral("remote"));
        QVERIFY(asked[0].details.contains(QString::fromUtf8("폴더: ") + dir.path()));
        QVERIFY(remote.remoteAllowedFolders().isEmpty());

        answer = ApprovalAnswer::allowOnce;
        QCOMPARE(QCoro::waitFor(remote.remoteDispatch().consent(job)), std::optional<QString>());
        QCOMPARE(f.p().storage().prefs().getStringList(QString::fromLatin1(RemoteJobConsent::kAllowedFoldersKey)),
                 std::optional<QStringList>(QStringList{dir.path()}));
        QCOMPARE(QCoro::waitFor(remote.remoteDispatch().consent(job)), std::optional<QString>());
        QCOMPARE(asked.size(), 2);
    }

    // The inbox poll answers every few seconds with the same list nearly
    // always: only a changed inbox tells the widgets, or the whole home
    // repaints at rest.
    void samePolledInboxDoesNotNotify()
    {
        BackendFixture f({QStringLiteral("report due tomorrow")});
        RemoteController &kim = f.p().remote();
        kim.installHandlers();
        kim.taskExchange().setToken(issueToken(f.server.server(), WorkspaceFixture::kEmail));
        QTRY_VERIFY(!f.p().memo().rawTasks().isEmpty());
        QVERIFY(QCoro::waitFor(kim.updateTaskExchangeProfile(QString(), QStringLiteral("kim"))));

        TaskExchangeService bob;
        bob.setToken(issueToken(f.server.server(), QStringLiteral("bob@example.com")));
        QVERIFY(QCoro::waitFor(bob.saveProfile(QStringLiteral("Bob"), QStringLiteral("@bob"))));

        // Counts the finished polls through the controller's own events handler.
        int polls = 0;
        const auto events = kim.taskExchange().onEvents;
        kim.taskExchange().onEvents = [&polls, events](const QList<QJsonObject> &list) {
            ++polls;
            events(list);
        };
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        kim.taskExchange().timings().pollMs = 5;
        kim.taskExchange().startPolling();
        QTRY_VERIFY(polls >= 3);
        QCOMPARE(changed.count(), 0);
        QVERIFY(kim.incomingExchangeTasks().isEmpty());

        QJsonObject task;
        task.insert(QStringLiteral("id"), QStringLiteral("t-1"));
        task.insert(QStringLiteral("text"), QStringLiteral("review the draft"));
        QVERIFY(QCoro::waitFor(bob.sendTask(std::nullopt, QStringLiteral("@kim"), task)));
        QTRY_COMPARE(kim.incomingExchangeTasks().size(), 1);
        QVERIFY(changed.count() >= 1);
        // The new event may still notify once on the next poll; after that
        // the same inbox and no events stay quiet.
        int settled = polls + 2;
        QTRY_VERIFY(polls >= settled);
        const int afterNew = int(changed.count());
        settled = polls + 3;
        QTRY_VERIFY(polls >= settled);
        QCOMPARE(changed.count(), afterNew);
        kim.taskExchange().disconnect();
    }
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "test_remote_controller.moc"
