#include "widgets/memo/plain_line_measure.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr char16_t kLatinEnd = 0x250;
} // namespace

bool PlainLineMeasure::isPlain(char16_t c)
{
    // Left out on purpose: controls and tabs, the soft hyphen, combining
    // marks, zero-width and direction marks, line and paragraph
    // separators, and everything outside the ranges below (Arabic, Indic,
    // Thai, emoji and other surrogates, Hangul jamo that compose).
    if (c >= 0x20 && c < 0x7F)
        return true;
    if (c >= 0xA0 && c < kLatinEnd)
        return c != 0xAD;
    if (c >= 0x2010 && c <= 0x2027)
        return true;
    if (c >= 0x2030 && c <= 0x205E)
        return true;
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xFF01 && c <= 0xFF5E);
}

void PlainLineMeasure::setFace(const QFont &font, const QTextOption &option)
{
    if (_faceSet && font == _font && option.flags() == _option.flags()
        && option.useDesignMetrics() == _option.useDesignMetrics())
        return;
    _faceSet = true;
    _font = font;
    _option = option;
    _empty.reset();
    _latin.assign(kLatinEnd, Glyph{});
    _latinRead.assign(kLatinEnd, false);
    _others.clear();
}

PlainLineMeasure::Glyph PlainLineMeasure::read(QStringView text) const
{
    // The text alone on a line laid out as the page's lines are, trailing
    // spaces counted in its advance.
    QTextLayout layout(text.toString(), _font);
    QTextOption option = _option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    option.setTabs({});
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(qreal(0x01000000));
    layout.endLayout();
    return Glyph{line.naturalTextWidth(), line.ascent(), line.descent(), line.leading()};
}

const PlainLineMeasure::Glyph &PlainLineMeasure::glyph(char16_t c)
{
    if (c < kLatinEnd) {
        if (!_latinRead[c]) {
            _latin[c] = read(QStringView(&c, 1));
            _latinRead[c] = true;
        }
        return _latin[c];
    }
    auto it = _others.constFind(c);
    if (it == _others.constEnd())
        it = _others.insert(c, read(QStringView(&c, 1)));
    return *it;
}

std::optional<qreal> PlainLineMeasure::oneLineHeight(QStringView text, qreal width)
{
    if (!_faceSet)
        return std::nullopt;
    if (text.isEmpty()) {
        if (!_empty)
            _empty = read(QStringView());
        return std::ceil(_empty->ascent + _empty->descent + _empty->leading);
    }
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isPlain(c))
            return std::nullopt;
        const Glyph &g = glyph(c);
        advance += g.advance;
        ascent = std::max(ascent, g.ascent);
        descent = std::max(descent, g.descent);
        leading = std::max(leading, g.leading);
    }
    // Half a pixel a character and two more to spare: kerning may widen a
    // pair a little; a line anywhere near the width is shaped instead.
    if (width >= 0 && advance + qreal(text.size()) / 2 + 2 > width)
        return std::nullopt;
    return std::ceil(ascent + descent + leading);
}
