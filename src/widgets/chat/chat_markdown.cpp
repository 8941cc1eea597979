#include "widgets/chat/chat_markdown.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {
constexpr int kLinkWhole = 60;
constexpr int kLinkCut = 50;
constexpr int kSourceWhole = 40;

// "." of the answer's patterns stops at any line terminator, as it does
// where those patterns come from; PCRE2's stops only at "\n".
#define ZARVO_INNER "[^\\n\\r\\x{2028}\\x{2029}]+?"

const QRegularExpression &markdownPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\*\\*(" ZARVO_INNER ")\\*\\*|\\*(" ZARVO_INNER ")\\*|`(" ZARVO_INNER
                       ")`|(https?://[^\\s\\x{FEFF}\\])>,]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
#undef ZARVO_INNER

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

QString cutAt(const QString &text, int n)
{
    if (n < text.size() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}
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
    QList<Span> spans;
    qsizetype pos = 0;
    auto plain = [&](qsizetype end) {
        if (end > pos)
            spans.append({Span::Kind::plain, line.mid(pos, end - pos), {}});
    };
    QRegularExpressionMatchIterator it = markdownPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(m.capturedStart());
        pos = m.capturedEnd();
        if (m.capturedLength(1) > 0)
            spans.append({Span::Kind::bold, m.captured(1), {}});
        else if (m.capturedLength(2) > 0)
            spans.append({Span::Kind::bold, m.captured(2), {}});
        else if (m.capturedLength(3) > 0)
            spans.append({Span::Kind::code, m.captured(3), {}});
        else
            spans.append({Span::Kind::link, linkLabel(m.captured(4)), m.captured(4)});
    }
    plain(line.size());
    return spans;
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
    link.setAnchor(true);

    for (int i = fromLine; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, base);
        if (!markdown) {
            cursor.insertText(lines.at(i), base);
            continue;
        }
        for (const Span &span : parseLine(lines.at(i))) {
            switch (span.kind) {
            case Span::Kind::plain:
                cursor.insertText(span.text, base);
                break;
            case Span::Kind::bold:
                cursor.insertText(span.text, bold);
                break;
            case Span::Kind::code:
                cursor.insertText(span.text, code);
                break;
            case Span::Kind::link: {
                QTextCharFormat f = link;
                f.setAnchorHref(span.href);
                cursor.insertText(span.text, f);
                break;
            }
            }
        }
    }
    cursor.endEditBlock();
}

QString linkLabel(const QString &url)
{
    if (url.size() <= kLinkWhole)
        return url;
    const QString host = hostLabel(url);
    if (!host.isEmpty())
        return host;
    return cutAt(url, kLinkCut) + QChar(0x2026);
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
            label = hostLabel(url);
            if (label.isEmpty())
                label = url.size() <= kSourceWhole ? url : cutAt(url, kSourceWhole) + QLatin1String("...");
        }
        if (seen.contains(label))
            continue;
        seen.insert(label);
        chips.append({label, url});
    }
    return chips;
}

} // namespace ChatMarkdown
