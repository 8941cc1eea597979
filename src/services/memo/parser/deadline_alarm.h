#pragma once

#include "services/memo/parser/clock_reading.h"
#include "services/memo/parser/day_reading.h"

#include <QStringView>
#include <QString>
#include <QDate>
#include <QDateTime>

#include <optional>

// The pairing of a line's day and its clock time into the deadline and the
// alarm, with the day counts and unplaced days that keep a time from a day.
namespace MemoParser {

// The day a clock time belongs to.
struct ClockDay
{
    std::optional<QDate> date;
    // The line names days, but none this time can be paired with for certain.
    bool barred = false;
};

// What a line says about its alarm.
struct AlarmReading
{
    std::optional<QDateTime> relative;
    std::optional<ClockTime> clock;
    ClockDay day;
    // The line names a day the rules cannot place.
    bool unplaced = false;
};

// Whether the text holds a day-like word the rules cannot place. Every
// Korean form holds one of these syllables and every English one a letter,
// so a line without any skips the long search.
bool namesUnplacedDay(QStringView text);

AlarmReading readAlarm(QStringView text, const DayReading &day, bool hasDigit, quint32 lists, QDate today,
                       LocalTimes *times);

// The alarm of a line. A duration from now ("1시간 뒤 알림") is the reminder
// the line asks for, whatever day it names, unless that day is one the rules
// cannot place. A clock time belongs to its own day (the small hours of "밤
// 1시" to the night after it) and is dropped when that moment has passed;
// only a line that names no day rolls a past time to tomorrow. A line with a
// day the rules cannot place gets no clock alarm, and no clock alarm lands
// on another day than the one it belongs to.
std::optional<QDateTime> alarmTime(QStringView text, const DayReading &day, bool hasDigit, quint32 lists,
                                   LocalTimes &times);

// "2월 30일" gives no date; the user is asked about it, in the line's language.
QString impossibleDateHint(QStringView line, const QString &written);

} // namespace MemoParser
