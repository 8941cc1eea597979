#include "dev_server.h"
#include "dev_server_fixture.h"
#include "providers/memo_controller.h"
#include "providers/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/sync/cloud_sync_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "utils/account_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");
const QString kOther = QStringLiteral("lee@example.com");

QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

QStringList texts(const QList<MemoPage> &pages)
{
    QStringList out;
    for (const MemoPage &p : pages)
        out << p.id + QLatin1Char('=') + p.text;
    return out;
}

SyncState stateWithPages(const QStringList &pageTexts)
{
    SyncState state;
    for (int i = 0; i < pageTexts.size(); ++i) {
        MemoPage page;
        page.id = QString::number(i + 1);
        page.text = pageTexts[i];
        state.pages.append(page.toJson());
    }
    state.settings.insert(QStringLiteral("locale"), QStringLiteral("en"));
    return state;
}

} // namespace

class TestCloudSync : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    NoProtection _protection;
    std::unique_ptr<DevServerFixture> _server;
    int _serial = 0;

    qint64 serverVersion(const QString &email)
    {
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("SELECT version FROM sync_state WHERE account = ?"));
        q.addBindValue(email.toLower());
        if (!q.exec() || !q.next())
            return 0;
        return q.value(0).toLongLong();
    }

    QStringList serverPages(const QString &email)
    {
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("SELECT pages FROM sync_state WHERE account = ?"));
        q.addBindValue(email.toLower());
        if (!q.exec() || !q.next())
            return {};
        QList<MemoPage> pages;
        for (const QJsonValue &v : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array())
            pages.append(MemoPage::fromJson(v.toObject()));
        return texts(pages);
    }

    void configureClient(CloudSyncService &client)
    {
        client.setBaseUrl(_server->baseUrl());
        client.timings().debounceMs = 40;
        client.timings().requestTimeoutMs = 1500;
        client.timings().pullIntervalMs = 60'000;
    }

    QString newStorePath() { return _dir.filePath(QStringLiteral("device-%1.json").arg(++_serial)); }

    // One signed-in device over its own store (created when missing).
    std::unique_ptr<ZarvoProvider> makeDevice(const QString &storePath, const QString &email, bool start = true,
                                              std::function<void(PreferenceStore &)> prepare = {})
    {
        auto provider = signedInProvider(storePath, _protection, email, {}, prepare);
        provider->memo().timings().editPauseMs = 60'000;
        SyncController &sync = provider->sync();
        configureClient(sync.cloudSync());
        sync.timings().guardWindowMs = 400;
        sync.timings().resumePushLimitMs = 300;
        sync.timings().startPushLimitMs = 2000;
        sync.timings().startPullLimitMs = 2000;
        const QString token = issueToken(_server->server(), email);
        sync.setAccessTokenProvider([token] { return giveToken(token); });
        if (start)
            QCoro::waitFor(sync._initCloudSync());
        return provider;
    }

    static void typeOnPage(ZarvoProvider &device, int index, const QString &text)
    {
        MemoController &memo = device.memo();
        while (memo.pages().size() <= index) {
            // New pages come through the local store as the page editor adds them.
            QList<MemoPage> pages = memo.pages();
            MemoPage page;
            page.id = QString::number(pages.size() + 1);
            page.title = QStringLiteral("Page ") + page.id;
            pages.append(page);
            memo.replacePagesFromSync(pages);
        }
        if (memo.currentPageIndex() != index)
            memo.switchPage(index);
        memo.updateMemo(text);
    }

    static void waitUntilClean(ZarvoProvider &device)
    {
        QTRY_VERIFY_WITH_TIMEOUT(device.sync().dirtyPageIds().isEmpty() && !device.sync().cloudPushPending()
                                     && !device.sync().cloudSync().hasPendingPush()
                                     && !device.sync().cloudSync().isPushing(),
                                 5000);
    }

    static void pull(ZarvoProvider &device) { QCoro::waitFor(device.sync()._pullFromCloud()); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_dir.isValid());
    }

    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
    }

    void cleanup() { _server.reset(); }

    // ------------------------------------------------------------ the client

    void baseAddressMustBeHttpsOrLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("loopback range") << "http://127.0.0.5:8080" << true;
        QTest::newRow("localhost") << "http://localhost:8080" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("plain http") << "http://api.example.com" << false;
        QTest::newRow("private address") << "http://10.0.0.1" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void baseAddressMustBeHttpsOrLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(CloudSyncService::isAllowedBaseUrl(QUrl(url)), allowed);
    }

    void insecureAddressSendsNothing()
    {
        CloudSyncService client;
        configureClient(client);
        client.setBaseUrl(QUrl(QStringLiteral("http://api.example.com")));
        client.configure(issueToken(_server->server(), kEmail));
        QVERIFY(!QCoro::waitFor(client.push(stateWithPages({QStringLiteral("x")}))));
        QVERIFY(!QCoro::waitFor(client.pull(true)));
    }

    void emptyTokenSendsNothing()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(QString());
        QVERIFY(!client.isConfigured());
        QVERIFY(!QCoro::waitFor(client.push(stateWithPages({QStringLiteral("x")}))));
        QCOMPARE(serverVersion(kEmail), 0);
        client.updateToken(QString());
        QVERIFY(!QCoro::waitFor(client.pull(true)));
    }

    void pushThenPullWithSince()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        int versions = 0;
        client.onVersion = [&](qint64, const QString &updatedAt) {
            ++versions;
            QVERIFY(!updatedAt.isEmpty());
        };
        QVERIFY(QCoro::waitFor(client.push(stateWithPages({QStringLiteral("one")}))));
        QCOMPARE(client.version(), 1);
        QCOMPARE(versions, 1);

        int applied = 0;
        client.onData = [&](const QJsonObject &) { ++applied; };
        // Nothing newer than what this client pushed: 304, nothing applied.
        QVERIFY(!QCoro::waitFor(client.pull(false)));
        QCOMPARE(applied, 0);
        // A forced pull applies whatever the server holds.
        const auto forced = QCoro::waitFor(client.pull(true));
        QVERIFY(forced);
        QCOMPARE(applied, 1);
        QCOMPARE(forced->value(QStringLiteral("pages")).toArray().size(), 1);

        // Another device pushes: the plain pull now brings it.
        CloudSyncService other;
        configureClient(other);
        other.configure(issueToken(_server->server(), kEmail));
        QVERIFY(QCoro::waitFor(other.push(stateWithPages({QStringLiteral("two")}))));
        QVERIFY(QCoro::waitFor(client.pull(false)));
        QCOMPARE(client.version(), 2);
    }

    void accountsDoNotSeeEachOther()
    {
        CloudSyncService a;
        configureClient(a);
        a.configure(issueToken(_server->server(), kEmail));
        QVERIFY(QCoro::waitFor(a.push(stateWithPages({QStringLiteral("kim's")}))));
        CloudSyncService b;
        configureClient(b);
        b.configure(issueToken(_server->server(), kOther));
        const auto reply = QCoro::waitFor(b.pull(true));
        QVERIFY(reply);
        QCOMPARE(reply->value(QStringLiteral("version")).toInt(), 0);
        QVERIFY(reply->value(QStringLiteral("pages")).toArray().isEmpty());
    }

    void unknownTokenIsRefused()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(QStringLiteral("not-issued"));
        QString error;
        client.onError = [&](const QString &message) { error = message; };
        QVERIFY(!QCoro::waitFor(client.push(stateWithPages({QStringLiteral("x")}))));
        QCOMPARE(error, QStringLiteral("Authentication expired"));
        QVERIFY(!QCoro::waitFor(client.pull(true)));
        QCOMPARE(error, QStringLiteral("Authentication expired. Please sign in again."));
    }

    void burstOfDebouncedPushesSendsTheLast()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        QStringList succeeded;
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            client.pushDebounced([&succeeded, text] {
                return CloudSyncService::DebouncedPush{stateWithPages({text}), [&succeeded, text] { succeeded << text; }};
            });
        }
        QTRY_COMPARE(succeeded, QStringList{QStringLiteral("c")});
        QCOMPARE(serverVersion(kEmail), 1);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=c")});
    }

    void immediatePushDropsPendingDebounce()
    {
        CloudSyncService client;
        configureClient(client);
        client.timings().debounceMs = 200;
        client.configure(issueToken(_server->server(), kEmail));
        bool debouncedRan = false;
        bool built = false;
        client.pushDebounced([&] {
            built = true;
            return CloudSyncService::DebouncedPush{stateWithPages({QStringLiteral("old")}), [&] { debouncedRan = true; }};
        });
        QVERIFY(QCoro::waitFor(client.pushImmediate(stateWithPages({QStringLiteral("new")}))));
        QTest::qWait(400);
        QVERIFY(!built);
        QVERIFY(!debouncedRan);
        QCOMPARE(serverVersion(kEmail), 1);
    }

    // One 401: exactly one refresh and one resend. Two: the resend's 401 is
    // final, without a second refresh and without the error callback.
    void unauthorizedRefreshesOnceAndRetriesOnce_data()
    {
        QTest::addColumn<int>("rejections");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("one 401") << 1 << true;
        QTest::newRow("two 401") << 2 << false;
    }

    void unauthorizedRefreshesOnceAndRetriesOnce()
    {
        QFETCH(int, rejections);
        QFETCH(bool, pushed);
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        const QString fresh = issueToken(_server->server(), kEmail);
        int refreshes = 0;
        client.onTokenRefresh = [&] {
            ++refreshes;
            return giveToken(fresh);
        };
        int errors = 0;
        client.onError = [&](const QString &) { ++errors; };
        // A third request would get through unfaulted and store the state,
        // so the server's version shows how many were sent.
        _server->injectFault(QStringLiteral("/api/sync/push"), rejections, 401);
        QCOMPARE(QCoro::waitFor(client.push(stateWithPages({QStringLiteral("x")}))), pushed);
        QCOMPARE(refreshes, 1);
        QCOMPARE(errors, 0);
        QCOMPARE(client.token(), std::optional<QString>(fresh));
        QCOMPARE(serverVersion(kEmail), pushed ? 1 : 0);
        // The client keeps its token and tries again on the next call.
        QVERIFY(QCoro::waitFor(client.push(stateWithPages({QStringLiteral("y")}))));
        QCOMPARE(refreshes, 1);
    }

    void pulledVersionIsKeptOnlyAfterApplying()
    {
        CloudSyncService writer;
        configureClient(writer);
        writer.configure(issueToken(_server->server(), kEmail));
        QVERIFY(QCoro::waitFor(writer.push(stateWithPages({QStringLiteral("x")}))));

        CloudSyncService reader;
        configureClient(reader);
        reader.configure(issueToken(_server->server(), kEmail));
        bool fail = true;
        int versions = 0;
        reader.onVersion = [&](qint64, const QString &) { ++versions; };
        reader.onData = [&](const QJsonObject &) {
            if (fail)
                throw std::runtime_error("cannot apply");
        };
        QVERIFY(!QCoro::waitFor(reader.pull(false)));
        QCOMPARE(reader.version(), 0);
        QCOMPARE(versions, 0);
        // The next periodic pull asks for the same version again.
        fail = false;
        QVERIFY(QCoro::waitFor(reader.pull(false)));
        QCOMPARE(reader.version(), 1);
        QCOMPARE(versions, 1);
    }

    void malformedPullChangesNothing()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("keep me"));
        waitUntilClean(*device);
        const qint64 version = device->sync().cloudSync().version();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 device->sync()._handleCloudData(QJsonObject{
                                     {QStringLiteral("pages"), QJsonArray{}},
                                     {QStringLiteral("tasks"), QStringLiteral("not a list")}}));
        QCOMPARE(texts(device->memo().pages()), QStringList{QStringLiteral("1=keep me")});
        QCOMPARE(device->sync().cloudSync().version(), version);
    }

    // ------------------------------------------------------------ two devices

    void editOnOneDeviceReachesTheOther()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("buy milk"));
        QVERIFY(a->sync().cloudPushPending());
        QVERIFY(a->sync().dirtyPageIds().contains(QStringLiteral("1")));
        waitUntilClean(*a);
        QCOMPARE(a->sync().syncedPageBaseline().value(QStringLiteral("1")), QStringLiteral("buy milk"));
        const int revision = b->memo().memoRevision();
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), QStringList{QStringLiteral("1=buy milk")});
        QVERIFY(b->memo().memoRevision() > revision);
        QVERIFY(b->sync().dirtyPageIds().isEmpty());
    }

    void concurrentEditsOfDifferentPagesBothSurvive()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("first"));
        typeOnPage(*a, 1, QStringLiteral("second"));
        waitUntilClean(*a);
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), (QStringList{QStringLiteral("1=first"), QStringLiteral("2=second")}));

        // Both edit at once, each a different page.
        typeOnPage(*a, 0, QStringLiteral("first, edited on A"));
        typeOnPage(*b, 1, QStringLiteral("second, edited on B"));
        waitUntilClean(*a);
        waitUntilClean(*b);
        pull(*a);
        waitUntilClean(*a);
        pull(*b);
        waitUntilClean(*b);
        pull(*a);
        const QStringList expected{QStringLiteral("1=first, edited on A"), QStringLiteral("2=second, edited on B")};
        QCOMPARE(texts(a->memo().pages()), expected);
        QCOMPARE(texts(b->memo().pages()), expected);
        QCOMPARE(serverPages(kEmail), expected);
    }

    void editWhileOtherSideIsInsideItsWindowIsNotLost()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("p1"));
        typeOnPage(*a, 1, QStringLiteral("p2"));
        waitUntilClean(*a);
        pull(*b);

        // B types on page 1 with a long window; A meanwhile changes page 2.
        b->sync().timings().guardWindowMs = 60'000;
        b->sync().cloudSync().timings().debounceMs = 60'000;
        b->memo().switchPage(0);
        b->memo().updateMemo(QStringLiteral("p1 from B"));
        a->memo().switchPage(1);
        a->memo().updateMemo(QStringLiteral("p2 from A"));
        waitUntilClean(*a);

        // B's pull lands inside its window: its pages stay, it pushes at once.
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), (QStringList{QStringLiteral("1=p1 from B"), QStringLiteral("2=p2")}));
        QTRY_VERIFY(b->sync().dirtyPageIds().isEmpty());

        // A's edit is newer than what B pushed back; it wins on A and returns
        // to the server, and B takes it once its window closed.
        pull(*a);
        QCOMPARE(texts(a->memo().pages()), (QStringList{QStringLiteral("1=p1 from B"), QStringLiteral("2=p2 from A")}));
        waitUntilClean(*a);
        b->sync().timings().guardWindowMs = 10;
        b->sync().cloudSync().timings().debounceMs = 10;
        b->memo().updateMemo(b->memo().memoText()); // reopens and then closes the short window
        for (int round = 0; round < 2; ++round) {
            waitUntilClean(*b);
            pull(*b);
            waitUntilClean(*b);
            pull(*a);
            waitUntilClean(*a);
        }
        const QStringList expected{QStringLiteral("1=p1 from B"), QStringLiteral("2=p2 from A")};
        QCOMPARE(texts(a->memo().pages()), expected);
        QCOMPARE(texts(b->memo().pages()), expected);
    }

    void randomConcurrentEditsConverge()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        QRandomGenerator rng(7u);
        for (int round = 0; round < 6; ++round) {
            for (ZarvoProvider *device : {a.get(), b.get()}) {
                const int edits = 1 + int(rng.bounded(3));
                for (int e = 0; e < edits; ++e) {
                    const int index = int(rng.bounded(3));
                    typeOnPage(*device, index, QStringLiteral("r%1 e%2 %3").arg(round).arg(e).arg(rng.bounded(1000)));
                }
            }
            waitUntilClean(*a);
            waitUntilClean(*b);
            for (int i = 0; i < 3; ++i) {
                pull(*a);
                waitUntilClean(*a);
                pull(*b);
                waitUntilClean(*b);
            }
            QCOMPARE(texts(a->memo().pages()), texts(b->memo().pages()));
            QCOMPARE(texts(a->memo().pages()), serverPages(kEmail));
        }
    }

    void tasksOfAnotherPageDoNotReplaceTheBoard()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("write report tomorrow"));
        typeOnPage(*a, 1, QStringLiteral("call the bank today"));
        a->memo().switchPage(0);
        QTRY_VERIFY(!a->memo().rawTasks().isEmpty());
        waitUntilClean(*a);
        pull(*b);
        b->memo().switchPage(1);
        QTRY_VERIFY(!b->memo().rawTasks().isEmpty());
        // B pushes page 2's tasks; A still shows page 1.
        QVERIFY(QCoro::waitFor(b->sync()._pushToCloudImmediate()));
        const QList<TaskItem> before = a->memo().rawTasks();
        pull(*a);
        QCOMPARE(a->memo().rawTasks().size(), before.size());
        QCOMPARE(a->memo().rawTasks().first().rawText, before.first().rawText);

        // The same page on both: the pulled list is taken.
        a->memo().switchPage(1);
        QVERIFY(QCoro::waitFor(b->sync()._pushToCloudImmediate()));
        pull(*a);
        QCOMPARE(a->memo().rawTasks().first().id, b->memo().rawTasks().first().id);
    }

    void manualAndForcedSyncPullMergeAndPushBack_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("manual refresh") << true;
        QTest::newRow("settings sync") << false;
    }

    void manualAndForcedSyncPullMergeAndPushBack()
    {
        QFETCH(bool, manual);
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("from A"));
        waitUntilClean(*a);
        // B holds a page the server has never seen and takes A's page.
        QList<MemoPage> pages = b->memo().pages();
        MemoPage extra;
        extra.id = QStringLiteral("b1");
        extra.text = QStringLiteral("only on B");
        pages.append(extra);
        b->memo().replacePagesFromSync(pages);
        const qint64 before = serverVersion(kEmail);
        QCoro::waitFor(manual ? b->sync().manualRefreshCloudData() : b->sync().forceCloudSync());
        QVERIFY(!b->sync().isRefreshingCloud());
        QCOMPARE(texts(b->memo().pages()), (QStringList{QStringLiteral("1=from A"), QStringLiteral("b1=only on B")}));
        QTRY_VERIFY(serverPages(kEmail).contains(QStringLiteral("b1=only on B")));
        QVERIFY(serverVersion(kEmail) > before);
    }

    // ------------------------------------------------------------ faults

    void failedPushKeepsThePageDirty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("count");
        QTest::newRow("500") << 500 << 0 << false << 1;
        QTest::newRow("time-out") << 0 << 3000 << false << 1;
        QTest::newRow("dropped") << 0 << 0 << true << 3;
        QTest::newRow("401 after retry") << 401 << 0 << false << 2;
    }

    void failedPushKeepsThePageDirty()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(int, count);
        auto device = makeDevice(newStorePath(), kEmail);
        _server->injectFault(QStringLiteral("/api/sync/push"), count, status, delayMs, drop);
        typeOnPage(*device, 0, QStringLiteral("typed while the back-end fails"));
        const QString id = QStringLiteral("1");
        QVERIFY(QCoro::waitFor(device->sync()._pushToCloudImmediate()) == false);
        QVERIFY(device->sync().dirtyPageIds().contains(id));
        QCOMPARE(serverVersion(kEmail), 0);

        // The pull in between keeps the unconfirmed text (dirty).
        _server->clearFaults();
        pull(*device);
        QCOMPARE(device->memo().memoText(), QStringLiteral("typed while the back-end fails"));

        // The next push carries it.
        typeOnPage(*device, 0, QStringLiteral("typed while the back-end fails!"));
        waitUntilClean(*device);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=typed while the back-end fails!")});
    }

    // ------------------------------------------------------------ lifecycle

    void pauseWhileSignedInPushesAtOnce()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        device->sync().cloudSync().timings().debounceMs = 60'000;
        typeOnPage(*device, 0, QStringLiteral("before the lid closes"));
        QVERIFY(device->sync().cloudSync().hasPendingPush());
        QCoro::waitFor(device->onAppPaused());
        QVERIFY(!device->sync().cloudSync().hasPendingPush());
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=before the lid closes")});
        QVERIFY(device->sync().dirtyPageIds().isEmpty());
        QCOMPARE(device->sync().syncedPageBaseline().value(QStringLiteral("1")), QStringLiteral("before the lid closes"));
        const qint64 afterPause = serverVersion(kEmail);
        QCoro::waitFor(device->saveAll());
        QCOMPARE(serverVersion(kEmail), afterPause + 1);
    }

    void pauseWhileSignedOutOnlySavesLocally()
    {
        auto device = makeDevice(newStorePath(), kEmail, false);
        device->memo().updateMemo(QStringLiteral("offline note"));
        QCoro::waitFor(device->onAppPaused());
        QCoro::waitFor(device->saveAll());
        QCOMPARE(serverVersion(kEmail), 0);
        QCOMPARE(device->storage().prefs().getString(QStringLiteral("zarvo_memo_text")),
                 std::optional<QString>(QStringLiteral("offline note")));
    }

    void resumeGivesUpOnTheSlowPrePushAndStillPulls()
    {
        auto other = makeDevice(newStorePath(), kEmail);
        typeOnPage(*other, 0, QStringLiteral("from the other desk"));
        typeOnPage(*other, 1, QStringLiteral("second page"));
        waitUntilClean(*other);

        auto device = makeDevice(newStorePath(), kEmail, true);
        device->sync().cloudSync().timings().requestTimeoutMs = 5000;
        // A dirty page that the back-end is too slow to take.
        typeOnPage(*device, 2, QStringLiteral("local third page"));
        device->sync().cloudSync().dispose();
        QVERIFY(device->sync().dirtyPageIds().contains(QStringLiteral("3")));
        QTest::qWait(device->sync().timings().guardWindowMs + 50);
        // Every push waits at the server far longer than the resume does.
        _server->injectFault(QStringLiteral("/api/sync/push"), 2, 0, 2000, false);
        QCoro::waitFor(device->onAppResumed());
        // The pull came back while the pushes still wait at the server.
        QCOMPARE(serverPages(kEmail), (QStringList{QStringLiteral("1=from the other desk"), QStringLiteral("2=second page")}));
        QVERIFY(texts(device->memo().pages()).contains(QStringLiteral("1=from the other desk")));
        QVERIFY(texts(device->memo().pages()).contains(QStringLiteral("3=local third page")));
        // And the push lands afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(serverPages(kEmail).contains(QStringLiteral("3=local third page")), 5000);
    }

    void resumeWithBackendDownStillTriesToPull()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("kept"));
        device->sync().cloudSync().dispose();
        // Nothing listens there any more.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        QUrl closed = _server->baseUrl();
        closed.setPort(probe.serverPort());
        probe.close();
        device->sync().cloudSync().setBaseUrl(closed);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[CloudSync\\] 🔄 Pulling from cloud")));
        QCoro::waitFor(device->onAppResumed());
        QVERIFY(device->sync().dirtyPageIds().contains(QStringLiteral("1")));
        QCOMPARE(device->memo().memoText(), QStringLiteral("kept"));
        QVERIFY(!device->sync().isRefreshingCloud());
    }

    void killedWithPendingPushPushesAfterRestart()
    {
        const QString tool = QStringLiteral(ZARVO_BINARY_DIR "/tests/sync_child");
        if (!QFile::exists(tool))
            QSKIP("sync_child is not built");
        const QString storePath = newStorePath();
        QProcess child;
        child.setProgram(tool);
        child.setArguments({storePath, kEmail, _server->baseUrl().toString(), issueToken(_server->server(), kEmail),
                            QStringLiteral("typed just before the crash")});
        child.start();
        QVERIFY(child.waitForStarted(5000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("edited")
                                     || child.state() != QProcess::Running,
                                 10000);
        QCOMPARE(child.state(), QProcess::Running);
        // Wait until the edit and its dirty mark are on disk, then kill.
        const QString dirtyKey = AccountKey::forAccount(QStringLiteral("zarvo_dirty_page_ids"), kEmail);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(storePath);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray raw = file.readAll();
                return raw.contains(dirtyKey.toUtf8()) && raw.contains("typed just before the crash");
            }(),
            5000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(serverVersion(kEmail), 0);

        auto restarted = makeDevice(storePath, kEmail);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=typed just before the crash")});
        QVERIFY(restarted->sync().dirtyPageIds().isEmpty());
    }

    // ------------------------------------------------------------ bookkeeping

    void bookkeepingBelongsToItsAccount()
    {
        const QString storePath = newStorePath();
        auto device = makeDevice(storePath, kEmail, false, [](PreferenceStore &store) {
            store.setString(AccountKey::forAccount(QStringLiteral("zarvo_dirty_page_ids"), kEmail), QStringLiteral("[\"1\"]"));
            store.setString(AccountKey::forAccount(QStringLiteral("zarvo_synced_page_baseline"), kEmail),
                            QStringLiteral("{\"1\":\"kim's text\"}"));
            // What an older build left under the shared keys is nobody's.
            store.setString(QStringLiteral("zarvo_dirty_page_ids"), QStringLiteral("[\"9\"]"));
        });
        QVERIFY(device->sync().dirtyPageIds().contains(QStringLiteral("1")));
        QVERIFY(!device->sync().dirtyPageIds().contains(QStringLiteral("9")));

        device->sync().clearAccountState();
        device->memo().clearAccountData();
        device->setUserEmail(kOther);
        device->_loadUserData();
        QVERIFY(device->sync().dirtyPageIds().isEmpty());
        QVERIFY(device->sync().syncedPageBaseline().isEmpty());
        // Lee's edits are kept apart from Kim's.
        device->sync()._markPageDirty(QStringLiteral("7"));
        QCOMPARE(device->storage().prefs().getString(AccountKey::forAccount(QStringLiteral("zarvo_dirty_page_ids"), kEmail)),
                 std::optional<QString>(QStringLiteral("[\"1\"]")));

        device->sync().clearAccountState();
        device->memo().clearAccountData();
        device->setUserEmail(kEmail);
        device->_loadUserData();
        QCOMPARE(device->sync().dirtyPageIds().ids(), QStringList{QStringLiteral("1")});
        QCOMPARE(device->sync().syncedPageBaseline().value(QStringLiteral("1")), QStringLiteral("kim's text"));
    }

    void pushReturningAfterAccountSwitchCapturesNothing()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("kim's page"));
        _server->injectFault(QStringLiteral("/api/sync/push"), 1, 0, 500, false);
        auto push = device->sync()._pushToCloudImmediate();
        // The account changes while the push is on its way.
        device->sync().clearAccountState();
        device->memo().clearAccountData();
        device->setUserEmail(kOther);
        device->_loadUserData();
        QVERIFY(QCoro::waitFor(std::move(push)));
        QVERIFY(device->sync().syncedPageBaseline().isEmpty());
        QVERIFY(!device->storage().prefs().contains(
            AccountKey::forAccount(QStringLiteral("zarvo_synced_page_baseline"), kOther)));
    }

    // ------------------------------------------------------------ applying a pull

    void emptyServerPages_data()
    {
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("one blank page") << QStringList{QStringLiteral("  ")} << QStringList{QStringLiteral("1=")} << false;
        QTest::newRow("two pages") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                   << QStringList{QStringLiteral("1=a"), QStringLiteral("2=b")} << true;
    }

    void emptyServerPages()
    {
        QFETCH(QStringList, local);
        QFETCH(QStringList, after);
        QFETCH(bool, pushed);
        auto device = makeDevice(newStorePath(), kEmail, false);
        for (int i = 0; i < local.size(); ++i) {
            QList<MemoPage> pages = i == 0 ? QList<MemoPage>{} : device->memo().pages();
            MemoPage page;
            page.id = QString::number(i + 1);
            page.text = local[i];
            pages.append(page);
            device->memo().replacePagesFromSync(pages);
        }
        device->sync().cloudSync().configure(issueToken(_server->server(), kEmail));
        device->sync()._handleCloudData(QJsonObject{{QStringLiteral("pages"), QJsonArray{}}});
        QCOMPARE(texts(device->memo().pages()), after);
        QTRY_COMPARE(serverVersion(kEmail), pushed ? 1 : 0);
    }

    void focusedEditorHoldsPagesBackButTakesTasksAndLocale()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("same"));
        typeOnPage(*device, 1, QStringLiteral("mine"));
        waitUntilClean(*device);
        device->memo().switchPage(0);
        device->memo().setMemoFieldFocus(true);
        MemoPage same;
        same.id = QStringLiteral("1");
        same.text = QStringLiteral("same");
        MemoPage theirs;
        theirs.id = QStringLiteral("2");
        theirs.text = QStringLiteral("theirs");
        TaskItem task;
        task.id = QStringLiteral("t1");
        task.rawText = QStringLiteral("same");
        task.displayText = QStringLiteral("same");
        device->sync()._handleCloudData(QJsonObject{
            {QStringLiteral("pages"), QJsonArray{same.toJson(), theirs.toJson()}},
            {QStringLiteral("tasks"), QJsonArray{task.toJson()}},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("locale"), QStringLiteral("ko")}}}});
        QCOMPARE(texts(device->memo().pages()), (QStringList{QStringLiteral("1=same"), QStringLiteral("2=mine")}));
        QCOMPARE(device->memo().rawTasks().size(), 1);
        QCOMPARE(device->memo().rawTasks().first().id, QStringLiteral("t1"));
        QCOMPARE(device->locale(), AppLocale::ko);
        device->sync()._handleCloudData(QJsonObject{
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("locale"), QStringLiteral("fr")}}}});
        QCOMPARE(device->locale(), AppLocale::ko);
    }

    void mergeShrinkingThePageListResetsTheIndex()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        for (int i = 0; i < 4; ++i)
            typeOnPage(*device, i, QStringLiteral("page %1").arg(i + 1));
        waitUntilClean(*device);
        QCOMPARE(device->memo().currentPageIndex(), 3);
        // Another device deleted pages 3 and 4.
        CloudSyncService other;
        configureClient(other);
        other.configure(issueToken(_server->server(), kEmail));
        QJsonArray kept;
        for (const MemoPage &p : device->memo().pages().mid(0, 2))
            kept.append(p.toJson());
        QVERIFY(QCoro::waitFor(other.push(SyncState{kept, {}, {}})));
        pull(*device);
        QCOMPARE(texts(device->memo().pages()), (QStringList{QStringLiteral("1=page 1"), QStringLiteral("2=page 2")}));
        QCOMPARE(device->memo().currentPageIndex(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCloudSync)
#include "test_cloud_sync.moc"
