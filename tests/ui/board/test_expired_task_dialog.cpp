/*
 * Checks ExpiredTaskDialog's texts, rows, size limits, keyboard focus and answers. Each test gets
 * a fresh, exposed parent window from init(), and cleanup() destroys it along with any dialog
 * still parented to it. Tests of content build the dialog on the stack and look up its parts by
 * object name, without showing it. Tests of behaviour go through openFor(), which returns a dialog
 * that is open inside the window and goes away by itself after it closes.
 */
#include "widgets/board/expired_task_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <optional>

namespace {

// Builds a task whose id, raw text and display text are all the same string, so two tasks with
// equal text also share an id. Without a date the deadline keeps its default value.
TaskItem task(const QString &text, TaskCategory category, std::optional<QDate> deadline)
{
    TaskItem t;
    t.id = text;
    t.rawText = text;
    t.displayText = text;
    t.category = category;
    if (deadline)
        t.deadline = QDateTime(*deadline, QTime(23, 59));
    return t;
}

// Returns a marker instead of dereferencing null when no such label exists, so a compare fails
// with a readable message. The empty list case also expects this marker for its absent badge. With
// several matches, the text comes from the one findChild returns.
QString labelText(const QWidget *root, const char *name)
{
    const auto *l = root->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

} // namespace

class TestExpiredTaskDialog : public QObject
{
    Q_OBJECT

private:
    // Owns the parent window of every dialog in a test, and through Qt's parent link whatever
    // children are left when it is reset.
    std::unique_ptr<QWidget> _window;

private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row, so each row starts
    // with a new 900 by 700 window. The wait matters because the focus and geometry checks need a
    // window that is really on screen.
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(900, 700);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup() { _window.reset(); }

    void language_data()
    {
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("badge");
        const QDate d(2024, 3, 7);
        // The count has no singular form: one task reads "1 items".
        QTest::newRow("one English task")
            << QList<TaskItem>{task(QStringLiteral("Send report"), TaskCategory::startup, d)} << QStringLiteral("1 items")
            << QStringLiteral("Past Due Tasks") << QStringLiteral("Got it") << QStringLiteral("Will be cleaned from your memo")
            << QStringLiteral("Expired");
        // The first task decides the language of the whole dialog; the English task after it
        // changes nothing.
        QTest::newRow("Korean first, English after")
            << QList<TaskItem>{task(QStringLiteral("보고서 제출"), TaskCategory::classwork, d),
                               task(QStringLiteral("Send report"), TaskCategory::general, std::nullopt)}
            << QStringLiteral("2 건") << QStringLiteral("기한이 지난 할일") << QStringLiteral("확인")
            << QStringLiteral("메모에서 자동으로 정리됩니다") << QStringLiteral("만료됨");
        // The same two texts in the other order give an English dialog, though a Korean task is in
        // the list.
        QTest::newRow("English first, Korean after")
            << QList<TaskItem>{task(QStringLiteral("Send report"), TaskCategory::general, d),
                               task(QStringLiteral("보고서 제출"), TaskCategory::classwork, d)}
            << QStringLiteral("2 items") << QStringLiteral("Past Due Tasks") << QStringLiteral("Got it")
            << QStringLiteral("Will be cleaned from your memo") << QStringLiteral("Expired");
        // With no task to decide the language, the dialog falls back to English. There are no
        // rows, hence no badge.
        QTest::newRow("empty list") << QList<TaskItem>{} << QStringLiteral("0 items") << QStringLiteral("Past Due Tasks")
                                    << QStringLiteral("Got it") << QStringLiteral("Will be cleaned from your memo")
                                    << QStringLiteral("<missing>");
    }

    void language()
    {
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(QString, count);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, hint);
        QFETCH(QString, badge);
        // The dialog lives on the stack although it has a parent. It is destroyed at the end of
        // this function, before cleanup(), and takes itself off the parent's child list, so it is
        // not deleted twice.
        ExpiredTaskDialog dialog(tasks, _window.get());
        QCOMPARE(labelText(&dialog, "countChip"), count);
        QCOMPARE(labelText(&dialog, "title"), title);
        QCOMPARE(dialog.confirmButton()->text(), button);
        QCOMPARE(labelText(&dialog, "hint"), hint);
        QCOMPARE(labelText(&dialog, "expiredBadge"), badge);
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("expiredRow")).size(), tasks.size());
    }

    void koreanIsTakenFromTheRawTextToo()
    {
        TaskItem t = task(QStringLiteral("Report"), TaskCategory::general, std::nullopt);
        // The display text stays "Report", so the Korean can be found in the raw text alone.
        t.rawText = QStringLiteral("- Report 보고서");
        QVERIFY(ExpiredTaskDialog::isKorean({t}));
        QVERIFY(!ExpiredTaskDialog::isKorean({}));
    }

    // The category speaks the dialog's language, which its tasks' text sets.
    void rowShowsDateAndCategory_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("label");
        const QString ko = QStringLiteral("보고서 보내기");
        const QString en = QStringLiteral("Send report");
        QTest::newRow("classwork") << ko << int(TaskCategory::classwork) << QStringLiteral("수업·과제");
        QTest::newRow("startup") << ko << int(TaskCategory::startup) << QStringLiteral("창업·공모전");
        QTest::newRow("investment") << ko << int(TaskCategory::investment) << QStringLiteral("투자·사업");
        QTest::newRow("personal") << ko << int(TaskCategory::personal) << QStringLiteral("개인");
        QTest::newRow("general") << ko << int(TaskCategory::general) << QStringLiteral("일반");
        QTest::newRow("classwork en") << en << int(TaskCategory::classwork) << QStringLiteral("Class·HW");
        QTest::newRow("general en") << en << int(TaskCategory::general) << QStringLiteral("General");
    }

    void rowShowsDateAndCategory()
    {
        QFETCH(QString, text);
        QFETCH(int, category);
        QFETCH(QString, label);
        // The category travels through the table as an int and is turned back into the enum here.
        ExpiredTaskDialog dialog({task(text, TaskCategory(category), QDate(2024, 3, 7))}, _window.get());
        const QWidget *date = dialog.findChild<QWidget *>(QStringLiteral("deadlineMeta"));
        const QWidget *cat = dialog.findChild<QWidget *>(QStringLiteral("categoryMeta"));
        // Stops here if either chip is absent, since labelText would search from a null pointer.
        QVERIFY(date && cat);
        // Both chips name their label metaText, so each search starts at its own chip and not at
        // the dialog. March 7 reads 3/7: month first, no leading zeros and no year.
        QCOMPARE(labelText(date, "metaText"), QStringLiteral("3/7"));
        QCOMPARE(labelText(cat, "metaText"), label);
    }

    void noDateChipWithoutDeadline()
    {
        ExpiredTaskDialog dialog({task(QStringLiteral("Send report"), TaskCategory::general, std::nullopt)}, _window.get());
        QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("deadlineMeta")));
    }

    void answers_data()
    {
        QTest::addColumn<bool>("pressButton");
        // The flag is also the expected answer: the button reports true and Escape reports false.
        QTest::newRow("button") << true;
        QTest::newRow("escape") << false;
    }

    void answers()
    {
        QFETCH(bool, pressButton);
        // The memo behind holds the keyboard focus when the dialog opens.
        auto *memo = new QLineEdit(_window.get());
        memo->show();
        // Keyboard focus exists only in an active window, so without this focusWidget() would not
        // become the memo.
        QApplication::setActiveWindow(_window.get());
        memo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), memo);
        // Left empty until the callback runs, which tells "no answer yet" apart from an answer of
        // false.
        std::optional<bool> answer;
        // A QPointer turns null when the dialog is deleted, which the last check of this test
        // waits for.
        QPointer<ExpiredTaskDialog> dialog = ExpiredTaskDialog::openFor(
            _window.get(), {task(QStringLiteral("Send report"), TaskCategory::general, QDate(2024, 3, 7))},
            [&](bool remove) { answer = remove; });
        QVERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // Drawn inside the window over all of it, never as a see-through
        // window of its own (solid black without a compositor).
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), _window.get());
        // Geometry is in the parent's coordinates, so it equals the window's rect when the dialog
        // covers it from corner to corner.
        QCOMPARE(dialog->geometry(), _window->rect());
        // A click on the dimmed barrier answers nothing.
        QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!answer);
        QVERIFY(dialog->isVisible());
        // The keys reach the dialog, not the memo under the barrier.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        if (pressButton)
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(memo->text().isEmpty());
        QCOMPARE(answer, std::optional<bool>(pressButton));
        // The answer is there at once, but the deletion may need the event loop, so this one is
        // polled.
        QTRY_VERIFY(!dialog);
    }

    // A dialog opened over another one hands the keys back when it closes.
    void closingTheTopDialogRefocusesTheOneBelow()
    {
        QApplication::setActiveWindow(_window.get());
        const QList<TaskItem> tasks{task(QStringLiteral("Send report"), TaskCategory::general, QDate(2024, 3, 7))};
        // An empty callback is passed, so closing must also work when nobody listens for the
        // answer.
        QPointer<ExpiredTaskDialog> below = ExpiredTaskDialog::openFor(_window.get(), tasks, {});
        QTRY_VERIFY(below->isAncestorOf(QApplication::focusWidget()));
        QPointer<ExpiredTaskDialog> top = ExpiredTaskDialog::openFor(_window.get(), tasks, {});
        QTRY_VERIFY(top->isAncestorOf(QApplication::focusWidget()));
        // The key goes to whichever widget has focus, here one inside the top dialog, so this
        // Escape must close that one and leave the other open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!top);
        // Focus has to be back in the lower dialog before the next key press, or the second Escape
        // would not reach it.
        QTRY_VERIFY(below->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!below);
    }

    void cardAndListStayWithinTheirLimits()
    {
        QList<TaskItem> many;
        // Twelve rows with long titles give the list enough content to press against its height
        // limit.
        for (int i = 0; i < 12; ++i)
            many << task(QStringLiteral("Task number %1 with a long enough title to wrap onto a second line").arg(i),
                         TaskCategory::general, QDate(2024, 3, 1));
        ExpiredTaskDialog *dialog = ExpiredTaskDialog::openFor(_window.get(), many, {});
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The 900 pixel window leaves room for the card to reach its maximum width. The size is
        // polled because layout may settle after the window is exposed.
        QTRY_COMPARE(dialog->card()->width(), ExpiredTaskDialog::kMaxCardWidth);
        QVERIFY(dialog->findChild<QScrollArea *>(QStringLiteral("expiredList"))->height()
                <= ExpiredTaskDialog::kMaxListHeight);
        QVERIFY(dialog->confirmButton()->cursor().shape() == Qt::PointingHandCursor);
        // openFor() did not block, so the test closes the dialog itself.
        dialog->reject();
    }

    void narrowWindowKeepsTheSideMargins()
    {
        // Resized before opening, so the dialog is laid out for the narrow window from the start.
        _window->resize(300, 600);
        ExpiredTaskDialog *dialog = ExpiredTaskDialog::openFor(
            _window.get(), {task(QStringLiteral("Send report"), TaskCategory::general, QDate(2024, 3, 1))}, {});
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Below its maximum, the card takes the dialog's width less one margin on each side.
        // Comparing with dialog->width() rather than 300 keeps the check right if the window
        // system grants a slightly different size.
        QTRY_COMPARE(dialog->card()->width(), dialog->width() - 2 * ExpiredTaskDialog::kSideMargin);
        dialog->reject();
    }
};

// Creates the QApplication that widgets need and runs every test slot; the moc file below supplies
// the slot table for the class declared here.
QTEST_MAIN(TestExpiredTaskDialog)
#include "test_expired_task_dialog.moc"
