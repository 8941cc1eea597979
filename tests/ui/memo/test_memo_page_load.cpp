// A long page reaches the memo editor in pieces: what the user types while
// the rest comes in lands where it was typed, reaches the state at once, and
// the state (and so the store) never holds a half-loaded page.
#include "workspace_fixture.h"

#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/page_text_loader.h"

#include <QTextBlock>
#include <QVBoxLayout>

namespace {

QString longPage(int lines, const QString &tag = QStringLiteral("line"))
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("%1 %2").arg(tag).arg(i);
    return out.join(QLatin1Char('\n'));
}

// Keys as typed, Hangul and Enter included (QTest::keyClicks takes ASCII only).
void type(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

constexpr int kLines = PageTextLoader::kHeadLines + 2 * PageTextLoader::kSliceLines + 17;

} // namespace

class TestMemoPageLoad : public QObject
{
    Q_OBJECT

    struct Shown
    {
        std::unique_ptr<QWidget> window;
        MemoPad *pad = nullptr;
        MemoEditor *editor() const { return pad->editor(); }
    };

    static Shown show(WorkspaceFixture &f)
    {
        Shown s;
        s.window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(s.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        s.pad = new MemoPad(f.p(), s.window.get());
        layout->addWidget(s.pad);
        s.window->resize(900, 640);
        s.window->show();
        return s;
    }

private Q_SLOTS:
    void aLongPageComesInWholeAndUndoesNothing()
    {
        const QString page = longPage(kLines);
        WorkspaceFixture f({page});
        auto s = show(f);
        // The head is in before the rest, and the state holds the whole page.
        QVERIFY(s.editor()->document()->blockCount() < kLines);
        QCOMPARE(f.memo().memoText(), page);
        QTRY_COMPARE(s.editor()->toPlainText(), page);
        QCOMPARE(f.memo().memoText(), page);
        // Loading was not an edit the user could take back.
        QVERIFY(!s.editor()->document()->isUndoAvailable());
        QCOMPARE(f.storedPages().value(0).text, page);
    }

    // Keys typed while the page comes in: where they were typed, in the
    // state at once, and in the stored page.
    void typingWhileThePageComesIn_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::newRow("first line") << 0 << QStringLiteral("abc ");
        QTest::newRow("a new line in the head") << 10 << QStringLiteral("new task\n");
        QTest::newRow("Hangul") << 3 << QStringLiteral("회의 준비 ");
    }

    void typingWhileThePageComesIn()
    {
        QFETCH(int, line);
        QFETCH(QString, typed);
        const QString page = longPage(kLines);
        WorkspaceFixture f({page});
        auto s = show(f);
        s.editor()->setFocus();
        QVERIFY(s.editor()->document()->blockCount() < kLines);
        QTextCursor c(s.editor()->document()->findBlockByNumber(line));
        s.editor()->setTextCursor(c);
        type(s.editor(), typed);

        QStringList expected = page.split(QLatin1Char('\n'));
        expected[line].prepend(typed);
        const QString want = expected.join(QLatin1Char('\n'));
        // The state has the whole page with the keys in it at once, while
        // the editor is still short of the page's end.
        QVERIFY(s.editor()->document()->blockCount() < kLines);
        QCOMPARE(f.memo().memoText(), want);
        QCOMPARE(f.storedPages().value(0).text, want);

        QTRY_COMPARE(s.editor()->toPlainText(), want);
        QCOMPARE(f.memo().memoText(), want);
        QCOMPARE(f.storedPages().value(0).text, want);
        // The user's own keys stay where the user's caret is.
        QCOMPARE(s.editor()->textCursor().blockNumber(), line + int(typed.count(QLatin1Char('\n'))));
    }

    // A key typed while the page comes in changes the page where it falls,
    // in place: the page is neither read out of the editor nor copied per
    // key (the page's buffer stays the same from key to key).
    void aKeyWhileThePageComesInChangesOnlyItsPlace_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters in the head") << 5 << QStringLiteral("abcd efgh ");
        QTest::newRow("at the end of what is in") << -1 << QStringLiteral("xyz 0123 45");
        QTest::newRow("Hangul and a line break") << 7 << QStringLiteral("회의 준비\n내일 오후 ");
    }

    void aKeyWhileThePageComesInChangesOnlyItsPlace()
    {
        QFETCH(int, line);
        QFETCH(QString, typed);
        const QString page = longPage(kLines);
        WorkspaceFixture f({page});
        auto s = show(f);
        s.editor()->setFocus();
        QTextDocument *doc = s.editor()->document();
        QVERIFY(doc->blockCount() < kLines);
        QTextCursor c(doc);
        if (line < 0)
            c.movePosition(QTextCursor::End);
        else
            c.setPosition(doc->findBlockByNumber(line).position());
        const int at = c.position();
        s.editor()->setTextCursor(c);
        // The first key may give the page's buffer room to grow.
        type(s.editor(), typed.left(1));
        const QChar *buffer = f.memo().currentPage()->text.constData();
        for (const QChar ch : typed.mid(1)) {
            type(s.editor(), QString(ch));
            QCOMPARE(f.memo().currentPage()->text.constData(), buffer);
        }
        QVERIFY(doc->blockCount() < kLines);

        QString want = page;
        want.insert(at, typed);
        QCOMPARE(f.memo().memoText(), want);
        QTRY_COMPARE(s.editor()->toPlainText(), want);
        QCOMPARE(f.memo().memoText(), want);
        QCOMPARE(f.storedPages().value(0).text, want);
    }

    // Every state the page goes through while it loads is a whole page.
    void theStateNeverHoldsAHalfPage()
    {
        const QString page = longPage(kLines);
        WorkspaceFixture f({page});
        int shortest = kLines;
        QMetaObject::Connection watch;
        auto s = show(f);
        watch = connect(s.editor(), &QTextEdit::textChanged, this, [&] {
            shortest = std::min<int>(shortest, int(f.memo().memoText().count(QLatin1Char('\n')) + 1));
        });
        s.editor()->setFocus();
        type(s.editor(), QStringLiteral("x"));
        QTRY_VERIFY(s.editor()->document()->blockCount() == kLines);
        disconnect(watch);
        QCOMPARE(shortest, kLines);
        QCOMPARE(f.memo().memoText(), QStringLiteral("x") + page);
    }

    // The page changed by the state while it loads (a line added at its end,
    // text from elsewhere): the editor takes the new text whole and nothing
    // is doubled.
    void thePageChangesWhileItLoads()
    {
        const QString page = longPage(kLines);
        WorkspaceFixture f({page});
        auto s = show(f);
        QVERIFY(s.editor()->document()->blockCount() < kLines);
        f.memo().updateMemo(page + QStringLiteral("\nadded"));
        f.p().notifyListeners();
        QTRY_COMPARE(s.editor()->toPlainText(), page + QStringLiteral("\nadded"));
        QCOMPARE(f.memo().memoText(), page + QStringLiteral("\nadded"));

        const QString other = longPage(kLines, QStringLiteral("other"));
        f.memo().updateMemo(other);
        f.p().notifyListeners();
        QTRY_COMPARE(s.editor()->toPlainText(), other);
        QCOMPARE(f.memo().memoText(), other);
    }
};

QTEST_MAIN(TestMemoPageLoad)
#include "test_memo_page_load.moc"
