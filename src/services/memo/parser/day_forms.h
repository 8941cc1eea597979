#pragma once

#include <QString>

#include <optional>

// The day forms the rules cannot place on the calendar, kept in one table
// that the patterns of unplaced days, day changes and day counts are joined from.
namespace MemoParser {

// Day-like words that the rules cannot place on the calendar. A line
// that holds one and no day the rules read gets no clock alarm: "20일 오후
// 3시" is not today at 15:00. The words marked as changing a day also void
// a weekday or a month and day the rules did read ("다음달 수요일" is not this
// week's Wednesday), unless a written year was read with them.
// A count of days from now ("이틀 뒤", "3일 후", "a week from now") is one of
// them too, and stronger: a clock time beside it belongs to that later day,
// so it gets no clock alarm even when the line also names a day the rules
// read ("내일 회의, 이틀 뒤 오후 3시 발표").
enum class DayFormKind { names, changesDay, countsDays };

// All the forms, or only those of one kind.
QString joinedDayForms(std::optional<DayFormKind> only);

} // namespace MemoParser
