#include "services/calendar/alarm_service.h"

#include "utils/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

namespace {

const QDateTime kStart(QDate(2026, 3, 10), QTime(9, 0));

TaskItem task(const QString &id, std::optional<QDateTime> alarm, bool completed = false)
{
    TaskItem t;
    t.id = id;
    t.rawText = QStringLiteral("task ") + id;
    t.displayText = t.rawText;
    t.alarmDateTime = alarm;
    t.isCompleted = completed;
    return t;
}

// Collects the log lines of one tag while it lives.
struct LogCapture
{
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        lines.clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines.append(message); });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    bool has(const QString &start) const
    {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(start); });
    }
};

} // namespace

Q_DECLARE_METATYPE(TaskItem)

class TestAlarmService : public QObject
{
    Q_OBJECT

private:
    QDateTime _now;
    std::unique_ptr<AlarmService> _alarms;
    QList<TaskItem> _fired;

    // Moves the fake clock and lets the armed timer run out: the service
    // re-reads the clock at every step, so a short step stands for any wait.
    void advance(qint64 ms) { _now = _now.addMSecs(ms); }

private Q_SLOTS:
    void init()
    {
        _now = kStart;
        Clock::setSource([this] { return _now; });
        _alarms = std::make_unique<AlarmService>();
        _alarms->timings().maxStepMs = 5;
        _fired.clear();
        _alarms->onAlarm = [this](const TaskItem &t) { _fired.append(t); };
    }

    void cleanup()
    {
        _alarms.reset();
        Clock::setSource({});
    }

    void firesOnceWhenDueAndNeverEarly()
    {
        LogCapture log;
        _alarms->scheduleAlarm(task(QStringLiteral("a"), kStart.addSecs(60)));
        QVERIFY(log.has(QStringLiteral("[Alarm] Scheduling: \"task a\" at 2026-03-10T09:01:00 (in 1 min)")));
        QVERIFY(_alarms->hasAlarm(QStringLiteral("a")));
        // Many timer steps pass with the clock short of the alarm: nothing fires.
        QTest::qWait(60);
        QVERIFY(_fired.isEmpty());
        advance(59'999);
        QTest::qWait(30);
        QVERIFY(_fired.isEmpty());
        advance(1);
        QTRY_COMPARE(_fired.size(), 1);
        QCOMPARE(_fired.first().id, QStringLiteral("a"));
        QVERIFY(!_alarms->hasAlarm(QStringLiteral("a")));
        QVERIFY(log.has(QStringLiteral("[Alarm] Triggered: \"task a\"")));
        QTest::qWait(30);
        QCOMPARE(_fired.size(), 1);
    }

    void delayIsTruncatedToWholeMinutes()
    {
        LogCapture log;
        _alarms->scheduleAlarm(task(QStringLiteral("b"), kStart.addSecs(59)));
        QVERIFY(log.has(QStringLiteral("[Alarm] Scheduling: \"task b\" at 2026-03-10T09:00:59 (in 0 min)")));
    }

    void skipsWhatItShould_data()
    {
        QTest::addColumn<TaskItem>("t");
        QTest::addColumn<bool>("pastLine");
        QTest::newRow("no alarm time") << task(QStringLiteral("x"), std::nullopt) << false;
        QTest::newRow("completed") << task(QStringLiteral("x"), kStart.addSecs(600), true) << false;
        QTest::newRow("passed while closed") << task(QStringLiteral("x"), kStart.addSecs(-1)) << true;
    }
    void skipsWhatItShould()
    {
        QFETCH(TaskItem, t);
        QFETCH(bool, pastLine);
        LogCapture log;
        _alarms->scheduleAllAlarms({t});
        QCOMPARE(_alarms->pendingCount(), 0);
        QCOMPARE(log.has(QStringLiteral("[Alarm] Alarms set from the task list: 0 pending (0 new, 0 unchanged), 1 past "
                                        "skipped")),
                 pastLine);
        advance(3'600'000);
        QTest::qWait(30);
        QVERIFY(_fired.isEmpty());
    }

    void alarmAtThisVeryMomentFiresAtOnce()
    {
        _alarms->scheduleAlarm(task(QStringLiteral("now"), kStart));
        QTRY_COMPARE(_fired.size(), 1);
    }

    void schedulingTwiceKeepsTheSecond()
    {
        _alarms->scheduleAlarm(task(QStringLiteral("a"), kStart.addSecs(60)));
        TaskItem again = task(QStringLiteral("a"), kStart.addSecs(120));
        again.displayText = QStringLiteral("second");
        _alarms->scheduleAlarm(again);
        QCOMPARE(_alarms->pendingCount(), 1);
        advance(60'000);
        QTest::qWait(30);
        QVERIFY(_fired.isEmpty());
        advance(60'000);
        QTRY_COMPARE(_fired.size(), 1);
        QCOMPARE(_fired.first().displayText, QStringLiteral("second"));
    }

    void updateAlarm_data()
    {
        QTest::addColumn<TaskItem>("after");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("shownText");
        TaskItem text = task(QStringLiteral("a"), kStart.addSecs(60));
        text.displayText = QStringLiteral("edited");
        QTest::newRow("text only: the scheduled copy stays") << text << true << QStringLiteral("task a");
        TaskItem moved = task(QStringLiteral("a"), kStart.addSecs(90));
        moved.displayText = QStringLiteral("moved");
        QTest::newRow("moved: rescheduled with the new copy") << moved << true << QStringLiteral("moved");
        QTest::newRow("completed") << task(QStringLiteral("a"), kStart.addSecs(60), true) << false << QString();
        QTest::newRow("alarm removed") << task(QStringLiteral("a"), std::nullopt) << false << QString();
        QTest::newRow("moved into the past") << task(QStringLiteral("a"), kStart.addSecs(-60)) << false << QString();
    }
    void updateAlarm()
    {
        QFETCH(TaskItem, after);
        QFETCH(bool, pending);
        QFETCH(QString, shownText);
        const TaskItem before = task(QStringLiteral("a"), kStart.addSecs(60));
        _alarms->scheduleAlarm(before);
        _alarms->updateAlarm(before, after);
        QCOMPARE(_alarms->hasAlarm(QStringLiteral("a")), pending);
        advance(120'000);
        if (pending) {
            QTRY_COMPARE(_fired.size(), 1);
            QCOMPARE(_fired.first().displayText, shownText);
        } else {
                QTest::qWait(30);
            QVERIFY(_fired.isEmpty());
        }
    }

    void scheduleAllReplacesTheSetAndFiresInOrder()
    {
        _alarms->scheduleAlarm(task(QStringLiteral("gone"), kStart.addSecs(30)));
        _alarms->scheduleAllAlarms({task(QStringLiteral("late"), kStart.addSecs(2)),
                                    task(QStringLiteral("early"), kStart.addSecs(1)),
                                    task(QStringLiteral("done"), kStart.addSecs(1), true)});
        QCOMPARE(_alarms->pendingCount(), 2);
        QVERIFY(!_alarms->hasAlarm(QStringLiteral("gone")));
        advance(60'000);
        QTRY_COMPARE(_fired.size(), 2);
        QCOMPARE(_fired[0].id, QStringLiteral("early"));
        QCOMPARE(_fired[1].id, QStringLiteral("late"));
    }

    void cancelledAlarmsNeverFire()
    {
        _alarms->cancelAllAlarms();
        _alarms->cancelAlarm(QStringLiteral("nothing"));
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(1)), task(QStringLiteral("b"), kStart.addSecs(1))});
        _alarms->cancelAlarm(QStringLiteral("a"));
        QCOMPARE(_alarms->pendingCount(), 1);
        _alarms->cancelAllAlarms();
        QCOMPARE(_alarms->pendingCount(), 0);
        QCOMPARE(_alarms->armedIntervalMs(), -1);
        advance(60'000);
        QTest::qWait(30);
        QVERIFY(_fired.isEmpty());
    }

    void farAlarmsWaitInSteps()
    {
        // Beyond what an int of milliseconds holds: the wait is cut into
        // steps and never wraps into the past.
        _alarms->timings().maxStepMs = std::numeric_limits<int>::max();
        _alarms->scheduleAlarm(task(QStringLiteral("far"), kStart.addDays(40)));
        QCOMPARE(_alarms->armedIntervalMs(), std::numeric_limits<int>::max());
        _alarms->cancelAllAlarms();
        _alarms->timings().maxStepMs = 3'600'000;
        _alarms->scheduleAlarm(task(QStringLiteral("far"), kStart.addDays(40)));
        QCOMPARE(_alarms->armedIntervalMs(), 3'600'000);
        _alarms->scheduleAlarm(task(QStringLiteral("near"), kStart.addSecs(10)));
        QCOMPARE(_alarms->armedIntervalMs(), 10'000);
    }

    void twoAlarmsASecondApartBothFire()
    {
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(1)), task(QStringLiteral("b"), kStart.addSecs(2))});
        advance(1'000);
        QTRY_COMPARE(_fired.size(), 1);
        advance(1'000);
        QTRY_COMPARE(_fired.size(), 2);
    }

    void withoutHookAnAlarmIsConsumed()
    {
        _alarms->onAlarm = nullptr;
        _alarms->scheduleAlarm(task(QStringLiteral("a"), kStart));
        QTRY_VERIFY(!_alarms->hasAlarm(QStringLiteral("a")));
    }
    // Ids change with every analysis; the line is what a reminder belongs to.
    void aLineKeepsItsFirstTimeAndRingsOnce()
    {
        const auto line = [](const QString &id, QDateTime alarm) {
            TaskItem t = task(id, alarm);
            t.rawText = QStringLiteral("1분 후 물 마시기");
            return t;
        };
        _alarms->scheduleAllAlarms({line(QStringLiteral("a1"), kStart.addSecs(60))});
        advance(30'000);
        // The next analysis reads "1분 후" from its own now.
        _alarms->scheduleAllAlarms({line(QStringLiteral("a2"), _now.addSecs(60))});
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("a2")).alarmDateTime, kStart.addSecs(60));
        advance(31'000);
        QTRY_COMPARE(_fired.size(), 1);

        LogCapture log;
        for (int i = 3; i < 6; ++i) {
            _alarms->scheduleAllAlarms({line(QStringLiteral("a%1").arg(i), _now.addSecs(60))});
            QCOMPARE(_alarms->pendingCount(), 0);
            advance(120'000);
        }
        QTest::qWait(20);
        QCOMPARE(_fired.size(), 1);
        QVERIFY(log.has(QStringLiteral("[Alarm] Alarms set from the task list: 0 pending (0 new, 0 unchanged), 0 past "
                                       "skipped, 1 already rang")));
    }

    // An analysis mostly repeats the list before it (with new task ids): the
    // alarms of unchanged lines stay as they are, only a changed line is
    // armed again, and the whole list logs one line.
    void aRepeatedListKeepsItsAlarmsAndLogsOnce()
    {
        QList<TaskItem> first;
        for (int i = 0; i < 50; ++i)
            first.append(task(QStringLiteral("a%1").arg(i), kStart.addSecs(60 * (i + 1))));
        _alarms->scheduleAllAlarms(first);

        QList<TaskItem> second = first;
        for (int i = 0; i < second.size(); ++i)
            second[i].id = QStringLiteral("b%1").arg(i);
        // Same line, another time: the memory of the line keeps its first time.
        second[3].alarmDateTime = kStart.addSecs(3600);
        // A line rewritten: a new reminder.
        second[7].rawText = QStringLiteral("task a7, moved");
        second[7].alarmDateTime = kStart.addSecs(7200);

        LogCapture log;
        _alarms->scheduleAllAlarms(second);
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines.first(), QStringLiteral("[Alarm] Alarms set from the task list: 50 pending (1 new, 49 "
                                                   "unchanged), 0 past skipped, 0 already rang"));
        QCOMPARE(_alarms->pendingCount(), 50);
        for (int i = 0; i < second.size(); ++i) {
            QVERIFY(!_alarms->hasAlarm(first[i].id));
            QVERIFY(_alarms->hasAlarm(second[i].id));
        }
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("b3")).alarmDateTime, kStart.addSecs(4 * 60));
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("b7")).alarmDateTime, kStart.addSecs(7200));

        // The kept alarms still fire, in their order, as the new tasks.
        advance(2 * 60'000);
        QTRY_COMPARE(_fired.size(), 2);
        QCOMPARE(_fired[0].id, QStringLiteral("b0"));
        QCOMPARE(_fired[1].id, QStringLiteral("b1"));
    }

    // The line memory survives a restart through its owner: a new service
    // given the stored memory does not ring a rung line again, and keeps a
    // line's first time although a new reading moves it.
    void lineMemoryRestored()
    {
        int stores = 0;
        _alarms->lineAlarmsChanged = [&stores] { ++stores; };
        TaskItem rung = task(QStringLiteral("r"), kStart.addSecs(60));
        TaskItem later = task(QStringLiteral("l"), kStart.addSecs(600));
        _alarms->scheduleAllAlarms({rung, later});
        QCOMPARE(stores, 1);
        advance(61'000);
        QTRY_COMPARE(_fired.size(), 1);
        QCOMPARE(stores, 2); // the ring is stored at once
        const QJsonObject stored = _alarms->lineAlarmsToJson();

        _alarms = std::make_unique<AlarmService>();
        _alarms->timings().maxStepMs = 5;
        _alarms->onAlarm = [this](const TaskItem &t) { _fired.append(t); };
        _alarms->lineAlarmsChanged = [&stores] { ++stores; };
        _alarms->restoreLineAlarms(stored);
        QCOMPARE(stores, 2); // restoring is no change to store
        rung.alarmDateTime = _now.addSecs(60);      // "1분 후" read again
        later.alarmDateTime = kStart.addSecs(86400 + 600); // a clock time read as tomorrow's
        _alarms->scheduleAllAlarms({rung, later});
        QVERIFY(!_alarms->hasAlarm(QStringLiteral("r")));
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("l")).alarmDateTime, kStart.addSecs(600));

        // Unreadable stored entries are skipped, not fatal.
        QJsonObject broken{{QStringLiteral("x"), QStringLiteral("not an object")},
                           {QString(), QJsonObject{{QStringLiteral("at"), QStringLiteral("2026-03-10T09:00:00")}}},
                           {QStringLiteral("y"), QJsonObject{{QStringLiteral("at"), QStringLiteral("soon")}}}};
        _alarms->restoreLineAlarms(broken);
        QVERIFY(_alarms->lineAlarmsToJson().isEmpty());
    }

    // What the owner stores is the memory's JSON as QJsonDocument writes it,
    // byte for byte, and reads back as the same memory.
    void lineMemoryTextIsItsJson_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<bool>("rang");
        const QString local = QStringLiteral("2026-03-10T15:00:00");
        QTest::newRow("empty") << QStringList() << QStringList() << false;
        QTest::newRow("plain, rung") << QStringList{QStringLiteral("오후 3시 회의")} << QStringList{local} << true;
        QTest::newRow("order of keys")
            << QStringList{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("가"), QStringLiteral("À"),
                           QStringLiteral("a b"), QStringLiteral("a")}
            << QStringList{local, local, QStringLiteral("2026-03-11T09:30:00"), local, local, local} << false;
        QTest::newRow("quotes and backslashes")
            << QStringList{QStringLiteral("say \"hi\" \\ now\\")} << QStringList{local} << false;
        QTest::newRow("control characters")
            << QStringList{QStringLiteral("a\tb\bc\fd\re\nf") + QChar(0x01) + QChar(0x1F) + QChar(0x7F)}
            << QStringList{local} << true;
        QTest::newRow("surrogate pair") << QStringList{QStringLiteral("call 🎉 mom")} << QStringList{local} << false;
        QTest::newRow("lone surrogates")
            << QStringList{QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y"),
                           QStringLiteral("z") + QChar(0xDE00), QString(QChar(0xD800))}
            << QStringList{local, local, local} << false;
        QTest::newRow("not local times")
            << QStringList{QStringLiteral("utc"), QStringLiteral("offset")}
            << QStringList{QStringLiteral("2026-03-10T06:00:00Z"), QStringLiteral("2026-03-10T15:00:00+09:00")}
            << true;
    }

    void lineMemoryTextIsItsJson()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, times);
        QFETCH(bool, rang);
        QJsonObject memory;
        for (int i = 0; i < lines.size(); ++i) {
            QJsonObject entry{{QStringLiteral("at"), times[i]}};
            if (rang && i % 2 == 0)
                entry.insert(QStringLiteral("rang"), true);
            memory.insert(lines[i], entry);
        }
        _alarms->restoreLineAlarms(memory);
        QCOMPARE(_alarms->lineAlarmsToJson().size(), lines.size());

        const QString text = _alarms->lineAlarmsText();
        QCOMPARE(text, QString::fromUtf8(QJsonDocument(_alarms->lineAlarmsToJson()).toJson(QJsonDocument::Compact)));
        AlarmService read;
        read.restoreLineAlarms(QJsonDocument::fromJson(text.toUtf8()).object());
        QCOMPARE(read.lineAlarmsToJson(), _alarms->lineAlarmsToJson());
    }

    // The memory is written after every change to it, its lines in the
    // order of their text: lines that came and went between two writes
    // stand where they belong in the next, whether few or many changed.
    void lineMemoryTextFollowsLinesThatComeAndGo_data()
    {
        QTest::addColumn<QStringList>("lists"); // the lines of each list scheduled, "|" apart
        QTest::newRow("one comes in the middle") << QStringList{QStringLiteral("b|d|f"), QStringLiteral("b|c|d|f")};
        QTest::newRow("first and last come")
            << QStringList{QStringLiteral("b|d|f"), QStringLiteral("a|b|d|f|g")};
        QTest::newRow("one goes") << QStringList{QStringLiteral("b|d|f"), QStringLiteral("b|f")};
        QTest::newRow("one goes and comes back")
            << QStringList{QStringLiteral("b|d|f"), QStringLiteral("b|f"), QStringLiteral("b|d|f")};
        QTest::newRow("gone and back before the next write")
            << QStringList{QStringLiteral("b|d|f"), QStringLiteral("*b|f"), QStringLiteral("b|d|f|e")};
        QStringList many;
        QStringList others;
        for (int i = 0; i < 150; ++i) {
            many << QStringLiteral("line %1").arg(i * 2, 3, 10, QLatin1Char('0'));
            others << QStringLiteral("line %1").arg(i * 3, 3, 10, QLatin1Char('0'));
        }
        QTest::newRow("many change at once") << QStringList{many.join(QLatin1Char('|')), others.join(QLatin1Char('|'))};
    }

    void lineMemoryTextFollowsLinesThatComeAndGo()
    {
        QFETCH(QStringList, lists);
        const LogCapture quiet;
        for (const QString &list : std::as_const(lists)) {
            // A list marked "*" is scheduled without a write after it.
            const bool unwritten = list.startsWith(QLatin1Char('*'));
            QList<TaskItem> tasks;
            for (const QString &line : list.mid(unwritten ? 1 : 0).split(QLatin1Char('|'))) {
                TaskItem t = task(line, kStart.addSecs(3600 + 60 * tasks.size()));
                t.rawText = line;
                tasks.append(t);
            }
            _alarms->scheduleAllAlarms(tasks);
            if (unwritten)
                continue;
            QCOMPARE(_alarms->lineAlarmsToJson().size(), tasks.size());
            QCOMPARE(_alarms->lineAlarmsText(),
                     QString::fromUtf8(QJsonDocument(_alarms->lineAlarmsToJson()).toJson(QJsonDocument::Compact)));
        }
    }

    void aLineNoLongerListedIsForgotten()
    {
        TaskItem t = task(QStringLiteral("a"), kStart.addSecs(60));
        _alarms->scheduleAllAlarms({t});
        advance(61'000);
        QTRY_COMPARE(_fired.size(), 1);
        _alarms->scheduleAllAlarms({});
        t.id = QStringLiteral("b");
        t.alarmDateTime = _now.addSecs(60);
        _alarms->scheduleAllAlarms({t});
        QVERIFY(_alarms->hasAlarm(QStringLiteral("b")));
    }

    // With the pages as the judge, a line on another page is still written:
    // switching pages does not make its reminder new.
    void writtenLinesDecideWhatIsForgotten()
    {
        QSet<QString> pages{QStringLiteral("task a")};
        _alarms->writtenLines = [&pages] { return pages; };
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(600))});
        _alarms->scheduleAllAlarms({});
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(900))});
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("a")).alarmDateTime, kStart.addSecs(600));
        pages.clear();
        _alarms->scheduleAllAlarms({});
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(900))});
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("a")).alarmDateTime, kStart.addSecs(900));
    }

    // A list that repeats the last one but for a run in its middle asks the
    // pages only about the lines that left it, one by one, and a line that
    // rang in between is counted as rung although nothing around it changed.
    void aChangedRunAsksOnlyAboutTheLinesThatLeft()
    {
        int wholeSets = 0;
        QStringList asked;
        QSet<QString> pages;
        _alarms->writtenLines = [&] {
            ++wholeSets;
            return pages;
        };
        _alarms->isLineWritten = [&](const QString &line) {
            asked.append(line);
            return pages.contains(line);
        };
        QList<TaskItem> first;
        for (int i = 0; i < 20; ++i)
            first.append(task(QStringLiteral("a%1").arg(i), kStart.addSecs(60 * (i + 1))));
        for (const TaskItem &t : std::as_const(first))
            pages.insert(t.rawText);
        _alarms->scheduleAllAlarms(first);
        const int setsBefore = wholeSets;
        advance(61'000);
        QTRY_COMPARE(_fired.size(), 1);

        QList<TaskItem> second = first;
        for (int i = 0; i < second.size(); ++i)
            second[i].id = QStringLiteral("b%1").arg(i);
        pages.remove(second[10].rawText);
        second[10].rawText = QStringLiteral("task a10, rewritten");
        pages.insert(second[10].rawText);
        LogCapture log;
        _alarms->scheduleAllAlarms(second);
        QCOMPARE(wholeSets, setsBefore);
        QCOMPARE(asked, QStringList{QStringLiteral("task a10")});
        QCOMPARE(_alarms->pendingCount(), 19);
        QVERIFY(!_alarms->hasAlarm(QStringLiteral("b0")));
        for (int i = 1; i < second.size(); ++i)
            QVERIFY(_alarms->hasAlarm(second[i].id));
        QCOMPARE(log.lines.last(), QStringLiteral("[Alarm] Alarms set from the task list: 19 pending (1 new, 18 "
                                                  "unchanged), 0 past skipped, 1 already rang"));
        // The forgotten line asks anew when it is written again.
        second[10].rawText = QStringLiteral("task a10");
        second[10].alarmDateTime = kStart.addSecs(3600);
        _alarms->scheduleAllAlarms(second);
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("b10")).alarmDateTime, kStart.addSecs(3600));
    }

    // A time set on purpose (an edit, a shared image) becomes the line's,
    // also when the next analysis reads no time in the line.
    void aSingleScheduleSetsTheLinesTime()
    {
        _alarms->scheduleAllAlarms({task(QStringLiteral("a"), kStart.addSecs(600))});
        TaskItem image = task(QStringLiteral("img"), kStart.addSecs(3600));
        image.rawText = QStringLiteral("task a");
        _alarms->scheduleAlarm(image);
        TaskItem reread = task(QStringLiteral("a2"), std::nullopt);
        reread.rawText = QStringLiteral("task a");
        _alarms->scheduleAllAlarms({reread});
        QCOMPARE(*_alarms->scheduledTask(QStringLiteral("a2")).alarmDateTime, kStart.addSecs(3600));
    }

    // A long list is compared with the last one in short turns, and its
    // pending alarms carried over to it in short turns as well, the alarms
    // of the last list standing meanwhile. Whatever happens in between, it
    // ends as if the list had been scheduled at once: no reminder lost,
    // none rung twice, none under a task that left.
    void aListArmedInTurnsLosesAndDoublesNoReminder_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("turns"); // of the loop before it happens
        const QStringList meanwhile{QStringLiteral("nothing"),    QStringLiteral("completed"),
                                    QStringLiteral("own time"),   QStringLiteral("newer list"),
                                    QStringLiteral("cancelled"), QStringLiteral("due")};
        // The comparison's first turn; and a turn by which the comparison is
        // over and the 400 alarms, a few dozen a turn, are being carried over.
        for (const int turns : {1, 15}) {
            for (const QString &what : meanwhile) {
                const QByteArray row = what.toUtf8() + (turns == 1 ? " while compared" : " while carried over");
                QTest::newRow(row.constData()) << what << turns;
            }
        }
    }

    void aListArmedInTurnsLosesAndDoublesNoReminder()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, turns);
        const LogCapture quiet;
        // A few dozen tasks a turn: this list takes several.
        _alarms->timings().compareTurnUs = 0;
        constexpr int kTasks = 400;
        QList<TaskItem> first;
        for (int i = 0; i < kTasks; ++i)
            first.append(task(QStringLiteral("a%1").arg(i), kStart.addSecs(60 * (i + 1))));
        _alarms->scheduleAllAlarms(first);
        // The next analysis: new ids, one line rewritten with a time of its own.
        QList<TaskItem> second = first;
        for (int i = 0; i < kTasks; ++i)
            second[i].id = QStringLiteral("b%1").arg(i);
        second[200].rawText = QStringLiteral("task a200, moved");
        second[200].alarmDateTime = kStart.addSecs(36'000);

        int done = 0;
        _alarms->scheduleAllAlarmsInTurns(second, [&done] { ++done; });
        QVERIFY(_alarms->isSchedulingInTurns());
        // Comparing and carrying over take turns; the last list's alarms
        // stand meanwhile.
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        QVERIFY(_alarms->isSchedulingInTurns());
        QVERIFY(_alarms->hasAlarm(QStringLiteral("a5")));
        QCOMPARE(done, 0);

        QList<TaskItem> expected = second;
        if (meanwhile == QLatin1String("completed")) {
            // The board shows the new list: the completion names the new id.
            _alarms->cancelAlarm(QStringLiteral("b5"));
            expected[5].isCompleted = true;
        } else if (meanwhile == QLatin1String("own time")) {
            TaskItem own = second[7];
            own.alarmDateTime = kStart.addSecs(72'000);
            _alarms->scheduleAlarm(own);
            expected[7].alarmDateTime = own.alarmDateTime;
        } else if (meanwhile == QLatin1String("newer list")) {
            expected = second;
            for (int i = 0; i < kTasks; ++i)
                expected[i].id = QStringLiteral("c%1").arg(i);
            expected[300].rawText = QStringLiteral("task a300, moved");
            expected[300].alarmDateTime = kStart.addSecs(54'000);
            _alarms->scheduleAllAlarms(expected);
        } else if (meanwhile == QLatin1String("cancelled")) {
            _alarms->cancelAllAlarms();
            expected.clear();
        } else if (meanwhile == QLatin1String("due")) {
            advance(60'000);
        }
        QTRY_COMPARE(done, 1);
        QVERIFY(!_alarms->isSchedulingInTurns());

        // The same alarms as the list scheduled at once would have.
        if (meanwhile == QLatin1String("due")) {
            QCOMPARE(_fired.size(), 1);
            QCOMPARE(_fired.first().rawText, QStringLiteral("task a0"));
            expected.removeFirst();
        }
        QCOMPARE(_alarms->pendingCount(), int(expected.size()) - (meanwhile == QLatin1String("completed") ? 1 : 0));
        for (const TaskItem &t : std::as_const(expected)) {
            QCOMPARE(_alarms->hasAlarm(t.id), !t.isCompleted);
            if (!t.isCompleted)
                QCOMPARE(*_alarms->scheduledTask(t.id).alarmDateTime, *t.alarmDateTime);
        }
        // Every reminder rings once, under the task listed now.
        const int pending = _alarms->pendingCount();
        const qsizetype firedBefore = _fired.size();
        advance(qint64(kTasks + 1200) * 60'000);
        QTRY_COMPARE(_fired.size(), firedBefore + pending);
        QTest::qWait(20);
        QCOMPARE(_fired.size(), firedBefore + pending);
        QSet<QString> ids;
        for (const TaskItem &t : std::as_const(expected))
            ids.insert(t.id);
        QSet<QString> lines;
        for (const TaskItem &t : std::as_const(_fired)) {
            QVERIFY2(!lines.contains(t.rawText), qPrintable(t.rawText));
            lines.insert(t.rawText);
        }
        for (qsizetype i = firedBefore; i < _fired.size(); ++i)
            QVERIFY2(ids.contains(_fired[i].id), qPrintable(_fired[i].id));
        QCOMPARE(done, 1);
    }
};

QTEST_GUILESS_MAIN(TestAlarmService)
#include "test_alarm_service.moc"
