#include "platform/url_launcher.h"
#include "utils/url_utils.h"
#include "widgets/cycles/markdown_text.h"

#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using Block = MarkdownText::Block;
using BlockType = MarkdownText::BlockType;

Q_DECLARE_METATYPE(MarkdownText::Block)

namespace {

class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
    LaunchOutcome launchExternal(const QUrl &url) override
    {
        opened << url.toString();
        return LaunchOutcome::answer(true);
    }
    LaunchOutcome launchDefault(const QUrl &url) override { return launchExternal(url); }
};

QTextBrowser *textOf(QWidget *block)
{
    if (auto *view = qobject_cast<QTextBrowser *>(block))
        return view;
    return block->findChild<QTextBrowser *>();
}

// The runs of one block's document: text and whether it is bold, code or a
// link (its address).
struct Run
{
    QString text;
    bool bold = false;
    bool code = false;
    QString href;
};

QList<Run> runsOf(QTextBrowser *view)
{
    QList<Run> runs;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            runs.append({f.text(), cf.fontWeight() >= QFont::Bold, cf.fontFixedPitch(),
                         cf.isAnchor() ? cf.anchorHref() : QString()});
        }
    }
    return runs;
}

} // namespace

class TestMarkdownText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setUrlLauncher(nullptr); }

    void blocks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<MarkdownText::Block>("block");
        const auto heading = [](const char *t) { return Block{BlockType::heading, QString::fromUtf8(t), {}}; };
        const auto item = [](const char *marker, const char *t) {
            return Block{BlockType::listItem, QString::fromUtf8(t), QString::fromUtf8(marker)};
        };
        const auto para = [](const QString &t) { return Block{BlockType::paragraph, t, {}}; };
        QTest::newRow("one #") << "# Title" << heading("Title");
        QTest::newRow("two #") << "## Title" << heading("Title");
        QTest::newRow("three #") << "###   Title" << heading("Title");
        QTest::newRow("four # is text") << "#### Title" << para("#### Title");
        QTest::newRow("no blank is text") << "#Title" << para("#Title");
        QTest::newRow("full-width blank") << QStringLiteral("#\u3000제목") << heading("제목");
        QTest::newRow("hyphen") << "- word" << item("•", "word");
        QTest::newRow("asterisk") << "* word" << item("•", "word");
        QTest::newRow("number paren") << "1) word" << item("1)", "word");
        QTest::newRow("number dot") << "12. word" << item("12.", "word");
        QTest::newRow("leading blanks dropped") << "    - nested" << item("•", "nested");
        QTest::newRow("more blanks stay") << "-  two" << item("•", " two");
        QTest::newRow("marker without blank") << "-word" << para("-word");
        QTest::newRow("empty") << "" << para("");
        QTest::newRow("heading before CR") << "# Title\r" << para("# Title\r");
        QTest::newRow("item before CR") << "- word\r" << para("- word\r");
    }

    void blocks()
    {
        QFETCH(QString, line);
        QFETCH(MarkdownText::Block, block);
        const QList<Block> blocks = MarkdownText::parseBlocks(line);
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().type, block.type);
        QCOMPARE(blocks.first().text, block.text);
        QCOMPARE(blocks.first().marker, block.marker);
    }

    void crlfSeparatesLinesLikeLf()
    {
        const QList<Block> lf = MarkdownText::parseBlocks(QStringLiteral("first\nsecond\n\nthird"));
        const QList<Block> crlf = MarkdownText::parseBlocks(QStringLiteral("first\r\nsecond\r\n\r\nthird"));
        QCOMPARE(crlf.size(), lf.size());
        for (qsizetype i = 0; i < lf.size(); ++i)
            QCOMPARE(crlf[i].type, BlockType::paragraph);

        // Drawn, the carriage returns leave nothing behind: one line per block,
        // and the empty line is a gap.
        MarkdownText view(QStringLiteral("# Title\r\n- item\r\n\r\nlast"), false);
        const QList<QWidget *> widgets = view.blockWidgets();
        QCOMPARE(widgets.size(), 4);
        QCOMPARE(textOf(widgets[0])->toPlainText(), QStringLiteral("# Title"));
        QCOMPARE(textOf(widgets[0])->document()->blockCount(), 1);
        QCOMPARE(textOf(widgets[1])->toPlainText(), QStringLiteral("- item"));
        QCOMPARE(widgets[2]->objectName(), QStringLiteral("markdownGap"));
        QCOMPARE(widgets[2]->height(), MarkdownText::kEmptyGap);
        QCOMPARE(textOf(widgets[3])->toPlainText(), QStringLiteral("last"));
    }

    void drawnBlocks()
    {
        MarkdownText view(QStringLiteral("## Plan\n1) first **step**\n   \nplain `code` here"), false);
        const QList<QWidget *> widgets = view.blockWidgets();
        QCOMPARE(widgets.size(), 4);
        // Headings are bold and cannot be selected; the rest can.
        QTextBrowser *heading = textOf(widgets[0]);
        QCOMPARE(heading->toPlainText(), QStringLiteral("Plan"));
        QVERIFY(runsOf(heading).first().bold);
        QVERIFY(!(heading->textInteractionFlags() & Qt::TextSelectableByMouse));
        auto *marker = widgets[1]->findChild<QLabel *>(QStringLiteral("markdownMarker"));
        QCOMPARE(marker->text(), QStringLiteral("1)"));
        QCOMPARE(marker->width(), MarkdownText::kMarkerWidth);
        QTextBrowser *item = textOf(widgets[1]);
        QVERIFY(item->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QList<Run> itemRuns = runsOf(item);
        QCOMPARE(itemRuns.size(), 2);
        QCOMPARE(itemRuns[1].text, QStringLiteral("step"));
        QVERIFY(itemRuns[1].bold);
        QCOMPARE(widgets[2]->objectName(), QStringLiteral("markdownGap"));
        const QList<Run> paraRuns = runsOf(textOf(widgets[3]));
        QCOMPARE(paraRuns.size(), 3);
        QVERIFY(paraRuns[1].code);
        QCOMPARE(paraRuns[1].text, QStringLiteral("code"));
    }

    void inlineSpans_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("bold");
        QTest::newRow("double and single") << "a **one** b *two* c" << QStringList{"a ", "one", " b ", "two", " c"}
                                           << QList<bool>{false, true, false, true, false};
        QTest::newRow("lone pair stays") << "**open only" << QStringList{"**open only"} << QList<bool>{false};
        QTest::newRow("html is text") << "<b>x</b> <script>alert(1)</script>"
                                      << QStringList{"<b>x</b> <script>alert(1)</script>"} << QList<bool>{false};
    }

    void inlineSpans()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, bold);
        MarkdownText view(line, true);
        const QList<Run> runs = runsOf(textOf(view.blockWidgets().first()));
        QCOMPARE(runs.size(), texts.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs[i].text, texts[i]);
            QCOMPARE(runs[i].bold, bold[i]);
        }
    }

    void links_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("label");
        const QString fifty = QStringLiteral("https://example.com/") + QString(30, QLatin1Char('a'));
        QTest::newRow("50 whole") << fifty << fifty << fifty;
        QTest::newRow("51 host without www") << QStringLiteral("https://www.example.com/") + QString(27, QLatin1Char('a'))
                                             << QStringLiteral("https://www.example.com/") + QString(27, QLatin1Char('a'))
                                             << QStringLiteral("example.com");
        QTest::newRow("in parentheses") << "see (https://a.com/x) now" << "https://a.com/x" << "https://a.com/x";
        QTest::newRow("full stop kept") << "go to https://a.com/x." << "https://a.com/x." << "https://a.com/x.";
        const QString unparsable = QStringLiteral("https://[") + QString(50, QLatin1Char('b'));
        QTest::newRow("unparsable long") << unparsable << unparsable << unparsable.left(45) + QStringLiteral("…");
    }

    void links()
    {
        QFETCH(QString, line);
        QFETCH(QString, href);
        QFETCH(QString, label);
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        MarkdownText view(line, false);
        QTextBrowser *text = textOf(view.blockWidgets().first());
        QString foundHref;
        QString foundLabel;
        for (const Run &r : runsOf(text)) {
            if (!r.href.isEmpty()) {
                foundHref = r.href;
                foundLabel = r.text;
            }
        }
        QCOMPARE(foundHref, href);
        QCOMPARE(foundLabel, label);
        Q_EMIT text->anchorClicked(QUrl(foundHref));
        QCOMPARE(launcher->opened.size(), 1);
    }

    void onlyWebAddressesBecomeLinks()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        MarkdownText view(QStringLiteral("javascript:alert(1) file:///etc/passwd mailto:a@b.c ftp://x.org"), false);
        QTextBrowser *text = textOf(view.blockWidgets().first());
        for (const Run &r : runsOf(text))
            QVERIFY2(r.href.isEmpty(), qPrintable(r.text));
        // A forged anchor of another scheme is still refused by the launcher.
        Q_EMIT text->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
        QVERIFY(launcher->opened.isEmpty());
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bulleted task") << "- 신청서 작성" << QStringList{"신청서 작성"};
        QTest::newRow("bulleted too short") << "- 확인" << QStringList{};
        QTest::newRow("plain with both words") << "**마감**: 금요일까지 보고서 제출해야 함"
                                               << QStringList{"마감: 금요일까지 보고서 제출해야 함"};
        QTest::newRow("deadline word only") << "마감은 금요일" << QStringList{};
        QTest::newRow("numbered, case ignored") << "1) Submit the form" << QStringList{"Submit the form"};
        QTest::newRow("leading marks") << "## 마감 전 서류 준비 필요" << QStringList{"마감 전 서류 준비 필요"};
        QTest::newRow("repeats once") << "- 서류 준비하기\n- 서류 준비하기" << QStringList{"서류 준비하기"};
        QTest::newRow("crlf") << "- 서류 준비하기\r\n\r\n- 등록 완료하기\r\n" << QStringList{"서류 준비하기", "등록 완료하기"};
        QTest::newRow("five at most") << "- 과제1 제출하기\n- 과제2 제출하기\n- 과제3 제출하기\n- 과제4 제출하기\n"
                                         "- 과제5 제출하기\n- 과제6 제출하기"
                                      << QStringList{"과제1 제출하기", "과제2 제출하기", "과제3 제출하기", "과제4 제출하기",
                                                     "과제5 제출하기"};
    }

    void suggestions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(extractTaskSuggestions(text), expected);
    }
};

QTEST_MAIN(TestMarkdownText)
#include "test_markdown_text.moc"
