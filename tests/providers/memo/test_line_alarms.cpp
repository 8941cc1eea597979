// Reminders through the whole app: a memo line becomes a task, the task's
// alarm is armed, and later analyses neither move nor repeat it.
#include "providers/capture/capture_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/slack/slack_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"
#include "services/memo/ai_parser_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "utils/account_key.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <ctime>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");

// Friday 13 December 2024, 09:00.
const QDateTime kFriday(QDate(2024, 12, 13), QTime(9, 0));

QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute));
}

} // namespace

class TestLineAlarms : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString _storePath;
    NoProtection _protection;
    QByteArray _oldTz;
    QDateTime _now;
    int _serial = 0;
    std::unique_ptr<ZarvoProvider> _provider;
    QList<TaskItem> _rang;

    MemoController &memo() { return _provider->memo(); }
    AlarmService &alarms() { return _provider->alarms(); }

    // A signed-in app whose page holds the text; analyses use the local
    // parser, as for every user without a model.
    void start(const QString &page) { start(QStringList{page}); }
    void start(const QStringList &pages)
    {
        _storePath = _dir.filePath(QStringLiteral("p%1.json").arg(++_serial));
        _provider = signedInProvider(_storePath, _protection, kEmail, pages);
        prepare();
    }

    // Start-up as the app runs it: the page's reading waits for the screen's
    // first frame (here, for the test) before it reaches the board, and only
    // reminders due within soonMs are armed meanwhile.
    // whileReading runs while the page is still being read.
    void startHeld(const QString &page, int soonMs, const std::function<void()> &whileReading = {})
    {
        _storePath = _dir.filePath(QStringLiteral("p%1.json").arg(++_serial));
        _provider = providerOnStore(_storePath, _protection, [&](PreferenceStore &store) {
            store.setString(AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail), pagesJson({page}));
        });
        _provider->setUserEmail(kEmail);
        prepare();
        memo().timings().primedHoldMaxMs = 600'000;
        memo().timings().primedSoonAlarmsMs = soonMs;
        memo().holdPrimedTasks();
        _provider->_loadUserData();
        if (whileReading)
            whileReading();
        QTRY_VERIFY(memo().hasHeldPrimedTasks());
    }

    // Every line that rang, in order.
    QStringList rangLines() const
    {
        QStringList lines;
        for (const TaskItem &task : _rang)
            lines << task.rawText;
        return lines;
    }

    // The app quits (writing what it keeps) and starts again on the same store.
    void restart()
    {
        memo().savePagesNow();
        _provider->storage().prefs().flush();
        _provider.reset();
        _provider = signedInProvider(_storePath, _protection, kEmail);
        prepare();
    }

    void prepare()
    {
        memo().setAiAnalyzer({});
        memo().timings().analysisGapMs = 0;
        alarms().timings().maxStepMs = 5; // every step re-reads the fake clock
        _rang.clear();
        alarms().onAlarm = [this](const TaskItem &task) { _rang.append(task); };
    }

    const TaskItem *taskOf(const QString &line)
    {
        for (const TaskItem &t : memo().rawTasks()) {
            if (t.rawText == line)
                return &t;
        }
        return nullptr;
    }

    // The time the app has armed for a line; invalid when none.
    QDateTime armedFor(const QString &line)
    {
        const TaskItem *task = taskOf(line);
        if (!task || !alarms().hasAlarm(task->id))
            return {};
        return alarms().scheduledTask(task->id).alarmDateTime.value_or(QDateTime());
    }

    void analyse()
    {
        QCoro::waitFor(memo()._analyzeWithGemini());
        QTRY_VERIFY(!memo().isAnalyzing());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A zone with no clock change in December, so wall times are plain.
        _oldTz = qgetenv("TZ");
        qputenv("TZ", "Asia/Seoul");
        tzset();
    }

    void cleanupTestCase()
    {
        if (_oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", _oldTz);
        tzset();
    }

    void init()
    {
        _now = kFriday;
        Clock::setSource([this] { return _now; });
    }

    void cleanup()
    {
        _provider.reset();
        Clock::setSource({});
    }

    // What follows a new list (the alarms among it) runs after the list has
    // landed, in turns of the event loop of its own, and the analysis counts
    // as running until it has. A list replaced before its turn came is not
    // acted on: the newest list's alarms stand.
    void alarmsFollowTheNewestListAfterItLands()
    {
        start(QStringLiteral("메모"));
        memo().timings().editPauseMs = 600'000;
        QTRY_VERIFY(!memo().isAnalyzing());

        memo().updateMemo(QStringLiteral("모레 오후 2시 면접"));
        memo().analysisDebounce()->stop();
        memo()._analyzeWithGemini();
        QVERIFY(taskOf(QStringLiteral("모레 오후 2시 면접")));
        QVERIFY(memo().isAnalyzing());
        QVERIFY(!armedFor(QStringLiteral("모레 오후 2시 면접")).isValid());

        memo().updateMemo(QStringLiteral("내일 오후 3시 팀 회의"));
        memo().analysisDebounce()->stop();
        memo()._analyzeWithGemini();
        QTRY_VERIFY(!memo().isAnalyzing());
        QCOMPARE(armedFor(QStringLiteral("내일 오후 3시 팀 회의")), at(12, 14, 15));
        QCOMPARE(memo().rawTasks().size(), 1);
    }

    void dayAndTimeAgree_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("alarm");

        QTest::newRow("내일 오후 3시") << "내일 오후 3시 팀 회의" << at(12, 14, 15);
        QTest::newRow("M/D and clock") << "치과 예약 12/20 15:00" << at(12, 20, 15);
        QTest::newRow("다음주 월요일") << "다음주 월요일 오전 9시 주간회의" << at(12, 16, 9);
        QTest::newRow("모레") << "모레 오후 2시 면접" << at(12, 15, 14);
        QTest::newRow("M월 D일") << "12월 24일 저녁 7시 반 파티" << at(12, 24, 19, 30);
        QTest::newRow("요일") << "월요일 3시 미팅" << at(12, 16, 15);
        QTest::newRow("full date") << "2024-12-30 10:00 연말 정산" << at(12, 30, 10);
        QTest::newRow("minutes") << "내일 오후3시30분 병원" << at(12, 14, 15, 30);
        QTest::newRow("Tomorrow 3pm") << "Tomorrow 3pm meeting with Jin" << at(12, 14, 15);
        QTest::newRow("tomorrow 3 pm") << "tomorrow 3 pm call" << at(12, 14, 15);
        QTest::newRow("next monday at 3") << "next monday at 3 review" << at(12, 16, 15);
        QTest::newRow("saturday 15:00") << "saturday 15:00 football" << at(12, 14, 15);
        QTest::newRow("PM before the clock") << "Sunday PM 3:30 brunch" << at(12, 15, 15, 30);
        QTest::newRow("date and 10:30 pm") << "12/18 10:30 pm deploy" << at(12, 18, 22, 30);
    }

    void dayAndTimeAgree()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, alarm);

        start(QStringLiteral("장보기\n") + line);
        analyse();
        const TaskItem *task = taskOf(line);
        QVERIFY(task);
        QVERIFY(task->deadline);
        QCOMPARE(task->deadline->date(), alarm.date());
        QCOMPARE(armedFor(line), alarm);
    }

    // The reminder armed is on the day the line means (Friday 13 December):
    // a time with its own day of two, a weekend, a D-day count, the day
    // before a weekday, counts in words and a corrected time; none where the
    // line names no day for its time.
    void alarmOnTheDayMeant_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("alarm");  // invalid: none armed

        QTest::newRow("time with the second date") << "12/20 발표, 12/18 15:00 리허설" << at(12, 18, 15);
        QTest::newRow("time with the weekday") << "내일 발표, 월요일 오후 3시 회식" << at(12, 16, 15);
        QTest::newRow("next weekend") << "다음 주말 오후 2시 등산" << at(12, 21, 14);
        QTest::newRow("D-3") << "D-3 오후 2시 발표" << at(12, 16, 14);
        QTest::newRow("the day before") << "다음 주 화요일의 전날 오후 11시 30분" << at(12, 16, 23, 30);
        QTest::newRow("an hour in words") << "한 시간 후 알림" << at(12, 13, 10);
        QTest::newRow("half an hour") << "in half an hour stretch" << at(12, 13, 9, 30);
        QTest::newRow("hour in words") << "내일 오전 세시 배포" << at(12, 14, 3);
        QTest::newRow("corrected time") << "내일 오전 3시가 아니라 내일 오후 3시로 바꿔" << at(12, 14, 15);
        QTest::newRow("a week without a day") << "다음 주 중 오후 2시 통화" << QDateTime();
        QTest::newRow("after midnight of no known day") << "매달 말일 자정 10분 후" << QDateTime();
    }

    void alarmOnTheDayMeant()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, alarm);

        start(QStringLiteral("장보기\n") + line);
        analyse();
        QVERIFY(taskOf(line));
        QCOMPARE(armedFor(line), alarm);
    }

    // Every way a line gets analysed again (a quick add, a typed line, lines
    // from elsewhere) must neither re-read "1분 후" from the new now nor ring
    // a second time.
    void relativeReminderRingsOnce()
    {
        const QString line = QStringLiteral("1분 후 물 마시기");
        start(QStringLiteral("장보기"));
        memo().updateMemo(QStringLiteral("장보기\n") + line);
        QTRY_COMPARE(armedFor(line), kFriday.addSecs(60));

        _now = _now.addSecs(20);
        analyse();
        QCOMPARE(armedFor(line), kFriday.addSecs(60)); // fixed when first seen

        _now = kFriday.addSecs(61);
        QTRY_COMPARE(_rang.size(), 1);
        QCOMPARE(_rang.first().rawText, line);

        const auto later = [this] {
            _now = _now.addSecs(120);
            QTest::qWait(20); // a few timer steps at the new time
        };
        QCoro::waitFor(memo()._appendWidgetMemoLine(QStringLiteral("우유 사기")));
        QTRY_VERIFY(taskOf(QStringLiteral("우유 사기")));
        QVERIFY(!armedFor(line).isValid());
        later();
        memo().updateMemo(memo().memoText() + QStringLiteral("\n세탁소"));
        QTRY_VERIFY(taskOf(QStringLiteral("세탁소")));
        QVERIFY(!armedFor(line).isValid());
        later();
        QVERIFY(memo().addExtractedTasksToMemo({QStringLiteral("보고서 검토")}));
        QTRY_VERIFY(taskOf(QStringLiteral("보고서 검토")));
        QVERIFY(!armedFor(line).isValid());
        later();
        QCOMPARE(_rang.size(), 1);
        QCOMPARE(alarms().pendingCount(), 0);
    }

    // The memory of what rang, and of the time each line was first given,
    // is kept with the pages: after a restart neither a relative reminder
    // ("1분 후", read again from the new start) nor a clock-only line (read
    // again as tomorrow's) rings again, whether it rang before the restart
    // or its time passed while the app was closed.
    void restartRingsNothingTwice_data()
    {
        QTest::addColumn<bool>("rangBefore");
        QTest::newRow("rang, then restarted") << true;
        QTest::newRow("time passed while closed") << false;
    }

    void restartRingsNothingTwice()
    {
        QFETCH(bool, rangBefore);
        const QString relative = QStringLiteral("1분 후 물 마시기");
        const QString clock = QStringLiteral("9:30 water plants");
        start(QStringLiteral("장보기\n") + relative + QLatin1Char('\n') + clock);
        analyse();
        QCOMPARE(armedFor(relative), kFriday.addSecs(60));
        QCOMPARE(armedFor(clock), at(12, 13, 9, 30));
        if (rangBefore) {
            _now = at(12, 13, 9, 31);
            QTRY_COMPARE(_rang.size(), 2);
        }

        _now = at(12, 13, 10, 0);
        restart();
        analyse();
        QVERIFY(taskOf(relative) && taskOf(clock));
        QCOMPARE(alarms().pendingCount(), 0);

        // A day later, when a fresh reading would have armed both again.
        _now = at(12, 14, 9, 31);
        analyse();
        QCOMPARE(alarms().pendingCount(), 0);
        QTest::qWait(20);
        QVERIFY(_rang.isEmpty());
    }

    // A page's reminders ring whichever page is open: a switch to a blank
    // page, a new page or one with tasks of its own drops none, and the
    // reminder rings once (not again on the way back). A line cleared from
    // its page, completed, or taken out while another page is open leaves
    // nothing to ring.
    void remindersRingOnEveryPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("rings");
        QTest::newRow("cleared") << "cleared" << false;
        QTest::newRow("completed") << "completed" << false;
        QTest::newRow("blank page shown") << "blank page shown" << true;
        QTest::newRow("page added") << "page added" << true;
        QTest::newRow("page with tasks shown") << "page with tasks shown" << true;
        QTest::newRow("taken out while away") << "taken out while away" << false;
    }

    void remindersRingOnEveryPage()
    {
        QFETCH(QString, how);
        QFETCH(bool, rings);
        const QString line = QStringLiteral("30분 후 빨래 꺼내기");
        const QString other = QStringLiteral("내일 오후 3시 팀 회의");
        start({QStringLiteral("장보기\n") + line, QString(), other});
        memo().timings().editPauseMs = 10;
        analyse();
        QCOMPARE(armedFor(line), kFriday.addSecs(30 * 60));
        const QString shown = taskOf(line)->displayText;

        if (how == QLatin1String("cleared")) {
            memo().updateMemo(QStringLiteral("장보기"));
        } else if (how == QLatin1String("completed")) {
            memo().toggleTaskCompletion(taskOf(line)->id);
            memo().switchPage(1);
        } else if (how == QLatin1String("blank page shown")) {
            memo().switchPage(1);
        } else if (how == QLatin1String("page added")) {
            MemoPage added;
            added.id = QStringLiteral("added");
            memo().appendPageAndSelect(added);
        } else {
            memo().switchPage(2);
            analyse();
            QVERIFY(taskOf(other));
            if (how == QLatin1String("taken out while away")) {
                QList<MemoPage> pages = memo().pages();
                pages[0].text = QStringLiteral("장보기");
                pages[0].touch();
                memo().replacePagesFromSync(pages);
            }
        }
        QTRY_VERIFY(!taskOf(line));
        QTRY_VERIFY(!memo().isAnalyzing());
        // A line taken out while away is let go when it comes due.
        if (how != QLatin1String("taken out while away"))
            QCOMPARE(alarms().hasOtherPageAlarm(line), rings);

        _now = kFriday.addSecs(31 * 60);
        if (rings)
            QTRY_COMPARE(_rang.size(), 1);
        else
            QTest::qWait(20);
        QCOMPARE(rangLines(), rings ? QStringList{line} : QStringList{});
        if (rings) {
            // The card shows the line as its own page reads it.
            QCOMPARE(_rang.first().displayText, shown);
            QVERIFY(_rang.first().alarmDateTime == kFriday.addSecs(30 * 60));
            // Back on its page it has rung: nothing rings twice.
            memo().switchPage(0);
            analyse();
            QVERIFY(taskOf(line));
            QVERIFY(!armedFor(line).isValid());
            QTest::qWait(20);
            QCOMPARE(_rang.size(), 1);
        }
    }

    // A Slack message the AI could not sort is kept as one marked line: the
    // local reading gives it no alarm and no date, whatever time its text
    // names, while the line beside it rings as it should. Once the user
    // sorts it (the mark taken off), it rings.
    void unsortedSlackLineRingsNothing()
    {
        const QString pushed = QStringLiteral("Slack | C123 / U456: 10분 후 회의실 예약\n내일 오후 3시 발표");
        const QString marked = SlackController::unsortedLineOf(pushed).line;
        QVERIFY(AiParserService::isUnsortedIntakeLine(marked));
        const QString plain = QStringLiteral("30분 후 빨래 꺼내기");
        start(plain);
        QVERIFY(memo().addExtractedTasksToMemo({marked}));
        analyse();
        const TaskItem *slack = taskOf(marked);
        QVERIFY(slack);
        QVERIFY(!slack->alarmDateTime);
        QVERIFY(!slack->deadline);
        QVERIFY(!armedFor(marked).isValid());
        QCOMPARE(armedFor(plain), kFriday.addSecs(30 * 60));
        QCOMPARE(alarms().pendingCount(), 1);

        const QString sorted = QStringLiteral("10분 후 회의실 예약");
        memo().updateMemo(plain + QLatin1Char('\n') + sorted);
        analyse();
        QCOMPARE(armedFor(sorted), kFriday.addSecs(10 * 60));
    }

    // The stored page's reading waits for the first frame before the board
    // shows it, and its reminders are armed after that; one due meanwhile
    // still rings when due, once, whether the page is read on this thread
    // or (a long one) on a worker, and one whose time passed before the list
    // landed (the wait outlasted soonMs) rings then rather than being lost.
    void heldReadingRingsOnTimeAndOnce_data()
    {
        QTest::addColumn<int>("filler");
        QTest::addColumn<int>("soonMs");
        QTest::newRow("short page") << 0 << 120'000;
        QTest::newRow("long page") << 2500 << 120'000;
        QTest::newRow("short page, landed after its time") << 0 << 0;
        QTest::newRow("long page, landed after its time") << 2500 << 0;
    }

    void heldReadingRingsOnTimeAndOnce()
    {
        QFETCH(int, filler);
        QFETCH(int, soonMs);
        const QString soon = QStringLiteral("1분 후 물 마시기");
        const QString later = QStringLiteral("30분 후 빨래 꺼내기");
        QString page;
        for (int i = 0; i < filler; ++i)
            page += QStringLiteral("장보기 %1\n").arg(i);
        startHeld(page + soon + QLatin1Char('\n') + later, soonMs);
        const bool armedAtOnce = soonMs > 60'000;
        QVERIFY(memo().rawTasks().isEmpty());
        QCOMPARE(alarms().pendingCount(), armedAtOnce ? 1 : 0);

        _now = kFriday.addSecs(59);
        QTest::qWait(20);
        QVERIFY(_rang.isEmpty());
        _now = kFriday.addSecs(61);
        if (armedAtOnce)
            QTRY_COMPARE(rangLines(), QStringList{soon});

        memo().releasePrimedTasks();
        QVERIFY(taskOf(soon) && taskOf(later));
        QCOMPARE(memo().rawTasks().size(), filler + 2);
        QTRY_COMPARE(armedFor(later), kFriday.addSecs(30 * 60));
        QTRY_COMPARE(rangLines(), QStringList{soon});
        QTest::qWait(20);
        QCOMPARE(rangLines(), QStringList{soon});

        _now = kFriday.addSecs(31 * 60);
        QTRY_COMPARE(rangLines(), (QStringList{soon, later}));
        QCOMPARE(alarms().pendingCount(), 0);
    }

    // A long page read on a worker with nothing holding it (the screen's
    // first frame came first) lands with its reminders due soon; the others
    // follow, and each rings once at its time.
    void unheldLongReadingArmsEveryReminder()
    {
        const QString soon = QStringLiteral("1분 후 물 마시기");
        const QString later = QStringLiteral("30분 후 빨래 꺼내기");
        QString page;
        for (int i = 0; i < 2500; ++i)
            page += QStringLiteral("장보기 %1\n").arg(i);
        start(page + soon + QLatin1Char('\n') + later);
        QTRY_VERIFY(taskOf(later));
        QCOMPARE(memo().rawTasks().size(), 2502);
        QTRY_COMPARE(armedFor(later), kFriday.addSecs(30 * 60));
        QCOMPARE(armedFor(soon), kFriday.addSecs(60));

        _now = kFriday.addSecs(61);
        QTRY_COMPARE(rangLines(), QStringList{soon});
        _now = kFriday.addSecs(31 * 60);
        QTRY_COMPARE(rangLines(), (QStringList{soon, later}));
        QTest::qWait(20);
        QCOMPARE(_rang.size(), 2);
    }

    // A line typed while the stored page's reading waits, or just after its
    // list landed and before its reminders were armed, is analysed as
    // usual: the newer list stays on the board, and every reminder of both
    // rings once, each at its time.
    void editWhileTheReadingWaits_data()
    {
        QTest::addColumn<bool>("beforeLanding");
        QTest::newRow("typed before the list lands") << true;
        QTest::newRow("typed before its reminders are armed") << false;
    }

    void editWhileTheReadingWaits()
    {
        QFETCH(bool, beforeLanding);
        const QString soon = QStringLiteral("1분 후 물 마시기");
        const QString typed = QStringLiteral("2분 후 스트레칭");
        const QString later = QStringLiteral("30분 후 빨래 꺼내기");
        const QString page = soon + QLatin1Char('\n') + later;
        startHeld(page, 120'000);
        const auto type = [&] { memo().updateMemo(page + QLatin1Char('\n') + typed); };
        if (beforeLanding) {
            type();
            memo().releasePrimedTasks();
        } else {
            memo().releasePrimedTasks();
            type();
        }
        QTRY_VERIFY(!memo().isAnalyzing());
        QTRY_COMPARE(alarms().pendingCount(), 3);
        QCOMPARE(memo().rawTasks().size(), 3);
        QVERIFY(taskOf(typed));

        _now = kFriday.addSecs(61);
        QTRY_COMPARE(rangLines(), QStringList{soon});
        _now = kFriday.addSecs(121);
        QTRY_COMPARE(rangLines(), (QStringList{soon, typed}));
        _now = kFriday.addSecs(31 * 60);
        QTRY_COMPARE(rangLines(), (QStringList{soon, typed, later}));
        QTest::qWait(20);
        QCOMPARE(_rang.size(), 3);
        QCOMPARE(alarms().pendingCount(), 0);
    }

    // A key typed inside a line while the stored page is still being read
    // does not keep that reading off the board: it lands with the first
    // frame, as when start-up read the page before the screen was built,
    // and the analysis the change asks for follows it.
    void keyTypedWhileReadingKeepsTheList()
    {
        const QString page = QStringLiteral("장보기\n1분 후 물 마시기");
        startHeld(page, 120'000, [&] {
            memo().timings().editPauseMs = 600'000;
            memo().updateMemo(QStringLiteral("장보기x\n1분 후 물 마시기"));
        });
        memo().releasePrimedTasks();
        QVERIFY(taskOf(QStringLiteral("장보기")));
        QCOMPARE(alarms().pendingCount(), 1);
        _now = kFriday.addSecs(61);
        QTRY_COMPARE(rangLines(), QStringList{QStringLiteral("1분 후 물 마시기")});
    }

    // A line deleted and written again later is a new reminder.
    void rewrittenLineAsksAgain()
    {
        const QString line = QStringLiteral("30분 후 빨래 꺼내기");
        start(line);
        analyse();
        QCOMPARE(armedFor(line), kFriday.addSecs(30 * 60));
        _now = kFriday.addSecs(31 * 60);
        QTRY_COMPARE(_rang.size(), 1);

        memo().updateMemo(QStringLiteral("장보기"));
        analyse();
        _now = kFriday.addSecs(3600);
        memo().updateMemo(QStringLiteral("장보기\n") + line);
        analyse();
        QCOMPARE(armedFor(line), _now.addSecs(30 * 60));
    }

    // The time the image intake set for a line survives the analysis that
    // follows it, although the line itself names no time.
    void sharedImageAlarmSurvivesReanalysis()
    {
        start(QStringLiteral("장보기"));
        CaptureController &capture = _provider->capture();
        capture.setTaskImagesFolder(_dir.filePath(QStringLiteral("images%1").arg(_serial)));
        capture.setAnalyzer([](QString, std::optional<QString>) -> QCoro::Task<QJsonObject> {
            QJsonObject item;
            item.insert(QStringLiteral("memoLine"), QStringLiteral("치과 예약"));
            item.insert(QStringLiteral("displayText"), QStringLiteral("치과 예약"));
            item.insert(QStringLiteral("deadline"), QStringLiteral("2024-12-20"));
            item.insert(QStringLiteral("time"), QStringLiteral("15:00"));
            QJsonObject reply;
            reply.insert(QStringLiteral("items"), QJsonArray{item});
            co_return reply;
        });
        QCoro::waitFor(capture._executeSharedImage(_dir.filePath(QStringLiteral("none.png")), std::nullopt));
        QTRY_VERIFY(taskOf(QStringLiteral("치과 예약")) && !taskOf(QStringLiteral("치과 예약"))->id.startsWith(u"img_"));
        QTRY_VERIFY(!memo().isAnalyzing());
        QCOMPARE(armedFor(QStringLiteral("치과 예약")), at(12, 20, 15));
        analyse();
        QCOMPARE(armedFor(QStringLiteral("치과 예약")), at(12, 20, 15));
    }
};

QTEST_GUILESS_MAIN(TestLineAlarms)
#include "test_line_alarms.moc"
