// The state object drives the remote-work clients: the back-end start after
// a sign-in starts the receiver and the exchange poll, sign-out stops both.

#include "backend_fixture.h"

#include "providers/remote/remote_controller.h"
#include "services/agent/approval_gate.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/task_exchange_service.h"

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
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "test_remote_controller.moc"
