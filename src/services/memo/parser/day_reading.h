#pragma once

#include <QStringView>
#include <QString>
#include <QDate>

#include <array>
#include <optional>

// Day reading: written dates, month and day, weekdays, relative days, D-days and
// the corrections and shifts a line makes to the day it names.
namespace MemoParser {

// Whether "D" or "d" comes right before a digit, or before "-" and a digit: "D-3", "d3".
bool hasDayCount(QStringView text);

// What a line says about its day.
struct DayReading
{
    std::optional<QDate> date;
    // The line names a day that the rules cannot place ("2월 30일",
    // "다음달 3일", "오늘로부터 한 달 후"): a clock time in it has no day.
    bool unreadable = false;
    // "오늘"/"today" as a word of its own, for the priority.
    bool today = false;
    // The day came with its year written out ("2025-03-01", "내년 3월 1일").
    bool yearWritten = false;
    // The day came from a word for a day near today ("내일", "모레").
    bool nearWord = false;
    // A date as written that does not exist ("2월 30일"), to ask about.
    QString impossible;
    // Only a week was named ("다음 주", "이번 주 중"): a deadline, no day for a clock time.
    bool weekOnly = false;
    // Where the day is written in the text, when it was read.
    qsizetype start = -1;
    qsizetype end = -1;
};

// "…이 아니라 …", "… 말고 …": where the words that stand over the ones
// before them start; -1 when the text corrects nothing.
qsizetype correctionStart(QStringView text, quint32 lists);

// A set of Hangul syllables, looked up in one step: a search among them for
// every character of a line cost more than the pattern it spares.
class SyllableSet
{
public:
    explicit constexpr SyllableSet(const char16_t *syllables)
    {
        for (; *syllables; ++syllables) {
            const int at = *syllables - kFirst;
            _bits[size_t(at / 64)] |= quint64(1) << (at % 64);
        }
    }
    constexpr bool contains(char16_t c) const
    {
        const int at = c - kFirst;
        return at >= 0 && at < kCount && (_bits[size_t(at / 64)] >> (at % 64) & 1);
    }

private:
    static constexpr int kFirst = 0xAC00;
    static constexpr int kCount = 0xD7A4 - 0xAC00;
    std::array<quint64, (kCount + 63) / 64> _bits{};
};

// Whether the text holds an ASCII letter (or the long s or the Kelvin sign,
// which fold to "s" and "k" in a search in any case) or one of the syllables.
bool holdsLetterOrAnyOf(QStringView text, const SyllableSet &syllables);

DayReading readDayIn(QStringView text, bool hasDigit, quint32 lists, QDate today);

// The day a text names. "A가 아니라 B", "A 말고 B": B's day, when it names
// one, stands over A's.
DayReading readDay(QStringView text, bool hasDigit, quint32 lists, QDate today);

} // namespace MemoParser
