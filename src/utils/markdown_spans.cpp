/*
 * Splits one line of Markdown into styled runs and writes such runs into a text document.
 * parseLine walks the matches of one shared pattern, keeping the text between them as plain spans
 * and labelling addresses through linkLabel, which turns to hostLabel for long ones. insertSpans
 * takes spans from any source, so it also honours the italic and strike flags that parseLine
 * leaves unset.
 */
#include "utils/markdown_spans.h"

#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QUrl>

namespace {

// "." of these patterns stops at any line terminator, as it does where the
// patterns come from; PCRE2's stops only at "\n".
#define ZARVO_INNER "[^\\n\\r\\x{2028}\\x{2029}]+?"

// The group numbers are a contract with parseLine: 1 bold, 2 emphasis, 3 code, 4 address. Double
// asterisks must stay ahead of the single one, as alternatives are tried in order.
const QRegularExpression &inlinePattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\*\\*(" ZARVO_INNER ")\\*\\*|\\*(" ZARVO_INNER ")\\*|`(" ZARVO_INNER
                       ")`|(https?://[^\\s\\x{FEFF}\\])>,]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
#undef ZARVO_INNER

} // namespace

namespace MarkdownSpans {

QList<Span> parseLine(const QString &line, LinkLabelRule rule)
{
    QList<Span> spans;
    qsizetype pos = 0;
    // Reads pos as the end of the previous match, so it must run before pos moves on. For "a **b**
    // c" it adds "a " up to 2, then " c" from 7.
    auto plain = [&](qsizetype end) {
        if (end > pos)
            spans.append({Span::Kind::plain, line.mid(pos, end - pos), {}});
    };
    QRegularExpressionMatchIterator it = inlinePattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(m.capturedStart());
        pos = m.capturedEnd();
        // Every group needs at least one character, so a length above zero tells which alternative
        // matched.
        if (m.capturedLength(1) > 0)
            spans.append({Span::Kind::bold, m.captured(1), {}});
        else if (m.capturedLength(2) > 0)
            spans.append({Span::Kind::bold, m.captured(2), {}});
        else if (m.capturedLength(3) > 0)
            spans.append({Span::Kind::code, m.captured(3), {}});
        else
            spans.append({Span::Kind::link, linkLabel(m.captured(4), rule), m.captured(4)});
    }
    plain(line.size());
    return spans;
}

QString hostLabel(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    QString host = parsed.host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0)
        host.remove(www, 4);
    return host;
}

QString linkLabel(const QString &url, LinkLabelRule rule)
{
    if (url.size() <= rule.wholeUpTo)
        return url;
    const QString host = hostLabel(url);
    if (!host.isEmpty())
        return host;
    return leftWhole(url, rule.cutTo) + QChar(0x2026);
}

void insertSpans(QTextCursor &cursor, const QList<Span> &spans, const Formats &formats, qsizetype skip)
{
    qsizetype at = 0;
    for (const Span &span : spans) {
        const qsizetype n = span.text.size();
        if (at + n <= skip) {
            at += n;
            continue;
        }
        // Skip counts label characters, not those of the address. With "abc", "defg" and skip 5,
        // the first span is passed over and the second starts at offset 2, giving "fg".
        const QString text = skip > at ? span.text.mid(skip - at) : span.text;
        at += n;
        QTextCharFormat f;
        switch (span.kind) {
        case Span::Kind::plain:
            f = formats.plain;
            break;
        case Span::Kind::bold:
            f = formats.bold;
            break;
        case Span::Kind::code:
            f = formats.code;
            break;
        case Span::Kind::link:
            f = formats.link;
            f.setAnchor(true);
            f.setAnchorHref(span.href);
            break;
        }
        if (span.italic)
            f.setFontItalic(true);
        if (span.strike)
            f.setFontStrikeOut(true);
        cursor.insertText(text, f);
    }
}

} // namespace MarkdownSpans
