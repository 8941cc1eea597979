#pragma once

#include "utils/markdown_spans.h"

#include <QList>
#include <QString>

// What models write: CommonMark with GitHub tables and strikethrough, read
// by md4c (the parser Qt itself uses) into blocks the chat and the cycle
// results draw with their own formats. The text comes from a model or a web
// page: raw HTML stays the characters it is, and only http(s) and mailto
// links become links.
namespace MarkdownBlocks {

using Span = MarkdownSpans::Span;

struct Cell
{
    QList<Span> spans;
};

struct Block
{
    enum class Kind { paragraph, heading, listItem, code, table, rule };
    Kind kind = Kind::paragraph;
    // Heading: 1..6. List item: its depth, 1 for the outermost list.
    int level = 0;
    // How deep in block quotes the block stands (0: not quoted).
    int quoteDepth = 0;
    // List item: "•", "◦", "▪" or the item's number and its delimiter ("3.").
    QString marker;
    // A list item's later paragraph: drawn under the item, without a marker.
    bool continuation = false;
    // Paragraph, heading, list item: the inline runs.
    QList<Span> spans;
    // Code block: its info string's first word and its text (no final newline).
    QString language;
    QString code;
    // Table: the first row is the header; alignment per column (-1 left,
    // 0 centre, 1 right).
    QList<QList<Cell>> rows;
    QList<int> alignment;

    bool operator==(const Block &other) const;
};

// Links whose text is their own address (bare and autolinks) are labelled
// by `rule`, as the one-line subset labels them.
QList<Block> parse(const QString &text, MarkdownSpans::LinkLabelRule rule);

// The plain text of the spans.
QString plainText(const QList<Span> &spans);

// The text a reader sees, for places that show no formatting (a desktop
// notice): one line per block, headings and emphasis as their words, list
// items with their markers, table rows with their cells between " · ",
// links as their labels; no markup characters are left.
QString toPlainText(const QString &markdown);

} // namespace MarkdownBlocks
