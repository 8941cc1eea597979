// The zone events are made in, the wall clock in a zone, and the event
// texts and tests that need no network. Local time is Europe/Berlin.

#include "test_helpers.h"

#include "services/calendar/calendar_event_rules.h"
#include "services/calendar/calendar_time_zone.h"

#include <QJsonObject>
#include <QTimeZone>
#include <QTest>

// Date-times built here without a zone are local time, so many expected values hold only while the
// Berlin scope in _zone is alive.
class TestCalendarTimeZone : public QObject
{
    Q_OBJECT

    std::unique_ptr<TimeZoneScope> _zone;

private Q_SLOTS:
    void initTestCase()
    {
        _zone = std::make_unique<TimeZoneScope>("Europe/Berlin");
        // A failure in initTestCase stops the test functions from running, so none of them is
        // judged against the wrong local zone.
        QVERIFY(_zone->known());
    }
    void cleanupTestCase() { _zone.reset(); }

    void fallbackFromTheOffset_data()
    {
        QTest::addColumn<int>("offsetSecs");
        QTest::addColumn<QString>("zone");
        // Names under Etc/ carry the opposite sign to the usual offset: nine hours ahead of UTC is
        // Etc/GMT-9.
        QTest::newRow("UTC+9") << 9 * 3600 << "Etc/GMT-9";
        QTest::newRow("UTC-5") << -5 * 3600 << "Etc/GMT+5";
        // 19800 seconds is not a whole number of hours, and the Etc/GMT names cover whole hours
        // only, so the answer is UTC.
        QTest::newRow("UTC+5:30") << 5 * 3600 + 1800 << "UTC";
        QTest::newRow("UTC") << 0 << "UTC";
    }

    void fallbackFromTheOffset()
    {
        QFETCH(int, offsetSecs);
        CalendarTimeZone tz;
        // An empty answer from the system lookup is what makes the offset decide.
        tz.systemZoneId = [] { return std::optional<QString>(); };
        tz.localOffsetSecs = [offsetSecs] { return offsetSecs; };
        QTEST(tz._resolveUserIanaTimeZone(), "zone");
        // Read after the resolving call above, this must give the same zone. A missing value
        // becomes an empty string, which matches no row.
        QTEST(tz.resolvedTimeZone().value_or(QString()), "zone");
    }

    void manualZoneWinsAndClearsTheCache()
    {
        CalendarTimeZone tz;
        int lookups = 0;
        tz.systemZoneId = [&lookups] {
            ++lookups;
            return std::optional<QString>(QStringLiteral("Europe/Berlin"));
        };
        QCOMPARE(tz._resolveUserIanaTimeZone(), QStringLiteral("Europe/Berlin"));
        QCOMPARE(tz._resolveUserIanaTimeZone(), QStringLiteral("Europe/Berlin"));
        // Two calls but one lookup: the second answer came from the cache.
        QCOMPARE(lookups, 1);
        tz.setManualTimeZone(QStringLiteral("Asia/Seoul"));
        QCOMPARE(tz._resolveUserIanaTimeZone(), QStringLiteral("Asia/Seoul"));
        // "auto" is no zone name but removes the manual choice.
        tz.setManualTimeZone(QStringLiteral("auto"));
        QVERIFY(!tz.manualTimeZone());
        QCOMPARE(tz._resolveUserIanaTimeZone(), QStringLiteral("Europe/Berlin"));
        // One more lookup since the first two calls: changing the manual zone dropped the cached
        // answer, and the system was asked afresh.
        QCOMPARE(lookups, 2);
        // The machine's own zone id comes from the IANA database.
        QCOMPARE(CalendarTimeZone()._resolveUserIanaTimeZone(), QStringLiteral("Europe/Berlin"));
    }

    void theMachinesZoneNamedOnceIsStillAnIanaId()
    {
        // What the application sets when TZ is unset.
        TimeZoneScope scope(":/etc/localtime");
        // A new object has no cached zone, so the id is worked out under the scope set just above.
        const QString id = CalendarTimeZone()._resolveUserIanaTimeZone();
        QVERIFY2(!id.contains(QLatin1String("localtime")), qPrintable(id));
        // The machine's zone differs from host to host, so the id is checked for being a real
        // zone, not for one name.
        QVERIFY(QTimeZone(id.toUtf8()).isValid());
    }

    void wallClockInAZone_data()
    {
        QTest::addColumn<QDateTime>("wall");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("utc");
        // Berlin is still at UTC+2 on 24 October, so 10:00 is 08:00Z. On the 25th the clocks have
        // gone back to UTC+1, and the same wall time is 09:00Z.
        QTest::newRow("Berlin summer") << QDateTime(QDate(2026, 10, 24), QTime(10, 0)) << "Europe/Berlin"
                                       << "2026-10-24T08:00:00.000Z";
        QTest::newRow("Berlin after the change") << QDateTime(QDate(2026, 10, 25), QTime(10, 0)) << "Europe/Berlin"
                                                 << "2026-10-25T09:00:00.000Z";
        QTest::newRow("Etc/GMT-9") << QDateTime(QDate(2026, 1, 5), QTime(15, 30)) << "Etc/GMT-9"
                                   << "2026-01-05T06:30:00.000Z";
        QTest::newRow("seconds dropped") << QDateTime(QDate(2026, 1, 5), QTime(15, 30, 45)) << "Asia/Seoul"
                                         << "2026-01-05T06:30:00.000Z";
        // A name the database lacks falls back to local time: Berlin in January is UTC+1, so 15:30
        // becomes 14:30Z.
        QTest::newRow("unknown zone reads local") << QDateTime(QDate(2026, 1, 5), QTime(15, 30)) << "Mars/Base"
                                                  << "2026-01-05T14:30:00.000Z";
    }

    void wallClockInAZone()
    {
        QFETCH(QDateTime, wall);
        QFETCH(QString, zone);
        CalendarTimeZone tz;
        // The wall value is built as local time, but its date and clock reading are taken as they
        // stand and placed in the given zone.
        QTEST(CalendarEventRules::utcText(tz._wallClockInTz(wall, zone)), "utc");
    }

    void displayFollowsTheManualZone()
    {
        CalendarTimeZone tz;
        const QDateTime instant = QDateTime::fromString(QStringLiteral("2026-10-25T22:30:00Z"), Qt::ISODate);
        QCOMPARE(tz._toDisplayTime(instant), QDateTime(QDate(2026, 10, 25), QTime(23, 30)));
        tz.setManualTimeZone(QStringLiteral("Asia/Seoul"));
        // Date-times compare as instants, so the result must carry Seoul's clock reading as local
        // time. 22:30Z itself would not equal 07:30 in Berlin, which is 06:30Z.
        QCOMPARE(tz._toDisplayTime(instant), QDateTime(QDate(2026, 10, 26), QTime(7, 30)));
    }

    void taskMarker()
    {
        // The spaces around the title must not reach the key, or the same task would get a
        // different marker.
        const QString marker = CalendarEventRules::taskKeyMarker(QStringLiteral("  보고서 내일  "), QDate(2026, 1, 2));
        QCOMPARE(marker, QStringLiteral("ZarvoTaskKey:")
                             + QString::fromLatin1(QStringLiteral("보고서 내일|2026-01-02").toUtf8().toBase64(
                                 QByteArray::Base64UrlEncoding)));
        // The prefix is 13 characters and padded Base64 is a multiple of 4 long, so the remainder
        // is 1. Here 27 bytes encode to 36 characters, 49 in all, with no padding sign.
        QVERIFY(marker.endsWith(QLatin1Char('=')) || marker.size() % 4 == 1);
        // The raw text goes in untrimmed: its trailing space is still there.
        QCOMPARE(CalendarEventRules::taskDescription(marker, QStringLiteral("raw ")),
                 QStringLiteral("From Zarvo AI Scheduler\n") + marker + QStringLiteral("\nraw "));
    }

    void datedRawTexts_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("dated");
        QTest::newRow("day/month") << "report 3/15" << true;
        QTest::newRow("korean month day") << QStringLiteral("보고서 3월 15일") << true;
        // The ideographic space counts as a space, and the closing day word may be missing.
        QTest::newRow("korean with ideographic space") << QStringLiteral("보고서 3월\u300015") << true;
        QTest::newRow("d-day") << "exam d-3" << true;
        QTest::newRow("full date") << "trip 2026-05-01" << true;
        QTest::newRow("tomorrow") << QStringLiteral("회의 내일") << true;
        // Capitals do not matter in the English phrases.
        QTest::newRow("Next Week") << "Ship it Next Week" << true;
        QTest::newRow("weekday only") << QStringLiteral("금요일 회의") << false;
        // Only ASCII digits count, so the same date in full-width digits is not found.
        QTest::newRow("full-width digits") << QStringLiteral("보고서 ３/１５") << false;
    }

    void datedRawTexts()
    {
        QFETCH(QString, raw);
        QTEST(CalendarEventRules::rawTextNamesDate(raw), "dated");
    }

    void eventMaps()
    {
        const auto local = [](const QDateTime &t) { return t.toLocalTime(); };
        const QJsonObject allDay{{QStringLiteral("id"), QStringLiteral("e1")},
                                 {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), QStringLiteral("2026-03-29")}}}};
        const GoogleEvent a = CalendarEventRules::toEventMap(allDay, local);
        QCOMPARE(a.title, QStringLiteral("Untitled"));
        QCOMPARE(a.description, QString());
        QVERIFY(a.isAllDay);
        // A start with only a date becomes local midnight of that day, with no shift between
        // zones.
        QCOMPARE(a.date, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 29), QTime(0, 0))));
        const QJsonObject timed{{QStringLiteral("summary"), QStringLiteral("T")},
                                {QStringLiteral("start"),
                                 QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2026-03-30T09:00:00+09:00")}}}};
        const GoogleEvent t = CalendarEventRules::toEventMap(timed, local);
        QVERIFY(!t.isAllDay);
        // 09:00 at +09:00 is 00:00Z, and Berlin has been at UTC+2 since the day before, hence
        // 02:00.
        QCOMPARE(t.date, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 30), QTime(2, 0))));
        // An event without a start gives an empty date instead of an error.
        QVERIFY(!CalendarEventRules::toEventMap(QJsonObject{}, local).date);
    }
};

QTEST_GUILESS_MAIN(TestCalendarTimeZone)
#include "test_calendar_time_zone.moc"
