// Cycles in the state against the stand-in back-end: the per-account
// store, the merge, the results with their notifications and bubble, the
// manual run and cycles made from the chat.

#include "backend_fixture.h"
#include "task_outcome.h"

#include "cycle_routes.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

// Shared by the scripted reply and the lookup of sent bodies, so a test reads back exactly the
// endpoint it prepared.
const QString kRunPath = QStringLiteral("/api/cycle/run-single");

// Builds a daily 09:00 cycle whose prompt is derived from its name. Tests that need another action
// type or a broken field change the result before handing it on.
CycleTask daily(const QString &id, const QString &name)
{
    return CycleTask::make(id, name, QStringLiteral("prompt of ") + name, CycleFrequency::daily, 1,
                           QStringLiteral("09:00"));
}

// Flattens the current tab's messages to their text in order, so that a whole exchange can be
// compared with one list.
QStringList texts(ChatController &chat)
{
    QStringList out;
    for (const ChatMessagePtr &m : chat.currentChatTab()->messages)
        out << m->text;
    return out;
}

// The key carries the fixture's account, so a test that seeds or reads the store directly reaches
// the same entry as the controller of that account.
QString cycleKey()
{
    return AccountKey::forAccount(QStringLiteral("zarvo_cycle_tasks"), WorkspaceFixture::kEmail);
}

// Counts the captured lines that contain the text anywhere. "POST /api/cycle/sync" counts a push
// whatever its answer was; with " 200" added it counts only the answered ones with that status.
int countLog(const QString &line)
{
    return int(capturedLog().filter(line).size());
}

} // namespace

// Each test builds its own BackendFixture, so cycles, chat and server data do not carry over. The
// captured log outlives the fixtures, which is why init() empties it.
class TestCycleController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both settings hold for the whole process, so they are made once, before the first fixture is
    // built and the first request is logged.
    void initTestCase()
    {
        qputenv("ZARVO_KEYRING", "off");
        startLogCapture();
    }

    // QTest calls this before each test and each data row, so countLog() starts from zero every
    // time.
    void init() { capturedLog().clear(); }

    // A run started by hand goes to the scripted endpoint. The answer must show up in two places,
    // the chat and the cycle's last-run fields, and the request must carry the cycle's own data.
    void manualRunPostsProgressAndOutput()
    {
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        CycleController &cycles = b.p().cycles();
        CycleTask c = daily(QStringLiteral("c1"), QStringLiteral("X"));
        c.actionType = CycleActionType::webSearch;
        QCoro::waitFor(cycles.addCycleTask(c));
        // Queued before the run, because waitFor() comes back only after the run has used the
        // reply.
        b.ai().script().push(kRunPath, QJsonObject{{QStringLiteral("success"), true},
                                                   {QStringLiteral("output"), QStringLiteral("요약 결과")},
                                                   {QStringLiteral("engine"), QStringLiteral("http")}});
        QCoro::waitFor(cycles.runCycleNow(QStringLiteral("c1")));
        // Compared as a full list: the progress line comes first, then the output, and an extra or
        // reordered message would fail.
        QCOMPARE(texts(b.p().chat()), (QStringList{QStringLiteral("[사이클] \"X\" 서버에서 실행 중..."),
                                                   QStringLiteral("요약 결과")}));
        const CycleTask after = cycles.cycleTasks().first();
        QCOMPARE(after.lastSuccess, std::optional<bool>(true));
        QCOMPARE(after.lastResult, std::optional<QString>(QStringLiteral("요약 결과")));
        QVERIFY(after.lastExecutionMs);
        // The reply names an engine, yet a manual run leaves this field empty. A result pulled
        // from the server does fill it, as resultsNotifyUpdateAndAreMarkedRead() shows.
        QVERIFY(!after.lastEngine);
        // The running id has to be empty again by the time the run returns, or the cycle would
        // still count as running.
        QVERIFY(!cycles.runningCycleId());
        const QList<QJsonObject> sent = b.bodiesFor(kRunPath);
        QCOMPARE(sent.size(), 1);
        // The action type travels as a number, here 1 for webSearch, so the numeric value is part
        // of the request format.
        QCOMPARE(sent[0].value(QStringLiteral("actionType")), QJsonValue(1));
        QCOMPARE(sent[0].value(QStringLiteral("cycleName")), QJsonValue(QStringLiteral("X")));
    }

    // Each row gives the scripted reply, the text expected in lastResult, and whether that same
    // text is also posted to the chat.
    void manualRunFailures_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("posted");
        // The status and body keys script an HTTP error. The error text inside the body, "boom",
        // becomes the result.
        QTest::newRow("500 with an error") << QJsonValue(QJsonObject{{QStringLiteral("status"), 500},
                                                                     {QStringLiteral("body"),
                                                                      QJsonObject{{QStringLiteral("error"),
                                                                                   QStringLiteral("boom")}}}})
                                           << "boom" << true;
        // A success without output still counts as a success; a fixed phrase in the user's
        // language takes the place of the missing text.
        QTest::newRow("success without output") << QJsonValue(QJsonObject{{QStringLiteral("success"), true}})
                                                << QStringLiteral("실행 완료 (상세 내용 없음)") << true;
        // A number where text is expected turns the run into a failure although the reply says
        // success. The message is kept on the cycle but does not appear in the chat.
        QTest::newRow("output that is no text") << QJsonValue(QJsonObject{{QStringLiteral("success"), true},
                                                                          {QStringLiteral("output"), 5}})
                                                << QStringLiteral("오류: the server's output is not text") << false;
    }

    void manualRunFailures()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, output);
        QFETCH(bool, posted);
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        QCoro::waitFor(b.p().cycles().addCycleTask(daily(QStringLiteral("c1"), QStringLiteral("X"))));
        b.ai().script().push(kRunPath, reply);
        QCoro::waitFor(b.p().cycles().runCycleNow(QStringLiteral("c1")));
        const CycleTask after = b.p().cycles().cycleTasks().first();
        QCOMPARE(after.lastResult, std::optional<QString>(output));
        // The expected flag is read off the expected text: of the three rows only the one starting
        // with "실행 완료" is a success. A new successful row needs the same opening words, or this
        // line would expect false.
        QCOMPARE(after.lastSuccess, std::optional<bool>(output.startsWith(QStringLiteral("실행 완료"))));
        // The chat may hold other lines, such as the progress message, so only the presence of the
        // output is checked.
        QCOMPARE(texts(b.p().chat()).contains(output), posted);
    }

    // Three results wait on the server: a long one for a known cycle, one without a name for an
    // unknown cycle, and one already read. The first pull announces two of them and updates the
    // known cycle; the second pull has to be silent.
    void resultsNotifyUpdateAndAreMarkedRead()
    {
        BackendFixture b;
        CycleController &cycles = b.p().cycles();
        QCoro::waitFor(cycles.addCycleTask(daily(QStringLiteral("c1"), QStringLiteral("X"))));
        const QString account = WorkspaceFixture::kEmail;
        DevServer &server = b.server.server();
        // 6000 characters exceed both limits checked below: the cycle keeps the first 5000, and
        // the notification shows 100 followed by three dots.
        QVERIFY(addCycleResult(server, account,
                               QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("c1")},
                                           {QStringLiteral("cycleName"), QStringLiteral("X")},
                                           {QStringLiteral("result"), QString(6000, QLatin1Char('r'))},
                                           {QStringLiteral("success"), true},
                                           {QStringLiteral("engine"), QStringLiteral("browser")},
                                           {QStringLiteral("executedAt"), QStringLiteral("2026-05-01T08:00:00")}}));
        // No cycle has this id, and read holds the string "true" instead of a boolean. The result
        // still counts as unread and is announced, and without a success field it is shown as
        // failed.
        QVERIFY(addCycleResult(server, account, QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("gone")},
                                                            {QStringLiteral("result"), QStringLiteral("<b>x</b>")},
                                                            {QStringLiteral("read"), QStringLiteral("true")}}));
        // Here read is a real boolean, so the result causes no notification and is left out of the
        // bubble's count.
        QVERIFY(addCycleResult(server, account, QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("old")},
                                                            {QStringLiteral("read"), true}}));

        QCoro::waitFor(cycles._pullCycleResultsFromServer());
        QCOMPARE(b.desktop->shown.size(), 2);
        QCOMPARE(b.desktop->shown[0].title, QStringLiteral("✅ Zarvo Cycle: X"));
        QCOMPARE(b.desktop->shown[0].body, QString(100, QLatin1Char('r')) + QStringLiteral("..."));
        QCOMPARE(b.desktop->shown[0].appId, QStringLiteral("Zarvo"));
        // A result without a name is named in the user's language (English here).
        QCOMPARE(b.desktop->shown[1].title, QStringLiteral("❌ Zarvo Cycle: Cycle"));
        // The markup arrives unchanged: the text is neither stripped nor escaped on its way to the
        // notification.
        QCOMPARE(b.desktop->shown[1].body, QStringLiteral("<b>x</b>"));
        const CycleTask after = cycles.cycleTasks().first();
        QCOMPARE(after.lastResult->size(), 5000);
        QCOMPARE(after.lastEngine, std::optional<QString>(QStringLiteral("browser")));
        // The time of the run comes from the result's executedAt and not from the moment of the
        // pull. It has no zone offset and is taken as local time.
        QCOMPARE(after.lastRunAt, std::optional<QDateTime>(QDateTime(QDate(2026, 5, 1), QTime(8, 0))));
        // The bubble counts results, not cycles that changed, so the result of the unknown cycle
        // is included.
        QCOMPARE(b.p().home().cycleBubbleCount(), 2);
        QVERIFY(b.p().home().cycleBubbleVisible());
        // Stored, and the delivered results are not announced again.
        QVERIFY(b.f.prefs().getString(cycleKey())->contains(QStringLiteral("browser")));
        // Asks the server's database directly, since the read mark is kept there. Two rows are
        // expected, as many as were announced.
        QSqlQuery q(server.store().database());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM cycle_results WHERE read = 1")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        // Created after the first pull, so that only signals of the second one count. The number
        // of shown notifications is a running total and must stay at 2.
        QSignalSpy changed(&b.p(), &ZarvoProvider::changed);
        QCoro::waitFor(cycles._pullCycleResultsFromServer());
        QCOMPARE(b.desktop->shown.size(), 2);
        QCOMPARE(changed.count(), 0);
    }

    // Counting and showing are separate: with the view already open when the result arrives, the
    // count rises to 1 but the bubble stays hidden.
    void resultsWithTheCycleViewOpenSetNoBubble()
    {
        BackendFixture b;
        b.p().home().setCycleView(true);
        QVERIFY(addCycleResult(b.server.server(), WorkspaceFixture::kEmail,
                               QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("c9")}}));
        QCoro::waitFor(b.p().cycles()._pullCycleResultsFromServer());
        QCOMPARE(b.p().home().cycleBubbleCount(), 1);
        QVERIFY(!b.p().home().cycleBubbleVisible());
    }

    // Once both sides hold the same list, a pull must end without a push, without a change signal
    // and without reordering.
    void mergeOfAnEqualListSendsNothing()
    {
        BackendFixture b;
        CycleController &cycles = b.p().cycles();
        QCoro::waitFor(cycles.addCycleTask(daily(QStringLiteral("b"), QStringLiteral("B"))));
        QCoro::waitFor(cycles.addCycleTask(daily(QStringLiteral("a"), QStringLiteral("A"))));
        QCoro::waitFor(cycles._syncCyclesToServer());
        // Two adds and the explicit sync make three pushes. The pushes of the adds may finish
        // after their calls return, so this waits; a late one would otherwise spoil the counts
        // below.
        QTRY_COMPARE(countLog(QStringLiteral("POST /api/cycle/sync 200")), 3);
        QSignalSpy changed(&b.p(), &ZarvoProvider::changed);
        QCoro::waitFor(cycles._pullAndMergeCyclesFromServer());
        QCOMPARE(countLog(QStringLiteral("GET /api/cycle/sync 200")), 1);
        // Matched without a status, so that even a refused push would raise the number above 3.
        QCOMPARE(countLog(QStringLiteral("POST /api/cycle/sync")), 3);
        QCOMPARE(changed.count(), 0);
        // "b" was added before "a": the list keeps the order of adding and is not sorted by id.
        QCOMPARE(cycles.cycleTasks().first().id, QStringLiteral("b"));
    }

    // For a cycle known to both sides the local name wins, while the server's last result is taken
    // over, as the local cycle had none. A cycle only the server knows is appended, and the merged
    // list is pushed back.
    void mergeBringsServerCyclesInAndPushesBack()
    {
        BackendFixture b;
        CycleController &cycles = b.p().cycles();
        QCoro::waitFor(cycles.addCycleTask(daily(QStringLiteral("mine"), QStringLiteral("Mine"))));
        // Puts a row on the server for the UPDATE below to rewrite. Without one, exec() would
        // still succeed but change nothing.
        QCoro::waitFor(cycles._syncCyclesToServer());
        // Another device renamed this one and added its own.
        QJsonObject renamed = cycles.cycleTasks().first().toJson();
        // The copy keeps the id "mine", so both versions stand for the same cycle and differ only
        // in the fields set here.
        renamed.insert(QStringLiteral("name"), QStringLiteral("Theirs"));
        renamed.insert(QStringLiteral("lastResult"), QStringLiteral("ran"));
        const QJsonArray server{renamed, daily(QStringLiteral("other"), QStringLiteral("Other")).toJson()};
        QSqlQuery q(b.server.server().store().database());
        q.prepare(QStringLiteral("UPDATE cycle_defs SET cycles = ?"));
        q.addBindValue(QString::fromUtf8(QJsonDocument(server).toJson(QJsonDocument::Compact)));
        QVERIFY(q.exec());
        // Forgets the earlier pushes, so that the single POST counted below is the one sent after
        // the merge.
        capturedLog().clear();
        QCoro::waitFor(cycles._pullAndMergeCyclesFromServer());
        QCOMPARE(cycles.cycleTasks().size(), 2);
        QCOMPARE(cycles.cycleTasks()[0].name, QStringLiteral("Mine"));
        QCOMPARE(cycles.cycleTasks()[0].lastResult, std::optional<QString>(QStringLiteral("ran")));
        QVERIFY(cycles.cycleTasks()[1].nextRunAt);
        QCOMPARE(countLog(QStringLiteral("POST /api/cycle/sync 200")), 1);
        // The first number is the length of the merged list, the second what the server sent.
        // "Mine" is part of both.
        QCOMPARE(countLog(QStringLiteral("[Cycle] Merged 2 cycles (2 from server)")), 1);
    }

    // The cases run one after another on the same controller, so the list and the chat keep
    // growing and each case looks at the last entry.
    void cyclesFromTheChat()
    {
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        CycleController &cycles = b.p().cycles();
        // Shortens the effect so that waiting for its end costs little time.
        cycles.timings().addEffectMs = 50;
        const QString prompt25 = QStringLiteral("매일 아침 주요 뉴스를 검색해서 요약해 줘요!");
        // The expected name depends on this length: 25 characters are cut to the first 22 plus an
        // ellipsis.
        QCOMPARE(prompt25.size(), 25);
        // "Hourly" is accepted in spite of its capital letter. The data has no prompt, so the text
        // is used, without its leading space.
        QCoro::waitFor(cycles.addChatTaskToCycle(
            QJsonObject{{QStringLiteral("frequency"), QStringLiteral("Hourly")}}, QStringLiteral(" ") + prompt25));
        const CycleTask hourly = cycles.cycleTasks().last();
        QCOMPARE(hourly.frequency, CycleFrequency::everyHour);
        // An hourly cycle has no time of day; the next run is still worked out.
        QVERIFY(!hourly.dailyTime);
        QCOMPARE(hourly.name, prompt25.left(22) + QStringLiteral("…"));
        QCOMPARE(hourly.prompt, prompt25);
        QVERIFY(hourly.nextRunAt);
        QCOMPARE(texts(b.p().chat()).last(), QStringLiteral("🔄 \"") + hourly.name
                                                 + QStringLiteral("\" 을(를) 주기적 사이클(1시간마다)로 등록했어요."));
        // The effect is on as soon as the add returns and goes off by itself after addEffectMs.
        QVERIFY(cycles.cycleAddEffect());
        QTRY_VERIFY(!cycles.cycleAddEffect());

        // The prompt in the data is enough when the text is empty. With no frequency the cycle is
        // daily, and "7" is not taken as a time, so 09:00 is used.
        QCoro::waitFor(cycles.addChatTaskToCycle(
            QJsonObject{{QStringLiteral("prompt"), QStringLiteral("뉴스 검색")}, {QStringLiteral("time"), QStringLiteral("7")}},
            QString()));
        QCOMPARE(texts(b.p().chat()).last(),
                 QStringLiteral("🔄 \"뉴스 검색\" 을(를) 주기적 사이클(매일 09:00)로 등록했어요."));

        // No data and only blanks leave nothing to run: the chat asks for a task, and the list
        // keeps the two cycles from the cases above.
        QCoro::waitFor(cycles.addChatTaskToCycle(std::nullopt, QStringLiteral("  ")));
        QCOMPARE(texts(b.p().chat()).last(),
                 QStringLiteral("어떤 작업을 주기적으로 실행할지 알려주세요. (예: \"매일 아침 뉴스 검색을 사이클로 등록해줘\")"));
        QCOMPARE(cycles.cycleTasks().size(), 2);

        const QJsonObject numericName{{QStringLiteral("name"), 3}};
        // Wraps the call in a task with a value for capture(). A coroutine reaches its captures
        // through the lambda object, so the lambda is a named local that lives until waitFor()
        // returns.
        const auto add = [&]() -> QCoro::Task<bool> {
            co_await cycles.addChatTaskToCycle(numericName, QStringLiteral("x"));
            co_return true;
        };
        const auto wrong = QCoro::waitFor(capture(add()));
        // A name that is a number reaches the caller as an error.
        QVERIFY(wrong.error);
    }

    // Goes the whole way from a chat message: the scripted reply asks for addToCycle, and the chat
    // has the cycle controller register it.
    void theAgentAddsACycleFromTheChat()
    {
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        // The inner cycleData has no prompt, so the prompt is taken from targetTaskText and not
        // from the sentence the user sent.
        const QJsonObject data{{QStringLiteral("cycleData"),
                                QJsonObject{{QStringLiteral("name"), QStringLiteral("아침 뉴스")},
                                            {QStringLiteral("frequency"), QStringLiteral("weekly")},
                                            {QStringLiteral("time"), QStringLiteral("07:30")}}},
                               {QStringLiteral("targetTaskText"), QStringLiteral("뉴스 요약")}};
        b.ai().script().push(QStringLiteral("/api/ai/chat"),
                             QJsonObject{{QStringLiteral("response"), QStringLiteral("등록할게요")},
                                         {QStringLiteral("action"), QStringLiteral("addToCycle")},
                                         {QStringLiteral("data"), data}});
        QCoro::waitFor(b.p().chat().sendChatMessage(QStringLiteral("매주 뉴스 요약 사이클로 등록해줘")));
        QCOMPARE(b.p().cycles().cycleTasks().size(), 1);
        const CycleTask c = b.p().cycles().cycleTasks().first();
        QCOMPARE(c.prompt, QStringLiteral("뉴스 요약"));
        QCOMPARE(c.frequency, CycleFrequency::weekly);
        // No weekday was given, so the weekly cycle falls on Monday (월). "07:30" is a full time
        // and is kept.
        QVERIFY(texts(b.p().chat()).contains(QStringLiteral("🔄 \"아침 뉴스\" 을(를) 주기적 사이클(매주 월 07:30)로 등록했어요.")));
        // Pushed to the back-end with the rest of the list.
        QTRY_COMPARE(countLog(QStringLiteral("POST /api/cycle/sync 200")), 1);
    }

    // One bad record must not cost the user the others: it is dropped, the good one loads, and the
    // whole original text is kept under a second key.
    void storedListWithABadRecordKeepsTheRestAndSetsTheRawAside()
    {
        QJsonObject bad = daily(QStringLiteral("bad"), QStringLiteral("Bad")).toJson();
        // No week has a day 12. The JSON itself stays valid, so just this record fails and not the
        // whole list.
        bad.insert(QStringLiteral("weekDay"), 12);
        CycleTask good = daily(QStringLiteral("good"), QStringLiteral("Good"));
        // Stored without a next run time, so the value checked after loading must have been worked
        // out by the load.
        good.nextRunAt.reset();
        const QString raw = QString::fromUtf8(QJsonDocument(QJsonArray{bad, good.toJson()}).toJson(QJsonDocument::Compact));
        BackendFixture b({QString()}, [&](PreferenceStore &store) { store.setString(cycleKey(), raw); });
        b.p().cycles()._loadCycleTasks();
        QCOMPARE(b.p().cycles().cycleTasks().size(), 1);
        QVERIFY(b.p().cycles().cycleTasks().first().nextRunAt);
        // The list under the normal key is rewritten without the bad record, so from here on the
        // original text is found only in the copy.
        QVERIFY(!b.f.prefs().getString(cycleKey())->contains(QStringLiteral("\"bad\"")));
        // The copy's key starts with the normal key and ".corrupt" but may go on after that, so
        // the test learns the full key from the log line.
        const QStringList kept = capturedLog().filter(QStringLiteral("kept as ") + cycleKey() + QStringLiteral(".corrupt"));
        QCOMPARE(kept.size(), 1);
        // Takes everything behind "kept as ", so the log line has to end with the key.
        const QString asideKey = kept.first().section(QStringLiteral("kept as "), 1).trimmed();
        QCOMPARE(b.f.prefs().getString(asideKey), std::optional<QString>(raw));
    }

    // The result must be pulled before the view opens, because a pull with the view open shows no
    // bubble. Opening the view by adding a cycle then leaves the bubble in place.
    void addFromTaskOpensTheViewAndKeepsTheBubble()
    {
        BackendFixture b;
        QVERIFY(addCycleResult(b.server.server(), WorkspaceFixture::kEmail,
                               QJsonObject{{QStringLiteral("cycleId"), QStringLiteral("c9")}}));
        QCoro::waitFor(b.p().cycles()._pullCycleResultsFromServer());
        QCoro::waitFor(b.p().cycles().addCycleFromTask(daily(QStringLiteral("t"), QStringLiteral("T"))));
        QVERIFY(b.p().home().showCycleView());
        QVERIFY(b.p().home().cycleBubbleVisible());
        // The result for "c9" belongs to no cycle in the list and creates none, so only the added
        // one counts.
        QCOMPARE(b.p().home().activeCycleCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCycleController)
#include "test_cycle_controller.moc"
