// The chat's cycle words and the recurrence descriptions in both languages.

#include "l10n/strings.h"
#include "services/cycles/cycle_texts.h"

#include <QTest>

// Each slot ending in _data builds a table, and Qt Test runs the slot of the same name once per
// row. Results are compared as whole strings, so blanks, commas and brackets count too.
class TestCycleTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recurrence_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("expected");
        // The day names are joined first and the ending 요일 is added once: MO,WE gives 월,수 and then
        // 월,수요일.
        QTest::newRow("weekly days") << "FREQ=WEEKLY;BYDAY=MO,WE" << QStringLiteral("매주 월,수요일");
        QTest::newRow("every other day, five times") << "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=5"
                                                     << QStringLiteral("2일마다 (5회)");
        // Only the date part of UNTIL shows: 20251231T000000Z becomes 2025-12-31 and the time is
        // dropped.
        QTest::newRow("monthly day until") << "FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20251231T000000Z"
                                           << QStringLiteral("매월 15일 (~2025-12-31)");
        QTest::newRow("short UNTIL adds nothing") << "FREQ=YEARLY;UNTIL=2025" << QStringLiteral("매년");
        // A monthly BYDAY is printed as it came, so 1MO is not translated.
        QTest::newRow("monthly by weekday") << "FREQ=MONTHLY;INTERVAL=3;BYDAY=1MO" << QStringLiteral("3개월마다 1MO");
        // In a weekly rule the number before the day is dropped, -1FR giving 금, while the unknown
        // code XX passes through.
        QTest::newRow("numbered weekday") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=-1FR,XX"
                                          << QStringLiteral("2주마다 금,XX요일");
        // An interval that does not parse counts as 1, hence 매일 and not a count of days.
        QTest::newRow("interval not a number") << "FREQ=DAILY;INTERVAL=x" << QStringLiteral("매일");
        QTest::newRow("no FREQ comes back unchanged") << "RRULE:BYDAY=MO" << "RRULE:BYDAY=MO";
    }

    void recurrence()
    {
        QFETCH(QString, rule);
        QTEST(CycleTexts::describeRecurrence(rule), "expected");
    }

    // The same rules in English: the words are English and ordered as
    // English orders them.
    void recurrenceInEnglish_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("expected");
        QTest::newRow("weekly days") << "FREQ=WEEKLY;BYDAY=MO,WE" << "Weekly on Mon,Wed";
        QTest::newRow("every other day, five times") << "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=5" << "Every 2 days (5 times)";
        QTest::newRow("monthly day until") << "FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20251231T000000Z"
                                           << "Monthly on day 15 (~2025-12-31)";
        QTest::newRow("yearly") << "FREQ=YEARLY" << "Yearly";
        QTest::newRow("numbered weekday") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=-1FR,XX" << "Every 2 weeks on Fri,XX";
        // A value from outside that looks like a placeholder stays as it came.
        QTest::newRow("placeholder in a value") << "FREQ=MONTHLY;BYMONTHDAY=%1;COUNT=%2" << "Monthly on day %1 (%2 times)";
        QTest::newRow("no FREQ comes back unchanged") << "RRULE:BYDAY=MO" << "RRULE:BYDAY=MO";
    }

    void recurrenceInEnglish()
    {
        QFETCH(QString, rule);
        // S::of(false) picks the English words, S::of(true) the Korean ones; the call without a
        // table must equal the latter.
        QTEST(CycleTexts::describeRecurrence(rule, S::of(false)), "expected");
        // The Korean call gives what the old one did.
        QCOMPARE(CycleTexts::describeRecurrence(rule, S::of(true)), CycleTexts::describeRecurrence(rule));
    }

    void frequencyWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("expected");
        QTest::newRow("Hourly") << "Hourly" << int(CycleFrequency::everyHour);
        QTest::newRow("everyHour") << "everyHour" << int(CycleFrequency::everyHour);
        QTest::newRow("매시간") << QStringLiteral("매시간") << int(CycleFrequency::everyHour);
        QTest::newRow("weekly") << "weekly" << int(CycleFrequency::weekly);
        // The word is not trimmed: with its leading blank it matches nothing and falls back to
        // daily, as the empty word does.
        QTest::newRow("weekly with a blank") << " weekly" << int(CycleFrequency::daily);
        QTest::newRow("매주") << QStringLiteral("매주") << int(CycleFrequency::weekly);
        QTest::newRow("custom") << "Custom" << int(CycleFrequency::custom);
        QTest::newRow("empty") << "" << int(CycleFrequency::daily);
    }

    void frequencyWords()
    {
        QFETCH(QString, word);
        QFETCH(int, expected);
        // Both sides are compared as int because the column holds int, so the enum needs no
        // registration with Qt's meta types.
        QCOMPARE(int(CycleTexts::mapCycleFrequency(word)), expected);
    }

    void namesFromPrompts()
    {
        const QString p24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
        QCOMPARE(CycleTexts::nameFromPrompt(p24), p24);
        // 25 characters are one too many: the first 22 and the ellipsis remain, 23 in all, while
        // 24 pass uncut.
        QCOMPARE(CycleTexts::nameFromPrompt(p24 + QLatin1Char('y')), p24.left(22) + QStringLiteral("…"));
    }
};

QTEST_GUILESS_MAIN(TestCycleTexts)
#include "test_cycle_texts.moc"
