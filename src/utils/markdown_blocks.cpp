/*
 * Turns Markdown into a flat list of blocks by letting md4c walk the text and call back into one
 * Builder. parse() passes that Builder as userdata; the block callbacks open and close blocks and
 * track nesting, the span callbacks keep the styles in force, and onText() adds each piece of text
 * with the styles of that moment. There is no tree: nesting survives as numbers on the blocks,
 * such as quote depth and list level. toPlainText() runs the same parse and joins the result into
 * lines.
 */
#include "utils/markdown_blocks.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include <md4c.h>

namespace MarkdownBlocks {

bool Block::operator==(const Block &o) const
{
    auto sameCells = [](const QList<QList<Cell>> &a, const QList<QList<Cell>> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype r = 0; r < a.size(); ++r) {
            // Row lengths are compared before the cells, so that the index into the other table
            // stays in range.
            if (a.at(r).size() != b.at(r).size())
                return false;
            for (qsizetype c = 0; c < a.at(r).size(); ++c) {
                if (a.at(r).at(c).spans != b.at(r).at(c).spans)
                    return false;
            }
        }
        return true;
    };
    return kind == o.kind && level == o.level && quoteDepth == o.quoteDepth && marker == o.marker
           && continuation == o.continuation && spans == o.spans && language == o.language && code == o.code
           && alignment == o.alignment && sameCells(rows, o.rows);
}

// Styles and addresses are dropped; a link whose text was shortened contributes its label.
QString plainText(const QList<Span> &spans)
{
    QString out;
    for (const Span &s : spans)
        out += s.text;
    return out;
}

namespace {

QString utf8(const MD_CHAR *text, MD_SIZE size)
{
    return QString::fromUtf8(text, qsizetype(size));
}

QString attribute(const MD_ATTRIBUTE &a)
{
    return a.text ? utf8(a.text, a.size) : QString();
}

// The few entities models write; an unknown one stays as written.
QString entity(const QString &e)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("&amp;"), QStringLiteral("&")},   {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},  {QStringLiteral("&nbsp;"), QString(QChar(0xA0))},
        {QStringLiteral("&copy;"), QString(QChar(0xA9))}, {QStringLiteral("&middot;"), QString(QChar(0xB7))},
    };
    if (const auto it = named.constFind(e); it != named.cend())
        return *it;
    if (e.startsWith(QLatin1String("&#")) && e.endsWith(QLatin1Char(';'))) {
        const bool hex = e.size() > 3 && (e.at(2) == QLatin1Char('x') || e.at(2) == QLatin1Char('X'));
        bool ok = false;
        // The length leaves out the prefix and the semicolon: "&#65;" has 5 units, so 2 are read
        // from index 2; "&#x41;" has 6, so 2 are read from index 3. Both give "A".
        const uint code = e.mid(hex ? 3 : 2, e.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        // Zero, surrogates and values past the end of Unicode are no characters; such an entity
        // falls through and stays as written.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
    }
    return e;
}

// Only addresses a click may open become links: never javascript:, file:
// or data: from a model's answer.
bool openable(const QString &href)
{
    // A relative address has an empty scheme and so does not become a link either.
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The state of one parse. md4c reports enter and leave in pairs, so every counter raised and every
// stack entry pushed on entry is undone on leaving.
struct Builder
{
    explicit Builder(MarkdownSpans::LinkLabelRule r)
        : rule(r)
    {
    }

    MarkdownSpans::LinkLabelRule rule;
    QList<Block> out;
    bool open = false; // out.last() still takes text

    int quote = 0;
    struct List
    {
        bool ordered = false;
        int next = 1;
        QChar delimiter;
    };
    // The innermost list is last, and the size is the nesting level given to list items.
    QList<List> lists;
    bool itemFresh = false; // a list item entered whose marker is not used yet

    int strong = 0, em = 0, del = 0, codeSpan = 0;
    QStringList links; // href per open link; empty for one that may not open
    QList<qsizetype> linkStart; // where each open link's runs begin

    bool inCodeBlock = false;
    bool inTable = false;
    bool inCell = false;
    // The table row being read; it joins the table's rows when the row ends.
    QList<Cell> row;
    Cell cell;

    // The returned reference points into `out` and holds only until the next block is appended.
    Block &start(Block::Kind kind)
    {
        Block b;
        b.kind = kind;
        b.quoteDepth = quote;
        out.append(b);
        open = true;
        return out.last();
    }

    // Text outside any block the parser reported (a tight list item's text).
    Block &current()
    {
        if (!open)
            startParagraph();
        return out.last();
    }

    // Inside a list every paragraph becomes a list item block. The first one after the item was
    // entered takes the marker; later ones are continuations at the same level. An item "1." with
    // two paragraphs thus gives one block marked "1." and one with no marker.
    void startParagraph()
    {
        if (!lists.isEmpty()) {
            Block &b = start(Block::Kind::listItem);
            b.level = int(lists.size());
            if (itemFresh) {
                b.marker = marker();
                itemFresh = false;
            } else {
                b.continuation = true;
            }
            return;
        }
        start(Block::Kind::paragraph);
    }

    // Call this once per item, since an ordered list uses up a number each time: a list starting
    // at 3 gives "3." and then "4.". Bullets change with depth and repeat after three levels, so
    // level 4 shows "•" again.
    QString marker()
    {
        List &l = lists.last();
        if (l.ordered)
            return QString::number(l.next++) + l.delimiter;
        static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
        return bullets[(lists.size() - 1) % 3];
    }

    // The block stays in `out`; text that follows opens a new one through current().
    void close() { open = false; }

    // Outside a cell this can create a block: asking for the runs of a tight list item opens that
    // item.
    QList<Span> &spans() { return inCell ? cell.spans : current().spans; }

    void addText(const QString &text)
    {
        if (text.isEmpty())
            return;
        // Code goes in unstyled, as one string with its line breaks.
        if (inCodeBlock) {
            current().code += text;
            return;
        }
        // The table block is open here, so text outside a cell would otherwise end up in the
        // table's own runs.
        if (inTable && !inCell)
            return;
        Span s;
        // A run has one kind: code wins over link, and link over bold. The address is set
        // separately below, so code inside a link keeps it.
        if (codeSpan > 0)
            s.kind = Span::Kind::code;
        else if (!links.isEmpty() && !links.last().isEmpty())
            s.kind = Span::Kind::link;
        else if (strong > 0)
            s.kind = Span::Kind::bold;
        if (!links.isEmpty() && !links.last().isEmpty())
            s.href = links.last();
        s.italic = em > 0;
        s.strike = del > 0;
        s.text = text;
        QList<Span> &list = spans();
        // The parser delivers text in pieces, so a run that differs from the last in nothing but
        // its text is joined to it: "a &amp; b" arrives as three pieces and becomes one run.
        // endLink() relies on this to recognise an address that came in pieces.
        if (!list.isEmpty()) {
            Span &last = list.last();
            if (last.kind == s.kind && last.href == s.href && last.italic == s.italic && last.strike == s.strike) {
                last.text += text;
                return;
            }
        }
        list.append(s);
    }

    void endLink()
    {
        // Both stacks are popped before any return, so that they stay in step.
        const QString href = links.takeLast();
        const qsizetype from = linkStart.takeLast();
        if (href.isEmpty())
            return;
        // A bare or angle-bracket address reads as its short label.
        QList<Span> &list = spans();
        if (list.size() != from + 1 || list.last().text != href)
            return;
        // "[https://a.example]": the bracket closes the text, not the address.
        QString address = href;
        QString after;
        while (address.endsWith(QLatin1Char(']')) && address.count(QLatin1Char('[')) < address.count(QLatin1Char(']'))) {
            address.chop(1);
            after += QLatin1Char(']');
        }
        list.last().href = address;
        list.last().text = MarkdownSpans::linkLabel(address, rule);
        if (!after.isEmpty()) {
            // The copy keeps italic and strike from the link, but the brackets themselves must not
            // be clickable.
            Span rest = list.last();
            rest.kind = strong > 0 ? Span::Kind::bold : Span::Kind::plain;
            rest.href.clear();
            rest.text = after;
            list.append(rest);
        }
    }
};

Builder &builder(void *userdata)
{
    return *static_cast<Builder *>(userdata);
}

// Zero tells md4c to go on; another value would abort the parse. Blocks not listed, such as the
// document itself and the head and body of a table, change nothing.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    Builder &b = builder(userdata);
    switch (type) {
    case MD_BLOCK_QUOTE:
        // Closing first keeps text of the quote out of the block before it.
        b.close();
        ++b.quote;
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: {
        b.close();
        Builder::List l;
        l.ordered = type == MD_BLOCK_OL;
        if (l.ordered) {
            // The detail has this type for ordered lists alone, so it is not read for bullets.
            const auto *d = static_cast<MD_BLOCK_OL_DETAIL *>(detail);
            l.next = int(d->start);
            l.delimiter = QLatin1Char(d->mark_delimiter);
        }
        b.lists.append(l);
        break;
    }
    case MD_BLOCK_LI:
        b.close();
        // The marker is not made yet: the item's first paragraph or tight text takes it.
        b.itemFresh = true;
        break;
    case MD_BLOCK_H: {
        b.close();
        Block &h = b.start(Block::Kind::heading);
        h.level = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
        break;
    }
    case MD_BLOCK_P:
        if (!b.inTable) {
            b.close();
            b.startParagraph();
        }
        break;
    case MD_BLOCK_CODE: {
        b.close();
        Block &c = b.start(Block::Kind::code);
        // Counts the lists around the code, 0 outside any list.
        c.level = int(b.lists.size());
        c.language = attribute(static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang);
        b.inCodeBlock = true;
        break;
    }
    case MD_BLOCK_HR:
        b.close();
        b.start(Block::Kind::rule);
        // Closed at once, since a rule takes no text.
        b.close();
        break;
    case MD_BLOCK_TABLE:
        b.close();
        b.start(Block::Kind::table);
        b.inTable = true;
        break;
    case MD_BLOCK_TR:
        b.row.clear();
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
        b.inCell = true;
        b.cell = Cell{};
        Block &t = b.out.last();
        // A row is appended only when it ends, so `rows` is empty just while the first row's cells
        // arrive and each column is recorded once. Columns set left, centre and right give -1, 0
        // and 1; an unset one counts as left.
        if (t.rows.isEmpty()) {
            switch (static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align) {
            case MD_ALIGN_CENTER:
                t.alignment.append(0);
                break;
            case MD_ALIGN_RIGHT:
                t.alignment.append(1);
                break;
            default:
                t.alignment.append(-1);
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    Builder &b = builder(userdata);
    switch (type) {
    case MD_BLOCK_QUOTE:
        b.close();
        --b.quote;
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        b.close();
        // The outer list is last again with its count untouched, so its numbering goes on after a
        // nested list.
        b.lists.removeLast();
        break;
    case MD_BLOCK_LI:
        // An empty item still shows its marker.
        if (b.itemFresh)
            b.startParagraph();
        b.close();
        b.itemFresh = false;
        break;
    case MD_BLOCK_CODE: {
        // md4c ends each code line with a line break. The final one is surplus; blank lines before
        // it are kept.
        QString &code = b.out.last().code;
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        b.inCodeBlock = false;
        b.close();
        break;
    }
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        b.row.append(b.cell);
        b.inCell = false;
        break;
    case MD_BLOCK_TR:
        b.out.last().rows.append(b.row);
        break;
    case MD_BLOCK_TABLE:
        b.inTable = false;
        b.close();
        break;
    case MD_BLOCK_H:
    case MD_BLOCK_P:
        if (!b.inTable)
            b.close();
        break;
    default:
        break;
    }
    return 0;
}

// Styles are counted rather than flagged, so leaving the inner of two nested emphases leaves the
// outer one in force.
int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    Builder &b = builder(userdata);
    switch (type) {
    case MD_SPAN_EM:
        ++b.em;
        break;
    case MD_SPAN_STRONG:
        ++b.strong;
        break;
    case MD_SPAN_DEL:
        ++b.del;
        break;
    case MD_SPAN_CODE:
        ++b.codeSpan;
        break;
    case MD_SPAN_A: {
        const QString href = attribute(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
        // A refused address is pushed too, as an empty string, because endLink() pops one entry
        // per link; its text then shows without a link.
        b.links.append(openable(href) ? href : QString());
        b.linkStart.append(b.spans().size());
        break;
    }
    case MD_SPAN_IMG: {
        // A picture is not fetched: its description links to its address.
        const QString src = attribute(static_cast<MD_SPAN_IMG_DETAIL *>(detail)->src);
        // For a picture inside a link, the picture's entry is on top and decides until the picture
        // ends.
        b.links.append(openable(src) ? src : QString());
        b.linkStart.append(b.spans().size());
        break;
    }
    default:
        break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata)
{
    Builder &b = builder(userdata);
    switch (type) {
    case MD_SPAN_EM:
        --b.em;
        break;
    case MD_SPAN_STRONG:
        --b.strong;
        break;
    case MD_SPAN_DEL:
        --b.del;
        break;
    case MD_SPAN_CODE:
        --b.codeSpan;
        break;
    case MD_SPAN_A:
    case MD_SPAN_IMG:
        b.endLink();
        break;
    default:
        break;
    }
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR *chars, MD_SIZE size, void *userdata)
{
    Builder &b = builder(userdata);
    switch (type) {
    case MD_TEXT_NULLCHAR:
        // The parser reports a NUL separately, and CommonMark has it replaced by U+FFFD.
        b.addText(QString(QChar::ReplacementCharacter));
        break;
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR:
        // Chat answers break lines where the model did.
        b.addText(b.inCodeBlock ? QStringLiteral("\n") : QString(QChar::LineSeparator));
        break;
    case MD_TEXT_ENTITY:
        b.addText(entity(utf8(chars, size)));
        break;
    default:
        b.addText(utf8(chars, size));
        break;
    }
    return 0;
}

} // namespace

QList<Block> parse(const QString &text, MarkdownSpans::LinkLabelRule rule)
{
    Builder b(rule);
    MD_PARSER parser{};
    parser.abi_version = 0;
    // MD_FLAG_NOHTML makes raw tags arrive as ordinary text, so they are shown and not
    // interpreted.
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_NOHTML;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    // The parser reads these bytes during md_parse(), so they need a name that outlives the call.
    const QByteArray bytes = text.toUtf8();
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &b);
    return b.out;
}

QString toPlainText(const QString &markdown)
{
    // A bare address stays whole: the reader may want to type it.
    constexpr MarkdownSpans::LinkLabelRule kWhole{1 << 20, 1 << 20};
    QStringList lines;
    for (const Block &block : parse(markdown, kWhole)) {
        switch (block.kind) {
        case Block::Kind::paragraph:
        case Block::Kind::heading:
            lines << plainText(block.spans);
            break;
        case Block::Kind::listItem: {
            // Two blanks per level below the first: level 3 is indented by 4. The max() keeps the
            // count from going negative.
            const QString indent(2 * std::max(0, block.level - 1), QLatin1Char(' '));
            // A continuation gets two blanks, the width of a bullet and its space, to line up with
            // the item's text.
            const QString lead = block.continuation ? QStringLiteral("  ") : block.marker + QLatin1Char(' ');
            lines << indent + lead + plainText(block.spans);
            break;
        }
        case Block::Kind::code:
            lines << block.code;
            break;
        case Block::Kind::table:
            // Each table row becomes one line, without its alignment.
            for (const QList<Cell> &row : block.rows) {
                QStringList cells;
                for (const Cell &cell : row)
                    cells << plainText(cell.spans);
                lines << cells.join(QStringLiteral(" · "));
            }
            break;
        case Block::Kind::rule:
            // A rule leaves no trace, not even an empty line.
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace MarkdownBlocks
