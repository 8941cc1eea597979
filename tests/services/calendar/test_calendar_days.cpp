// The month grid's arithmetic, the panel's date texts and the day marks.

#include "services/calendar/calendar_days.h"

#include <QTest>
#include <QTimeZone>

class TestCalendarDays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthGrid_data()
    {
        // Any day of the month may stand for it. The offset counts the blank cells before the 1st
        // in a week that begins on Monday, and rows is offset plus days, divided by seven and
        // rounded up.
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rows");
        // Starts on a Monday with 28 days: four full rows, no blank.
        QTest::newRow("Feb 2021") << QDate(2021, 2, 1) << 0 << 28 << 4;
        // Starts on a Sunday with 31 days: six blanks, six rows.
        QTest::newRow("Mar 2026") << QDate(2026, 3, 1) << 6 << 31 << 6;
        // The 14th is passed in, yet the blanks are counted from 1 February: 3 + 29 = 32 cells,
        // which need five rows.
        QTest::newRow("Feb 2024 leap, Thursday") << QDate(2024, 2, 14) << 3 << 29 << 5;
        // 6 + 30 = 36 cells, one more than five rows hold.
        QTest::newRow("Nov 2026 Sunday, 30 days") << QDate(2026, 11, 30) << 6 << 30 << 6;
        QTest::newRow("Dec 2025 Monday") << QDate(2025, 12, 1) << 0 << 31 << 5;
    }

    void monthGrid()
    {
        QFETCH(QDate, month);
        QFETCH(int, offset);
        QFETCH(int, days);
        QFETCH(int, rows);
        const CalendarDays::MonthGrid grid = CalendarDays::monthGrid(month);
        QCOMPARE(grid.offset, offset);
        QCOMPARE(grid.days, days);
        QCOMPARE(grid.rows, rows);
    }

    void shiftingCrossesTheYear()
    {
        // Stepping back from January or on from December must change the year as well as the
        // month.
        QCOMPARE(CalendarDays::shiftMonth(QDate(2026, 1, 1), -1), QDate(2025, 12, 1));
        QCOMPARE(CalendarDays::shiftMonth(QDate(2025, 12, 1), 1), QDate(2026, 1, 1));
        QCOMPARE(CalendarDays::monthLabel(QDate(2025, 12, 1), false), QStringLiteral("Dec 2025"));
        QCOMPARE(CalendarDays::monthLabel(QDate(2025, 12, 1), true), QStringLiteral("2025년 12월"));
    }

    void texts_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("monthKo");
        QTest::addColumn<QString>("monthEn");
        QTest::addColumn<QString>("dayKo");
        QTest::addColumn<QString>("dayEn");
        QTest::addColumn<QString>("slash");
        QTest::newRow("Mar 21") << QDate(2026, 3, 21) << "2026년 3월" << "Mar 2026" << "3월 21일" << "Mar 21" << "3/21";
        // Single digits in both month and day would show any zero padding: 1/5, not 01/05.
        QTest::newRow("no leading zeros") << QDate(2026, 1, 5) << "2026년 1월" << "Jan 2026" << "1월 5일" << "Jan 5" << "1/5";
        QTest::newRow("two digits") << QDate(2026, 10, 31) << "2026년 10월" << "Oct 2026" << "10월 31일" << "Oct 31" << "10/31";
    }

    void texts()
    {
        QFETCH(QDate, day);
        QFETCH(QString, monthKo);
        QFETCH(QString, monthEn);
        QFETCH(QString, dayKo);
        QFETCH(QString, dayEn);
        QFETCH(QString, slash);
        QCOMPARE(CalendarDays::monthLabel(day, true), monthKo);
        QCOMPARE(CalendarDays::monthLabel(day, false), monthEn);
        QCOMPARE(CalendarDays::dayTitle(day, true), dayKo);
        QCOMPARE(CalendarDays::dayTitle(day, false), dayEn);
        QCOMPARE(CalendarDays::monthSlashDay(day), slash);
    }

    void marksComeFromEachKindOnItsDay()
    {
        GoogleEvent google;
        // At 00:30 here and 23:59 for the task below, the two sit at either end of 6 March and
        // must still share one key.
        google.date = QDateTime(QDate(2026, 3, 6), QTime(0, 30));
        GoogleEvent undated;
        GoogleEvent otherMonth;
        otherMonth.date = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
        TaskItem dated;
        dated.deadline = QDateTime(QDate(2026, 3, 6), QTime(23, 59));
        TaskItem undatedTask;
        CalendarEvent entry;
        // Midnight on the range's last day: the end date is inclusive.
        entry.date = QDateTime(QDate(2026, 3, 31), QTime(0, 0));

        const auto marks = CalendarDays::markDays(QDate(2026, 3, 1), QDate(2026, 3, 31), {google, undated, otherMonth},
                                                  {dated, undatedTask}, {entry});
        // 6 March holds the event and the task together, 31 March the entry. The undated items and
        // 1 April add no key.
        QCOMPARE(marks.size(), 2);
        QVERIFY(marks.value(QDate(2026, 3, 6)).google);
        QVERIFY(marks.value(QDate(2026, 3, 6)).local);
        QVERIFY(!marks.value(QDate(2026, 3, 31)).google);
        QVERIFY(marks.value(QDate(2026, 3, 31)).local);
        // value() returns a default mark for an absent day, so it takes contains() to show that no
        // mark was made.
        QVERIFY(!marks.contains(QDate(2026, 4, 1)));
    }

    void sameDayReadsEachWallClock()
    {
        // A wall clock in another zone keeps its own day.
        const QDateTime tokyo(QDate(2026, 3, 6), QTime(0, 30), QTimeZone("Asia/Tokyo"));
        // In UTC the Tokyo time is 15:30 on 5 March, so converting before comparing could give
        // another day.
        QVERIFY(CalendarDays::sameDay(tokyo, QDateTime(QDate(2026, 3, 6), QTime(23, 0))));
        QVERIFY(!CalendarDays::sameDay(QDateTime(QDate(2026, 3, 6), QTime(0, 0)), QDateTime(QDate(2026, 3, 5), QTime(23, 59))));
        // Two invalid date-times have equal null dates, so comparing the dates alone would call
        // them the same day.
        QVERIFY(!CalendarDays::sameDay(QDateTime(), QDateTime()));
    }
};

QTEST_GUILESS_MAIN(TestCalendarDays)
#include "test_calendar_days.moc"
