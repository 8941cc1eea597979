#include "dev_server.h"
#include "dev_server_fixture.h"
#include "workspace_fixture.h"

#include "providers/sync/sync_controller.h"
#include "services/sync/cloud_sync_service.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/memo_pad_header.h"

#include <QTest>

namespace {

QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

} // namespace

// The memo header's check mark tells whether sync works: a back-end that
// keeps refusing the token turns it into a failure mark, and a token it
// takes again brings the check back.
class TestMemoPadSyncIndicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedTokenShowsInsteadOfTheCheck()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        BoardFixture f;
        SyncController &sync = f.p().sync();
        sync.cloudSync().setBaseUrl(server.baseUrl());
        sync.setAccessTokenProvider([] { return giveToken(QStringLiteral("never-issued")); });
        sync.setAccessTokenRenewer([] { return giveToken(std::nullopt); });
        MemoPad pad(f.p());
        QWidget *mark = pad.header()->analysisDone();
        QVERIFY(!mark->property("syncFailed").toBool());

        QCoro::waitFor(sync._initCloudSync());
        QVERIFY(sync.authFailed());
        QTRY_VERIFY(mark->property("syncFailed").toBool());
        QVERIFY(!mark->toolTip().isEmpty());

        const QString good = issueToken(server.server(), QStringLiteral("kim@example.com"));
        sync.setAccessTokenProvider([good] { return giveToken(good); });
        QCoro::waitFor(sync.manualRefreshCloudData());
        QTRY_VERIFY(!mark->property("syncFailed").toBool());
        QVERIFY(mark->toolTip().isEmpty());
    }
};

QTEST_MAIN(TestMemoPadSyncIndicator)
#include "test_memo_pad_sync_indicator.moc"
