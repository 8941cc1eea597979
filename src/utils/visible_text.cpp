#include "utils/visible_text.h"

#include <QChar>
#include <QStringList>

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

} // namespace

namespace VisibleText {

bool isHidden(char32_t c)
{
    if (c == U'\n' || c == U' ')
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
    const QString code = QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    const char *name = nameOf(c);
    QString mark = QStringLiteral("⟨") + code;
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
    out.lines = int(lines.size());

    QList<LineOut> shown;
    shown.reserve(lines.size());
    for (const QString &line : lines) {
        LineOut o;
        qsizetype spaces = 0;
        auto flushSpaces = [&] {
            if (spaces > kMaxSpaces) {
                const QString marker = s.tx("VisibleText", "⟨%1 spaces⟩").arg(spaces);
                o.marks.append(Mark{o.text.size(), marker.size()});
                o.text += marker;
            } else {
                o.text += QString(spaces, QLatin1Char(' '));
            }
            spaces = 0;
        };
        for (qsizetype i = 0; i < line.size();) {
            const QChar unit = line.at(i);
            qsizetype width = 1;
            char32_t c = unit.unicode();
            if (unit.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(unit, line.at(i + 1));
                width = 2;
            }
            if (c == U' ') {
                ++spaces;
                i += width;
                continue;
            }
            flushSpaces();
            o.blank = false;
            if (isHidden(c)) {
                const QString mark = markOf(c);
                o.marks.append(Mark{o.text.size(), mark.size()});
                o.text += mark;
                if (c != U'\t')
                    ++out.hidden;
            } else {
                o.text += line.mid(i, width);
            }
            i += width;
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

} // namespace VisibleText
