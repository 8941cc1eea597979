#pragma once

#include "utils/markdown_spans.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

// The small Markdown subset of assistant answers, the sources tail under an
// answer and the labels of links. The message text comes from a model or a
// web page: it is never handed to an HTML parser. Documents are written run
// by run as plain text with character formats, so markup in a message always
// shows as the characters it is.
namespace ChatMarkdown {

struct Split
{
    QString body;
    std::optional<QString> tail; // from "\nSource:" / "\nSources:" on, trimmed
};
Split splitSources(const QString &text);

using Span = MarkdownSpans::Span;
// One line of a body: bold for **a** and *a*, code for `a`, links for bare
// http(s) addresses, the rest plain. No pattern crosses a line break, so a
// body is parsed line by line.
QList<Span> parseLine(const QString &line);

struct Style
{
    QFont font;
    QColor text;
    QColor link;
    QColor codeBackground;
    int lineHeightPercent = 0;
};
// Replaces the document's lines from `fromLine` on with `lines` from that
// index (markdown or plain); the lines before stay as laid out.
void writeLines(QTextDocument &doc, const QStringList &lines, int fromLine, bool markdown, const Style &style);

// What a document written for a reply being typed out holds, so that each
// step writes and lays out only what changed.
struct Typed
{
    QStringList lines;
    QList<int> firstBlock; // the block each line starts in
    QList<Span> lastSpans; // the last line's runs as written
    qsizetype closedChars = 0; // the last line's shown characters in closed blocks
    int openBlock = 0; // the block the last line goes on in
};
// A line wrapped this often closes its wrapped lines off, keeping the last
// kOpenLines open.
constexpr int kCloseAtLines = 4;
constexpr int kOpenLines = 2;
// Writes `lines` (Markdown) over what `typed` says the document holds:
// unchanged lines stay; a last line that grew is written on from its closed
// blocks when their runs did not change. With `closeLines` set (the
// document's width set), the last line's wrapped lines are closed off into
// blocks that end where they wrapped: the text shows the same, but reads
// with breaks there, so a finished reply is written whole.
// Gives the first block written (the block count when nothing changed).
int writeTyped(QTextDocument &doc, Typed &typed, const QStringList &lines, const Style &style, bool closeLines);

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
