/*
 * Turns the raw values of a cycle into what its card and dialogs show: durations, times, result
 * previews and badges. The functions keep no state and build on one another, so cardTime and
 * resultTime both start from resultDate. A preview runs one way: previewHtml asks previewSource
 * for the lines, previewSource cuts them through resultPreview, and the Markdown writer then fills
 * a document that is flattened and returned as HTML.
 */
#include "widgets/cycles/cycle_format.h"

#include "utils/text_cut.h"
#include "widgets/chat/chat_markdown.h"
#include "widgets/cycles/cycle_parts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using CycleParts::kAmber;
using CycleParts::kCyan;
using CycleParts::kDurationViolet;
using CycleParts::kGreen;

namespace {

constexpr int kPreviewChars = 150;

} // namespace

namespace CycleFormat {

// Whole-number division drops what the two shown units can't hold. 185000 ms gives s = 185 and m =
// 3, so "3m 5s"; from an hour up the seconds go. Hours don't roll over into days: 90000000 ms is
// "25h 0m".
QString formatDuration(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const qint64 s = ms / 1000;
    if (s < 60)
        return QString::number(s) + QLatin1Char('s');
    const qint64 m = s / 60;
    if (m < 60)
        return QString::number(m) + QStringLiteral("m ") + QString::number(s % 60) + QLatin1Char('s');
    return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QLatin1Char('m');
}

// Reads the date as the value carries it, with no change of time zone. Month and day are padded to
// two digits, so March 7 becomes "03-07".
QString resultDate(const QDateTime &time)
{
    const QDate d = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString resultClock(const QDateTime &time)
{
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

QString cardTime(const QDateTime &time)
{
    return resultDate(time) + QLatin1Char(' ') + time.time().toString(QStringLiteral("HH:mm"));
}

QString resultTime(const QDateTime &time)
{
    return resultDate(time) + QLatin1Char(' ') + resultClock(time);
}

QString resultPreview(const QString &result)
{
    // The size counts UTF-16 units; exactly 150 still pass whole, 151 are cut.
    if (result.size() <= kPreviewChars)
        return result;
    return leftWhole(result, kPreviewChars) + QStringLiteral("...");
}

QString previewSource(const QString &result)
{
    // A glance, not the result: its first two lines with words, so that a
    // heading and the first item show rather than a heading alone.
    QStringList lines;
    for (const QString &line : result.split(QLatin1Char('\n'))) {
        // A blank line is passed over without counting towards the two. Other lines keep their
        // indentation, which Markdown reads.
        if (line.trimmed().isEmpty())
            continue;
        lines << line;
        if (lines.size() == 2)
            break;
    }
    const QString head = lines.join(QLatin1Char('\n'));
    QString shown = resultPreview(head);
    // An uncut head has no dots yet. Trimmed lengths are compared so that blank lines after the
    // last text don't count as more.
    if (shown == head && head.trimmed().size() < result.trimmed().size())
        shown += QStringLiteral("...");
    return shown;
}

QString previewHtml(const QString &result, const QFont &font, const QColor &text, bool dark)
{
    ChatMarkdown::Style style;
    style.font = font;
    style.text = text;
    style.strong = text;
    style.link = dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
    style.marker = style.link;
    style.codeBackground = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF3, 0xF4, 0xF6);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    ChatMarkdown::writeMarkdown(doc, previewSource(result), style);
    // Headings keep the preview's size and no block adds room above or
    // below: two lines of a card, not a page.
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextCharFormat size;
    // A font set in points reports a pixel size of -1, so the size is carried over in the unit the
    // font uses.
    if (font.pixelSize() > 0)
        size.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    else
        size.setFontPointSize(font.pointSizeF());
    // Merging touches just the size, so bold, colours and links set by the writer stay.
    all.mergeCharFormat(size);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // setBlockFormat replaces the whole format, so the change starts from a copy of the
        // block's own.
        QTextBlockFormat spacing = block.blockFormat();
        spacing.setTopMargin(0);
        spacing.setBottomMargin(0);
        QTextCursor(block).setBlockFormat(spacing);
    }
    return doc.toHtml();
}

std::optional<Badge> engineBadge(const std::optional<QString> &engine, const S &s)
{
    if (!engine)
        return std::nullopt;
    if (*engine == QLatin1String("http"))
        return Badge{QStringLiteral("HTTP ⚡"), kAmber, GlyphIcon::Kind::bolt};
    if (*engine == QLatin1String("browser"))
        return Badge{s.tx("CyclePanel", "Browser"), kDurationViolet, CycleIcons::Kind::globe};
    // Any engine other than the two above, an empty string included, ends up here.
    return Badge{s.tx("CyclePanel", "Browser Agent"), kCyan, CycleIcons::Kind::merge};
}

Badge actionBadge(CycleActionType type, const S &s)
{
    switch (type) {
    case CycleActionType::webSearch:
        return {s.tx("CyclePanel", "Web Search"), kGreen, CycleIcons::Kind::search};
    case CycleActionType::aiChat:
        return {s.tx("CyclePanel", "AI Chat"), kGreen, GlyphIcon::Kind::chat};
    // Leaves the switch for the return below, which also answers for a value outside the enum.
    case CycleActionType::browserAgent:
        break;
    }
    return {s.tx("CyclePanel", "Browser Agent"), kGreen, CycleIcons::Kind::globe};
}

} // namespace CycleFormat
