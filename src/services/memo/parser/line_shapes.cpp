#include "services/memo/parser/line_shapes.h"

#include "models/text_space.h"

#include <QStringView>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace MemoParser {

namespace {

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

} // namespace

qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && TextSpace::isPatternSpace(s[i].unicode()))
        ++i;
    return i;
}

bool isSeparator(QStringView line)
{
    qsizetype marks = 0;
    for (const QChar ch : line) {
        const char16_t c = ch.unicode();
        if (c == u' ')
            continue;
        if (c != u'-' && c != u'=' && c != u'*')
            return false;
        ++marks;
    }
    return marks >= 3;
}

namespace {

// A title framed by two or more of the same mark on both sides ("-- 메모 --").
// The middle is optional blanks, some text without line ends, optional
// blanks; when the middle holds only line ends, a spare frame mark can stand
// in for the text ("---\r--").
bool isFramedTitle(QStringView s, char16_t mark)
{
    const qsizetype n = s.size();
    qsizetype lead = 0;
    while (lead < n && s[lead] == mark)
        ++lead;
    if (lead < 2)
        return false;
    if (lead == n)
        return n >= 5;
    qsizetype trail = 0;
    while (trail < n - lead && s[n - 1 - trail] == mark)
        ++trail;
    if (trail < 2)
        return false;

    const QStringView middle = s.sliced(lead, n - lead - trail);
    const qsizetype textStart = skipSpaces(middle, 0);
    if (textStart == middle.size()) {
        const bool hasNonLineEnd = std::any_of(middle.begin(), middle.end(),
                                               [](QChar c) { return !isLineEnd(c.unicode()); });
        return hasNonLineEnd || lead > 2 || trail > 2;
    }
    qsizetype textEnd = middle.size();
    while (TextSpace::isPatternSpace(middle[textEnd - 1].unicode()))
        --textEnd;
    return std::none_of(middle.begin() + textStart, middle.begin() + textEnd,
                        [](QChar c) { return isLineEnd(c.unicode()); });
}

} // namespace

bool isSectionHeader(QStringView line)
{
    const qsizetype n = line.size();
    if (n == 0)
        return false;
    const char16_t first = line[0].unicode();
    if (first == u'#')
        return true;
    if (first == u'[') {
        return n >= 3 && line[n - 1] == u']'
               && std::none_of(line.begin() + 1, line.end() - 1, [](QChar c) { return isLineEnd(c.unicode()); });
    }
    if (first == u'-' || first == u'=')
        return isFramedTitle(line, first);
    return false;
}

bool isCompletedLine(QStringView line)
{
    if (line.startsWith(u'✅') || line.startsWith(u'✓'))
        return true;
    const qsizetype i = skipSpaces(line, 0);
    if (line.size() - i < 3 || line[i] != u'[' || line[i + 2] != u']')
        return false;
    const char16_t mark = line[i + 1].unicode();
    return mark == u'x' || mark == u'X' || mark == u'✓' || mark == u'✅' || mark == u'v' || mark == u'V';
}

QStringView withoutPrefixes(QStringView line)
{
    qsizetype i = skipSpaces(line, 0);
    if (line.size() - i >= 3 && line[i] == u'[' && !isLineEnd(line[i + 1].unicode()) && line[i + 2] == u']')
        i = skipSpaces(line, i + 3);
    else
        i = 0;

    if (i < line.size()) {
        const char16_t c = line[i].unicode();
        if (c == u'•' || c == u'-' || c == u'*')
            i = skipSpaces(line, i + 1);
    }

    // A number directly followed by another digit ("12.25 파티", "2024.12.25",
    // "1.5kg") is a date or a quantity, not a list number, so it stays.
    qsizetype digitsEnd = i;
    while (digitsEnd < line.size() && isAsciiDigit(line[digitsEnd].unicode()))
        ++digitsEnd;
    if (digitsEnd > i && digitsEnd < line.size() && (line[digitsEnd] == u'.' || line[digitsEnd] == u')')
        && !(digitsEnd + 1 < line.size() && isAsciiDigit(line[digitsEnd + 1].unicode())))
        i = skipSpaces(line, digitsEnd + 1);

    if (i < line.size()) {
        const char16_t c = line[i].unicode();
        if (c == u'✅' || c == u'✓' || c == u'⬜' || c == u'☐' || c == u'☑')
            i = skipSpaces(line, i + 1);
    }
    return TextSpace::trimmedView(line.sliced(i));
}

bool hasBlankToCollapse(QStringView text)
{
    bool previousBlank = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ') {
            if (previousBlank)
                return true;
            previousBlank = true;
        } else if (TextSpace::isPatternSpace(c)) {
            return true;
        } else {
            previousBlank = false;
        }
    }
    return false;
}

QString collapseSpaces(QStringView text)
{
    if (!hasBlankToCollapse(text))
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    bool inRun = false;
    for (const QChar ch : text) {
        if (TextSpace::isPatternSpace(ch.unicode())) {
            if (!inRun)
                *to++ = u' ';
            inRun = true;
        } else {
            *to++ = ch;
            inRun = false;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

bool isAllHangulSyllables(QStringView s)
{
    return !s.isEmpty()
           && std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

bool isAllAsciiAlnum(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

namespace {

// A version-4 UUID from 128 random bits. Task ids only need to be unique,
// and every analysis makes a new one per line, so the bits come from the
// seeded process-wide generator rather than the system source, which costs
// a CPU random instruction per word (QUuid::createUuid spends more there than
// the rest of a line's parse), and a parse asks it once for all its tasks:
// each call takes the generator's lock. The id is written straight into its
// string: QUuid::toString goes through a byte array and a second allocation.
// The two hex digits of every byte, so that an id is written a byte at a time.
constexpr std::array<std::array<char16_t, 2>, 256> kHexPairs = [] {
    constexpr char16_t hex[] = u"0123456789abcdef";
    std::array<std::array<char16_t, 2>, 256> pairs{};
    for (size_t b = 0; b < 256; ++b)
        pairs[b] = {hex[b >> 4], hex[b & 0x0F]};
    return pairs;
}();

} // namespace

QString newTaskId(const quint32 *words)
{
    uchar bytes[16];
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(words[i], bytes + 4 * i);
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    QString id(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(id.data());
    const auto put = [&out, &bytes](int from, int to) {
        for (int i = from; i < to; ++i) {
            std::memcpy(out, kHexPairs[bytes[i]].data(), sizeof(kHexPairs[0]));
            out += 2;
        }
    };
    put(0, 4);
    *out++ = u'-';
    put(4, 6);
    *out++ = u'-';
    put(6, 8);
    *out++ = u'-';
    put(8, 10);
    *out++ = u'-';
    put(10, 16);
    return id;
}

bool hasMarkAfterDigits(QStringView text, QStringView marks, int digits, bool digitAfter)
{
    return anyMarkAfterDigits(text, [&](char16_t c, int run, bool digitNext) {
        return run >= digits && containsAnyOf(QStringView(&c, 1), marks) && (!digitAfter || digitNext);
    });
}

qsizetype indexOfAsciiWord(QStringView text, QStringView word, qsizetype from)
{
    const qsizetype last = text.size() - word.size();
    const char16_t first = word.front().unicode();
    const bool firstIsLetter = first >= u'a' && first <= u'z';
    for (qsizetype at = from; at <= last; ++at) {
        // The first letter in either case: the other bit patterns that give
        // the same value under | 0x20 are no ASCII letters.
        const char16_t c = text[at].unicode();
        if (firstIsLetter ? char16_t(c | 0x20) != first : c != first)
            continue;
        qsizetype k = 1;
        for (; k < word.size(); ++k) {
            const char16_t c = text[at + k].unicode();
            const char16_t w = word[k].unicode();
            if (c != w && !(w >= u'a' && w <= u'z' && c == w - (u'a' - u'A')))
                break;
        }
        if (k == word.size())
            return at;
    }
    return -1;
}

bool hasWordThenNumber(QStringView text, QStringView word)
{
    for (qsizetype at = indexOfAsciiWord(text, word); at >= 0; at = indexOfAsciiWord(text, word, at + 1)) {
        const qsizetype blanksEnd = skipSpaces(text, at + word.size());
        if (blanksEnd > at + word.size() && blanksEnd < text.size() && isAsciiDigit(text[blanksEnd].unicode()))
            return true;
    }
    return false;
}

bool hasAsciiDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isAsciiDigit(c.unicode()); });
}

} // namespace MemoParser
