/*
 * Drives AlarmDialog, the reminder card laid over a host window, through clicks and through its
 * static helpers. The dialog is either built on the stack, to read its labels, or opened with
 * AlarmDialog::show(), to see it raise the window, stack and close. Dialogs from show() are held
 * in a QPointer, because a click on the button ends in their destruction and the tests wait for
 * the pointer to turn null. Labels and chips are looked up by object name, so those names are part
 * of what the tests fix.
 */
#include "widgets/calendar/alarm_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// The display text doubles as the id, so two tasks made with the same display text share an id.
// Pass std::nullopt as the alarm for a task without a time.
TaskItem task(const QString &display, const QString &raw, TaskPriority priority, TaskCategory category,
              std::optional<QDateTime> alarm)
{
    TaskItem t;
    t.id = display;
    t.displayText = display;
    t.rawText = raw;
    t.priority = priority;
    t.category = category;
    t.alarmDateTime = alarm;
    return t;
}

// A label that isn't found gives "<missing>" and not an empty string, so a renamed label fails a
// comparison with readable text and can't pass for an empty one.
QString labelText(const QWidget *root, const char *name)
{
    const auto *l = root->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

} // namespace

// QTest runs each slot as a test and takes its rows from the slot of the same name ending in
// _data. init() and cleanup() run around every row, so no row sees the window of the one before.
class TestAlarmDialog : public QObject
{
    Q_OBJECT

private:
    // Host and QObject parent of the dialogs. A dialog on the stack goes at the end of its test,
    // before cleanup() deletes the window, so the window doesn't delete it a second time.
    std::unique_ptr<QWidget> _window;

private Q_SLOTS:
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(900, 700);
        _window->show();
        // Visibility, activation and clicks are checked later, and these need a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // Deleting the window also deletes a child dialog that a failed check left open.
    void cleanup() { _window.reset(); }

    // A reminder that comes due while the window is minimized, or behind
    // others, brings the window up with its card: restored and raised.
    void reminderBringsTheWindowUp_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("minimized") << true;
        QTest::newRow("behind another window") << false;
    }

    void reminderBringsTheWindowUp()
    {
        QFETCH(bool, minimized);
        // Stays hidden in the minimized row; only the other row shows it, to take the activation
        // away from _window.
        QWidget other;
        other.resize(400, 300);
        if (minimized) {
            _window->showMinimized();
            QTRY_VERIFY(_window->isMinimized());
        } else {
            other.show();
            other.activateWindow();
            // Without this wait _window could still be the active one, and the last activation
            // check would pass even if show() raised nothing.
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QPointer<AlarmDialog> dialog = AlarmDialog::show(
            _window.get(), task(QStringLiteral("빨래 꺼내기"), QStringLiteral("10분 후 빨래 꺼내기"),
                                TaskPriority::today, TaskCategory::general, QDateTime::currentDateTime()));
        QVERIFY(dialog);
        // The window system applies state changes later, so the test polls for them and doesn't
        // read them once.
        QTRY_VERIFY(!_window->isMinimized());
        QVERIFY(_window->isVisible());
        QTRY_VERIFY(dialog->isVisible());
        QTRY_VERIFY(_window->isActiveWindow());
        dialog->confirmButton()->click();
    }

    void pillTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("pill");
        // Hours 0 and 12 both print as 12, and 13 prints as 1. The hour has no leading zero while
        // the minutes keep two digits, so 09:05 gives "9:05 AM".
        QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("12:00 AM");
        QTest::newRow("00:05") << QTime(0, 5) << QStringLiteral("12:05 AM");
        QTest::newRow("09:05") << QTime(9, 5) << QStringLiteral("9:05 AM");
        QTest::newRow("noon") << QTime(12, 0) << QStringLiteral("12:00 PM");
        QTest::newRow("12:30") << QTime(12, 30) << QStringLiteral("12:30 PM");
        QTest::newRow("13:00") << QTime(13, 0) << QStringLiteral("1:00 PM");
        QTest::newRow("23:59") << QTime(23, 59) << QStringLiteral("11:59 PM");
    }
    void pillTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, pill);
        QCOMPARE(AlarmDialog::pillTime(QDateTime(QDate(2026, 3, 1), time)), pill);
        // Having no alarm time is valid input and gives an empty string, not a placeholder time.
        QVERIFY(AlarmDialog::pillTime(std::nullopt).isEmpty());
    }

    void languageFollowsTheTaskText_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("texts"); // title, line, caption, button
        const QStringList ko{QStringLiteral("리마인더"), QStringLiteral("예정된 알림 시간입니다"),
                             QStringLiteral("Zarvo AI 알림"), QStringLiteral("확인")};
        const QStringList en{QStringLiteral("Reminder"), QStringLiteral("Your scheduled reminder is now"),
                             QStringLiteral("Zarvo AI Reminder"), QStringLiteral("Got it")};
        QTest::newRow("one Hangul syllable") << QStringLiteral("Call 민") << QStringLiteral("Call 민") << ko;
        QTest::newRow("Hangul only in the raw text") << QStringLiteral("meeting") << QStringLiteral("회의 meeting") << ko;
        QTest::newRow("no Hangul") << QStringLiteral("Dentist") << QStringLiteral("Dentist 3pm") << en;
        // A lone jamo is not a syllable.
        QTest::newRow("jamo only") << QStringLiteral("ㅋㅋ call") << QStringLiteral("ㅋㅋ call") << en;
    }
    void languageFollowsTheTaskText()
    {
        QFETCH(QString, display);
        QFETCH(QString, raw);
        QFETCH(QStringList, texts);
        // The dialog isn't shown here, so the labels and chips must already be filled when the
        // constructor returns.
        AlarmDialog dialog(task(display, raw, TaskPriority::today, TaskCategory::personal,
                                QDateTime(QDate(2026, 3, 1), QTime(14, 5))),
                           _window.get());
        QCOMPARE(labelText(&dialog, "title"), texts[0]);
        QCOMPARE(labelText(&dialog, "message"), texts[1]);
        QCOMPARE(labelText(&dialog, "caption"), texts[2]);
        QCOMPARE(dialog.confirmButton()->text(), texts[3]);
        // The pill reads the same in both languages: 14:05 is "2:05 PM" in a Korean dialog too.
        QCOMPARE(labelText(&dialog, "timePill"), QStringLiteral("2:05 PM"));
        // The card shows the display text even where the raw text decided the language: the
        // "meeting" row has a Korean dialog around an English task.
        QCOMPARE(labelText(&dialog, "taskText"), display);
        // The chips speak the dialog's language.
        const bool ko = texts[0] == QStringLiteral("리마인더");
        QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("priorityChip"))->accessibleName(),
                 ko ? QStringLiteral("오늘") : QStringLiteral("Today"));
        QCOMPARE(dialog.findChild<QWidget *>(QStringLiteral("categoryChip"))->accessibleName(),
                 ko ? QStringLiteral("개인") : QStringLiteral("Personal"));
    }

    void chipTables()
    {
        // S::of(true) gives the Korean strings and S::of(false) the English ones. The list names
        // the priorities one by one, so a new one needs its own row here.
        const QList<std::pair<TaskPriority, QString>> priorities{
            {TaskPriority::urgent, QStringLiteral("긴급")},       {TaskPriority::deadline, QStringLiteral("마감임박")},
            {TaskPriority::today, QStringLiteral("오늘")},        {TaskPriority::scheduled, QStringLiteral("마감 예정")},
            {TaskPriority::someday, QStringLiteral("언젠가")},    {TaskPriority::unclear, QStringLiteral("확인필요")}};
        for (const auto &[p, text] : priorities)
            QCOMPARE(AlarmDialog::priorityLabel(p, S::of(true)), text);
        QCOMPARE(AlarmDialog::priorityColor(TaskPriority::urgent), QColor(0xFF8E8E));
        QCOMPARE(AlarmDialog::priorityColor(TaskPriority::unclear), QColor(0x9CA3AF));
        QCOMPARE(AlarmDialog::categoryLabel(TaskCategory::startup, S::of(true)), QStringLiteral("창업·공모전"));
        QCOMPARE(AlarmDialog::categoryLabel(TaskCategory::general, S::of(true)), QStringLiteral("일반"));
        // An English dialog names them in English.
        QCOMPARE(AlarmDialog::priorityLabel(TaskPriority::deadline, S::of(false)), QStringLiteral("Due soon"));
        QCOMPARE(AlarmDialog::categoryLabel(TaskCategory::general, S::of(false)), QStringLiteral("General"));
    }

    void withoutAlarmTimeThePillIsEmpty()
    {
        AlarmDialog dialog(task(QStringLiteral("x"), QStringLiteral("x"), TaskPriority::unclear, TaskCategory::general,
                                std::nullopt),
                           _window.get());
        // This also proves that the label exists, since labelText() would return the non-empty
        // "<missing>" for an absent one.
        QVERIFY(labelText(&dialog, "timePill").isEmpty());
    }

    void onlyTheButtonCloses()
    {
        QPointer<AlarmDialog> dialog = AlarmDialog::show(
            _window.get(), task(QStringLiteral("보고서"), QStringLiteral("보고서"), TaskPriority::urgent,
                                TaskCategory::classwork, QDateTime(QDate(2026, 3, 1), QTime(9, 0))));
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->card()->width() <= AlarmDialog::kMaxCardWidth);
        // The barrier beside the card takes the press and stays.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        // The pointer is tested first, because a dialog that had closed would have left it null.
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // Polling keeps the event loop running, which a deferred deletion needs before the
        // QPointer turns null.
        QTRY_VERIFY(!dialog);
    }

    void closeAlarmsStackNewestOnTop()
    {
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 0));
        QPointer<AlarmDialog> first = AlarmDialog::show(
            _window.get(), task(QStringLiteral("first"), QStringLiteral("first"), TaskPriority::today,
                                TaskCategory::general, at));
        QPointer<AlarmDialog> second = AlarmDialog::show(
            _window.get(), task(QStringLiteral("second"), QStringLiteral("second"), TaskPriority::today,
                                TaskCategory::general, at.addSecs(1)));
        QTRY_VERIFY(first->isVisible() && second->isVisible());
        // The newest is on top: the later sibling in the window's stacking order.
        const QObjectList &siblings = _window->children();
        // Qt paints later children over earlier ones. indexOf() gives -1 for a widget that is not
        // a child, so the check also fails if the second dialog has some other parent.
        QVERIFY(siblings.indexOf(second.data()) > siblings.indexOf(first.data()));
        second->confirmButton()->click();
        QTRY_VERIFY(!second);
        // Closing the upper card must leave the one below open, with its own button still to be
        // answered.
        QVERIFY(first && first->isVisible());
        first->confirmButton()->click();
        QTRY_VERIFY(!first);
    }
};

QTEST_MAIN(TestAlarmDialog)
#include "test_alarm_dialog.moc"
