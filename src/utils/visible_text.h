#pragma once

#include "l10n/strings.h"

#include <QList>
#include <QString>

// Text a user is asked to approve, made so that what the eye reads is what
// will run: characters that draw nothing, move what follows or turn the line
// around (controls, bidi overrides and isolates, zero-width and other
// invisible characters, unusual spaces, tabs) appear as marks; line breaks stay
// breaks and are counted; long blank runs, which could push the real command
// out of sight, shrink to one marker that says how much was left out. Text
// that draws like other text is set apart as well: a stack of accents that
// smears over the lines around it, a Cyrillic or Greek letter posing as a
// Latin one inside a word, and a character spelled out of its composed (NFC)
// form, which names another file or host than the one it looks like.
namespace VisibleText {

// Blank lines in a row shown as they are; a longer run becomes one marker line.
constexpr int kMaxBlankLines = 2;
// Spaces in a row shown as they are; a longer run becomes one marker.
constexpr int kMaxSpaces = 16;
// Combining marks in a row on one letter shown as they are (a Vietnamese
// vowel carries two); a longer run becomes one marker.
constexpr int kMaxCombiningMarks = 2;

struct Mark
{
    qsizetype start = 0;
    qsizetype length = 0;
};

struct Shown
{
    QString text;
    // Lines of the original text (line feeds + 1, a final line feed not
    // counted; 0 for no text).
    int lines = 0;
    // Characters the original holds that draw nothing or reorder the line
    // (tabs not counted): a card says so.
    int hidden = 0;
    // Text that can pass for other text, each set apart in `text`: runs of
    // combining marks shown as one marker, Cyrillic or Greek letters inside
    // a word with Latin ones (followed by a mark that names the script), and
    // pieces not in NFC form (their combining characters shown as marks).
    int stacked = 0;
    int mixedScript = 0;
    int notNormalized = 0;
    // Where `text` holds a mark or a marker rather than the original's own
    // characters, so a view can set them apart: a look-alike typed into the
    // original is never drawn as one.
    QList<Mark> marks;
};

// True for a code point that is shown as a mark instead of itself.
bool isHidden(char32_t c);

// The mark of one such character: "⟨U+202E RLO⟩"; a tab is "⇥".
QString markOf(char32_t c);

Shown show(const QString &raw, AppLocale locale);

// Whether show() would set any of `text` apart as passing for other text
// (stacked, mixedScript or notNormalized). One pass that builds nothing, for
// whole file bodies.
bool deceives(const QString &text);

} // namespace VisibleText
