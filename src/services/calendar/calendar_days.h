#pragma once

#include "models/calendar_event.h"
#include "models/google_event.h"
#include "models/task_item.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>

// The day arithmetic of the calendar panel: the Monday-first month grid and
// the marks of its days, worked out once per rebuild rather than per cell.
namespace CalendarDays {

// One month as the grid lays it out: `offset` empty places before day 1
// (Monday = 0 ... Sunday = 6), `days` day cells, `rows` rows of seven.
struct MonthGrid
{
    int offset = 0;
    int days = 0;
    int rows = 0;
};
MonthGrid monthGrid(const QDate &anyDayOfMonth);

// The first day of the month before or after (the year turns with it).
QDate shiftMonth(const QDate &firstOfMonth, int months);

// Two date-times fall on the same day when their own wall clocks show the
// same year, month and day.
bool sameDay(const QDateTime &a, const QDateTime &b);
QDateTime localMidnight(const QDate &date);

// What a day cell marks: a Google event on the day, and a dated task or a
// local entry on the day.
struct DayMarks
{
    bool google = false;
    bool local = false;
};

// The marks of every day from `first` to `last` that carries something,
// from one pass over each list.
QHash<QDate, DayMarks> markDays(const QDate &first, const QDate &last, const QList<GoogleEvent> &googleEvents,
                                const QList<TaskItem> &tasks, const QList<CalendarEvent> &entries);

// Texts of the panel; month and day numbers without leading zeros.
// "2026년 3월" / "Mar 2026".
QString monthLabel(const QDate &month, bool korean);
// "3월 21일" / "Mar 21".
QString dayTitle(const QDate &day, bool korean);
// "3/21".
QString monthSlashDay(const QDate &day);

} // namespace CalendarDays
