#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_text_layout.h"
#include "widgets/memo/plain_line_measure.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <random>

// The memo's own layout must put every line, cursor and band exactly where
// the general document layout puts them: it is only allowed to be faster.
class TestMemoTextLayout : public QObject
{
    Q_OBJECT

private:
    // A page as the memo editor sets it up (face, pitch, no margin) under
    // the memo's layout, and the same under the general one.
    struct Pair
    {
        QTextDocument memo;
        QTextDocument general;

        Pair(const QString &text, qreal width, qreal zoom = 1.0)
        {
            MemoEditor editor;
            editor.setZoom(zoom);
            const QTextDocument *shaped = editor.document();
            for (QTextDocument *doc : {&memo, &general}) {
                doc->setDefaultFont(shaped->defaultFont());
                doc->setDocumentMargin(0);
                doc->setPlainText(text);
                QTextCursor all(doc);
                all.select(QTextCursor::Document);
                all.setBlockFormat(shaped->firstBlock().blockFormat());
                doc->setTextWidth(width);
            }
            memo.setDocumentLayout(new MemoTextLayout(&memo));
        }

        MemoTextLayout *layout() const { return static_cast<MemoTextLayout *>(memo.documentLayout()); }
    };

    // Every block's box and lines, and hits across the page, alike in both.
    static void compareLayouts(Pair &pair)
    {
        pair.layout()->layoutAll();
        QAbstractTextDocumentLayout *a = pair.memo.documentLayout();
        QAbstractTextDocumentLayout *b = pair.general.documentLayout();
        QCOMPARE(pair.memo.toPlainText(), pair.general.toPlainText());
        QCOMPARE(pair.memo.blockCount(), pair.general.blockCount());
        for (QTextBlock x = pair.memo.firstBlock(), y = pair.general.firstBlock(); x.isValid(); x = x.next(), y = y.next()) {
            const QString where = QStringLiteral("block %1").arg(x.blockNumber());
            QVERIFY2(a->blockBoundingRect(x) == b->blockBoundingRect(y),
                     qPrintable(where + QStringLiteral(": %1 vs %2")
                                            .arg(a->blockBoundingRect(x).top())
                                            .arg(b->blockBoundingRect(y).top())));
            QCOMPARE(x.layout()->lineCount(), y.layout()->lineCount());
            for (int i = 0; i < x.layout()->lineCount(); ++i) {
                const QTextLine l = x.layout()->lineAt(i);
                const QTextLine m = y.layout()->lineAt(i);
                QVERIFY2(l.rect() == m.rect() && l.textStart() == m.textStart() && l.textLength() == m.textLength(),
                         qPrintable(where));
            }
        }
        QCOMPARE(a->documentSize().height(), b->documentSize().height());
        const qreal height = b->documentSize().height();
        for (qreal y = -5; y < height + 30; y += 7.3) {
            for (qreal x : {-3.0, 0.0, 11.0, 57.5, 200.0, 5000.0}) {
                QVERIFY2(a->hitTest({x, y}, Qt::FuzzyHit) == b->hitTest({x, y}, Qt::FuzzyHit),
                         qPrintable(QStringLiteral("at %1,%2: %3 vs %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(a->hitTest({x, y}, Qt::FuzzyHit))
                                        .arg(b->hitTest({x, y}, Qt::FuzzyHit))));
            }
        }
    }

    static QString longPage(int lines)
    {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("%1. 과제 %2 제출 by Friday").arg(i).arg(i * 7);
        return text.join(QLatin1Char('\n'));
    }


    // A page with long Hangul lines that wrap, and lines a fallback face
    // makes taller than the pitch (an estimate of their height is wrong).
    static QString wrappingPage(int lines)
    {
        QStringList text;
        for (int i = 0; i < lines; ++i) {
            if (i % 5 == 2)
                text << QStringLiteral("%1. 회의 자료 준비하고 발표 연습하기, then send the notes ").repeated(3).arg(i);
            else if (i % 7 == 3)
                text << QStringLiteral("%1. 생일 파티 😀🎉 준비").arg(i);
            else
                text << QStringLiteral("%1. 과제 %2 제출 by Friday").arg(i).arg(i * 7);
        }
        return text.join(QLatin1Char('\n'));
    }

    // Blocks whose layout holds lines now (asking makes an empty layout
    // for the others, which holds none).
    static int blocksHoldingLines(QTextDocument *doc)
    {
        int holding = 0;
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
            holding += b.layout()->lineCount() > 0 ? 1 : 0;
        return holding;
    }

    // Editors showing the same page as the memo pad shows one: under the
    // memo's layout, under the memo's layout keeping every line's layout,
    // and under the general one.
    struct Editors
    {
        QTextDocument memoPage;
        QTextDocument keepingPage;
        QTextDocument generalPage;
        MemoEditor memo;
        MemoEditor keeping;
        MemoEditor general;

        explicit Editors(const QString &text)
        {
            memoPage.setPlainText(text);
            keepingPage.setPlainText(text);
            generalPage.setPlainText(text);
            memo.showDocument(&memoPage);
            keeping.showDocument(&keepingPage);
            general.showDocument(&generalPage);
            generalPage.setDocumentLayout(nullptr);
            layout(keeping)->setKeptLayoutLimit(1'000'000);
            for (MemoEditor *editor : all()) {
                editor->resize(520, 400);
                // No caret blinking in one window and not in another.
                editor->setFocusPolicy(Qt::NoFocus);
            }
        }

        static MemoTextLayout *layout(const MemoEditor &editor)
        {
            return qobject_cast<MemoTextLayout *>(editor.document()->documentLayout());
        }
        MemoTextLayout *layout() const { return layout(memo); }
        QList<MemoEditor *> all() { return {&memo, &keeping, &general}; }
    };

private Q_SLOTS:
    // Lines far from the view let go of their layouts and keep their
    // measure: whatever is done with them afterwards, the page scrolls,
    // paints, answers clicks and places the caret exactly as under the
    // general layout, and the scroll range never moves for a line let go.
    // Steps: "page-through" (top to bottom a view at a time), "scroll:F"
    // (a share of the range), "insert:B:text" (at block B's start),
    // "remove:B:C" (blocks B to C's start), "select:B:C", "caret:B", "width:W", "compose:text" (an input
    // method's text at the caret).
    void linesLetGoFarFromTheViewComeBackTheSame_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("scroll far, then back") << QStringList{"page-through", "scroll:0"};
        QTest::newRow("a line far from the view made to wrap and back")
            << QStringList{"page-through", "scroll:0", "insert:640:" + QStringLiteral("긴 줄 long line ").repeated(30),
                           "insert:700:x", "scroll:0.9"};
        QTest::newRow("lines taken out far below") << QStringList{"page-through", "scroll:0.1", "remove:500:560"};
        QTest::newRow("a selection across lines let go")
            << QStringList{"page-through", "scroll:0", "select:3:720", "scroll:0.5", "scroll:1"};
        QTest::newRow("narrower and wider with lines let go")
            << QStringList{"page-through", "scroll:0.5", "width:330", "page-through", "scroll:0.3", "width:610"};
        QTest::newRow("composing on a line far below")
            << QStringList{"page-through", "caret:702", "compose:한", "scroll:0", "page-through", "caret:702"};
    }

    void linesLetGoFarFromTheViewComeBackTheSame()
    {
        QFETCH(QStringList, steps);
        Editors e(wrappingPage(800));
        QVERIFY(e.layout() && !Editors::layout(e.general));
        // Trims come often on a short page.
        e.layout()->setKeptLayoutLimit(20);
        for (MemoEditor *editor : e.all()) {
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
        }
        QTRY_COMPARE(e.layout()->pendingLines(), 0);
        QScrollBar *bar = e.memo.verticalScrollBar();
        QTRY_COMPARE(bar->maximum(), e.general.verticalScrollBar()->maximum());
        auto scrollTo = [&](int value) {
            for (MemoEditor *editor : e.all())
                editor->verticalScrollBar()->setValue(value);
            e.memo.viewport()->repaint();
            QCoreApplication::processEvents();
        };

        for (const QString &step : std::as_const(steps)) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QSizeF before = e.memo.document()->size();
            bool reshapes = false;
            if (verb == QLatin1String("page-through")) {
                for (int value = 0; value <= bar->maximum(); value += bar->pageStep())
                    scrollTo(value);
                scrollTo(bar->maximum());
            } else if (verb == QLatin1String("scroll")) {
                scrollTo(qRound(bar->maximum() * step.section(QLatin1Char(':'), 1, 1).toDouble()));
            } else if (verb == QLatin1String("width")) {
                reshapes = true;
                for (MemoEditor *editor : e.all())
                    editor->resize(step.section(QLatin1Char(':'), 1, 1).toInt(), 400);
            } else {
                reshapes = verb != QLatin1String("select") && verb != QLatin1String("caret");
                for (MemoEditor *editor : e.all()) {
                    QTextDocument *doc = editor->document();
                    const int at = doc->findBlockByNumber(step.section(QLatin1Char(':'), 1, 1).toInt()).position();
                    QTextCursor c(doc);
                    c.setPosition(at);
                    if (verb == QLatin1String("insert")) {
                        c.insertText(step.section(QLatin1Char(':'), 2));
                    } else if (verb == QLatin1String("remove")) {
                        c.setPosition(doc->findBlockByNumber(step.section(QLatin1Char(':'), 2, 2).toInt()).position(),
                                      QTextCursor::KeepAnchor);
                        c.removeSelectedText();
                    } else if (verb == QLatin1String("select")) {
                        const QTextBlock end = doc->findBlockByNumber(step.section(QLatin1Char(':'), 2, 2).toInt());
                        c.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
                        editor->setTextCursor(c);
                    } else if (verb == QLatin1String("caret")) {
                        editor->setTextCursor(c);
                    } else if (verb == QLatin1String("compose")) {
                        QInputMethodEvent compose(step.section(QLatin1Char(':'), 1),
                                                  {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1)});
                        QApplication::sendEvent(editor, &compose);
                    } else {
                        QFAIL(qPrintable(step));
                    }
                }
                e.memo.viewport()->repaint();
                QCoreApplication::processEvents();
            }
            if (!reshapes) {
                // Lines let go keep their measure: the range stands still.
                QCOMPARE(e.memo.document()->size(), before);
            }
            QTRY_COMPARE(bar->maximum(), e.general.verticalScrollBar()->maximum());
        }
        QTRY_COMPARE(e.layout()->pendingLines(), 0);
        QTRY_COMPARE(Editors::layout(e.keeping)->pendingLines(), 0);
        QTRY_COMPARE(e.keeping.verticalScrollBar()->maximum(), bar->maximum());

        // Only a few views' worth of lines hold a layout, wherever the
        // page was scrolled to.
        const int holding = blocksHoldingLines(e.memo.document());
        QVERIFY2(holding <= 120, qPrintable(QStringLiteral("%1 lines hold a layout").arg(holding)));

        // Everything looks and answers the same, here and elsewhere.
        const int here = bar->value();
        QList<int> views{here, here - bar->pageStep(), here + bar->pageStep(), 0, bar->maximum() / 3, bar->maximum()};
        for (int value : std::as_const(views)) {
            value = qBound(0, value, bar->maximum());
            scrollTo(value);
            QCOMPARE(bar->value(), e.general.verticalScrollBar()->value());
            QCOMPARE(bar->value(), e.keeping.verticalScrollBar()->value());
            const QImage a = e.memo.grab().toImage();
            const QImage b = e.general.grab().toImage();
            if (a != b) {
                a.save(QStringLiteral("memo-let-go.png"));
                b.save(QStringLiteral("general-let-go.png"));
            }
            QVERIFY2(a == b, qPrintable(QStringLiteral("scrolled to %1").arg(value)));
            // Hits against the memo's layout keeping every line: the general
            // one settles a point on the very edge between two lines the
            // other way.
            for (const QPoint p : {QPoint(30, 12), QPoint(200, 150), QPoint(480, 390)})
                QCOMPARE(e.memo.cursorForPosition(p).position(), e.keeping.cursorForPosition(p).position());
            QCOMPARE(e.memo.cursorRect(), e.general.cursorRect());
            QCOMPARE(e.memo.inputMethodQuery(Qt::ImCursorRectangle), e.general.inputMethodQuery(Qt::ImCursorRectangle));
        }
        // The caret moved by lines through lines let go lands alike.
        for (MemoEditor *editor : e.all()) {
            QTextCursor c = editor->textCursor();
            c.clearSelection();
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::Up, QTextCursor::MoveAnchor, 3);
            editor->setTextCursor(c);
        }
        QCOMPARE(e.memo.textCursor().position(), e.general.textCursor().position());
        QCOMPARE(e.memo.cursorRect(), e.general.cursorRect());
    }

    // A line that keeps its layout is laid out again at a new width before
    // anyone reads it, even when its height was measured by then.
    void aKeptLineIsNeverReadAtTheOldWidth()
    {
        Pair pair(wrappingPage(300), 500);
        pair.layout()->layoutAll();
        for (QTextDocument *doc : {&pair.memo, &pair.general}) {
            for (int n = 0; n < 60; ++n)
                doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(n));
        }
        QVERIFY(pair.layout()->keptLayouts() >= 60);
        for (QTextDocument *doc : {&pair.memo, &pair.general})
            doc->setTextWidth(230);
        pair.layout()->layoutAll();
        // A caret moved down reads the lines of the block it leaves.
        QTextCursor a(&pair.memo);
        QTextCursor b(&pair.general);
        for (QTextCursor *c : {&a, &b}) {
            c->setPosition(c->document()->findBlockByNumber(7).position() + 20);
            c->movePosition(QTextCursor::Down);
        }
        QCOMPARE(a.position(), b.position());
        compareLayouts(pair);
    }

    void linesStandWhereTheGeneralLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("zoom");
        const QString mixed = QStringLiteral("Submit the report\n알고리즘 과제 제출\n\n★ Prepare pitch 내일까지 😀\n\tindented\nlast");
        QTest::newRow("latin, hangul, emoji, blank") << mixed << 600.0 << 1.0;
        QTest::newRow("zoomed in") << mixed << 600.0 << 1.7;
        QTest::newRow("zoomed out") << mixed << 600.0 << 0.6;
        QTest::newRow("long lines wrap") << QString(QStringLiteral("word ").repeated(80) + QLatin1Char('\n')
                                                     + QStringLiteral("x").repeated(300) + QStringLiteral("\nend"))
                                         << 260.0 << 1.0;
        QTest::newRow("empty page") << QString() << 600.0 << 1.0;
        QTest::newRow("right to left") << QStringLiteral("abc\nمرحبا بالعالم\nשלום") << 400.0 << 1.0;
    }

    void linesStandWhereTheGeneralLayoutPutsThem()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(qreal, zoom);
        Pair pair(text, width, zoom);
        compareLayouts(pair);
    }

    // Plain lines are measured without shaping: the page's height after
    // measuring, before any line is laid out for real, is the general
    // layout's, and so is every line's once laid out. Rows mix the scripts
    // whose fonts differ in ascent and descent, and put lines right at the
    // width where shaping must decide.
    void plainLinesMeasureAsLaidOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("zoom");
        const QString scripts = QStringLiteral("Submit the report\n알고리즘 과제 제출\n회의 10:30 with Kim\n漢字 テスト\n"
                                               "“quoted” — dash … ¿¡ ñ ß Ł\n「括弧」、。！ＡＢＣ\n   \n\n끝 ");
        QTest::newRow("scripts") << scripts << 600.0 << 1.0;
        QTest::newRow("scripts, zoomed in") << scripts << 600.0 << 1.7;
        QTest::newRow("scripts, zoomed out") << scripts << 600.0 << 0.6;
        QString edge;
        for (int n = 30; n <= 60; ++n)
            edge += QStringLiteral("m").repeated(n) + QLatin1Char('\n') + QStringLiteral("가").repeated(n / 2)
                + QLatin1Char('\n');
        QTest::newRow("lines about the width") << edge << 300.0 << 1.0;
    }

    void plainLinesMeasureAsLaidOut()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(qreal, zoom);
        Pair pair(text, width, zoom);
        pair.layout()->layoutAll();
        QCOMPARE(pair.memo.documentLayout()->documentSize().height(),
                 pair.general.documentLayout()->documentSize().height());
        compareLayouts(pair);
    }

    // 3,000 random lines of the characters measured without shaping, in the
    // memo's face: where a height is given, shaping the line gives one line
    // of exactly that height; and nearly every short line is given one.
    void plainLineHeightIsTheShapedLines()
    {
        MemoEditor editor;
        const QFont font = editor.document()->defaultFont();
        QTextOption option = editor.document()->defaultTextOption();
        PlainLineMeasure measure;
        measure.setFace(font, option);
        std::mt19937 random(20261218);
        const QList<QPair<char16_t, char16_t>> ranges = {{0x20, 0x7E},     {0xA0, 0x24F},   {0x2010, 0x2027},
                                                         {0x2030, 0x205E}, {0x3000, 0x303F}, {0xAC00, 0xD7A3},
                                                         {0x4E00, 0x9FFF}, {0xFF01, 0xFF5E}};
        int given = 0;
        for (int i = 0; i < 3000; ++i) {
            QString line;
            const int length = int(random() % 40);
            const auto &range = ranges[qsizetype(random() % ranges.size())];
            for (int k = 0; k < length; ++k) {
                // Mostly one script with spaces and Latin in between, as
                // memo lines are.
                const auto &from = random() % 4 == 0 ? ranges[qsizetype(random() % ranges.size())] : range;
                const char16_t c = random() % 6 == 0 ? u' ' : char16_t(from.first + random() % (from.second - from.first + 1));
                if (PlainLineMeasure::isPlain(c))
                    line += QChar(c);
            }
            // Now and then a page that does not wrap.
            const qreal width = random() % 10 == 0 ? -1 : 200 + qreal(random() % 500);
            const std::optional<qreal> height = measure.oneLineHeight(line, width);
            if (!height)
                continue;
            ++given;
            QTextLayout shaped(line, font);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            shaped.setTextOption(option);
            shaped.beginLayout();
            QTextLine first = shaped.createLine();
            first.setLineWidth(width < 0 ? qreal(0x01000000) : width);
            const bool more = shaped.createLine().isValid();
            shaped.endLayout();
            const QString where = QStringLiteral("line ") + QString::number(i) + QStringLiteral(": \"") + line
                + QStringLiteral("\" at ") + QString::number(width);
            QVERIFY2(!more, qPrintable(where));
            QVERIFY2(*height == std::ceil(first.ascent() + first.descent() + first.leading()), qPrintable(where));
        }
        QVERIFY2(given > 2000, qPrintable(QString::number(given)));
        QVERIFY(!measure.oneLineHeight(QStringLiteral("emoji 😀"), -1));
        QVERIFY(!measure.oneLineHeight(QStringLiteral("tab\there"), -1));
        QVERIFY(!measure.oneLineHeight(QStringLiteral("مرحبا"), -1));
    }

    // Changes are laid out in place; afterwards the page is as if laid out
    // afresh. Steps: "insert:" position ":" text, "remove:" from ":" to,
    // "width:" pixels, "undo".
    void changesKeepThePageRight_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("typed on the first line") << 300 << QStringList{"insert:0:a", "insert:1:b", "insert:2:c"};
        QTest::newRow("typed at the end") << 300 << QStringList{"insert:-1:tail", "insert:-1:\nnew line"};
        QTest::newRow("a line made to wrap and back")
            << 50 << QStringList{"insert:3:" + QStringLiteral("long ").repeated(60), "undo"};
        QTest::newRow("lines split and joined") << 50 << QStringList{"insert:40:\n\n\n", "remove:39:44"};
        QTest::newRow("delete across many lines") << 400 << QStringList{"remove:100:6000"};
        QTest::newRow("paste of many lines") << 20 << QStringList{"insert:10:" + longPage(1500)};
        QTest::newRow("everything replaced") << 100 << QStringList{"remove:0:-1", "insert:0:fresh\npage"};
        QTest::newRow("narrower, then a keystroke") << 60 << QStringList{"width:180", "insert:5:z"};
    }

    void changesKeepThePageRight()
    {
        QFETCH(int, lines);
        QFETCH(QStringList, steps);
        Pair pair(longPage(lines), 500);
        pair.layout()->layoutAll();
        for (const QString &step : std::as_const(steps)) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            for (QTextDocument *doc : {&pair.memo, &pair.general}) {
                const int end = doc->characterCount() - 1;
                auto at = [end](int p) { return p < 0 ? end : qMin(p, end); };
                QTextCursor c(doc);
                if (verb == QLatin1String("insert")) {
                    c.setPosition(at(step.section(QLatin1Char(':'), 1, 1).toInt()));
                    c.insertText(step.section(QLatin1Char(':'), 2));
                } else if (verb == QLatin1String("remove")) {
                    c.setPosition(at(step.section(QLatin1Char(':'), 1, 1).toInt()));
                    c.setPosition(at(step.section(QLatin1Char(':'), 2, 2).toInt()), QTextCursor::KeepAnchor);
                    c.removeSelectedText();
                } else if (verb == QLatin1String("width")) {
                    doc->setTextWidth(step.section(QLatin1Char(':'), 1, 1).toDouble());
                } else if (verb == QLatin1String("undo")) {
                    doc->undo();
                }
            }
        }
        compareLayouts(pair);
        // Laid out when idle, too, without being asked.
        Pair idle(longPage(lines), 500);
        QTRY_COMPARE(idle.layout()->pendingLines(), 0);
    }

    // Typing new lines at the bottom of a full field scrolls with them.
    void newLinesAtTheBottomStayInView()
    {
        MemoEditor editor;
        editor.resize(400, 300);
        editor.setPlainText(longPage(30));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setFocus();
        editor.moveCursor(QTextCursor::End);
        for (int i = 0; i < 15; ++i) {
            QTest::keyClick(&editor, Qt::Key_Return);
            QTest::keyClicks(&editor, QStringLiteral("line %1").arg(i));
            const QRect caret = editor.cursorRect();
            QVERIFY2(editor.viewport()->rect().contains(caret),
                     qPrintable(QStringLiteral("line %1: caret at %2").arg(i).arg(caret.top())));
        }
    }

    // The editor looks the same under both layouts: text, bands of the
    // board's keyword, the selection, the hint-free page scrolled midway.
    void theEditorLooksTheSame_data()
    {
        QTest::addColumn<int>("scrollTo");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("typedAbove");
        QTest::newRow("top, with a selection") << 0 << true << false;
        QTest::newRow("scrolled, bands only") << 1200 << false << false;
        // Each band follows its line down as lines are typed above it.
        QTest::newRow("lines typed above the bands") << 0 << true << true;
    }

    void theEditorLooksTheSame()
    {
        QFETCH(int, scrollTo);
        QFETCH(bool, selection);
        QFETCH(bool, typedAbove);
        MemoEditor memo;
        MemoEditor general;
        const QString text = longPage(200) + QStringLiteral("\n") + QStringLiteral("wrapping ").repeated(40);
        QHash<int, QColor> bands;
        for (int i = 0; i < 205; i += 3)
            bands.insert(i, QColor(0xD9, 0x77, 0x06));
        // The general layout again under the second editor: there the
        // bands are the field's extra selections.
        general.document()->setDocumentLayout(nullptr);
        for (MemoEditor *editor : {&memo, &general}) {
            editor->resize(520, 400);
            editor->setPlainText(text);
            editor->setLineColors(bands);
        }
        QVERIFY(!qobject_cast<MemoTextLayout *>(general.document()->documentLayout()));
        QVERIFY(qobject_cast<MemoTextLayout *>(memo.document()->documentLayout()));
        for (MemoEditor *editor : {&memo, &general}) {
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
            if (selection) {
                QTextCursor c = editor->textCursor();
                c.setPosition(40);
                c.setPosition(260, QTextCursor::KeepAnchor);
                editor->setTextCursor(c);
            }
            if (typedAbove) {
                QTextCursor c = editor->textCursor();
                c.setPosition(editor->document()->findBlockByNumber(4).position());
                c.insertText(QStringLiteral("typed\n\n"));
                c.setPosition(editor->document()->findBlockByNumber(1).position() + 2);
                c.insertText(QStringLiteral("\n"));
            }
        }
        QTRY_COMPARE(memo.verticalScrollBar()->maximum(), general.verticalScrollBar()->maximum());
        for (MemoEditor *editor : {&memo, &general})
            editor->verticalScrollBar()->setValue(scrollTo);
        const QImage a = memo.grab().toImage();
        const QImage b = general.grab().toImage();
        if (a != b) {
            a.save(QStringLiteral("memo-layout.png"));
            b.save(QStringLiteral("general-layout.png"));
        }
        QVERIFY(a == b);
        // And a click lands on the same character.
        for (const QPoint p : {QPoint(30, 12), QPoint(200, 150), QPoint(400, 390)})
            QCOMPARE(memo.cursorForPosition(p).position(), general.cursorForPosition(p).position());
    }
};

QTEST_MAIN(TestMemoTextLayout)
#include "test_memo_text_layout.moc"
