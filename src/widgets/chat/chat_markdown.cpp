#include "widgets/chat/chat_markdown.h"

#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QSet>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextFrame>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <optional>

namespace {
constexpr int kLinkWhole = 60;
constexpr int kLinkCut = 50;
constexpr int kSourceWhole = 40;

constexpr MarkdownSpans::LinkLabelRule kLinkRule{kLinkWhole, kLinkCut};

// A size `delta` pixels from the style's font, whether that font is sized in
// pixels (the chat) or in points (views that need a fractional size).
void setSizeFrom(QTextCharFormat &cf, const QFont &font, int delta)
{
    if (font.pixelSize() > 0)
        cf.setProperty(QTextFormat::FontPixelSize, std::max(8, font.pixelSize() + delta));
    else if (font.pointSizeF() > 0)
        cf.setFontPointSize(std::max(6.0, font.pointSizeF() + delta * 0.75));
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

namespace {
// What every table of one document shares: the header row's runs and the
// cells' formats, by where the cell is (bit 0 first row, 1 first column, 2
// last row, 3 last column).
struct TableFormats
{
    MarkdownSpans::Formats header;
    QTextTableCellFormat cells[16];
};

struct Formats
{
    MarkdownSpans::Formats spans;
    QTextBlockFormat block;
    // Made with the first table a write meets: an answer with dozens of
    // tables made them once per table, an eighth of writing it.
    mutable std::optional<TableFormats> table;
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
    if (style.strong.isValid())
        f.spans.bold.setForeground(style.strong);
    f.spans.code = base;
    f.spans.code.setFontFixedPitch(true);
    f.spans.code.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    setSizeFrom(f.spans.code, style.font, -1);
    f.spans.code.setBackground(style.codeBackground);
    if (style.strong.isValid())
        f.spans.code.setForeground(style.strong);
    f.spans.link = base;
    setSizeFrom(f.spans.link, style.font, -1);
    f.spans.link.setForeground(style.link);
    f.spans.link.setFontUnderline(true);
    return f;
}

void startDocument(QTextDocument &doc, QTextCursor &cursor, const Formats &f)
{
    doc.clear();
    cursor = QTextCursor(&doc);
    cursor.beginEditBlock();
    cursor.setBlockFormat(f.block);
}
} // namespace

void writePlain(QTextDocument &doc, const QStringList &lines, const Style &style)
{
    const Formats f = formats(style);
    QTextCursor cursor(&doc);
    startDocument(doc, cursor, f);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(f.block, f.spans.plain);
        cursor.insertText(lines.at(i), f.spans.plain);
    }
    cursor.endEditBlock();
}

namespace {

using MarkdownBlocks::Block;

// Block format properties that mark a fenced code block's lines.
constexpr int kCodeIndexProperty = QTextFormat::UserProperty + 1;
constexpr int kCodeTextProperty = QTextFormat::UserProperty + 2;

constexpr int kListIndent = 18;
constexpr int kQuoteIndent = 14;
constexpr int kBlockGap = 8;
constexpr int kItemGap = 2;

int headingGrowth(int level)
{
    static constexpr int grow[] = {0, 6, 4, 2, 1, 0, 0};
    return grow[std::clamp(level, 0, 6)];
}

QColor quoteColor(const Style &style)
{
    QColor c = style.text;
    c.setAlphaF(c.alphaF() * 0.7);
    return c;
}

// The gap above a block, after the one before it.
int gapAbove(const Block &b, const Block *before)
{
    if (!before)
        return 0;
    if (b.kind == Block::Kind::listItem && before->kind == Block::Kind::listItem)
        return kItemGap;
    return kBlockGap;
}

QTextBlockFormat blockFormat(const Block &b, const Formats &f, int gap)
{
    QTextBlockFormat fmt = f.block;
    const int indent = b.quoteDepth * kQuoteIndent
                       + (b.kind == Block::Kind::listItem || b.kind == Block::Kind::code ? b.level * kListIndent : 0);
    fmt.setLeftMargin(indent);
    fmt.setTopMargin(gap);
    if (b.kind == Block::Kind::listItem && !b.continuation)
        fmt.setTextIndent(-kListIndent + 4);
    return fmt;
}

MarkdownSpans::Formats spanFormats(const Block &b, const Formats &f, const Style &style)
{
    MarkdownSpans::Formats spans = f.spans;
    if (b.quoteDepth > 0) {
        for (QTextCharFormat *cf : {&spans.plain, &spans.bold, &spans.code})
            cf->setForeground(quoteColor(style));
    }
    if (b.kind == Block::Kind::heading) {
        for (QTextCharFormat *cf : {&spans.plain, &spans.bold, &spans.link}) {
            cf->setFontWeight(700);
            setSizeFrom(*cf, style.font, headingGrowth(b.level));
            if (style.strong.isValid() && cf != &spans.link)
                cf->setForeground(style.strong);
        }
    }
    return spans;
}

void writeCode(QTextCursor &cursor, const Block &b, const Formats &f, const Style &style, int gap, int index,
               bool firstInDocument)
{
    QTextCharFormat code = f.spans.code;
    code.clearBackground();
    code.setForeground(style.strong.isValid() ? style.strong : style.text);
    const QStringList lines = b.code.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QTextBlockFormat fmt = blockFormat(b, f, i == 0 ? gap : 0);
        fmt.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        fmt.setBackground(style.codeBackground);
        fmt.setProperty(kCodeIndexProperty, index);
        if (i == 0)
            fmt.setProperty(kCodeTextProperty, b.code);
        if (i == 0 && firstInDocument)
            cursor.setBlockFormat(fmt);
        else
            cursor.insertBlock(fmt, code);
        if (i == 0)
            cursor.setBlockCharFormat(code);
        // Code keeps its spaces: indentation is meaning.
        cursor.insertText(lines.at(i), code);
    }
}

TableFormats tableFormats(const Formats &f, const Style &style)
{
    TableFormats t;
    MarkdownSpans::Formats &header = t.header;
    header = f.spans;
    for (QTextCharFormat *cf : {&header.plain, &header.link})
        cf->setFontWeight(700);
    // Lines between cells are as dark as two outer lines over one another,
    // as collapsed borders drew them.
    const QBrush outer(QColor(style.text.red(), style.text.green(), style.text.blue(), 60));
    const QBrush inner(QColor(style.text.red(), style.text.green(), style.text.blue(), 105));
    // The header row's cells also carry its bold face for the cell's empty
    // start.
    for (int where = 0; where < 16; ++where) {
        const bool firstRow = where & 1, firstColumn = where & 2, lastRow = where & 4, lastColumn = where & 8;
        QTextTableCellFormat &cf = t.cells[where];
        if (firstRow)
            cf.merge(header.plain);
        cf.setRightBorder(1);
        cf.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cf.setRightBorderBrush(lastColumn ? outer : inner);
        cf.setBottomBorder(1);
        cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cf.setBottomBorderBrush(lastRow ? outer : inner);
        if (firstColumn) {
            cf.setLeftBorder(1);
            cf.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cf.setLeftBorderBrush(outer);
        }
        if (firstRow) {
            cf.setTopBorder(1);
            cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cf.setTopBorderBrush(outer);
        }
        // Text keeps the room it had between collapsed borders: 4.5 px inside
        // the lines between cells (a cell's own line is part of its padding),
        // a pixel more inside the outer lines.
        cf.setLeftPadding(4.5);
        cf.setTopPadding(4.5);
        cf.setRightPadding(3.5);
        cf.setBottomPadding(3.5);
    }
    return t;
}

void writeTable(QTextCursor &cursor, const Block &b, const Formats &f, const Style &style, int gap,
                bool firstInDocument)
{
    int columns = 0;
    for (const auto &row : b.rows)
        columns = std::max(columns, int(row.size()));
    if (b.rows.isEmpty() || columns == 0)
        return;
    if (!firstInDocument)
        cursor.insertBlock(blockFormat(b, f, gap), f.spans.plain);
    else
        cursor.setBlockFormat(blockFormat(b, f, gap));
    // A grid of single 1 px lines drawn by the cells themselves: each cell
    // draws its right and bottom edge, the first column its left and the first
    // row its top. Qt's collapsed borders would draw the same grid, but lay
    // each cell out twice and compare every edge with its neighbours', which
    // made long answers with many tables slow; a table border of its own would
    // put a second line around every cell.
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellPadding(4);
    tf.setCellSpacing(0);
    // A pixel around the grid, where collapsed borders kept half the outer line.
    tf.setMargin(1);
    tf.setLeftMargin(b.quoteDepth * kQuoteIndent + 1);
    tf.setBottomMargin(2);
    tf.setHeaderRowCount(1);
    // Block formats are made once per column, not per cell.
    QList<QTextBlockFormat> columnFormats;
    columnFormats.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        QTextBlockFormat cellBlock = f.block;
        cellBlock.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        const int align = c < b.alignment.size() ? b.alignment.at(c) : -1;
        cellBlock.setAlignment(align == 0 ? Qt::AlignHCenter : align == 1 ? Qt::AlignRight : Qt::AlignLeft);
        columnFormats.append(cellBlock);
    }
    if (!f.table)
        f.table = tableFormats(f, style);
    const MarkdownSpans::Formats &header = f.table->header;
    const QTextTableCellFormat *cellFormats = f.table->cells;
    cursor.insertTable(int(b.rows.size()), columns, tf);
    // The cells follow one another in the document, row by row, one block
    // each: the cursor walks them without looking each cell up.
    QTextCursor cell = cursor;
    for (int r = 0; r < b.rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            if (r > 0 || c > 0)
                cell.movePosition(QTextCursor::NextBlock);
            // A cell's format is the character format its first block starts with.
            const int lastRow = int(b.rows.size()) - 1;
            cell.setBlockCharFormat(cellFormats[(r == 0) | (c == 0) << 1 | (r == lastRow) << 2
                                                | (c == columns - 1) << 3]);
            if (c >= b.rows.at(r).size())
                continue;
            cell.setBlockFormat(columnFormats.at(c));
            MarkdownSpans::insertSpans(cell, b.rows.at(r).at(c).spans, r == 0 ? header : f.spans);
        }
    }
    cursor.movePosition(QTextCursor::End);
}

// Writes one Markdown block at the end of the document.
void writeBlock(QTextCursor &cursor, const Block &b, const Block *before, bool first, const Formats &f,
                const Style &style, int codeIndex)
{
    const int gap = gapAbove(b, before);
    switch (b.kind) {
    case Block::Kind::code:
        writeCode(cursor, b, f, style, gap, codeIndex, first);
        return;
    case Block::Kind::table:
        writeTable(cursor, b, f, style, gap, first);
        return;
    case Block::Kind::rule: {
        QTextBlockFormat fmt = blockFormat(b, f, gap);
        fmt.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        if (first)
            cursor.setBlockFormat(fmt);
        else
            cursor.insertBlock(fmt, f.spans.plain);
        return;
    }
    default:
        break;
    }
    const QTextBlockFormat fmt = blockFormat(b, f, gap);
    const MarkdownSpans::Formats spans = spanFormats(b, f, style);
    if (first) {
        cursor.setBlockFormat(fmt);
        cursor.setBlockCharFormat(spans.plain);
    } else {
        cursor.insertBlock(fmt, spans.plain);
    }
    if (b.kind == Block::Kind::listItem && !b.marker.isEmpty()) {
        QTextCharFormat marker = spans.plain;
        if (style.marker.isValid()) {
            marker.setForeground(style.marker);
            marker.setFontWeight(700);
        }
        cursor.insertText(b.marker + QLatin1Char(' '), marker);
    }
    MarkdownSpans::insertSpans(cursor, b.spans, spans);
}

int codeIndexBefore(const QList<Block> &blocks, int end)
{
    int n = 0;
    for (int i = 0; i < end; ++i)
        n += blocks.at(i).kind == Block::Kind::code ? 1 : 0;
    return n;
}

// Writes blocks[from..] at the end of the document, recording where each starts.
// `startsDocument`: the block the document begins with (a tail written alone
// begins with its first block, not the answer's).
void writeBlocksFrom(QTextDocument &doc, QTextCursor &cursor, const QList<Block> &blocks, int from,
                     QList<int> &firstBlock, const Formats &f, const Style &style, int startsDocument = 0)
{
    int codeIndex = codeIndexBefore(blocks, from);
    for (int i = from; i < blocks.size(); ++i) {
        const Block *before = i > 0 ? &blocks.at(i - 1) : nullptr;
        firstBlock.append(i == startsDocument ? 0 : doc.blockCount());
        writeBlock(cursor, blocks.at(i), before, i == startsDocument, f, style, codeIndex);
        if (blocks.at(i).kind == Block::Kind::code)
            ++codeIndex;
    }
}


// How many shown characters of `now` the document already holds as `was`,
// when `now` is `was` with text added at its end (same kind of block, same
// runs, the last run longer or new runs after it); -1 otherwise.
qsizetype grownBy(const Block &was, const Block &now)
{
    if (was.kind != now.kind || was.level != now.level || was.quoteDepth != now.quoteDepth || was.marker != now.marker
        || was.continuation != now.continuation)
        return -1;
    if (was.kind != Block::Kind::paragraph && was.kind != Block::Kind::heading && was.kind != Block::Kind::listItem)
        return -1;
    if (was.spans.isEmpty() || now.spans.size() < was.spans.size())
        return -1;
    qsizetype shown = 0;
    const qsizetype last = was.spans.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        if (!(was.spans.at(i) == now.spans.at(i)))
            return -1;
        shown += was.spans.at(i).text.size();
    }
    const MarkdownSpans::Span &a = was.spans.at(last);
    const MarkdownSpans::Span &b = now.spans.at(last);
    if (a.kind != b.kind || a.href != b.href || a.italic != b.italic || a.strike != b.strike || !b.text.startsWith(a.text))
        return -1;
    return shown + a.text.size();
}

// About how much text a block shows, to pick a tail of some length.
int shownChars(const Block &b)
{
    int n = int(b.code.size() + b.marker.size());
    for (const MarkdownSpans::Span &span : b.spans)
        n += int(span.text.size());
    for (const auto &row : b.rows)
        for (const MarkdownBlocks::Cell &cell : row)
            for (const MarkdownSpans::Span &span : cell.spans)
                n += int(span.text.size()) + 1;
    return n;
}

} // namespace

void writeMarkdownTail(QTextDocument &doc, const QList<Block> &blocks, const Style &style, int minChars)
{
    const Formats f = formats(style);
    QTextCursor cursor(&doc);
    startDocument(doc, cursor, f);
    int from = int(blocks.size());
    for (int chars = 0; from > 0 && chars < minChars;)
        chars += shownChars(blocks.at(--from));
    QList<int> firstBlock;
    writeBlocksFrom(doc, cursor, blocks, from, firstBlock, f, style, from);
    cursor.endEditBlock();
}

int tailChars(const QTextDocument &whole, qreal estimatedHeight, qreal needed)
{
    const qreal perPixel = whole.characterCount() / std::max<qreal>(1, estimatedHeight);
    return int(std::ceil(1.5 * needed * perPixel)) + 200;
}

void writeBlocks(QTextDocument &doc, const QList<Block> &blocks, const Style &style)
{
    const Formats f = formats(style);
    QTextCursor cursor(&doc);
    startDocument(doc, cursor, f);
    QList<int> firstBlock;
    writeBlocksFrom(doc, cursor, blocks, 0, firstBlock, f, style);
    cursor.endEditBlock();
}

void writeMarkdown(QTextDocument &doc, const QString &body, const Style &style)
{
    Typed typed;
    writeTyped(doc, typed, body, style);
}

int writeTyped(QTextDocument &doc, Typed &typed, const QString &body, const Style &style)
{
    const Formats f = formats(style);
    const QList<Block> blocks = MarkdownBlocks::parse(body, style.linkRule);
    int same = 0;
    const int common = int(std::min(typed.blocks.size(), blocks.size()));
    while (same < common && typed.blocks.at(same) == blocks.at(same))
        ++same;
    if (same == typed.blocks.size() && same == blocks.size() && !doc.isEmpty())
        return doc.blockCount();

    QTextCursor cursor(&doc);
    // A reply being typed out mostly grows its last block by a character or
    // two: those are appended, and the block is neither removed nor
    // written again (a one-paragraph answer of 5,000 characters would be
    // rewritten whole on every step).
    if (same + 1 == typed.blocks.size() && same < blocks.size() && same < typed.firstBlock.size() && !doc.isEmpty()) {
        if (const qsizetype shown = grownBy(typed.blocks.at(same), blocks.at(same)); shown >= 0) {
            cursor.beginEditBlock();
            cursor.movePosition(QTextCursor::End);
            const Block &b = blocks.at(same);
            MarkdownSpans::insertSpans(cursor, b.spans, spanFormats(b, f, style), shown);
            typed.firstBlock.resize(same + 1);
            writeBlocksFrom(doc, cursor, blocks, same + 1, typed.firstBlock, f, style);
            cursor.endEditBlock();
            typed.blocks = blocks;
            return typed.firstBlock.at(same);
        }
    }
    if (same == 0 || doc.isEmpty()) {
        same = 0;
        startDocument(doc, cursor, f);
        typed.firstBlock.clear();
    } else {
        cursor.beginEditBlock();
        if (same < typed.firstBlock.size()) {
            // From the break before the first changed block to the end.
            const QTextBlock start = doc.findBlockByNumber(typed.firstBlock.at(same));
            cursor.setPosition(start.position() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.movePosition(QTextCursor::End);
        }
        typed.firstBlock.resize(same);
    }
    if (blocks.isEmpty()) {
        cursor.endEditBlock();
        typed.blocks.clear();
        return 0;
    }
    writeBlocksFrom(doc, cursor, blocks, same, typed.firstBlock, f, style);
    cursor.endEditBlock();
    typed.blocks = blocks;
    return same == 0 ? 0 : typed.firstBlock.at(same);
}

qreal startLazyLayout(QTextDocument &doc, qreal width, int &nextBlock)
{
    // A document that gets its width after it is written is laid out from its
    // top in steps: setting the width lays out only the first one.
    doc.setTextWidth(std::max<qreal>(width, 20));
    nextBlock = 0;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    const int length = std::max(1, doc.characterCount());
    // The height so far, carried over the characters not laid out yet: the
    // first blocks of a root-level run that the first step covered.
    QTextBlock sample = doc.findBlock(std::min(length - 1, 1000));
    while (sample.isValid() && doc.frameAt(sample.position()) != doc.rootFrame())
        sample = sample.next();
    if (!sample.isValid())
        return doc.size().height();
    const QRectF r = layout->blockBoundingRect(sample);
    const int covered = sample.position() + sample.length();
    nextBlock = sample.blockNumber() + 1;
    if (covered >= length)
        return doc.size().height();
    return r.bottom() * length / covered;
}

bool layOutSlice(QTextDocument &doc, int &nextBlock, int budgetMs)
{
    // Blocks per step: Qt lays a document out up to its next check point
    // (about every 2,000 px) past the asked position, so a step is a few
    // hundred lines at most.
    constexpr int kStepBlocks = 40;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    const int last = doc.blockCount() - 1;
    QElapsedTimer clock;
    clock.start();
    do {
        nextBlock = std::min(last, nextBlock + kStepBlocks);
        layout->blockBoundingRect(doc.findBlockByNumber(nextBlock));
        if (nextBlock >= last) {
            // What is left after the last block's start.
            doc.size();
            return true;
        }
    } while (clock.elapsed() < budgetMs);
    return false;
}

QList<CodeBlock> codeBlocks(const QTextDocument &doc)
{
    QList<CodeBlock> out;
    int current = -1;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat fmt = b.blockFormat();
        if (!fmt.hasProperty(kCodeIndexProperty)) {
            current = -1;
            continue;
        }
        const int index = fmt.intProperty(kCodeIndexProperty);
        if (index != current || fmt.hasProperty(kCodeTextProperty)) {
            out.append({b.blockNumber(), b.blockNumber(), fmt.stringProperty(kCodeTextProperty)});
            current = index;
        } else {
            out.last().lastBlock = b.blockNumber();
        }
    }
    return out;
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
