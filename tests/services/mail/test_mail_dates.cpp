/*
 * Table-driven checks of MailDates::shown over mail header dates, ISO 8601 instants and text that
 * is no date; each row passes its zone and language explicitly, so the machine's own settings do
 * not matter.
 */
#include "services/mail/mail_dates.h"

#include <QTest>

// A mail's date as the user reads it: in the user's zone and language,
// whatever form the mail service gave it in.
class TestMailDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shown_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        const QString gmail = QStringLiteral("Sun, 13 Dec 2026 18:30:00 +0000");
        // 18:30 UTC plus nine hours is 03:30 the next day, so the date and weekday move too, from
        // Sunday 13 to Monday 14.
        QTest::newRow("gmail header, Seoul, ko") << gmail << true << "Asia/Seoul" << QStringLiteral("2026년 12월 14일 (월) 03:30");
        QTest::newRow("gmail header, Seoul, en") << gmail << false << "Asia/Seoul" << QStringLiteral("Mon, Dec 14, 2026 03:30");
        QTest::newRow("gmail header, New York, en")
            << gmail << false << "America/New_York" << QStringLiteral("Sun, Dec 13, 2026 13:30");
        QTest::newRow("zone name in a comment")
            << QStringLiteral("Sun, 13 Dec 2026 18:30:00 +0000 (UTC)") << false << "UTC" << QStringLiteral("Sun, Dec 13, 2026 18:30");
        // The weekday comes from the date, not from the sender's text: 09:00 at +0900 is midnight
        // UTC on 6 December, a Sunday.
        QTest::newRow("sender's own offset, wrong weekday")
            << QStringLiteral("Tue, 6 Dec 2026 09:00:00 +0900") << false << "UTC" << QStringLiteral("Sun, Dec 6, 2026 00:00");
        QTest::newRow("outlook instant")
            << QStringLiteral("2026-12-13T18:30:00Z") << true << "Asia/Seoul" << QStringLiteral("2026년 12월 14일 (월) 03:30");
        QTest::newRow("outlook instant with fraction")
            << QStringLiteral("2026-12-13T18:30:00.123Z") << false << "UTC" << QStringLiteral("Sun, Dec 13, 2026 18:30");
        QTest::newRow("unreadable stays as it came") << QStringLiteral("yesterday-ish") << true << "UTC" << QStringLiteral("yesterday-ish");
    }

    void shown()
    {
        QFETCH(QString, raw);
        QFETCH(bool, korean);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        const QTimeZone tz(zone.toLatin1());
        // A zone the system does not know fails here, and not later as a puzzling text difference.
        QVERIFY(tz.isValid());
        QCOMPARE(MailDates::shown(raw, korean ? AppLocale::ko : AppLocale::en, tz), expected);
    }
};

QTEST_GUILESS_MAIN(TestMailDates)
#include "test_mail_dates.moc"
