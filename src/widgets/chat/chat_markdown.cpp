#include "widgets/chat/chat_markdown.h"

#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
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

void writeLines(QTextDocument &doc, const QStringList &lines, int fromLine, bool markdown, const Style &style)
{
    // Runs carry only what differs from the document's default font.
    QTextCharFormat base;
    base.setForeground(style.text);
    QTextBlockFormat block;
    if (style.lineHeightPercent > 0)
        block.setLineHeight(style.lineHeightPercent, QTextBlockFormat::ProportionalHeight);

    QTextCursor cursor(&doc);
    // One edit: the document lays the changed lines out once at the end,
    // not after every run.
    cursor.beginEditBlock();
    fromLine = std::clamp(fromLine, 0, doc.isEmpty() ? 0 : doc.blockCount());
    if (fromLine == 0) {
        cursor.endEditBlock();
        doc.clear();
        cursor = QTextCursor(&doc);
        cursor.beginEditBlock();
        cursor.setBlockFormat(block);
    } else {
        // From the end of the last kept line (its break included) to the end.
        const QTextBlock kept = doc.findBlockByNumber(fromLine - 1);
        cursor.setPosition(kept.position() + kept.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    QTextCharFormat bold = base;
    bold.setFontWeight(700);
    QTextCharFormat code = base;
    code.setFontFixedPitch(true);
    code.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
    code.setProperty(QTextFormat::FontPixelSize, std::max(8, style.font.pixelSize() - 1));
    code.setBackground(style.codeBackground);
    QTextCharFormat link = base;
    link.setProperty(QTextFormat::FontPixelSize, std::max(8, style.font.pixelSize() - 1));
    link.setForeground(style.link);
    link.setFontUnderline(true);
    const MarkdownSpans::Formats formats{base, bold, code, link};

    for (int i = fromLine; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, base);
        if (!markdown) {
            cursor.insertText(lines.at(i), base);
            continue;
        }
        MarkdownSpans::insertSpans(cursor, parseLine(lines.at(i)), formats);
    }
    cursor.endEditBlock();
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
