#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>

class QTextCursor;

// The inline spans both Markdown views draw (chat answers and cycle
// results): **bold** and *single* emphasis (drawn alike), `code` and bare
// http(s) addresses; everything else is plain text. The text comes from a
// model or a web page, so it is only ever split into runs of characters,
// never handed to an HTML parser.
namespace MarkdownSpans {

struct Span
{
    enum class Kind { plain, bold, code, link };
    Kind kind = Kind::plain;
    QString text; // for a link: its label
    QString href;
    // Drawn on top of the kind: *emphasis* and ~~strikethrough~~ of full
    // Markdown (the one-line subset never sets them).
    bool italic = false;
    bool strike = false;

    bool operator==(const Span &other) const
    {
        return kind == other.kind && text == other.text && href == other.href && italic == other.italic
               && strike == other.strike;
    }
};

// How a link is labelled: whole up to `wholeUpTo` characters, else its host
// without the first "www.", else (unparsable) its first `cutTo` characters
// and "…".
struct LinkLabelRule
{
    int wholeUpTo;
    int cutTo;
};

// One line: the leftmost match of the four patterns wins, tried in the
// order bold, emphasis, code, link at one position. No pattern crosses a
// line terminator.
QList<Span> parseLine(const QString &line, LinkLabelRule rule);

QString linkLabel(const QString &url, LinkLabelRule rule);

// The host of an address without its first "www.", or empty when the
// address does not parse or has no host.
QString hostLabel(const QString &url);

// The character formats of the four kinds; a link's format gets its
// address as the anchor.
struct Formats
{
    QTextCharFormat plain, bold, code, link;
};

// Inserts the spans at the cursor as plain runs of characters, leaving out
// the first `skip` shown characters (already written by an earlier pass).
void insertSpans(QTextCursor &cursor, const QList<Span> &spans, const Formats &formats, qsizetype skip = 0);

} // namespace MarkdownSpans
