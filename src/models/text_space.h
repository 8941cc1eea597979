#pragma once

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// White space as memo text uses it. Memo lines come from every platform, so
// a full-width space (U+3000), a no-break space or a byte-order mark counts
// as a blank just like " " and "\t". QChar::isSpace and PCRE2's \s each miss
// some of these, hence the explicit sets.
namespace TextSpace {

// The set a blank in a pattern stands for: ASCII blanks and line ends,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
constexpr bool isPatternSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0)
        return false;
    if (c > 0x3000) // Hangul and most letters: one test
        return c == 0xFEFF;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
           || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What trimming removes: the pattern set plus U+0085 (next line).
constexpr bool isTrimSpace(char16_t c)
{
    return c == 0x85 || isPatternSpace(c);
}

// The pattern set as a PCRE2 character class, for patterns that mean "\s".
inline constexpr char kPatternSpaceClass[] =
    "[\\t\\n\\x0B\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";

inline QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

inline QString trimmed(const QString &text)
{
    const QStringView view = trimmedView(text);
    if (view.size() == text.size())
        return text;
    return view.toString();
}

// A run of white space in any script, the byte-order mark included: what
// normalising folds to one blank.
inline const QRegularExpression &whiteSpaceRun()
{
    static const QRegularExpression re(QStringLiteral("[\\s\\x{FEFF}]+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace TextSpace
