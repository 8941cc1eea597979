#pragma once

#include <QFont>
#include <QHash>
#include <QStringView>
#include <QTextOption>

#include <optional>
#include <vector>

// The height of a plain line of the page without shaping it, where that is
// certain to be what shaping would give.
//
// Shaping is most of what measuring a long page costs. A line of
// characters that neither join nor reorder nor combine (Latin, Hangul
// syllables, CJK ideographs, digits, common punctuation) takes each
// character from one font, the same wherever it stands, and a line's
// ascent, descent and leading are each the largest of its fonts'. So the
// line's height is known from what each of its characters measures alone,
// read once per character; and while the characters' own advances add up
// to well under the width, the line does not wrap. Any other line is
// shaped, as before.
class PlainLineMeasure
{
public:
    // The face and text option lines are laid out with; what was read
    // under another is forgotten.
    void setFace(const QFont &font, const QTextOption &option);

    // The line's height before its block's line height applies (its
    // ascent, descent and leading, rounded up as a laid-out line's), when
    // the line is plain and fits on one line of the width (width < 0: no
    // wrap); nothing otherwise.
    std::optional<qreal> oneLineHeight(QStringView text, qreal width);

    // Whether a character is one of those above.
    static bool isPlain(char16_t c);

private:
    struct Glyph
    {
        qreal advance = 0;
        qreal ascent = 0;
        qreal descent = 0;
        qreal leading = 0;
    };
    const Glyph &glyph(char16_t c);
    Glyph read(QStringView text) const;

    QFont _font;
    QTextOption _option;
    bool _faceSet = false;
    std::optional<Glyph> _empty;
    // Latin from a table, the rest (Hangul, CJK, punctuation) by a hash:
    // a page uses a few hundred of them at most.
    std::vector<Glyph> _latin;
    std::vector<bool> _latinRead;
    QHash<char16_t, Glyph> _others;
};
