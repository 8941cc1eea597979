/*
 * Shows a whole HomeScreen on a board fixture and checks its layout at many widths, its slots and
 * resize handles, the settings panel, theme colours, the clock and the memo editor. The tests
 * change state through the fixture's controllers, then usually call refresh() themselves, so a
 * check straight after it sees what changes at once, while QTRY checks wait for animations.
 * Private helpers build the screen, flush layout requests and test that widgets don't overlap and
 * texts aren't cut.
 */
#include "workspace_fixture.h"

#include "providers/home/home_controller.h"
#include "screens/home_screen.h"
#include "theme/app_theme.h"
#include "widgets/board/ai_panel.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/common/resizable_split_view.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/tap_box.h"
#include "widgets/home/left_sidebar.h"
#include "widgets/home/narrow_home_layout.h"
#include "widgets/home/top_bar.h"
#include "widgets/workspace/workspace_overview_overlay.h"
#include "widgets/workspace/workspace_rail.h"

#include "widgets/home/browser_agent_drop_zone.h"
#include "widgets/memo/memo_pad_header.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTimer>

#include "utils/clock.h"

// There is no init() here: each test makes its own fixture and then the screen. That order
// matters, because locals are destroyed in reverse and the screen must go before the app object it
// was built on.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private:
    // The default width is well above the 600 at which the wide layout starts. The caller owns the
    // screen and has to keep the fixture alive for as long as it is used.
    static std::unique_ptr<HomeScreen> show(BoardFixture &f, int width = 1280)
    {
        auto screen = std::make_unique<HomeScreen>(f.p());
        screen->resize(width, 800);
        screen->show();
        return screen;
    }

    // The shown children of `parent` lie inside it and none covers another.
    static void expectNoOverlap(QWidget *parent, const char *what)
    {
        // Takes direct children only, so a nested group needs a call of its own. Hidden widgets
        // and separate windows are left out, as they take no room in the row. A failed check
        // leaves this helper and marks the test as failed, but the calling test goes on.
        QList<QWidget *> shown;
        for (QObject *o : parent->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w->isVisible() && !w->isWindow())
                shown.append(w);
        for (int i = 0; i < shown.size(); ++i) {
            // A child's geometry is in its parent's coordinates, so it is compared with rect(),
            // which starts at the origin.
            const QRect a = shown[i]->geometry();
            QVERIFY2(parent->rect().contains(a),
                     qPrintable(QStringLiteral("%1: %2 leaves its row").arg(QLatin1String(what), shown[i]->objectName())));
            // Starting after i compares each pair once. Widgets that merely touch pass: one ending
            // at x 9 and one starting at x 10 share no pixel.
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!a.intersects(shown[j]->geometry()),
                         qPrintable(QStringLiteral("%1: %2 overlaps %3")
                                        .arg(QLatin1String(what), shown[i]->objectName(), shown[j]->objectName())));
        }
    }

    // A layout pass may ask for another (a child's new size changes its
    // parent's); a few rounds of posted events let the cascade finish.
    static void settleLayouts()
    {
        // Delivers only layout requests, to every widget, so no timer runs and animations stay
        // where they are. The fixed number of rounds also ends the loop if layouts keep asking for
        // more.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // A label's whole text fits the width it got.
    static void expectTextFits(QLabel *label)
    {
        // A label that was dropped for lack of room is a valid outcome; only one that is shown
        // must be whole.
        if (!label->isVisible())
            return;
        // Measured with the label's own font, then compared with the width inside its margins, not
        // with its outer width.
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(need <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3").arg(label->text()).arg(need).arg(label->width())));
    }

private Q_SLOTS:
    // Every width from the wide layout's threshold up: the bars and headers
    // drop or cut their secondary texts instead of laying controls over
    // each other.
    void headersFitEveryWideWidth_data()
    {
        // 600 is the narrowest wide layout and so the tightest case. Six widths in two languages
        // make twelve rows.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("korean");
        for (int width : {600, 700, 800, 1000, 1280, 1440})
            for (bool korean : {false, true})
                QTest::addRow("%d %s", width, korean ? "ko" : "en") << width << korean;
    }

    // The bar keeps the widths it measured until what they measure changes:
    // a new urgent line, a new font or a new language is measured again.
    void topBarMeasuresAgainWhatChanged_data()
    {
        // The value in the column selects the branch in the test.
        QTest::addColumn<QString>("change");
        QTest::newRow("longer urgent line") << QStringLiteral("line");
        QTest::newRow("pill's font") << QStringLiteral("font");
        QTest::newRow("language") << QStringLiteral("language");
    }

    // Takes the pill's width and the date text first, makes one change, then checks that the new
    // size hint comes from the new text and font and not from the kept measurement.
    void topBarMeasuresAgainWhatChanged()
    {
        QFETCH(QString, change);
        BoardFixture f;
        // Set explicitly so that the later switch to Korean is a real change.
        f.p().setLocale(AppLocale::en);
        f.setTasks({BoardFixture::task("1", QStringLiteral("Pay rent"), TaskPriority::urgent)});
        auto screen = show(f, 1440);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        settleLayouts();
        auto *bar = screen->slot("topBarSlot")->findChild<TopBar *>();
        UrgentPill *pill = bar->urgentPill();
        const int before = pill->sizeHint().width();
        const QString dateBefore = bar->dateLabel()->text();

        if (change == QLatin1String("line")) {
            // Keeps the task's id and lengthens only its title, so the text is what has to trigger
            // the new measurement.
            f.setTasks({BoardFixture::task("1", QStringLiteral("Pay rent and the quarterly insurance bill"), TaskPriority::urgent)});
        } else if (change == QLatin1String("font")) {
            QFont bigger = pill->font();
            bigger.setPixelSize(16);
            pill->setFont(bigger);
        } else {
            f.p().setLocale(AppLocale::ko);
        }
        bar->refresh();
        settleLayouts();

        // The expected hint is worked out apart from the bar: the text's width rounded up, plus 22
        // beyond the text. A width of 100.3 gives 101 + 22 = 123.
        const int measured = qCeil(QFontMetricsF(pill->font()).horizontalAdvance(pill->text())) + 22;
        QCOMPARE(pill->sizeHint().width(), measured);
        // A longer line or a bigger font must widen the pill. A new language promises nothing
        // about its width, so there the date text shows that the change arrived.
        if (change != QLatin1String("language"))
            QVERIFY(pill->sizeHint().width() > before);
        else
            QVERIFY(bar->dateLabel()->text() != dateBefore);
        expectTextFits(bar->dateLabel());
        expectNoOverlap(bar, "top bar");
    }

    // The titles mix Korean and Latin text in both languages, and the three tasks have different
    // priorities, so the urgent line and the board's summary have something to show.
    void headersFitEveryWideWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, korean);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        f.setTasks({BoardFixture::task("1", QStringLiteral("내일까지 보고서 제출 Quarterly report 마감"), TaskPriority::urgent),
                    BoardFixture::task("2", QStringLiteral("Call the design team"), TaskPriority::today),
                    BoardFixture::task("3", QStringLiteral("뭔가 애매한 항목"), TaskPriority::unclear)});
        auto screen = show(f, width);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // The narrow layout would leave these bars unused, so the test first makes sure that it is
        // looking at the wide one.
        QVERIFY(screen->isWideLayout());
        settleLayouts();

        auto *bar = screen->slot("topBarSlot")->findChild<TopBar *>();
        expectNoOverlap(bar, "top bar");
        expectTextFits(bar->dateLabel());
        // The drop zone keeps its least width even at 600; the other parts of the bar have to
        // yield to it.
        QVERIFY(bar->dropZone()->width() >= BrowserAgentDropZone::kMinWidth);
        if (bar->urgentPill()->isVisible())
            QVERIFY(bar->urgentPill()->width() >= TopBar::kPillMinWidth);
        // The urgent line gives way only where the drop zone needs the room.
        QCOMPARE(bar->urgentPill()->isVisible(), true);

        MemoPadHeader *memo = screen->memoPad()->header();
        expectNoOverlap(memo, "memo header");
        // The group counts as a single child in the check above, so the controls inside it need a
        // check of their own.
        expectNoOverlap(memo->rightGroup(), "memo header's controls");
        expectTextFits(memo->title());

        AiPanel *board = screen->aiPanel();
        auto *boardHeader = board->findChild<QWidget *>(QStringLiteral("aiScheduler"));
        expectNoOverlap(boardHeader, "board header");
        expectNoOverlap(board->findChild<QWidget *>(QStringLiteral("boardHeaderTools")), "board header's controls");
        for (QLabel *label : board->findChild<QWidget *>(QStringLiteral("summaryBar"))->findChildren<QLabel *>())
            expectTextFits(label);
    }

    // Narrowing the memo pane with the divider keeps its header in order too.
    void memoHeaderFitsANarrowPane_data()
    {
        // Negative values move the divider to the left and take width from the memo pane. The last
        // row stops just short of the point where the pane collapses.
        QTest::addColumn<int>("dx");
        QTest::newRow("a little narrower") << -150;
        QTest::newRow("much narrower") << -380;
        QTest::newRow("near the collapse") << -440;
    }

    void memoHeaderFitsANarrowPane()
    {
        QFETCH(int, dx);
        BoardFixture f;
        f.p().setLocale(AppLocale::ko);
        auto screen = show(f, 1280);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        screen->splitView()->dragDivider(dx);
        // A collapsed pane would hide the header, and the overlap check passes when it finds no
        // visible children, so this has to hold for the rest to mean anything.
        QVERIFY(!screen->splitView()->isCollapsed());
        settleLayouts();
        MemoPadHeader *memo = screen->memoPad()->header();
        expectNoOverlap(memo, "memo header");
        expectNoOverlap(memo->rightGroup(), "memo header's controls");
        // Every control of the right group stays whole, labelled or not.
        for (TapBox *box : {memo->memoSegment(), memo->chatSegment(), memo->screenshotButton(), memo->sortToggle()})
            QVERIFY(box->width() >= 28);
        // bottom() is the last row inside the rectangle, so the largest value that still fits is
        // the height less one.
        QVERIFY(memo->rightGroup()->geometry().bottom() < memo->height());
    }

    void layoutChoice_data()
    {
        // 599 and 600 sit on either side of the threshold, which itself counts as wide.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("600 is wide") << 600 << true;
        QTest::newRow("599 is narrow") << 599 << false;
        QTest::newRow("desktop") << 1280 << true;
    }

    void layoutChoice()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        BoardFixture f;
        auto screen = show(f, width);
        QCOMPARE(screen->isWideLayout(), wide);
        // Crosses the threshold in the other direction: a wide screen shrinks to 500, a narrow one
        // grows to 900. The layout is read straight after, so the switch has to happen in the
        // resize itself.
        screen->resize(wide ? 500 : 900, 800);
        QCOMPARE(screen->isWideLayout(), !wide);
    }

    void wideLayoutHasItsSlots()
    {
        BoardFixture f;
        auto screen = show(f);
        // The name doubles as the failure message, so a missing slot is reported by name.
        for (const char *name : {"topBarSlot", "workspaceRailSlot", "sidebarSlot", "calendarPanelSlot",
                                 "settingsPanelSlot", "proactiveBubbleSlot", "workspaceOverviewSlot",
                                 "cycleAddEffectSlot", "onboardingOverlaySlot", "narrowLayoutSlot"})
            QVERIFY2(screen->slot(name), name);
        // The shell's own views sit in their slots.
        QVERIFY(screen->slot("topBarSlot")->findChild<TopBar *>());
        QVERIFY(screen->slot("workspaceRailSlot")->findChild<WorkspaceRail *>());
        QVERIFY(screen->slot("sidebarSlot")->findChild<LeftSidebarSlot *>());
        // The narrow layout is built when the window first becomes narrow,
        // and stays built.
        QVERIFY(!screen->slot("narrowLayoutSlot")->findChild<NarrowHomeLayout *>());
        screen->resize(500, 800);
        QVERIFY(screen->slot("narrowLayoutSlot")->findChild<NarrowHomeLayout *>());
        screen->resize(1280, 800);
        // Going back to wide neither removes the narrow layout nor leads to a second one.
        QCOMPARE(screen->slot("narrowLayoutSlot")->findChildren<NarrowHomeLayout *>().size(), 1);
        QVERIFY(qobject_cast<WorkspaceOverviewOverlay *>(screen->slot("workspaceOverviewSlot")));
        QCOMPARE(screen->splitView()->leftPane(), static_cast<QWidget *>(screen->memoPad()));
        QCOMPARE(screen->splitView()->rightPane(), static_cast<QWidget *>(screen->aiPanel()));
        QCOMPARE(screen->splitView()->ratio(), 0.6);
        // The calendar on the left: slot, then the split; the handle only while shown.
        const auto order = screen->mainRowOrder();
        // The order of the row decides the side: the calendar's slot comes before the split, so it
        // appears to its left.
        QVERIFY(order.indexOf(screen->calendarSlot()) < order.indexOf(screen->splitView()));
        QVERIFY(!order.contains(screen->calendarHandle()));
        // Split bounds as the home screen sets them.
        screen->splitView()->dragDivider(10'000);
        QCOMPARE(screen->splitView()->ratio(), 0.8);
        screen->splitView()->dragDivider(-10'000);
        QVERIFY(screen->splitView()->isCollapsed());
        QTest::mouseClick(screen->splitView()->expandButton(), Qt::LeftButton);
        // Expanding brings back the ratio from before the collapse, 0.8, and not the 0.6 that the
        // screen starts with.
        QCOMPARE(screen->splitView()->ratio(), 0.8);
    }

    void calendarSlotAndHandle()
    {
        BoardFixture f;
        auto screen = show(f);
        // The slot exists while the calendar is closed; it just has no width.
        QCOMPARE(screen->calendarSlot()->width(), 0);
        f.p().home().toggleCalendar();
        screen->refresh();
        QVERIFY(screen->calendarHandle()->isVisible());
        // Polled because the slot opens with an animation, whereas the handle is there straight
        // after the refresh.
        QTRY_COMPARE(screen->calendarSlot()->width(), 280);
        QCOMPARE(screen->calendarPanel()->width(), 280);

        ResizeHandle *handle = screen->calendarHandle();
        QCOMPARE(handle->tooltipText(), QStringLiteral("Drag to resize the calendar · double-click for its default width"));
        f.p().setLocale(AppLocale::ko);
        // The handle's tooltip takes the new language at a refresh, without being built again.
        screen->refresh();
        QCOMPARE(handle->tooltipText(), QStringLiteral("드래그하여 달력 폭 조절 · 더블클릭으로 기본 너비 복원"));
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
        QVERIFY(screen->calendarHandleDragging());
        // Moves 400 to the right of the press at x 2: 280 + 400 = 680, which the upper bound cuts
        // to 520.
        QTest::mouseMove(handle, QPoint(402, 100));
        // While dragged, the slot follows at once and stops at the bound.
        QCOMPARE(screen->calendarWidth(), 520.0);
        QCOMPARE(screen->calendarSlot()->width(), 520);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(402, 100));
        QVERIFY(!screen->calendarHandleDragging());
        // A drag of 1000 to the left from 520 would fall below zero and is held at the lower bound
        // of 220.
        screen->dragCalendarHandle(-1000);
        QCOMPARE(screen->calendarWidth(), 220.0);
        // A double click sets the width back to 280 at once, but with no drag in progress the slot
        // glides there, hence the polling below.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(2, 100));
        QCOMPARE(screen->calendarWidth(), 280.0);
        QTRY_COMPARE(screen->calendarSlot()->width(), 280);

        // Hiding: the handle goes at once, the slot shrinks over time.
        f.p().home().toggleCalendar();
        screen->refresh();
        QVERIFY(screen->calendarHandle()->isHidden());
        // Read before the event loop runs again, so the closing animation can't have finished yet.
        QVERIFY(screen->calendarSlot()->width() > 0);
        QTRY_COMPARE(screen->calendarSlot()->width(), 0);
    }

    // Closed, the scrim lets clicks through to the screen. Open, it takes them, and a click on it
    // closes the panel. The proactive bubble is hidden for as long as the panel shows.
    void settingsScrim()
    {
        BoardFixture f;
        auto screen = show(f);
        TapBox *scrim = screen->settingsScrim();
        QVERIFY(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(screen->slot("proactiveBubbleSlot")->isVisible());
        f.p().home().toggleSettings();
        screen->refresh();
        QVERIFY(!scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(screen->slot("proactiveBubbleSlot")->isHidden());
        // right() is the last column inside the rectangle, so a panel flush with the body's right
        // edge gives the width less one.
        QTRY_COMPARE(screen->settingsPanel()->geometry().right(), screen->slot("homeBody")->width() - 1);
        QCOMPARE(screen->settingsPanel()->width(), 360);

        const QDateTime before = f.p().lastInteractionAt();
        // Lets the clock move on, so that the new interaction time can be strictly later than the
        // old one.
        QTest::qWait(5);
        // The point is near the top left, away from the panel at the right, so the scrim gets the
        // click.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(50, 50));
        // The click changes the controller's state directly; the scrim itself lets clicks through
        // again only after the refresh below.
        QVERIFY(!f.p().home().showSettings());
        QVERIFY(f.p().lastInteractionAt() > before);
        screen->refresh();
        QVERIFY(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The bars' texts and the settings panel's place take the theme's
    // colours, and the other theme's after a switch.
    void colorsFollowTheTheme()
    {
        BoardFixture f;
        auto screen = show(f, 1440);
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        TopBar *bar = screen->findChild<TopBar *>();
        auto *sidebar = screen->findChild<LeftSidebar *>();
        auto *header = screen->memoPad()->findChild<MemoPadHeader *>();
        QVERIFY(bar && sidebar && header);
        // Closed, the settings panel's place is faded out altogether.
        f.p().home().toggleSettings();
        screen->refresh();
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(screen->settingsPanel()->graphicsEffect());
        QVERIFY(fade);
        // The pixels read below would be blended with the background if the panel were still
        // fading in.
        QTRY_COMPARE(fade->opacity(), 1.0);
        // When no label has the name, an invalid colour comes back, so the comparison fails
        // instead of the test crashing on a null pointer.
        const auto textColor = [](QWidget *parent, const char *name) {
            auto *label = parent->findChild<QLabel *>(QLatin1String(name));
            return label ? label->palette().color(QPalette::WindowText) : QColor();
        };
        // Both themes are applied to the same screen, so the second round shows that a switch
        // reaches widgets that already have colours.
        for (bool dark : {false, true}) {
            // There is only a toggle and no setter, so it is used only when the mode differs.
            if (f.p().isDarkMode() != dark)
                f.p().toggleDarkMode();
            screen->refresh();
            const ThemeData t = AppTheme::current(dark);
            QCOMPARE(bar->dateLabel()->palette().color(QPalette::WindowText), t.secondaryText);
            QCOMPARE(bar->languageLabel()->palette().color(QPalette::WindowText), t.secondaryText);
            QCOMPARE(textColor(sidebar, "projectTitle"), t.mainText);
            QCOMPARE(textColor(header, "memoPadTitle"), t.mainText);
            QCOMPARE(textColor(header, "taskCount"), t.smallText);
            // The place itself, without the panel it holds.
            QImage slot(screen->settingsPanel()->size(), QImage::Format_ARGB32);
            // The image starts out uninitialised; clearing it means that any colour read back was
            // really painted.
            slot.fill(Qt::transparent);
            // Empty render flags leave out the children, so the image shows only what the slot
            // itself paints.
            screen->settingsPanel()->render(&slot, QPoint(), QRegion(), {});
            // The first column is the border on the panel's left side; ten pixels in, the surface
            // begins.
            QCOMPARE(slot.pixelColor(0, 10), t.cardBorder);
            QCOMPARE(slot.pixelColor(10, 10), t.surface);
        }
    }

    // The header's time turns with the minute while nothing else happens:
    // one timer, armed for the turn, then for the next one.
    void clockFollowsTheMinute_data()
    {
        // The wait is 60,000 less the milliseconds already gone in the minute: 30.5 s leaves
        // 29,500. Exactly on the turn it is a whole minute and not zero, which would fire the
        // timer again at once.
        QTest::addColumn<QTime>("at");
        QTest::addColumn<int>("wait");
        QTest::newRow("just before the turn") << QTime(12, 52, 59, 950) << 50;
        QTest::newRow("on the turn") << QTime(12, 52, 0, 0) << 60'000;
        QTest::newRow("a millisecond past it") << QTime(12, 52, 0, 1) << 59'999;
        QTest::newRow("mid-minute") << QTime(12, 52, 30, 500) << 29'500;
    }

    // Every row checks the arithmetic. Only the first, with 50 ms left, goes on to watch a real
    // timer; the others would keep the test waiting for half a minute or more.
    void clockFollowsTheMinute()
    {
        QFETCH(QTime, at);
        QFETCH(int, wait);
        QCOMPARE(TopBar::msToNextMinute(QDateTime(QDate(2025, 3, 7), at)), wait);
        if (wait > 100)
            return;
        QDateTime now(QDate(2025, 3, 7), at);
        // The lambda holds a reference to the local, so assigning to it below moves the time the
        // bar sees. The source has to be removed before the local goes out of scope.
        Clock::setSource([&now] { return now; });
        BoardFixture f;
        TopBar bar(f.p());
        bar.resize(1440, 54);
        bar.show();
        QVERIFY(bar.dateLabel()->text().endsWith(QStringLiteral("12:52")));
        QTimer *timer = bar.minuteTimer();
        QVERIFY(timer->isActive());
        // The few extra milliseconds allow for the timer's rounding.
        QVERIFY(timer->remainingTime() <= wait + 5);
        // The replaced clock stands still while the timer runs in real time, so it is moved past
        // the turn before the timeout. Otherwise the bar would read 12:52 again.
        now = QDateTime(QDate(2025, 3, 7), QTime(12, 53, 0, 10));
        // No event loop has run since the timer was last looked at, so the timeout can't slip by
        // before the spy is connected.
        QSignalSpy fired(timer, &QTimer::timeout);
        QVERIFY(fired.wait());
        QVERIFY2(bar.dateLabel()->text().endsWith(QStringLiteral("12:53")), qPrintable(bar.dateLabel()->text()));
        // Asleep until the next turn, a minute on.
        QVERIFY(timer->isActive());
        // At 12:53:00.010 the next turn is 59,990 ms away. The loose bound still tells a newly
        // armed timer from one that repeats its 50 ms.
        QVERIFY(timer->remainingTime() > 50'000);
        Clock::setSource({});
    }

    void everyPressRecordsInteraction()
    {
        BoardFixture f;
        auto screen = show(f);
        // The board and the sidebar stand for separate parts of the screen; a press on either must
        // count, whatever the widget there does with it.
        for (QWidget *target : {static_cast<QWidget *>(screen->aiPanel()), screen->slot("sidebarSlot")}) {
            const QDateTime before = f.p().lastInteractionAt();
            // Without the pause both times could fall in the same millisecond, and the strict
            // comparison would fail.
            QTest::qWait(5);
            QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(f.p().lastInteractionAt() > before);
        }
    }

    void memoEditorWiring()
    {
        BoardFixture f;
        auto screen = show(f);
        MemoEditor *editor = screen->memoPad()->editor();
        editor->setFocus();
        // The editor gets real keyboard focus only in an active window, and the controller's focus
        // flag depends on that.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QTRY_VERIFY(f.p().memo().memoFieldFocused());
        QTest::keyClicks(editor, QStringLiteral("buy milk"));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("buy milk"));
        // Taken after the typing, so that any further change of revision must come from the Home
        // key.
        const int revision = f.p().memo().memoRevision();
        // Cursor moves are not edits.
        QTest::keyClick(editor, Qt::Key_Home);
        QCOMPARE(f.p().memo().memoRevision(), revision);

        // Without a new revision, the page text comes in only while unfocused.
        f.setTasks({BoardFixture::task("a", "pay rent", TaskPriority::today),
                    BoardFixture::task("b", "call mom", TaskPriority::today)});
        // The board now has other tasks, but the editor is focused and no new revision was made,
        // so the refresh must leave the typed text alone.
        screen->refresh();
        QCOMPARE(editor->toPlainText(), QStringLiteral("buy milk"));
        editor->clearFocus();
        QTRY_VERIFY(!f.p().memo().memoFieldFocused());
        screen->refresh();
        // With the focus gone the same refresh takes over the page text, one task on each line.
        QCOMPARE(editor->toPlainText(), QStringLiteral("pay rent\ncall mom"));

        // A rewrite with a new revision comes in even while focused, and is
        // not echoed back as an edit.
        editor->setFocus();
        QTRY_VERIFY(f.p().memo().memoFieldFocused());
        // Completing a task rewrites the page and removes its line. The new revision is what lets
        // the refresh replace the text under the user's cursor.
        f.p().memo().toggleTaskCompletion(QStringLiteral("a"));
        const int rewritten = f.p().memo().memoRevision();
        screen->refresh();
        QCOMPARE(editor->toPlainText(), QStringLiteral("call mom"));
        // Setting the editor's text also makes it report a change. If that were passed on as
        // typing, the revision would go up here.
        QCOMPARE(f.p().memo().memoRevision(), rewritten);
    }
};

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
