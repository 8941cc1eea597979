/*
 * Opens the cycle dialogs over a shown window, works their chips and fields, and checks the
 * CycleTask that arrives in the provider's list. For each test init() fixes the clock and shows
 * the window, the test makes its provider with fixture() and opens a dialog on it, and cleanup()
 * takes everything down again. Because the clock stands still, ids and next run times are exact
 * values. Saving and closing finish through the event loop, so tests poll for the stored task and
 * watch the dialog through a QPointer until it is deleted.
 */
#include "workspace_fixture.h"

#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "utils/clock.h"
#include "widgets/board/task_detail_dialog.h"
#include "widgets/common/tap_box.h"
#include "widgets/cycles/cycle_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

class TestCycleDialogs : public QObject
{
    Q_OBJECT

private:
    // Parent of the dialogs. It must go before `_fixture`, since the dialogs work on the fixture's
    // provider.
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<WorkspaceFixture> _fixture;
    // The present for every test, a Wednesday at 10:00. The next run expected in the weekly test
    // is counted from here.
    QDateTime _now{QDate(2026, 3, 4), QTime(10, 0)};

    // Replaces the fixture of the running test, so a reference from an earlier call is dead after
    // a second one. The default is a single empty text.
    WorkspaceFixture &fixture(const QStringList &texts = {QString()})
    {
        _fixture = std::make_unique<WorkspaceFixture>(texts);
        return *_fixture;
    }

    // Sets the raw text without key events, so surrounding blanks reach the dialog untouched and
    // its trimming can be tested.
    static void fill(CycleDialog &dialog, const QString &name, const QString &prompt)
    {
        dialog.nameField()->setText(name);
        dialog.promptField()->setPlainText(prompt);
    }

private Q_SLOTS:
    void init()
    {
        // The lambda reads `_now` through `this` at each call, so cleanup() has to take it out of
        // Clock again.
        Clock::setSource([this] { return _now; });
        _window = std::make_unique<QWidget>();
        _window->resize(900, 760);
        _window->show();
        // Clicks are sent to positions inside the dialogs, so the window has to be on screen
        // before a test begins.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        _window.reset();
        _fixture.reset();
        // An empty function replaces the lambda, so Clock no longer points into this object.
        Clock::setSource({});
    }

    void startingValues()
    {
        WorkspaceFixture &f = fixture();
        // openFor() returns while the dialog is open, so the test can go on working it. The
        // QPointer turns null once the dialog is deleted.
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        QCOMPARE(dialog->titleText(), QStringLiteral("Add New Cycle"));
        QCOMPARE(dialog->frequency(), CycleFrequency::daily);
        QCOMPARE(dialog->actionType(), CycleActionType::browserAgent);
        QCOMPARE(dialog->intervalHours(), 6);
        QCOMPARE(dialog->intervalMinutes(), 30);
        QCOMPARE(dialog->timeOfDay(), QTime(9, 0));
        QCOMPARE(dialog->weekDay(), 1);
        QVERIFY(dialog->frequencyChip(CycleFrequency::custom));
        QStringList hours;
        for (int i = 0; i < dialog->hourBox()->count(); ++i)
            hours << dialog->hourBox()->itemText(i);
        // The list has gaps, so an index is not an hour: index 4 is "6" and index 6 is "12".
        QCOMPARE(hours, (QStringList{"1", "2", "3", "4", "6", "8", "12"}));
        QCOMPARE(dialog->hourBox()->currentText(), QStringLiteral("6"));
        // The 30 minutes are only a placeholder. An empty field still counts as 30 in
        // intervalMinutes().
        QVERIFY(dialog->minuteField()->text().isEmpty());
        QCOMPARE(dialog->minuteField()->placeholderText(), QStringLiteral("30"));
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Save"));
        // The card is the dialog's width and no taller than its limit.
        QTRY_COMPARE(dialog->card()->width(), CycleDialog::kWidth);
        QVERIFY(dialog->card()->height() <= 560);
    }

    void weeklyFridayAtHalfPastSix()
    {
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        // Blanks, a tab and a line break surround the texts; the stored cycle must have lost them
        // but kept the spaces between words.
        fill(*dialog, QStringLiteral("  Weekly report  "), QStringLiteral("\tSummarise the week\n"));
        QTest::mouseClick(dialog->frequencyChip(CycleFrequency::weekly), Qt::LeftButton);
        QCOMPARE(dialog->frequency(), CycleFrequency::weekly);
        // Weekdays count from Monday as 1, so 5 is Friday.
        QTest::mouseClick(dialog->weekdayChip(5), Qt::LeftButton);
        QTest::mouseClick(dialog->timePill(), Qt::LeftButton);
        QVERIFY(dialog->timePicker());
        // The picker starts from the dialog's current time, here still the default, and hands its
        // own time back only on OK.
        QCOMPARE(dialog->timePicker()->timeEdit()->time(), QTime(9, 0));
        dialog->timePicker()->timeEdit()->setTime(QTime(18, 30));
        dialog->timePicker()->okButton()->click();
        QCOMPARE(dialog->timeOfDay(), QTime(18, 30));

        dialog->saveButton()->click();
        QTRY_COMPARE(f.p().cycles().cycleTasks().size(), 1);
        // Closing is not enough for this to pass: the pointer only becomes null when the dialog
        // has been deleted.
        QTRY_VERIFY(!dialog);
        const CycleTask c = f.p().cycles().cycleTasks().first();
        QCOMPARE(c.name, QStringLiteral("Weekly report"));
        QCOMPARE(c.prompt, QStringLiteral("Summarise the week"));
        QCOMPARE(c.frequency, CycleFrequency::weekly);
        QCOMPARE(c.weekDay, 5);
        QCOMPARE(c.dailyTime, QStringLiteral("18:30"));
        // A weekly cycle has no use for the interval, yet the form's defaults are stored with it.
        QCOMPARE(c.intervalHours, 6);
        QCOMPARE(c.intervalMinutes, 30);
        QCOMPARE(c.actionType, CycleActionType::browserAgent);
        // The id is the clock's time of creation in milliseconds, which is predictable only
        // because the clock is fixed.
        QCOMPARE(c.id, QString::number(_now.toMSecsSinceEpoch()));
        QVERIFY(c.isActive);
        // From Wednesday 4 March at 10:00 the next Friday is 6 March, two days on, at the picked
        // 18:30.
        QCOMPARE(c.nextRunAt, QDateTime(QDate(2026, 3, 6), QTime(18, 30)));
    }

    void cancelledPickerKeepsTheTime()
    {
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        dialog->openTimePicker();
        dialog->timePicker()->timeEdit()->setTime(QTime(7, 15));
        // The picker was already changed to 7:15. Rejecting it must drop that value, so the dialog
        // stays at 9:00.
        dialog->timePicker()->reject();
        QCOMPARE(dialog->timeOfDay(), QTime(9, 0));
    }

    // Each row sets its texts one after the other and names the minutes expected at the end. Text
    // that is not a whole number gives the default 30, so "1a" is not read as 1, and clearing
    // after 15 returns to 30 instead of keeping 15. Zero and -5 are numbers and pass through
    // unchanged.
    void minuteField_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("15") << QStringList{"15"} << qint64(15);
        QTest::newRow("cleared") << QStringList{"15", ""} << qint64(30);
        QTest::newRow("letters") << QStringList{"abc"} << qint64(30);
        QTest::newRow("digits then letters") << QStringList{"1a"} << qint64(30);
        QTest::newRow("zero") << QStringList{"0"} << qint64(0);
        QTest::newRow("negative") << QStringList{"-5"} << qint64(-5);
    }

    void minuteField()
    {
        QFETCH(QStringList, typed);
        QFETCH(qint64, minutes);
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        // The minute field belongs to the custom frequency, so that chip is chosen before checking
        // that the field sits in the details row.
        QTest::mouseClick(dialog->frequencyChip(CycleFrequency::custom), Qt::LeftButton);
        QVERIFY(dialog->detailsRow()->isAncestorOf(dialog->minuteField()));
        for (const QString &text : typed)
            dialog->minuteField()->setText(text);
        QCOMPARE(dialog->intervalMinutes(), minutes);
        fill(*dialog, QStringLiteral("Pulse"), QStringLiteral("Check the status page"));
        dialog->save();
        QTRY_COMPARE(f.p().cycles().cycleTasks().size(), 1);
        // The stored value must equal what the dialog reported, so saving applies no further range
        // to it.
        QCOMPARE(f.p().cycles().cycleTasks().first().intervalMinutes, minutes);
        QCOMPARE(f.p().cycles().cycleTasks().first().frequency, CycleFrequency::custom);
    }

    void blankNameOrCommandKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("blank name") << "   " << "search news";
        QTest::newRow("blank command") << "News" << " \n ";
        // U+3000 is the ideographic space, which Qt also counts as white space, so a name made of
        // it is blank too.
        QTest::newRow("full-width blank") << QStringLiteral("\u3000") << "search news";
    }

    void blankNameOrCommandKeepsTheDialogOpen()
    {
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        fill(*dialog, name, prompt);
        // In each row only one of the two fields is blank, so either one alone must stop the save.
        dialog->saveButton()->click();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(f.p().cycles().cycleTasks().isEmpty());
    }

    void choicesCarryOverAndActionTypes()
    {
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        QTest::mouseClick(dialog->frequencyChip(CycleFrequency::everyHour), Qt::LeftButton);
        dialog->hourBox()->setCurrentIndex(6);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the test emits it by hand. Index 6 is the entry "12".
        Q_EMIT dialog->hourBox()->activated(6);
        QCOMPARE(dialog->intervalHours(), 12);
        QTest::mouseClick(dialog->actionChip(CycleActionType::aiChat), Qt::LeftButton);
        QCOMPARE(dialog->actionType(), CycleActionType::aiChat);
        fill(*dialog, QStringLiteral("Hourly"), QStringLiteral("ping"));
        // Builds the task from the form without storing it. The result is optional, so it is
        // checked before its fields are read.
        const std::optional<CycleTask> c = dialog->buildCycle();
        QVERIFY(c);
        QCOMPARE(c->frequency, CycleFrequency::everyHour);
        QCOMPARE(c->intervalHours, 12);
        QCOMPARE(c->actionType, CycleActionType::aiChat);
        // The time and the weekday go in whatever the frequency.
        QCOMPARE(c->dailyTime, QStringLiteral("09:00"));
        QCOMPARE(c->weekDay, 1);
        QTest::mouseClick(dialog->actionChip(CycleActionType::webSearch), Qt::LeftButton);
        // Each call reads the form afresh, so the newly chosen chip replaces the earlier aiChat.
        QCOMPARE(dialog->buildCycle()->actionType, CycleActionType::webSearch);
    }

    void koreanTexts()
    {
        WorkspaceFixture &f = fixture();
        // Set before the dialog opens, so its texts are Korean from the start. A language change
        // under an open dialog is not covered here.
        f.p().setLocale(AppLocale::ko);
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        QCOMPARE(dialog->titleText(), QStringLiteral("새 사이클 추가"));
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("저장"));
        QCOMPARE(dialog->nameField()->placeholderText(), QStringLiteral("예: 매일 AI 뉴스 검색"));
    }

    void fromTask_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    void fromTask()
    {
        QFETCH(bool, korean);
        WorkspaceFixture &f = fixture({QStringLiteral("시장 조사 보고서")});
        if (korean)
            f.p().setLocale(AppLocale::ko);
        f.memo()._primeTasksFromMemo();
        // The memo has one line, which becomes the first task. value(0) would give a default task
        // on an empty list, where at(0) would assert.
        const TaskItem task = f.memo().rawTasks().value(0);
        QPointer<TaskDetailDialog> detail = TaskDetailDialog::openFor(f.p(), _window.get(), task);
        detail->cycleButton()->click();

        // The detail dialog deletes itself after handing over. The new dialog is a child of the
        // window, so it outlives it.
        QTRY_VERIFY(!detail);
        auto *dialog = _window->findChild<CycleFromTaskDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), korean ? QStringLiteral("사이클로 등록") : QStringLiteral("Register as Cycle"));
        QCOMPARE(dialog->saveButton()->text(), korean ? QStringLiteral("사이클 등록") : QStringLiteral("Add Cycle"));
        QCOMPARE(dialog->nameField()->text(), task.displayText);
        QCOMPARE(dialog->promptField()->toPlainText(),
                 korean ? QString(QLatin1Char('"') + task.displayText + QStringLiteral("\" 에 대해 최신 정보를 검색하고 요약해줘"))
                        : QString(QStringLiteral("Search for the latest on \"") + task.displayText + QStringLiteral("\" and summarize it")));
        // This dialog offers no custom frequency, and the accessors return null for the parts it
        // lacks.
        QVERIFY(!dialog->frequencyChip(CycleFrequency::custom));
        QVERIFY(!dialog->minuteField());
        // Checked before saving, so the later wait proves that the save itself switched the home
        // view to the cycles.
        QVERIFY(!f.p().home().showCycleView());

        QPointer<CycleFromTaskDialog> guard(dialog);
        dialog->saveButton()->click();
        QTRY_COMPARE(f.p().cycles().cycleTasks().size(), 1);
        QTRY_VERIFY(f.p().home().showCycleView());
        QTRY_VERIFY(!guard);
        const CycleTask c = f.p().cycles().cycleTasks().first();
        // Without a minute field the interval is 60 here, not the 30 of AddCycleDialog.
        QCOMPARE(c.intervalMinutes, 60);
        QCOMPARE(c.frequency, CycleFrequency::daily);
        QCOMPARE(c.dailyTime, QStringLiteral("09:00"));
    }

    void pressBesideClosesWithoutSaving()
    {
        WorkspaceFixture &f = fixture();
        QPointer<AddCycleDialog> dialog = AddCycleDialog::openFor(f.p(), _window.get());
        fill(*dialog, QStringLiteral("News"), QStringLiteral("search"));
        // Until the layout has run the card has no size, and a point beside it would mean nothing.
        QTRY_VERIFY(dialog->card()->width() > 0);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog);
        // Both fields were filled, so this form could have been saved. The empty list shows that
        // closing discards it.
        QVERIFY(f.p().cycles().cycleTasks().isEmpty());
    }
};

QTEST_MAIN(TestCycleDialogs)
#include "test_cycle_dialogs.moc"
