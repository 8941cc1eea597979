/*
 * Builds MarkdownText widgets from Markdown strings and checks the QTextDocument that comes out,
 * read back either as one string per block or as runs of equally formatted text. Data functions
 * pair an input with its expected output, and the function of the same name compares them. The
 * link tests also install a recording launcher before they emit the browser's anchorClicked
 * signal, so an opened address lands in a list. Task suggestions are checked without a widget,
 * straight from text to a list of strings.
 */
#include "utils/url_launcher.h"
#include "utils/url_utils.h"
#include "widgets/cycles/markdown_text.h"

#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Both entry points write to the same list and report success, so a test can count launches
// without caring which of the two the click handler chose.
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override
    {
        // QCoro tasks start eagerly and nothing is awaited before this line, so the address is in
        // the list by the time the call returns.
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
};

// The runs of the document: text and whether it is bold, code or a link
// (its address).
struct Run
{
    QString text;
    bool bold = false;
    bool code = false;
    // Empty for text that is no link; the link tests rely on this to tell the two apart.
    QString href;
};

// Walks the blocks in document order, table cells included, and splits each into its fragments. Qt
// merges neighbouring text of equal format into one fragment, so a run ends where the format
// changes. Code is recognised by its fixed pitch flag alone.
QList<Run> runsOf(QTextDocument *doc)
{
    QList<Run> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            runs.append({f.text(), cf.fontWeight() >= QFont::Bold, cf.fontFixedPitch(),
                         cf.isAnchor() ? cf.anchorHref() : QString()});
        }
    }
    return runs;
}

// One entry per block, not per visual line: a line separator (U+2028) inside a block stays in its
// string.
QStringList linesOf(QTextDocument *doc)
{
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

} // namespace

class TestMarkdownText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row as well as each plain test, so a launcher installed by one case
    // cannot record the clicks of the next.
    void cleanup() { setUrlLauncher(nullptr); }

    // A result is read as the Markdown models write: the one writer of the
    // chat's answers draws it, block by block.
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("headings of any depth") << "# One\n#### Four" << QStringList{"One", "Four"};
        QTest::newRow("no blank is text") << "#Title" << QStringList{"#Title"};
        // List markers are drawn as characters of the block's text, so they show up in the lines.
        // A number keeps its own value and closing mark: "3) c" does not restart at 1.
        QTest::newRow("bullets and numbers") << "- a\n* b\n\n3) c" << QStringList{"• a", "• b", "3) c"};
        QTest::newRow("nested list") << "- a\n  - b" << QStringList{"• a", "◦ b"};
        QTest::newRow("crlf like lf") << "# Title\r\n- item\r\n\r\nlast" << QStringList{"Title", "• item", "last"};
        // The fence lines and the language name vanish; each code line becomes a block of its own
        // with its indentation kept.
        QTest::newRow("fenced code keeps its lines") << "```py\nx = 1\n  y\n```" << QStringList{"x = 1", "  y"};
        QTest::newRow("soft break stays a line") << "one\ntwo" << QStringList{QStringLiteral("one\u2028two")};
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        MarkdownText view(text, false);
        QCOMPARE(linesOf(view.document()), lines);
    }

    void drawnBlocks()
    {
        MarkdownText view(QStringLiteral("## Plan\n\n1) first **step**\n\nplain `code` here\n\n| a | b |\n|---|---|\n| 1 | 2 |"),
                          false);
        QTextDocument *doc = view.document();
        const QTextBlock heading = doc->begin();
        QCOMPARE(heading.text(), QStringLiteral("Plan"));
        QVERIFY(heading.begin().fragment().charFormat().fontWeight() >= QFont::Bold);
        QVERIFY(view.view()->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QList<Run> runs = runsOf(doc);
        // Matches a whole run, so "step" is found only if the bold text was split from "first ".
        // When nothing matches, the default Run has both flags false and the checks below fail
        // instead of passing by accident.
        auto find = [&](const QString &text) {
            for (const Run &r : runs)
                if (r.text == text)
                    return r;
            return Run{};
        };
        QVERIFY(find(QStringLiteral("step")).bold);
        QVERIFY(find(QStringLiteral("code")).code);
        // The table is a table, not pipes.
        QTextFrame *root = doc->rootFrame();
        // Qt represents a table as a QTextFrame subclass, so one in the body appears among the
        // root frame's direct children.
        bool table = false;
        for (QTextFrame *child : root->childFrames())
            table = table || qobject_cast<QTextTable *>(child);
        QVERIFY(table);
        QVERIFY(!doc->toPlainText().contains(QLatin1Char('|')));
        // The view is as tall as its text.
        QVERIFY(view.view()->height() >= int(doc->size().height()));
    }

    void inlineSpans_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("texts");
        // Runs parallel to the texts, one flag per run. Italic text is a separate run although its
        // flag is false: "a **one** b *two* c" gives five runs, and only the second is bold.
        QTest::addColumn<QList<bool>>("bold");
        // Single emphasis is italic now, as models mean it.
        QTest::newRow("double and single") << "a **one** b *two* c" << QStringList{"a ", "one", " b ", "two", " c"}
                                           << QList<bool>{false, true, false, false, false};
        QTest::newRow("lone pair stays") << "**open only" << QStringList{"**open only"} << QList<bool>{false};
        QTest::newRow("html is text") << "a <b>x</b> <script>alert(1)</script>"
                                      << QStringList{"a <b>x</b> <script>alert(1)</script>"} << QList<bool>{false};
    }

    void inlineSpans()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, bold);
        MarkdownText view(line, true);
        const QList<Run> runs = runsOf(view.document());
        // Must come before the loop: QCOMPARE leaves the function on a mismatch, so texts[i] stays
        // within range.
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
        // The prefix has 20 characters, so 30 more make 50, the longest address still expected as
        // its own label.
        const QString fifty = QStringLiteral("https://example.com/") + QString(30, QLatin1Char('a'));
        QTest::newRow("50 whole") << fifty << fifty << fifty;
        QTest::newRow("51 host without www") << QStringLiteral("https://www.example.com/") + QString(27, QLatin1Char('a'))
                                             << QStringLiteral("https://www.example.com/") + QString(27, QLatin1Char('a'))
                                             << QStringLiteral("example.com");
        QTest::newRow("in parentheses") << "see (https://a.com/x) now" << "https://a.com/x" << "https://a.com/x";
        // As in every Markdown reader: a sentence's full stop ends the address.
        QTest::newRow("full stop ends it") << "go to https://a.com/x." << "https://a.com/x" << "https://a.com/x";
        QTest::newRow("written link") << "[the docs](https://a.com/d)" << "https://a.com/d" << "the docs";
    }

    void links()
    {
        QFETCH(QString, line);
        QFETCH(QString, href);
        QFETCH(QString, label);
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        MarkdownText view(line, false);
        QTextBrowser *text = view.view();
        QString foundHref;
        QString foundLabel;
        // The last link found wins, which is enough because each row holds a single address.
        for (const Run &r : runsOf(text->document())) {
            if (!r.href.isEmpty()) {
                foundHref = r.href;
                foundLabel = r.text;
            }
        }
        QCOMPARE(foundHref, href);
        QCOMPARE(foundLabel, label);
        // Emitting the signal drives the view's own handler without having to find the link's
        // position on screen.
        Q_EMIT text->anchorClicked(QUrl(foundHref));
        QCOMPARE(launcher->opened.size(), 1);
    }

    void onlyWebAddressesBecomeLinks()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        MarkdownText view(QStringLiteral("javascript:alert(1) file:///etc/passwd mailto:a@b.c ftp://x.org"), false);
        QTextBrowser *text = view.view();
        for (const Run &r : runsOf(text->document()))
            QVERIFY2(r.href.isEmpty(), qPrintable(r.text));
        // A forged anchor of another scheme is still refused by the launcher.
        Q_EMIT text->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
        // The recorder accepts whatever it is given, so an empty list means the address was
        // stopped before reaching it.
        QVERIFY(launcher->opened.isEmpty());
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bulleted task") << "- 신청서 작성" << QStringList{"신청서 작성"};
        QTest::newRow("bulleted too short") << "- 확인" << QStringList{};
        // A line without a bullet or number still counts here, and its bold marks are gone from
        // the result.
        QTest::newRow("plain with both words") << "**마감**: 금요일까지 보고서 제출해야 함"
                                               << QStringList{"마감: 금요일까지 보고서 제출해야 함"};
        QTest::newRow("deadline word only") << "마감은 금요일" << QStringList{};
        QTest::newRow("numbered, case ignored") << "1) Submit the form" << QStringList{"Submit the form"};
        QTest::newRow("leading marks") << "## 마감 전 서류 준비 필요" << QStringList{"마감 전 서류 준비 필요"};
        QTest::newRow("repeats once") << "- 서류 준비하기\n- 서류 준비하기" << QStringList{"서류 준비하기"};
        QTest::newRow("crlf") << "- 서류 준비하기\r\n\r\n- 등록 완료하기\r\n" << QStringList{"서류 준비하기", "등록 완료하기"};
        // Six valid tasks go in; the first five come back in their original order and the sixth is
        // dropped.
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
