#include "utils/visible_text.h"

#include <QChar>
#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace {

// Short names a reader may know from other tools; the code point is always
// there as well, so an unnamed one reads just as plainly.
const char *nameOf(char32_t c)
{
    switch (c) {
    case 0x00: return "NUL";
    case 0x07: return "BEL";
    case 0x08: return "BS";
    case 0x0B: return "VT";
    case 0x0C: return "FF";
    case 0x0D: return "CR";
    case 0x1B: return "ESC";
    case 0x7F: return "DEL";
    case 0x85: return "NEL";
    case 0xA0: return "NBSP";
    case 0xAD: return "SHY";
    case 0x034F: return "CGJ";
    case 0x061C: return "ALM";
    case 0x180E: return "MVS";
    case 0x200B: return "ZWSP";
    case 0x200C: return "ZWNJ";
    case 0x200D: return "ZWJ";
    case 0x200E: return "LRM";
    case 0x200F: return "RLM";
    case 0x2028: return "LS";
    case 0x2029: return "PS";
    case 0x202A: return "LRE";
    case 0x202B: return "RLE";
    case 0x202C: return "PDF";
    case 0x202D: return "LRO";
    case 0x202E: return "RLO";
    case 0x2060: return "WJ";
    case 0x2066: return "LRI";
    case 0x2067: return "RLI";
    case 0x2068: return "FSI";
    case 0x2069: return "PDI";
    case 0xFEFF: return "BOM";
    default: return nullptr;
    }
}

struct LineOut
{
    QString text;
    QList<VisibleText::Mark> marks;
    bool blank = true;
};

// The code point at `i`; a lone surrogate half stands for itself.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype *width)
{
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(unit, text.at(i + 1));
    }
    *width = 1;
    return unit.unicode();
}

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// What draws onto the character before it: marks, and the vowel and final
// jamo a Hangul syllable can be spelled out with. NFC composes only within
// such a cluster, so one cluster is compared at a time.
bool joinsPrevious(char32_t c)
{
    // No mark or jamo comes before U+0300: most text stops here.
    if (c < 0x300 || VisibleText::isHidden(c))
        return false;
    return isMark(c) || (c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// Hosts, paths and identifiers split into words at their dots, slashes and
// dashes. Invisible format characters stay inside: a zero-width joiner must
// not cut a Cyrillic letter off the Latin ones beside it.
bool inWord(char32_t c)
{
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Other_Format:
        return true;
    default:
        return QChar::isLetter(c) || isMark(c);
    }
}

// The scripts whose letters include look-alikes of Latin ones (а е о р с х і
// ј ѕ, ο ρ ν).
bool looksLatin(QChar::Script script)
{
    return script == QChar::Script_Cyrillic || script == QChar::Script_Greek;
}

bool isNfc(QStringView cluster, char32_t first, qsizetype firstWidth)
{
    // A character alone changes only if it has a canonical decomposition
    // (the Kelvin sign, the Angstrom sign); a Hangul syllable has one but is
    // its own composition. Most text never reaches the normaliser.
    if (cluster.size() == firstWidth
        && (first < 0x300 || (first >= 0xAC00 && first <= 0xD7A3)
            || QChar::decompositionTag(first) != QChar::Canonical))
        return true;
    // Raw data: the normaliser copies only what it changes.
    const QString view = QString::fromRawData(cluster.data(), cluster.size());
    return view.normalized(QString::NormalizationForm_C) == view;
}

// A run of spaces, a character shown as a mark, or a cluster (a character and
// what joins it) with what, if anything, makes it pass for other text.
struct Piece
{
    enum Kind { spaces, hidden, plain, stacked, mixedScript, notNormalized };
    Kind kind = plain;
    qsizetype start = 0;
    qsizetype end = 0;
    char32_t first = 0;
};

// Reads text piece by piece in one pass; each word is scanned once more for
// its scripts before its first piece is given out.
class PieceReader
{
public:
    explicit PieceReader(QStringView text)
        : _text(text)
    {
    }

    bool atEnd() const { return _at >= _text.size(); }

    Piece next()
    {
        qsizetype firstWidth = 0;
        const char32_t c = codePointAt(_text, _at, &firstWidth);
        Piece p{Piece::plain, _at, _at + firstWidth, c};
        if (c == U' ') {
            p.kind = Piece::spaces;
            while (p.end < _text.size() && _text.at(p.end) == QLatin1Char(' '))
                ++p.end;
        } else if (VisibleText::isHidden(c)) {
            p.kind = Piece::hidden;
        } else if (c != U'\n') {
            if (p.start >= _wordEnd && inWord(c))
                readWord(p.start);
            int run = isMark(c) ? 1 : 0;
            int longest = run;
            qsizetype width = 0;
            while (p.end < _text.size()) {
                const char32_t next = codePointAt(_text, p.end, &width);
                if (!joinsPrevious(next))
                    break;
                run = isMark(next) ? run + 1 : 0;
                longest = std::max(longest, run);
                p.end += width;
            }
            // A stack is never handed to the normaliser: its reordering of
            // a long run of marks can take time quadratic in the run.
            if (longest > VisibleText::kMaxCombiningMarks)
                p.kind = Piece::stacked;
            else if (_wordMixed && p.start < _wordEnd && QChar::isLetter(c) && looksLatin(QChar::script(c)))
                p.kind = Piece::mixedScript;
            else if (!isNfc(_text.sliced(p.start, p.end - p.start), c, firstWidth))
                p.kind = Piece::notNormalized;
        }
        _at = p.end;
        return p;
    }

private:
    void readWord(qsizetype from)
    {
        bool latin = false;
        bool lookalike = false;
        qsizetype i = from;
        qsizetype width = 0;
        for (; i < _text.size(); i += width) {
            const char32_t c = codePointAt(_text, i, &width);
            if (!inWord(c))
                break;
            if (c < 0x80) {
                latin = latin || c > U'9';
            } else if (QChar::isLetter(c)) {
                const QChar::Script script = QChar::script(c);
                latin = latin || script == QChar::Script_Latin;
                lookalike = lookalike || looksLatin(script);
            }
        }
        _wordEnd = i;
        _wordMixed = latin && lookalike;
    }

    QStringView _text;
    qsizetype _at = 0;
    qsizetype _wordEnd = 0;
    bool _wordMixed = false;
};

QString codeOf(char32_t c)
{
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

namespace VisibleText {

bool isHidden(char32_t c)
{
    if (c == U'\n' || (c >= U' ' && c < 0x7F))
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Lone surrogate halves draw as nothing or as a box, depending on the font.
    if (c >= 0xD800 && c <= 0xDFFF)
        return true;
    switch (c) {
    // Letters and marks that draw as blank: Hangul fillers, the braille
    // blank, the combining grapheme joiner.
    case 0x034F:
    case 0x115F:
    case 0x1160:
    case 0x2800:
    case 0x3164:
    case 0xFFA0:
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    // Bidi embeddings, overrides, isolates and marks, zero-width characters,
    // the byte-order mark, tag characters, the soft hyphen.
    case QChar::Other_Format:
    // A space that is not U+0020 looks like one but splits no shell word.
    case QChar::Separator_Space:
    // A text view breaks the line there; a shell does not.
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString markOf(char32_t c)
{
    if (c == U'\t')
        return QStringLiteral("⇥");
    const char *name = nameOf(c);
    QString mark = QStringLiteral("⟨") + codeOf(c);
    if (name)
        mark += QLatin1Char(' ') + QString::fromLatin1(name);
    return mark + QStringLiteral("⟩");
}

Shown show(const QString &raw, AppLocale locale)
{
    Shown out;
    if (raw.isEmpty())
        return out;
    const S s{locale};
    const QStringList lines = raw.split(QLatin1Char('\n'));
    // A line feed at the very end closes the last line; it starts none, as a
    // file of two lines ending in a newline holds two lines.
    out.lines = int(lines.size()) - (raw.endsWith(QLatin1Char('\n')) ? 1 : 0);

    QList<LineOut> shown;
    shown.reserve(lines.size());
    for (const QString &line : lines) {
        LineOut o;
        qsizetype spaces = 0;
        auto addMark = [&o](const QString &mark) {
            o.marks.append(Mark{o.text.size(), mark.size()});
            o.text += mark;
        };
        auto flushSpaces = [&] {
            if (spaces > kMaxSpaces)
                addMark(s.tx("VisibleText", "⟨%1 spaces⟩").arg(spaces));
            else
                o.text += QString(spaces, QLatin1Char(' '));
            spaces = 0;
        };
        // A character that passes for another is drawn, with its mark right
        // after it; both are one marked span so the character stands apart
        // too.
        auto addSetApart = [&o](QStringView drawn, const QString &mark) {
            o.marks.append(Mark{o.text.size(), drawn.size() + mark.size()});
            o.text += drawn;
            o.text += mark;
        };
        PieceReader reader(line);
        while (!reader.atEnd()) {
            const Piece p = reader.next();
            if (p.kind == Piece::spaces) {
                spaces += p.end - p.start;
                continue;
            }
            flushSpaces();
            o.blank = false;
            const QStringView piece = QStringView(line).sliced(p.start, p.end - p.start);
            switch (p.kind) {
            case Piece::spaces:
            case Piece::plain:
                o.text += piece;
                break;
            case Piece::hidden:
                addMark(markOf(p.first));
                if (p.first != U'\t')
                    ++out.hidden;
                break;
            case Piece::stacked:
                // What is not part of a stack draws as it is; a stack never
                // draws.
                for (qsizetype i = 0, width = 0; i < piece.size();) {
                    if (!isMark(codePointAt(piece, i, &width))) {
                        o.text += piece.sliced(i, width);
                        i += width;
                        continue;
                    }
                    const qsizetype from = i;
                    int run = 0;
                    for (; i < piece.size() && isMark(codePointAt(piece, i, &width)); i += width)
                        ++run;
                    if (run > kMaxCombiningMarks) {
                        addMark(s.tx("VisibleText", "⟨%1 combining marks⟩").arg(run));
                        ++out.stacked;
                    } else {
                        o.text += piece.sliced(from, i - from);
                    }
                }
                break;
            case Piece::mixedScript:
                addSetApart(piece, (QChar::script(p.first) == QChar::Script_Cyrillic
                                        ? s.tx("VisibleText", "⟨%1 Cyrillic⟩")
                                        : s.tx("VisibleText", "⟨%1 Greek⟩"))
                                       .arg(codeOf(p.first)));
                ++out.mixedScript;
                break;
            case Piece::notNormalized: {
                const qsizetype firstWidth = QChar::requiresSurrogates(p.first) ? 2 : 1;
                // A character that is not in its usual form on its own (the
                // Kelvin sign for K) has nothing joined to it to show instead.
                if (firstWidth == piece.size()) {
                    addSetApart(piece, markOf(p.first));
                } else {
                    o.text += piece.first(firstWidth);
                    for (qsizetype i = firstWidth, width = 0; i < piece.size(); i += width)
                        addMark(markOf(codePointAt(piece, i, &width)));
                }
                ++out.notNormalized;
                break;
            }
            }
        }
        flushSpaces();
        shown.append(std::move(o));
    }

    auto append = [&out](const LineOut &line) {
        for (const Mark &m : line.marks)
            out.marks.append(Mark{out.text.size() + m.start, m.length});
        out.text += line.text;
    };
    bool first = true;
    auto newline = [&] {
        if (!first)
            out.text += QLatin1Char('\n');
        first = false;
    };
    for (qsizetype i = 0; i < shown.size();) {
        if (!shown.at(i).blank) {
            newline();
            append(shown.at(i));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < shown.size() && shown.at(end).blank)
            ++end;
        const qsizetype run = end - i;
        if (run > kMaxBlankLines) {
            newline();
            const QString marker = s.tx("VisibleText", "⋯ %1 blank lines ⋯").arg(run);
            out.marks.append(Mark{out.text.size(), marker.size()});
            out.text += marker;
        } else {
            for (qsizetype k = i; k < end; ++k) {
                newline();
                append(shown.at(k));
            }
        }
        i = end;
    }
    return out;
}

bool deceives(const QString &text)
{
    PieceReader reader(text);
    while (!reader.atEnd()) {
        switch (reader.next().kind) {
        case Piece::stacked:
        case Piece::mixedScript:
        case Piece::notNormalized:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace VisibleText
