/*
 * Lays the home screen out at many window widths and checks by geometry, and in some tests by
 * pixels, that its parts keep their room. A test usually seeds a fixture, sets locale, theme or
 * panel flags on its provider, then builds and shows a HomeScreen, waits until the window is
 * exposed, lets layouts settle and compares rectangles mapped into one common ancestor. Changes
 * that run on an animation or a later event are polled with the QTRY macros, while plain checks
 * demand that the state has already changed. The clock source, the theme flag and the cursor flash
 * time are process-wide, so what one test sets there can reach the next unless it is put back.
 */
#include "workspace_fixture.h"

#include "app/fade_in.h"
#include "app/zarvo_app.h"
#include "models/cycle_task.h"
#include "providers/chat/chat_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "screens/home_screen.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/board/ai_panel.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/common/resizable_split_view.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/notice_toasts.h"
#include "widgets/common/tap_box.h"
#include "widgets/calendar/calendar_panel.h"
#include "widgets/cycles/cycle_panel.h"
#include "widgets/home/left_sidebar.h"
#include "widgets/home/top_bar.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/proactive/bubble_chat.h"
#include "widgets/proactive/bubble_parts.h"
#include "widgets/proactive/proactive_bubble_overlay.h"
#include "widgets/workspace/workspace_rail.h"

#include <QAbstractButton>
#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>

namespace {

// The widths homeLaysOutAtEveryWidth runs through. 600 is the narrowest here, and that test also
// requires it to count as the wide layout, so a higher threshold for that layout would fail at the
// first rows.
const QList<int> kWidths{600, 700, 800, 1000, 1280, 1440};

// A layout pass may ask for another; a few rounds let the cascade finish.
void settleLayouts()
{
    // Layout requests are sent first, to every receiver, so sizes are recomputed before the
    // remaining events run; those events may post new requests, which the next round picks up. The
    // loop does not wait for time to pass, so an animation can still be under way afterwards and
    // has to be awaited with a QTRY macro.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Used in failure messages: a widget without an object name is reported by its class, so the
// message still says what kind of widget failed.
QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The shown children a layout of `parent` places lie inside it and none
// covers another; overlays placed by hand are not the layout's business.
void expectLaidOutInside(QWidget *parent, const QString &where)
{
    // A widget without a layout is accepted unchecked, so a caller that passes the wrong parent
    // gets a silent pass.
    QLayout *layout = parent->layout();
    if (!layout)
        return;
    QList<QWidget *> placed;
    // itemAt(i)->widget() is null for spacers and nested layouts, so just the widgets placed
    // directly in this layout are compared. Widgets inside a nested layout are not looked at.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget(); w && w->isVisible())
            placed.append(w);
    for (int i = 0; i < placed.size(); ++i) {
        // Child geometry is already in the parent's coordinates, so it can be held against
        // parent->rect() without mapping. A slot folded to zero width is let through wherever it
        // stands, since it shows nothing.
        const QRect a = placed[i]->geometry();
        QVERIFY2(a.width() <= 0 || parent->rect().contains(a),
                 qPrintable(QStringLiteral("%1: %2 (%3,%4 %5x%6) leaves %7 (%8x%9)")
                                .arg(where, nameOf(placed[i]))
                                .arg(a.x())
                                .arg(a.y())
                                .arg(a.width())
                                .arg(a.height())
                                .arg(nameOf(parent))
                                .arg(parent->width())
                                .arg(parent->height())));
        // Starting at i + 1 compares each pair once and never a widget with itself. With four
        // placed widgets that makes six comparisons.
        for (int j = i + 1; j < placed.size(); ++j)
            QVERIFY2(!a.intersects(placed[j]->geometry()),
                     qPrintable(QStringLiteral("%1: %2 overlaps %3").arg(where, nameOf(placed[i]), nameOf(placed[j]))));
    }
}

// A button has at least the width its text and icon need.
void expectButtonsWhole(QWidget *root, const QString &where)
{
    // findChildren goes down the whole tree, so buttons deep inside cards and bars are covered.
    // Hidden buttons are skipped because they may never have been given a real size, and buttons
    // without text have no label that could be cut.
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        QVERIFY2(b->width() >= b->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("%1: button \"%2\" cut (%3 of %4 px)")
                                .arg(where, b->text())
                                .arg(b->width())
                                .arg(b->minimumSizeHint().width())));
    }
}

// The rectangle of `w` in `ancestor`'s coordinates.
QRect rectIn(const QWidget *w, const QWidget *ancestor)
{
    // mapTo needs `ancestor` to be a parent of `w` at some depth. The size is taken over
    // unchanged: a 30x20 child at (10,5) in a panel that sits at (100,0) of the ancestor gives
    // (110,5 30x20).
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// Builds a daily cycle that has already run once with success. The stored result matters:
// homeLaysOutAtEveryWidth expects a visible result toggle on the card and opens the result box.
// The fixed dates keep the card's content the same from run to run.
CycleTask cycle(const QString &id, const QString &name)
{
    CycleTask c = CycleTask::make(id, name, QStringLiteral("Summarise the news of the morning and send it to me"),
                                  CycleFrequency::daily, 1, QStringLiteral("09:00"));
    c.lastRunAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    c.nextRunAt = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
    c.lastSuccess = true;
    c.lastResult = QStringLiteral("Three stories: markets, weather, a long one about trains.");
    return c;
}


// Three groups of tasks whose cards differ in height: short and long titles
// (wrapping at a narrow board), a D-day chip, an alarm mark, a question.
QList<TaskItem> threeGroups()
{
    QList<TaskItem> tasks;
    const QStringList texts{
        QStringLiteral("Submit tax form"),
        QStringLiteral("보고서 마감 내일까지 — 팀장님께 초안을 먼저 보내고 피드백을 받은 뒤 최종본을 정리해서 올리기"),
        QStringLiteral("Call the landlord about the heating, the leaking tap in the kitchen and the broken window latch"),
        QStringLiteral("회의 준비"),
    };
    const TaskPriority groups[] = {TaskPriority::urgent, TaskPriority::deadline, TaskPriority::today};
    // n counts through all three groups, 0 to 11, and is not reset per group. It makes the ids and
    // the number at the end of every text unique, so a failure message that quotes a card's text
    // points at one card.
    int n = 0;
    for (TaskPriority priority : groups) {
        for (int i = 0; i < 4; ++i, ++n) {
            TaskItem t = BoardFixture::task(QStringLiteral("t%1").arg(n), texts[(n + i) % texts.size()] + QStringLiteral(" %1").arg(n),
                                            priority, TaskCategory(n % 3));
            // The marks follow n with different periods so that they fall on different cards.
            // Deadlines land on 0, 3, 6 and 9, alarms on 1, 5 and 9 (the second card of each
            // group), questions on 2 and 7. Card 9 carries both a deadline and an alarm, and cards
            // such as 4 carry none of the three.
            if (n % 3 == 0) {
                t.deadline = QDateTime(QDate(2026, 12, 16), QTime(18, 0));
                t.dDay = 1;
            }
            if (n % 4 == 1)
                t.alarmDateTime = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
            if (n % 5 == 2)
                t.needsClarification = true;
            tasks.append(t);
        }
    }
    return tasks;
}

// The height a card's own layout asks for at its width.
int neededHeight(const TaskCard *card)
{
    // Wrapped text makes the height depend on the width, and then the size hint alone would be the
    // height for some other width. A card whose layout does not trade width for height is measured
    // by its hint.
    return card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
}

// The board's rows as laid out: every card as tall as its content at its
// width (in a grid row, as the taller of the two), no card over a header or
// another card, and between two groups exactly the sections' gap.
void expectBoardRows(AiPanel *panel, const QString &where)
{
    // Works on the tab the panel currently shows and expects the three groups of threeGroups()
    // there. The count check also guards sections.first() below, which needs a list that is not
    // empty.
    const QList<TaskBoardSection *> sections = panel->visibleSections(panel->tabIndex());
    QVERIFY2(sections.size() == 3, qPrintable(where + QStringLiteral(": %1 groups").arg(sections.size())));
    // The sections' common parent is the frame of reference for all that follows: headers, cards
    // and sections are mapped into it, so rectangles from different groups can be compared
    // directly.
    QWidget *content = sections.first()->parentWidget();
    // The headers are gathered before the cards are walked, so a card is held against the headers
    // of all groups, including those further down that it might run into.
    QList<QRect> headers;
    for (TaskBoardSection *section : sections)
        headers.append(rectIn(section->header(), content));
    // Cards already passed, from earlier groups as well as this one. Adding each after its checks
    // means every new card is compared with all before it, across group borders.
    QList<QRect> cards;
    for (int s = 0; s < sections.size(); ++s) {
        TaskBoardSection *section = sections[s];
        // cardRect() answers in the section's own coordinates, hence the shift by the section's
        // corner. It is asked for the last task by index, whether or not that task has a visible
        // card widget at the moment.
        const QRect sectionRect = rectIn(section, content);
        // The computed rows fill the section: header, rows, then the gap.
        const QRect last = section->cardRect(section->taskCount() - 1).translated(sectionRect.topLeft());
        // QRect::bottom() is the last pixel inside the rectangle, so the + 1 on both sides turns
        // it into the edge below. If the last card ends at bottom 99 and the gap were 12, the
        // section would have to end at bottom 111.
        QVERIFY2(last.bottom() + 1 + TaskBoardSection::kSectionGap == sectionRect.bottom() + 1,
                 qPrintable(QStringLiteral("%1: group %2 ends %3 px under its last card")
                                .arg(where, section->label())
                                .arg(sectionRect.bottom() - last.bottom())));
        // The gap belongs to the section above it, so the next header has to start on the very
        // next pixel row after the section. Any extra spacing put between sections by their
        // parent's layout would show up here.
        if (s + 1 < sections.size())
            QVERIFY2(headers[s + 1].top() == sectionRect.bottom() + 1,
                     qPrintable(QStringLiteral("%1: %2 px between group %3 and the next")
                                    .arg(where)
                                    .arg(headers[s + 1].top() - last.bottom() - 1)
                                    .arg(section->label())));
        // Just the visible cards are measured, so a card widget that is kept but hidden does not
        // count. The check above still ties down the length of the whole section, because it goes
        // by taskCount() and not by the widgets.
        for (TaskCard *card : section->cards()) {
            if (!card->isVisible())
                continue;
            const QRect r = rectIn(card, content);
            const QString name = QStringLiteral("%1: card \"%2\" (%3 px at %4 px)")
                                     .arg(where, card->task().displayText)
                                     .arg(r.height())
                                     .arg(r.width());
            // The widget has to sit exactly where the section's own arithmetic puts it; a card
            // that lags behind after a resize or a scroll fails here before its height is judged.
            QCOMPARE(r, section->cardRect(card->index()).translated(sectionRect.topLeft()));
            const int needed = neededHeight(card);
            // In the grid the two cards of a row share the taller height, so the shorter one may
            // have spare room: needs of 60 and 84 px give two cards of 84. In the list there is no
            // neighbour to match, so spare room is as much a failure as missing room.
            QVERIFY2(section->isGrid() ? r.height() >= needed : r.height() == needed,
                     qPrintable(name + QStringLiteral(" needs %1 px").arg(needed)));
            for (const QRect &header : std::as_const(headers))
                QVERIFY2(!r.intersects(header), qPrintable(name + QStringLiteral(" under a group header")));
            for (const QRect &other : std::as_const(cards))
                QVERIFY2(!r.intersects(other), qPrintable(name + QStringLiteral(" over another card")));
            cards.append(r);
        }
    }
}

} // namespace

// Qt Test calls the private slots by itself; a slot ending in _data supplies the rows and its
// partner runs once per row, reading them with QFETCH under the same column names. fixture() is a
// plain private function and so is not taken for a test. The tests that show a window build their
// fixture and screen afresh for every row, so rows do not share provider state.
class TestHomeWidths : public QObject
{
    Q_OBJECT

private:
    // The two cycles are written into the preference store as an encoded list, under the key made
    // for the fixture's own account; another account's key would leave them unread. A test that
    // wants to show them still calls _loadCycleTasks(), as homeLaysOutAtEveryWidth does.
    static std::unique_ptr<WorkspaceFixture> fixture()
    {
        return std::make_unique<WorkspaceFixture>(QStringList{QStringLiteral("회의 준비\n보고서 마감 내일까지")},
                                                  [](PreferenceStore &store) {
                                                      const QList<CycleTask> cycles{
                                                          cycle(QStringLiteral("a"), QStringLiteral("Morning news digest")),
                                                          cycle(QStringLiteral("b"), QStringLiteral("주간 보고서 정리"))};
                                                      store.setString(AccountKey::forAccount(
                                                                          QStringLiteral("zarvo_cycle_tasks"),
                                                                          WorkspaceFixture::kEmail),
                                                                      CycleTask::encodeList(cycles));
                                                  });
    }

private Q_SLOTS:
    // Qt Test runs this after every row, also when a failed check has returned early. Without it a
    // clock fixed by one test would go on supplying the time to the tests after it.
    void cleanup() { Clock::setSource({}); }

    // The rule alone: what gives way first, and what returns with room.
    void roomPlan_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<bool>("sidebarDocked");
        QTest::addColumn<bool>("calendarDocked");
        // Rail 78, sidebar 252 + 5, calendar 280 + 5, work area 560.
        QTest::newRow("1440 both") << 1440 << true << true << true;
        // The sum with everything docked: 78 + 257 + 285 + 560 = 1180, so this is the narrowest
        // width with both panels in the row.
        QTest::newRow("1180 both, just") << 1180 << true << true << true;
        // One pixel short of 1180 the sidebar gives way first and the calendar stays. The work
        // area never pays for the missing pixel while there is a panel left to fold.
        QTest::newRow("1179 sidebar to its rail") << 1179 << true << false << true;
        // The last width with a docked calendar. 78 + 285 + 560 = 923, which leaves 40 px for the
        // folded sidebar's rail, so the change at 963 also pins that rail's width.
        QTest::newRow("963 calendar still docked") << 963 << true << false << true;
        // Once the calendar lies over the work area it takes no room in the row, and the full
        // sidebar needs just 78 + 257 + 560 = 895 of the 962 px. That is why a narrower window can
        // show the sidebar again where a wider one had it folded.
        QTest::newRow("962 calendar over the work area, sidebar back") << 962 << true << true << false;
        QTest::newRow("900 calendar over, sidebar back") << 900 << true << true << false;
        // 800 is below 895, so even with the calendar out of the row the sidebar has to stay
        // folded.
        QTest::newRow("800 calendar over, rail") << 800 << true << false << false;
        // With no calendar shown the plan still answers docked: the flag turns false when a shown
        // calendar is pushed out of the row, not when there is none. The boundary pair 895 and 894
        // is the same sum as above, without the calendar.
        QTest::newRow("895 no calendar, sidebar fits") << 895 << false << true << true;
        QTest::newRow("894 no calendar, rail") << 894 << false << false << true;
    }

    void roomPlan()
    {
        QFETCH(int, width);
        QFETCH(bool, calendar);
        QFETCH(bool, sidebarDocked);
        QFETCH(bool, calendarDocked);
        // 252 and 280 are the bare panel widths; the 5 px beside each in the table's sums are
        // added by the rule itself. The call is static and needs no window, so the boundaries are
        // checked to the pixel without layouts taking part.
        const HomeScreen::RoomPlan plan = HomeScreen::planRoom(width, true, 252, calendar, 280);
        QCOMPARE(plan.sidebarDocked, sidebarDocked);
        QCOMPARE(plan.calendarDocked, calendarDocked);
    }

    // Every width, both languages, calendar shown or not, with the cycle
    // view open: the work area keeps its room, the row's panels and the
    // cycle cards stay inside their places and nobody's button is cut.
    void homeLaysOutAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<bool>("dark");
        // Six widths, two languages and the calendar on or off make 24 rows. The theme is tied to
        // the other two flags instead of doubling the rows: English without a calendar and Korean
        // with one run dark, the other two light, so each language and each calendar state is seen
        // in both themes.
        for (int width : kWidths)
            for (bool korean : {false, true})
                for (bool calendar : {false, true})
                    QTest::addRow("%d %s%s%s", width, korean ? "ko" : "en", calendar ? " calendar" : "",
                                  korean == calendar ? " dark" : "")
                        << width << korean << calendar << (korean == calendar);
    }

    void homeLaysOutAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, korean);
        QFETCH(bool, calendar);
        QFETCH(bool, dark);
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        // Everything the screen reads is put in place before it is built. The clock comes first,
        // so that the fixture and the loaded cycles already see the fixed time.
        auto f = fixture();
        f->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // There is just a toggle, so the current mode is compared first; toggling without the
        // check would give the wrong theme whenever the fixture already starts in the wanted one.
        if (f->p().isDarkMode() != dark)
            f->p().toggleDarkMode();
        // The whole app's look follows, as the app sets it when the theme changes.
        AppTheme::isDark = dark;
        ZarvoApp::applyApplicationTheme(dark);
        f->p().cycles()._loadCycleTasks();
        f->p().home().setShowCalendar(calendar);
        f->p().home().setCycleView(true);
        f->p().notifyListeners();
        HomeScreen screen(f->p());
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.isWideLayout());
        settleLayouts();
        // Animations (calendar slot) run to their end.
        QTRY_COMPARE(screen.calendarSlot()->width(), calendar ? 280 : 0);
        settleLayouts();

        // The split view's parent is the row that holds the panels, and the row's parent is the
        // body around it. The calendar is checked against the body further down, because at narrow
        // widths it is not placed in the row.
        QWidget *row = screen.splitView()->parentWidget();
        const QString where = QStringLiteral("%1 px").arg(width);
        expectLaidOutInside(row, where);
        // The work area: the room rule's minimum, or all a 600 px window has
        // beside the rails.
        const int beside = width - WorkspaceRail::kWidth - CollapsedSidebarRail::kWidth;
        QVERIFY2(screen.splitView()->width() >= std::min(HomeScreen::kMinWorkWidth, beside),
                 qPrintable(QStringLiteral("work area %1 px").arg(screen.splitView()->width())));
        if (calendar) {
            QVERIFY(screen.calendarPanel()->isVisible());
            const QRect cal = rectIn(screen.calendarSlot(), row->parentWidget());
            QVERIFY(row->parentWidget()->rect().contains(cal));
        }

        // The cycle cards fit their pane: run, switch and menu in view.
        CyclePanel *cycles = screen.aiPanel()->cyclePanel();
        QVERIFY(cycles->isVisible());
        auto *list = cycles->findChild<QScrollArea *>(QStringLiteral("cycleList"));
        // Waits for the two cards that fixture() stored and _loadCycleTasks() read back. Without
        // the count, a pane with no cards would pass the loops below without checking a thing.
        QTRY_COMPARE(cycles->cards().size(), 2);
        settleLayouts();
        for (CycleCard *card : cycles->cards()) {
            // The rectangle is taken relative to the viewport, and just its right end is judged:
            // the list may scroll down to further cards, but a card reaching past the right side
            // would have its controls cut off.
            const QRect inView = rectIn(card, list->viewport());
            QVERIFY2(inView.right() < list->viewport()->width(),
                     qPrintable(QStringLiteral("%1: card %2 px wide in a %3 px pane")
                                    .arg(where)
                                    .arg(card->width())
                                    .arg(list->viewport()->width())));
            // The four controls are checked for null before they are mapped. The result toggle is
            // among them because cycle() gives its tasks a last result.
            for (TapBox *control : {card->runButton(), card->activeSwitch(), card->menuButton(), card->resultToggle()}) {
                QVERIFY(control && control->isVisible());
                QVERIFY2(card->rect().contains(rectIn(control, card)),
                         qPrintable(QStringLiteral("%1: %2 outside its card").arg(where, nameOf(control))));
            }
        }
        expectButtonsWhole(cycles, where);
        // This runs with the calendar hidden as well; its buttons are then not visible and
        // expectButtonsWhole skips them.
        expectButtonsWhole(screen.calendarPanel(), where);
        // With a result opened the card keeps its width: the result box and
        // its chips stay inside the card, the card inside the pane.
        for (CycleCard *card : cycles->cards())
            card->setExpanded(true);
        settleLayouts();
        // The opening fade has run out.
        for (CycleCard *card : cycles->cards())
            QTRY_VERIFY(!card->resultSection()->graphicsEffect());
        // Pictures are written when ZARVO_SHOT_DIR names a folder, under names such as
        // cycle-result-800-ko-dark-calendar.png. The save is verified, so a folder that does not
        // exist fails the row instead of quietly leaving no picture.
        if (!qEnvironmentVariable("ZARVO_SHOT_DIR").isEmpty())
            QVERIFY(screen.grab().save(QDir(qEnvironmentVariable("ZARVO_SHOT_DIR")).filePath(
                QStringLiteral("cycle-result-%1-%2-%3%4.png").arg(width).arg(korean ? "ko" : "en", dark ? "dark" : "light", calendar ? "-calendar" : ""))));
        for (CycleCard *card : cycles->cards()) {
            QVERIFY(card->resultSection()->isVisible());
            const QRect inView = rectIn(card, list->viewport());
            QVERIFY2(inView.right() < list->viewport()->width(),
                     qPrintable(QStringLiteral("%1: opened card %2 px wide in a %3 px pane")
                                    .arg(where)
                                    .arg(card->width())
                                    .arg(list->viewport()->width())));
            QVERIFY2(card->rect().contains(rectIn(card->resultSection(), card)),
                     qPrintable(QStringLiteral("%1: result box %2 px wide in a %3 px card")
                                    .arg(where)
                                    .arg(card->resultSection()->width())
                                    .arg(card->width())));
        }
        expectButtonsWhole(cycles, where);

        // The memo toolbar's left group shows whole, its last control (add
        // a connector) included, in the language with the wider labels too.
        auto *toolbar = screen.findChild<QScrollArea *>(QStringLiteral("headerLeftScroll"));
        QWidget *add = screen.findChild<QWidget *>(QStringLiteral("addConnectorButton"));
        QVERIFY(toolbar && add && add->isVisible());
        const QRect addInView = rectIn(add, toolbar->viewport());
        // The toolbar sits in a scroll area, so a button that does not fit would still count as
        // visible while scrolled out of sight. Comparing both of its ends with the viewport
        // catches that.
        QVERIFY2(addInView.left() >= 0 && addInView.right() < toolbar->viewport()->width(),
                 qPrintable(QStringLiteral("%1: add-connector button at %2..%3 in a %4 px toolbar")
                                .arg(where)
                                .arg(addInView.left())
                                .arg(addInView.right())
                                .arg(toolbar->viewport()->width())));
    }

    // The board's rows at every width, in list and grid, as first laid out,
    // scrolled to the end and after the window was resized to the width.
    void boardRowsFitTheirCards_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("korean");
        // The language follows the layout, list in English and grid in Korean, which keeps this at
        // eight rows.
        for (int width : {600, 800, 1000, 1440})
            for (bool grid : {false, true})
                QTest::addRow("%d %s %s", width, grid ? "grid" : "list", grid ? "ko" : "en")
                    << width << grid << grid;
    }

    void boardRowsFitTheirCards()
    {
        QFETCH(int, width);
        QFETCH(bool, grid);
        QFETCH(bool, korean);
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        f.setTasks(threeGroups());
        HomeScreen screen(f.p());
        // The screen is first laid out at 1440 px and then resized, so the cards carry heights
        // from another width that have to be worked out again. The second screen below never had
        // another width, which tells a stale height from a wrong one.
        screen.resize(1440, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        AiPanel *panel = screen.aiPanel();
        if (panel->isGrid() != grid)
            panel->setGrid(grid);
        settleLayouts();
        screen.resize(width, 820);
        settleLayouts();
        const QString where = QStringLiteral("%1 px %2").arg(width).arg(grid ? "grid" : "list");
        expectBoardRows(panel, where + QStringLiteral(" resized"));
        // A failed check inside expectBoardRows returns from that helper alone, not from this
        // test. The test has to ask for the failure itself and stop, or the later stages would run
        // on and report the same fault again.
        if (QTest::currentTestFailed())
            return;
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"));
        QVERIFY(scroll);
        // Going to the end brings the last rows into view, so their widgets are measured where the
        // first pass may have found them hidden.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settleLayouts();
        expectBoardRows(panel, where + QStringLiteral(" scrolled"));
        if (QTest::currentTestFailed())
            return;

        // Laid out at this width from the start.
        HomeScreen fresh(f.p());
        fresh.resize(width, 820);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        // The second screen is built on the same provider, so it may or may not start in the
        // wanted layout; asking first covers both cases.
        if (fresh.aiPanel()->isGrid() != grid)
            fresh.aiPanel()->setGrid(grid);
        settleLayouts();
        expectBoardRows(fresh.aiPanel(), where + QStringLiteral(" fresh"));
    }

    // Room coming back brings the stored choice back; the automatic fold
    // stores nothing.
    void sidebarFoldsAndReturnsWithRoom()
    {
        auto f = fixture();
        HomeScreen screen(f->p());
        screen.resize(1440, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        LeftSidebarSlot *slot = screen.sidebarSlot();
        QVERIFY(slot->sidebar()->isVisible());
        screen.resize(800, 820);
        QTRY_VERIFY(slot->isCrowded());
        QVERIFY(!slot->sidebar()->isVisible());
        QVERIFY(slot->collapsedRail()->isVisible());
        // The sidebar is folded at this point, yet the stored choice has to read as shown. If
        // folding wrote the choice, widening the window would have nothing to return to.
        QVERIFY(f->p().home().showLeftSidebar());
        screen.resize(1280, 820);
        QTRY_VERIFY(!slot->isCrowded());
        QVERIFY(slot->sidebar()->isVisible());
        QVERIFY(!slot->collapsedRail()->isVisible());
    }

    // Without room the rail's expand button lays the sidebar over the work
    // area; a press beside it, or its collapse button, takes it away again.
    void crowdedSidebarOpensOverTheWorkArea_data()
    {
        QTest::addColumn<bool>("byCollapseButton");
        QTest::newRow("press beside it") << false;
        QTest::newRow("collapse button") << true;
    }

    void crowdedSidebarOpensOverTheWorkArea()
    {
        QFETCH(bool, byCollapseButton);
        auto f = fixture();
        HomeScreen screen(f->p());
        screen.resize(800, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        LeftSidebarSlot *slot = screen.sidebarSlot();
        QTRY_VERIFY(slot->isCrowded());
        // Remembered before the sidebar opens, since an overlay must not take width from the work
        // area. It is compared again after the layouts have settled, so that a late relayout would
        // be noticed too.
        const int workBefore = screen.splitView()->width();
        QTest::mouseClick(slot->collapsedRail()->expandButton(), Qt::LeftButton);
        QVERIFY(slot->isOverlayOpen());
        LeftSidebar *sidebar = slot->sidebar();
        QVERIFY(sidebar->isVisible());
        // Over the work area, beside the rail, the work area unchanged.
        const QRect overlay = rectIn(sidebar, &screen);
        // right() is the last pixel inside the slot, so an overlay that touches the slot without
        // covering it starts one further on.
        QCOMPARE(overlay.left(), rectIn(slot, &screen).right() + 1);
        QVERIFY(overlay.width() >= 190);
        settleLayouts();
        QCOMPARE(screen.splitView()->width(), workBefore);
        // Presses on the sidebar itself keep it open.
        QTest::mouseClick(sidebar->segments().at(1), Qt::LeftButton);
        // Lets events posted by the press run before the overlay is checked, so that a close put
        // off to the next event round would show. The tab index below proves that the press
        // reached the segment and was not swallowed.
        QCoreApplication::processEvents();
        QVERIFY(slot->isOverlayOpen());
        QCOMPARE(f->p().home().leftSidebarTab(), 1);
        if (byCollapseButton)
            QTest::mouseClick(sidebar->collapseButton(), Qt::LeftButton);
        else
            QTest::mousePress(screen.memoPad(), Qt::LeftButton, {}, QPoint(200, 200));
        // The work area gets a press with no release, so the overlay has to close on the press
        // itself. Closing must also leave the stored choice as it was, as in
        // sidebarFoldsAndReturnsWithRoom.
        QTRY_VERIFY(!slot->isOverlayOpen());
        QVERIFY(!sidebar->isVisible());
        QVERIFY(f->p().home().showLeftSidebar());
        // Room again: the sidebar is back in its row.
        screen.resize(1440, 820);
        QTRY_VERIFY(sidebar->isVisible());
        // Being visible is not enough here: the sidebar has to be a child of its slot again, or
        // the row's layout would not place it. The cast gives both sides of QCOMPARE the same
        // type.
        QCOMPARE(sidebar->parentWidget(), static_cast<QWidget *>(slot));
    }

    // A calendar without room lies over the dimmed home at its side, closes
    // by its own control, by Escape or by a press on the dim, and goes back
    // into the row when the window widens.
    void calendarOverlaysWithoutRoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("onRight");
        QTest::addColumn<QString>("closeBy");
        // Two widths, two sides and three ways to close make twelve rows.
        for (int width : {600, 800})
            for (bool right : {false, true})
                for (const char *by : {"close", "escape", "dim"})
                    QTest::addRow("%d %s %s", width, right ? "right" : "left", by)
                        << width << right << QString::fromLatin1(by);
    }

    void calendarOverlaysWithoutRoom()
    {
        QFETCH(int, width);
        QFETCH(bool, onRight);
        QFETCH(QString, closeBy);
        auto f = fixture();
        f->p().setCalendarOnRight(onRight);
        f->p().home().setShowCalendar(true);
        HomeScreen screen(f->p());
        // The screen does not follow the provider by itself in this setting, so without the
        // connection neither closing nor reopening the calendar would reach it. The screen is
        // declared after the fixture and goes first, which ends the connection while the provider
        // is still alive.
        connect(&f->p(), &ZarvoProvider::changed, &screen, &HomeScreen::refresh);
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(screen.isCalendarOverlaid());
        QTRY_COMPARE(screen.calendarSlot()->width(), qRound(screen.calendarWidth()));
        settleLayouts();
        // Two states are told apart: overlaid says where the calendar belongs at this width, open
        // says that it is showing there. Closing it ends the second, and it takes a wider window
        // to end the first.
        QVERIFY(screen.isCalendarOverlayOpen());
        QVERIFY(!screen.mainRowOrder().contains(screen.calendarSlot()));
        QVERIFY(!screen.calendarHandle()->isVisible());
        QWidget *body = screen.splitView()->parentWidget()->parentWidget();
        const QRect cal = rectIn(screen.calendarSlot(), body);
        QVERIFY(body->rect().contains(cal));
        // On the right the panel ends flush with the body. On the left it starts just after the
        // sidebar slot, so the folded sidebar's rail is not covered by the calendar.
        if (onRight)
            QCOMPARE(cal.right(), body->width() - 1);
        else
            QCOMPARE(cal.left(), rectIn(screen.slot("sidebarSlot"), body).right() + 1);
        // The rest of the home lies under the dim: a press on the work area
        // beside the panel reaches the dim, not the memo or the board.
        TapBox *dim = screen.calendarScrim();
        QVERIFY(dim->isVisible());
        QCOMPARE(dim->geometry(), body->rect());
        const QRect work = rectIn(screen.splitView(), body);
        // Cutting the calendar out of the work area leaves the part a user could still press. Its
        // first rectangle supplies the point, so the same code serves a calendar on either side.
        const QRegion uncovered = QRegion(work).subtracted(QRegion(cal));
        QVERIFY2(!uncovered.isEmpty(), "the work area is wholly under the calendar");
        const QRect beside = *uncovered.begin();
        // childAt() returns the topmost visible child at the point, which shows the stacking
        // order: the dim lies above the work area, and the calendar's own widgets lie above the
        // dim.
        QCOMPARE(body->childAt(beside.center()), static_cast<QWidget *>(dim));
        QVERIFY(screen.calendarSlot()->isAncestorOf(body->childAt(cal.center())));
        TapBox *close = screen.calendarView()->closeButton();
        QVERIFY(close->isVisible());
        QVERIFY(QRect(QPoint(0, 0), screen.calendarSlot()->size()).contains(rectIn(close, screen.calendarSlot())));

        if (closeBy == QLatin1String("close"))
            QTest::mouseClick(close, Qt::LeftButton);
        else if (closeBy == QLatin1String("escape"))
            QTest::keyClick(screen.memoPad(), Qt::Key_Escape);
        else
            QTest::mouseClick(dim, Qt::LeftButton, {}, beside.center());
        // The stored flag must have changed by the time the click or key returns, so it is not
        // polled. The dim gets time to go away, as it may fade first.
        QVERIFY(!f->p().home().showCalendar());
        QTRY_VERIFY(!dim->isVisible());
        QVERIFY(!screen.isCalendarOverlayOpen());

        // Open again, then room: back in its row, with no dim and no close.
        f->p().home().setShowCalendar(true);
        // Reopening before the window widens makes the calendar move from the overlay into the row
        // while it is showing, which is the harder case than docking a closed one.
        QTRY_VERIFY(screen.isCalendarOverlayOpen());
        screen.resize(1440, 820);
        QTRY_VERIFY(!screen.isCalendarOverlaid());
        settleLayouts();
        QVERIFY(screen.mainRowOrder().contains(screen.calendarSlot()));
        QVERIFY(screen.calendarHandle()->isVisible());
        QVERIFY(!dim->isVisible());
        QVERIFY(!close->isVisible());
        // Escape means nothing to a calendar beside the work area.
        QTest::keyClick(screen.memoPad(), Qt::Key_Escape);
        // Escape goes to the memo as it did in the overlay case, so the same key in the same place
        // now has to leave the calendar alone.
        QVERIFY(f->p().home().showCalendar());
    }

    // The nudges come in the narrow layout too, over the whole screen, and
    // their card stays inside the window at every width; back in the wide
    // layout they lie over its body again.
    // The notice that stands in the window when no desktop service takes it
    // leaves the top bar (the settings button among its controls) and the
    // open settings panel's header (its close button) free to press.
    void inWindowNoticeStaysClearOfTheHeaders_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("korean");
        for (int width : {600, 1440})
            for (bool korean : {false, true})
                QTest::addRow("%d %s", width, korean ? "ko" : "en") << width << korean;
    }
    void inWindowNoticeStaysClearOfTheHeaders()
    {
        QFETCH(int, width);
        QFETCH(bool, korean);
        auto f = fixture();
        f->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // No first-run guide over the picture.
        f->prefs().setBool(QStringLiteral("zarvo_onboarding_done"), true);
        HomeScreen screen(f->p());
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        f->p().home().setShowSettings(true);
        // The root refreshes the home screen on every notification; here the test does.
        screen.refresh();
        settleLayouts();
        QWidget *settingsHeader = nullptr;
        // The lookup is part of the polled expression, so the pointer is fetched anew on every
        // try; the panel may not exist yet on the first one.
        QTRY_VERIFY((settingsHeader = screen.findChild<QWidget *>(QStringLiteral("settingsHeader")))
                    && settingsHeader->isVisible());
        // The panel has slid in to the window's right edge.
        QTRY_COMPARE(rectIn(settingsHeader, &screen).right(), screen.width() - 1);
        // The toasts are made a child of the screen, which owns them, and their rectangle is
        // therefore in the same coordinates as the headers they are compared with.
        auto *toasts = new NoticeToasts(&screen);
        toasts->setLook(false, korean ? AppLocale::ko : AppLocale::en);
        // Three notices with two lines of text each make a tall block, so the placement is judged
        // with more than a single small notice on show.
        for (int i = 0; i < 3; ++i)
            toasts->add(korean ? QStringLiteral("Zarvo 로컬 에이전트 완료") : QStringLiteral("Zarvo local agent done"),
                        korean ? QStringLiteral("⚠️ 2개 단계 실패: 터미널 실행 실패, 파일 열기 실패\n보고서를 정리했어요.")
                               : QStringLiteral("⚠️ 2 steps failed: Run in terminal failed, Open file failed\nThe report is sorted."));
        settleLayouts();
        QTRY_VERIFY(toasts->isVisible());
        const QRect notice = rectIn(toasts, &screen);
        QVERIFY(screen.rect().contains(notice));
        auto *bar = screen.findChild<TopBar *>();
        QVERIFY(bar && bar->isVisible());
        // The bar is verified before this list because its settings button is asked of it here.
        // The looked-up widgets may be null, and the loop checks for that before it maps them.
        const QList<QWidget *> clear{bar, bar->settingsButton(), settingsHeader,
                                     screen.findChild<QWidget *>(QStringLiteral("settingsClose"))};
        for (QWidget *w : clear) {
            QVERIFY(w && w->isVisible());
            QVERIFY2(!notice.intersects(rectIn(w, &screen)),
                     qPrintable(QStringLiteral("%1 px: the notice (%2,%3 %4x%5) covers %6")
                                    .arg(width)
                                    .arg(notice.x())
                                    .arg(notice.y())
                                    .arg(notice.width())
                                    .arg(notice.height())
                                    .arg(nameOf(w))));
        }
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(screen.grab().save(
                QDir(folder).filePath(QStringLiteral("notice-placement-%1-%2.png").arg(width).arg(korean ? "ko" : "en"))));
    }

    void proactiveBubbleAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dockRight");
        // 599 and 600 stand on either side of the switch between the narrow and the wide layout,
        // and 360 and 420 are phone-like widths that the other tests do not reach.
        for (int width : {360, 420, 599, 600, 1000, 1280, 1440})
            for (bool right : {false, true})
                QTest::addRow("%d %s", width, right ? "right" : "left") << width << right;
    }

    void proactiveBubbleAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, dockRight);
        auto f = fixture();
        HomeScreen screen(f->p());
        screen.resize(width, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Two messages come in before the bubble is opened: the first becomes the one the card
        // shows, the second has to wait. The checks on the badge and on waitingTexts() further
        // down rest on this order.
        f->p().proactive()._notifyIncoming(QStringLiteral("Your report is due tomorrow"), QString());
        f->p().proactive()._notifyIncoming(QStringLiteral("The team meeting moved to 3 pm"), QString());
        auto *overlay = screen.findChild<ProactiveBubbleOverlay *>();
        QVERIFY(overlay);
        QTRY_COMPARE(overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->tab()->isVisible());
        const bool narrow = width < HomeScreen::kWideFrom;
        // In the narrow layout the overlay is a direct child of the screen, in the wide one it
        // hangs on a widget inside it. The comparison of two booleans covers both cases in one
        // line.
        QCOMPARE(overlay->parentWidget() == &screen, narrow);
        QVERIFY(QRect(QPoint(0, 0), screen.size()).contains(rectIn(overlay, &screen)));
        // The docked tab leaves the workspace rail's buttons and labels clear.
        if (!narrow) {
            auto *rail = screen.findChild<WorkspaceRail *>();
            QVERIFY(rail && rail->isVisible());
            QVERIFY2(!rectIn(overlay->tab(), &screen).intersects(rectIn(rail, &screen)),
                     qPrintable(QStringLiteral("tab at x %1, rail to x %2")
                                    .arg(rectIn(overlay->tab(), &screen).x())
                                    .arg(rectIn(rail, &screen).right())));
            // Nor does it cover the sidebar's chat rows beside the rail.
            auto *sidebar = screen.findChild<QWidget *>(QStringLiteral("sidebarSlot"));
            QVERIFY(sidebar);
            if (sidebar->isVisible() && sidebar->width() > 0)
                QVERIFY2(!rectIn(overlay->tab(), &screen).intersects(rectIn(sidebar, &screen)),
                         qPrintable(QStringLiteral("tab at x %1, sidebar to x %2")
                                        .arg(rectIn(overlay->tab(), &screen).x())
                                        .arg(rectIn(sidebar, &screen).right())));
        }
        if (dockRight) {
            // Flung to the right edge, then opened there.
            overlay->panStartTab();
            overlay->_onFreeDrag(QPointF(width, 0));
            overlay->_onFreeDragEnd(QPointF(2000, 0));
            // The tab is still travelling to the edge after the drag ends, and the side it docks
            // to is read once it has come to rest. Opening the card earlier would measure it from
            // a passing position.
            QTRY_VERIFY(!overlay->isSettling());
            QVERIFY(!overlay->dockLeft());
        }
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (!folder.isEmpty() && width == 600)
            QVERIFY(screen.grab().save(QDir(folder).filePath(
                QStringLiteral("bubble-tab-600-%1.png").arg(dockRight ? QStringLiteral("right") : QStringLiteral("left")))));
        overlay->tapTab();
        QCOMPARE(overlay->form(), ProactiveBubbleOverlay::Form::card);
        BubbleChat *card = overlay->chat();
        QVERIFY(card && card->isVisible());
        QVERIFY2(overlay->rect().contains(card->geometry()),
                 qPrintable(QStringLiteral("card at %1,%2 %3x%4 in %5x%6")
                                .arg(card->x())
                                .arg(card->y())
                                .arg(card->width())
                                .arg(card->height())
                                .arg(overlay->width())
                                .arg(overlay->height())));
        // Both messages the tab's badge counted are on the card.
        QCOMPARE(overlay->tab()->count(), 2);
        // The first message is already on show, so just the second is listed as waiting, while the
        // badge still counts two.
        QCOMPARE(card->waitingTexts(), QStringList{QStringLiteral("The team meeting moved to 3 pm")});
        if (!folder.isEmpty() && width == 600)
            QVERIFY(screen.grab().save(QDir(folder).filePath(
                QStringLiteral("bubble-card-600-%1.png").arg(dockRight ? QStringLiteral("right") : QStringLiteral("left")))));
        // Across the threshold the overlay follows the layout.
        screen.resize(narrow ? 1000 : 420, 700);
        QTRY_COMPARE(overlay->parentWidget() == &screen, !narrow);
        QVERIFY(overlay->isVisible());
    }

    // What reaches the screen after the card closes is what the home screen
    // draws: nothing of the card's outline stays behind on the memo.
    void closedCardLeavesNothingOnScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dragged");
        for (int width : {600, 1000})
            for (bool dragged : {false, true})
                QTest::addRow("%d %s", width, dragged ? "dragged" : "opened") << width << dragged;
    }

    void closedCardLeavesNothingOnScreen()
    {
        QFETCH(int, width);
        QFETCH(bool, dragged);
        auto f = fixture();
        HomeScreen screen(f->p());
        screen.resize(width, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        f->p().proactive()._notifyIncoming(QStringLiteral("Your report is due tomorrow"), QString());
        auto *overlay = screen.findChild<ProactiveBubbleOverlay *>();
        QVERIFY(overlay);
        QTRY_COMPARE(overlay->form(), ProactiveBubbleOverlay::Form::tab);
        // What the window system holds, not a fresh rendering of the widgets.
        const auto onScreen = [&screen] {
            return screen.screen()->grabWindow(screen.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        QPointer<BubbleChat> card;
        QRect covered;
        // Looks at the middle of the card's right edge, where its accent-coloured outline runs. It
        // also stores the card's rectangle in `covered` as a side effect, so after a successful
        // wait that holds the place where the card was really seen.
        const auto cardReachedTheScreen = [&] {
            covered = rectIn(card, &screen);
            const QPoint edge(covered.right(), covered.center().y());
            return onScreen().pixel(edge) == AppTheme::accentBlue.rgb();
        };
        overlay->tapTab();
        card = overlay->chat();
        QVERIFY(card);
        QTRY_VERIFY(cardReachedTheScreen());
        // Gathers every place the card was seen. After a drag this is the bounding rectangle of
        // the old and the new position, so a trace left at the starting point is found as well.
        QRect everCovered = covered;
        if (dragged) {
            card->onDragStart();
            card->onDragUpdate(QPointF(120, 40));
            QTRY_VERIFY(cardReachedTheScreen());
            everCovered |= covered;
        }
        card->onClose();
        // The QPointer turns null when the card is destroyed, so this waits for the real end of
        // the widget and not just for it to be hidden.
        QTRY_VERIFY(!card);
        // Counts the pixels where the window on screen differs from a fresh drawing of the screen.
        // The area is clipped to the picture, since pixel() must not be asked outside it. The
        // count is polled, because the window system may show the last repaint a little later.
        const auto leftovers = [&] {
            const QImage shown = onScreen();
            const QImage drawn = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
            int differ = 0;
            const QRect area = everCovered.intersected(shown.rect());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    differ += shown.pixel(x, y) != drawn.pixel(x, y);
            return differ;
        };
        QTRY_COMPARE(leftovers(), 0);
    }

    // Halfway through the home's fade-in the window shows the live home
    // under the window's colour at the fade's opacity, a key typed during
    // the fade included; once settled, the home as it is.
    void homeFadesInAsTheLiveHome_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (int width : {600, 1440})
            for (bool dark : {false, true})
                QTest::addRow("%d %s", width, dark ? "dark" : "light") << width << dark;
    }

    void homeFadesInAsTheLiveHome()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        // A blinking caret could be on in one picture and off in the other, so blinking is
        // switched off for the comparison. The guard sets a flash time again on every way out,
        // including the early return of a failed check.
        QApplication::setCursorFlashTime(0);
        auto restoreFlash = qScopeGuard([] { QApplication::setCursorFlashTime(1000); });
        auto f = fixture();
        if (f->p().isDarkMode() != dark)
            f->p().toggleDarkMode();
        AppTheme::isDark = dark;
        ZarvoApp::applyApplicationTheme(dark);
        f->p().notifyListeners();
        HomeScreen screen(f->p());
        screen.resize(width, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        settleLayouts();
        const QColor veilColor = AppTheme::current(dark).scaffold;
        FadeIn::fromColor(&screen, 500, veilColor);
        QPointer<QWidget> veil = screen.findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        QVERIFY(veil);
        auto *fade = veil->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        // Pausing freezes the opacity, so the polled comparison below looks at one fixed moment
        // however long it takes. The time is then moved by hand: 200 of the 500 ms before typing
        // and 250 after it.
        fade->pause();
        fade->setCurrentTime(200);
        QCoreApplication::processEvents();
        MemoEditor *editor = screen.memoPad()->editor();
        editor->setFocus();
        // Moving to the end first makes the typed words the end of the text, which the endsWith
        // check relies on. Typing between two steps of the fade shows whether the picture under
        // the veil follows the editor or is a copy from the start.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("typed while fading"));
        QCoreApplication::processEvents();
        fade->setCurrentTime(250);
        QCoreApplication::processEvents();
        QVERIFY(editor->toPlainText().endsWith(QStringLiteral("typed while fading")));

        const auto onScreen = [&screen] {
            return screen.screen()->grabWindow(screen.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // The live home, drawn afresh under the colour: the screen, then
        // each of its widgets but the veil, in their order (the veil itself
        // is left alone, as a user would leave it).
        const auto expected = [&] {
            QImage live(screen.size(), QImage::Format_RGB32);
            // The screen is drawn without its children, because drawing them with it would bring
            // in the veil. The background flag matters: a new QImage has undefined pixels until
            // something fills them.
            screen.render(&live, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            for (QObject *child : screen.children())
                if (auto *w = qobject_cast<QWidget *>(child); w && w != veil && !w->isWindow() && w->isVisible())
                    w->render(&live, w->pos(), QRegion(), QWidget::DrawChildren);
            QPainter p(&live);
            QColor c = veilColor;
            // The opacity is read from the animation and not computed from the time, so the
            // expected picture holds whatever easing curve the fade uses.
            c.setAlphaF(float(fade->currentValue().toReal()));
            p.fillRect(live.rect(), c);
            return live;
        };
        const auto differing = [&] {
            const QImage shown = onScreen();
            const QImage wanted = expected();
            // Reports -1 for pictures of different size, which can never equal the wanted 0 and
            // keeps pixel() within both images.
            if (shown.size() != wanted.size())
                return -1;
            int differ = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // Blending in one pass or in several may round differently, so a channel may
                    // be off by up to 2: 120 against 122 counts as equal, 120 against 123 as a
                    // difference.
                    const QRgb a = shown.pixel(x, y);
                    const QRgb b = wanted.pixel(x, y);
                    differ += qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2 ||
                              qAbs(qBlue(a) - qBlue(b)) > 2;
                }
            return differ;
        };
        QTRY_COMPARE(differing(), 0);
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        const QString name = QStringLiteral("home-%1-%2").arg(width).arg(dark ? "dark" : "light");
        if (!folder.isEmpty())
            QVERIFY(onScreen().save(QDir(folder).filePath(name + QStringLiteral("-halfway.png"))));
        fade->resume();
        // The veil has to be destroyed when the fade ends, not left behind invisible. After that
        // no blending is involved, so the last comparison is exact and allows no tolerance.
        QTRY_VERIFY(!veil);
        settleLayouts();
        if (!folder.isEmpty())
            QVERIFY(onScreen().save(QDir(folder).filePath(name + QStringLiteral("-settled.png"))));
        QTRY_COMPARE(onScreen(), screen.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Rows are as tall as their text at the list's current width: after the
    // chat narrows or widens, no row is drawn over the next.
    void chatRowHeightsFollowTheWidth_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("narrower") << 700 << 260;
        QTest::newRow("wider") << 260 << 700;
    }

    void chatRowHeightsFollowTheWidth()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        WorkspaceFixture f;
        const QString para = QStringLiteral("A reply long enough to wrap over several lines once the chat narrows, "
                                            "with a few more words for good measure.");
        // The eight messages hold 1, 2, 3, 1, 2, 3, 1 and 2 paragraphs and alternate between user
        // and reply, so neighbouring rows differ in height and a height kept from the wrong width
        // shows up.
        for (int i = 0; i < 8; ++i) {
            ChatMessage m;
            m.text = para.repeated(1 + i % 3);
            m.isUser = i % 2 == 0;
            m.ts = Clock::now();
            f.p().chat().appendMessage(f.p().chat().currentChatTab(), m);
        }
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(from, 700);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        ChatMessageList *list = bar.messageList();
        // Rows are laid out at the starting width first, so that there are heights from that width
        // which the resize has to replace. Without this step the list might lay out for the first
        // time at the new width and the test would prove little.
        list->layoutNow();
        QCoreApplication::processEvents();
        list->scrollToTop();
        bar.resize(to, 700);
        const auto rowsFit = [list] {
            const int rows = list->model()->rowCount();
            for (int r = 0; r < rows; ++r) {
                const QRect rect = list->visualRect(list->model()->index(r, 0));
                // The row as placed in the view must have the height of the row's own text layout
                // at the current width; a mismatch means one of the two still belongs to the old
                // width.
                if (rect.height() != list->rowLayout(r).height)
                    return false;
                // bottom() is the last pixel inside a row, so a row ending at 49 and a next one
                // starting at 50 touch without overlapping, while a start at 49 fails.
                if (r + 1 < rows && rect.bottom() >= list->visualRect(list->model()->index(r + 1, 0)).top())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(rowsFit());
        // And it stays so when the reader scrolls.
        list->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(rowsFit());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestHomeWidths)
#include "test_home_widths.moc"
