#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_text_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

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

private Q_SLOTS:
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
        QTest::newRow("top, with a selection") << 0 << true;
        QTest::newRow("scrolled, bands only") << 1200 << false;
    }

    void theEditorLooksTheSame()
    {
        QFETCH(int, scrollTo);
        QFETCH(bool, selection);
        MemoEditor memo;
        MemoEditor general;
        const QString text = longPage(200) + QStringLiteral("\n") + QStringLiteral("wrapping ").repeated(40);
        QHash<int, QColor> bands;
        for (int i = 0; i < 205; i += 3)
            bands.insert(i, QColor(0xD9, 0x77, 0x06));
        for (MemoEditor *editor : {&memo, &general}) {
            editor->resize(520, 400);
            editor->setPlainText(text);
            editor->setLineColors(bands);
        }
        // The general layout again under the second editor.
        general.document()->setDocumentLayout(nullptr);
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
