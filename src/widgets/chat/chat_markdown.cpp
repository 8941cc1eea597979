#include "widgets/chat/chat_markdown.h"

#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QSet>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>

namespace {
constexpr int kLinkWhole = 60;
constexpr int kLinkCut = 50;
constexpr int kSourceWhole = 40;

constexpr MarkdownSpans::LinkLabelRule kLinkRule{kLinkWhole, kLinkCut};

} // namespace

namespace ChatMarkdown {

Split splitSources(const QString &text)
{
    static const QRegularExpression tailStart(QStringLiteral("\\nSources?:"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = tailStart.match(text);
    if (!m.hasMatch())
        return {text, std::nullopt};
    QString body = text.left(m.capturedStart());
    qsizetype end = body.size();
    while (end > 0 && body.at(end - 1).isSpace())
        --end;
    body.truncate(end);
    return {body, text.mid(m.capturedStart()).trimmed()};
}

QList<Span> parseLine(const QString &line)
{
    return MarkdownSpans::parseLine(line, kLinkRule);
}

namespace {
struct Formats
{
    MarkdownSpans::Formats spans;
    QTextBlockFormat block;
};

Formats formats(const Style &style)
{
    Formats f;
    QTextCharFormat &base = f.spans.plain;
    // Runs carry only what differs from the document's default font.
    base.setForeground(style.text);
    if (style.lineHeightPercent > 0)
        f.block.setLineHeight(style.lineHeightPercent, QTextBlockFormat::ProportionalHeight);
    f.spans.bold = base;
    f.spans.bold.setFontWeight(700);
    f.spans.code = base;
    f.spans.code.setFontFixedPitch(true);
    f.spans.code.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
    f.spans.code.setProperty(QTextFormat::FontPixelSize, std::max(8, style.font.pixelSize() - 1));
    f.spans.code.setBackground(style.codeBackground);
    f.spans.link = base;
    f.spans.link.setProperty(QTextFormat::FontPixelSize, std::max(8, style.font.pixelSize() - 1));
    f.spans.link.setForeground(style.link);
    f.spans.link.setFontUnderline(true);
    return f;
}

// Whether two parses of a line show the same first `chars` characters in
// the same runs.
bool sameShown(const QList<Span> &a, const QList<Span> &b, qsizetype chars)
{
    qsizetype at = 0;
    for (qsizetype i = 0; at < chars; ++i) {
        if (i >= a.size() || i >= b.size())
            return false;
        const Span &x = a.at(i);
        const Span &y = b.at(i);
        if (x.kind != y.kind || x.href != y.href)
            return false;
        const qsizetype rest = chars - at;
        if (x.text.size() >= rest && y.text.size() >= rest)
            return QStringView(x.text).left(rest) == QStringView(y.text).left(rest);
        if (x.text != y.text)
            return false;
        at += x.text.size();
    }
    return true;
}

void startDocument(QTextDocument &doc, QTextCursor &cursor, const Formats &f)
{
    doc.clear();
    cursor = QTextCursor(&doc);
    cursor.beginEditBlock();
    cursor.setBlockFormat(f.block);
}
} // namespace

void writeLines(QTextDocument &doc, const QStringList &lines, int fromLine, bool markdown, const Style &style)
{
    const Formats f = formats(style);
    QTextCursor cursor(&doc);
    // One edit: the document lays the changed lines out once at the end,
    // not after every run.
    cursor.beginEditBlock();
    fromLine = std::clamp(fromLine, 0, doc.isEmpty() ? 0 : doc.blockCount());
    if (fromLine == 0) {
        cursor.endEditBlock();
        startDocument(doc, cursor, f);
    } else {
        // From the end of the last kept line (its break included) to the end.
        const QTextBlock kept = doc.findBlockByNumber(fromLine - 1);
        cursor.setPosition(kept.position() + kept.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (int i = fromLine; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(f.block, f.spans.plain);
        if (markdown)
            MarkdownSpans::insertSpans(cursor, parseLine(lines.at(i)), f.spans);
        else
            cursor.insertText(lines.at(i), f.spans.plain);
    }
    cursor.endEditBlock();
}

int writeTyped(QTextDocument &doc, Typed &typed, const QStringList &lines, const Style &style, bool closeLines)
{
    const Formats f = formats(style);
    const int before = int(typed.lines.size());
    int same = 0;
    const int common = int(std::min(before, int(lines.size())));
    while (same < common && typed.lines.at(same) == lines.at(same))
        ++same;
    if (same == before && same == lines.size())
        return doc.blockCount();

    QTextCursor cursor(&doc);
    QList<Span> grown; // the last line's runs, when it grew over closed blocks
    qsizetype kept = 0;
    // A first write, a changed first line or lines taken away: written whole.
    bool whole = before == 0 || doc.isEmpty() || same >= lines.size();
    if (!whole && same == before - 1 && typed.closedChars > 0) {
        grown = parseLine(lines.at(same));
        if (sameShown(typed.lastSpans, grown, typed.closedChars))
            kept = typed.closedChars;
    }
    if (!whole && kept == 0 && same < before && typed.firstBlock.at(same) == 0)
        whole = true;
    if (whole) {
        same = 0;
        typed = {};
        startDocument(doc, cursor, f);
    } else {
        cursor.beginEditBlock();
        if (kept > 0) {
            // The closed blocks stay as laid out; the open one is written anew.
            cursor.setPosition(doc.findBlockByNumber(typed.openBlock).position());
        } else if (same < before) {
            // From the break before the first changed line.
            cursor.setPosition(doc.findBlockByNumber(typed.firstBlock.at(same)).position() - 1);
        } else {
            cursor.movePosition(QTextCursor::End);
        }
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const int written = cursor.block().blockNumber() + (kept == 0 && same > 0 ? 1 : 0);
    typed.lines = lines;
    typed.firstBlock.resize(kept > 0 ? same + 1 : same);
    // Closed blocks count only while their line is the last.
    if (kept == 0 || same != lines.size() - 1)
        typed.closedChars = 0;
    for (int i = same; i < lines.size(); ++i) {
        const bool growing = i == same && kept > 0;
        if (!growing && i > 0)
            cursor.insertBlock(f.block, f.spans.plain);
        if (!growing) {
            typed.firstBlock.append(cursor.block().blockNumber());
            typed.openBlock = typed.firstBlock.last();
        }
        QList<Span> spans = growing ? std::move(grown) : parseLine(lines.at(i));
        MarkdownSpans::insertSpans(cursor, spans, f.spans, growing ? kept : 0);
        if (i == lines.size() - 1)
            typed.lastSpans = std::move(spans);
    }
    cursor.endEditBlock();
    if (!closeLines)
        return written;
    // Lines that wrapped are done: all but the last few lines of the open
    // block move into a block of their own, cut where the line wrapped, so
    // the text reads and wraps the same while the next step lays out only
    // the rest.
    const QTextBlock open = doc.lastBlock();
    doc.documentLayout()->blockBoundingRect(open);
    const QTextLayout *layout = open.layout();
    if (!layout || layout->lineCount() < kCloseAtLines)
        return written;
    const int cut = layout->lineAt(layout->lineCount() - kOpenLines).textStart();
    if (cut <= 0)
        return written;
    cursor.setPosition(open.position() + cut);
    cursor.insertBlock(f.block, f.spans.plain);
    typed.closedChars += cut;
    typed.openBlock = cursor.block().blockNumber();
    return written;
}

QString linkLabel(const QString &url)
{
    return MarkdownSpans::linkLabel(url, kLinkRule);
}

QList<Source> sourceChips(const QString &tail)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s\\x{FEFF}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // \w here is ASCII, as in the pattern's origin.
    static const QRegularExpression namedPattern(
        QStringLiteral("([\\w.-]+\\.\\w{2,}):[\\s\\x{00A0}\\x{3000}\\x{FEFF}]*https?://"));
    QList<Source> chips;
    QSet<QString> seen;
    const QStringList lines = tail.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.trimmed().toLower().startsWith(QLatin1String("source")))
            continue;
        const QRegularExpressionMatch u = urlPattern.match(line);
        if (!u.hasMatch())
            continue;
        const QString url = u.captured();
        QString label;
        const QRegularExpressionMatch named = namedPattern.match(line);
        if (named.hasMatch()) {
            label = named.captured(1);
        } else {
            label = MarkdownSpans::hostLabel(url);
            if (label.isEmpty())
                label = url.size() <= kSourceWhole ? url : leftWhole(url, kSourceWhole) + QLatin1String("...");
        }
        if (seen.contains(label))
            continue;
        seen.insert(label);
        chips.append({label, url});
    }
    return chips;
}

} // namespace ChatMarkdown
