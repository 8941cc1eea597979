#pragma once

#include "utils/markdown_blocks.h"
#include "utils/markdown_spans.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

// Assistant answers as Markdown (CommonMark with tables, read by md4c), the
// sources tail under an answer and the labels of links. The message text
// comes from a model or a web page: it is never handed to an HTML parser.
// Documents are written run by run as plain text with character formats, so
// markup in a message always shows as the characters it is.
namespace ChatMarkdown {

struct Split
{
    QString body;
    std::optional<QString> tail; // from "\nSource:" / "\nSources:" on, trimmed
};
Split splitSources(const QString &text);

struct Style
{
    QFont font;
    QColor text;
    QColor link;
    QColor codeBackground;
    int lineHeightPercent = 0;
    // Bold runs, headings and code in their own colour (unset: the text's).
    QColor strong;
    // List markers in their own colour, bold (unset: the text's).
    QColor marker;
    // How long links are labelled.
    MarkdownSpans::LinkLabelRule linkRule{60, 50};
};
// Writes `lines` as plain text (the user's own messages).
void writePlain(QTextDocument &doc, const QStringList &lines, const Style &style);

// Writes a whole answer as Markdown: headings, emphasis, lists, block
// quotes, fenced and inline code in the monospace face, links, tables, rules.
// The chat's answers and the cycle results are both drawn by it.
void writeMarkdown(QTextDocument &doc, const QString &body, const Style &style);
// The same from blocks already parsed (with the style's link rule).
void writeBlocks(QTextDocument &doc, const QList<MarkdownBlocks::Block> &blocks, const Style &style);

// A long answer is laid out in parts: its first part when its width is set,
// the part in view when it is painted (Qt lays a document out from its top,
// as far as a paint or a hit test reaches), the rest in slices while the loop
// is idle. Until the whole is laid out its height is an estimate.
constexpr int kLazyLayoutChars = 6000;
// Sets the width of a document written without one and lays out its first
// part only; gives the estimated height of the whole. `nextBlock` starts the
// slices.
qreal startLazyLayout(QTextDocument &doc, qreal width, int &nextBlock);
// Lays out on from `nextBlock` for about `budgetMs` (at least one step);
// true when the whole document is laid out, its size exact.
bool layOutSlice(QTextDocument &doc, int &nextBlock, int budgetMs);

// The last blocks of an answer, at least `minChars` of their text, written
// alone into `doc`: what a view at the answer's end shows while the whole is
// not laid out yet. Laid out alone they look as they do in the whole, line
// for line (only where the first of them starts differs).
void writeMarkdownTail(QTextDocument &doc, const QList<MarkdownBlocks::Block> &blocks, const Style &style,
                       int minChars);
// How much text such a tail takes to fill `needed` px of a view with some
// room to spare, by the characters per pixel of the whole's estimate.
int tailChars(const QTextDocument &whole, qreal estimatedHeight, qreal needed);

// What a document written for a reply being typed out holds, so that each
// step writes and lays out only the blocks that changed (as a reply grows,
// only its last block or two).
struct Typed
{
    QList<MarkdownBlocks::Block> blocks;
    QList<int> firstBlock; // the document block each Markdown block starts in
};
// Writes `body` (Markdown) over what `typed` says the document holds:
// unchanged leading blocks stay as laid out. Gives the first document block
// written (the block count when nothing changed). The document ends the same
// as writeMarkdown(body) would leave it.
int writeTyped(QTextDocument &doc, Typed &typed, const QString &body, const Style &style);

// The fenced code blocks of a document written by writeMarkdown/writeTyped:
// each block's first and last document block and its text, for the copy
// buttons drawn over them.
struct CodeBlock
{
    int firstBlock = 0;
    int lastBlock = 0;
    QString code;
};
QList<CodeBlock> codeBlocks(const QTextDocument &doc);

// The text of a link: the address up to 60 characters, else its host without
// the first "www.", else (unparsable) its first 50 characters and "…".
QString linkLabel(const QString &url);

struct Source
{
    QString label;
    QString url;
};
// One chip per distinct label, the first address of a label winning.
QList<Source> sourceChips(const QString &tail);

} // namespace ChatMarkdown
