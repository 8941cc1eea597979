// The state object drives the remote-work clients: the back-end start after
// a sign-in starts the receiver and the exchange poll, sign-out stops both.

#include "backend_fixture.h"

#include "providers/remote/remote_controller.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/task_exchange_service.h"

#include <QTest>

class TestRemoteController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInStartsAndSignOutStops()
    {
        BackendFixture f;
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
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "test_remote_controller.moc"
