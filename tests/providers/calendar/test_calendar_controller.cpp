// Google Calendar in the state against the stand-in's Calendar: task
// events after an analysis and on a chat request, agent events in the
// resolved zone, deleting by title and the coming events. Local time is
// Europe/Berlin, whose clocks go back on 2026-10-25.

#include "backend_fixture.h"

#include "calendar_routes.h"
#include "pool_hold.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "services/calendar/calendar_event_rules.h"
#include "utils/account_key.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

namespace {

const QDateTime kNow(QDate(2026, 10, 20), QTime(12, 0));

QDateTime day(int m, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(2026, m, d), QTime(h, mi));
}

TaskItem task(const QString &raw, std::optional<QDateTime> deadline)
{
    TaskItem t;
    t.rawText = raw;
    t.displayText = raw;
    t.deadline = deadline;
    return t;
}

} // namespace

class TestCalendarController : public QObject
{
    Q_OBJECT

    std::unique_ptr<TimeZoneScope> _zone;

    // Every stored event of the account, oldest start first.
    static QList<QJsonObject> stored(BackendFixture &b)
    {
        QList<QJsonObject> out;
        QSqlQuery q(b.server.server().store().database());
        if (!q.exec(QStringLiteral("SELECT event FROM google_events ORDER BY start_ms")))
            return out;
        while (q.next())
            out << QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        return out;
    }

    static void insert(BackendFixture &b, const QJsonObject &event)
    {
        QVERIFY(QCoro::waitFor(b.google().calendar()->eventsInsert(event)).ok());
    }

    static QJsonObject allDay(const QString &summary, const QDate &date)
    {
        return QJsonObject{{QStringLiteral("summary"), summary},
                           {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(date)}}},
                           {QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(date.addDays(1))}}}};
    }

    static QJsonObject timed(const QString &summary, const QDateTime &start)
    {
        return QJsonObject{{QStringLiteral("summary"), summary},
                           {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), CalendarEventRules::utcText(start)}}},
                           {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), CalendarEventRules::utcText(start.addSecs(3600))}}}};
    }

    // The memo becomes one line per task and the analysis answers these tasks.
    static void setTasks(BackendFixture &b, QList<TaskItem> tasks)
    {
        QStringList lines;
        for (int i = 0; i < tasks.size(); ++i) {
            tasks[i].lineIndex = i;
            lines << tasks[i].rawText;
        }
        // What is sent is checked here, not how fast: the pace's own test
        // holds that; hundreds of tasks at the pace would take a minute.
        b.p().calendar().sendPace().intervalMs = 0;
        MemoController &memo = b.p().memo();
        memo.setAiAnalyzer([tasks](QString) -> QCoro::Task<QList<TaskItem>> { co_return tasks; });
        memo.updateMemo(lines.join(QLatin1Char('\n')));
        memo.analysisDebounce()->stop();
        memo._analyzeWithGemini();
        QTRY_VERIFY(!memo.isAnalyzing());
        QTRY_COMPARE(memo.rawTasks().size(), tasks.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZARVO_KEYRING", "off");
        _zone = std::make_unique<TimeZoneScope>("Europe/Berlin");
        QVERIFY(_zone->known());
        Clock::setSource([] { return kNow; });
        startLogCapture();
    }

    void cleanupTestCase()
    {
        Clock::setSource({});
        _zone.reset();
    }

    void init() { capturedLog().clear(); }

    void datedTasksGoOnceAfterTheAnalysis()
    {
        BackendFixture b;
        b.signInGoogle();
        // The deadline falls on the day the clocks go back (25 hours long).
        setTasks(b, {task(QStringLiteral("보고서 제출 내일"), day(10, 25, 18)),
                     task(QStringLiteral("금요일 회의"), day(10, 23)),
                     task(QStringLiteral("undated"), std::nullopt)});
        QTRY_COMPARE(stored(b).size(), 1);
        const QJsonObject event = stored(b).first();
        QCOMPARE(event.value(QStringLiteral("summary")).toString(), QStringLiteral("보고서 제출 내일"));
        QCOMPARE(event.value(QStringLiteral("start")).toObject().value(QStringLiteral("date")).toString(),
                 QStringLiteral("2026-10-25"));
        QCOMPARE(event.value(QStringLiteral("end")).toObject().value(QStringLiteral("date")).toString(),
                 QStringLiteral("2026-10-26"));
        const QString marker = CalendarEventRules::taskKeyMarker(QStringLiteral("보고서 제출 내일"), QDate(2026, 10, 25));
        QCOMPARE(event.value(QStringLiteral("description")).toString(),
                 QStringLiteral("From Zarvo AI Scheduler\n") + marker + QStringLiteral("\n보고서 제출 내일"));
        const QString key = CalendarEventRules::taskKeyMarker(QStringLiteral("보고서 제출 내일"), QDate(2026, 10, 25));
        QTRY_VERIFY(b.p().calendar().googleSyncedTaskKeys().contains(key));
        QTRY_COMPARE(b.p().calendar().googleEvents().size(), 1);

        // A second analysis sends nothing; after a restart (the synced set
        // empty) the marker is found and nothing is inserted either.
        const int inserts = int(capturedLog().filter(QStringLiteral("POST /calendar/v3/calendars/primary/events")).size());
        b.p().calendar().clearAccountData();
        QVERIFY(QCoro::waitFor(b.google().addTaskToCalendar(QStringLiteral("보고서 제출 내일"),
                                                             QStringLiteral("renamed"), day(10, 25, 18))));
        QCOMPARE(capturedLog().filter(QStringLiteral("POST /calendar/v3/calendars/primary/events")).size(), inserts);
        QCOMPARE(capturedLog().filter(QStringLiteral("Duplicate detected. Skip insert: renamed (2026-10-25)")).size(), 1);
    }

    // A paste of many dated lines, analysed, pasted again after a restart:
    // one event per task, and each analysis lists the calendar a few times,
    // not once per task.
    void pastedDatedLinesGoOnceAcrossARestart()
    {
        BackendFixture b;
        b.signInGoogle();
        b.p().calendar().sendPace().intervalMs = 0;
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        // Crowd the days with events of other origins, far more than one
        // listing page holds, so that a check of the first page alone fails.
        for (int i = 0; i < 600; ++i)
            insert(b, allDay(QStringLiteral("busy %1").arg(i), QDate(2026, 11, 1 + i % 30)));
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("task %1 %2/%3").arg(i).arg(11 + (i % 60) / 30).arg(1 + i % 30);
        const QString paste = lines.join(QLatin1Char('\n'));
        const auto analyse = [&b](const QString &text) {
            MemoController &memo = b.p().memo();
            memo.setAiAnalyzer([&memo](QString t) -> QCoro::Task<QList<TaskItem>> { co_return memo.aiParser().parseNotes(t); });
            memo.updateMemo(text);
            memo.analysisDebounce()->stop();
            memo._analyzeWithGemini();
            QTRY_VERIFY(!memo.isAnalyzing());
        };
        const auto taskEvents = [&b] {
            int n = 0;
            for (const QJsonObject &e : stored(b))
                n += e.value(QStringLiteral("summary")).toString().startsWith(QStringLiteral("task ")) ? 1 : 0;
            return n;
        };
        counts.resetCounts();
        analyse(paste);
        QCOMPARE(b.p().memo().rawTasks().size(), 300);
        QTRY_COMPARE_WITH_TIMEOUT(counts.inserts, 300, 30'000);
        QTRY_VERIFY(!capturedLog().filter(QStringLiteral("Auto-sync: 300 sent")).isEmpty());
        // The pass ends with a listing of the coming events: in before counting.
        QTRY_VERIFY_WITH_TIMEOUT(!b.p().calendar().autoSyncRunning(), 30'000);
        // The listing of the tasks' days (900 events, two pages) and the
        // coming events afterwards.
        QVERIFY2(counts.lists <= 4, qPrintable(QString::number(counts.lists)));
        QCOMPARE(taskEvents(), 300);

        // A restart: a new state object over the same store.
        b.p().memo().savePagesNow();
        QVERIFY(b.p().storage().prefs().flush());
        QVERIFY(b.p().storage().prefs().waitForWrites());
        b.f.provider->dispose();
        b.f.provider = signedInProvider(b.f.dir.filePath(QStringLiteral("prefs.json")), b.f.protection,
                                        WorkspaceFixture::kEmail);
        b.signInGoogle();
        QCOMPARE(b.p().calendar().googleSyncedTaskKeys().size(), 300);
        counts.resetCounts();
        analyse(b.p().memo().memoText() + QLatin1Char('\n') + paste);
        QCOMPARE(b.p().memo().rawTasks().size(), 600);
        // Everything is known: the pass ends without listing or sending.
        QTRY_VERIFY_WITH_TIMEOUT(!b.p().calendar().autoSyncRunning(), 30'000);
        QCOMPARE(counts.inserts, 0);
        QCOMPARE(counts.lists, 0);

        // The kept set lost (an unreadable store, another machine): the exact
        // check against the calendar still sends nothing twice.
        b.p().storage().prefs().remove(AccountKey::forAccount(QStringLiteral("zarvo_google_synced_task_keys"),
                                                              WorkspaceFixture::kEmail));
        b.p().calendar().clearAccountData();
        counts.resetCounts();
        analyse(b.p().memo().memoText() + QStringLiteral("\nnew one 11/20"));
        // A pass over 600 tasks that lists 900 events, as above: the same bound.
        QTRY_VERIFY_WITH_TIMEOUT(
            !capturedLog().filter(QStringLiteral("Auto-sync: 1 sent, 300 already in the calendar")).isEmpty(), 30'000);
        QCOMPARE(counts.inserts, 1);
        QVERIFY2(counts.lists <= 4, qPrintable(QString::number(counts.lists)));
        QCOMPARE(taskEvents(), 300);
    }

    // Two analyses close together: the second waits for the first pass, so
    // no task is inserted twice.
    void overlappingAnalysesInsertOnce()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        QStringList lines;
        for (int i = 0; i < 20; ++i)
            lines << QStringLiteral("item %1 11/%2").arg(i).arg(1 + i);
        MemoController &memo = b.p().memo();
        memo.setAiAnalyzer([&memo](QString t) -> QCoro::Task<QList<TaskItem>> { co_return memo.aiParser().parseNotes(t); });
        memo.updateMemo(lines.join(QLatin1Char('\n')));
        QTRY_VERIFY(!memo.isAnalyzing());
        // The pass the analysis started is still sending; two more requests come.
        b.p().calendar()._autoSyncToGoogle();
        b.p().calendar()._autoSyncToGoogle();
        QTRY_COMPARE(counts.inserts, 20);
        QTRY_COMPARE(b.p().calendar().googleSyncedTaskKeys().size(), 20);
        QCOMPARE(stored(b).size(), 20);
    }

    // A listing that fails sends nothing: nothing may be taken as missing.
    void aFailedListingSendsNothing()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        b.server.injectFault(QStringLiteral("/calendar/v3/calendars/primary/events"), 1, 500);
        setTasks(b, {task(QStringLiteral("Dentist 11/3"), day(11, 3))});
        QTRY_VERIFY(!capturedLog().filter(QStringLiteral("Task events listing error")).isEmpty());
        QCOMPARE(counts.inserts, 0);
        QVERIFY(b.p().calendar().googleSyncedTaskKeys().isEmpty());
        // The next analysis tries again.
        b.p().memo()._analyzeWithGemini();
        QTRY_COMPARE(counts.inserts, 1);
        QCOMPARE(stored(b).size(), 1);
    }

    // A pass cut short (inserts the calendar refused, or the account signed
    // out while the inserts were going out): what went in is remembered,
    // nothing goes out after the sign-out, and the next pass sends the rest,
    // each task once.
    void cutShortPassesSendEachTaskOnce_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("three inserts refused") << false;
        QTest::newRow("signed out midway") << true;
    }

    void cutShortPassesSendEachTaskOnce()
    {
        QFETCH(bool, signOut);
        constexpr int kTasks = 200;
        constexpr int kBefore = 60; // inserts through before the cut
        BackendFixture b;
        QList<TaskItem> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks << task(QStringLiteral("task %1 11/%2").arg(i).arg(1 + i % 28), day(11, 1 + i % 28));
        setTasks(b, tasks);
        b.signInGoogle();
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
        // The listing and the first inserts go through as usual.
        b.server.injectFault(path, 1 + kBefore, 0);
        if (signOut)
            b.server.injectFault(path, 1, 0, 300); // answered late: the sign-out comes meanwhile
        else
            b.server.injectFault(path, 3, 500);
        CalendarController &calendar = b.p().calendar();
        calendar._autoSyncToGoogle();
        if (signOut) {
            QTRY_COMPARE(counts.inserts, kBefore);
            b.google().signOutForTests();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!calendar.autoSyncRunning(), 30'000);
        const int firstPass = int(stored(b).size());
        QCOMPARE(calendar.googleSyncedTaskKeys().size(), firstPass);
        if (signOut) {
            // Nothing goes out after the account went: the insert already
            // on its way then (if the sender had got to it; on a loaded
            // machine it may not have) is the last one, and it is remembered.
            QVERIFY2(firstPass == kBefore || firstPass == kBefore + 1, qPrintable(QString::number(firstPass)));
            QCOMPARE(counts.inserts, firstPass);
            b.signInGoogle();
        } else {
            QCOMPARE(firstPass, kTasks - 3);
            QCOMPARE(capturedLog().filter(QStringLiteral("Auto-sync failed for task ")).size(), 3);
        }

        calendar._autoSyncToGoogle();
        QTRY_VERIFY_WITH_TIMEOUT(!calendar.autoSyncRunning(), 30'000);
        QSet<QString> markers;
        for (const QJsonObject &e : stored(b))
            markers.insert(CalendarEventRules::markerIn(e));
        QCOMPARE(stored(b).size(), kTasks);
        QCOMPARE(markers.size(), kTasks);
        QCOMPARE(calendar.googleSyncedTaskKeys().size(), kTasks);
    }

    // Half the lines are taken out while the pass sends them, and the
    // analysis of what is left lands: what had not gone out yet of those
    // lines is not sent, every line that stays is, and the next pass takes
    // out the events of the lines that left before it.
    void linesTakenOutWhileTheirPassSendsAreNotSent()
    {
        constexpr int kTasks = 200;
        constexpr int kBefore = 60; // inserts through before the lines go
        constexpr int kBatch = 50;  // what the sender takes at once
        BackendFixture b;
        QList<TaskItem> tasks;
        QList<TaskItem> kept;
        for (int i = 0; i < kTasks; ++i) {
            tasks << task(QStringLiteral("task %1 11/%2").arg(i).arg(1 + i % 28), day(11, 1 + i % 28));
            if (i % 2 == 0)
                kept << tasks.last();
        }
        setTasks(b, tasks);
        b.signInGoogle();
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
        b.server.injectFault(path, 1 + kBefore, 0);
        b.server.injectFault(path, 1, 0, 300); // the lines go while this one is answered
        CalendarController &calendar = b.p().calendar();
        calendar._autoSyncToGoogle();
        QTRY_COMPARE(counts.inserts, kBefore);
        setTasks(b, kept);
        QTRY_VERIFY_WITH_TIMEOUT(!calendar.autoSyncRunning(), 30'000);
        // What was sent before the lines went stays sent, and at most the
        // batch under way then goes whole (how much of it was made before
        // they went depends on the machine's pace); of the rest only the
        // lines that stay.
        QVERIFY2(counts.inserts >= kBefore + (kTasks - kBefore) / 2
                     && counts.inserts <= 2 * kBatch + (kTasks - 2 * kBatch) / 2,
                 qPrintable(QString::number(counts.inserts)));
        QSet<QString> summaries;
        for (const QJsonObject &e : stored(b))
            summaries.insert(e.value(QStringLiteral("summary")).toString());
        QSet<QString> keptTexts;
        for (const TaskItem &t : std::as_const(kept))
            keptTexts.insert(t.rawText);
        QVERIFY(summaries.contains(keptTexts));

        calendar._autoSyncToGoogle();
        QTRY_VERIFY_WITH_TIMEOUT(!calendar.autoSyncRunning(), 30'000);
        summaries.clear();
        for (const QJsonObject &e : stored(b))
            summaries.insert(e.value(QStringLiteral("summary")).toString());
        QCOMPARE(summaries, keptTexts);
        QCOMPARE(calendar.googleSyncedTaskKeys().size(), kept.size());
    }

    // The chat's sweep while the automatic pass is still sending the same
    // tasks: each goes in once.
    void aChatSweepBesideTheAutoSyncInsertsOnce()
    {
        BackendFixture b;
        QList<TaskItem> tasks;
        for (int i = 0; i < 120; ++i)
            tasks << task(QStringLiteral("errand %1 11/%2").arg(i).arg(1 + i % 28), day(11, 1 + i % 28));
        setTasks(b, tasks);
        b.signInGoogle();
        CalendarController &calendar = b.p().calendar();
        calendar._autoSyncToGoogle();
        QCoro::waitFor(calendar._syncAllTasksToGoogleCalendar());
        QTRY_VERIFY_WITH_TIMEOUT(!calendar.autoSyncRunning(), 30'000);
        QSet<QString> markers;
        for (const QJsonObject &e : stored(b))
            markers.insert(CalendarEventRules::markerIn(e));
        QCOMPARE(markers.size(), 120);
        QCOMPARE(stored(b).size(), 120);
    }

    void sameTitleCountsOnlyAllDay()
    {
        BackendFixture b;
        b.signInGoogle();
        insert(b, allDay(QStringLiteral("Dentist"), QDate(2026, 11, 3)));
        insert(b, timed(QStringLiteral("Gym"), day(11, 4, 18)));
        QVERIFY(QCoro::waitFor(b.google().addTaskToCalendar(QStringLiteral("Dentist 11/3"), QStringLiteral("Dentist"),
                                                             day(11, 3))));
        QVERIFY(QCoro::waitFor(b.google().addTaskToCalendar(QStringLiteral("Gym 11/4"), QStringLiteral("Gym"),
                                                             day(11, 4))));
        QCOMPARE(stored(b).size(), 3);
    }

    void chatSweepSavesEveryDatedTask()
    {
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        setTasks(b, {task(QStringLiteral("no date words"), day(11, 2)), task(QStringLiteral("later"), std::nullopt)});
        b.signInGoogle();
        QCoro::waitFor(b.p().calendar()._syncAllTasksToGoogleCalendar());
        QCOMPARE(stored(b).size(), 1);
        const auto last = [&b] { return b.p().chat().currentChatTab()->messages.last()->text; };
        QCOMPARE(last(), QStringLiteral("✅ 📅 1개 일정을 구글 캘린더에 저장했습니다. (날짜 미정 1개는 제외)"));
        QCoro::waitFor(b.p().calendar()._syncAllTasksToGoogleCalendar());
        QCOMPARE(last(), QStringLiteral("저장할 수 있는 일정이 없습니다. 날짜가 있는 태스크만 캘린더에 저장됩니다. (날짜 미정 1개)"));
    }

    void agentEvents_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QJsonObject>("expectedStart");
        QTest::addColumn<QJsonObject>("expectedEnd");
        QTest::addColumn<QJsonArray>("recurrence");
        const QString zone = QStringLiteral("Europe/Berlin");
        const auto at = [&zone](const QString &utc) {
            return QJsonObject{{QStringLiteral("dateTime"), utc}, {QStringLiteral("timeZone"), zone}};
        };
        const auto date = [](const QString &d) { return QJsonObject{{QStringLiteral("date"), d}}; };
        QTest::newRow("15:30 is two hours") << day(11, 2, 15, 30) << QString() << at("2026-11-02T14:30:00.000Z")
                                            << at("2026-11-02T16:30:00.000Z") << QJsonArray();
        QTest::newRow("midnight is all day") << day(10, 25) << QString() << date("2026-10-25") << date("2026-10-26")
                                             << QJsonArray();
        QTest::newRow("midnight weekly is 24 hours") << day(11, 2) << "FREQ=WEEKLY;BYDAY=MO"
                                                     << at("2026-11-01T23:00:00.000Z") << at("2026-11-02T23:00:00.000Z")
                                                     << QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO")};
    }

    void agentEvents()
    {
        QFETCH(QDateTime, start);
        QFETCH(QString, rule);
        BackendFixture b;
        b.signInGoogle();
        QVERIFY(QCoro::waitFor(b.google().addEventWithDescription(
            QStringLiteral("Standup"), start, QStringLiteral("daily sync"),
            rule.isEmpty() ? std::nullopt : std::optional<QString>(rule))));
        const QList<QJsonObject> events = stored(b);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value(QStringLiteral("description")).toString(), QStringLiteral("Zarvo AI Agent:\ndaily sync"));
        QTEST(events[0].value(QStringLiteral("start")).toObject(), "expectedStart");
        QTEST(events[0].value(QStringLiteral("end")).toObject(), "expectedEnd");
        QTEST(events[0].value(QStringLiteral("recurrence")).toArray(), "recurrence");
    }

    void deleteByTitle()
    {
        BackendFixture b;
        b.signInGoogle();
        insert(b, timed(QStringLiteral("팀 회의"), day(11, 5, 10)));
        insert(b, timed(QStringLiteral("팀 회의"), day(11, 6, 10)));
        insert(b, allDay(QStringLiteral("회의 준비"), QDate(2026, 11, 5)));
        insert(b, timed(QStringLiteral("점심"), day(11, 5, 12)));
        QCOMPARE(QCoro::waitFor(b.google().deleteEventsByTitle(QStringLiteral("   "), std::nullopt)), 0);
        QCOMPARE(stored(b).size(), 4);
        QCOMPARE(QCoro::waitFor(b.google().deleteEventsByTitle(QStringLiteral(" 회의 "), day(11, 5))), 2);
        const QList<QJsonObject> left = stored(b);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left[0].value(QStringLiteral("summary")).toString(), QStringLiteral("점심"));
        QCOMPARE(left[1].value(QStringLiteral("summary")).toString(), QStringLiteral("팀 회의"));
        b.google().signOutForTests();
        QCOMPARE(QCoro::waitFor(b.google().deleteEventsByTitle(QStringLiteral("점심"), std::nullopt)), -1);
    }

    void upcomingEventsFallOnTheirDaysAndSurviveAFailedFetch()
    {
        BackendFixture b;
        b.signInGoogle();
        // 23:30 on either side of the change back to winter time.
        insert(b, timed(QStringLiteral("before"), day(10, 24, 23, 30)));
        insert(b, timed(QStringLiteral("after"), day(10, 25, 23, 30)));
        insert(b, allDay(QStringLiteral("holiday"), QDate(2026, 10, 26)));
        insert(b, timed(QStringLiteral("too far"), day(12, 1, 9)));
        QCoro::waitFor(b.p().calendar().fetchGoogleEvents());
        const QList<GoogleEvent> events = b.p().calendar().googleEvents();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].date, std::optional<QDateTime>(day(10, 24, 23, 30)));
        QCOMPARE(events[1].date, std::optional<QDateTime>(day(10, 25, 23, 30)));
        QCOMPARE(events[2].date, std::optional<QDateTime>(day(10, 26)));
        QVERIFY(events[2].isAllDay);

        b.server.injectFault(QStringLiteral("/calendar/v3/calendars/primary/events"), 1, 500);
        QCoro::waitFor(b.p().calendar().fetchGoogleEvents());
        QCOMPARE(b.p().calendar().googleEvents(), events);

        QCoro::waitFor(b.p().calendar().setCalendarTimeZone(QStringLiteral("Asia/Seoul")));
        QTRY_COMPARE(b.p().calendar().googleEvents()[1].date, std::optional<QDateTime>(day(10, 26, 7, 30)));
        QCOMPARE(b.f.prefs().getString(QStringLiteral("zarvo_calendar_tz")), std::optional<QString>(QStringLiteral("Asia/Seoul")));
        const int fetches = int(capturedLog().filter(QStringLiteral("GET /calendar/v3/calendars/primary/events")).size());
        QCoro::waitFor(b.p().calendar().setCalendarTimeZone(QStringLiteral("Asia/Seoul")));
        QCOMPARE(capturedLog().filter(QStringLiteral("GET /calendar/v3/calendars/primary/events")).size(), fetches);
    }

    void theChatSavesAndCancelsEvents()
    {
        BackendFixture b;
        b.signInGoogle();
        const QString chat = QStringLiteral("/api/ai/chat");
        const QJsonObject save{{QStringLiteral("title"), QStringLiteral("팀 회의")},
                               {QStringLiteral("date"), QStringLiteral("2026-11-02")},
                               {QStringLiteral("time"), QStringLiteral("15:30")},
                               {QStringLiteral("recurrence"), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE")}};
        b.ai().script().push(chat, QJsonObject{{QStringLiteral("response"), QStringLiteral("저장할게요")},
                                               {QStringLiteral("action"), QStringLiteral("saveToCalendar")},
                                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("calendarEvent"), save}}}});
        QCoro::waitFor(b.p().chat().sendChatMessage(QStringLiteral("월수 회의 잡아줘")));
        QList<QJsonObject> events = stored(b);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value(QStringLiteral("recurrence")).toArray(),
                 QJsonArray{QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE")});
        QVERIFY(events[0].value(QStringLiteral("description")).toString().contains(QStringLiteral("🔁 Repeats: Weekly on Mon,Wed")));
        QTRY_COMPARE(b.p().calendar().googleEvents().size(), 1);

        const QJsonObject cancel{{QStringLiteral("title"), QStringLiteral("회의")}, {QStringLiteral("date"), QStringLiteral("2026-11-02")}};
        b.ai().script().push(chat, QJsonObject{{QStringLiteral("response"), QStringLiteral("취소할게요")},
                                               {QStringLiteral("action"), QStringLiteral("cancelCalendar")},
                                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("calendarEvent"), cancel}}}});
        QCoro::waitFor(b.p().chat().sendChatMessage(QStringLiteral("회의 취소해줘")));
        QVERIFY(stored(b).isEmpty());
        QTRY_VERIFY(b.p().calendar().googleEvents().isEmpty());
    }

    void aChatRequestToSaveSweepsTheDatedTasks()
    {
        BackendFixture b;
        b.p().setLocale(AppLocale::ko);
        setTasks(b, {task(QStringLiteral("no date words"), day(11, 2))});
        b.signInGoogle();
        b.ai().script().push(QStringLiteral("/api/ai/chat"), QJsonObject{{QStringLiteral("response"), QStringLiteral("네")},
                                                                         {QStringLiteral("action"), QStringLiteral("none")}});
        QCoro::waitFor(b.p().chat().sendChatMessage(QStringLiteral("할 일들 캘린더에 저장해줘")));
        QCOMPARE(stored(b).size(), 1);
        QCOMPARE(b.p().chat().currentChatTab()->messages.last()->text,
                 QStringLiteral("✅ 📅 1개 일정을 구글 캘린더에 저장했습니다."));
    }

    // A task's event follows the task: its line removed, its date gone
    // (from the line or from the reading of a line that stays) or moved.
    // Only events carrying the task's marker are touched: the user's own
    // event with the same title on the same day, which counted as the
    // task's, and a timed one of the same title both stay as they were. So
    // does the event of a task due before today, whose line was cleared away.
    void taskEventsFollowTheirTask_data()
    {
        QTest::addColumn<QList<TaskItem>>("after");
        QTest::addColumn<QStringList>("expected"); // Zarvo's events as "summary date"
        const TaskItem note = task(QStringLiteral("plain note"), std::nullopt);
        QTest::newRow("lines removed") << QList<TaskItem>{note} << QStringList{};
        QTest::newRow("date words removed")
            << QList<TaskItem>{task(QStringLiteral("Submit tax form"), std::nullopt), task(QStringLiteral("Call mom"), std::nullopt)}
            << QStringList{};
        QTest::newRow("date cleared, lines kept")
            << QList<TaskItem>{task(QStringLiteral("Submit tax form 11/12"), std::nullopt),
                               task(QStringLiteral("Call mom 11/5"), std::nullopt)}
            << QStringList{};
        QTest::newRow("lines re-dated")
            << QList<TaskItem>{task(QStringLiteral("Submit tax form 11/14"), day(11, 14)),
                               task(QStringLiteral("Call mom 11/6"), day(11, 6))}
            << QStringList{QStringLiteral("Call mom 11/6 2026-11-06"), QStringLiteral("Submit tax form 11/14 2026-11-14")};
    }

    void taskEventsFollowTheirTask()
    {
        QFETCH(QList<TaskItem>, after);
        QFETCH(QStringList, expected);
        BackendFixture b;
        b.signInGoogle();
        insert(b, allDay(QStringLiteral("Call mom 11/5"), QDate(2026, 11, 5)));
        insert(b, timed(QStringLiteral("Submit tax form 11/12"), day(11, 12, 9)));
        const QList<QJsonObject> own = stored(b);
        const auto zarvos = [&b] {
            QStringList out;
            for (const QJsonObject &e : stored(b))
                if (!CalendarEventRules::markerIn(e).isEmpty())
                    out << e.value(QStringLiteral("summary")).toString() + QLatin1Char(' ')
                               + e.value(QStringLiteral("start")).toObject().value(QStringLiteral("date")).toString();
            return out;
        };
        const auto userEvents = [&b] {
            QList<QJsonObject> out;
            for (const QJsonObject &e : stored(b))
                if (CalendarEventRules::markerIn(e).isEmpty())
                    out << e;
            return out;
        };
        CalendarController &cal = b.p().calendar();
        const TaskItem paid = task(QStringLiteral("Paid the deposit 10/1"), day(10, 1));
        const QString past = QStringLiteral("Paid the deposit 10/1 2026-10-01");
        setTasks(b, {paid, task(QStringLiteral("Submit tax form 11/12"), day(11, 12)), task(QStringLiteral("Call mom 11/5"), day(11, 5))});
        QTRY_COMPARE(zarvos(), (QStringList{past, QStringLiteral("Submit tax form 11/12 2026-11-12")}));
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCOMPARE(cal.googleSyncedTaskKeys().size(), 3);

        setTasks(b, after);
        expected.prepend(past);
        QTRY_COMPARE(zarvos(), expected);
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCOMPARE(userEvents(), own);
        // The markers of the gone tasks are forgotten; the tasks there now
        // are the ones known to be in the calendar.
        QSet<QString> now{CalendarController::syncKeyOf(paid)};
        for (const TaskItem &t : after)
            if (t.deadline)
                now.insert(CalendarController::syncKeyOf(t));
        QCOMPARE(cal.googleSyncedTaskKeys(), now);
        QVERIFY(cal.goneTaskKeys().isEmpty());
        // The coming events were listed again after the removal.
        QTRY_COMPARE(cal.googleEvents().size(), int(own.size() + expected.size() - 1));
    }

    // A date the user gives a task (the dialog, the chat) moves its event,
    // also for a task whose line names no date (sent by the chat's sweep).
    // A line re-read as a new date (words such as "D-3" read on a later day)
    // moves its event too: a line has one event, never one per reading.
    void aDateTheUserChoosesMovesTheEvent()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        MemoController &memo = b.p().memo();
        const auto zarvos = [&b] {
            QStringList out;
            for (const QJsonObject &e : stored(b))
                out << e.value(QStringLiteral("summary")).toString() + QLatin1Char(' ')
                           + e.value(QStringLiteral("start")).toObject().value(QStringLiteral("date")).toString();
            return out;
        };
        const QString submit = QStringLiteral("Submit tax form 11/12");
        const QString rent = QStringLiteral("Pay rent");
        const QString report = QStringLiteral("Report D-3");
        const auto withId = [](TaskItem t, const QString &id) {
            t.id = id;
            return t;
        };
        setTasks(b, {withId(task(submit, day(11, 12)), QStringLiteral("submit")),
                     withId(task(rent, day(11, 10)), QStringLiteral("rent")), task(report, day(11, 3))});
        QTRY_COMPARE(zarvos(), (QStringList{report + QStringLiteral(" 2026-11-03"), submit + QStringLiteral(" 2026-11-12")}));
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCoro::waitFor(cal._syncAllTasksToGoogleCalendar());
        QCOMPARE(zarvos().size(), 3);

        memo.updateTask(QStringLiteral("submit"), TaskEdit{.deadline = day(11, 14)});
        memo.updateTask(QStringLiteral("rent"), TaskEdit{.deadline = day(11, 11)});
        QTRY_COMPARE(zarvos(), (QStringList{report + QStringLiteral(" 2026-11-03"), rent + QStringLiteral(" 2026-11-11"),
                                            submit + QStringLiteral(" 2026-11-14")}));
        QTRY_VERIFY(!cal.autoSyncRunning());

        // The next day's reading of the same lines; the user's dates stay.
        setTasks(b, {task(submit, day(11, 12)), task(rent, day(11, 10)), task(report, day(11, 4))});
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCoro::waitFor(cal._autoSyncToGoogle());
        const QStringList after = zarvos();
        QVERIFY2(after.contains(report + QStringLiteral(" 2026-11-04")), qPrintable(after.join(QLatin1String(", "))));
        QVERIFY(!after.contains(report + QStringLiteral(" 2026-11-03")));
        QVERIFY(after.contains(rent + QStringLiteral(" 2026-11-11")));
        QVERIFY(after.contains(submit + QStringLiteral(" 2026-11-14")));
        QVERIFY(!after.contains(submit + QStringLiteral(" 2026-11-12")));
    }

    // A line with relative words read again on the next day names the next
    // date: its event moves there, and the calendar holds one event for it.
    void aRelativeLineReadTheNextDayKeepsOneEvent()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        const QString line = QStringLiteral("보고서 제출 내일");
        const auto events = [&b] {
            QStringList out;
            for (const QJsonObject &e : stored(b))
                out << e.value(QStringLiteral("summary")).toString() + QLatin1Char(' ')
                           + e.value(QStringLiteral("start")).toObject().value(QStringLiteral("date")).toString();
            return out;
        };
        setTasks(b, {task(line, day(10, 21))});
        QTRY_COMPARE(events(), QStringList{line + QStringLiteral(" 2026-10-21")});
        QTRY_VERIFY(!cal.autoSyncRunning());

        const auto restore = qScopeGuard([] { Clock::setSource([] { return kNow; }); });
        Clock::setSource([] { return kNow.addDays(1); });
        setTasks(b, {task(line, day(10, 22))});
        QTRY_COMPARE(events(), QStringList{line + QStringLiteral(" 2026-10-22")});
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCoro::waitFor(cal._autoSyncToGoogle());
        QCOMPARE(events(), QStringList{line + QStringLiteral(" 2026-10-22")});
        QCOMPARE(cal.googleSyncedTaskKeys(), QSet<QString>{CalendarController::syncKeyOf(task(line, day(10, 22)))});
    }

    // A Slack message the AI could not sort is kept as one marked line; the
    // local reading gives it no date, so no event goes for it, whatever date
    // its text names, until the user or the AI sorts it.
    void anUnsortedSlackLineSendsNoEvent()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        MemoController &memo = b.p().memo();
        memo.setAiAnalyzer({});
        memo.updateMemo(QStringLiteral("Slack | #general / kim: 내일 오후 3시 회의 10/22\n보고서 제출 10/23"));
        memo.analysisDebounce()->stop();
        memo._analyzeWithGemini();
        QTRY_VERIFY(!memo.isAnalyzing());
        QTRY_COMPARE(stored(b).size(), 1);
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCoro::waitFor(cal._autoSyncToGoogle());
        QCOMPARE(stored(b).size(), 1);
        QCOMPARE(stored(b).first().value(QStringLiteral("summary")).toString(), QStringLiteral("보고서 제출 10/23"));
    }

    // A page removed with undo keeps its tasks' events while its notice
    // shows and after an undo; once the notice goes they leave the calendar
    // and the coming events. A failed delete keeps the task's marker, and
    // its event stays out of the list until the next pass removes it.
    void aRemovedPagesEventsGoWhenItsUndoEnds()
    {
        BackendFixture b;
        b.signInGoogle();
        MemoController &memo = b.p().memo();
        CalendarController &cal = b.p().calendar();
        memo.setAiAnalyzer([&memo](QString t) -> QCoro::Task<QList<TaskItem>> { co_return memo.aiParser().parseNotes(t); });
        const auto analyse = [&memo](const QString &text) {
            memo.updateMemo(text);
            memo.analysisDebounce()->stop();
            memo._analyzeWithGemini();
            QTRY_VERIFY(!memo.isAnalyzing());
        };
        const auto summaries = [&b] {
            QStringList out;
            for (const QJsonObject &e : stored(b))
                out << e.value(QStringLiteral("summary")).toString();
            return out;
        };
        // A pass that has run to its end after all that went before.
        const auto fullPass = [&cal] {
            QTRY_VERIFY(!cal.autoSyncRunning());
            QCoro::waitFor(cal._autoSyncToGoogle());
        };
        const auto listed = [&cal] {
            QStringList out;
            for (const GoogleEvent &e : cal.googleEventsBeside(cal.sortedGoogleEvents(), cal.tasksWithDates()))
                out << e.title;
            return out;
        };
        analyse(QStringLiteral("Dentist 11/3"));
        MemoPage second;
        second.id = QStringLiteral("p2");
        second.title = QStringLiteral("Taxes");
        memo.appendPageAndSelect(second);
        analyse(QStringLiteral("Submit tax form 11/12"));
        fullPass();
        QCOMPARE(summaries(), (QStringList{QStringLiteral("Dentist 11/3"), QStringLiteral("Submit tax form 11/12")}));

        memo.removePageWithUndo(QStringLiteral("p2"), false);
        QVERIFY(memo.pendingPageRemoval());
        QTRY_VERIFY(!memo.isAnalyzing());
        fullPass();
        QCOMPARE(summaries().size(), 2);
        QVERIFY(cal.goneTaskKeys().isEmpty());
        QCoro::waitFor(cal.fetchGoogleEvents());
        QCOMPARE(listed(), QStringList{QStringLiteral("Submit tax form 11/12")});
        QVERIFY(memo.undoPageRemoval());
        fullPass();
        QCOMPARE(summaries().size(), 2);

        // Let go; the first delete fails.
        memo.removePageWithUndo(QStringLiteral("p2"), false);
        QTRY_VERIFY(!memo.isAnalyzing());
        fullPass();
        QString taxId;
        for (const QJsonObject &e : stored(b))
            if (e.value(QStringLiteral("summary")).toString().startsWith(QStringLiteral("Submit")))
                taxId = e.value(QStringLiteral("id")).toString();
        QVERIFY(!taxId.isEmpty());
        b.server.injectFault(QStringLiteral("/calendar/v3/calendars/primary/events/") + taxId, 1, 500);
        memo.commitPageRemoval();
        QTRY_VERIFY(!memo.pendingPageRemoval());
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCOMPARE(summaries().size(), 2);
        QCOMPARE(cal.goneTaskKeys().size(), 1);
        QCoro::waitFor(cal.fetchGoogleEvents());
        QCOMPARE(cal.googleEvents().size(), 2);
        // Dentist is the task's tile; the gone task's event is not listed.
        QVERIFY(listed().isEmpty());
        fullPass();
        QCOMPARE(summaries(), QStringList{QStringLiteral("Dentist 11/3")});
        QVERIFY(cal.goneTaskKeys().isEmpty());
        QTRY_COMPARE(cal.googleEvents().size(), 1);
    }

    // The gone check reads copies of the pages and tasks on a worker. A line
    // that leaves, or comes back, while it reads is seen by the pass its
    // analysis asks for: each task ends with its event once, or none.
    void aLineThatChangesWhileTheGoneCheckReadsIsFollowed_data()
    {
        QTest::addColumn<bool>("removedBefore"); // the line leaves before the check starts, and comes back
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("removed meanwhile") << false << QStringList{QStringLiteral("Call mom 11/5")};
        QTest::newRow("brought back meanwhile")
            << true << QStringList{QStringLiteral("Call mom 11/5"), QStringLiteral("Submit tax form 11/12")};
    }

    void aLineThatChangesWhileTheGoneCheckReadsIsFollowed()
    {
        QFETCH(bool, removedBefore);
        QFETCH(QStringList, expected);
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        const auto summaries = [&b] {
            QStringList out;
            for (const QJsonObject &e : stored(b))
                out << e.value(QStringLiteral("summary")).toString();
            out.sort();
            return out;
        };
        const TaskItem submit = task(QStringLiteral("Submit tax form 11/12"), day(11, 12));
        const TaskItem call = task(QStringLiteral("Call mom 11/5"), day(11, 5));
        setTasks(b, {submit, call});
        QTRY_COMPARE(summaries(), (QStringList{QStringLiteral("Call mom 11/5"), QStringLiteral("Submit tax form 11/12")}));
        QTRY_VERIFY(!cal.autoSyncRunning());

        {
            PoolHold hold;
            if (removedBefore) {
                // The analysis of the removal starts a pass, whose check
                // waits for the worker.
                setTasks(b, {call});
                QVERIFY(cal.autoSyncRunning());
                setTasks(b, {submit, call});
            } else {
                cal._autoSyncToGoogle();
                QVERIFY(cal.autoSyncRunning());
                setTasks(b, {call});
            }
            QCOMPARE(summaries().size(), 2);
        }
        QTRY_VERIFY(!cal.autoSyncRunning());
        QCOMPARE(summaries(), expected);
        QVERIFY(cal.goneTaskKeys().isEmpty());
        QSet<QString> keys;
        for (const QString &summary : expected)
            keys.insert(CalendarController::syncKeyOf(summary == call.rawText ? call : submit));
        QCOMPARE(cal.googleSyncedTaskKeys(), keys);
    }

    // The coming events beside the dated tasks: an event Zarvo made from a
    // task listed with them is not listed a second time; the user's own
    // events of the same title and day are.
    void theListShowsATaskAndItsEventOnce()
    {
        BackendFixture b;
        b.signInGoogle();
        insert(b, timed(QStringLiteral("Submit tax form 11/12"), day(11, 12, 9)));
        CalendarController &cal = b.p().calendar();
        setTasks(b, {task(QStringLiteral("Submit tax form 11/12"), day(11, 12)), task(QStringLiteral("Dentist 11/3"), day(11, 3))});
        QTRY_VERIFY(!cal.autoSyncRunning());
        QTRY_COMPARE(cal.googleEvents().size(), 3);
        QStringList titles;
        for (const GoogleEvent &e : cal.googleEventsBeside(cal.sortedGoogleEvents(), cal.tasksWithDates()))
            titles << e.title;
        QCOMPARE(titles, QStringList{QStringLiteral("Submit tax form 11/12")});
        // The same on the task's day.
        const QList<GoogleEvent> onTheDay = cal.googleEventsBeside(cal.getGoogleEventsForDate(day(11, 12)), cal.getTasksForDate(day(11, 12)));
        QCOMPARE(onTheDay.size(), 1);
        QVERIFY(!onTheDay.first().isAllDay);
    }

    void eventsNeedTheAccountsToken()
    {
        BackendFixture b;
        b.google().signInWithTokenForTests(QStringLiteral("made-up"), WorkspaceFixture::kEmail);
        QVERIFY(!QCoro::waitFor(b.google().addEventWithDescription(QStringLiteral("x"), day(11, 2, 9), QString())));
        QVERIFY(!QCoro::waitFor(b.google().getUpcomingEvents()));
    }
};

QTEST_GUILESS_MAIN(TestCalendarController)
#include "test_calendar_controller.moc"
