/*
 * Tests a board's task card mostly on its own, outside a board: the texts and colours of its
 * marks, its browser-run row, its entrance and glow, the height it foretells and what a drag of it
 * carries. A test builds a BoardFixture, hands its provider f.p() and a TaskItem to a TaskCard,
 * and reads the child widgets back by object name. The entrance tests jump the animation to a
 * chosen point and compare the painted pixels with a picture put together from the resting card.
 * Theme and locale are switched through the provider, so a test that goes on with other cards
 * switches them back first. The last test draws whole boards and single cards into image files, on
 * request.
 */
#include "paint_count.h"
#include "workspace_fixture.h"

#include "theme/app_theme.h"
#include "widgets/board/ai_panel.h"
#include "widgets/board/task_board_section.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flash_highlight.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_drag.h"
#include "widgets/common/zarvo_style.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QVariantAnimation>

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// _data where there is one. QFETCH names and types must match the columns added there.
class TestTaskCard : public QObject
{
    Q_OBJECT

private:
    // Searches the card's whole widget tree by object name and type. findChild gives null when
    // either does not match, and the callers use the result straight away, so a widget renamed in
    // the card must be renamed here too.
    template<typename T>
    static T *part(TaskCard &card, const char *name)
    {
        return card.findChild<T *>(QLatin1String(name));
    }

    // One frame of a card entering as the host paints it, with the opacity
    // and offset the entrance had then.
    struct Frame
    {
        // What the host painted, card and background together, in the host's coordinates. It stays
        // null where a caller needs just the two values below.
        QImage image;
        qreal opacity = 0;
        QPointF offset;
    };

    // The opacity and offset are read right before the grab, with no turn of the event loop in
    // between, so no animation tick can part the values from the image.
    static Frame grabFrame(QWidget &host, const TaskCard &card)
    {
        Frame frame{QImage(), card.effectOpacity(), card.effectOffset()};
        frame.image = host.grab().toImage();
        return frame;
    }

    // What the frame must show: the card as it paints at rest, laid over
    // the host's background at the entrance's opacity and offset.
    static QImage expectedFrame(const QWidget &host, TaskCard &card, const Frame &frame)
    {
        // Starts transparent so that whatever the content leaves unpainted, such as the area round
        // its edges, lets the host's background through when the picture is laid over it.
        QPixmap plain(card.size());
        plain.fill(Qt::transparent);
        QWidget *content = card.flash();
        // Renders the content without going through the card, so the entrance's own fade and shift
        // stay out of the picture. With DrawChildren alone no window background is filled in
        // behind it, and content->pos() puts it where it sits in the card.
        content->render(&plain, content->pos(), QRegion(), QWidget::DrawChildren);
        QPixmap expected(host.size());
        expected.fill(host.palette().color(QPalette::Window));
        QPainter p(&expected);
        // From here coordinates count from the card's corner: a card at (20, 30) with an offset of
        // (4, 6) is drawn at (24, 36).
        p.translate(card.pos());
        // The opacity is applied once to the finished picture. Fading each child by itself would
        // let the ones underneath show through.
        p.setOpacity(frame.opacity);
        p.drawPixmap(frame.offset, plain);
        p.end();
        return expected.toImage();
    }

private Q_SLOTS:
    // The 12-hour clock's turning points: hours 0 and 12 are both written as 12, minutes keep two
    // digits and hours take no leading zero, so 21:07 becomes 9:07 PM.
    void alarmTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("five past midnight") << QTime(0, 5) << QStringLiteral("12:05 AM");
        QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("12:00 AM");
        QTest::newRow("before noon") << QTime(11, 59) << QStringLiteral("11:59 AM");
        QTest::newRow("half past noon") << QTime(12, 30) << QStringLiteral("12:30 PM");
        QTest::newRow("one") << QTime(13, 0) << QStringLiteral("1:00 PM");
        QTest::newRow("evening") << QTime(21, 7) << QStringLiteral("9:07 PM");
    }

    void alarmTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(TaskCard::formatAlarmTime(QDateTime(QDate(2025, 3, 1), time)), text);
    }

    // dDay counts the days left, so its sign is turned round in the text: -1 reads D+1 and 3 reads
    // D-3. The rows stand on both sides of each colour change: red once past, amber from 0 to 3,
    // blue at 4.
    void dDayChip_data()
    {
        QTest::addColumn<int>("dDay");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color"); // light theme
        QTest::newRow("a day past") << -1 << QStringLiteral("D+1") << QColor(0xDC2626);
        QTest::newRow("today") << 0 << QStringLiteral("D-DAY") << QColor(0xD97706);
        QTest::newRow("three days") << 3 << QStringLiteral("D-3") << QColor(0xD97706);
        QTest::newRow("four days") << 4 << QStringLiteral("D-4") << QColor(0x4F7DF3);
    }

    void dDayChip()
    {
        QFETCH(int, dDay);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        BoardFixture f;
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("Report"), TaskPriority::deadline,
                                           TaskCategory::general);
        task.dDay = dDay;
        // The compact card must show the same text and colour as the full one; the last
        // constructor argument picks the form.
        for (bool compact : {false, true}) {
            TaskCard card(f.p(), task, {}, {}, 0, compact);
            QCOMPARE(part<Chip>(card, "dDayChip")->text(), text);
            QCOMPARE(part<Chip>(card, "dDayChip")->color(), color);
        }
        task.dDay.reset();
        TaskCard none(f.p(), task, {}, {}, 0, false);
        // Without a dDay the chip still exists but is hidden. isHidden() is asked because the card
        // itself is not shown, and isVisible() would be false for every child of it.
        QVERIFY(part<Chip>(none, "dDayChip")->isHidden());
    }

    // Giving a card a run is not enough to show it: the row comes when setActivity says the
    // browser is at work. The test follows that on a full card, in Korean, after a rebind and on a
    // compact card.
    void browserRunSlot()
    {
        BoardFixture f;
        const TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("Book a table"),
                                                 TaskPriority::today, TaskCategory::personal);
        BrowserRunView run;
        run.runKey = QStringLiteral("r1");
        run.elapsedSeconds = 65;
        run.awaitingUserAssist = true;
        TaskCard full(f.p(), task, {}, {}, 0, false);
        full.setBrowserRun(run);
        QVERIFY(!full.browserRow()); // no run works on it yet: not even built
        full.setActivity(false, true);
        QVERIFY(!full.browserRow()->isHidden());
        // The chip row, found as the category chip's parent, gives way to the browser row while
        // the run is on.
        QVERIFY(part<QWidget>(full, "categoryChip")->parentWidget()->isHidden());
        // 65 seconds are one minute and five, with the seconds padded to two digits.
        QCOMPARE(full.browserRow()->pill()->text(), QStringLiteral("Browser · 1m 05s"));
        {
            // The locale belongs to the provider that the cards of this test share. It has to be
            // English again before the compact card below is checked for its English text.
            f.p().setLocale(AppLocale::ko);
            TaskCard ko(f.p(), task, {}, {}, 0, false);
            ko.setBrowserRun(run);
            ko.setActivity(false, true);
            QCOMPARE(ko.browserRow()->pill()->text(), QStringLiteral("Browser · 1분 05초"));
            QCOMPARE(ko.browserRow()->skipButton()->text(), QStringLiteral("건너뛰기"));
            f.p().setLocale(AppLocale::en);
        }
        // The run was given with awaitingUserAssist set, and the full card opens its form for
        // that. The compact card further down gets the same run and has no input field.
        QVERIFY(!full.browserRow()->assistForm()->isHidden());
        // Another task in this place: no run carried over.
        full.rebind(BoardFixture::task(QStringLiteral("t2"), QStringLiteral("Other"), TaskPriority::today), 0);
        // The row is not taken down by the rebind. It stays built and is hidden, so the pointer
        // can still be used here.
        QVERIFY(full.browserRow()->isHidden());

        // In grid mode a run waiting for the user shows only its spinner and time.
        TaskCard compact(f.p(), task, {}, {}, 0, true);
        compact.setBrowserRun(run);
        compact.setActivity(false, true);
        QVERIFY(!compact.compactBrowserLine()->isHidden());
        // The compact line writes the same 65 seconds as 1:05, the form that formatSecs gives.
        QCOMPARE(compact.compactBrowserLine()->findChild<QLabel *>()->text(), QStringLiteral("Browser 1:05"));
        QVERIFY(!compact.browserRow());
        QVERIFY(!compact.findChild<QLineEdit *>());
    }

    // Minutes appear from 60 seconds on, and from there the seconds have two digits. Minutes do
    // not roll over into hours: 3600 seconds read 60m 00s in full and 60:00 in the compact form.
    void elapsedTexts_data()
    {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("fullEn");
        QTest::addColumn<QString>("compact");
        QTest::newRow("0 s") << 0 << QStringLiteral("0초") << QStringLiteral("0s") << QStringLiteral("0s");
        QTest::newRow("59 s") << 59 << QStringLiteral("59초") << QStringLiteral("59s") << QStringLiteral("59s");
        QTest::newRow("60 s") << 60 << QStringLiteral("1분 00초") << QStringLiteral("1m 00s") << QStringLiteral("1:00");
        QTest::newRow("125 s") << 125 << QStringLiteral("2분 05초") << QStringLiteral("2m 05s") << QStringLiteral("2:05");
        QTest::newRow("an hour") << 3600 << QStringLiteral("60분 00초") << QStringLiteral("60m 00s") << QStringLiteral("60:00");
    }

    void elapsedTexts()
    {
        QFETCH(int, secs);
        QFETCH(QString, full);
        QFETCH(QString, fullEn);
        QFETCH(QString, compact);
        // S::of(true) gives the Korean texts and S::of(false) the English ones.
        QCOMPARE(TaskCard::formatElapsed(secs, S::of(true)), full);
        QCOMPARE(TaskCard::formatElapsed(secs, S::of(false)), fullEn);
        QCOMPARE(TaskCard::formatSecs(secs), compact);
    }

    void marks_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("korean");
        QTest::newRow("full") << false << true;
        QTest::newRow("compact") << true << true;
        QTest::newRow("full en") << false << false;
        QTest::newRow("compact en") << true << false;
    }

    // One task with many marks at once, checked in both forms and both languages. Text from the
    // tables changes with the language; the title, the D-day and the alarm time do not.
    void marks()
    {
        QFETCH(bool, compact);
        QFETCH(bool, korean);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("• Report"), TaskPriority::urgent,
                                           TaskCategory::classwork);
        task.alarmDateTime = QDateTime(QDate(2025, 3, 1), QTime(0, 5));
        task.dDay = 2;
        task.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true},
                                       {QStringLiteral("b"), QStringLiteral("B"), false},
                                       {QStringLiteral("c"), QStringLiteral("C"), false}};
        TaskCard card(f.p(), task, {}, {}, 0, compact);
        // The bullet and the space in front of the task's text are left out of the title: "•
        // Report" shows as "Report".
        QCOMPARE(part<ElidedLabel>(card, "title")->text(), QStringLiteral("Report"));
        QCOMPARE(part<Chip>(card, "categoryChip")->text(), korean ? QStringLiteral("수업·과제") : QStringLiteral("Class·HW"));
        QCOMPARE(part<Chip>(card, "dDayChip")->text(), QStringLiteral("D-2"));
        QCOMPARE(part<Chip>(card, "dDayChip")->color(), QColor(0xD9, 0x77, 0x06));
        auto *alarm = part<QLabel>(card, "alarmIcon");
        QVERIFY(!alarm->isHidden());
        QCOMPARE(alarm->toolTip(), QStringLiteral("12:05 AM"));
        QCOMPARE(part<TapBox>(card, "enrichButton")->toolTip(),
                 korean ? QStringLiteral("정보보강(자동)") : QStringLiteral("Enrich info (auto)"));
        // These parts are looked up on the full card alone; the compact row makes no claim about
        // them.
        if (!compact) {
            // One of the three subtasks has its last field, the done flag, set: hence 1/3.
            QCOMPARE(part<QLabel>(card, "subtaskProgress")->text(), QStringLiteral("1/3"));
            // The question button and the drag handle take turns. This task needs no
            // clarification, so the handle shows; the test after this one has the opposite case.
            QVERIFY(part<TapBox>(card, "clarifyButton")->isHidden());
            QVERIFY(!part<QLabel>(card, "dragHandle")->isHidden());
        }

        // Completed: no alarm icon.
        TaskItem done = task;
        done.isCompleted = true;
        // The same card is given the task again, now completed. The alarm time is still set in it,
        // so it is the completion that hides the icon.
        card.setTask(done, 0);
        QVERIFY(part<QLabel>(card, "alarmIcon")->isHidden());
    }

    void clarificationShowsTheQuestionButton()
    {
        BoardFixture f;
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("hmm"), TaskPriority::unclear);
        task.needsClarification = true;
        int clarified = 0;
        // The fourth argument is called when the question button is pressed. The third, left empty
        // here, is the one the checkbox calls in the next test.
        TaskCard card(f.p(), task, {}, [&] { ++clarified; }, 0, false);
        auto *clarify = part<TapBox>(card, "clarifyButton");
        QVERIFY(!clarify->isHidden());
        QVERIFY(part<QLabel>(card, "dragHandle")->isHidden());
        QCOMPARE(TaskCard::accentColor(task.priority, false), QColor(0x9C, 0xA3, 0xAF));
        // The click goes to the middle of the button, so the card needs a real size and must be
        // shown for its layout to have placed the button.
        card.resize(400, 80);
        card.show();
        QTest::mouseClick(clarify, Qt::LeftButton);
        QCOMPARE(clarified, 1);
    }

    // Keeps the two ways of pressing a card apart: a press on the checkbox must not also open the
    // details, and opening the details must not toggle the task.
    void checkboxTogglesAndTheBodyOpensDetails()
    {
        BoardFixture f;
        int toggled = 0;
        TaskCard card(f.p(), BoardFixture::task(QStringLiteral("t1"), QStringLiteral("Call Mom"), TaskPriority::today),
                      [&] { ++toggled; }, {}, 0, false);
        card.resize(400, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy details(&card, &TaskCard::detailRequested);
        QTest::mouseClick(part<TapBox>(card, "checkbox"), Qt::LeftButton);
        QCOMPARE(toggled, 1);
        QCOMPARE(details.count(), 0);
        // The title's parent is the card's body. The point (200, 20) lies in the middle of the 400
        // pixel width, away from the checkbox.
        QTest::mouseClick(part<ElidedLabel>(card, "title")->parentWidget(), Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(details.count(), 1);
        // A right click opens the details as well, even when it goes to the card itself instead of
        // its body.
        QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(200, 20));
        QCOMPARE(details.count(), 2);
        QCOMPARE(toggled, 1);
    }

    // Cards share their drawn glyphs, yet each shows its own priority's
    // colour in the theme's shade.
    void glyphsFollowPriorityAndTheme()
    {
        BoardFixture f;
        // Builds a card for each call and lets it go at the end, so two equal images come from two
        // different cards. The image is a value of its own and outlives the card. The provider is
        // captured by reference, so a call after a theme switch draws in the new theme.
        auto glyph = [&f](TaskPriority priority, const char *name) {
            TaskCard card(f.p(), BoardFixture::task(QStringLiteral("t"), QStringLiteral("x"), priority), {}, {}, 0, false);
            return part<QLabel>(card, name)->pixmap().toImage();
        };
        const QImage urgentBell = glyph(TaskPriority::urgent, "alarmIcon");
        QCOMPARE(glyph(TaskPriority::urgent, "alarmIcon"), urgentBell);
        QVERIFY(glyph(TaskPriority::today, "alarmIcon") != urgentBell);
        const QImage lightBell = glyph(TaskPriority::today, "alarmIcon");
        // Dark and then light again: the bell must change with the theme and then be exactly the
        // first light one, so a glyph kept from one theme may not turn up in the other.
        f.p().toggleDarkMode();
        QVERIFY(glyph(TaskPriority::today, "alarmIcon") != lightBell);
        QVERIFY(!glyph(TaskPriority::today, "dragHandle").isNull());
        f.p().toggleDarkMode();
        QCOMPARE(glyph(TaskPriority::today, "alarmIcon"), lightBell);
    }

    void entranceWaitsForItsTurn()
    {
        BoardFixture f;
        // The fifth argument is the card's place in the stagger. At 9 its turn is still ahead when
        // the constructor returns, which lets the waiting state be seen.
        TaskCard card(f.p(), BoardFixture::task(QStringLiteral("t"), QStringLiteral("x"), TaskPriority::today), {}, {},
                      9, false);
        QVERIFY(!card.entranceStarted());
        // A waiting card is fully transparent, so it takes up its room before it can be seen.
        QCOMPARE(card.effectOpacity(), 0.0);
        QTRY_VERIFY(card.entranceStarted());
        QTRY_VERIFY(card.isEntranceDone());
        QCOMPARE(card.effectOpacity(), 1.0);
    }

    // The frames of an entrance show the card as it paints at rest, faded
    // and shifted. Frames that only move it draw one rendering of it again;
    // whatever changes its look mid-entrance shows at the next frame.
    void entranceFramesShowTheCardAsItIs_data()
    {
        // Each word picks a branch in the test below, and the empty one stops after the second
        // frame. A word without a branch would change nothing and then fail where the third image
        // must differ from the second.
        QTest::addColumn<QString>("change");
        QTest::newRow("frames only") << QString();
        QTest::newRow("title") << QStringLiteral("title");
        QTest::newRow("chips") << QStringLiteral("chips");
        QTest::newRow("hover") << QStringLiteral("hover");
        QTest::newRow("theme") << QStringLiteral("theme");
        QTest::newRow("size") << QStringLiteral("size");
        QTest::newRow("completed") << QStringLiteral("completed");
        QTest::newRow("glow step") << QStringLiteral("glow");
        QTest::newRow("recycled") << QStringLiteral("recycled");
        QTest::newRow("changed while the window was hidden") << QStringLiteral("window");
    }

    void entranceFramesShowTheCardAsItIs()
    {
        QFETCH(QString, change);
        BoardFixture f;
        // The theme flag is static, so it is set back however the test ends, an early return from
        // a failed check included. The guard is declared after the fixture and so runs while the
        // provider still exists.
        const auto restoreTheme = qScopeGuard([&f] {
            if (AppTheme::isDark)
                f.p().toggleDarkMode();
        });
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("Report for the board"),
                                           TaskPriority::deadline, TaskCategory::classwork);
        task.dDay = 2;
        task.alarmDateTime = QDateTime(QDate(2025, 3, 1), QTime(9, 30));
        QWidget host;
        host.resize(480, 160);
        // The host fills itself with a known colour, the same palette entry that expectedFrame
        // fills its picture with.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(0xF3, 0xF4, 0xF6));
        host.setPalette(palette);
        // The host owns the card. Being declared after the fixture, the host goes first and takes
        // the card with it while the provider is still there.
        auto *card = new TaskCard(f.p(), task, {}, {}, 0, false, &host);
        card->setGeometry(20, 30, 400, card->heightFor(task, 400));
        // The glow is set going before the first frame, so a later step changes a glow that is
        // already part of the kept rendering.
        if (change == QLatin1String("glow"))
            card->setActivity(false, true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // This is the widget inside flash(), whose paint events tell whether the card was rendered
        // anew or an earlier rendering was drawn again.
        QWidget *content = card->flash()->child();
        PaintCount painted;
        painted.watch(content);

        // Part-way through the fade, the slide and the board's rise.
        card->resumeEntrance(90, true, card->index());
        const Frame first = grabFrame(host, *card);
        // Both ends are ruled out: at 0 the image would show no card, and at 1 it would say
        // nothing about the fade.
        QVERIFY(first.opacity > 0 && first.opacity < 1);
        QVERIFY(first.offset.x() > 0 && first.offset.y() > 0);
        QCOMPARE(first.image, expectedFrame(host, *card, first));
        card->resumeEntrance(140, true, card->index());
        // Taken after the comparison above, because expectedFrame paints the content too. For the
        // same reason the count is checked before the second image is compared.
        const int paintsBefore = painted.of(content);
        const Frame second = grabFrame(host, *card);
        QVERIFY(second.opacity > first.opacity);
        QCOMPARE(painted.of(content), paintsBefore);
        QCOMPARE(second.image, expectedFrame(host, *card, second));
        if (change.isEmpty())
            return;

        TaskItem changed = task;
        if (change == QLatin1String("title")) {
            changed.displayText = QStringLiteral("Another title");
            card->setTask(changed, 0);
        } else if (change == QLatin1String("chips")) {
            changed.dDay = 9;
            changed.category = TaskCategory::personal;
            card->setTask(changed, 0);
        } else if (change == QLatin1String("hover")) {
            QWidget *frame = card->flash()->child();
            // The enter event is sent by hand to the card's frame, so the test does not depend on
            // where the real pointer stands.
            QEnterEvent enter(QPointF(10, 10), frame->mapTo(&host, QPointF(10, 10)), QPointF(10, 10));
            QCoreApplication::sendEvent(frame, &enter);
        } else if (change == QLatin1String("theme")) {
            f.p().toggleDarkMode();
            card->refresh();
        } else if (change == QLatin1String("size")) {
            // From 400 to 320 pixels wide at the same height: a rendering kept from the wider card
            // no longer fits.
            card->resize(card->width() - 80, card->height());
        } else if (change == QLatin1String("completed")) {
            changed.isCompleted = true;
            card->setTask(changed, 0);
        } else if (change == QLatin1String("glow")) {
            // The wait runs the event loop until the glow has moved. The entrance goes on
            // meanwhile, which the call after these branches makes up for.
            const qreal glow = card->glowValue();
            QTRY_VERIFY(card->glowValue() != glow);
        } else if (change == QLatin1String("recycled")) {
            // As the board recycles a card that scrolled away for another task.
            card->hide();
            changed = BoardFixture::task(QStringLiteral("t2"), QStringLiteral("Call Mom"), TaskPriority::urgent);
            // The card is hidden before it is given the other task and shown afterwards, so the
            // change happens while nothing of it can be painted. It keeps its place, 0.
            card->rebind(changed, 0);
            card->show();
        } else if (change == QLatin1String("window")) {
            // A widget that is not visible ignores requests to repaint, so the new title must not
            // depend on one to replace the kept rendering.
            host.hide();
            changed.displayText = QStringLiteral("Another title");
            card->setTask(changed, 0);
            host.show();
        }
        // Puts the entrance back at the point of the second frame, whatever time the branch took.
        // Fade and shift are then alike, and a difference from the second image comes from the
        // card's look.
        card->resumeEntrance(140, true, card->index());
        const Frame third = grabFrame(host, *card);
        // A step of the glow may move no pixel; every other change shows.
        if (change != QLatin1String("glow"))
            QVERIFY(third.image != second.image);
        QCOMPARE(third.image, expectedFrame(host, *card, third));
    }

    // A frame of an entrance repaints the card's own box (every place the
    // entrance can still draw it) and nothing else: the cards around it,
    // long entered, are not painted again on each frame of each entrance,
    // and what the window shows is the frame all the same.
    void entranceFramesRepaintOnlyTheCard()
    {
        BoardFixture f;
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("Report for the board"),
                                           TaskPriority::deadline, TaskCategory::classwork);
        task.dDay = 2;
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(0xF3, 0xF4, 0xF6));
        host.setPalette(palette);
        auto *card = new TaskCard(f.p(), task, {}, {}, 0, false, &host);
        // The neighbour's place and the host's height both follow from this height, so the layout
        // of the test holds whatever the font makes of it.
        const int height = card->heightFor(task, 400);
        card->setGeometry(20, 30, 400, height);
        // Below the card's box, as the next card on the board.
        auto *below = new QLabel(QStringLiteral("the next card"), &host);
        // The label starts 14 pixels under the card's box and ends 16 pixels above the host's
        // lower edge: with a card 80 high it takes 124 to 153 in a host of 170.
        below->setGeometry(20, 30 + height + 14, 400, 30);
        host.resize(480, 30 + height + 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PaintCount painted;
        // The neighbour is watched, not the card: the test is about paints that should not happen.
        painted.watch(below);
        // Moves the entrance to a given point, stops the card's running animations there and then
        // lets the painting happen. Without the pause a tick during the flush could move the card
        // on, and the values read afterwards would not belong to the painted frame.
        const auto step = [card](qint64 at) {
            card->resumeEntrance(at, true, card->index());
            // Held where it stands: the frame is read as it was painted.
            for (auto *anim : card->findChildren<QVariantAnimation *>())
                if (anim->state() == QAbstractAnimation::Running)
                    anim->pause();
            PaintCount::flush();
        };
        // The first step takes the paints that come from showing the window and starting the
        // entrance; they are cleared so that the loop counts those of later frames alone.
        step(60);
        painted.painted.clear();
        // These points must lie inside both the fade and the slide, as the checks in the loop
        // demand. If the entrance is made shorter, they have to move with it.
        for (qint64 at : {100, 140, 200, 260}) {
            step(at);
            QCOMPARE(painted.of(below), 0);
            const Frame frame{QImage(), card->effectOpacity(), card->effectOffset()};
            QVERIFY(frame.opacity > 0 && frame.opacity < 1);
            QVERIFY(frame.offset.x() > 0 && frame.offset.y() > 0);
            // Reads the window from the screen. host.grab() would paint every widget anew and so
            // hide an area that the frame had failed to repaint. Both images are brought to one
            // format because images of different formats do not compare equal.
            const QImage shown =
                host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage expected =
                expectedFrame(host, *card, frame).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Just the part above the neighbour is compared, since the expected picture has the
            // card and the background but no label.
            QCOMPARE(shown.copy(0, 0, host.width(), below->y()), expected.copy(0, 0, host.width(), below->y()));
        }
    }

    void glowFollowsTheActivity()
    {
        BoardFixture f;
        TaskCard card(f.p(), BoardFixture::task(QStringLiteral("t"), QStringLiteral("x"), TaskPriority::today), {}, {},
                      0, false);
        QVERIFY(!card.isGlowing());
        card.setActivity(false, true);
        QVERIFY(card.isGlowing());
        card.setActivity(false, false);
        QVERIFY(!card.isGlowing());
        // When the activity ends, the glow goes back to its resting value of 0.3, not to 0.
        QCOMPARE(card.glowValue(), 0.3);
    }

    // The board places cards it has not made by heightFor: it must agree
    // with what the card's own layout asks for, or cards overlap or clip.
    void heightForMatchesTheLayout_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("extras");
        const QString longText = QStringLiteral("금요일까지 투자 제안서 초안을 작성하고 팀 전체에게 공유한 뒤 피드백을 받아 "
                                                "수정본을 다시 보내기, then book the meeting room for the review");
        for (bool compact : {false, true}) {
            // Two forms, six widths and four kinds of task make 48 rows. A new mark that can
            // change a card's height belongs in the extras below, or these rows will not cover it.
            for (int width : {150, 200, 259, 260, 360, 520}) {
                const QByteArray tag = QByteArray(compact ? "compact " : "full ") + QByteArray::number(width);
                QTest::newRow(QByteArray(tag + " short").constData()) << compact << width << QStringLiteral("Call Mom") << 0;
                QTest::newRow(QByteArray(tag + " long").constData()) << compact << width << longText << 0;
                QTest::newRow(QByteArray(tag + " every mark").constData()) << compact << width << longText << 1;
                QTest::newRow(QByteArray(tag + " marks, short").constData()) << compact << width << QStringLiteral("x") << 1;
            }
        }
    }

    void heightForMatchesTheLayout()
    {
        QFETCH(bool, compact);
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(int, extras);
        BoardFixture f;
        TaskItem task = BoardFixture::task(QStringLiteral("t"), text, TaskPriority::deadline, TaskCategory::investment);
        // extras is used as a flag: 1 sets every mark listed here, so the chips and icons compete
        // for the width and are pushed onto further lines on a narrow card.
        if (extras) {
            task.dDay = 12;
            task.needsClarification = true;
            task.alarmDateTime = QDateTime(QDate(2025, 3, 1), QTime(9, 30));
            task.imagePath = QStringLiteral("/tmp/a.png");
            task.enrichedInfo = QStringLiteral("more");
            task.isEnriching = true;
            task.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true}};
        }
        // Placed at that width as the board places it (a narrow card
        // arranges itself otherwise).
        QWidget host;
        host.resize(width + 40, 900);
        // The card is on the stack and also a child of the host, so it must be declared after it:
        // it is destroyed first and leaves the host's children, where the other order would delete
        // it twice.
        TaskCard card(f.p(), task, {}, {}, 0, compact, &host);
        card.setGeometry(0, 0, width, card.heightFor(task, width));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A minimum width in the card or its layout would make it wider than asked, and the
        // heights below would then be those of another width.
        QCOMPARE(card.width(), width);
        // heightFor works from the task handed to it, heightForWidth from the layout of the
        // widgets as they stand. The two ways must come to the same number.
        QCOMPARE(card.heightFor(task, width), card.heightForWidth(width));
        // Another card asked about this task answers for this task.
        TaskCard other(f.p(), BoardFixture::task(QStringLiteral("o"), QStringLiteral("o"), TaskPriority::today), {}, {},
                       0, compact);
        // The other card has no host and is not shown: measuring does not need a card on the
        // screen.
        QCOMPARE(other.heightFor(task, width), card.heightForWidth(width));
        // Nothing sticks out on the right.
        for (QWidget *child : card.findChildren<QWidget *>()) {
            // Hidden parts may keep any old place and are passed over. right() is the last pixel
            // inside, so on a card 150 wide a child may reach 149.
            if (child->isVisibleTo(&card)) {
                const QRect r(child->mapTo(&card, QPoint(0, 0)), child->size());
                QVERIFY2(r.right() < width, qPrintable(QStringLiteral("%1 %2 ends at %3").arg(QString::fromLatin1(child->metaObject()->className()), child->objectName()).arg(r.right())));
            }
        }
    }

    // A card keeps its widgets when it shows another task, another language
    // or narrows: its chips and title take the room of what they show now,
    // and the card is as high as the board measures that task.
    void aReboundCardLaysOutWhatItShowsNow()
    {
        BoardFixture f;
        const TaskItem plain = BoardFixture::task(QStringLiteral("a"), QStringLiteral("Call Mom"), TaskPriority::today);
        TaskItem marked = BoardFixture::task(
            QStringLiteral("b"),
            QStringLiteral("금요일까지 투자 제안서 초안을 작성하고 팀 전체에게 공유한 뒤 피드백을 받아 수정본을 다시 보내기"),
            TaskPriority::deadline, TaskCategory::investment);
        marked.dDay = 12;
        marked.imagePath = QStringLiteral("/tmp/a.png");
        marked.enrichedInfo = QStringLiteral("more");
        QWidget host;
        host.resize(600, 900);
        TaskCard card(f.p(), plain, {}, {}, 0, false, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Gives the card the height foretold for the task, lets the layout settle and then
        // compares. The card must already show that task, as the steps below see to, since
        // heightForWidth answers for what it shows.
        const auto check = [&](const TaskItem &task, int width, const char *step) {
            card.setGeometry(0, 0, width, card.heightFor(task, width));
            // A changed child asks for a new layout by a posted event. Until those have run, the
            // card would still answer with the sizes of the task before.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTRY_VERIFY2(card.heightFor(task, width) == card.heightForWidth(width),
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(QLatin1String(step)).arg(card.heightFor(task, width)).arg(card.heightForWidth(width))));
            auto *title = card.findChild<ElidedLabel *>(QStringLiteral("title"));
            // The title takes one line spacing for each wrapped line: three lines make three
            // spacings. A title without lines still counts as one.
            QVERIFY2(title->heightForWidth(title->width())
                         == qMax(1, int(title->linesFor(title->width()).size())) * title->fontMetrics().lineSpacing(),
                     step);
            // -1 means no chip yet, so the first one is not compared with anything. After that a
            // chip with the same y as the one before it must start to the right of its last pixel.
            int right = -1;
            int top = -1;
            const QWidget *flow = card.findChild<Chip *>(QStringLiteral("categoryChip"))->parentWidget();
            for (Chip *chip : flow->findChildren<Chip *>()) {
                if (!chip->isVisibleTo(&card))
                    continue;
                // A chip as wide as its own size hint has been laid out for its present text, not
                // left at the width of the text it showed earlier.
                QVERIFY2(chip->width() == chip->sizeHint().width(), qPrintable(QStringLiteral("%1: %2 is %3 wide, needs %4").arg(QLatin1String(step), chip->objectName()).arg(chip->width()).arg(chip->sizeHint().width())));
                // One after the other on a line, never over each other.
                if (chip->y() == top)
                    QVERIFY2(chip->x() > right, step);
                top = chip->y();
                right = chip->geometry().right();
            }
        };
        // The steps run on one card, so each starts from what the last one left: more marks, less
        // width, longer or shorter words, and at the end fewer marks again.
        check(plain, 520, "plain");
        card.rebind(marked, 0);
        check(marked, 520, "marked");
        check(marked, 200, "marked, narrow");
        f.p().setLocale(AppLocale::ko);
        // The card is refreshed after the switch so that its chips carry the new language before
        // they are measured.
        card.refresh();
        check(marked, 520, "marked, Korean");
        f.p().setLocale(AppLocale::en);
        card.refresh();
        // Language and task both change before this one check, so nothing of the Korean or the
        // marked state may be left in the plain card's size.
        card.rebind(plain, 0);
        check(plain, 520, "plain again");
    }

    void dragCarriesTheTask()
    {
        TaskItem task = BoardFixture::task(QStringLiteral("t9"), QStringLiteral("Pay rent"), TaskPriority::deadline,
                                           TaskCategory::personal);
        task.deadline = QDateTime(QDate(2025, 4, 1), QTime(9, 0));
        // The caller owns the mime data, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(TaskDrag::mimeData(task));
        QVERIFY(mime->hasFormat(QLatin1String(TaskDrag::kMimeType)));
        const auto back = TaskDrag::fromMimeData(mime.get());
        QVERIFY(back);
        // The two tasks are compared as JSON, so every field that toJson writes has to survive the
        // drag, the deadline included.
        QCOMPARE(back->toJson(), task.toJson());
        QMimeData plain;
        plain.setText(QStringLiteral("Pay rent"));
        // Plain text is not taken for a task, even when it reads the same as a task's title.
        QVERIFY(!TaskDrag::fromMimeData(&plain));

        QPoint hot;
        // The point is where the card was pressed. The hot spot comes back through the last
        // argument and must lie within the picture.
        const QPixmap feedback = TaskCard::dragFeedback(task, false, QPoint(350, 20), &hot);
        QVERIFY(!feedback.isNull());
        // The size is taken in logical pixels, the unit of the hot spot; on a dense screen the
        // pixmap's raw size would be larger.
        QVERIFY(QRect(QPoint(0, 0), feedback.deviceIndependentSize().toSize()).contains(hot));
    }

    void aNewTaskFlashesOnce()
    {
        BoardFixture f;
        const TaskItem a = BoardFixture::task(QStringLiteral("a"), QStringLiteral("first"), TaskPriority::today);
        const TaskItem b = BoardFixture::task(QStringLiteral("b"), QStringLiteral("second"), TaskPriority::today);
        // The first list sets what is already known. Only with the second does "b" count as new,
        // and "a", present in both, does not.
        f.setTasks({a});
        f.setTasks({a, b});
        // The pending flash is looked up by the task's text, not by its id.
        QVERIFY(f.p().memo().isTaskFlashPending(QStringLiteral("second")));
        QVERIFY(!f.p().memo().isTaskFlashPending(QStringLiteral("first")));

        TaskCard card(f.p(), b, {}, {}, 0, false);
        QTRY_VERIFY(card.flash()->isFlashing());
        // The mark is dropped once the flash has run, so the wait covers the flash's whole length
        // and 1.5 seconds more for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!f.p().memo().isTaskFlashPending(QStringLiteral("second")),
                                 FlashHighlight::kDurationMs + 1500);
        QVERIFY(!card.flash()->isFlashing());
        // With the mark gone a refresh must not flash again. The short wait gives a start that is
        // put off to a later turn the chance to show itself.
        card.refresh();
        QTest::qWait(30);
        QVERIFY(!card.flash()->isFlashing());
    }

    // Pictures of the board's cards to look at, made only when
    // ZARVO_SCREENSHOT_DIR names a folder: the board in list and grid form,
    // and single cards narrow and with a browser run.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("korean");
        // Two widths, two themes and two languages make eight rows. The tag, such as 600-dark-ko,
        // also goes into the file names and keeps the rows from overwriting each other's pictures.
        for (int width : {600, 1440}) {
            for (bool dark : {false, true}) {
                for (bool korean : {false, true}) {
                    const QString tag = QStringLiteral("%1-%2-%3")
                                            .arg(width)
                                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 korean ? QStringLiteral("ko") : QStringLiteral("en"));
                    QTest::newRow(qPrintable(tag)) << width << dark << korean;
                }
            }
        }
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        // Skipped before the fixture is built or the theme is touched, so a usual run leaves
        // nothing to undo.
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save pictures of the cards");
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(bool, korean);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        if (dark)
            f.p().toggleDarkMode();
        // The palette and the style sheet belong to the application, not to the host, and would
        // carry over into the next row. The guard below puts the light palette back and empties
        // the sheet.
        QApplication::setPalette(AppTheme::current(dark).palette());
        ZarvoStyle::install(dark);
        const auto restore = qScopeGuard([] {
            QApplication::setPalette(AppTheme::current(false).palette());
            qApp->setStyleSheet(QString());
        });

        QList<TaskItem> tasks;
        const QString longText = QStringLiteral("금요일까지 투자 제안서 초안을 작성하고 팀 전체에게 공유한 뒤 피드백을 "
                                                "받아 수정본을 다시 보내기, then book the meeting room for the review");
        const QList<TaskPriority> priorities{TaskPriority::urgent, TaskPriority::today, TaskPriority::deadline,
                                             TaskPriority::someday, TaskPriority::unclear};
        // Ten tasks that go through the five priorities twice, with the long text at 1, 4 and 7.
        // The second picture picks tasks 0, 1, 4, 5 and 7 by place for the marks they get here, so
        // a change to these conditions changes that picture too.
        for (int i = 0; i < 10; ++i) {
            TaskItem t = BoardFixture::task(QString::number(i), i % 3 == 1 ? longText : QStringLiteral("Call Mom %1").arg(i),
                                            priorities[i % priorities.size()], TaskCategory(i % 5));
            // The odd places get 1 - 3 = -2, then 0, 2, 4 and 6, which show as D+2, D-DAY, D-2,
            // D-4 and D-6: every colour of the chip is in the picture.
            if (i % 2)
                t.dDay = i - 3;
            if (i % 3 == 0)
                t.alarmDateTime = QDateTime(QDate(2025, 3, 1), QTime(9, 30));
            if (i == 4)
                t.needsClarification = true;
            if (i == 5) {
                t.imagePath = QStringLiteral("/tmp/a.png");
                t.enrichedInfo = QStringLiteral("more");
            }
            if (i == 7)
                t.subtasks = QList<SubTask>{{QStringLiteral("a"), QStringLiteral("A"), true},
                                            {QStringLiteral("b"), QStringLiteral("B"), false}};
            tasks << t;
        }
        f.setTasks(tasks);
        for (bool grid : {false, true}) {
            QWidget host;
            host.resize(width, 1000);
            auto *panel = new AiPanel(f.p(), &host);
            panel->setGeometry(0, 0, width, 1000);
            panel->setGrid(grid);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // True once every card has entered and no flash is running, since a picture taken
            // sooner would catch cards half faded. A board without sections or cards counts as not
            // ready; otherwise an empty list would pass at once.
            const auto settled = [panel] {
                const QList<TaskBoardSection *> sections = panel->visibleSections(0);
                if (sections.isEmpty() || sections.first()->cards().isEmpty())
                    return false;
                for (TaskBoardSection *section : sections)
                    for (TaskCard *card : section->cards())
                        if (!card->isEntranceDone() || card->flash()->isFlashing())
                            return false;
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 10'000);
            const QString kind = grid ? QStringLiteral("grid") : QStringLiteral("list");
            // save() returns false when the file cannot be written, so a folder that does not
            // exist fails the test. QDir does not create it.
            QVERIFY(host.grab().save(QDir(dir).filePath(QStringLiteral("board-task-cards-%1-%2.png").arg(kind, tag))));
        }

        // A narrow full card with every mark, and cards a browser run works on.
        QWidget host;
        host.resize(width, 420);
        host.setAutoFillBackground(true);
        // A copy of task 5, which has a D-day, an image and enriched info, joined by the alarm of
        // task 0 and the subtasks of task 7. The list itself stays as the board showed it.
        TaskItem marked = tasks[5];
        marked.alarmDateTime = tasks[0].alarmDateTime;
        marked.subtasks = tasks[7].subtasks;
        marked.isEnriching = true;
        BrowserRunView run;
        run.runKey = QStringLiteral("r1");
        run.elapsedSeconds = 65;
        run.currentLine = QStringLiteral("Opening the booking page");
        QList<TaskCard *> cards;
        // Sets a card at its foretold height, notes it for the wait at the end and returns the y
        // just under it, where the next card can go.
        const auto place = [&](TaskCard *card, int x, int y, int w) {
            card->setGeometry(x, y, w, card->heightFor(card->task(), w));
            cards << card;
            return y + card->height();
        };
        int y = 0;
        y = place(new TaskCard(f.p(), marked, {}, {}, 0, false, &host), 0, y, 240);
        auto *browsing = new TaskCard(f.p(), tasks[1], {}, {}, 0, false, &host);
        browsing->setBrowserRun(run);
        browsing->setActivity(false, true);
        // The run is not part of the TaskItem, so heightFor leaves it out and browserRunExtra adds
        // its room; that is why this card does not go through place. At both widths, 600 and 1440,
        // qMin gives 520.
        browsing->setGeometry(0, y, qMin(width, 520), browsing->heightFor(tasks[1], qMin(width, 520))
                                                        + browsing->browserRunExtra(run, qMin(width, 520)));
        cards << browsing;
        y += browsing->height();
        auto *compact = new TaskCard(f.p(), marked, {}, {}, 0, true, &host);
        compact->setBrowserRun(run);
        compact->setActivity(false, true);
        compact->setGeometry(0, y, 200, compact->heightFor(marked, 200) + compact->browserRunExtra(run, 200));
        cards << compact;
        // Side by side with the compact card before it: that one covers x from 0 to 199, this one
        // starts at 210.
        y = place(new TaskCard(f.p(), tasks[4], {}, {}, 0, true, &host), 210, y, 200);
        TaskItem done = tasks[0];
        done.isCompleted = true;
        place(new TaskCard(f.p(), done, {}, {}, 0, false, &host), 0, y + 10, qMin(width, 520));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Cards that were put in place without the lambda had to be added to the list by hand, or
        // the picture could be taken before they had entered.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(cards.cbegin(), cards.cend(), [](TaskCard *c) { return c->isEntranceDone(); }),
                                 10'000);
        QVERIFY(host.grab().save(QDir(dir).filePath(QStringLiteral("task-cards-marked-and-browsing-%1.png").arg(tag))));
    }
};

// Creates the application object that widgets need and runs the slots. The include under it must
// stay after the class: a Q_OBJECT class defined in a .cpp file has its generated meta-object code
// there.
QTEST_MAIN(TestTaskCard)
#include "test_task_card.moc"
