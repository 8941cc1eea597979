#pragma once

#include <QStringView>
#include <QString>

#include <algorithm>

// Line shapes (separators, section headers, done marks, list prefixes),
// blank collapsing and task ids, and the small text helpers every part of
// the rules shares.
namespace MemoParser {

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipSpaces(QStringView s, qsizetype i);

// "---", "= = =", "****": at least three of "-", "=", "*" once the blanks are gone.
bool isSeparator(QStringView line);

// "[오늘 할 일]", "-- 메모 --", "== 주간 ==", "# 이번주".
bool isSectionHeader(QStringView line);

// "[x] …", "[✓] …", "✅ …", "✓ …". A bullet before the box ("- [x] a") does not count.
bool isCompletedLine(QStringView line);

// Drops, in this order and each at most once, a checkbox "[ ]", a bullet,
// a numbering "1." or "1)", and a leading check mark.
QStringView withoutPrefixes(QStringView line);

// Every run of blanks becomes one " ".
// Whether collapseSpaces would change the text.
bool hasBlankToCollapse(QStringView text);

QString collapseSpaces(QStringView text);

bool isAllHangulSyllables(QStringView s);

bool isAllAsciiAlnum(QStringView s);

QString newTaskId(const quint32 *words);

inline bool isHangulSyllable(char16_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Cheap tests run before a pattern, each true whenever the pattern can match
// (and sometimes when it cannot): a search by the pattern engine costs far
// more than one pass over a short line, and most lines hold no date or time.

// A plain loop: QStringView::contains(QChar) would take the character as a
// one-letter string and start a substring search for each one of the text.
inline bool containsAnyOf(QStringView text, QStringView chars)
{
    for (const QChar c : text) {
        for (const QChar wanted : chars) {
            if (c == wanted)
                return true;
        }
    }
    return false;
}

// Whether the text starts with the word, as written: inline, for the loops
// that try a list of words at one place, where the library's call costs
// more than the comparison.
inline bool startsWithText(QStringView text, QStringView word)
{
    return text.size() >= word.size() && std::equal(word.begin(), word.end(), text.begin());
}

// Whether the word stands anywhere in the text, as written. A plain loop:
// the library's search costs more to set up than a short line takes to read.
inline bool containsText(QStringView text, QStringView word)
{
    const qsizetype last = text.size() - word.size();
    const QChar first = word.front();
    for (qsizetype at = 0; at <= last; ++at) {
        if (text[at] == first && text.sliced(at, word.size()) == word)
            return true;
    }
    return false;
}

// Asks mark(c, run, digitAfter) of every character c that follows a run of
// ASCII digits, with the run's length and whether a digit comes right after
// c, until it answers true; whether it did.
template <typename Mark>
bool anyMarkAfterDigits(QStringView text, Mark mark)
{
    int run = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isAsciiDigit(c)) {
            ++run;
            continue;
        }
        if (run > 0 && mark(c, run, i + 1 < n && isAsciiDigit(text[i + 1].unicode())))
            return true;
        run = 0;
    }
    return false;
}

// Whether a mark of marks follows `digits` ASCII digits in a row and, when
// digitAfter, comes right before one: "2024-" of "2024-12-25", "12/2" of
// "12/25", "10:3" of "10:30", "3월" of "3월 1일".
bool hasMarkAfterDigits(QStringView text, QStringView marks, int digits, bool digitAfter);

// Where a lower-case ASCII word stands in the text in any ASCII case, from
// `from` on; -1 when nowhere. The patterns spell their words as [aA]
// classes, so no other case mapping counts (a search in any case by Qt
// would also fold the Kelvin sign, and costs several times more).
qsizetype indexOfAsciiWord(QStringView text, QStringView word, qsizetype from = 0);

// Whether an ASCII word (any case) is followed by one blank or more and a
// digit: "at 3", "in 2 hours".
bool hasWordThenNumber(QStringView text, QStringView word);

bool hasAsciiDigit(QStringView text);

} // namespace MemoParser
