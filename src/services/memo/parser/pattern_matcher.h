#pragma once

#include <QStringView>
#include <QString>

#include <array>
#include <optional>

// The memo rules' PCRE2 patterns, built once, and their matcher with its
// per-thread match data, JIT stack and checked subject.
// Memo rules count U+3000 and the other Unicode blanks as "\s" and only
// ASCII digits as digits, so both are spelled out; case-insensitive words are
// spelled as [aA] classes so that no Unicode case folding (such as the Kelvin
// sign for "k") widens them. Runs of digits and blanks are matched
// possessively, and a number that starts a pattern may not start inside a
// longer number: neither changes which text matches first, but together they
// keep every search linear in the line, even for a line of 100,000 digits.
namespace MemoParser {

enum class Pattern {
    koreanFullDate,
    specificDate,
    monthDay,
    koreanMonthDay,
    dDay,
    hoursMinutesLater,
    minutesLater,
    hoursLater,
    inLater,
    koreanWeekday,
    englishWeekday,
    koreanMeridiemHour,
    meridiemFirst,
    clockTime,
    hourMeridiem,
    koreanHour,
    atHour,
    yearMonthDay,
    weekend,
    dDayCount,
    afterNoonOrMidnight,
    englishWeekend,
    englishNoonOrMidnight,
    ordinalDay,
    unplacedDay,
    dayModifier,
    dayCount,
    count
};

// A text checked once as well-formed UTF-16, for as long as this lives on
// its thread: the rules match many patterns against one line, often again
// and again from later offsets, and checking the whole subject at each of
// those calls made a long line quadratic. A piece of it that does not cut a
// surrogate pair is well-formed too.
class CheckedSubject
{
public:
    // plain: the text is known to hold no surrogate, so it needs no check.
    explicit CheckedSubject(QStringView text, bool plain = false);
    ~CheckedSubject();
    CheckedSubject(const CheckedSubject &) = delete;
    CheckedSubject &operator=(const CheckedSubject &) = delete;

    // Whether the text is known to be well-formed; when it lies in no
    // checked text, or cuts a pair, it is not known.
    static bool knownValid(QStringView text);

private:
    static const CheckedSubject *&innermost();

    const char16_t *_begin;
    const char16_t *_end;
    bool _valid;
    const CheckedSubject *_outer;
};

// The match data's room: a pattern captures fewer groups than this.
inline constexpr int kMaxGroups = 8;

// A match's place and groups, read as PatternMatch reads them: a
// group that took no part starts and ends at -1 and captures a null text.
class PatternMatch
{
public:
    // The first match at or after offset; none when offset lies outside the text.
    PatternMatch(Pattern which, QStringView text, qsizetype offset);

    bool hasMatch() const { return _matched; }
    qsizetype capturedStart(int group) const { return _spans[size_t(2 * group)]; }
    qsizetype capturedEnd(int group) const { return _spans[size_t(2 * group + 1)]; }
    qsizetype capturedLength(int group) const { return capturedEnd(group) - capturedStart(group); }
    QStringView capturedView(int group) const
    {
        const qsizetype start = capturedStart(group);
        return start < 0 ? QStringView() : _text.sliced(start, capturedLength(group));
    }
    QString captured(int group) const { return capturedView(group).toString(); }

private:
    QStringView _text;
    std::array<qsizetype, 2 * kMaxGroups> _spans;
    bool _matched = false;
};

inline PatternMatch firstMatch(Pattern which, QStringView text)
{
    return PatternMatch(which, text, 0);
}

// The match after the previous one. Unlike a global match iterator, which
// searches for the next match as soon as it hands one out, this searches
// only when asked: most loops stop at their first match. No pattern matches
// the empty text, so the search goes on where the previous match ended.
inline PatternMatch nextMatch(Pattern which, QStringView text, const PatternMatch &previous)
{
    return PatternMatch(which, text, previous.capturedEnd(0));
}

// A digit run as a number; a run too long for 64 bits is no number.
std::optional<qint64> toNumber(QStringView digits);

} // namespace MemoParser
