// The loopback API wired to the state object: a tool's change takes the road
// of the user's own edit of the memo.
#include "providers/local_server/local_server_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/local_server/local_server_service.h"
#include "test_helpers.h"
#include "models/task_item.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test drives the API over real HTTP on the loopback address and then reads the memo and its
// tasks straight from the provider. Qt Test runs init() before and cleanup() after each test and
// each data row, so each starts from the two lines "call mom" and "buy bread".
class TestLocalServerController : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared before the provider so that it is destroyed after it.
    NoProtection _protection;
    std::unique_ptr<ZarvoProvider> _provider;
    QNetworkAccessManager _nam;

    // Sends one request and blocks until the answer is in, returning the HTTP status and the JSON
    // object. The port is read on each call because init() binds a new one for each test.
    QPair<int, QJsonObject> send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        const quint16 port = _provider->localServer().service().boundPort();
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = _nam.sendCustomRequest(request, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // If the reply has already finished, the signal was emitted before the spy existed and
        // wait() would run into its timeout. The lambda is there because QVERIFY returns without a
        // value, which this function cannot do; a timeout marks the test as failed, but send()
        // still goes on.
        if (!reply->isFinished())
            [&] { QVERIFY(done.wait(60000)); }();
        // Deletion waits for the event loop, so the reply can still be read in the return
        // statement.
        reply->deleteLater();
        // Without an HTTP answer the status is 0, and a body that is not a JSON object gives an
        // empty object.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // Finds a task by its whole trimmed line and gives an empty id when there is none. Where the
    // list is filled by an analysis still running, callers poll this with QTRY_VERIFY.
    QString idOf(const QString &raw) const
    {
        for (const TaskItem &t : _provider->memo().rawTasks())
            if (t.rawText.trimmed() == raw)
                return t.id;
        return {};
    }

private Q_SLOTS:
    void init()
    {
        AppPaths::setRootForTests(_dir.path());
        // The clock stands still at 10:00 on 14 December 2026, so a deadline at 18:00 that day is
        // 0 days away whenever the test runs.
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
        _provider = signedInProvider(_dir.filePath(QStringLiteral("prefs.json")), _protection,
                                     QStringLiteral("kim@example.com"), {QStringLiteral("call mom\nbuy bread")});
        // Both delays are zero so that the tests don't sit through the pauses between an edit and
        // its analysis.
        _provider->memo().timings().analysisGapMs = 0;
        _provider->memo().timings().editPauseMs = 0;
        _provider->memo().setAiAnalyzer({});
        _provider->memo()._primeTasksFromMemo();
        // Port 0 lets the system pick a free port, so parallel runs don't collide. It has to be
        // set before the server starts; send() then asks for the port really bound.
        _provider->localServer().service().setPort(0);
        _provider->localServer()._initLocalServer();
        QVERIFY(_provider->localServer().service().isRunning());
    }

    void cleanup()
    {
        // The provider goes first, so whatever it does while shutting down still sees the fixed
        // clock.
        _provider.reset();
        Clock::setSource({});
    }

    void newTaskGoesIntoTheMemoWithItsDeadline()
    {
        const auto [status, answer] =
            send("POST", QStringLiteral("/tasks"), R"({"text":"pay rent","deadline":"2026-12-14T18:00:00"})");
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(QStringLiteral("task")).toObject().value(QStringLiteral("dDay")).toInt(), 0);
        // The deadline becomes part of the line: 2026-12-14T18:00:00 is written as "due:
        // 2026-12-14 18:00", without the seconds.
        const QString line = QStringLiteral("pay rent due: 2026-12-14 18:00");
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("call mom\nbuy bread\n") + line);
        // Checked without waiting: the task must be in the list by the time the answer is back.
        QVERIFY(!idOf(line).isEmpty());
    }

    // What a tool sets of a task stays through the next analysis of the
    // page, which derives the task from its line alone.
    void toolChoicesOutlastTheNextAnalysis_data()
    {
        QTest::addColumn<QByteArray>("addBody");
        QTest::addColumn<QByteArray>("editBody"); // empty: no edit after adding
        // A value of -1 in this column or the next means that the row doesn't check that field.
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("category");

        // The numbers in the body are the enum values: priority 0 must come back as urgent and
        // category 1 as startup.
        QTest::newRow("given when added") << QByteArray(R"({"text":"file taxes","priority":0,"category":1})")
                                          << QByteArray() << int(TaskPriority::urgent) << int(TaskCategory::startup);
        QTest::newRow("priority edited") << QByteArray(R"({"text":"file taxes"})") << QByteArray(R"({"priority":1})")
                                         << int(TaskPriority::deadline) << -1;
        QTest::newRow("category edited") << QByteArray(R"({"text":"file taxes"})") << QByteArray(R"({"category":2})")
                                         << -1 << int(TaskCategory::investment);
    }

    void toolChoicesOutlastTheNextAnalysis()
    {
        QFETCH(QByteArray, addBody);
        QFETCH(QByteArray, editBody);
        QFETCH(int, priority);
        QFETCH(int, category);
        QCOMPARE(send("POST", QStringLiteral("/tasks"), addBody).first, 200);
        QTRY_VERIFY(!idOf(QStringLiteral("file taxes")).isEmpty());
        // Returns a copy, looked up afresh by the line, or a default task when the line has no
        // task.
        const auto derived = [this] {
            for (const TaskItem &t : _provider->memo().rawTasks())
                if (t.rawText.trimmed() == QStringLiteral("file taxes"))
                    return t;
            return TaskItem{};
        };
        if (!editBody.isEmpty())
            QCOMPARE(send("PUT", QStringLiteral("/tasks/") + idOf(QStringLiteral("file taxes")), editBody).first, 200);
        // Twice: the analysis of the edit itself may still be on its way.
        for (int round = 0; round < 2; ++round) {
            _provider->memo()._triggerAnalysis();
            QTRY_VERIFY(!_provider->memo().isAnalyzing());
        }
        const TaskItem after = derived();
        // Rules out the default task, whose priority or category could match the expected value by
        // chance.
        QVERIFY(!after.rawText.isEmpty());
        if (priority >= 0)
            QCOMPARE(int(after.priority), priority);
        if (category >= 0)
            QCOMPARE(int(after.category), category);
    }

    void deletedTaskStaysGone()
    {
        QTRY_VERIFY(!idOf(QStringLiteral("buy bread")).isEmpty());
        // The id is taken before the delete, since afterwards it can't be looked up by the line;
        // the last check needs it to show that a second delete gives 404.
        const QString id = idOf(QStringLiteral("buy bread"));
        QCOMPARE(send("DELETE", QStringLiteral("/tasks/") + id).first, 200);
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("call mom"));
        _provider->memo()._triggerAnalysis();
        QTRY_VERIFY(!_provider->memo().isAnalyzing());
        QVERIFY(idOf(QStringLiteral("buy bread")).isEmpty());
        QVERIFY(!idOf(QStringLiteral("call mom")).isEmpty());
        QCOMPARE(send("DELETE", QStringLiteral("/tasks/") + id).first, 404);
    }

    // The toggle does what the board does: it completes, the task shows in
    // the completed list, and a second toggle puts its line back.
    void completeToggleRoundTrips()
    {
        QTRY_VERIFY(!idOf(QStringLiteral("call mom")).isEmpty());
        const QString id = idOf(QStringLiteral("call mom"));
        const auto ids = [this](const QString &path) {
            QStringList out;
            for (const QJsonValue &v : send("GET", path).second.value(QStringLiteral("tasks")).toArray())
                out << v.toObject().value(QStringLiteral("id")).toString();
            return out;
        };
        // Not const, because the second toggle assigns its result to the same two names through
        // std::tie.
        auto [status, answer] = send("POST", QStringLiteral("/tasks/") + id + QStringLiteral("/complete"));
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(QStringLiteral("completed")).toBool(), true);
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("buy bread"));
        // The completed list must hold exactly this one task, under the id it had while open.
        QCOMPARE(ids(QStringLiteral("/tasks?completed=true")), QStringList{id});
        QVERIFY(!ids(QStringLiteral("/tasks")).contains(id));
        const QJsonArray done = send("GET", QStringLiteral("/tasks?completed=true")).second.value(QStringLiteral("tasks")).toArray();
        QCOMPARE(done.first().toObject().value(QStringLiteral("isCompleted")).toBool(), true);

        std::tie(status, answer) = send("POST", QStringLiteral("/tasks/") + id + QStringLiteral("/complete"));
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(QStringLiteral("completed")).toBool(), false);
        // The line returns to its old place above "buy bread" and is not appended at the end.
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("call mom\nbuy bread"));
        QVERIFY(ids(QStringLiteral("/tasks?completed=true")).isEmpty());
        QVERIFY(ids(QStringLiteral("/tasks")).contains(id));
        // An id nobody knows is still a 404.
        QCOMPARE(send("POST", QStringLiteral("/tasks/nope/complete")).first, 404);
    }

    void currentPageWriteReachesTheEditorAndTasks()
    {
        const MemoPage *page = std::as_const(_provider->memo()).currentPage();
        QVERIFY(page);
        const int revision = _provider->memo().memoRevision();
        QCOMPARE(send("PUT", QStringLiteral("/pages/") + page->id, R"({"text":"walk dog\nwater plants"})").first, 200);
        // The text alone would not show that the editor was told to reload; a higher revision
        // does.
        QVERIFY(_provider->memo().memoRevision() > revision);
        QTRY_VERIFY(!idOf(QStringLiteral("water plants")).isEmpty());
        // No wait is needed here: once the new line has its task, the tasks of the replaced text
        // must be gone.
        QVERIFY(idOf(QStringLiteral("call mom")).isEmpty());
    }

    void emptyTextLeavesTheTaskAsItIs()
    {
        QTRY_VERIFY(!idOf(QStringLiteral("call mom")).isEmpty());
        const QString id = idOf(QStringLiteral("call mom"));
        QCOMPARE(send("PUT", QStringLiteral("/tasks/") + id, R"({"text":""})").first, 200);
        // The newline in the prefix shows that the line is whole and still stands above another
        // one.
        QVERIFY(_provider->memo().memoText().startsWith(QStringLiteral("call mom\n")));
        // A priority given as a string is refused, even though "0" reads as a valid number.
        QCOMPARE(send("PUT", QStringLiteral("/tasks/") + id, R"({"priority":"0"})").first, 400);
    }

    void memoWriteReloadsTheEditor()
    {
        const int revision = _provider->memo().memoRevision();
        QCOMPARE(send("PUT", QStringLiteral("/memo"), R"({"append":"x"})").first, 200);
        // Appended text starts on a line of its own, so "x" doesn't run on from "buy bread".
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("call mom\nbuy bread\nx"));
        QVERIFY(_provider->memo().memoRevision() > revision);
        // A body that names no change is an error and leaves the memo untouched.
        QCOMPARE(send("PUT", QStringLiteral("/memo"), "{}").first, 400);
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("call mom\nbuy bread\nx"));
    }
};

QTEST_GUILESS_MAIN(TestLocalServerController)
#include "test_local_server_controller.moc"
