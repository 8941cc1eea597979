#include "dev_server.h"
#include "test_paths.h"
#include "dev_server_fixture.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/sync/cloud_sync_service.h"
#include "services/sync/push_body_device.h"
#include "services/sync/push_body_writer.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "two_device_soak.h"
#include "providers/workspace/workspace_controller.h"
#include "utils/account_key.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QSignalSpy>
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

// Everything a push's body device gives, read in pieces of the given sizes
// in turn, as a reader that waits when nothing is ready; stops at its end
// or error. startOverAt: after that many bytes the device starts over.
struct DeviceRead
{
    QByteArray bytes;
    bool error = false;
};
DeviceRead readDevice(PushBodyDevice &device, QList<int> pieceSizes, qint64 startOverAt = -1)
{
    DeviceRead read;
    QSignalSpy ready(&device, &QIODevice::readyRead);
    QSignalSpy failed(&device, &PushBodyDevice::failed);
    // A ceiling for a blocked pool, not a timing.
    const QDeadlineTimer ceiling(120'000);
    for (qsizetype turn = 0; !ceiling.hasExpired(); ++turn) {
        QByteArray piece(pieceSizes.at(turn % pieceSizes.size()), Qt::Uninitialized);
        const qint64 n = device.read(piece.data(), piece.size());
        if (n < 0) {
            QCoreApplication::processEvents();
            read.error = !failed.isEmpty() || read.bytes.size() != device.length();
            return read;
        }
        read.bytes.append(piece.constData(), n);
        if (startOverAt >= 0 && read.bytes.size() >= startOverAt) {
            startOverAt = -1;
            read.bytes.clear();
            device.reset();
        }
        if (n == 0)
            ready.wait(100);
    }
    read.error = true;
    return read;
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

Q_DECLARE_METATYPE(SyncState)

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

    // As after a restart of a back-end that forgot the tokens it issued.
    void revokeAllTokens()
    {
        QSqlQuery q(_server->server().store().database());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM google_access_tokens")));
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
        // Most cases wait out this window after every edit (waitUntilClean):
        // it is the suite's time, so it is no longer than the cases need.
        sync.timings().guardWindowMs = 150;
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

    // Two devices of one account, both holding these pages (typed on A, pulled by B).
    struct TwoDevices
    {
        std::unique_ptr<ZarvoProvider> a;
        std::unique_ptr<ZarvoProvider> b;
    };
    TwoDevices twoDevicesWith(const QStringList &pageTexts)
    {
        TwoDevices d{makeDevice(newStorePath(), kEmail), makeDevice(newStorePath(), kEmail)};
        for (int i = 0; i < pageTexts.size(); ++i)
            typeOnPage(*d.a, i, pageTexts[i]);
        waitUntilClean(*d.a);
        pull(*d.b);
        return d;
    }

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

    // A sync refused before anything is sent (an address that is not
    // https) ends at once for its waiters, who are told it failed.
    void syncRefusedBeforeSendingEndsAtOnce()
    {
        auto device = makeDevice(newStorePath(), kEmail, false);
        device->sync().cloudSync().setBaseUrl(QUrl(QStringLiteral("http://api.example.com")));
        device->sync().cloudSync().configure(issueToken(_server->server(), kEmail));
        typeOnPage(*device, 0, QStringLiteral("kept here"));
        QVERIFY(!QCoro::waitFor(device->sync()._pushToCloudImmediate()));
        QCoro::waitFor(device->onAppPaused());
        QVERIFY(device->sync().dirtyPageIds().contains(QStringLiteral("1")));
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

    // A pull's tasks come already read, the way applying the reply reads
    // them (an entry that is no task left out), so the window does not read
    // thousands of them itself.
    void fetchedTasksComeReadWithTheReply()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        SyncState state = stateWithPages({QStringLiteral("Buy milk\nWalk the dog")});
        TaskItem milk;
        milk.id = QStringLiteral("t1");
        milk.rawText = QStringLiteral("Buy milk");
        milk.priority = TaskPriority::today;
        TaskItem dog;
        dog.id = QStringLiteral("t2");
        dog.rawText = QStringLiteral("Walk the dog");
        dog.deadline = QDateTime(QDate(2026, 12, 24), QTime(9, 0));
        state.tasks = {milk.toJson(), QJsonObject{{QStringLiteral("priority"), QStringLiteral("high")}}, 7,
                       dog.toJson()};
        QVERIFY(QCoro::waitFor(client.push(state)));

        const CloudSyncService::FetchResult fetched = QCoro::waitFor(client.fetch(true));
        QCOMPARE(fetched.outcome, CloudSyncService::Outcome::ok);
        QVERIFY(fetched.tasks);
        QCOMPARE(fetched.tasks->size(), 2);
        QCOMPARE(TaskItem::listToJson(*fetched.tasks), TaskItem::listToJson({milk, dog}));
        QCOMPARE(TaskItem::listToJson(*fetched.tasks),
                 TaskItem::listToJson(TaskItem::listFromJson(fetched.reply.value(QStringLiteral("tasks")).toArray())));
    }

    // The body is written task by task, and must read exactly as the whole
    // state written as one JSON document: the server and older clients read
    // it as such.
    void bodyIsTheWholeStateAsOneDocument_data()
    {
        QTest::addColumn<SyncState>("state");
        TaskItem plain;
        plain.id = QStringLiteral("t1");
        plain.rawText = QStringLiteral("Buy milk");
        TaskItem full;
        full.id = QStringLiteral("gemini_3_1765");
        full.rawText = QStringLiteral("D-3 \"발표\" 준비\t\\ \u0001 😀 </script>");
        full.displayText = QStringLiteral("발표 준비");
        full.details = QStringLiteral("line one\nline two");
        full.priority = TaskPriority::today;
        full.category = TaskCategory::startup;
        full.deadline = QDateTime(QDate(2026, 12, 24), QTime(9, 0));
        full.dDay = -3;
        full.alarmDateTime = QDateTime(QDate(2026, 12, 24), QTime(8, 30), Qt::UTC);
        full.subtasks = QList<SubTask>{SubTask{QStringLiteral("s1"), QStringLiteral("슬라이드"), true}};
        full.url = QStringLiteral("https://example.com/?a=1&b=\"2\"");
        SyncState empty;
        QTest::newRow("nothing") << empty;
        SyncState mixed = stateWithPages({QStringLiteral("Buy milk\n발표"), QString()});
        mixed.baseVersion = 9'007'199'254'740'993LL;
        mixed.tasks = {plain.toJson(), 7, QStringLiteral("x\"y"), QJsonValue(), QJsonArray{1, 2.5}};
        mixed.taskItems = {full, plain};
        MemoPage held;
        held.id = QStringLiteral("7");
        held.title = QStringLiteral("메모 \"2\"");
        held.text = QStringLiteral("line\t\u0002 😀\n발표");
        held.emoji = QStringLiteral("📌");
        held.colorValue = 0xff00ff00u;
        mixed.pageItems = {held, held};
        QTest::newRow("json and items, with a base version") << mixed;
        SyncState itemsOnly = stateWithPages({QStringLiteral("a")});
        itemsOnly.baseVersion = 0;
        itemsOnly.taskItems = {full};
        QTest::newRow("items only") << itemsOnly;
    }

    void bodyIsTheWholeStateAsOneDocument()
    {
        QFETCH(SyncState, state);
        QJsonArray tasks = state.tasks;
        for (const TaskItem &task : state.taskItems)
            tasks.append(task.toJson());
        QJsonArray pages = state.pages;
        for (const MemoPage &page : state.pageItems)
            pages.append(page.toJson());
        QJsonObject whole{{QStringLiteral("pages"), pages},
                          {QStringLiteral("tasks"), tasks},
                          {QStringLiteral("settings"), state.settings}};
        if (state.baseVersion)
            whole.insert(QStringLiteral("baseVersion"), *state.baseVersion);
        QCOMPARE(CloudSyncService::encodeBody(state), QJsonDocument(whole).toJson(QJsonDocument::Compact));
    }

    // The body a push sends as it is written: the same bytes as the body
    // made whole, however the reader takes it, also when the network stack
    // starts it over halfway (its resend after a dropped connection).
    void streamedBodyIsTheBodyAsEncoded_data()
    {
        bodyIsTheWholeStateAsOneDocument_data();
        SyncState many = stateWithPages({QStringLiteral("long\n발표 😀")});
        MemoPage itemPage;
        itemPage.id = QStringLiteral("9");
        itemPage.text = QStringLiteral("a page held as the app holds it \"\\");
        many.pageItems = {itemPage};
        many.baseVersion = 41;
        for (int i = 0; i < 3000; ++i) {
            TaskItem task;
            task.id = QString::number(i);
            task.rawText = QStringLiteral("D-3 발표 준비 %1 \"quoted\"").arg(i);
            task.displayText = task.rawText;
            many.taskItems.append(task);
        }
        QTest::newRow("several writer turns") << many;
    }

    void streamedBodyIsTheBodyAsEncoded()
    {
        QFETCH(SyncState, state);
        const QByteArray whole = CloudSyncService::encodeBody(state);
        auto shared = std::make_shared<const SyncState>(state);
        QCOMPARE(PushBodyWriter::lengthOf(*shared), whole.size());
        const QList<QList<int>> readers = {{32 * 1024}, {1}, {7, 4096, 100'000}};
        for (const QList<int> &sizes : readers) {
            PushBodyDevice device(shared, whole.size());
            const DeviceRead read = readDevice(device, sizes);
            QVERIFY(!read.error);
            QCOMPARE(read.bytes, whole);
        }
        PushBodyDevice startedOver(shared, whole.size());
        const DeviceRead again = readDevice(startedOver, {1000}, whole.size() / 2);
        QVERIFY(!again.error);
        QCOMPARE(again.bytes, whole);
    }

    // The length goes out before the body: a body that comes out at
    // another length is refused before its last byte, never sent whole.
    void streamedBodyOfAnotherLengthIsNeverSentWhole_data()
    {
        QTest::addColumn<int>("off");
        QTest::newRow("longer than counted") << -1;
        QTest::newRow("shorter than counted") << 1;
        QTest::newRow("much shorter than counted") << 500'000;
    }

    void streamedBodyOfAnotherLengthIsNeverSentWhole()
    {
        QFETCH(int, off);
        SyncState state = stateWithPages({QStringLiteral("x")});
        for (int i = 0; i < 2000; ++i) {
            TaskItem task;
            task.id = QString::number(i);
            task.rawText = QStringLiteral("buy milk %1").arg(i);
            state.taskItems.append(task);
        }
        const QByteArray whole = CloudSyncService::encodeBody(state);
        PushBodyDevice device(std::make_shared<const SyncState>(state), whole.size() + off);
        QSignalSpy failed(&device, &PushBodyDevice::failed);
        const DeviceRead read = readDevice(device, {32 * 1024});
        QVERIFY(read.error);
        QVERIFY(read.bytes.size() < device.length());
        QVERIFY(whole.startsWith(read.bytes));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 60'000);
    }

    // A push whose connection drops before any answer is sent again by the
    // network stack, its body started over.
    void pushBuiltOffThreadSurvivesOneDroppedConnection()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        _server->injectFault(QStringLiteral("/api/sync/push"), 1, 0, 0, true);
        const auto pushed = QCoro::waitFor(client.pushBuiltOffThread([] {
            SyncState state = stateWithPages({QStringLiteral("sent again")});
            for (int i = 0; i < 2000; ++i) {
                TaskItem task;
                task.id = QString::number(i);
                task.rawText = QStringLiteral("buy milk %1").arg(i);
                state.taskItems.append(task);
            }
            return state;
        }));
        QCOMPARE(pushed.outcome, CloudSyncService::Outcome::ok);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=sent again")});
    }

    // A pull reply read with its tasks apart gives the same tasks and the
    // same reply as the whole reading, with a null in place of each task;
    // a reply the light scan cannot follow is read whole, so a bad one fails
    // as it always did.
    void replyReadWithTasksApartReadsAsWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("apart");
        TaskItem tricky;
        tricky.id = QStringLiteral("t1");
        tricky.rawText = QStringLiteral("braces ]}{[ \"quoted\" \\ 발표 😀");
        tricky.subtasks = QList<SubTask>{SubTask{QStringLiteral("s1"), QStringLiteral("a,b]"), false}};
        TaskItem plain;
        plain.id = QStringLiteral("t2");
        plain.rawText = QStringLiteral("Buy milk");
        plain.deadline = QDateTime(QDate(2026, 12, 24), QTime(9, 0));
        const QJsonArray tasks{tricky.toJson(), 7, QStringLiteral("x"), QJsonValue(), QJsonArray{1, QJsonObject{}},
                               QJsonObject{{QStringLiteral("rawText"), 3}}, plain.toJson()};
        const QJsonObject reply{{QStringLiteral("version"), 12},
                                {QStringLiteral("pages"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}}}},
                                {QStringLiteral("tasks"), tasks},
                                {QStringLiteral("updatedAt"), QStringLiteral("2026-12-17T01:00:00Z")}};
        QTest::newRow("compact") << QJsonDocument(reply).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("indented") << QJsonDocument(reply).toJson(QJsonDocument::Indented) << true;
        QTest::newRow("empty list") << QByteArray(R"( {"tasks" : [ ] , "version":1} )") << true;
        QTest::newRow("no list") << QByteArray(R"({"version":1,"pages":[]})") << false;
        QTest::newRow("list is an object") << QByteArray(R"({"tasks":{"id":"t"}})") << false;
        QTest::newRow("escaped key") << QByteArray(R"({"t\u0061sks":[{"id":"a","rawText":"x"}]})") << false;
        QTest::newRow("two lists") << QByteArray(R"({"tasks":[{"id":"a","rawText":"x"}],"tasks":[]})") << false;
        QTest::newRow("bad entry") << QByteArray(R"({"tasks":[{"id":}],"version":1})") << false;
        QTest::newRow("bad scalar") << QByteArray(R"({"tasks":[tru],"version":1})") << false;
        QTest::newRow("bad rest") << QByteArray(R"({"tasks":[],"version":})") << false;
        QTest::newRow("text after") << QByteArray(R"({"tasks":[]} x)") << false;
        QTest::newRow("cut short") << QByteArray(R"({"tasks":[{"id":"a"})") << false;
        QTest::newRow("not an object") << QByteArray(R"([{"tasks":[]}])") << false;
        // Long enough for a reading that may cut the body to cut it several
        // times: its tasks must come in their order, none lost at a cut.
        QJsonArray many;
        for (int i = 0; i < 6000; ++i) {
            TaskItem task = plain;
            task.id = QStringLiteral("m%1").arg(i);
            task.rawText = QStringLiteral("line %1 발표").arg(i);
            many.append(i % 500 == 7 ? QJsonValue(i) : QJsonValue(task.toJson()));
        }
        QJsonObject longReply = reply;
        longReply.insert(QStringLiteral("tasks"), many);
        QTest::newRow("long list") << QJsonDocument(longReply).toJson(QJsonDocument::Compact) << true;
        QByteArray badLast = QJsonDocument(longReply).toJson(QJsonDocument::Compact);
        badLast.replace("\"rawText\":\"line 5999 ", "\"rawText\":line 5999 ");
        QTest::newRow("long list, its last entry bad") << badLast << false;
    }

    void replyReadWithTasksApartReadsAsWhole()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, apart);
        using Tasks = CloudSyncService::ReplyTasks;
        const CloudSyncService::ParsedReply whole = CloudSyncService::parseReply(body, Tasks::inReply);
        QJsonObject expected = whole.document.object();
        if (apart) {
            QJsonArray nulls;
            for (qsizetype i = 0; i < expected.value(QStringLiteral("tasks")).toArray().size(); ++i)
                nulls.append(QJsonValue());
            expected.insert(QStringLiteral("tasks"), nulls);
        }
        const auto readsAsWhole = [&](const CloudSyncService::ParsedReply &read) {
            QCOMPARE(read.error.error, whole.error.error);
            QCOMPARE(bool(read.tasks), bool(whole.tasks));
            if (whole.tasks)
                QCOMPARE(TaskItem::listToJson(*read.tasks), TaskItem::listToJson(*whole.tasks));
            QCOMPARE(read.document.object(), expected);
            QCOMPARE(read.document.isObject(), whole.document.isObject());
        };
        readsAsWhole(CloudSyncService::parseReply(body, Tasks::readApart));
        if (QTest::currentTestFailed())
            return;
        // As a pull's worker reads it: from a body it holds alone and may cut.
        QByteArray taken(body.constData(), body.size());
        readsAsWhole(CloudSyncService::parseReplyTaking(taken, Tasks::readApart));
    }

    // A push whose state is made on a worker: what the builder made is what
    // the server stores; a builder that fails sends nothing; a state made
    // for an account that signed out while it was being made goes nowhere.
    void stateBuiltOffThreadIsPushedAsBuilt()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        const auto built = QCoro::waitFor(client.pushBuiltOffThread([] { return stateWithPages({QStringLiteral("built")}); }));
        QCOMPARE(built.outcome, CloudSyncService::Outcome::ok);
        QCOMPARE(built.version, 1);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=built")});

        const auto failed = QCoro::waitFor(client.pushBuiltOffThread([]() -> SyncState {
            throw std::runtime_error("the state could not be made");
        }));
        QCOMPARE(failed.outcome, CloudSyncService::Outcome::failed);
        QCOMPARE(serverVersion(kEmail), 1);
    }

    void accountChangeWhileTheStateIsBuiltSendsNothing()
    {
        CloudSyncService client;
        configureClient(client);
        client.configure(issueToken(_server->server(), kEmail));
        QSemaphore building;
        QSemaphore goOn;
        auto push = client.pushBuiltOffThread([&building, &goOn] {
            building.release();
            goOn.acquire();
            return stateWithPages({QStringLiteral("kim's")});
        });
        // A ceiling for a blocked pool, not a timing.
        QVERIFY(building.tryAcquire(1, 60'000));
        client.configure(issueToken(_server->server(), kOther));
        goOn.release();
        const auto result = QCoro::waitFor(std::move(push));
        QCOMPARE(result.outcome, CloudSyncService::Outcome::failed);
        QCOMPARE(serverVersion(kEmail), 0);
        QCOMPARE(serverVersion(kOther), 0);
    }

    // A push that names the version it was merged from lands only on that
    // version; one without it is stored as it comes.
    void pushOnAStaleBaseIsRefused()
    {
        CloudSyncService a;
        configureClient(a);
        a.configure(issueToken(_server->server(), kEmail));
        CloudSyncService b;
        configureClient(b);
        b.configure(issueToken(_server->server(), kEmail));
        const auto pushOn = [](CloudSyncService &client, const QString &text, std::optional<qint64> base) {
            SyncState state = stateWithPages({text});
            state.baseVersion = base;
            return QCoro::waitFor(client.pushWithOutcome(state));
        };
        using Outcome = CloudSyncService::Outcome;
        QCOMPARE(pushOn(a, QStringLiteral("a1"), 0).outcome, Outcome::ok);
        const CloudSyncService::PushResult refused = pushOn(b, QStringLiteral("b1"), 0);
        QCOMPARE(refused.outcome, Outcome::conflict);
        QCOMPARE(b.version(), 0);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=a1")});
        QCOMPARE(pushOn(b, QStringLiteral("b2"), 1).outcome, Outcome::ok);
        QCOMPARE(b.version(), 2);
        QCOMPARE(pushOn(a, QStringLiteral("a3"), std::nullopt).outcome, Outcome::ok);
        QCOMPARE(serverVersion(kEmail), 3);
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

    // Every push's answer takes over its version. The window learns of it in
    // a turn of its own, once for answers close together, and not inside
    // the turn that took the answer: there it refreshed everything it shows.
    void versionTakenOverRefreshesTheWindowLaterAndOnce()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        waitUntilClean(*device);
        SyncController &sync = device->sync();
        const qint64 version = sync.cloudSync().version();
        QSignalSpy changed(device.get(), &ZarvoProvider::changed);
        sync.cloudSync().adoptVersion(version + 1, QStringLiteral("2026-03-08T10:00:00.000Z"));
        sync.cloudSync().adoptVersion(version + 2, QStringLiteral("2026-03-08T10:00:01.000Z"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(sync.lastCloudSyncAt(), QStringLiteral("2026-03-08T10:00:01.000Z"));
        QTRY_VERIFY(changed.count() > 0);
        QCOMPARE(changed.count(), 1);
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

    // What the user set on a task travels with its page: the other device
    // shows it after its own analyses, and edits of different tasks made on
    // both devices at once both stand.
    void taskEditsReachTheOtherDevice()
    {
        auto d = twoDevicesWith({QStringLiteral("Prepare pitch deck\nBuy milk\nWalk the dog")});
        const auto analyse = [](ZarvoProvider &device) {
            device.memo().analysisDebounce()->stop();
            device.memo()._analyzeWithGemini();
            QTRY_VERIFY(!device.memo().isAnalyzing());
        };
        const auto find = [](ZarvoProvider &device, const QString &needle) -> std::optional<TaskItem> {
            for (const TaskItem &t : device.memo().rawTasks())
                if (t.rawText.contains(needle))
                    return t;
            return std::nullopt;
        };
        analyse(*d.a);
        analyse(*d.b);
        MemoController::TaskEdit deck;
        deck.details = QStringLiteral("Slides 20p");
        deck.priority = TaskPriority::urgent;
        d.a->memo().updateTask(find(*d.a, QStringLiteral("pitch"))->id, deck);
        MemoController::TaskEdit dog;
        dog.details = QStringLiteral("before 8");
        d.b->memo().updateTask(find(*d.b, QStringLiteral("dog"))->id, dog);
        QVERIFY(d.a->sync().dirtyPageIds().contains(QStringLiteral("1")));
        QVERIFY(QCoro::waitFor(d.a->sync()._pushToCloudImmediate()));
        pull(*d.b);
        QVERIFY(QCoro::waitFor(d.b->sync()._pushToCloudImmediate()));
        pull(*d.a);
        for (ZarvoProvider *device : {d.a.get(), d.b.get()}) {
            analyse(*device);
            QCOMPARE(find(*device, QStringLiteral("pitch"))->details, std::optional<QString>(QStringLiteral("Slides 20p")));
            QCOMPARE(find(*device, QStringLiteral("pitch"))->priority, TaskPriority::urgent);
            QCOMPARE(find(*device, QStringLiteral("dog"))->details, std::optional<QString>(QStringLiteral("before 8")));
            QVERIFY(!find(*device, QStringLiteral("milk"))->details);
        }
        QCOMPARE(d.a->memo().currentTaskEdits(), d.b->memo().currentTaskEdits());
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

    // Whether a pulled list is the page's own is found on a worker; a line
    // typed away meanwhile decides against it, as it would have had the
    // pull been applied at once: the board never takes a task whose line
    // the page no longer holds.
    void aLineTypedAwayWhileThePulledTasksAreCheckedKeepsTheBoard()
    {
        auto a = makeDevice(newStorePath(), kEmail);
        auto b = makeDevice(newStorePath(), kEmail);
        typeOnPage(*a, 0, QStringLiteral("write report tomorrow\ncall the bank today"));
        QTRY_VERIFY(!a->memo().rawTasks().isEmpty());
        waitUntilClean(*a);
        pull(*b);
        // B reads the page itself: its tasks are the same lines under ids of its own.
        b->memo().analysisDebounce()->stop();
        b->memo()._analyzeWithGemini();
        QTRY_VERIFY(!b->memo().isAnalyzing());
        QTRY_VERIFY(!b->memo().rawTasks().isEmpty());
        QVERIFY(QCoro::waitFor(b->sync()._pushToCloudImmediate()));
        const auto ids = [](ZarvoProvider &device) {
            QSet<QString> out;
            for (const TaskItem &task : device.memo().rawTasks())
                out.insert(task.id);
            return out;
        };
        QVERIFY(!ids(*a).intersects(ids(*b)));

        int checks = 0;
        a->sync().afterPulledTasksChecked = [&] {
            ++checks;
            a->memo().updateMemo(QStringLiteral("write report tomorrow\ncall mom"));
        };
        pull(*a);
        QCOMPARE(checks, 1);
        QCOMPARE(a->memo().memoText(), QStringLiteral("write report tomorrow\ncall mom"));
        QVERIFY(!ids(*a).intersects(ids(*b)));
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

    // ------------------------------------------------------------ nothing lost

    // A device that pushes without having pulled first must not drop a page
    // the other device added meanwhile, and the other device must not then
    // take that page as removed.
    void newPageSurvivesAPushFromADeviceThatHadNotPulled()
    {
        auto [a, b] = twoDevicesWith({QStringLiteral("shared")});
        const QString trip = b->workspaces().addWorkspace(QStringLiteral("Trip"));
        b->memo().updateMemo(QStringLiteral("passport"));
        waitUntilClean(*b);
        // A types once; its push goes out without a pull of its own.
        a->memo().updateMemo(QStringLiteral("shared, edited"));
        waitUntilClean(*a);
        const QString tripPage = trip + QStringLiteral("=passport");
        QVERIFY(serverPages(kEmail).contains(tripPage));
        pull(*b);
        QVERIFY(texts(b->memo().pages()).contains(tripPage));
        QVERIFY(texts(a->memo().pages()).contains(tripPage));
        QVERIFY(texts(b->memo().pages()).contains(QStringLiteral("1=shared, edited")));
    }

    // A pull inside the guard window is merged; the version is taken only
    // with the content it names, and the other device's edit survives the
    // push that follows.
    void pullInsideTheGuardWindowIsMerged()
    {
        auto [a, b] = twoDevicesWith({QStringLiteral("p1"), QStringLiteral("p2")});
        b->sync().timings().guardWindowMs = 60'000;
        b->sync().cloudSync().timings().debounceMs = 60'000;
        typeOnPage(*b, 0, QStringLiteral("p1 from B"));
        QVERIFY(b->sync().cloudPushPending());
        typeOnPage(*a, 1, QStringLiteral("p2 from A"));
        waitUntilClean(*a);

        pull(*b);
        const QStringList expected{QStringLiteral("1=p1 from B"), QStringLiteral("2=p2 from A")};
        QCOMPARE(texts(b->memo().pages()), expected);
        // B's own edit went up with the merge, on top of A's version.
        QTRY_COMPARE(serverPages(kEmail), expected);
        QCOMPARE(b->sync().cloudSync().version(), serverVersion(kEmail));
        pull(*a);
        QCOMPARE(texts(a->memo().pages()), expected);
    }

    // A rename (title or icon) and a text edit of the same page on two
    // devices: both stand, in either order.
    void renameAndTextEditOfOnePageBothStand_data()
    {
        QTest::addColumn<bool>("renameFirst");
        QTest::newRow("rename first") << true;
        QTest::newRow("text first") << false;
    }

    void renameAndTextEditOfOnePageBothStand()
    {
        QFETCH(bool, renameFirst);
        auto [a, b] = twoDevicesWith({QStringLiteral("old text")});
        const auto rename = [&] {
            a->workspaces().updateWorkspaceMeta(QStringLiteral("1"), QStringLiteral("✈️"), QStringLiteral("Travel"));
            waitUntilClean(*a);
        };
        const auto edit = [&] {
            b->memo().updateMemo(QStringLiteral("old text\nnew line"));
            waitUntilClean(*b);
        };
        if (renameFirst) {
            rename();
            edit();
        } else {
            edit();
            rename();
        }
        pull(*a);
        pull(*b);
        for (ZarvoProvider *device : {a.get(), b.get()}) {
            const MemoPage &page = device->memo().pages().first();
            QCOMPARE(page.title, QStringLiteral("Travel"));
            QCOMPARE(page.emoji, std::optional<QString>(QStringLiteral("✈️")));
            QCOMPARE(page.text, QStringLiteral("old text\nnew line"));
        }
    }

    // Both devices change the same page, their clocks 20 s apart: every
    // line of both stays, on both devices and on the server.
    void concurrentLineEditsKeepBothSidesWhateverTheClocks_data()
    {
        QTest::addColumn<int>("skewA"); // seconds A's clock is ahead while it edits
        QTest::newRow("A's clock ahead") << 20;
        QTest::newRow("A's clock behind") << -20;
    }

    void concurrentLineEditsKeepBothSidesWhateverTheClocks()
    {
        QFETCH(int, skewA);
        auto [a, b] = twoDevicesWith({QStringLiteral("one\ntwo\nthree")});
        Clock::setSource([skewA] { return QDateTime::currentDateTime().addSecs(skewA); });
        a->memo().updateMemo(QStringLiteral("one by A\ntwo\nthree"));
        waitUntilClean(*a);
        Clock::setSource({});
        b->memo().updateMemo(QStringLiteral("one\ntwo\nthree\nfour by B"));
        waitUntilClean(*b);
        pull(*a);
        const QString expected = QStringLiteral("one by A\ntwo\nthree\nfour by B");
        QCOMPARE(a->memo().memoText(), expected);
        QCOMPARE(b->memo().memoText(), expected);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=") + expected});
    }

    // A page removed before its push was confirmed leaves the dirty set: the
    // device reports clean once the rest is pushed.
    void removedUnconfirmedPageLeavesTheDirtySet()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("kept"));
        waitUntilClean(*device);
        _server->injectFault(QStringLiteral("/api/sync/push"), 1000, 500);
        const QString draft = device->workspaces().addWorkspace(QStringLiteral("Draft"));
        device->memo().updateMemo(QStringLiteral("never confirmed"));
        QVERIFY(!QCoro::waitFor(device->sync()._pushToCloudImmediate()));
        QVERIFY(device->sync().dirtyPageIds().contains(draft));
        device->workspaces().removeWorkspace(draft);
        _server->clearFaults();
        QVERIFY(QCoro::waitFor(device->sync()._pushToCloudImmediate()));
        waitUntilClean(*device);
        QVERIFY(device->sync().dirtyPageIds().isEmpty());
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=kept")});
    }

    // Removing a page that is not the one shown (from the workspace rail or
    // from its tab; neither asks for a push itself) pushes, and no later pull
    // brings the page back.
    void removedPageIsPushedAndStaysRemoved_data()
    {
        QTest::addColumn<bool>("fromTab");
        QTest::newRow("workspace rail") << false;
        QTest::newRow("page tab") << true;
    }

    void removedPageIsPushedAndStaysRemoved()
    {
        QFETCH(bool, fromTab);
        auto [a, b] = twoDevicesWith({QStringLiteral("keep"), QStringLiteral("remove me")});
        // Shown and analysed before the removal, so that nothing else pushes.
        a->memo().switchPage(0);
        QTRY_VERIFY(!a->memo().isAnalyzing());
        waitUntilClean(*a);
        if (fromTab)
            a->memo().removePage(1);
        else
            a->workspaces().removeWorkspace(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(serverPages(kEmail) == QStringList{QStringLiteral("1=keep")}, 5000);
        waitUntilClean(*a);
        pull(*a);
        pull(*b);
        QCOMPARE(texts(a->memo().pages()), QStringList{QStringLiteral("1=keep")});
        QCOMPARE(texts(b->memo().pages()), QStringList{QStringLiteral("1=keep")});
    }

    // A back-end whose state never held this device's pages (as after a
    // restore from an older copy): the pull deletes nothing; the pages stay,
    // go up again, and the user is told.
    void pullFromAServerThatLostThePagesKeepsThem()
    {
        auto [a, b] = twoDevicesWith({QStringLiteral("keep"), QStringLiteral("ten thousand lines")});
        pull(*a);
        // The server's state is replaced by one that never held them.
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("UPDATE sync_state SET version = version + 5, pages = ? WHERE account = ?"));
        q.addBindValue(QStringLiteral(R"([{"id":"9","title":"Old","text":"from the old copy"}])"));
        q.addBindValue(kEmail);
        QVERIFY(q.exec());
        pull(*a);
        QStringList held = texts(a->memo().pages());
        held.sort();
        QCOMPARE(held, (QStringList{QStringLiteral("1=keep"), QStringLiteral("2=ten thousand lines"),
                                    QStringLiteral("9=from the old copy")}));
        const auto notice = a->sync().takeSetAsideNotice();
        QVERIFY(notice);
        QCOMPARE(notice->why, SyncController::SetAsideNotice::Why::serverBehind);
        QCOMPARE(notice->count, 2);
        QTRY_COMPARE_WITH_TIMEOUT(serverPages(kEmail).size(), qsizetype(3), 5000);
        pull(*b);
        QCOMPARE(texts(b->memo().pages()).size(), qsizetype(3));
    }

    // The same back-end copy met at the next start: the version merged last
    // is stored with the baseline, so a pull below it is a history that went
    // back, as for a running app. Every page stays and goes up again, and
    // the user is told; a device that starts afterwards keeps them too.
    void startAgainstAnOlderServerCopyKeepsEveryPage()
    {
        const QString store = newStorePath();
        QString oldPages;
        qint64 oldVersion = 0;
        {
            auto a = makeDevice(store, kEmail);
            typeOnPage(*a, 0, QStringLiteral("page 1"));
            typeOnPage(*a, 1, QStringLiteral("page 2"));
            waitUntilClean(*a);
            QSqlQuery q(_server->server().store().database());
            q.prepare(QStringLiteral("SELECT version, pages FROM sync_state WHERE account = ?"));
            q.addBindValue(kEmail.toLower());
            QVERIFY(q.exec() && q.next());
            oldVersion = q.value(0).toLongLong();
            oldPages = q.value(1).toString();
            for (int i = 2; i < 9; ++i)
                typeOnPage(*a, i, QStringLiteral("page %1").arg(i + 1));
            waitUntilClean(*a);
            QVERIFY(serverVersion(kEmail) > oldVersion);
            a->memo().savePagesNow();
            QVERIFY(a->storage().prefs().waitForWrites());
            a->dispose();
        }
        // The back-end is put back to the copy that held two of the pages.
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("UPDATE sync_state SET version = ?, pages = ? WHERE account = ?"));
        q.addBindValue(oldVersion);
        q.addBindValue(oldPages);
        q.addBindValue(kEmail.toLower());
        QVERIFY(q.exec());

        auto again = makeDevice(store, kEmail);
        pull(*again);
        QCOMPARE(again->memo().pages().size(), qsizetype(9));
        QVERIFY(again->sync().setAsidePages().isEmpty());
        const auto notice = again->sync().takeSetAsideNotice();
        QVERIFY(notice);
        QCOMPARE(notice->why, SyncController::SetAsideNotice::Why::serverBehind);
        QCOMPARE(notice->count, 7);
        QTRY_COMPARE_WITH_TIMEOUT(serverPages(kEmail).size(), qsizetype(9), 5000);
    }

    // A real removal on another device still removes the page, and keeps a
    // copy here that can be put back.
    void pageRemovedElsewhereIsSetAsideAndRestorable()
    {
        auto [a, b] = twoDevicesWith({QStringLiteral("keep"), QStringLiteral("remove me")});
        a->memo().switchPage(0);
        QTRY_VERIFY(!a->memo().isAnalyzing());
        waitUntilClean(*a);
        a->workspaces().removeWorkspace(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(serverPages(kEmail) == QStringList{QStringLiteral("1=keep")}, 5000);
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), QStringList{QStringLiteral("1=keep")});
        const auto notice = b->sync().takeSetAsideNotice();
        QVERIFY(notice);
        QCOMPARE(notice->why, SyncController::SetAsideNotice::Why::removedElsewhere);
        QCOMPARE(notice->count, 1);
        QVERIFY(!b->sync().takeSetAsideNotice());
        QCOMPARE(b->sync().setAsidePages().size(), 1);
        QCOMPARE(b->sync().setAsidePages().first().page.text, QStringLiteral("remove me"));

        QVERIFY(b->sync().restoreSetAsidePage(QStringLiteral("2")));
        QVERIFY(b->sync().setAsidePages().isEmpty());
        QCOMPARE(texts(b->memo().pages()), (QStringList{QStringLiteral("1=keep"), QStringLiteral("2=remove me")}));
        QTRY_COMPARE_WITH_TIMEOUT(serverPages(kEmail), (QStringList{QStringLiteral("1=keep"), QStringLiteral("2=remove me")}),
                                  5000);
    }

    // Copies are kept for the whole time named, over a restart, and go after it.
    void setAsideCopiesOutliveARestartForTheirTime()
    {
        const QString store = newStorePath();
        const QDateTime start(QDate(2026, 12, 1), QTime(9, 0));
        Clock::setSource([start] { return start; });
        {
            auto device = makeDevice(store, kEmail, false);
            device->sync()._loadSyncBookkeeping();
            PageSetAside aside([&]() -> PreferenceStore & { return device->storage().prefs(); });
            aside.load(kEmail);
            MemoPage page;
            page.id = QStringLiteral("7");
            page.text = QStringLiteral("kept aside");
            aside.add({page});
            QVERIFY(device->storage().prefs().flush());
            QVERIFY(device->storage().prefs().waitForWrites());
            device->dispose();
        }
        for (const auto &[days, kept] : {std::pair{PageSetAside::kKeepDays, true}, std::pair{PageSetAside::kKeepDays + 1, false}}) {
            Clock::setSource([start, days] { return start.addDays(days); });
            auto device = makeDevice(store, kEmail, false);
            device->sync()._loadSyncBookkeeping();
            QCOMPARE(device->sync().setAsidePages().size(), kept ? 1 : 0);
            device->dispose();
        }
        Clock::setSource({});
    }

    // A page removed while a run is under way goes up once the run ends: a
    // run whose push is already on its way does not take it, and nothing
    // else would ask for a push.
    void pageRemovedDuringARunIsPushed_data()
    {
        QTest::addColumn<bool>("fromTab");
        QTest::newRow("workspace rail") << false;
        QTest::newRow("page tab") << true;
    }

    void pageRemovedDuringARunIsPushed()
    {
        QFETCH(bool, fromTab);
        auto [a, b] = twoDevicesWith({QStringLiteral("keep"), QStringLiteral("remove me")});
        a->memo().switchPage(0);
        QTRY_VERIFY(!a->memo().isAnalyzing());
        waitUntilClean(*a);
        _server->injectFault(QStringLiteral("/api/sync/push"), 1, 0, 600);
        QCoro::Task<bool> run = a->sync()._pushToCloudImmediate();
        QTRY_VERIFY(a->sync().cloudSync().isPushing());
        if (fromTab)
            a->memo().removePage(1);
        else
            a->workspaces().removeWorkspace(QStringLiteral("2"));
        QCoro::waitFor(std::move(run));
        QTRY_VERIFY_WITH_TIMEOUT(serverPages(kEmail) == QStringList{QStringLiteral("1=keep")}, 10000);
        waitUntilClean(*a);
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), QStringList{QStringLiteral("1=keep")});
    }

    // This device's push is stored but every answer to it lost, and the pull
    // that follows fails as well; the other desktop then takes the push and
    // removes one of its lines. The next merge here must not count that line
    // as added here: it stays removed, and the other new line stays.
    void lineRemovedElsewhereAfterALostPushAnswerStaysRemoved()
    {
        auto [a, b] = twoDevicesWith({QStringLiteral("a\nb")});
        const QString push = QStringLiteral("/api/sync/push");
        const QString pullPath = QStringLiteral("/api/sync/pull");
        // The network stack resends once by itself: its resend loses its answer too.
        _server->injectLostAnswer(push, 3);
        // The run's own pull goes through (a fault that only delays), the one after the push fails.
        _server->injectFault(pullPath, 1, 0, 1);
        _server->injectFault(pullPath, 1, 503);
        b->memo().updateMemo(QStringLiteral("a\nb\nx\ny"));
        const bool pushed = QCoro::waitFor(b->sync()._pushToCloudImmediate());
        QVERIFY(!pushed);
        _server->clearFaults();
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=a\nb\nx\ny")});
        QTRY_VERIFY(b->sync().isIdle());

        pull(*a);
        QCOMPARE(texts(a->memo().pages()), QStringList{QStringLiteral("1=a\nb\nx\ny")});
        a->memo().updateMemo(QStringLiteral("a\nb\ny"));
        waitUntilClean(*a);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=a\nb\ny")});

        pull(*b);
        waitUntilClean(*b);
        QCOMPARE(texts(b->memo().pages()), QStringList{QStringLiteral("1=a\nb\ny")});
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=a\nb\ny")});
    }

    // Two desktops edited at random while the stand-in fails requests at
    // random: after a quiet period both hold what the server holds, and no
    // page, line or rename that no later edit replaced is gone.
    void randomTwoDeviceEditsWithFaultsLoseNothing_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("faults");
        QTest::newRow("seed 1, faults") << 1u << true;
        QTest::newRow("seed 2, faults") << 2u << true;
        QTest::newRow("seed 3, no faults") << 3u << false;
    }

    void randomTwoDeviceEditsWithFaultsLoseNothing()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, faults);
        SoakOptions options;
        options.seed = seed;
        options.rounds = 300;
        options.faults = faults;
        const SoakReport report = runTwoDeviceSoak(*_server, _dir.path() + QStringLiteral("/soak-%1").arg(++_serial), options);
        qInfo().noquote() << report.summary();
        QVERIFY2(report.ok(), qPrintable(report.summary() + QLatin1Char('\n') + report.problems.join(QLatin1Char('\n'))));
    }

    // ------------------------------------------------------------ refused tokens

    // The session hands back the token the server just refused (it caches
    // it): one new token by the refresh grant, and the push goes through.
    void refreshGivingTheRefusedTokenAsksForANewOneOnce()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        typeOnPage(*device, 0, QStringLiteral("before"));
        waitUntilClean(*device);
        revokeAllTokens();
        int renewals = 0;
        device->sync().setAccessTokenRenewer([&] {
            ++renewals;
            return giveToken(issueToken(_server->server(), kEmail));
        });
        device->memo().updateMemo(QStringLiteral("after"));
        waitUntilClean(*device);
        QCOMPARE(serverPages(kEmail), QStringList{QStringLiteral("1=after")});
        QCOMPARE(renewals, 1);
        QVERIFY(!device->sync().authFailed());
    }

    // A refusal that no new token cures: logged once, shown, and the
    // periodic ticks try further and further apart; a good token ends it.
    void persistentRefusalBacksOffLogsOnceAndClears()
    {
        auto device = makeDevice(newStorePath(), kEmail);
        SyncController &sync = device->sync();
        revokeAllTokens();
        int refreshes = 0;
        const QString refused = sync.cloudSync().token().value_or(QString());
        sync.setAccessTokenProvider([&] {
            ++refreshes;
            return giveToken(refused);
        });
        sync.setAccessTokenRenewer([] { return giveToken(std::nullopt); });
        startLogCapture();
        capturedLog().clear();
        for (int tick = 0; tick < 10; ++tick) {
            sync.cloudSync().onTick();
            QTRY_VERIFY(sync.isIdle());
        }
        stopLogCapture();
        QVERIFY(sync.authFailed());
        // Ticks 1, 3 and 7 tried; the others waited.
        QCOMPARE(refreshes, 3);
        QCOMPARE(capturedLog().filter(QStringLiteral("[CloudSync] Error")).size(), 1);

        const QString good = issueToken(_server->server(), kEmail);
        sync.setAccessTokenProvider([good] { return giveToken(good); });
        QCoro::waitFor(sync.manualRefreshCloudData());
        QVERIFY(!sync.authFailed());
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
        QVERIFY(!serverPages(kEmail).contains(QStringLiteral("1=typed while the back-end fails")));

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

    // A slow back-end on resume: the resume is not held up for long, and
    // the dirty page lands on top of the other desk's pages, never over them.
    void resumeWithSlowPushMergesBeforeItPushes()
    {
        auto other = makeDevice(newStorePath(), kEmail);
        typeOnPage(*other, 0, QStringLiteral("from the other desk"));
        typeOnPage(*other, 1, QStringLiteral("second page"));
        waitUntilClean(*other);

        auto device = makeDevice(newStorePath(), kEmail, false);
        device->sync().cloudSync().timings().requestTimeoutMs = 5000;
        // Edits made before this device ever synced.
        typeOnPage(*device, 2, QStringLiteral("local third page"));
        device->sync().cloudSync().configure(issueToken(_server->server(), kEmail));
        QVERIFY(device->sync().dirtyPageIds().contains(QStringLiteral("3")));
        // Every push waits at the server far longer than the resume does.
        _server->injectFault(QStringLiteral("/api/sync/push"), 2, 0, 1500, false);
        QCoro::waitFor(device->onAppResumed());
        QTRY_VERIFY_WITH_TIMEOUT(serverPages(kEmail).contains(QStringLiteral("3=local third page")), 10000);
        QVERIFY(serverPages(kEmail).contains(QStringLiteral("1=from the other desk")));
        QVERIFY(serverPages(kEmail).contains(QStringLiteral("2=second page")));
        QVERIFY(texts(device->memo().pages()).contains(QStringLiteral("1=from the other desk")));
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
        const QString tool = TestPaths::binaryDir() + QStringLiteral("/tests/sync_child");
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
                // The store's database and its write-ahead log, where a
                // committed write stands before any checkpoint.
                QString db = storePath;
                db.replace(QRegularExpression(QStringLiteral("\\.json$")), QStringLiteral(".db"));
                QByteArray raw;
                for (const QString &path : QStringList{db, db + QStringLiteral("-wal")}) {
                    QFile file(path);
                    if (file.open(QIODevice::ReadOnly))
                        raw += file.readAll();
                }
                const QString text = QStringLiteral("typed just before the crash");
                const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
                return raw.contains(dirtyKey.toUtf8()) && (raw.contains(text.toUtf8()) || raw.contains(utf16));
            }(),
            5000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QVERIFY(!serverPages(kEmail).contains(QStringLiteral("1=typed just before the crash")));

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
        QCoro::waitFor(std::move(push));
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

    // A pull is applied in the turn its answer came in; the window is told
    // in a turn of its own, except for a new language, which shows at once.
    // The language every push carries back changes nothing.
    void pulledStateTellsTheWindowInATurnOfItsOwn_data()
    {
        QTest::addColumn<QString>("pulled");
        QTest::addColumn<AppLocale>("after");
        QTest::addColumn<int>("toldAtOnce");
        QTest::newRow("the language in use") << QStringLiteral("ko") << AppLocale::ko << 0;
        QTest::newRow("no language") << QString() << AppLocale::ko << 0;
        QTest::newRow("another language") << QStringLiteral("en") << AppLocale::en << 1;
    }

    void pulledStateTellsTheWindowInATurnOfItsOwn()
    {
        QFETCH(QString, pulled);
        QFETCH(AppLocale, after);
        QFETCH(int, toldAtOnce);
        auto device = makeDevice(newStorePath(), kEmail);
        waitUntilClean(*device);
        device->setLocale(AppLocale::ko);
        QSignalSpy changed(device.get(), &ZarvoProvider::changed);
        QJsonObject settings;
        if (!pulled.isEmpty())
            settings.insert(QStringLiteral("locale"), pulled);
        device->sync()._handleCloudData(QJsonObject{{QStringLiteral("settings"), settings}});
        QCOMPARE(device->locale(), after);
        QCOMPARE(changed.count(), toldAtOnce);
        QTRY_VERIFY(changed.count() > toldAtOnce);
    }

    // A pull that brings back the page's own tasks (as every start does on
    // the device that pushed them) leaves the page's list as it is, so the
    // board is not sent through every row again; any task that differs in
    // a stored field brings the server's list in.
    void pulledTasksLikeThePagesOwnLeaveItsList_data()
    {
        QTest::addColumn<bool>("changedSince");
        QTest::newRow("the same tasks") << false;
        QTest::newRow("a task changed here since the push") << true;
    }

    void pulledTasksLikeThePagesOwnLeaveItsList()
    {
        QFETCH(bool, changedSince);
        auto device = makeDevice(newStorePath(), kEmail);
        MemoController &memo = device->memo();
        const QStringList lines{QStringLiteral("buy milk"), QStringLiteral("call mom"), QStringLiteral("pay rent")};
        typeOnPage(*device, 0, lines.join(QLatin1Char('\n')));
        QList<TaskItem> tasks;
        for (int i = 0; i < lines.size(); ++i) {
            TaskItem task;
            task.id = QStringLiteral("t%1").arg(i);
            task.rawText = lines[i];
            task.displayText = lines[i];
            task.lineIndex = i;
            tasks.append(task);
        }
        memo.applySyncedTasks(tasks);
        QVERIFY(QCoro::waitFor(device->sync()._pushToCloudImmediate()));
        waitUntilClean(*device);
        if (changedSince) {
            tasks[1].priority = TaskPriority::urgent;
            memo.applySyncedTasks(tasks);
        }
        const QList<TaskItem> held = memo.rawTasks();
        // As at a start: nothing of the server's state merged yet.
        device->sync().cloudSync().adoptVersion(0, QString());
        pull(*device);
        QCOMPARE(device->sync().cloudSync().version(), serverVersion(kEmail));
        QCOMPARE(memo.rawTasks().isSharedWith(held), !changedSince);
        QCOMPARE(memo.rawTasks().size(), 3);
        QCOMPARE(memo.rawTasks()[1].priority, TaskPriority::unclear);
    }

    // Pulled state is merged while the user types; only the text of the page
    // being typed in waits until they pause, and then arrives merged.
    void focusedPageWaitsForThePauseOtherPagesDoNot_data()
    {
        QTest::addColumn<bool>("focusLeaves");
        QTest::newRow("the user pauses") << false;
        QTest::newRow("the editor loses the focus") << true;
    }

    void focusedPageWaitsForThePauseOtherPagesDoNot()
    {
        QFETCH(bool, focusLeaves);
        auto [a, b] = twoDevicesWith({QStringLiteral("p1"), QStringLiteral("p2")});

        // B types in page 1 with its window held open.
        b->sync().timings().guardWindowMs = 60'000;
        b->sync().cloudSync().timings().debounceMs = 60'000;
        b->memo().switchPage(0);
        b->memo().setMemoFieldFocus(true);
        b->memo().updateMemo(QStringLiteral("p1\nfrom B"));

        // Another page changed elsewhere comes in at once.
        typeOnPage(*a, 1, QStringLiteral("p2\nfrom A"));
        waitUntilClean(*a);
        pull(*b);
        QCOMPARE(texts(b->memo().pages()), (QStringList{QStringLiteral("1=p1\nfrom B"), QStringLiteral("2=p2\nfrom A")}));
        QCOMPARE(b->sync().cloudSync().version(), serverVersion(kEmail));

        // The page being typed in changed elsewhere: it waits, and so does
        // the version that names it.
        a->memo().switchPage(0);
        a->memo().updateMemo(QStringLiteral("p1\nfrom A"));
        waitUntilClean(*a);
        const qint64 before = b->sync().cloudSync().version();
        pull(*b);
        QVERIFY(b->sync().mergeHeld());
        QCOMPARE(b->memo().memoText(), QStringLiteral("p1\nfrom B"));
        QCOMPARE(b->sync().cloudSync().version(), before);

        // The merged text arrives with both lines and goes up.
        if (focusLeaves) {
            b->memo().setMemoFieldFocus(false);
            b->notifyListeners();
        } else {
            b->sync().cloudPushTimer()->setInterval(10);
            b->sync().cloudPushTimer()->start();
        }
        QTRY_VERIFY(!b->sync().mergeHeld());
        QCOMPARE(b->memo().memoText(), QStringLiteral("p1\nfrom A\nfrom B"));
        QTRY_COMPARE(serverPages(kEmail), texts(b->memo().pages()));
        pull(*a);
        QCOMPARE(texts(a->memo().pages()), texts(b->memo().pages()));
        QCOMPARE(serverPages(kEmail), texts(b->memo().pages()));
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
        QVERIFY(QCoro::waitFor(other.push(SyncState{kept, {}, {}, {}, {}})));
        pull(*device);
        QCOMPARE(texts(device->memo().pages()), (QStringList{QStringLiteral("1=page 1"), QStringLiteral("2=page 2")}));
        QCOMPARE(device->memo().currentPageIndex(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCloudSync)
#include "test_cloud_sync.moc"
