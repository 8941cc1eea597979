#pragma once

#include <QString>
#include <QStringView>

// The keyword lists of the memo rules. They are matched by plain containment
// in the lower-cased text (so "birthday" contains "ir"); one automaton
// (Aho-Corasick) finds every list that occurs in a single pass over the line,
// instead of ninety-odd substring searches.
namespace MemoParser {

enum KeywordList : quint32 {
    kToday = 1 << 0,
    kTomorrow = 1 << 1,
    kThisWeek = 1 << 2,
    kNextWeek = 1 << 3,
    kUrgent = 1 << 4,
    kClass = 1 << 5,
    kStartup = 1 << 6,
    kInvestment = 1 << 7,
    kSomeday = 1 << 8,
    kDayAfterTomorrow = 1 << 9,
    kWeekday = 1 << 10,
    kNumberWord = 1 << 11,
    kClockWord = 1 << 12,
    kCorrection = 1 << 13,
    kDayShift = 1 << 14,
    kReminder = 1 << 15,
    // Not a keyword list: set by the rule text when a number written in
    // words beside a time or a date could not be read whole.
    kUnreadNumber = 1 << 16,
    kWeekend = 1 << 17,
    kDayUnit = 1 << 18,
    kByDay = 1 << 19,
    // Not keyword lists of their own either: English words whose search the
    // clock rules skip on a line without them ("later", "from now"; "at";
    // "in").
    kLaterWord = 1 << 20,
    kAtWord = 1 << 21,
    kInWord = 1 << 22,
    // And single characters the date and clock rules look for first: "년",
    // "월", "시", ":", "뒤" or "후", "분".
    kYearMark = 1 << 23,
    kMonthMark = 1 << 24,
    kHourMark = 1 << 25,
    kColonMark = 1 << 26,
    kAfterMark = 1 << 27,
    kMinuteMark = 1 << 28,
};

// The lists that only spare a search: a text rewritten from the line (counts
// as digits) may hold what the line did not, so it has them all.
inline constexpr quint32 kSearchHints =
    kLaterWord | kAtWord | kInWord | kYearMark | kMonthMark | kHourMark | kColonMark | kAfterMark | kMinuteMark;

// What one pass over a line finds besides its keyword lists.
struct LineScan
{
    quint32 lists = 0;  // KeywordList bits
    bool hasDigit = false;  // an ASCII digit
    bool hasSurrogate = false;
    // A blank other than " ", or two " " in a row: collapseSpaces would
    // change the text.
    bool hasBlankToCollapse = false;
};

LineScan scanKeywords(QStringView text);

} // namespace MemoParser
