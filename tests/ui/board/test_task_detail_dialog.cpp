/*
 * Drives the task detail dialog through its real widgets on a shown window and checks the results
 * in the memo state behind it. A test builds a workspace from one memo line, takes the task parsed
 * from it, opens the dialog, clicks or types, then reads the stored tasks or memo text back.
 * Window, workspace and a frozen clock are shared through members: init() sets up clock and
 * window, the test itself creates the workspace, and cleanup() tears them down in a fixed order.
 */
#include "workspace_fixture.h"

#include "providers/memo/enrichment_controller.h"
#include "utils/clock.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_detail_dialog.h"
#include "widgets/common/discard_question.h"
#include "widgets/common/tap_box.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

// Qt Test runs the private slots as tests, calling init() and cleanup() around each one and around
// each row of a data-driven one, so no dialog or task carries over.
class TestTaskDetailDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> _window;
    // Outlives the window, so no dialog or card ever sees its state object go first.
    std::unique_ptr<WorkspaceFixture> _fixture;

    // Call once per test, before opening anything: a second call destroys the previous workspace
    // while widgets under the window may still use it.
    WorkspaceFixture &fixture(const QStringList &texts)
    {
        _fixture = std::make_unique<WorkspaceFixture>(texts);
        return *_fixture;
    }
    // Tuesday 10 February 2026, 15:30. The expected chip text, month titles and D-day numbers
    // below all derive from it.
    QDateTime _now{QDate(2026, 2, 10), QTime(15, 30)};

    // Fills the task list from the memo text and returns a copy of its single task. The copy does
    // not follow later changes, so tests read rawTasks() again after saving.
    TaskItem onlyTask(WorkspaceFixture &f)
    {
        f.memo()._primeTasksFromMemo();
        // QCOMPARE leaves its function with a bare return, which would not compile in one
        // returning a TaskItem, hence the void lambda. A mismatch marks the test failed but
        // execution goes on, and value(0) then yields a default task instead of indexing an empty
        // list.
        [&] { QCOMPARE(f.memo().rawTasks().size(), 1); }();
        return f.memo().rawTasks().value(0);
    }

    // The QPointer turns null once the dialog is destroyed, which is how the tests see that it
    // closed.
    QPointer<TaskDetailDialog> open(WorkspaceFixture &f, const TaskItem &task)
    {
        QPointer<TaskDetailDialog> dialog = TaskDetailDialog::openFor(f.p(), _window.get(), task);
        return dialog;
    }

private Q_SLOTS:
    void init()
    {
        // The lambda reads _now at each call and holds this, so it must not stay installed after
        // the test object is gone.
        Clock::setSource([this] { return _now; });
        _window = std::make_unique<QWidget>();
        _window->resize(900, 760);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The order matters: deleting the window takes its child dialogs and cards with it while
        // their workspace still exists. Plain member destruction would run the other way round,
        // since _fixture is declared last.
        _window.reset();
        _fixture.reset();
        Clock::setSource({});
    }

    void monthView()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        auto dialog = open(f, onlyTask(f));
        QCOMPARE(dialog->dateChip()->text(), QStringLiteral("Select"));
        dialog->dateChip()->click();
        QVERIFY(dialog->calendarOpen());
        // Opening the calendar already selects the clock's day, before any day is picked.
        QCOMPARE(dialog->dateChip()->text(), QStringLiteral("2/10"));
        auto *title = dialog->calendar()->findChild<QLabel *>(QStringLiteral("calendarTitle"));
        QCOMPARE(title->text(), QStringLiteral("Feb 2026"));
        // 1 February 2026 is a Sunday, so with weeks starting on Monday six blanks come before the
        // 28 day cells.
        QCOMPARE(dialog->calendar()->findChildren<QWidget *>(QStringLiteral("blankCell")).size(), 6);
        QCOMPARE(dialog->calendar()->findChildren<QPushButton *>(QStringLiteral("dayCell")).size(), 28);
        dialog->stepMonth(-1);
        // The title pointer was fetched before stepping, so the calendar has to keep the same
        // label and change only its text.
        QCOMPARE(title->text(), QStringLiteral("Jan 2026"));
        dialog->stepMonth(-1);
        QCOMPARE(title->text(), QStringLiteral("Dec 2025"));
        // Counted straight after the step without running the event loop: cells of the months left
        // behind must not linger as children, or there would be more than December's 31.
        QCOMPARE(dialog->calendar()->findChildren<QPushButton *>(QStringLiteral("dayCell")).size(), 31);
        dialog->pickDay(24);
        // A picked day belongs to the month on show and starts at midnight, unlike the day preset
        // on opening, which keeps the clock's time.
        QCOMPARE(dialog->selectedDate(), QDateTime(QDate(2025, 12, 24), QTime(0, 0)));
        QCOMPARE(dialog->dateChip()->text(), QStringLiteral("12/24"));
        // Closing the calendar again of a task without deadline: nothing to save.
        dialog->dateChip()->click();
        QCOMPARE(dialog->dateChip()->text(), QStringLiteral("Select"));
        dialog->saveButton()->click();
        QTRY_VERIFY(!dialog);
        QVERIFY(!f.memo().rawTasks().first().deadline);
    }

    // Return in the task's text saves it instead of breaking the line;
    // Escape asks before typed words go, and closes at once when nothing
    // was typed; Keep editing (which has the focus) keeps the words.
    void keysInTheDialog()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("보고서 제출")});
        const TaskItem task = onlyTask(f);
        // Keyboard focus exists only in an active window; without this focusWidget() could stay
        // null and the keys below would have no proper target.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));

        // Nothing typed: Escape closes.
        auto dialog = open(f, task);
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // Sent to whichever widget has the focus, so the key takes the same way up to the dialog
        // as a typed one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog);

        // Typed words: Escape asks; Escape again keeps editing.
        dialog = open(f, task);
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        dialog->detailsField()->setFocus();
        dialog->detailsField()->insertPlainText(QStringLiteral("우유"));
        QTest::keyClick(dialog->detailsField(), Qt::Key_Escape);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->discardQuestion() && dialog->discardQuestion()->isVisible());
        // The next Escape must land in the question rather than in the details field, so the test
        // waits until the focus has moved.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->discardQuestion()->keepButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->discardQuestion());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->detailsField()->toPlainText(), QStringLiteral("우유"));
        // Escape, then Discard by Tab and Enter: the dialog goes, nothing saved.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(dialog->discardQuestion() && dialog->discardQuestion()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->discardQuestion()->keepButton()));
        // Return goes to the focused button, and the question opens on Keep, so the focus has to
        // move first.
        dialog->discardQuestion()->discardButton()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        QVERIFY(!f.memo().rawTasks().first().details);

        // Return in the text: no line break, the text is saved.
        dialog = open(f, task);
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        dialog->textField()->setFocus();
        // Puts the added word behind the existing text wherever the field left its cursor, giving
        // "보고서 제출" + " 오늘".
        dialog->textField()->moveCursor(QTextCursor::End);
        dialog->textField()->insertPlainText(QStringLiteral(" 오늘"));
        QTest::keyClick(dialog->textField(), Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.memo().memoText(), QStringLiteral("보고서 제출 오늘"));
    }

    void saveWithTheCalendarOpenWritesTheOpeningTime()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        auto dialog = open(f, onlyTask(f));
        dialog->dateChip()->click();
        dialog->saveButton()->click();
        // The opening click alone sets the deadline, with its time of 15:30 kept. It falls on the
        // clock's own day, so dDay is 0. Both are read right after the click, so saving has to be
        // synchronous.
        QCOMPARE(f.memo().rawTasks().first().deadline, std::optional<QDateTime>(_now));
        QCOMPARE(f.memo().rawTasks().first().dDay, std::optional<qint64>(0));
    }

    void saveRewritesTheLineOnlyForANewText_data()
    {
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("memo");
        // An empty newText means the text field is left untouched, not cleared; the memo line must
        // then come out unchanged.
        QTest::newRow("only a new priority") << QString() << QStringLiteral("보고서 제출");
        QTest::newRow("a new text") << QStringLiteral("최종 보고서 제출") << QStringLiteral("최종 보고서 제출");
    }
    void saveRewritesTheLineOnlyForANewText()
    {
        QFETCH(QString, newText);
        QFETCH(QString, memo);
        WorkspaceFixture &f = fixture({QStringLiteral("보고서 제출")});
        const TaskItem task = onlyTask(f);
        auto dialog = open(f, task);
        QCOMPARE(dialog->textField()->toPlainText(), task.cleanDisplayText());
        if (!newText.isEmpty())
            dialog->textField()->setPlainText(newText);
        dialog->priorityChip(TaskPriority::someday)->click();
        QVERIFY(dialog->priorityChip(TaskPriority::someday)->property("selected").toBool());
        dialog->saveButton()->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.memo().memoText(), memo);
        // Holds for both rows: the priority has to survive even when the memo line is rewritten in
        // the same save.
        QCOMPARE(f.memo().rawTasks().first().priority, TaskPriority::someday);
    }

    void emptyFieldsKeepTheTasksValues()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        TaskItem task = onlyTask(f);
        f.memo().updateTask(task.id, {.details = QStringLiteral("우유"), .url = QStringLiteral("https://shop.example")});
        // Fetched again because the earlier copy lacks the details and link just stored, and the
        // dialog fills its fields from the task it is given.
        task = f.memo().rawTasks().first();
        auto dialog = open(f, task);
        QCOMPARE(dialog->urlField()->text(), QStringLiteral("https://shop.example"));
        dialog->detailsField()->clear();
        dialog->urlField()->clear();
        dialog->saveButton()->click();
        // A blank field counts as "no change" on saving, so clearing it does not delete the stored
        // value.
        QCOMPARE(f.memo().rawTasks().first().details, std::optional<QString>(QStringLiteral("우유")));
        QCOMPARE(f.memo().rawTasks().first().url, std::optional<QString>(QStringLiteral("https://shop.example")));
    }

    void sendSaysItCouldNotSend()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        auto dialog = open(f, onlyTask(f));
        dialog->sendField()->setText(QStringLiteral("bob"));
        dialog->sendButton()->click();
        // The result may arrive after the click returns, hence the retrying compare. A failed send
        // leaves the typed recipient in its field.
        QTRY_COMPARE(dialog->sendResult(), std::optional<QString>(QStringLiteral("Could not send task.")));
        QCOMPARE(dialog->sendField()->text(), QStringLiteral("bob"));
    }

    void analyseWithoutLinkDoesNothing()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        auto dialog = open(f, onlyTask(f));
        dialog->analyzeButton()->click();
        // Checked at once, without waiting, so an analysis that had merely been started would show
        // up here too.
        QVERIFY(!f.p().enrichment().analyzingUrl());
        QVERIFY(!dialog->urlSummary());
    }

    void subtaskTicksFollowTheTask()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        const TaskItem task = onlyTask(f);
        // A copy: the edits below reach the memo state only through applySyncedTasks(), and the
        // dialog must be opened with the task read back after it.
        QList<TaskItem> tasks = f.memo().rawTasks();
        tasks[0].subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("우유"), false},
                                           {QStringLiteral("b"), QStringLiteral("빵"), false}};
        tasks[0].enrichedInfo = QStringLiteral("마트 목록");
        f.memo().applySyncedTasks(tasks);
        auto dialog = open(f, f.memo().rawTasks().first());
        QVERIFY(!dialog->enrichButton()); // enriched already
        QCOMPARE(dialog->subtaskBoxes().size(), 2);
        // The boxes are asked for anew after each tap, so the test does not depend on whether a
        // tap rebuilds them.
        dialog->subtaskBoxes()[1]->tap();
        QVERIFY(dialog->subtaskBoxes()[1]->property("done").toBool());
        QVERIFY(!dialog->subtaskBoxes()[0]->property("done").toBool());
        // Cancel does not undo the tick: it went to the task when tapped, not on saving, and the
        // reopened dialog shows it.
        dialog->cancelButton()->click();
        QTRY_VERIFY(!dialog);
        auto again = open(f, f.memo().rawTasks().first());
        QVERIFY(again->subtaskBoxes()[1]->property("done").toBool());
        again->subtaskBoxes()[1]->tap();
        QVERIFY(!again->subtaskBoxes()[1]->property("done").toBool());
        QVERIFY(!f.memo().rawTasks().first().subtasks->at(1).isCompleted);
    }

    // A step written in HTML (by the model or another device) shows its tags
    // as characters.
    void stepTitlesAndLinkAnalysisAreShownAsWritten()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        QList<TaskItem> tasks = f.memo().rawTasks();
        const QString html = QStringLiteral("<font color=red>RED</font> <a href=\"https://evil.example\">link</a>");
        tasks[0].subtasks = QList<SubTask>{{QStringLiteral("a"), html, false}};
        tasks[0].enrichedInfo = QStringLiteral("목록");
        tasks[0].urlInfo = html;
        f.memo().applySyncedTasks(tasks);
        auto dialog = open(f, f.memo().rawTasks().first());
        for (const QString &name : {QStringLiteral("subtaskTitle"), QStringLiteral("urlInfoText")}) {
            const QList<QLabel *> labels = dialog->findChildren<QLabel *>(name);
            QVERIFY2(labels.size() == 1, qPrintable(name));
            // This is the check that counts: text() returns the raw string in any format, while
            // QLabel's default AutoText would detect the tags and render them.
            QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
            QCOMPARE(labels.first()->text(), html);
        }
    }

    void aClickOnACardOpensItsDetails_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("tap") << Qt::LeftButton;
        QTest::newRow("right click") << Qt::RightButton;
    }
    void aClickOnACardOpensItsDetails()
    {
        QFETCH(Qt::MouseButton, button);
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        const TaskItem task = onlyTask(f);
        // The window owns the card and deletes it in cleanup(), before the workspace it refers to.
        auto *card = new TaskCard(f.p(), task, {}, {}, 0, false, _window.get());
        card->setGeometry(10, 10, 400, 60);
        card->show();
        // The point is relative to the card, the middle of its 400 by 60 area. Both buttons are
        // expected to lead to the same dialog.
        QTest::mouseClick(card, button, {}, QPoint(200, 30));
        QTRY_VERIFY(_window->findChild<TaskDetailDialog *>());
        QCOMPARE(_window->findChild<TaskDetailDialog *>()->task().id, task.id);
    }

    void koreanLabelsFollowTheLocale()
    {
        WorkspaceFixture &f = fixture({QStringLiteral("장보기")});
        // Set before the dialog is built, so this covers labels chosen on opening, not a switch
        // while it is open.
        f.p().setLocale(AppLocale::ko);
        auto dialog = open(f, onlyTask(f));
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("저장"));
        QCOMPARE(dialog->cycleButton()->text(), QStringLiteral("사이클 설정"));
        QCOMPARE(dialog->priorityChip(TaskPriority::unclear)->text(), QStringLiteral("미정"));
        QCOMPARE(dialog->dateChip()->text(), QStringLiteral("선택"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include follows because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestTaskDetailDialog)
#include "test_task_detail_dialog.moc"
