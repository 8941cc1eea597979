/*
 * Lays out the calendar panel's months, marks its days and writes its date texts. The functions
 * keep no state between calls. The texts take their pattern from S and their month names from a
 * fixed locale, while markDays folds three lists into one hash keyed by date, which a cell can
 * look up without walking the lists again.
 */
#include "services/calendar/calendar_days.h"

#include "l10n/strings.h"

#include <QLocale>

namespace CalendarDays {

namespace {
// A date in the language's own pattern; the month name comes from the
// language's locale, never the machine's.
QString inLanguage(const QDate &d, const S &s, const QString &pattern)
{
    return QLocale(s.isKo() ? QLocale::Korean : QLocale::English).toString(d, pattern);
}
} // namespace

QString monthLabel(const QDate &month, bool korean)
{
    const S s = S::of(korean);
    return inLanguage(month, s, s.tx("CalendarDays", "MMM yyyy", "date pattern of a month's title"));
}

QString dayTitle(const QDate &day, bool korean)
{
    const S s = S::of(korean);
    return inLanguage(day, s, s.tx("CalendarDays", "MMM d", "date pattern of a day's title"));
}

QString monthSlashDay(const QDate &day)
{
    return QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
}

MonthGrid monthGrid(const QDate &anyDayOfMonth)
{
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    MonthGrid grid;
    grid.offset = first.dayOfWeek() - 1; // Qt: Monday 1 ... Sunday 7
    grid.days = first.daysInMonth();
    // Adding 6 before the division rounds up to whole weeks: 31 days from a Sunday give (6 + 31 +
    // 6) / 7 = 6 rows, 28 days from a Monday (0 + 28 + 6) / 7 = 4.
    grid.rows = (grid.offset + grid.days + 6) / 7;
    return grid;
}

QDate shiftMonth(const QDate &firstOfMonth, int months)
{
    // Counting from day 1 keeps addMonths from clamping, as January 31 plus one month would.
    const QDate first(firstOfMonth.year(), firstOfMonth.month(), 1);
    return first.addMonths(months);
}

bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() && b.isValid() && a.date() == b.date();
}

QDateTime localMidnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

QHash<QDate, DayMarks> markDays(const QDate &first, const QDate &last, const QList<GoogleEvent> &googleEvents,
                                const QList<TaskItem> &tasks, const QList<CalendarEvent> &entries)
{
    QHash<QDate, DayMarks> marks;
    // Both ends count. The test runs before marks[d], which inserts a missing key, so unmarked
    // days stay absent from the hash.
    const auto inRange = [&](const QDate &d) { return d.isValid() && d >= first && d <= last; };
    for (const GoogleEvent &e : googleEvents) {
        if (!e.date)
            continue;
        if (const QDate d = e.date->date(); inRange(d))
            marks[d].google = true;
    }
    for (const TaskItem &t : tasks) {
        if (!t.deadline)
            continue;
        if (const QDate d = t.deadline->date(); inRange(d))
            marks[d].local = true;
    }
    for (const CalendarEvent &e : entries) {
        if (const QDate d = e.date.date(); inRange(d))
            marks[d].local = true;
    }
    return marks;
}

} // namespace CalendarDays
