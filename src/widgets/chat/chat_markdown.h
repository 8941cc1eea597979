#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The small Markdown subset of assistant answers, the sources tail under an
// answer and the labels of links. The message text comes from a model or a
// web page: every piece of it is escaped before it reaches rich text, so
// markup in a message always shows as the characters it is.
namespace ChatMarkdown {

struct Split
{
    QString body;
    std::optional<QString> tail; // from "\nSource:" / "\nSources:" on, trimmed
};
Split splitSources(const QString &text);

struct Colors
{
    QColor text;
    QColor link;
    QColor codeBackground;
};
// The body as rich text: bold for **a** and *a*, code for `a`, links for
// bare http(s) addresses; everything else plain and escaped.
QString toHtml(const QString &body, const Colors &colors);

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
