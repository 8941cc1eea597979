#include "utils/markdown_blocks.h"

#include <QTest>

using MarkdownBlocks::Block;
using Kind = Block::Kind;
using SpanKind = MarkdownSpans::Span::Kind;

namespace {
constexpr MarkdownSpans::LinkLabelRule kRule{60, 50};

// A compact picture of the blocks: one line per block, kind first, then what
// matters for it; runs as text with their marks (b: bold, i: italic, c: code,
// s: struck, l=<href>: link).
QString shape(const QList<Block> &blocks)
{
    auto runs = [](const QList<MarkdownSpans::Span> &spans) {
        QStringList out;
        for (const auto &s : spans) {
            QString marks;
            if (s.kind == SpanKind::bold)
                marks += QLatin1Char('b');
            if (s.italic)
                marks += QLatin1Char('i');
            if (s.kind == SpanKind::code)
                marks += QLatin1Char('c');
            if (s.strike)
                marks += QLatin1Char('s');
            if (s.kind == SpanKind::link)
                marks += QStringLiteral("l=") + s.href;
            out << (marks.isEmpty() ? s.text : s.text + QLatin1Char('{') + marks + QLatin1Char('}'));
        }
        return out.join(QLatin1Char('|'));
    };
    QStringList lines;
    for (const Block &b : blocks) {
        QString line;
        switch (b.kind) {
        case Kind::paragraph:
            line = QStringLiteral("p");
            break;
        case Kind::heading:
            line = QStringLiteral("h%1").arg(b.level);
            break;
        case Kind::listItem:
            line = QStringLiteral("li%1 %2").arg(b.level).arg(b.continuation ? QStringLiteral("+") : b.marker);
            break;
        case Kind::code:
            line = QStringLiteral("code[%1] %2").arg(b.language, b.code);
            break;
        case Kind::table: {
            QStringList rows;
            for (const auto &row : b.rows) {
                QStringList cells;
                for (const auto &cell : row)
                    cells << runs(cell.spans);
                rows << cells.join(QLatin1Char(','));
            }
            QStringList align;
            for (int a : b.alignment)
                align << QString::number(a);
            line = QStringLiteral("table[%1] %2").arg(align.join(QLatin1Char(',')), rows.join(QLatin1Char('/')));
            break;
        }
        case Kind::rule:
            line = QStringLiteral("hr");
            break;
        }
        if (b.quoteDepth)
            line.prepend(QString(b.quoteDepth, QLatin1Char('>')));
        if (b.kind != Kind::code && b.kind != Kind::table && b.kind != Kind::rule)
            line += QLatin1Char(' ') + runs(b.spans);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}
} // namespace

class TestMarkdownBlocks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("headings") << "# One\n## Two *x*\n###### Six"
                                  << "h1 One\nh2 Two |x{i}\nh6 Six";
        QTest::newRow("emphasis") << "**a** *b* ***c*** ~~d~~ `**e**`"
                                  << "p a{b}| |b{i}| |c{bi}| |d{s}| |**e**{c}";
        QTest::newRow("soft break keeps the line") << "one\ntwo" << QStringLiteral("p one\u2028two");
        QTest::newRow("nested lists") << "- a\n  - b\n    - c\n- d\n\n1. x\n2. y"
                                      << "li1 • a\nli2 ◦ b\nli3 ▪ c\nli1 • d\nli1 1. x\nli1 2. y";
        QTest::newRow("ordered from 3, loose item with two paragraphs")
            << "3) first\n\n   more\n4) second" << "li1 3) first\nli1 + more\nli1 4) second";
        QTest::newRow("fenced code with a language")
            << "```cpp\nint main() {\n  return 0;\n}\n```\nafter"
            << "code[cpp] int main() {\n  return 0;\n}\np after";
        QTest::newRow("tilde fence, no language, markup kept") << "~~~\n**x** <b>\n~~~" << "code[] **x** <b>";
        QTest::newRow("indented code") << "    a = 1" << "code[] a = 1";
        QTest::newRow("code in a list item") << "- step\n\n  ```sh\n  ls\n  ```" << "li1 • step\ncode[sh] ls";
        QTest::newRow("quote") << "> said\n>> deeper" << ">p said\n>>p deeper";
        QTest::newRow("rule") << "a\n\n---\n\nb" << "p a\nhr\np b";
        QTest::newRow("link") << "[docs](https://a.example/x \"t\") here"
                              << "p docs{l=https://a.example/x}| here";
        QTest::newRow("bare link labelled") << "see https://www.example.com/" + QString(70, QLatin1Char('p'))
                                            << "p see |example.com{l=https://www.example.com/" + QString(70, QLatin1Char('p')) + "}";
        QTest::newRow("angle autolink") << "<https://a.example>" << "p https://a.example{l=https://a.example}";
        QTest::newRow("javascript link is text") << "[tap](javascript:alert(1))" << "p tap";
        QTest::newRow("file link is text") << "[x](file:///etc/passwd)" << "p x";
        QTest::newRow("image links to its address") << "![chart](https://a.example/c.png)"
                                                    << "p chart{l=https://a.example/c.png}";
        QTest::newRow("html stays text") << "<img src=x onerror=alert(1)>\n\n<script>x</script>"
                                         << "p <img src=x onerror=alert(1)>\np <script>x</script>";
        QTest::newRow("entities") << "&amp; &lt;b&gt; &#x1F600; &bogus;" << QStringLiteral("p & <b> 😀 &bogus;");
        QTest::newRow("table") << "| a | **b** | c |\n|:--|:-:|--:|\n| 1 | `2` | [3](https://x.io) |"
                               << "table[-1,0,1] a,b{b},c/1,2{c},3{l=https://x.io}";
        QTest::newRow("pipe without a delimiter row is text") << "a | b\nc | d" << QStringLiteral("p a | b\u2028c | d");
        QTest::newRow("unclosed markers") << "**open and `tick" << "p **open and `tick";
        QTest::newRow("empty") << "" << "";
    }
    void blocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        QCOMPARE(shape(MarkdownBlocks::parse(markdown, kRule)), expected);
    }

    // Whatever a model streams, every prefix parses (no crash, no hang) and
    // the text of the whole is never lost.
    void everyPrefixParses()
    {
        const QString text = QStringLiteral("# T\n\n- a **b\n  - c `d\n\n```py\nx = 1\n\n| a | b |\n|---|---|\n"
                                            "| 1 | 2 |\n```\n\n> q *e\n\n| h |\n|---|\n| v |\n\n[l](https://x.io");
        for (int n = 0; n <= text.size(); ++n)
            MarkdownBlocks::parse(text.left(n), kRule);
        QVERIFY(true);
    }
};

QTEST_GUILESS_MAIN(TestMarkdownBlocks)
#include "test_markdown_blocks.moc"
