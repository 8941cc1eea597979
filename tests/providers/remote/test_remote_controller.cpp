// The state object drives the remote-work clients: the back-end start after
// a sign-in starts the receiver and the exchange poll, sign-out stops both;
// the poll tells the home only when the inbox changed.

#include "backend_fixture.h"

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

    // The inbox handler tells the widgets only when the list differs from
    // the one shown: the poll answers every 10 s with the same list nearly
    // always, and each notification repaints the whole home.
    void inboxNotifiesOnlyWhenItChanges()
    {
        BackendFixture f;
        RemoteController &remote = f.p().remote();
        remote.installHandlers();
        QJsonObject record;
        record.insert(QStringLiteral("id"), QStringLiteral("x-1"));
        record.insert(QStringLiteral("note"), QStringLiteral("see notes"));
        QJsonObject other = record;
        other.insert(QStringLiteral("note"), QStringLiteral("see the draft"));

        // Each step: the inbox the poll answers, and whether it notifies.
        const QList<std::pair<QList<QJsonObject>, bool>> steps = {
            {{}, false},             // empty, as at start
            {{record}, true},        // a task arrives
            {{record}, false},       // the same answer again
            {{other}, true},         // same id, another note
            {{other, record}, true}, // a second task
            {{other, record}, false},
            {{}, true},              // all taken
            {{}, false},
        };
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const qsizetype before = changed.count();
            remote.taskExchange().onInbox(steps[i].first);
            QVERIFY2(changed.count() - before == (steps[i].second ? 1 : 0), qPrintable(QString::number(i)));
            QCOMPARE(remote.incomingExchangeTasks(), steps[i].first);
        }
    }

    // Against the stand-in: once a sent task shows, the polls that answer
    // the same inbox leave the home alone. Without the rule every poll
    // notifies, so the provider never gets three quiet polls in a row.
    void polledSameInboxStaysQuiet()
    {
        BackendFixture f;
        RemoteController &kim = f.p().remote();
        kim.installHandlers();
        kim.taskExchange().setToken(issueToken(f.server.server(), WorkspaceFixture::kEmail));
        QVERIFY(QCoro::waitFor(kim.updateTaskExchangeProfile(QString(), QStringLiteral("kim"))));
        TaskExchangeService bob;
        bob.setToken(issueToken(f.server.server(), QStringLiteral("bob@example.com")));
        QVERIFY(QCoro::waitFor(bob.saveProfile(QStringLiteral("Bob"), QStringLiteral("@bob"))));
        QJsonObject task;
        task.insert(QStringLiteral("id"), QStringLiteral("t-1"));
        task.insert(QStringLiteral("text"), QStringLiteral("review the draft"));
        QVERIFY(QCoro::waitFor(bob.sendTask(std::nullopt, QStringLiteral("@kim"), task)));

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
        QTRY_COMPARE(kim.incomingExchangeTasks().size(), 1);
        QVERIFY(changed.count() >= 1);

        // Other work of the fixture may still notify now and then: what
        // counts is that quiet polls follow, within a bounded number.
        const int limit = polls + 40;
        int quietSince = polls;
        qsizetype seen = changed.count();
        while (polls - quietSince < 3 && polls < limit) {
            const int next = polls + 1;
            QVERIFY(QTest::qWaitFor([&] { return polls >= next; }, 10'000));
            if (changed.count() != seen) {
                seen = changed.count();
                quietSince = polls;
            }
        }
        QVERIFY2(polls - quietSince >= 3, "every poll of the same inbox notified");
        QCOMPARE(kim.incomingExchangeTasks().size(), 1);
        kim.taskExchange().disconnect();
    }
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "test_remote_controller.moc"
