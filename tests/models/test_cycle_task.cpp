// The cycle record: reading and writing its JSON form, the next-run rules
// and the frequency labels. Local time is Europe/Berlin for the whole
// program, so that the day arithmetic meets a real DST change.

#include "test_helpers.h"

#include "l10n/strings.h"
#include "models/cycle_task.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Builds a local time, so what instant it means depends on the zone in force. QTest calls the data
// functions after initTestCase(), and their rows are therefore Berlin times.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The weekday is set after make(), which is not given one here. Days count from 1 for Monday to 7
// for Sunday; an empty optional means that no day was chosen.
CycleTask cycle(CycleFrequency frequency, std::optional<QString> time = std::nullopt, std::optional<int> weekDay = {})
{
    CycleTask c = CycleTask::make(QStringLiteral("c1"), QStringLiteral("News"), QStringLiteral("search news"),
                                  frequency, 1, std::move(time));
    c.weekDay = weekDay;
    return c;
}

// The smallest record the tests read successfully. unreadableRecords() adds a single field to it,
// so a failure can come only from that field.
QJsonObject minimal()
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                       {QStringLiteral("name"), QStringLiteral("N")},
                       {QStringLiteral("prompt"), QStringLiteral("P")}};
}

} // namespace

// The zone and the clock are set once for the whole run, not per test. A test that changed either
// would affect those after it.
class TestCycleTask : public QObject
{
    Q_OBJECT

    std::unique_ptr<TimeZoneScope> _zone;
    QDateTime _now = at(2026, 3, 2, 12, 0);

private Q_SLOTS:
    void initTestCase()
    {
        _zone = std::make_unique<TimeZoneScope>("Europe/Berlin");
        // A failure in initTestCase() stops the whole run. That is wanted here, as the DST row
        // means nothing in another zone.
        QVERIFY(_zone->known());
        // Reads _now on each call. It becomes the creation time of records that carry none.
        Clock::setSource([this] { return _now; });
    }

    void cleanupTestCase()
    {
        Clock::setSource({});
        // Ends the zone scope at a fixed point, after the clock source is gone, and not whenever
        // the test object is destroyed.
        _zone.reset();
    }

    // The columns carry some codes that nextRun() decodes: "-" is no time at all, a weekday of 0
    // or less leaves the day unset, and an empty time means absent with weekday -1 but an empty
    // text otherwise.
    void nextRun_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("weekDay");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("expected");
        const int daily = int(CycleFrequency::daily);
        const int weekly = int(CycleFrequency::weekly);
        // 2026-03-04 is a Wednesday.
        QTest::newRow("daily before the time") << daily << "09:00" << 0 << qint64(1) << at(2026, 3, 4, 8, 59, 59)
                                               << at(2026, 3, 4, 9, 0);
        // For a daily cycle the exact time already counts as past, so a run at 09:00 plans the
        // next one for tomorrow and not for the same moment again.
        QTest::newRow("daily at the time") << daily << "09:00" << 0 << qint64(1) << at(2026, 3, 4, 9, 0)
                                           << at(2026, 3, 5, 9, 0);
        QTest::newRow("daily a millisecond after") << daily << "09:00" << 0 << qint64(1)
                                                   << at(2026, 3, 4, 9, 0, 0, 1) << at(2026, 3, 5, 9, 0);
        // Unlike the daily rule, a weekly cycle accepts the starting instant itself. One
        // millisecond later, in the next row, it moves on seven days to 11 March.
        QTest::newRow("weekly at that instant") << weekly << "10:00" << 3 << qint64(1) << at(2026, 3, 4, 10, 0)
                                                << at(2026, 3, 4, 10, 0);
        QTest::newRow("weekly a millisecond after") << weekly << "10:00" << 3 << qint64(1)
                                                    << at(2026, 3, 4, 10, 0, 0, 1) << at(2026, 3, 11, 10, 0);
        // Neither day nor time is set, so both defaults apply: from Wednesday 4 March the next
        // Monday is the 9th, at 09:00.
        QTest::newRow("weekly without a day runs on Monday") << weekly << "" << -1 << qint64(1)
                                                             << at(2026, 3, 4, 10, 0) << at(2026, 3, 9, 9, 0);
        QTest::newRow("time 9") << daily << "9" << 0 << qint64(1) << at(2026, 3, 4, 8, 0) << at(2026, 3, 4, 9, 0);
        // Hour and minute are read separately. The unreadable hour becomes 9 and the 30 is kept;
        // in the next row the hour 8 stays and the unreadable minute becomes 0.
        QTest::newRow("time abc:30") << daily << "abc:30" << 0 << qint64(1) << at(2026, 3, 4, 8, 0)
                                     << at(2026, 3, 4, 9, 30);
        QTest::newRow("time 08:xx") << daily << "08:xx" << 0 << qint64(1) << at(2026, 3, 4, 7, 0)
                                    << at(2026, 3, 4, 8, 0);
        QTest::newRow("time empty") << daily << "" << 0 << qint64(1) << at(2026, 3, 4, 7, 0)
                                    << at(2026, 3, 4, 9, 0);
        // The hour is not cut to 23: midnight of 4 March plus 25 hours is 01:00 on the 5th. That
        // is already later than the start, so no further day is added.
        QTest::newRow("time 25:00 carries into the next day") << daily << "25:00" << 0 << qint64(1)
                                                              << at(2026, 3, 4, 7, 0) << at(2026, 3, 5, 1, 0);
        // With an interval of 0 the next run would be the starting moment itself, so at least one
        // hour is added.
        QTest::newRow("every 0 hours counts as 1") << int(CycleFrequency::everyHour) << "-" << 0 << qint64(0)
                                                   << at(2026, 3, 4, 7, 0) << at(2026, 3, 4, 8, 0);
        QTest::newRow("custom 90 minutes") << int(CycleFrequency::custom) << "-" << 0 << qint64(90)
                                           << at(2026, 3, 4, 7, 0) << at(2026, 3, 4, 8, 30);
        // Berlin springs forward on 2026-03-29: 24 elapsed hours from 09:00
        // the day before land on 10:00.
        QTest::newRow("daily adds elapsed hours across DST") << daily << "09:00" << 0 << qint64(1)
                                                              << at(2026, 3, 28, 9, 30) << at(2026, 3, 29, 10, 0);
    }

    void nextRun()
    {
        QFETCH(int, frequency);
        QFETCH(QString, time);
        QFETCH(int, weekDay);
        QFETCH(qint64, interval);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, expected);
        CycleTask c = cycle(CycleFrequency(frequency), time == QLatin1String("-") ? std::nullopt
                                                                                : std::optional<QString>(time));
        if (weekDay > 0)
            c.weekDay = weekDay;
        // Both intervals get the same number and the frequency decides which one is read:
        // everyHour takes the hours, custom the minutes.
        c.intervalHours = interval;
        c.intervalMinutes = interval;
        // cycle() has received an empty text by now. This replaces it with no time where the
        // weekday is -1, so that both forms of "no time" are tested.
        if (time.isEmpty())
            c.dailyTime = weekDay < 0 ? std::nullopt : std::optional<QString>(QString());
        QCOMPARE(c.calculateNextRun(from), expected);
    }

    // Here a weekday of 0 stands for none and "-" for no time; labels() turns both into empty
    // optionals.
    void labels_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("weekDay");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("en");
        QTest::newRow("every 6 hours") << int(CycleFrequency::everyHour) << qint64(6) << "-" << 0
                                       << QStringLiteral("6시간마다") << "Every 6h";
        // The label shows the stored 0, although calculateNextRun() counts it as 1.
        QTest::newRow("every 0 hours shown as stored") << int(CycleFrequency::everyHour) << qint64(0) << "-" << 0
                                                       << QStringLiteral("0시간마다") << "Every 0h";
        QTest::newRow("daily") << int(CycleFrequency::daily) << qint64(1) << "07:30" << 0
                               << QStringLiteral("매일 07:30") << "Daily 07:30";
        QTest::newRow("weekly without day or time") << int(CycleFrequency::weekly) << qint64(1) << "-" << 0
                                                    << QStringLiteral("매주 월 09:00") << "Mon 09:00";
        QTest::newRow("weekly Sunday") << int(CycleFrequency::weekly) << qint64(1) << "18:00" << 7
                                       << QStringLiteral("매주 일 18:00") << "Sun 18:00";
        QTest::newRow("custom 45 minutes") << int(CycleFrequency::custom) << qint64(45) << "-" << 0
                                           << QStringLiteral("45분마다") << "Every 45m";
        // From one hour on, both parts are shown even when the minutes are 0: 120 gives 2 and 0,
        // and 90 gives 1 and 30. The 45 above has no hour part.
        QTest::newRow("custom 120 minutes") << int(CycleFrequency::custom) << qint64(120) << "-" << 0
                                            << QStringLiteral("2시간 0분마다") << "Every 2h 0m";
        QTest::newRow("custom 90 minutes") << int(CycleFrequency::custom) << qint64(90) << "-" << 0
                                           << QStringLiteral("1시간 30분마다") << "Every 1h 30m";
    }

    void labels()
    {
        QFETCH(int, frequency);
        QFETCH(qint64, interval);
        QFETCH(QString, time);
        QFETCH(int, weekDay);
        CycleTask c = cycle(CycleFrequency(frequency), time == QLatin1String("-") ? std::nullopt
                                                                                : std::optional<QString>(time),
                            weekDay ? std::optional<int>(weekDay) : std::nullopt);
        c.intervalHours = interval;
        c.intervalMinutes = interval;
        QTEST(c.frequencyLabelKo(), "ko");
        QTEST(c.frequencyLabelEn(), "en");
        // The general label follows the string table it is given: true selects the Korean one. It
        // has to agree with the label of that language called directly.
        QTEST(c.frequencyLabel(S::of(true)), "ko");
        QTEST(c.frequencyLabel(S::of(false)), "en");
    }

    // The values differ from the defaults, such as 3 hours and 25 minutes against 1 and 60, so a
    // key that is not written or not read cannot pass unnoticed.
    void jsonRoundTripKeepsEveryField()
    {
        CycleTask c = cycle(CycleFrequency::weekly, QStringLiteral("10:15"), 5);
        c.actionType = CycleActionType::aiChat;
        c.intervalHours = 3;
        c.intervalMinutes = 25;
        c.isActive = false;
        c.lastRunAt = at(2026, 3, 1, 8, 0, 1, 250);
        c.nextRunAt = at(2026, 3, 6, 10, 15);
        c.lastResult = QStringLiteral("결과");
        c.lastSuccess = true;
        c.lastExecutionMs = 1234;
        c.lastEngine = QStringLiteral("browser");
        c.createdAt = at(2026, 2, 1, 12, 0, 0, 5);
        const QJsonObject json = c.toJson();
        // One key for each stored field. A new field needs a higher count here and a value of its
        // own above.
        QCOMPARE(json.size(), 17);
        // The frequency is stored by its position in the enum, so reordering the enum would change
        // the meaning of records already written.
        QCOMPARE(json.value(QStringLiteral("frequency")), QJsonValue(2));
        QCOMPARE(json.value(QStringLiteral("nextRunAt")), QJsonValue(QStringLiteral("2026-03-06T10:15:00.000")));
        QCOMPARE(CycleTask::fromJson(json), c);
        QCOMPARE(CycleTask::decodeList(CycleTask::encodeList({c, cycle(CycleFrequency::daily)})).size(), 2);
        // Absent values are written as null, never left out.
        QVERIFY(cycle(CycleFrequency::daily).toJson().value(QStringLiteral("lastResult")).isNull());
    }

    // Missing keys take defaults, and the creation time comes from the clock. The time and weekday
    // stay absent; Monday and 09:00 are filled in only when a run or a label is worked out.
    void minimalRecordTakesTheDefaults()
    {
        const CycleTask c = CycleTask::fromJson(minimal());
        QCOMPARE(c.frequency, CycleFrequency::everyHour);
        QCOMPARE(c.actionType, CycleActionType::browserAgent);
        QCOMPARE(c.intervalHours, 1);
        QCOMPARE(c.intervalMinutes, 60);
        QVERIFY(c.isActive);
        QVERIFY(!c.dailyTime);
        QVERIFY(!c.weekDay);
        QCOMPARE(c.createdAt, _now);
    }

    // Enum numbers have to be whole and in range, weekdays lie between 1 and 7, and numbers and
    // flags are not converted from other JSON kinds, not even from the text "6".
    void unreadableRecords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("frequency 4") << "frequency" << QJsonValue(4);
        QTest::newRow("frequency 6.5") << "frequency" << QJsonValue(6.5);
        QTest::newRow("actionType 3") << "actionType" << QJsonValue(3);
        QTest::newRow("intervalHours as text") << "intervalHours" << QJsonValue(QStringLiteral("6"));
        QTest::newRow("isActive as text") << "isActive" << QJsonValue(QStringLiteral("true"));
        QTest::newRow("lastSuccess as number") << "lastSuccess" << QJsonValue(1);
        QTest::newRow("weekDay 0") << "weekDay" << QJsonValue(0);
        QTest::newRow("weekDay 8") << "weekDay" << QJsonValue(8);
        QTest::newRow("weekDay as text") << "weekDay" << QJsonValue(QStringLiteral("3"));
    }

    void unreadableRecords()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = minimal();
        json.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(CycleReadError, CycleTask::fromJson(json));
        // One bad element fails the whole list.
        const QJsonArray list{minimal(), json};
        QVERIFY_THROWS_EXCEPTION(CycleReadError,
                                 CycleTask::decodeList(QString::fromUtf8(QJsonDocument(list).toJson())));
    }

    // Free text is converted, so 5 is read as "5". A bad creation time falls back to the clock
    // because that field must have a value, while a bad next run is simply absent. A null action
    // type counts as missing.
    void lenientFields()
    {
        QJsonObject json = minimal();
        json.insert(QStringLiteral("name"), 5);
        json.insert(QStringLiteral("createdAt"), QStringLiteral("not a date"));
        json.insert(QStringLiteral("nextRunAt"), QStringLiteral("soon"));
        json.insert(QStringLiteral("actionType"), QJsonValue::Null);
        const CycleTask c = CycleTask::fromJson(json);
        QCOMPARE(c.name, QStringLiteral("5"));
        QCOMPARE(c.createdAt, _now);
        QVERIFY(!c.nextRunAt);
        QCOMPARE(c.actionType, CycleActionType::browserAgent);
    }

    void copyWithKeepsWhatIsNotGiven()
    {
        CycleTask c = cycle(CycleFrequency::daily, QStringLiteral("08:00"));
        c.lastResult = QStringLiteral("old");
        QCOMPARE(c.copyWith(), c);
        // The argument is a struct with optional members: those not named stay empty and mean
        // "keep".
        const CycleTask moved = c.copyWith({.nextRunAt = at(2026, 4, 1, 8, 0)});
        QCOMPARE(moved.nextRunAt, std::optional<QDateTime>(at(2026, 4, 1, 8, 0)));
        QCOMPARE(moved.lastResult, c.lastResult);
        QCOMPARE(moved.createdAt, c.createdAt);
    }
};

QTEST_GUILESS_MAIN(TestCycleTask)
#include "test_cycle_task.moc"
