#include "services/calendar/calendar_days.h"

namespace CalendarDays {

namespace {
const char *const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
QString shortMonth(const QDate &d)
{
    return QLatin1String(kShortMonths[qBound(1, d.month(), 12) - 1]);
}
} // namespace

QString monthLabel(const QDate &month, bool korean)
{
    if (korean)
        return QString::number(month.year()) + QStringLiteral("년 ") + QString::number(month.month()) + QStringLiteral("월");
    return shortMonth(month) + QLatin1Char(' ') + QString::number(month.year());
}

QString dayTitle(const QDate &day, bool korean)
{
    if (korean)
        return QString::number(day.month()) + QStringLiteral("월 ") + QString::number(day.day()) + QStringLiteral("일");
    return shortMonth(day) + QLatin1Char(' ') + QString::number(day.day());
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
    grid.rows = (grid.offset + grid.days + 6) / 7;
    return grid;
}

QDate shiftMonth(const QDate &firstOfMonth, int months)
{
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
