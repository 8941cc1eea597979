// The calendar panel: the month grid, day selection and the list, a task
// dropped on a day, and the button that shows, hides and moves the panel.

#include "paint_count.h"
#include "workspace_fixture.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/home/home_controller.h"
#include "services/calendar/calendar_event_rules.h"
#include "screens/home_screen.h"
#include "widgets/board/task_drag.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_palette.h"
#include "widgets/calendar/calendar_panel.h"
#include "widgets/calendar/calendar_reposition_button.h"
#include "widgets/calendar/calendar_schedule_list.h"
#include "widgets/common/flash_highlight.h"
#include "widgets/board/ai_panel.h"
#include "widgets/common/resizable_split_view.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/common/tap_box.h"
#include "theme/app_theme.h"
#include "utils/clock.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>

namespace {

// The fixed present of these tests, a Tuesday. Day counts and the ids of new entries are worked
// out from it, so changing it changes expected values further down.
const QDateTime kNow(QDate(2026, 3, 3), QTime(10, 0));

// A shown panel on a provider of its own. Members are destroyed in reverse order, so the panel,
// declared last, goes before the board fixture whose provider it uses.
struct PanelFixture
{
    BoardFixture f;
    std::unique_ptr<CalendarPanel> panel;

    PanelFixture()
    {
        panel = std::make_unique<CalendarPanel>(f.p());
        panel->resize(280, 700);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    CalendarController &cal() { return f.p().calendar(); }
    CalendarMonthGrid *grid() { return panel->grid(); }
    CalendarScheduleList *list() { return panel->scheduleList(); }

    // Lets the throttled notification reach the panel.
    void settle()
    {
        // The spy is made before the pending check, so no signal can slip by between the two. With
        // nothing pending the function returns at once, where a plain wait would run into its
        // timeout.
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        if (f.p().notifyPending())
            QVERIFY(changed.wait());
    }

    // In grid coordinates and for the month on show: the same day number lies elsewhere after the
    // month is turned.
    QPoint centreOf(int day) { return grid()->cellRect(day).center().toPoint(); }

    // A drag that enters the grid, moves over `at` and drops there.
    void drop(const QMimeData *mime, QPointF at)
    {
        // The events go straight to the grid, so no QDrag runs and the real pointer stays put. The
        // enter event carries the position of the drop, which is why no separate move event
        // follows.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid(), &event);
    }

    // No QDrag takes over the mime data here, so it is owned locally and lives until the drop has
    // been handled.
    void drop(const TaskItem &task, int day)
    {
        std::unique_ptr<QMimeData> mime(TaskDrag::mimeData(task));
        drop(mime.get(), QPointF(centreOf(day)));
    }
};

// Keeps the order of the tiles, so a comparison checks the sorting as well as the content.
QStringList tileTitles(const CalendarScheduleList *list)
{
    QStringList out;
    for (const CalendarTileData &t : list->tiles())
        out << t.title;
    return out;
}

} // namespace

// Each test builds its own fixture; the frozen clock and the theme flag are shared by the whole
// run. A change made through the controller or provider reaches the panel with the throttled
// changed signal, so a test changes something, calls settle() and only then reads the panel. The
// controller itself can be read straight away.
class TestCalendarPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before the first test, because fixtures and entries read the clock as they are made.
    void initTestCase() { Clock::setSource([] { return kNow; }); }
    // The empty function takes the fixed source out again.
    void cleanupTestCase() { Clock::setSource({}); }

    void monthGridRowsAndBlanks_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("rows");
        // 1 February 2021 is a Monday and the month has 28 days, so it fills exactly 4 weeks
        // without a blank.
        QTest::newRow("Feb 2021") << QDate(2021, 2, 1) << 0 << 4;
        // 1 March 2026 is a Sunday, the last column of a week that starts on Monday. That leaves 6
        // blanks, and 6 + 31 = 37 cells need a sixth row, since five hold 35.
        QTest::newRow("Mar 2026") << QDate(2026, 3, 1) << 6 << 6;
    }

    void monthGridRowsAndBlanks()
    {
        QFETCH(QDate, month);
        QFETCH(int, blanks);
        QFETCH(int, rows);
        PanelFixture p;
        p.panel->showMonth(month);
        CalendarMonthGrid *grid = p.grid();
        // The height is set by a layout pass that may come later, and the cell positions below
        // count on it.
        QTRY_COMPARE(grid->height(), grid->heightForWidth(grid->width()));
        QCOMPARE(grid->layout().offset, blanks);
        QCOMPARE(grid->layout().rows, rows);
        // The first cell of the first row is day 1 only without blanks;
        // the last day sits in the last row.
        const QRectF first = grid->cellRect(1);
        const CalendarMonthGrid::Columns c = CalendarMonthGrid::columnsFor(grid->width());
        // Distance from the left edge of the columns over the column width gives the column of day
        // 1: 6 for March 2026. Rounding absorbs floating-point error.
        QCOMPARE(qRound((first.left() - c.left) / c.width), blanks);
        // The point lies one pixel inside the first cell. Over a blank, dayAt() returns an invalid
        // date, which callers must test for.
        QCOMPARE(grid->dayAt(QPointF(c.left + 1, 1)).isValid(), blanks == 0);
        const QRectF last = grid->cellRect(month.daysInMonth());
        // Top over height gives the row, counted from 0. 31 March is cell 6 + 30 = 36, and 36 / 7
        // gives row 5, the last of six.
        QCOMPARE(qRound(last.top() / last.height()), rows - 1);
        // A 280-wide panel: columns of (280 - 12) / 7, under the cap.
        QCOMPARE(c.width, 268.0 / 7);
    }

    void gridFollowsThePanelWidth_data()
    {
        QTest::addColumn<int>("width");
        // 280 is the width the fixture starts with, so this row changes only the height. At 520
        // and 560 a seventh of the width is more than 60, so the column cap comes into play.
        QTest::newRow("default") << 280;
        QTest::newRow("widened") << 520;
        QTest::newRow("narrow layout tab") << 560;
    }

    // However wide the panel, the grid sits right under the weekday row
    // and is tall enough for all its rows.
    void gridFollowsThePanelWidth()
    {
        QFETCH(int, width);
        PanelFixture p;
        p.panel->showMonth(QDate(2026, 3, 1));
        CalendarMonthGrid *grid = p.grid();
        // The first layout has to be finished before the top edge is noted, or the comparison
        // after the resize would use a passing value.
        QTRY_COMPARE(grid->height(), grid->heightForWidth(grid->width()));
        const int top = grid->y();
        p.panel->resize(width, 800);
        QTRY_COMPARE(grid->width(), width);
        QTRY_COMPARE(grid->height(), grid->heightForWidth(width));
        QCOMPARE(grid->y(), top);
        // QRect::bottom() is top + height - 1, so a list that starts directly under the grid sits
        // one pixel past it.
        QVERIFY(p.list()->y() >= grid->geometry().bottom());
    }

    void columnsAreCappedAndCentred()
    {
        // (600 - 12) / 7 would be 84, so the cap of 60 applies. Seven such columns take 420, and
        // the 180 left over is split into 90 on each side.
        const CalendarMonthGrid::Columns wide = CalendarMonthGrid::columnsFor(600);
        QCOMPARE(wide.width, 60.0);
        QCOMPARE(wide.left, (600 - 420) / 2.0);
        // The height follows from the width of the column, not from the panel: 60 / 1.1 + 3 is
        // about 57.5.
        QCOMPARE(CalendarMonthGrid::cellHeight(60), 60 / 1.1 + 3);
    }

    void chevronsTurnMonthsAndKeepTheSelection()
    {
        PanelFixture p;
        QCOMPARE(p.panel->month(), QDate(2026, 3, 1));
        QCOMPARE(p.panel->monthLabelText(), QStringLiteral("Mar 2026"));
        const QDateTime selected(QDate(2026, 3, 21), QTime(0, 0));
        p.cal().selectCalendarDate(selected);
        // January is shown so that one step back crosses the year: the label must turn to Dec
        // 2025, and two steps forward must come back to February 2026.
        p.panel->showMonth(QDate(2026, 1, 1));
        p.panel->previousButton()->tap();
        QCOMPARE(p.panel->month(), QDate(2025, 12, 1));
        QCOMPARE(p.panel->monthLabelText(), QStringLiteral("Dec 2025"));
        p.panel->nextButton()->tap();
        p.panel->nextButton()->tap();
        QCOMPARE(p.panel->month(), QDate(2026, 2, 1));
        // Turning months moves only the view. The selected day stays in the controller even when
        // its month is out of sight.
        QCOMPARE(p.cal().selectedCalendarDate(), std::optional<QDateTime>(selected));

        p.f.p().setLocale(AppLocale::ko);
        // The new language reaches the panel by the throttled notification, so the labels are read
        // only after it.
        p.settle();
        QCOMPARE(p.panel->monthLabelText(), QStringLiteral("2026년 2월"));
        // The week starts on Monday, which is also what the blank counts rest on.
        QCOMPARE(p.panel->weekdayLabels(), (QStringList{"월", "화", "수", "목", "금", "토", "일"}));
        // The list still names the selected 21 March while the grid shows February.
        QCOMPARE(p.list()->titleText(), QStringLiteral("3월 21일"));
        QCOMPARE(p.list()->emptyText(), QStringLiteral("일정 없음"));
    }

    void tapSelectsADayAndAllGoesBack()
    {
        PanelFixture p;
        QCOMPARE(p.list()->titleText(), QStringLiteral("Upcoming"));
        QCOMPARE(p.list()->emptyText(), QStringLiteral("No events"));
        QVERIFY(p.list()->allLink()->isHidden());

        // With 6 blanks, the 21st is cell 26, so the click lands in row 3, column 5, both counted
        // from 0.
        QTest::mouseClick(p.grid(), Qt::LeftButton, {}, p.centreOf(21));
        // The click changes the controller at once; the title and the link follow with the next
        // notification.
        QCOMPARE(p.cal().selectedCalendarDate(), std::optional<QDateTime>(QDateTime(QDate(2026, 3, 21), QTime(0, 0))));
        p.settle();
        QCOMPARE(p.list()->titleText(), QStringLiteral("Mar 21"));
        QCOMPARE(p.list()->emptyText(), QStringLiteral("No schedule"));
        QVERIFY(p.list()->allLink()->isVisible());

        // A blank place before the 1st selects nothing.
        p.cal().selectCalendarDate(std::nullopt);
        // Three pixels into the first column of the first row, one of the 6 blanks of March 2026.
        // The selection was cleared just before, so a date found afterwards could only come from
        // this click.
        QTest::mouseClick(p.grid(), Qt::LeftButton, {}, QPoint(int(CalendarMonthGrid::columnsFor(280).left) + 3, 3));
        QVERIFY(!p.cal().selectedCalendarDate());

        // The link back to the full list shows only while a day is selected, so a day is selected
        // again first.
        p.cal().selectCalendarDate(QDateTime(QDate(2026, 3, 21), QTime(0, 0)));
        p.settle();
        p.list()->allLink()->tap();
        QVERIFY(!p.cal().selectedCalendarDate());
        p.settle();
        QCOMPARE(p.list()->titleText(), QStringLiteral("Upcoming"));
    }

    void listsAndDotsOfEachKind()
    {
        PanelFixture p;
        TaskItem due = BoardFixture::task(QStringLiteral("t"), QStringLiteral("**due** on the 6th"), TaskPriority::urgent);
        due.deadline = QDateTime(QDate(2026, 3, 6), QTime(18, 0));
        // Set by hand to match the deadline: from the 3rd to the 6th is 3 days, which the tile
        // shows as D-3.
        due.dDay = 3;
        p.f.setTasks({due});
        GoogleEvent meeting;
        meeting.title = QStringLiteral("Meeting");
        meeting.date = QDateTime(QDate(2026, 3, 6), QTime(0, 30));
        GoogleEvent undated;
        undated.title = QStringLiteral("Someday");
        // The undated event is handed over first on purpose: the list must put it after the dated
        // one, so the order checked below can't be just the input order.
        p.cal().setGoogleEventsForTests({undated, meeting});
        p.cal().addCalendarEvent(BoardFixture::task(QStringLiteral("x"), QStringLiteral("Entry"), TaskPriority::today),
                                 QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        p.settle();

        QVERIFY(p.grid()->marksOf(6).google);
        // There is no local entry on the 6th, so this mark comes from the task's deadline. On the
        // 10th it comes from the entry.
        QVERIFY(p.grid()->marksOf(6).local);
        QVERIFY(!p.grid()->marksOf(10).google);
        QVERIFY(p.grid()->marksOf(10).local);
        QVERIFY(!p.grid()->marksOf(7).google && !p.grid()->marksOf(7).local);

        // All: Google (dated first), dated tasks, local entries.
        QCOMPARE(tileTitles(p.list()), (QStringList{"Meeting", "Someday", due.cleanDisplayText(), "Entry"}));
        const QList<CalendarTileData> &all = p.list()->tiles();
        // A timed event shows its start with its day.
        QCOMPARE(all[0].subtitle(), QStringLiteral("Google Calendar · 3/6 00:30"));
        // An event without a date keeps the separator and ends there; it gets no made-up day.
        QCOMPARE(all[1].subtitle(), QStringLiteral("Google Calendar · "));
        // The title of this tile was compared with cleanDisplayText(), since the display text
        // carries ** marks.
        QCOMPARE(all[2].subtitle(), QStringLiteral("3/6  D-3"));
        QCOMPARE(all[3].subtitle(), QStringLiteral("Zarvo · 3/10"));

        // The 6th: its Google event, then (no entries) its task.
        p.cal().selectCalendarDate(QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
        p.settle();
        // Matching goes by day, not by time: the selection is midnight, the meeting is at 00:30
        // and the task is due at 18:00.
        QCOMPARE(tileTitles(p.list()), (QStringList{"Meeting", due.cleanDisplayText()}));
    }

    // The event Zarvo made from a task is that task's tile, in the list of
    // all and on its day; the user's own events are listed as ever.
    void aTaskAndTheEventMadeFromItAreOneTile()
    {
        PanelFixture p;
        TaskItem due = BoardFixture::task(QStringLiteral("t"), QStringLiteral("Submit tax form 3/6"), TaskPriority::deadline);
        due.deadline = QDateTime(QDate(2026, 3, 6), QTime(0, 0));
        p.f.setTasks({due});
        GoogleEvent made;
        made.title = due.displayText;
        // The description carries a marker built from the task's raw text and due day, which ties
        // the event to the task. A marker for another day or text would belong to another task.
        made.description = CalendarEventRules::taskDescription(
            CalendarEventRules::taskKeyMarker(due.rawText, QDate(2026, 3, 6)), due.rawText);
        made.date = due.deadline;
        made.isAllDay = true;
        made.googleEventId = QStringLiteral("made");
        // A copy on the same day, but with the description cleared. Without the marker it must
        // keep its own tile, however alike the two events are.
        GoogleEvent own = made;
        own.description.clear();
        own.googleEventId = QStringLiteral("own");
        own.title = QStringLiteral("Submit tax form (mine)");
        p.cal().setGoogleEventsForTests({made, own});
        // Makes sure a notification is due, so that settle() waits for the panel to take in both
        // the tasks and the events.
        p.f.p().notifyListeners();
        p.settle();
        QCOMPARE(tileTitles(p.list()), (QStringList{own.title, due.cleanDisplayText()}));
        p.cal().selectCalendarDate(QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
        p.settle();
        // The list of one day is put together separately from the full list, so the merged tile is
        // checked there too.
        QCOMPARE(tileTitles(p.list()), (QStringList{own.title, due.cleanDisplayText()}));
        // The grid still marks the day's Google event.
        QVERIFY(p.grid()->marksOf(6).google);
    }

    // The list's title is in the theme's main text colour and follows a
    // switch; the Google count keeps Google's blue.
    void listTitleFollowsTheTheme()
    {
        PanelFixture p;
        const bool wasDark = AppTheme::isDark;
        // The theme flag is static and outlives the fixture. The guard puts it back even when a
        // check returns early, and toggles only if the test has left it changed. It is declared
        // after the fixture, so the provider still exists when it runs.
        const auto restoreTheme = qScopeGuard([&] {
            if (AppTheme::isDark != wasDark)
                p.f.p().toggleDarkMode();
        });
        const auto *title = p.list()->findChild<QLabel *>(QStringLiteral("calendarListTitle"));
        const auto textColor = [](const QWidget *w) { return w->palette().color(QPalette::WindowText); };
        // Checked before the switch as well, so the later comparison proves a change and not just
        // a colour that happened to fit.
        QCOMPARE(textColor(title), AppTheme::current(wasDark).mainText);
        p.f.p().toggleDarkMode();
        p.settle();
        QCOMPARE(textColor(title), AppTheme::current(!wasDark).mainText);
        QCOMPARE(textColor(p.list()->badge()), CalendarPalette::googleBlue());
    }

    void droppedTaskMakesAnEntryThatFlashesOnce()
    {
        PanelFixture p;
        const TaskItem task = BoardFixture::task(QStringLiteral("t"), QStringLiteral("Dropped"), TaskPriority::deadline);
        p.drop(task, 5);
        // The entry exists as soon as the drop event has been handled; only the panel's view of it
        // needs settle().
        QCOMPARE(p.cal().calendarEvents().size(), 1);
        const CalendarEvent entry = p.cal().calendarEvents().first();
        // The id is built from the clock in milliseconds, and the frozen clock makes it
        // predictable. Two entries added in the same test would get the same time.
        QCOMPARE(entry.id, QStringLiteral("evt_") + QString::number(kNow.toMSecsSinceEpoch()));
        // The entry is dated at midnight of the cell it was dropped on, not at the present time.
        QCOMPARE(entry.date, QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        p.settle();
        QVERIFY(p.grid()->marksOf(5).local);

        // Shown in the list: it flashes, and once done it is consumed.
        QTRY_COMPARE(p.list()->flashingIds(), QList<QString>{entry.id});
        // The flash is marked as consumed only when it has run its course, so the wait covers its
        // full length plus 5 seconds for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!p.cal().isEventFlashPending(entry.id), FlashHighlight::kDurationMs + 5000);
        QTRY_VERIFY(p.list()->flashingIds().isEmpty());
        // Shown again (the day's list): no second flash.
        p.cal().selectCalendarDate(entry.date);
        p.settle();
        QCOMPARE(tileTitles(p.list()), QStringList{"Dropped"});
        // A flash starts when its tile is painted, so the tiles are painted right now to give a
        // second one its chance to show up.
        p.list()->scrollArea()->widget()->repaint();
        QCoreApplication::processEvents();
        QVERIFY(p.list()->flashingIds().isEmpty());
    }

    void entriesNotPaintedKeepTheirFlash()
    {
        // A panel never shown paints nothing, so the new entry waits.
        BoardFixture f;
        // show() is left out on purpose: the entry gets into the list but not onto the screen.
        CalendarPanel panel(f.p());
        panel.resize(280, 700);
        f.p().calendar().addCalendarEvent(BoardFixture::task(QStringLiteral("t"), QStringLiteral("Later"), TaskPriority::today),
                                          kNow);
        const QString id = f.p().calendar().calendarEvents().first().id;
        // Builds the list directly, without waiting for the throttled notification.
        panel.refresh();
        QCoreApplication::processEvents();
        QVERIFY(panel.scheduleList()->flashingIds().isEmpty());
        // The flash is still owed, so it can run once the entry is really painted.
        QVERIFY(f.p().calendar().isEventFlashPending(id));
    }

    void dropOnABlankPlaceIsRefused()
    {
        PanelFixture p;
        // The same mime data serves the refused drop and the accepted one at the end, so only the
        // place can make the difference.
        std::unique_ptr<QMimeData> mime(TaskDrag::mimeData(BoardFixture::task(QStringLiteral("t"), QStringLiteral("x"), TaskPriority::today)));
        p.drop(mime.get(), QPointF(CalendarMonthGrid::columnsFor(280).left + 3, 3));
        QVERIFY(p.cal().calendarEvents().isEmpty());
        // Something that is no task is refused too.
        QMimeData text;
        text.setText(QStringLiteral("plain"));
        p.drop(&text, QPointF(p.centreOf(5)));
        QVERIFY(p.cal().calendarEvents().isEmpty());
        // The control: a task on the same day is taken.
        p.drop(mime.get(), QPointF(p.centreOf(5)));
        // Shows that the mime data and the drop helper work, without which the two refusals above
        // would prove nothing.
        QCOMPARE(p.cal().calendarEvents().size(), 1);
    }

    // The button hears every notification: it repaints when the calendar
    // is shown or hidden or the theme changes, not for the rest.
    void buttonRepaintsOnlyForItsLook()
    {
        BoardFixture f;
        QWidget window;
        window.resize(400, 300);
        auto *button = new CalendarRepositionButton(f.p(), 28, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCount count;
        // Showing the window paints the button as well. Those paints are flushed and then cleared,
        // so the counts below start from zero.
        count.watch(button);
        PaintCount::flush();
        count.painted.clear();

        // A notification with no change behind it: the button hears it and must find its look the
        // same.
        f.p().notifyListeners();
        PaintCount::flush();
        QCOMPARE(count.of(button), 0);

        // Flips the value, whatever it was, so the test doesn't depend on the default.
        f.p().home().setShowCalendar(!f.p().home().showCalendar());
        PaintCount::flush();
        QVERIFY(count.of(button) > 0);

        count.painted.clear();
        f.p().toggleDarkMode();
        // Undoes the shared theme flag at the end of the test, also when the check below fails.
        const auto restore = qScopeGuard([&] { f.p().toggleDarkMode(); });
        PaintCount::flush();
        QVERIFY(count.of(button) > 0);
    }

    void buttonShowsHidesAndOffersTheOtherSide()
    {
        BoardFixture f;
        QWidget window;
        window.resize(400, 300);
        auto *button = new CalendarRepositionButton(f.p(), 28, &window);
        button->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->size(), QSize(28, 28));

        // The panel starts hidden, so the first click shows it and the second hides it again.
        // Neither click changes the side.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.p().home().showCalendar());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!f.p().home().showCalendar());
        QVERIFY(!f.p().calendarOnRight());

        // The event is sent by hand, which makes the hover independent of where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(button->isPillShown());
        QCOMPARE(button->pillText(), QStringLiteral("Next to List →"));
        // Beside the button on its row (no room on its left here), so that
        // the row under the header stays in view.
        QCOMPARE(button->pill()->x(), 20 + 28 + 6);
        // One pixel is allowed, because the centre of a QRect is rounded to whole pixels when a
        // height is even.
        QVERIFY(qAbs(button->pill()->geometry().center().y() - button->geometry().center().y()) <= 1);

        // Leaving the button for the pill before the delay keeps it.
        button->hideTimer().setInterval(60'000);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        // With the interval of a minute set above, the timer can't run out during the checks; only
        // setOverPill() can stop it.
        QVERIFY(button->hideTimerActive());
        button->setOverPill(true);
        QVERIFY(!button->hideTimerActive());
        QVERIFY(button->isPillShown());
        // Leaving both: hidden when the delay ends.
        button->hideTimer().setInterval(0);
        // Leaving the pill starts the delay again. At 0 ms it ends on the next turn of the event
        // loop, which the polling below provides.
        button->setOverPill(false);
        QTRY_VERIFY(!button->isPillShown());

        // The pill's click moves the panel and hides the pill.
        QCoreApplication::sendEvent(button, &enter);
        QTest::mouseClick(button->pill(), Qt::LeftButton, {}, QPoint(10, 10));
        // The pill moves the panel to the side it names, so from here on its text must offer the
        // opposite one.
        QVERIFY(f.p().calendarOnRight());
        QVERIFY(!button->isPillShown());
        f.p().setLocale(AppLocale::ko);
        // pillText() is read without settle(), so it must follow the language and the side
        // immediately.
        QCOMPARE(button->pillText(), QStringLiteral("← 메모 쪽으로"));
        f.p().setCalendarOnRight(false);
        QCOMPARE(button->pillText(), QStringLiteral("List 옆으로 →"));
        f.p().setLocale(AppLocale::en);
        f.p().setCalendarOnRight(true);
        QCOMPARE(button->pillText(), QStringLiteral("← To memo"));

        // Out of sight: no pending hide, no pill.
        QCoreApplication::sendEvent(button, &enter);
        // The delay is long again, so the hide is still pending when the button disappears and
        // hide() itself has to stop it.
        button->hideTimer().setInterval(60'000);
        QCoreApplication::sendEvent(button, &leave);
        button->hide();
        QVERIFY(!button->hideTimerActive());
        QVERIFY(!button->isPillShown());
    }

    void homeScreenPutsThePanelAndTheButtonOnTheChosenSide()
    {
        BoardFixture f;
        HomeScreen screen(f.p());
        screen.resize(1400, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.calendarPanel()->findChild<CalendarPanel *>());
        // Both places for the button exist all the time, each with a button of its own. Only the
        // slot on the panel's side is visible.
        QWidget *memoSlot = screen.memoPad()->findChild<QWidget *>(QStringLiteral("calendarButtonSlot"));
        QWidget *boardSlot = screen.aiPanel()->findChild<QWidget *>(QStringLiteral("calendarRepositionSlot"));
        QVERIFY(memoSlot && boardSlot);
        QVERIFY(memoSlot->findChild<CalendarRepositionButton *>());
        QCOMPARE(boardSlot->findChild<CalendarRepositionButton *>()->buttonSize(), 24.0);
        QTRY_VERIFY(memoSlot->isVisible());
        QVERIFY(!boardSlot->isVisible());
        // On the left the calendar slot comes before the split view in the main row; on the right
        // it comes last.
        QVERIFY(screen.mainRowOrder().indexOf(screen.calendarSlot()) < screen.mainRowOrder().indexOf(screen.splitView()));

        f.p().setCalendarOnRight(true);
        // This test doesn't connect the provider to the screen, so it has to refresh the screen
        // itself.
        screen.refresh();
        QTRY_VERIFY(boardSlot->isVisible());
        QVERIFY(!memoSlot->isVisible());
        QCOMPARE(screen.mainRowOrder().last(), screen.calendarSlot());
    }

    void panelRestsWhileFoldedAway()
    {
        BoardFixture f;
        HomeScreen screen(f.p());
        // Needed here because the test works through the provider alone: the screen must hear the
        // changes to unfold and fold the panel.
        connect(&f.p(), &ZarvoProvider::changed, &screen, &HomeScreen::refresh);
        screen.resize(1400, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *panel = screen.calendarPanel()->findChild<CalendarPanel *>();
        QVERIFY(panel->isHidden());

        // A drop made elsewhere while the panel is folded away: no rebuild,
        // and the new entry keeps its flash for when it is seen.
        f.p().calendar().addCalendarEvent(BoardFixture::task(QStringLiteral("t"), QStringLiteral("Kept"), TaskPriority::today), kNow);
        const QString id = f.p().calendar().calendarEvents().first().id;
        // The list stays empty although the entry exists, since a hidden panel does no rebuild.
        QVERIFY(panel->scheduleList()->tiles().isEmpty());
        f.p().home().toggleCalendar();
        QVERIFY(panel->isVisible());
        // The list is caught up by the time the panel appears, with no call to settle() in
        // between.
        QCOMPARE(tileTitles(panel->scheduleList()), QStringList{"Kept"});
        // Now that the entry is painted, the flash it had kept runs and is consumed.
        QTRY_VERIFY_WITH_TIMEOUT(!f.p().calendar().isEventFlashPending(id), FlashHighlight::kDurationMs + 5000);

        f.p().home().toggleCalendar();
        // Folding needs time, so the panel is polled until hidden; its slot must then leave no
        // width behind in the row.
        QTRY_VERIFY(panel->isHidden());
        QCOMPARE(screen.calendarSlot()->width(), 0);
    }

    // Pictures to look at, made only when ZARVO_SCREENSHOT_DIR names a folder:
    // the home screen with the panel on each side, light and dark, Korean
    // and English.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the calendar panel");
        // Two sides, two themes and two languages make 8 pictures, each from a fresh fixture and
        // screen.
        for (const bool right : {false, true}) {
            for (const bool dark : {false, true}) {
                for (const bool ko : {false, true}) {
                    BoardFixture f;
                    if (dark)
                        f.p().toggleDarkMode();
                    f.p().setLocale(ko ? AppLocale::ko : AppLocale::en);
                    QList<TaskItem> tasks;
                    const char *const texts[] = {"Quarterly report draft", "치과 예약", "Pay the rent", "팀 회의 준비"};
                    const TaskPriority prs[] = {TaskPriority::urgent, TaskPriority::today, TaskPriority::deadline,
                                                TaskPriority::scheduled};
                    for (int i = 0; i < 4; ++i) {
                        TaskItem t = BoardFixture::task(QString::number(i), QString::fromUtf8(texts[i]), prs[i]);
                        // The deadlines fall on 4, 7, 10 and 13 March; counted from the 3rd, dDay
                        // becomes 1, 4, 7 and 10.
                        t.deadline = QDateTime(QDate(2026, 3, 4 + i * 3), QTime(18, 0));
                        t.dDay = kNow.date().daysTo(t.deadline->date());
                        tasks << t;
                    }
                    f.setTasks(tasks);
                    GoogleEvent g1;
                    g1.title = QStringLiteral("Design review");
                    g1.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
                    GoogleEvent g2;
                    g2.title = QStringLiteral("Flight to Busan");
                    g2.date = QDateTime(QDate(2026, 3, 19), QTime(0, 0));
                    g2.isAllDay = true;
                    // The event made from a task is listed as that task.
                    GoogleEvent g3;
                    g3.title = tasks[2].displayText;
                    g3.description = CalendarEventRules::taskDescription(
                        CalendarEventRules::taskKeyMarker(tasks[2].rawText, tasks[2].deadline->date()), tasks[2].rawText);
                    // The day must be the one used in the marker, here 10 March, the deadline of
                    // the third task.
                    g3.date = tasks[2].deadline->date().startOfDay();
                    g3.isAllDay = true;
                    f.p().calendar().setGoogleEventsForTests({g1, g2, g3});
                    f.p().calendar().addCalendarEvent(tasks[1], QDateTime(QDate(2026, 3, 12), QTime(0, 0)));
                    // Consumes the flash beforehand, so that the new entry isn't caught half lit
                    // in the picture.
                    for (const CalendarEvent &e : f.p().calendar().calendarEvents())
                        f.p().calendar().consumeEventFlash(e.id);
                    f.p().setCalendarOnRight(right);
                    // The calendar starts hidden in a new fixture, so one toggle shows it.
                    f.p().home().toggleCalendar();
                    HomeScreen screen(f.p());
                    connect(&f.p(), &ZarvoProvider::changed, &screen, &HomeScreen::refresh);
                    screen.resize(1500, 860);
                    screen.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&screen));
                    // Only the pictures with the panel on the right select a day, so the set shows
                    // both the full list and the list of one day.
                    if (right)
                        f.p().calendar().selectCalendarDate(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
                    // The side pill, as the pointer resting on the button shows it.
                    QWidget *header = right ? static_cast<QWidget *>(screen.aiPanel()) : screen.memoPad();
                    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                    QCoreApplication::sendEvent(header->findChild<CalendarRepositionButton *>(), &enter);
                    // Runs the event loop for a while, so pending notifications and the pill are
                    // on screen before the window is grabbed.
                    QTest::qWait(700);
                    const QString name = QStringLiteral("/calendar_%1_%2_%3.png")
                                             .arg(right ? "right" : "left", dark ? "dark" : "light", ko ? "ko" : "en");
                    // The name is made from the three choices, for example
                    // calendar_left_light_en.png, so no picture overwrites another of the same
                    // run.
                    QVERIFY(screen.grab().save(dir + name));
                    // The flag is static and outlives the fixture. Every round has to begin in
                    // light mode, because the toggle at its start only flips what it finds.
                    AppTheme::isDark = false;
                }
            }
        }
    }
};

QTEST_MAIN(TestCalendarPanel)
#include "test_calendar_panel.moc"
