/*
 * Checks how a message body in Markdown is written into a QTextDocument, and the string functions
 * beside it that shorten link labels, split off the sources tail and turn it into chips. Most
 * tests write a body with one fixed style and read the document back, as formatted fragments
 * through runs(), as text through plainText() or as drawn positions through glyphs(). Tables and
 * code are also checked through blocks and cursors, and the table grid by counting pixels in a
 * rendered image. The typing test keeps one document and its Typed state over many writeTyped()
 * calls and compares it after each with a fresh document written whole.
 */
#include "widgets/chat/chat_markdown.h"

#include <QTest>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QTextTable>
#include <QImage>
#include <QPainter>

namespace {
ChatMarkdown::Style style()
{
    QFont font;
    // Set in pixels because the heading test compares FontPixelSize with font.pixelSize(), which
    // is -1 for a font sized in points.
    font.setPixelSize(13);
    return {font, Qt::black, Qt::blue, Qt::gray, 150};
}

void write(QTextDocument &doc, const QString &body)
{
    ChatMarkdown::writeMarkdown(doc, body, style());
}

// One stretch of text with a single character format. runs() fills it by position, so the order of
// the fields matters.
struct Run
{
    QString text;
    bool bold = false;
    bool code = false;
    QString href;
    bool italic = false;
};

// The document's fragments as the reader sees them.
QList<Run> runs(const QString &body)
{
    QTextDocument doc;
    write(doc, body);
    QList<Run> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A block splits into fragments wherever the character format changes, so plain text
        // between two styled words is an entry of its own.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            // Bold is read from the font weight and code from the fixed-pitch flag, so a test sees
            // the format that was set and not the Markdown behind it.
            out.append({f.text(), fmt.fontWeight() >= QFont::Bold, fmt.fontFixedPitch(), fmt.anchorHref(),
                        fmt.fontItalic()});
        }
    }
    return out;
}

struct Glyph
{
    QChar ch;
    qreal x = 0;
    qreal y = 0;
    // Positions are floating point, so two glyphs count as equal when each coordinate differs by
    // less than 0.01.
    bool operator==(const Glyph &o) const { return ch == o.ch && qAbs(x - o.x) < 0.01 && qAbs(y - o.y) < 0.01; }
};

// Every shown character with where it is drawn, block breaks left out: two
// documents that give the same list look the same.
QList<Glyph> glyphs(QTextDocument &doc)
{
    QList<Glyph> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Asking the document layout for the rectangle first makes sure the block is laid out
        // before its lines are read below.
        const QRectF br = doc.documentLayout()->blockBoundingRect(b);
        const QTextLayout *layout = b.layout();
        const QString text = b.text();
        for (int i = 0; i < text.size(); ++i) {
            const QTextLine line = layout->lineForTextPosition(i);
            // A line's y counts from the top of its block, so the block's own top is added; a
            // block that moved as a whole therefore shows up as a difference.
            out.append({text.at(i), line.cursorToX(i), br.top() + line.y()});
        }
    }
    return out;
}

QString plainText(const QString &body)
{
    QTextDocument doc;
    write(doc, body);
    return doc.toPlainText();
}
} // namespace

// Answers as Markdown, links and the sources tail.
class TestChatMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boldItalicAndCode()
    {
        const QList<Run> r = runs(QStringLiteral("**a** *b* `**c**`"));
        // The five runs are "a", a blank, "b", a blank and "**c**", which is why the styled words
        // sit at the even indexes.
        QCOMPARE(r.size(), 5);
        QCOMPARE(r[0].text, QStringLiteral("a"));
        QVERIFY(r[0].bold);
        QCOMPARE(r[2].text, QStringLiteral("b"));
        QVERIFY(r[2].italic);
        QVERIFY(!r[2].bold);
        // Inside backticks the asterisks stay as text and do not turn the run bold.
        QCOMPARE(r[4].text, QStringLiteral("**c**"));
        QVERIFY(r[4].code);
        QVERIFY(!r[4].bold);
    }

    void unmatchedMarkersStayAsTyped_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("open double asterisk") << "**open and more";
        QTest::newRow("lone backtick") << "a ` b";
    }
    void unmatchedMarkersStayAsTyped()
    {
        QFETCH(QString, body);
        QCOMPARE(plainText(body), body);
        // An opening marker without its partner must not format what follows it either.
        for (const Run &r : runs(body))
            QVERIFY(!r.bold && !r.code);
    }

    // Markup in a message is shown as the characters it is, never run.
    void markupIsEscaped_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("image") << "<img src=x onerror=alert(1)>";
        QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">tap</a>";
        QTest::newRow("inside bold") << "**<b>x</b>**";
    }
    void markupIsEscaped()
    {
        QFETCH(QString, body);
        const QString shown = plainText(body);
        QString expected = body;
        // The double asterisks are real Markdown and vanish, while the tags between them stay:
        // "**<b>x</b>**" is shown as "<b>x</b>". The other rows contain none and are compared
        // unchanged.
        expected.remove(QStringLiteral("**"));
        QCOMPARE(shown, expected);
        // A typed anchor tag must not become a link, so no fragment may carry an address.
        for (const Run &r : runs(body))
            QVERIFY(r.href.isEmpty());
    }

    void addressEnds_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("href");
        QTest::newRow("before )") << "(see https://a.example/x) now" << "https://a.example/x";
        QTest::newRow("before ,") << "https://a.example/x, then" << "https://a.example/x";
        QTest::newRow("before ]") << "[https://a.example/x]" << "https://a.example/x";
        // A double quote does not end an address; the blank after it does.
        QTest::newRow("with a quote") << "https://a.example/\"q\" end" << "https://a.example/\"q\"";
    }
    void addressEnds()
    {
        QFETCH(QString, body);
        QFETCH(QString, href);
        QStringList hrefs;
        for (const Run &r : runs(body))
            if (!r.href.isEmpty())
                hrefs << r.href;
        // The list must hold exactly one entry, so the test also fails if an address is split over
        // two fragments or if further text becomes a link.
        QCOMPARE(hrefs, QStringList{href});
    }

    void addressInCodeIsNotALink()
    {
        // Code takes precedence over the detection of addresses.
        for (const Run &r : runs(QStringLiteral("`https://a.example`")))
            QVERIFY(r.href.isEmpty());
    }

    void linkLabel_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        const QString base = QStringLiteral("https://www.example.com/");
        // The base has 24 characters, so 36 more bring the address to exactly 60, the longest that
        // is shown whole. The next row adds one and gets the bare host instead.
        const QString sixty = base + QString(60 - base.size(), QLatin1Char('p'));
        QTest::newRow("60 whole") << sixty << sixty;
        QTest::newRow("61 host without www") << sixty + "p" << "example.com";
        // The blank in the host leaves no host to show, so this address of 81 characters falls
        // back to its first 50 and an ellipsis.
        const QString bad = QStringLiteral("https://exa mple.com/") + QString(60, QLatin1Char('q'));
        QTest::newRow("unparsable long") << bad << bad.left(50) + QChar(0x2026);
    }
    void linkLabel()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(ChatMarkdown::linkLabel(url), label);
    }

    void splitSources_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("tail"); // "-": none
        // The blanks and empty lines between answer and heading belong to neither part, while the
        // heading itself stays in the tail.
        QTest::newRow("tail") << "Answer  \n\nSources:\n- https://a.com" << "Answer" << "Sources:\n- https://a.com";
        QTest::newRow("any case, singular") << "A\nsource: x" << "A" << "source: x";
        // A heading with nothing before it does not start a tail, so the whole text remains the
        // body.
        QTest::newRow("at the very start") << "Sources: https://a.com\nmore" << "Sources: https://a.com\nmore" << "-";
        QTest::newRow("none") << "plain" << "plain" << "-";
    }
    void splitSources()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QFETCH(QString, tail);
        const ChatMarkdown::Split s = ChatMarkdown::splitSources(text);
        QCOMPARE(s.body, body);
        // A missing tail is turned into "-", which keeps it apart from a tail that is present.
        QCOMPARE(s.tail.value_or(QStringLiteral("-")), tail);
    }

    void sourceChipsAreDeduplicated()
    {
        const QString tail = QStringLiteral("Sources: https://heading.com/x\n"
                                            "- docs.rust-lang.org: https://docs.rust-lang.org/a\n"
                                            "- https://www.news.com/one\n"
                                            "\n"
                                            "- https://news.com/two\n"
                                            "- a line without an address");
        const QList<ChatMarkdown::Source> chips = ChatMarkdown::sourceChips(tail);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0].label, QStringLiteral("docs.rust-lang.org"));
        QCOMPARE(chips[0].url, QStringLiteral("https://docs.rust-lang.org/a"));
        QCOMPARE(chips[1].label, QStringLiteral("news.com"));
        QCOMPARE(chips[1].url, QStringLiteral("https://www.news.com/one"));
    }

    // Headings, lists, quotes, code and tables lay out as blocks; code in
    // the monospace face; a table as a table.
    void blocksAreDrawnAsBlocks()
    {
        QTextDocument doc;
        write(doc, QStringLiteral("## Plan\n\n- one\n  - two\n\n> quoted\n\n```sh\nls -la\necho hi\n```\n\n"
                                  "| k | v |\n|---|---|\n| a | 1 |"));
        const QString plain = doc.toPlainText();
        // Bullets are part of the document's text, with a different sign for the nested level.
        // Only the start is compared because the table's cells follow.
        QVERIFY2(plain.startsWith(QStringLiteral("Plan\n• one\n◦ two\nquoted\nls -la\necho hi")), qPrintable(plain));
        const QTextBlock heading = doc.begin();
        auto it = heading.begin();
        QVERIFY(it.fragment().charFormat().fontWeight() >= QFont::Bold);
        QVERIFY(it.fragment().charFormat().intProperty(QTextFormat::FontPixelSize) > style().font.pixelSize());
        // The nested item stands further in than its parent.
        const QTextBlock one = heading.next();
        const QTextBlock two = one.next();
        QVERIFY(two.blockFormat().leftMargin() > one.blockFormat().leftMargin());
        const QList<ChatMarkdown::CodeBlock> code = ChatMarkdown::codeBlocks(doc);
        QCOMPARE(code.size(), 1);
        QCOMPARE(code[0].code, QStringLiteral("ls -la\necho hi"));
        // The two block numbers are both inclusive and each code line is a block of its own, so
        // two lines give a difference of 1.
        QCOMPARE(code[0].lastBlock - code[0].firstBlock, 1);
        const QTextBlock codeLine = doc.findBlockByNumber(code[0].firstBlock);
        QVERIFY(codeLine.begin().fragment().charFormat().fontFixedPitch());
        QVERIFY(codeLine.blockFormat().background().style() != Qt::NoBrush);
        // A document always has a block after a table, so the end position lies outside it. One
        // character back is the end of the last cell, where currentTable() finds the table.
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousCharacter);
        QVERIFY(end.currentTable());
        // The header and one body row; the line of dashes only sets the alignment and gives no
        // row.
        QCOMPARE(end.currentTable()->rows(), 2);
        QCOMPARE(end.currentTable()->columns(), 2);
    }

    // Each cell's text stands in its own cell, aligned as its column asks;
    // the header row is bold; a row with fewer cells leaves the rest empty.
    void tableCellsHoldTheirText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("cells"); // row by row, "" for an empty cell
        QTest::addColumn<QList<int>>("alignment"); // Qt::Alignment of each column
        // The cells are listed as shown, so the backticks around x are gone, as is the address of
        // the link in the last case.
        QTest::newRow("aligned") << QStringLiteral("| name | value | note |\n|---|--:|:-:|\n| a | 1 | ok |\n| b | 22 | `x` |")
                                 << QStringList{"name", "value", "note", "a", "1", "ok", "b", "22", "x"}
                                 << QList<int>{int(Qt::AlignLeft), int(Qt::AlignRight), int(Qt::AlignHCenter)};
        // The row "only" has one cell out of two, and the missing one must still exist as an empty
        // cell.
        QTest::newRow("short row") << QStringLiteral("| k | v |\n|---|---|\n| only |\n| c | `d` |")
                                   << QStringList{"k", "v", "only", "", "c", "d"}
                                   << QList<int>{int(Qt::AlignLeft), int(Qt::AlignLeft)};
        QTest::newRow("after a paragraph") << QStringLiteral("Intro.\n\n| a |\n|:-:|\n| [x](https://x.io) |")
                                           << QStringList{"a", "x"} << QList<int>{int(Qt::AlignHCenter)};
    }
    void tableCellsHoldTheirText()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, alignment);
        QTextDocument doc;
        write(doc, markdown);
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousCharacter);
        QTextTable *table = end.currentTable();
        QVERIFY(table);
        QCOMPARE(table->columns(), int(alignment.size()));
        // Rows times columns must match the expected list before it is indexed below.
        QCOMPARE(table->rows() * table->columns(), int(cells.size()));
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor in = cell.firstCursorPosition();
                in.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                // The list runs row by row: in the short row case, row 1 and column 1 of two
                // columns give index 3, the empty cell.
                const QString expected = cells.at(r * table->columns() + c);
                QCOMPARE(in.selectedText(), expected);
                // An empty cell has no fragment whose format could be read, so the checks below do
                // not apply to it.
                if (expected.isEmpty())
                    continue;
                const QTextBlock block = cell.firstCursorPosition().block();
                // The mask drops the vertical bits, which the expected values do not contain.
                QCOMPARE(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask), alignment.at(c));
                // Checked in both directions: header cells must be bold and body cells must not.
                QCOMPARE(block.begin().fragment().charFormat().fontWeight() >= QFont::Bold, r == 0);
            }
        }
    }

    // A table is drawn as a grid of single 1 px lines: across the padding
    // just inside a cell, each line between or around cells is one pixel
    // wide, none is missing (an empty cell included) and none is doubled.
    void tableGridLinesAreSingle()
    {
        QTextDocument doc;
        doc.setDocumentMargin(4);
        // Three columns need four vertical lines, and the header with three body rows needs five
        // horizontal ones; these are the counts expected at the end.
        write(doc, QStringLiteral("| name | qty | price |\n|:--|:-:|--:|\n| apple | 3 | 1.20 |\n| only |\n| c | 12 | 10.00 |"));
        // The same width as the image, so document coordinates can be used directly as pixel
        // positions.
        doc.setTextWidth(400);
        // The height may be fractional, so one pixel is added after cutting it to a whole number.
        QImage image(400, int(doc.size().height()) + 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter painter(&image);
            doc.drawContents(&painter);
        }
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousCharacter);
        QTextTable *table = end.currentTable();
        QVERIFY(table);
        QAbstractTextDocumentLayout *layout = doc.documentLayout();
        // Blocks of table cells supply the scan positions, so these follow the font and padding in
        // use instead of being fixed numbers.
        const QRectF first = layout->blockBoundingRect(table->cellAt(1, 0).firstCursorPosition().block());
        const QRectF last = layout->blockBoundingRect(table->cellAt(2, 0).firstCursorPosition().block());
        // Runs of line pixels along a row or a column of the image.
        const auto lines = [&](bool across, int at) {
            // With `across` set, `at` is a y and the scan runs along x; otherwise it is an x and
            // the scan runs down.
            QList<int> widths;
            int run = 0;
            const int length = across ? image.width() : image.height();
            for (int i = 0; i < length; ++i) {
                // The background is filled white, so its red value is 255 and anything below 245
                // counts as part of a line.
                const bool ink = qRed(across ? image.pixel(i, at) : image.pixel(at, i)) < 245;
                if (ink) {
                    ++run;
                } else if (run > 0) {
                    // A run is stored at the first light pixel after it. A doubled line would give
                    // a 2 in the list, and a missing one would make the list shorter.
                    widths.append(run);
                    run = 0;
                }
            }
            return widths;
        };
        // Two pixels above the text of the second row: the vertical lines only.
        QCOMPARE(lines(true, int(first.top()) - 2), (QList<int>{1, 1, 1, 1}));
        // Two pixels left of the first column's text, within the table.
        QCOMPARE(lines(false, int(last.left()) - 2), (QList<int>{1, 1, 1, 1, 1}));
    }

    // A reply typed out a few characters a step, writing only the blocks
    // that changed, looks at every step like the same text written whole.
    void typingOutLooksLikeAWholeWrite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        // Bold, code and an address recur throughout, so steps of 7 characters keep stopping in
        // the middle of markers and links.
        QString paragraph;
        while (paragraph.size() < 1500)
            paragraph += QStringLiteral("The **agent** checked `the file` and found https://example.com/x, ok. ");
        QTest::newRow("one paragraph") << paragraph << 7;
        QTest::newRow("paragraphs") << QString(paragraph.left(400) + QStringLiteral("\n\n")).repeated(4) << 11;
        // Whether the opening asterisks mean bold is settled only about 600 characters later, so
        // text written long before may have to change.
        QString late = QStringLiteral("**") + QString(QStringLiteral("word ")).repeated(120) + QStringLiteral("** after");
        QTest::newRow("bold closed late") << late << 5;
        // Once "Sources:" is complete, splitSources() takes it off the body, which becomes shorter
        // than at the step before. Writing must cope with a body that shrinks, not just with one
        // that grows.
        QTest::newRow("lines shrink") << QStringLiteral("one two three four five six seven eight nine ten ").repeated(20)
                                          + QStringLiteral("\nSources:\nx") << 13;
        // Steps of three characters pass through half-typed fences, table rows and list markers,
        // each of which can change the kind of block the text belongs to.
        QTest::newRow("rich answer") << QStringLiteral("# Title\n\nIntro *text*.\n\n- a\n- b\n  1. c\n\n```py\nx = 1\ny = 2\n```\n\n"
                                                       "| a | b |\n|---|---|\n| 1 | 2 |\n\n> note\n\n---\n\nend") << 3;
    }
    void typingOutLooksLikeAWholeWrite()
    {
        QFETCH(QString, text);
        QFETCH(int, step);
        QTextDocument typed;
        // Margin and text width must be the same as for the whole document below, or the positions
        // would differ for reasons unrelated to writeTyped().
        typed.setDocumentMargin(0);
        typed.setTextWidth(300);
        // Belongs to this one document and is handed to each call, so it must outlive the loop's
        // steps.
        ChatMarkdown::Typed state;
        // The last step may run past the end, where left() returns the whole text: 10 characters
        // in steps of 3 are shown at 3, 6, 9 and 12. The exit test stands at the bottom so that
        // the complete text is compared too.
        for (int shown = step;; shown += step) {
            const QString body = ChatMarkdown::splitSources(text.left(shown)).body;
            const int before = typed.blockCount();
            const int first = ChatMarkdown::writeTyped(typed, state, body, style());
            // The result may equal the earlier block count, but a larger value would point past
            // the blocks that existed before the call.
            QVERIFY(first <= before);
            QTextDocument whole;
            whole.setDocumentMargin(0);
            whole.setTextWidth(300);
            write(whole, body);
            // Text is compared first, then the size, then each position, so a difference in
            // content is reported as such and not as shifted glyphs.
            QCOMPARE(typed.toPlainText(), whole.toPlainText());
            QCOMPARE(typed.size(), whole.size());
            QCOMPARE(glyphs(typed), glyphs(whole));
            if (shown >= text.size())
                break;
        }
    }

    void tailWithoutAddressesGivesNoChips()
    {
        // Chips come from addresses alone; list entries without one leave the result empty.
        QVERIFY(ChatMarkdown::sourceChips(QStringLiteral("Sources:\n- a book\n- a talk")).isEmpty());
    }
};

// Fonts, text layout and painting need a GUI application object, which this macro creates before
// the tests run.
QTEST_MAIN(TestChatMarkdown)
#include "test_chat_markdown.moc"
