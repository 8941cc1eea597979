/*
 * Drives the memo pad with simulated keys, clicks, wheel turns and clipboard pastes, and checks
 * that its editor, header, tabs, toolbar and sorted view agree with the memo and home controllers.
 * Text moves both ways: an edit in the editor goes to the current page at once, while a change
 * made in the controller reaches the editor through a notification, and a focused editor takes it
 * only when the page carries a new revision. Widget tests build a fixture first and then put the
 * pad, or the whole home screen, in a window; tests about focus also need that window to be
 * active. The functions that make texts and colours are checked separately from data rows. Most
 * waits are retried checks, because toolbar, focus and animations settle through timers and
 * events.
 */
#include "workspace_fixture.h"
#include "paint_count.h"
#include "../home/shown_texts.h"

#include "providers/home/home_controller.h"
#include "providers/sync/sync_controller.h"
#include "screens/home_screen.h"
#include "platform/screenshot_shortcut.h"
#include "theme/app_theme.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/memo_pad_header.h"
#include "widgets/memo/memo_pad_text.h"
#include "widgets/memo/memo_page_tabs.h"
#include "widgets/memo/memo_selection_toolbar.h"
#include "widgets/memo/memo_sorted_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/toggle_animation.h"
#include "widgets/common/transient_notice.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QSignalSpy>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QLayout>
#include <QMimeData>
#include <QRawFont>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

using namespace MemoPadText;

// The slots run in the order they are declared, in one process. Theme, translations and clipboard
// are shared by the whole application, so a test that changes them affects the ones after it.
class TestMemoPad : public QObject
{
    Q_OBJECT

private:
    // A pad together with the window that owns it. In the tests it is declared after the fixture,
    // so it is destroyed first and the pad goes away while its provider still exists.
    struct Shown
    {
        std::unique_ptr<QWidget> window;
        // Not owned here: the window deletes the pad as its child. A test may delete the pad
        // earlier, which also takes it out of the window's children, but must not use this pointer
        // afterwards.
        MemoPad *pad = nullptr;
        MemoEditor *editor() const { return pad->editor(); }
    };

    // The pad in a window of its own, with the toolbar delays shortened.
    static Shown show(ProviderFixture &f)
    {
        Shown s;
        s.window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(s.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        s.pad = new MemoPad(f.p(), s.window.get());
        // The selection is looked at 5 ms after a release and the toolbar hides after 50 ms, so
        // fixed waits of 30 or 40 ms are enough to show that the toolbar did not appear. Tests
        // that need to see the pending hide raise the second value.
        s.pad->timings().selectionCheckMs = 5;
        s.pad->timings().toolbarHideMs = 50;
        layout->addWidget(s.pad);
        s.window->resize(900, 640);
        s.window->show();
        // Keyboard focus goes only to a widget in the active window. Whether activation worked is
        // not checked here; where it matters, a failure shows up as focusEditor() running out of
        // time.
        s.window->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(s.window.get());
        return s;
    }

    static void focusEditor(Shown &s, BoardFixture &f)
    {
        s.editor()->setFocus();
        // Waits for the controller's flag and not just for the widget's focus, because that flag
        // decides whether a change from elsewhere may replace the text. On a timeout the macro
        // returns from this helper only, after marking the test as failed.
        QTRY_VERIFY(f.p().memo().memoFieldFocused());
    }

    // A pointer-driven word selection: double-click on the word that
    // starts at position pos.
    static void doubleClickAt(MemoEditor *editor, int pos)
    {
        QTextCursor c(editor->document());
        c.setPosition(pos);
        // The cursor rectangle lies on the boundary before the character at pos. Two pixels to the
        // right lands inside that character, so the word picked is the one there and not the one
        // before. Coordinates are those of the viewport, which is also where the events go.
        const QPoint p = editor->cursorRect(c).center() + QPoint(2, 0);
        // A real double-click ends with a release, which QTest leaves out.
        QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, p);
    }

    static void wheel(MemoEditor *editor, int deltaY, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        const QPointF pos(20, 20);
        // The pixel delta is left empty, as with an ordinary mouse wheel, and the movement is put
        // in the angle delta, where 120 is one notch. Control is held unless a caller says
        // otherwise, since that is what turns scrolling into zooming.
        QWheelEvent event(pos, editor->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor->viewport(), &event);
    }

    static TaskItem task(const QString &text, TaskPriority priority, TaskCategory category = TaskCategory::general)
    {
        return BoardFixture::task(text, text, priority, category);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The theme flag is a global. Colour checks such as the amber of the keyword bands expect
        // the light theme, so it is set before the first test runs.
        AppTheme::isDark = false;
    }

    // ------------------------------------------------------------ star

    void starToggle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected"); // the same text: nothing changes
        const QString star = starMark();
        QTest::newRow("stars the line") << "A\nB" << "B" << "A\n" + star + "B";
        QTest::newRow("unstars it again") << "A\n" + star + "B" << "B" << "A\nB";
        // The selection is trimmed before the search, so "  B \t" is looked up as "B". A selection
        // of nothing but blanks therefore finds nothing, as a later row shows.
        QTest::newRow("blanks around the selection") << "A\nB" << "  B \t" << "A\n" + star + "B";
        QTest::newRow("earlier line wins") << "Buy B\nB" << "B" << star + "Buy B\nB";
        // A star counts as a mark only at the very start of the line. Behind two blanks it is
        // ordinary text, so toggling adds a second star in front and does not remove the first.
        QTest::newRow("indented star is not a mark") << "  " + star + "B" << "B" << star + "  " + star + "B";
        QTest::newRow("several lines change nothing") << "A\nB" << "A\nB" << "A\nB";
        QTest::newRow("no line holds it") << "A\nB" << "C" << "A\nB";
        QTest::newRow("blank selection") << "A\nB" << "   " << "A\nB";
        QTest::newRow("last line empty") << "A\n" << "A" << star + "A\n";
    }

    void starToggle()
    {
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        // No result means that nothing changes, so the original text stands in for it. A row that
        // expects its own input back therefore covers both a refusal and an unchanged text.
        QCOMPARE(toggleStarOnLine(text, selected).value_or(text), expected);
    }

    void starFromToolbarIsAnEdit()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("A\nB"));
        auto s = show(f);
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("A\nB"));
        const QString pageId = f.p().memo().pages().at(0).id;
        f.p().memo().savePagesNow();

        focusEditor(s, f);
        // In "A\nB" the letter B is at position 2, after A at 0 and the line break at 1.
        doubleClickAt(s.editor(), 2);
        QTRY_VERIFY(s.pad->toolbarShown());
        QCOMPARE(s.pad->selectedText(), QStringLiteral("B"));
        const QDateTime before = f.p().lastInteractionAt();
        // Time stamps count in milliseconds. The short wait makes sure that an interaction
        // recorded by the click is later than the stored one and not equal to it.
        QTest::qWait(5);
        QTest::mouseClick(s.pad->toolbar()->button(MemoSelectionToolbar::Action::star), Qt::LeftButton);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("A\n★ B"));
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("A\n★ B"));
        QVERIFY(!s.pad->toolbarShown());
        // Went the way of typing: the edit is recorded, and the analysis is
        // scheduled again so the starred line keeps its task.
        QVERIFY(f.p().lastInteractionAt() > before);
        // The analysis may already have started by the time this line runs, so a waiting timer and
        // a running analysis both count as scheduled.
        QVERIFY(f.p().memo().analysisDebounce()->isActive() || f.p().memo().isAnalyzing());
        QVERIFY(f.p().sync().dirtyPageIds().contains(pageId));

        // The star and its blank have moved B two places, from 2 to 4. A second star on the same
        // line takes the mark away again.
        doubleClickAt(s.editor(), 4);
        QTRY_VERIFY(s.pad->toolbarShown());
        QTest::mouseClick(s.pad->toolbar()->button(MemoSelectionToolbar::Action::star), Qt::LeftButton);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("A\nB"));
        // The editor's own undo takes the star back like typed text.
        s.editor()->undo();
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("A\n★ B"));
    }

    void toolbarActionsReachTheirParts()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("call the bank"));
        auto s = show(f);
        QStringList investigated, saved;
        MemoPadHooks hooks;
        hooks.investigateText = [&](const QString &t) { investigated << t; };
        hooks.saveTextToCalendar = [&](const QString &t) { saved << t; };
        s.pad->setHooks(hooks);

        // Positions in "call the bank": "the" starts at 5 and "bank" at 9. Each action hands over
        // the selected word, not the whole line, hides the bar and leaves the memo alone.
        doubleClickAt(s.editor(), 5);
        QTRY_VERIFY(s.pad->toolbarShown());
        QTest::mouseClick(s.pad->toolbar()->button(MemoSelectionToolbar::Action::search), Qt::LeftButton);
        QCOMPARE(investigated, QStringList{QStringLiteral("the")});
        QVERIFY(!s.pad->toolbarShown());

        doubleClickAt(s.editor(), 9);
        QTRY_VERIFY(s.pad->toolbarShown());
        QTest::mouseClick(s.pad->toolbar()->button(MemoSelectionToolbar::Action::calendar), Qt::LeftButton);
        QCOMPARE(saved, QStringList{QStringLiteral("bank")});
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("call the bank"));
    }

    // ------------------------------------------------------------ toolbar

    void toolbarFollowsThePointerOnly()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("first line\nsecond line"));
        auto s = show(f);
        // Long enough that the pending hide is still there when looked at
        // right after the click, however loaded the machine.
        s.pad->timings().toolbarHideMs = 1000;
        focusEditor(s, f);

        // A keyboard-only selection never shows it.
        QTest::keyClick(s.editor(), Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(s.editor()->textCursor().hasSelection());
        // Eight times the 5 ms after which a selection is looked at, so a toolbar triggered by the
        // keyboard selection would be up by now.
        QTest::qWait(40);
        QVERIFY(!s.pad->toolbar()->isVisible());

        // A release over a selection shows it above the selection's line,
        // centred on it but never closer than 8 px to the left edge.
        doubleClickAt(s.editor(), 12);
        QTRY_VERIFY(s.pad->toolbarShown());
        QCOMPARE(s.pad->selectedText(), QStringLiteral("second"));
        QVERIFY(s.pad->toolbarPosition().has_value());
        // The bar is 110 px to the left of the anchor, half its width. An anchor at x = 300 puts
        // it at 190; one at x = 60 would give -50, so the bar stops at 8.
        QTRY_COMPARE(s.pad->toolbar()->pos().x(), qMax(8, s.pad->toolbarPosition()->x() - 110));

        // A release without a selection hides it, but only after a delay.
        QTextCursor c(s.editor()->document());
        const QPoint p = s.editor()->cursorRect(c).center();
        // The cursor made above stands at position 0, in the first line, so this click drops the
        // selection in the second. The bar has to stay up while the timer runs, which the next two
        // checks look at before waiting for the hide.
        QTest::mouseClick(s.editor()->viewport(), Qt::LeftButton, {}, p);
        QTRY_VERIFY(s.pad->toolbarHideTimer()->isActive());
        QVERIFY(s.pad->toolbar()->isVisible());
        QTRY_VERIFY(!s.pad->toolbar()->isVisible());
        // The remembered selection and position are cleared together with the bar, so no later
        // action can work on text that is no longer selected.
        QCOMPARE(s.pad->selectedText(), QString());
        QVERIFY(!s.pad->toolbarPosition());

        // A new selection within the delay keeps the bar up.
        doubleClickAt(s.editor(), 0);
        QTRY_VERIFY(s.pad->toolbarShown());
        // Far from the double-click, so that it is not taken as a third click.
        QTextCursor end(s.editor()->document());
        end.movePosition(QTextCursor::End);
        QTest::mouseClick(s.editor()->viewport(), Qt::LeftButton, {}, s.editor()->cursorRect(end).center());
        QTRY_VERIFY(s.pad->toolbarHideTimer()->isActive());
        doubleClickAt(s.editor(), 12);
        // The new selection must stop the timer, not merely outlast it. The wait that follows is
        // longer than the full delay, so a hide that was still pending would have fired by the
        // time the bar is checked.
        QTRY_VERIFY(!s.pad->toolbarHideTimer()->isActive());
        QTest::qWait(s.pad->timings().toolbarHideMs + 30);
        QVERIFY(s.pad->toolbarShown());

        // Typing hides it at once.
        QTest::keyClick(s.editor(), Qt::Key_X);
        // Checked without a retry: a key press must hide the bar within its own event and not go
        // through the delay.
        QVERIFY(!s.pad->toolbar()->isVisible());
        QCOMPARE(s.pad->selectedText(), QString());
    }

    void blankSelectionShowsNoToolbar()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("a    b"));
        auto s = show(f);
        QTextCursor c(s.editor()->document());
        c.setPosition(2);
        c.setPosition(4, QTextCursor::KeepAnchor);
        s.editor()->setTextCursor(c);
        // The selection covers two blanks, positions 2 to 4, and is made in code. A real click
        // would drop it with its press, so the release is built by hand and sent alone.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 30), s.editor()->viewport()->mapToGlobal(QPointF(30, 30)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s.editor()->viewport(), &release);
        QTest::qWait(30);
        QVERIFY(!s.pad->toolbar()->isVisible());
    }

    // ------------------------------------------------------------ text sync

    void onlyTextChangesAreEdits()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("one"));
        auto s = show(f);
        focusEditor(s, f);
        QTest::keyClick(s.editor(), Qt::Key_End);
        QTest::keyClicks(s.editor(), QStringLiteral(" two"));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("one two"));

        // Cursor moves, selections and line colours are not edits.
        const QDateTime before = f.p().lastInteractionAt();
        // Typing " two" has started the timer. Stopping it here means that it can only be active
        // at the end if one of the following steps was taken for an edit.
        f.p().memo().analysisDebounce()->stop();
        QTest::qWait(5);
        QTest::keyClick(s.editor(), Qt::Key_Home);
        QTest::keyClick(s.editor(), Qt::Key_End, Qt::ShiftModifier);
        QTest::mouseClick(s.editor()->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
        // Colouring lines changes how the text is drawn and not the text, so it must not reach the
        // page or wake the analysis.
        s.editor()->setLineColors({{0, QColor(Qt::red)}});
        QCOMPARE(f.p().lastInteractionAt(), before);
        QVERIFY(!f.p().memo().analysisDebounce()->isActive());
    }

    void rewriteWhileTyping()
    {
        BoardFixture f;
        auto s = show(f);
        focusEditor(s, f);
        QTest::keyClicks(s.editor(), QStringLiteral("abc"));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("abc"));

        // Without a new revision the focused editor keeps its own text ...
        f.p().memo().updateMemo(QStringLiteral("from elsewhere"));
        f.p().notifyListeners();
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("abc"));
        // ... until it loses the focus.
        s.editor()->clearFocus();
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("from elsewhere"));
        // Brings page and editor back to "abc" while the editor is unfocused, so that the next
        // part starts with both sides equal and the cursor can be put at position 3.
        f.p().memo().updateMemo(QStringLiteral("abc"));
        f.p().notifyListeners();
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("abc"));
        focusEditor(s, f);
        QTest::keyClick(s.editor(), Qt::Key_End);

        // A rewrite with a new revision comes in while typing, keeps the
        // focus and the cursor, and is not echoed back as an edit.
        f.p().memo()._appendWidgetMemoLine(QStringLiteral("added"));
        // Taken after the append, because the append itself may count as an interaction. What must
        // not move the time is the notification that brings the new text into the editor.
        const QDateTime afterAppend = f.p().lastInteractionAt();
        QTest::qWait(5);
        f.p().notifyListeners();
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("abc\nadded"));
        QVERIFY(s.editor()->hasFocus());
        // The line was added behind the cursor, so position 3 is still the end of "abc", and the
        // "d" typed next lands there and not at the end of the page.
        QCOMPARE(s.editor()->textCursor().position(), 3);
        QCOMPARE(f.p().lastInteractionAt(), afterAppend);
        QTest::keyClicks(s.editor(), QStringLiteral("d"));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("abcd\nadded"));
    }

    // Keystrokes reach the page as changes of its text; whatever the user
    // does, the page must hold exactly the editor's text and its line count.
    // Steps: "type:" text, "paste:" text, "ime:" committed text, "select:"
    // anchor,position, "delete", "backspace", "undo", "redo", "elsewhere:"
    // a text the page takes while the user types (no new revision).
    void pageHoldsTheEditorsText_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        // The positions in the rows count in this text: alpha 0 to 4, beta 6 to 9, gamma 11 to 15,
        // with line breaks at 5 and 10 and the end at 16.
        const QString three = QStringLiteral("alpha\nbeta\ngamma");
        QTest::newRow("typed at the start") << three << QStringList{"select:0,0", "type:x y"} << "x yalpha\nbeta\ngamma";
        QTest::newRow("typed in the middle") << three << QStringList{"select:8,8", "type:Q"} << "alpha\nbeQta\ngamma";
        QTest::newRow("typed at the end, new lines") << three << QStringList{"select:16,16", "type:\rdelta\r"}
                                                     << "alpha\nbeta\ngamma\ndelta\n";
        QTest::newRow("paste of many lines") << three
                                             << QStringList{"select:6,6", "paste:1\n2\n3\n4\n5\n6\n7\n8\n9\n"}
                                             << "alpha\n1\n2\n3\n4\n5\n6\n7\n8\n9\nbeta\ngamma";
        // From 2 to 13 everything between "al" and "mma" is replaced, which takes out two line
        // breaks and puts one in. The line count has to follow removed and added breaks in the
        // same change.
        QTest::newRow("paste over a selection") << three << QStringList{"select:2,13", "paste:X\nY"} << "alX\nYmma";
        QTest::newRow("delete across lines") << three << QStringList{"select:3,14", "delete"} << "alpma";
        // The first backspace at position 6 removes the line break, the second the last letter of
        // "alpha", which leaves "alphbeta".
        QTest::newRow("backspace joins lines") << three << QStringList{"select:6,6", "backspace", "backspace"}
                                               << "alphbeta\ngamma";
        QTest::newRow("everything deleted") << three << QStringList{"select:0,16", "delete"} << "";
        // Typing gives "alpha", "new", "beta", "gamma"; the delete takes the first two lines. The
        // first undo brings them back, the second takes back typing, and the redo returns it, so
        // the end state is the one right after the typing.
        QTest::newRow("undo and redo") << three
                                       << QStringList{"select:5,5", "type:\rnew", "select:0,9", "delete", "undo", "undo",
                                                      "redo"}
                                       << "alpha\nnew\nbeta\ngamma";
        // The emoji takes two UTF-16 units, so a page updated by position and length has to count
        // units and not visible characters.
        QTest::newRow("input method commit") << three << QStringList{"select:11,11", "ime:할 일 ", "ime:😀"}
                                             << "alpha\nbeta\n할 일 😀gamma";
        // Plain text read from a document turns a no-break space into a space and a line separator
        // into a newline. The page must hold this converted form, and count the separator as a
        // line end, even though the editor keeps it inside one paragraph.
        QTest::newRow("no-break space and line separator")
            << three << QStringList{"select:0,0", QStringLiteral("paste:a\u00a0b\u2028c")} << "a b\ncalpha\nbeta\ngamma";
        // After the foreign text the page no longer matches what the editor last sent. Applying
        // just the typed "2" to "other\ntext" would give a mixture, so the next keystroke has to
        // put the editor's whole text back.
        QTest::newRow("page changed elsewhere meanwhile")
            << three << QStringList{"select:5,5", "type:1", "elsewhere:other\ntext", "type:2"}
            << "alpha12\nbeta\ngamma";
        // The star changes the text without a keystroke. Typing afterwards checks that later
        // changes are still counted from the starred text.
        QTest::newRow("star from the toolbar, then typing")
            << three << QStringList{"star:beta", "select:0,0", "type:z"} << "zalpha\n" + starMark() + "beta\ngamma";
    }

    void pageHoldsTheEditorsText()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        BoardFixture f;
        MemoController &memo = f.memo();
        memo.updateMemo(start);
        auto s = show(f);
        focusEditor(s, f);
        MemoEditor *editor = s.editor();
        for (const QString &step : std::as_const(steps)) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            // Takes everything after the first colon, so the text of a step may contain colons
            // itself. Steps without a colon, such as "undo", get an empty argument.
            const QString arg = step.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("select")) {
                QTextCursor c = editor->textCursor();
                // The first number sets the anchor, the second moves the cursor away from it.
                // Equal numbers, as in "select:5,5", just place the cursor.
                c.setPosition(arg.section(QLatin1Char(','), 0, 0).toInt());
                c.setPosition(arg.section(QLatin1Char(','), 1, 1).toInt(), QTextCursor::KeepAnchor);
                editor->setTextCursor(c);
            } else if (verb == QLatin1String("type")) {
                // Sent one key at a time, so the page is updated once per character and not once
                // per step. A carriage return stands for the Return key.
                for (const QChar ch : arg) {
                    if (ch == QLatin1Char('\r'))
                        QTest::keyClick(editor, Qt::Key_Return);
                    else
                        QTest::keyClicks(editor, QString(ch));
                }
            } else if (verb == QLatin1String("paste")) {
                auto *mime = new QMimeData;
                mime->setText(arg);
                // The clipboard takes ownership of the data, so it is not deleted here.
                QApplication::clipboard()->setMimeData(mime);
                editor->paste();
            } else if (verb == QLatin1String("ime")) {
                // An input method first shows its text as a preview and then commits it. The
                // preview is not part of the document, so it must not end up on the page as well;
                // otherwise the text would appear twice.
                QInputMethodEvent preedit(arg, {});
                QApplication::sendEvent(editor, &preedit);
                QInputMethodEvent commit;
                commit.setCommitString(arg);
                QApplication::sendEvent(editor, &commit);
            } else if (verb == QLatin1String("delete")) {
                QTest::keyClick(editor, Qt::Key_Delete);
            } else if (verb == QLatin1String("backspace")) {
                QTest::keyClick(editor, Qt::Key_Backspace);
            } else if (verb == QLatin1String("undo")) {
                editor->undo();
            } else if (verb == QLatin1String("redo")) {
                editor->redo();
            } else if (verb == QLatin1String("elsewhere")) {
                memo.updateMemo(arg);
                f.p().notifyListeners();
                continue; // the focused editor keeps its own text until the next keystroke
            } else if (verb == QLatin1String("star")) {
                s.pad->toggleStarOnLine(arg);
            } else {
                // A misspelt step fails the row. Without this it would be skipped and the row
                // could pass without testing its case.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            // Checked after each step and not just at the end, so a page that drifts away is
            // caught at the step that caused it, even if a later step would hide it.
            QCOMPARE(memo.memoText(), editor->toPlainText());
            // One more than the number of line breaks, so an empty page counts as one line and a
            // text ending in a line break has an empty last line.
            QCOMPARE(memo.memoLineCount(), int(editor->toPlainText().count(QLatin1Char('\n'))) + 1);
        }
        QCOMPARE(memo.memoText(), expected);
    }

    // The analysis after a pause reads the page as typed, changes and all.
    void analysisAfterAPauseReadsTheTypedText()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk\nCall mom")});
        MemoController &memo = f.memo();
        // Lets the analysis of the initial text finish first, so that its result is not taken for
        // the one after typing.
        QTRY_VERIFY(!memo.isAnalyzing());
        auto s = show(f);
        s.editor()->setFocus();
        QTRY_VERIFY(memo.memoFieldFocused());
        // Cuts the pause before the analysis to 1 ms, so the test doesn't have to sit through the
        // normal one.
        memo.timings().editPauseMs = 1;
        QTextCursor c = s.editor()->textCursor();
        c.setPosition(9); // the start of "Call mom"
        c.setPosition(13, QTextCursor::KeepAnchor);
        s.editor()->setTextCursor(c);
        QTest::keyClicks(s.editor(), QStringLiteral("Email"));
        QTest::keyClick(s.editor(), Qt::Key_End);
        QTest::keyClicks(s.editor(), QStringLiteral(" today"));
        // Read after the last key. The wait then needs one more call than this, and that call has
        // to be finished before the tasks are looked at.
        const int calls = f.aiCalls;
        QTRY_VERIFY(f.aiCalls > calls && !memo.isAnalyzing());
        QStringList lines;
        for (const TaskItem &t : memo.tasks())
            lines << t.rawText;
        // The test is about which lines were read, not about the order of the tasks, so both sides
        // are compared sorted.
        lines.sort();
        QCOMPARE(lines, (QStringList{"Buy milk", "Email mom today"}));
    }

    void replaceTextKeepsTheCursor_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("expected");
        QTest::newRow("line added below") << "abc\ndef" << 2 << "abc\ndef\nghi" << 2;
        // The cursor stands before the "c", at 4. Removing "x" and its line break takes 2 away, so
        // 2 is again the place before the "c".
        QTest::newRow("line removed above") << "x\nabc" << 4 << "abc" << 2;
        QTest::newRow("line added above") << "abc" << 1 << "new\nabc" << 5;
        // The text around the cursor is gone: "old" and its line break, 4 to 8, are removed and
        // position 5 was inside. The cursor falls back to the start of the change, 4.
        QTest::newRow("cursor inside the change") << "abc\nold\nxyz" << 5 << "abc\nxyz" << 4;
        // Text added exactly at the cursor goes behind it here, but in front of it in the next
        // row. In both cases the cursor stays with the text it was next to: after "abc" at 3, and
        // before "abc" at 0 + 4.
        QTest::newRow("cursor at the end, line appended") << "abc" << 3 << "abc\nadded" << 3;
        QTest::newRow("cursor at the start, line put above") << "abc" << 0 << "new\nabc" << 4;
        // Both emoji start with the same UTF-16 unit and differ in the second. A comparison by
        // single units would replace half a pair and leave a broken character for a moment, so the
        // change has to cover the whole pair.
        QTest::newRow("emoji pair kept whole") << "a😀b" << 4 << "a😃b" << 4;
    }

    void replaceTextKeepsTheCursor()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, after);
        QFETCH(int, expected);
        MemoEditor editor;
        editor.setPlainText(before);
        QTextCursor c = editor.textCursor();
        c.setPosition(cursor);
        editor.setTextCursor(c);
        int edits = 0;
        // Connected after the initial text is set, so the counter sees nothing but the
        // replacement, which must not be reported as an edit by the user.
        connect(&editor, &MemoEditor::userEdited, &editor, [&] { ++edits; });
        editor.replaceText(after);
        QCOMPARE(editor.toPlainText(), after);
        QCOMPARE(editor.textCursor().position(), expected);
        QCOMPARE(edits, 0);
    }

    // ------------------------------------------------------------ zoom

    void zoom_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("badge"); // empty: no badge
        // Qt: a positive angle delta is the wheel turned up, away from the user.
        QTest::newRow("one step up") << QList<int>{120} << 1.1 << "110%";
        QTest::newRow("one step down") << QList<int>{-120} << 0.9 << "90%";
        // The size of the movement doesn't matter, just its sign: 15 gives the same step of 0.1 as
        // a full notch of 120.
        QTest::newRow("high-resolution step up") << QList<int>{15} << 1.1 << "110%";
        // Anything that is not positive counts as down, so a Control wheel event with no vertical
        // part also takes one step off.
        QTest::newRow("no vertical movement zooms out") << QList<int>{0} << 0.9 << "90%";
        // Three steps up and three down must land on 1.0 closely enough for the badge to
        // disappear, although 0.1 has no exact binary form.
        QTest::newRow("up and down is 100% again") << QList<int>{120, 120, 120, -120, -120, -120} << 1.0 << "";
        // Round brackets matter here: this is a list of fifteen times 120, while braces would make
        // a list of the two numbers. Fifteen steps would reach 2.5, so the limit is hit and held.
        QTest::newRow("stops at 2.0") << QList<int>(15, 120) << 2.0 << "200%";
        QTest::newRow("stops at 0.6") << QList<int>(10, -120) << 0.6 << "60%";
    }

    void zoom()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(double, zoom);
        QFETCH(QString, badge);
        BoardFixture f;
        auto s = show(f);
        QVERIFY(!s.pad->header()->zoomBadge()->isVisible());
        for (int d : deltas)
            wheel(s.editor(), d);
        // QCOMPARE allows a tiny relative difference between doubles, so the rounding error of
        // repeated steps does not fail the row.
        QCOMPARE(s.pad->zoom(), zoom);
        QCOMPARE(s.editor()->zoom(), zoom);
        QCOMPARE(s.pad->header()->zoomBadge()->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(s.pad->header()->zoomBadge()->text(), badge);
    }

    void hangulAndLatinLinesShareOnePitch_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("tolerance"); // the face's own height is whole pixels
        // The pitch is the distance between the tops of two neighbouring lines, and it grows with
        // the zoom: 25.2 at 100%, 27.72 at 110% and 50.4 at 200%, which takes ten steps.
        QTest::newRow("100%") << QList<int>{} << 25.2 << 0.05;
        QTest::newRow("110%") << QList<int>{120} << 25.2 * 1.1 << 1.0;
        QTest::newRow("200%") << QList<int>(10, 120) << 50.4 << 0.1;
    }

    void hangulAndLatinLinesShareOnePitch()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(double, pitch);
        QFETCH(double, tolerance);
        BoardFixture f;
        // Latin, Hangul and mixed lines plus an empty one, so the distances cover each kind of
        // neighbour. That makes five blocks, numbered 0 to 4.
        f.p().memo().updateMemo(QStringLiteral("Submit the report\n알고리즘 과제 제출\nPrepare pitch 내일까지\n\nlast line"));
        auto s = show(f);
        for (int d : deltas)
            wheel(s.editor(), d);
        QTextDocument *doc = s.editor()->document();
        // Neither the pitch nor a zoom step is an edit the user could undo.
        QVERIFY(!doc->isUndoAvailable());
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        // Measures from the layout and not from font metrics, so the result is where lines are
        // really placed. Asking for a block's rectangle also makes the layout complete up to that
        // block.
        const auto top = [&](int block) { return layout->blockBoundingRect(doc->findBlockByNumber(block)).top(); };
        for (int i = 1; i < doc->blockCount(); ++i) {
            const double step = top(i) - top(i - 1);
            QVERIFY2(qAbs(step - pitch) <= tolerance, qPrintable(QStringLiteral("line %1: %2").arg(i).arg(step)));
        }
        // One face draws both scripts: no line falls back to another face
        // with other metrics.
        for (int i : {0, 1, 2}) {
            const QTextLayout *lines = doc->findBlockByNumber(i).layout();
            for (const QGlyphRun &run : lines->glyphRuns())
                QCOMPARE(run.rawFont().familyName(), QStringLiteral("NanumGothicCoding"));
            QCOMPARE(lines->lineAt(0).height(), doc->findBlockByNumber(0).layout()->lineAt(0).height());
        }
        // A line typed or pasted in keeps the pitch.
        s.editor()->setFocus();
        QTest::keyClick(s.editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(s.editor(), Qt::Key_Return);
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("새 줄"));
        QApplication::sendEvent(s.editor(), &typed);
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("\npasted 붙여넣기\nand more"));
        QApplication::clipboard()->setMimeData(mime);
        s.editor()->paste();
        // Five lines to begin with, one from Return and two from the line breaks in the paste make
        // eight. The loop below checks the three new ones, 5 to 7, each against the line above it.
        QCOMPARE(doc->blockCount(), 8);
        for (int i = 5; i < doc->blockCount(); ++i)
            QVERIFY2(qAbs(top(i) - top(i - 1) - pitch) <= tolerance, qPrintable(QString::number(i)));

        // A page shown for the first time has it too.
        MemoPad::addPage(f.p());
        QCOMPARE(s.editor()->toPlainText(), QString());
        for (const QString &typedText : {QStringLiteral("first 첫째"), QStringLiteral("\r"), QStringLiteral("둘째 second")}) {
            QKeyEvent key(QEvent::KeyPress, typedText == QStringLiteral("\r") ? Qt::Key_Return : 0, Qt::NoModifier,
                          typedText);
            QApplication::sendEvent(s.editor(), &key);
        }
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("first 첫째\n둘째 second"));
        QCOMPARE(s.editor()->document()->blockCount(), 2);
        // Each page has a document of its own, so the line pitch has to be set up again for the
        // new one. That is why the measurement is repeated on this document's layout.
        QVERIFY(s.editor()->document() != doc);
        const QAbstractTextDocumentLayout *other = s.editor()->document()->documentLayout();
        const QTextBlock first = s.editor()->document()->firstBlock();
        QVERIFY(qAbs(other->blockBoundingRect(first.next()).top() - other->blockBoundingRect(first).top() - pitch)
                <= tolerance);
    }

    void wheelWithoutControlScrolls()
    {
        BoardFixture f;
        auto s = show(f);
        wheel(s.editor(), -120, Qt::NoModifier);
        QCOMPARE(s.pad->zoom(), 1.0);
    }

    // ------------------------------------------------------------ keyword

    void keywordTable_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<TaskItem>("task");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QColor>("color");
        const QColor amber = QColor::fromRgb(0xD97706);
        const QColor grey = QColor::fromRgb(0x6B7280);
        // Two separate answers are checked for each keyword: whether it matches the task, and
        // which colour it stands for. A keyword can have a colour and not match, or match and just
        // get the neutral grey.
        QTest::newRow("Investment") << "Investment" << task("a", TaskPriority::today, TaskCategory::investment) << true
                                    << amber;
        QTest::newRow("General colours nothing") << "General" << task("a", TaskPriority::today) << false << grey;
        QTest::newRow("일반 colours nothing") << "일반" << task("a", TaskPriority::today) << false << grey;
        QTest::newRow("오늘 할 일") << "오늘 할 일" << task("a", TaskPriority::today) << true
                                  << QColor::fromRgb(0x16A34A);
        // The two languages differ. "Due Soon" does not take a scheduled task, whereas the
        // lower-case "deadline" a few rows down takes deadline and scheduled ones alike.
        QTest::newRow("Due Soon is deadline only") << "Due Soon" << task("a", TaskPriority::scheduled) << false
                                                   << amber;
        QTest::newRow("마감 예정 is scheduled") << "마감 예정" << task("a", TaskPriority::scheduled) << true
                                            << QColor::fromRgb(0x2563EB);
        QTest::newRow("deadline takes both") << "deadline" << task("a", TaskPriority::scheduled) << true << amber;
        QTest::newRow("Needs Review") << "Needs Review" << task("a", TaskPriority::unclear) << true
                                      << QColor::fromRgb(0x9CA3AF);
        QTest::newRow("unclear has no colour of its own") << "unclear" << task("a", TaskPriority::unclear) << true
                                                          << grey;
        QTest::newRow("Class · HW") << "Class · HW" << task("a", TaskPriority::today, TaskCategory::classwork)
                                    << true << QColor::fromRgb(0x7C3AED);
        QTest::newRow("개인 matches personal") << "개인" << task("a", TaskPriority::today, TaskCategory::personal)
                                             << true << grey;
        // The keyword names a priority and a category. The priority is looked at first, so the
        // investment task does not match because it is not urgent, and the colour is the red of
        // urgent.
        QTest::newRow("urgent before category") << "Urgent invest" << task("a", TaskPriority::today,
                                                                            TaskCategory::investment)
                                                << false << QColor::fromRgb(0xDC2626);
    }

    void keywordTable()
    {
        QFETCH(QString, keyword);
        QFETCH(TaskItem, task);
        QFETCH(bool, matches);
        QFETCH(QColor, color);
        QCOMPARE(taskMatchesKeyword(task, keyword), matches);
        QCOMPARE(priorityColorForKeyword(keyword), color);
    }

    void keywordColoursLinesAndChip()
    {
        BoardFixture f;
        f.setTasks({task("rent", TaskPriority::today), task("stocks", TaskPriority::urgent, TaskCategory::investment),
                    task("bonds", TaskPriority::someday, TaskCategory::investment)});
        auto s = show(f);
        QVERIFY(!s.pad->header()->keywordChip()->isVisible());
        QVERIFY(s.editor()->lineColors().isEmpty());

        f.p().home().setHighlightKeyword(QStringLiteral("투자 · 사업"));
        const QColor amber = QColor::fromRgb(0xD97706);
        QCOMPARE(s.editor()->lineColors(), (QHash<int, QColor>{{1, amber}, {2, amber}}));
        QCOMPARE(s.editor()->bands().size(), 2);
        // The band is the keyword colour at 12% opacity. Alpha stored in 8 bits can't hold that
        // exactly, since 31/255 is about 0.1216, hence the tolerance.
        QVERIFY(qAbs(s.editor()->bands().at(0).format.background().color().alphaF() - 0.12) < 0.005);
        QVERIFY(s.pad->header()->keywordChip()->isVisible());
        QVERIFY(s.pad->header()->chipColored());

        // A keyword that matches no line keeps its chip, in neutral colours.
        f.p().home().setHighlightKeyword(QStringLiteral("General"));
        QVERIFY(s.editor()->lineColors().isEmpty());
        QVERIFY(s.pad->header()->keywordChip()->isVisible());
        QVERIFY(!s.pad->header()->chipColored());

        // A click on the chip is how the highlight is removed: keyword, chip and bands all go, and
        // the keyword becomes unset instead of empty.
        QTest::mouseClick(s.pad->header()->keywordChip(), Qt::LeftButton);
        QVERIFY(!f.p().home().highlightKeyword());
        QVERIFY(!s.pad->header()->keywordChip()->isVisible());
        QVERIFY(s.editor()->bands().isEmpty());
    }

    // ------------------------------------------------------------ sorted view

    void sortedText_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("expected");
        TaskItem a = task("A", TaskPriority::urgent);
        a.dDay = 2;
        TaskItem b = task("B", TaskPriority::today);
        b.isCompleted = true;
        // The tasks go in with the urgent one last and come out grouped, urgent first. A completed
        // task stays in its group and is marked "[x]". Groups are separated by one blank line and
        // nothing follows the last one.
        QTest::newRow("Korean: urgent and done today")
            << AppLocale::ko << QList<TaskItem>{b, a} << "ignored"
            << QStringLiteral("── 긴급 ──\n[ ] A  D-2\n\n── 오늘 할 일 ──\n[x] B");
        TaskItem c = task("C", TaskPriority::unclear);
        TaskItem d = task("D", TaskPriority::scheduled);
        d.dDay = 0;
        TaskItem e = task("E", TaskPriority::deadline);
        // A negative number is a deadline that has passed, and the sign flips in the text: -3 is
        // written "D+3", 2 is written "D-2" and 0 is written "D-DAY".
        e.dDay = -3;
        QTest::newRow("English: fixed order and D-day forms")
            << AppLocale::en << QList<TaskItem>{c, d, e} << "ignored"
            << QStringLiteral("── Due Soon ──\n[ ] E  D+3\n\n── Scheduled ──\n[ ] D  D-DAY\n\n── Needs Review ──\n[ ] C");
        // Without tasks the memo is passed through unchanged, including its final line break and a
        // line that looks like a heading.
        QTest::newRow("no tasks: the memo itself") << AppLocale::en << QList<TaskItem>{} << "raw\n── x\n" << "raw\n── x\n";
    }

    void sortedText()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(QString, memo);
        QFETCH(QString, expected);
        QCOMPARE(sortedMemoText(tasks, tasks, S{locale}, memo), expected);
    }

    void headingColour_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("color");
        QTest::newRow("긴급 dark") << "── 긴급 ──" << true << QColor::fromRgb(0xEF4444);
        QTest::newRow("마감임박 amber") << "── 마감임박 ──" << false << QColor::fromRgb(0xD97706);
        QTest::newRow("마감 예정 amber too") << "── 마감 예정 ──" << false << QColor::fromRgb(0xD97706);
        // The colour is found from words in the heading, and the two languages are not treated
        // alike: the Korean deadline headings are amber, "Due Soon" gets the grey that unknown
        // headings have.
        QTest::newRow("Due Soon falls to grey") << "── Due Soon ──" << false << QColor::fromRgb(0x9CA3AF);
        QTest::newRow("Scheduled falls to grey") << "── Scheduled ──" << true << QColor::fromRgb(0x9CA3AF);
        QTest::newRow("Needs Review") << "── Needs Review ──" << true << QColor::fromRgb(0x6B7280);
        QTest::newRow("Today light") << "── Today ──" << false << QColor::fromRgb(0x16A34A);
    }

    void headingColour()
    {
        QFETCH(QString, line);
        QFETCH(bool, dark);
        QFETCH(QColor, color);
        QCOMPARE(headerColor(line, dark), color);
    }

    void sortedViewLineKinds_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        // The kind is read from how the line starts. The heading mark has to be in the first
        // column, as the last row shows, while a line of nothing but blanks is a gap.
        QTest::newRow("heading") << "── Today ──" << int(MemoSortedView::LineKind::heading);
        QTest::newRow("blank") << "   " << int(MemoSortedView::LineKind::gap);
        QTest::newRow("done") << "[x] B" << int(MemoSortedView::LineKind::done);
        QTest::newRow("open") << "[ ] A  D-2" << int(MemoSortedView::LineKind::plain);
        QTest::newRow("indented dash is plain") << " ── x" << int(MemoSortedView::LineKind::plain);
    }

    void sortedViewLineKinds()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QCOMPARE(int(MemoSortedView::kindOf(line)), kind);
    }

    void sortToggleSwitchesViews()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QString());
        auto s = show(f);
        QVERIFY(s.editor()->isVisible());
        QCOMPARE(s.editor()->property("onboardingKey").toString(), QStringLiteral("memoInput"));
        QTest::mouseClick(s.pad->header()->sortToggle(), Qt::LeftButton);
        QVERIFY(s.pad->sortedView());
        QVERIFY(s.pad->sortedViewWidget()->isVisible());
        QVERIFY(!s.editor()->isVisible());
        // With no memo text and no tasks there is nothing to sort, so the view shows its note
        // instead. The note goes as soon as tasks arrive.
        QVERIFY(s.pad->sortedViewWidget()->showsNote());
        // Editor and sorted view carry the same key, so a lookup by "memoInput" has a match
        // whichever of the two is showing.
        QCOMPARE(s.pad->sortedViewWidget()->property("onboardingKey").toString(), QStringLiteral("memoInput"));

        // Set while the sorted view is open, so this also shows that the view is rebuilt on a
        // change and not just when it is switched on.
        f.setTasks({task("pay rent", TaskPriority::today)});
        QCOMPARE(s.pad->sortedViewWidget()->text(), QStringLiteral("── Today ──\n[ ] pay rent"));
        QVERIFY(!s.pad->sortedViewWidget()->showsNote());
        QTest::mouseClick(s.pad->header()->sortToggle(), Qt::LeftButton);
        QVERIFY(s.editor()->isVisible());
    }

    void sortedViewIsSharedByBothLayouts()
    {
        BoardFixture f;
        f.setTasks({task("pay rent", TaskPriority::today)});
        HomeScreen screen(f.p());
        screen.resize(1280, 800);
        screen.show();
        // The wide pad stays alive while the narrow layout is shown, so this pointer remains
        // usable through the resizes below. The two layouts have separate pads and share only the
        // flag in the home controller.
        MemoPad *wide = screen.memoPad();

        QTest::mouseClick(wide->header()->sortToggle(), Qt::LeftButton);
        QVERIFY(f.p().home().sortedView());
        screen.resize(500, 800);
        QVERIFY(!screen.isWideLayout());
        MemoPad *narrow = screen.slot("narrowLayoutSlot")->findChild<MemoPad *>();
        QVERIFY(wide && narrow && wide != narrow);
        QTRY_VERIFY(narrow->sortedViewWidget()->isVisible());
        QVERIFY(narrow->sortedView());
        // The narrow pad is built with sorting already on, so its toggle has to stand at the end
        // position from the start and not animate towards it.
        QCOMPARE(narrow->header()->sortProgress(), 1.0);

        QTest::mouseClick(narrow->header()->sortToggle(), Qt::LeftButton);
        QVERIFY(!f.p().home().sortedView());
        QVERIFY(narrow->editor()->isVisible());
        screen.resize(1280, 800);
        QTRY_VERIFY(wide->editor()->isVisible());
        QVERIFY(!wide->sortedViewWidget()->isVisible());
    }

    // The pad of the layout not shown leaves its editor alone while the
    // other one is typed in (a page of thousands of lines was copied into it
    // at every change), and shows the newest text, rewrites included, as
    // soon as its layout is shown.
    void hiddenLayoutsEditorCatchesUpWhenShown()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("first line"));
        HomeScreen screen(f.p());
        screen.resize(1280, 800);
        screen.show();
        MemoPad *wide = screen.memoPad();
        // The narrow layout is built when the window first becomes narrow;
        // back to wide, its pad is the hidden one.
        screen.resize(500, 800);
        QVERIFY(!screen.isWideLayout());
        MemoPad *narrow = screen.slot("narrowLayoutSlot")->findChild<MemoPad *>();
        QVERIFY(wide && narrow && wide != narrow);
        screen.resize(1280, 800);
        QVERIFY(screen.isWideLayout());
        QTRY_VERIFY(!narrow->isVisible());
        QTextDocument *hiddenDoc = narrow->editor()->document();
        // Watches the hidden pad's document from here on. A count of zero later means that its
        // text was neither changed nor rewritten, which comparing the texts alone could not show.
        QSignalSpy hiddenChanges(hiddenDoc, &QTextDocument::contentsChanged);

        wide->editor()->setFocus();
        QTextCursor end = wide->editor()->textCursor();
        end.movePosition(QTextCursor::End);
        wide->editor()->setTextCursor(end);
        QTest::keyClicks(wide->editor(), QStringLiteral(" typed"));
        // Comes in with the focus in the other editor. Its cursor is at 16, after "first line
        // typed", and stays there, so the "!" typed next goes before the line break and not after
        // "rewritten".
        f.p().memo().rewriteCurrentPage(f.p().memo().memoText() + QStringLiteral("\nrewritten"));
        f.p().notifyListeners();
        QTest::keyClicks(wide->editor(), QStringLiteral("!"));
        const QString expected = QStringLiteral("first line typed!\nrewritten");
        QCOMPARE(f.p().memo().memoText(), expected);
        QCOMPARE(hiddenChanges.count(), 0);

        screen.resize(500, 800);
        QVERIFY(!screen.isWideLayout());
        // Becoming visible is what triggers the catch-up. No notification is sent between the
        // resize and the comparison.
        QTRY_VERIFY(narrow->editor()->isVisible());
        QCOMPARE(narrow->editor()->toPlainText(), expected);
        // Shown, it follows every change again.
        f.p().memo().rewriteCurrentPage(QStringLiteral("after"));
        f.p().notifyListeners();
        QCOMPARE(narrow->editor()->toPlainText(), QStringLiteral("after"));
    }

    void togglesAnimate_data()
    {
        QTest::addColumn<bool>("sort"); // else the memo / chat switch
        QTest::newRow("sort toggle") << true;
        QTest::newRow("centre-mode switch") << false;
    }

    void togglesAnimate()
    {
        QFETCH(bool, sort);
        BoardFixture f;
        auto s = show(f);
        bool centre = false;
        MemoPadHooks hooks;
        hooks.centerChatMode = [&] { return centre; };
        hooks.toggleCenterChatMode = [&] {
            centre = !centre;
            // The mode lives in the test's variable, which the pad can't watch. The header reads
            // it again on a notification, so the toggle has to send one.
            f.p().notifyListeners();
        };
        s.pad->setHooks(hooks);
        MemoPadHeader *h = s.pad->header();
        ToggleAnimation *animation = sort ? h->sortAnimation() : h->modeAnimation();
        const auto progress = [&] { return sort ? h->sortProgress() : h->modeProgress(); };
        // Nothing moves when the pad first appears: the toggle is already at rest at 0 before the
        // first click.
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        QCOMPARE(progress(), 0.0);

        QTest::mouseClick(sort ? h->sortToggle() : h->chatSegment(), Qt::LeftButton);
        QCOMPARE(animation->duration(), 150);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutCubic);
        // Looked at right after the click, before any events are processed, so the 150 ms
        // animation can't have finished yet.
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        QCOMPARE(animation->endValue().toReal(), 1.0);
        QTRY_COMPARE(progress(), 1.0);
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);

        // Back again, from wherever it stands.
        QTest::mouseClick(sort ? h->sortToggle() : h->memoSegment(), Qt::LeftButton);
        QCOMPARE(animation->endValue().toReal(), 0.0);
        QTRY_COMPARE(progress(), 0.0);
        // A notification that changes nothing starts nothing.
        f.p().notifyListeners();
        // Each keystroke sends a notification. If one restarted the animation without a change of
        // target, the toggle would keep moving while the user types.
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    }

    // ------------------------------------------------------------ page tabs

    void pageTabs()
    {
        BoardFixture f;
        auto s = show(f);
        MemoPageTabs *tabs = s.pad->pageTabs();
        QCOMPARE(tabs->tabCount(), 1);
        // The last remaining page can't be closed, so its tab has no close mark although it is the
        // current one.
        QVERIFY(!MemoPageTabs::tabHasClose(tabs->tab(0)));

        QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
        QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
        // Reads the pages anew at each call, so the same helper serves before and after pages are
        // added or closed.
        const auto titles = [&] {
            QStringList out;
            for (const MemoPage &p : f.p().memo().pages())
                out << p.title;
            return out;
        };
        QCOMPARE(titles(), (QStringList{"Page 1", "Project 2", "Project 3"}));
        QCOMPARE(f.p().memo().currentPageIndex(), 2);
        QCOMPARE(tabs->tabCount(), 3);
        // Only the current tab is closable.
        QVERIFY(MemoPageTabs::tabIsCurrent(tabs->tab(2)));
        QVERIFY(MemoPageTabs::tabHasClose(tabs->tab(2)));
        QVERIFY(!MemoPageTabs::tabHasClose(tabs->tab(0)));
        QVERIFY(!MemoPageTabs::tabHasClose(tabs->tab(1)));

        // Switch by a tap on the tab, then close it with its mark.
        QTest::mouseClick(tabs->tab(1), Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(f.p().memo().currentPageIndex(), 1);
        QVERIFY(MemoPageTabs::tabHasClose(tabs->tab(1)));
        QTest::mouseClick(tabs->tab(1), Qt::LeftButton, {}, MemoPageTabs::closeRect(tabs->tab(1)).center());
        QCOMPARE(titles(), (QStringList{"Page 1", "Project 3"}));
        // The page is gone from the controller at once, but the tab row may need a turn of the
        // event loop to follow, so the count is retried.
        QTRY_COMPARE(tabs->tabCount(), 2);

        // Titles count pages, not the highest number used.
        QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
        // A new title uses the number of pages plus one. With "Page 1" and "Project 3" left, that
        // is 3 again, so titles can repeat and must not be used to identify a page.
        QCOMPARE(titles(), (QStringList{"Page 1", "Project 3", "Project 3"}));
        QCOMPARE(MemoPageTabs::tabTitle(tabs->tab(2)), QStringLiteral("Project 3"));
    }

    void editorFollowsThePage()
    {
        BoardFixture f;
        f.p().memo().updateMemo(QStringLiteral("first page"));
        auto s = show(f);
        focusEditor(s, f);
        MemoPad::addPage(f.p());
        QCOMPARE(s.editor()->toPlainText(), QString());
        QCOMPARE(f.p().memo().memoText(), QString());
        QTest::keyClicks(s.editor(), QStringLiteral("second page"));
        QCOMPARE(f.p().memo().pages().at(1).text, QStringLiteral("second page"));
        QCOMPARE(f.p().memo().pages().at(0).text, QStringLiteral("first page"));

        QTest::mouseClick(s.pad->pageTabs()->tab(0), Qt::LeftButton, {}, QPoint(8, 10));
        // Switching pages by a tap takes the focus away from the editor, unlike adding a page,
        // after which typing went on without a new click.
        QVERIFY(!s.editor()->hasFocus());
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("first page"));
        QCOMPARE(s.editor()->document(), s.pad->documentFor(0));

        // The page at an index changed while another page was shown: the
        // kept document takes the page's text when it comes back.
        f.p().memo().removePage(0);
        QCOMPARE(s.editor()->toPlainText(), QStringLiteral("second page"));
        QCOMPARE(f.p().memo().pages().at(0).text, QStringLiteral("second page"));
    }

    // ------------------------------------------------------------ header

    void headerControls()
    {
        BoardFixture f;
        f.setTasks({task("pay rent", TaskPriority::today), task("call mom", TaskPriority::today)});
        auto s = show(f);
        MemoPadHeader *h = s.pad->header();
        QCOMPARE(h->title()->text(), QStringLiteral("Notes"));
        QCOMPARE(h->countLabel()->text(), QStringLiteral("2 items"));
        QVERIFY(!h->signedIn());
        QCOMPARE(h->refreshButton()->toolTip(), QStringLiteral("Sign in with Google to sync"));
        QVERIFY(h->analysisDone()->isVisible());
        QVERIFY(!h->analysisSpinner()->isVisible());
        QVERIFY(h->calendarButtonSlot()->isVisible());
        QCOMPARE(h->connectorsSlot()->property("onboardingKey").toString(), QStringLiteral("connectors"));

        // The pad stays open, and no notification is sent by the test, so changing the language
        // alone has to update title, counter and tooltip.
        f.p().setLocale(AppLocale::ko);
        QCOMPARE(h->title()->text(), QStringLiteral("메모"));
        QCOMPARE(h->countLabel()->text(), QStringLiteral("2개 항목"));
        QCOMPARE(h->refreshButton()->toolTip(), QStringLiteral("Google 로그인 후 사용할 수 있습니다"));
    }

    // A notification comes with every key typed: the labelled buttons are
    // measured and repainted again only when their language or theme moved.
    void headerLabelsFollowLanguageAndThemeOnly()
    {
        BoardFixture f;
        auto s = show(f);
        MemoPadHeader *h = s.pad->header();
        PaintCount count;
        for (QWidget *w : QList<QWidget *>{h->memoSegment(), h->chatSegment(), h->sortToggle()})
            count.watch(w);
        // Lets the paints from first showing the window finish, and the next line forgets them.
        // Otherwise they would be counted against the notification below.
        PaintCount::flush();
        count.painted.clear();

        PaintCount::after([&] { f.p().notifyListeners(); });
        QCOMPARE(count.painted.size(), 0);

        const int englishWidth = h->sortToggle()->width();
        PaintCount::after([&] { f.p().setLocale(AppLocale::ko); });
        QCOMPARE(h->sortToggle()->property("label").toString(), QStringLiteral("정렬"));
        // The buttons are sized to their labels, so a new language changes the width as well as
        // the text. A repaint at the old width would cut the label or leave a gap.
        QVERIFY(h->sortToggle()->width() != englishWidth);
        QVERIFY(count.of(h->memoSegment()) > 0);
        QVERIFY(count.of(h->sortToggle()) > 0);

        count.painted.clear();
        PaintCount::after([&] { f.p().toggleDarkMode(); });
        QVERIFY(count.of(h->chatSegment()) > 0);
        QVERIFY(count.of(h->sortToggle()) > 0);
    }

    void centreChatMode()
    {
        BoardFixture f;
        auto s = show(f);
        bool centre = false;
        int toggles = 0;
        MemoPadHooks hooks;
        hooks.centerChatMode = [&] { return centre; };
        hooks.toggleCenterChatMode = [&] {
            ++toggles;
            centre = !centre;
            f.p().notifyListeners();
        };
        s.pad->setHooks(hooks);
        MemoPadHeader *h = s.pad->header();
        // The current mode's segment does nothing.
        QTest::mouseClick(h->memoSegment(), Qt::LeftButton);
        QCOMPARE(toggles, 0);
        f.p().home().setHighlightKeyword(QStringLiteral("Today"));
        // Sets a zoom other than 100%, because the badge is hidden at 100% and its staying visible
        // in chat mode couldn't be checked. The keyword just above does the same for the chip.
        wheel(s.editor(), 120);
        QTest::mouseClick(h->chatSegment(), Qt::LeftButton);
        QCOMPARE(toggles, 1);
        QVERIFY(!s.pad->pageTabs()->isVisible());
        QVERIFY(!h->screenshotButton()->isVisible());
        QVERIFY(!h->sortToggle()->isVisible());
        QVERIFY(!s.editor()->isVisible());
        // The pad has two places for the chat. With the chat in the centre the docked one is
        // hidden, so there is just one on screen.
        QVERIFY(!s.pad->findChild<QWidget *>(QStringLiteral("dockedChatSlot"))->isVisible());
        QVERIFY(s.pad->findChild<QWidget *>(QStringLiteral("centerChatSlot"))->isVisible());
        QVERIFY(h->keywordChip()->isVisible());
        QVERIFY(h->zoomBadge()->isVisible());
        QVERIFY(h->analysisDone()->isVisible());
        QTest::mouseClick(h->chatSegment(), Qt::LeftButton);
        QCOMPARE(toggles, 1);
        QTest::mouseClick(h->memoSegment(), Qt::LeftButton);
        QCOMPARE(toggles, 2);
        QVERIFY(s.editor()->isVisible());
    }

    void screenshotButton()
    {
        BoardFixture f;
        auto s = show(f);
        std::optional<QString> clipboard;
        QStringList shared;
        MemoPadHooks hooks;
        // Returns whatever the variable holds at the time of the click, so the test can put an
        // image on the pretended clipboard later. Unset means that there is no image.
        hooks.grabClipboardImage = [&] { return clipboard; };
        hooks.handleSharedImage = [&](const QString &path) { shared << path; };
        s.pad->setHooks(hooks);

        // No image: the tip, naming this desktop's capture key, and nothing
        // handed on.
        const QString key = ScreenshotShortcut::areaCaptureKey();
#ifndef Q_OS_WIN
        QCOMPARE(key, QStringLiteral("Print"));
#endif
        QCOMPARE(s.pad->header()->screenshotButton()->toolTip(), screenshotTooltip(f.p().s(), key));
        QTest::mouseClick(s.pad->header()->screenshotButton(), Qt::LeftButton);
        const auto notices = s.window->findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0)->text(), screenshotNotice(f.p().s(), key));
        QVERIFY(shared.isEmpty());

        clipboard = QStringLiteral("/tmp/clip.bmp");
        // The path is passed on as it is and no file is opened. The one notice counted afterwards
        // is still that of the first click: an image brings no further tip.
        QTest::mouseClick(s.pad->header()->screenshotButton(), Qt::LeftButton);
        QCOMPARE(shared, QStringList{QStringLiteral("/tmp/clip.bmp")});
        QCOMPARE(s.window->findChildren<TransientNotice *>().size(), 1);
    }

    // A paste longer than one paste can hold is refused whole, with a
    // notice that names the limit; the page is as it was.
    void pasteTooLargeIsRefusedWithANotice()
    {
        BoardFixture f;
        auto s = show(f);
        s.editor()->setFocus();
        const QString before = f.p().memo().memoText();
        auto *mime = new QMimeData;
        // One character above the limit, the smallest text that has to be refused. It is refused
        // as a whole and not cut to the limit.
        mime->setText(QString(MemoEditor::kMaxPasteChars + 1, QLatin1Char('x')));
        QApplication::clipboard()->setMimeData(mime);
        QSignalSpy refused(s.editor(), &MemoEditor::pasteRefused);
        s.editor()->paste();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(s.editor()->toPlainText(), before);
        QCOMPARE(f.p().memo().memoText(), before);
        const auto notices = s.window->findChildren<TransientNotice *>();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.at(0)->problem());
        QCOMPARE(notices.at(0)->text(), pasteTooLarge(f.p().s(), MemoEditor::kMaxPasteChars + 1,
                                                      MemoEditor::kMaxPasteChars));
        QVERIFY(notices.at(0)->text().contains(QStringLiteral("8,000,000")));
        // The numbers are grouped in thousands in both languages, and the message names the size
        // of the text as well as the limit.
        QCOMPARE(pasteTooLarge(S::of(true), 50'000'000, 8'000'000),
                 QStringLiteral("붙여넣지 않았습니다: 텍스트가 50,000,000자로, 메모에는 한 번에 최대 8,000,000자까지 "
                                "붙여넣을 수 있어요. 나누어 붙여넣어 주세요."));
        // Lets go of the eight million characters and leaves no text for a later test to paste.
        QApplication::clipboard()->clear();
    }

    void screenshotTexts()
    {
        // The Windows key gives the original sentences word for word.
        const S ko = S::of(true);
        QCOMPARE(screenshotTooltip(ko, QStringLiteral("Win+Shift+S")),
                 QStringLiteral("Win+Shift+S로 화면 캡처 → 자동으로 할일 추가\n(또는 클릭으로 클립보드 이미지 즉시 처리)"));
        QCOMPARE(screenshotNotice(ko, QStringLiteral("Win+Shift+S")),
                 QStringLiteral("Win+Shift+S → 화면 영역 선택 → Zarvo가 자동으로 할일을 추가해요!\n(이미 캡처했다면 다시 클릭)"));
        QVERIFY(screenshotNotice(ko, QStringLiteral("Print")).startsWith(QStringLiteral("Print → 화면 영역 선택")));
        // English names the key the same way and holds no Korean.
        for (const QString &text : {screenshotTooltip(S{}, QStringLiteral("Print")), screenshotNotice(S{}, QStringLiteral("Print"))}) {
            QVERIFY2(text.startsWith(QStringLiteral("Print ")), qPrintable(text));
            QVERIFY2(!hasHangul(text), qPrintable(text));
        }
    }

    // The header's labelled buttons speak the chosen language, and each is
    // as wide as its label needs in that language.
    void headerLabelsFollowTheLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("labels"); // memo, chat, screenshot, sort
        QTest::newRow("en") << false
                            << QStringList{QStringLiteral("Notes"), QStringLiteral("Chat"), QStringLiteral("Screenshot"),
                                           QStringLiteral("Sort")};
        QTest::newRow("ko") << true
                            << QStringList{QStringLiteral("메모"), QStringLiteral("채팅"), QStringLiteral("스크린샷"),
                                           QStringLiteral("정렬")};
    }

    void headerLabelsFollowTheLanguage()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, labels);
        BoardFixture f;
        auto s = show(f);
        // Switched while shown: the labels and widths follow.
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        MemoPadHeader *h = s.pad->header();
        // In the order of the labels in the data rows; the two lists are matched by index.
        const QList<TapBox *> boxes{h->memoSegment(), h->chatSegment(), h->screenshotButton(),
                                    h->findChild<TapBox *>(QStringLiteral("sortToggle"))};
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i]->property("label").toString(), labels[i]);
            const int textWidth = QFontMetrics(TextStyle{11, QFont::Bold, 0, 0, {}}.font()).horizontalAdvance(labels[i]);
            // At least 20 px more than the bare text in the 11-point-size bold style used for
            // measuring, so a label that grows with the language doesn't touch the edges of its
            // button.
            QVERIFY2(boxes[i]->property("fullWidth").toInt() >= textWidth + 20, qPrintable(labels[i]));
        }
        // Looks at all the header's texts, not just the four buttons, so a label left in Korean
        // anywhere in the header is found. The Korean row is left out because Hangul is expected
        // there.
        if (!korean)
            QVERIFY2(hangulTexts(h).isEmpty(), qPrintable(hangulTexts(h).join(QStringLiteral(" | "))));
    }

    // The editor's own context menu follows the chosen language once the
    // app's translations are in place: no English "Select All" in Korean.
    void editorMenuFollowsTheLanguage()
    {
        BoardFixture f;
        auto s = show(f);
        s.editor()->setPlainText(QStringLiteral("memo"));
        installAppTranslations(AppLocale::ko);
        // The menu takes its texts when it is created, so each one has to be made right after its
        // language is installed. It belongs to the caller, hence the unique_ptr. English is
        // installed last and is what later tests start with.
        std::unique_ptr<QMenu> ko(s.editor()->createStandardContextMenu());
        installAppTranslations(AppLocale::en);
        std::unique_ptr<QMenu> en(s.editor()->createStandardContextMenu());
        QStringList koTexts;
        QStringList enTexts;
        for (QAction *a : ko->actions())
            koTexts << a->text();
        for (QAction *a : en->actions())
            enTexts << a->text();
        QVERIFY2(enTexts.join(QLatin1Char(' ')).contains(QStringLiteral("Select All")), qPrintable(enTexts.join(QLatin1Char(' '))));
        QVERIFY2(!koTexts.join(QLatin1Char(' ')).contains(QStringLiteral("Select All")), qPrintable(koTexts.join(QLatin1Char(' '))));
        QVERIFY2(hasHangul(koTexts.join(QLatin1Char(' '))), qPrintable(koTexts.join(QLatin1Char(' '))));
    }

    void closingWithTheFocusInTheEditor()
    {
        BoardFixture f;
        auto s = show(f);
        focusEditor(s, f);
        // A pad that goes away reports no loss of focus: the state keeps the
        // last report (so a cloud pull still holds back) until the next one.
        delete s.pad;
        QTest::qWait(10);
        QVERIFY(f.p().memo().memoFieldFocused());

        // A new pad reports again.
        auto t = show(f);
        t.editor()->setFocus();
        // Waits for the widget's own focus and not for the controller's flag. The flag is still
        // set from the deleted pad, so it would be true before the new editor has reported
        // anything.
        QTRY_VERIFY(t.editor()->hasFocus());
        t.editor()->clearFocus();
        QVERIFY(!f.p().memo().memoFieldFocused());
    }

    void pressOutsideTakesTheFocus()
    {
        BoardFixture f;
        auto s = show(f);
        // A plain widget takes no focus when clicked, so Qt alone would leave it in the editor.
        // The click must make the editor give it up.
        auto *other = new QWidget(s.window.get());
        s.window->layout()->addWidget(other);
        other->setMinimumHeight(40);
        // Gives the layout time to place the new widget; until then its area is not where the
        // click has to land.
        QTest::qWait(10);
        focusEditor(s, f);
        QTest::mouseClick(other, Qt::LeftButton);
        QTRY_VERIFY(!f.p().memo().memoFieldFocused());
    }
};

QTEST_MAIN(TestMemoPad)
#include "test_memo_pad.moc"
