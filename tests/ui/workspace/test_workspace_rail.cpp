/*
 * Exercises the workspace rail, its menu and dialogs, and the project overview against live
 * controllers. A test builds a WorkspaceFixture, prepares its pages or tasks, then builds widgets
 * on f.p(); taps and clicks on the widgets must change the controllers, and controller changes
 * must come back to the widgets. Where press handling or painting matters, the window is shown and
 * waited for, and otherwise the widgets' own methods are called directly. Controllers are fresh
 * for each test, but the theme flag, the clock source and open top-level windows belong to the
 * whole process, so they have to be put back before the next test runs.
 */
#include "paint_count.h"
#include "workspace_fixture.h"
#include "../home/shown_texts.h"

#include "providers/home/home_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/tap_box.h"
#include "widgets/workspace/workspace_dialog.h"
#include "widgets/workspace/workspace_overview_overlay.h"
#include "widgets/workspace/workspace_rail.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds tasks with one deadline per day, counted from midnight on 1 March 2025. dDay is written
// by hand to agree with that base and is not worked out from the clock. datedTasks(5, 1) gives t0
// to t4, due 2 to 6 March, with dDay 1 to 5; a count of 0 gives an empty list.
QList<TaskItem> datedTasks(int count, int firstDay)
{
    QList<TaskItem> tasks;
    const QDateTime base = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QStringLiteral("t%1").arg(i);
        t.rawText = t.displayText = QStringLiteral("task %1").arg(i);
        t.deadline = base.addDays(firstDay + i);
        t.dDay = firstDay + i;
        t.lineIndex = i;
        tasks.append(t);
    }
    return tasks;
}

// Puts a fixed answer in place of the AI call and runs one analysis, so the memo controller takes
// in the tasks by its usual path. The list is captured by value, since the analyzer stays
// installed after this function returns.
void answerWith(WorkspaceFixture &f, const QList<TaskItem> &tasks)
{
    f.memo().setAiAnalyzer([tasks](QString) -> QCoro::Task<QList<TaskItem>> { co_return tasks; });
    f.memo()._analyzeWithGemini();
    // The analysis is a coroutine, so the event loop is run until it reports that it is done.
    // Callers read task counts straight afterwards and would otherwise race with it.
    QTRY_VERIFY(!f.memo().isAnalyzing());
}

// Finds a dialog that was opened by a tap or a menu action, where no pointer comes back to the
// test. It scans the visible top-level widgets for type T and keeps the last match, or returns
// null when there is none, so callers check the result before using it.
template<typename T>
T *openDialog()
{
    T *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            found = d;
    }
    return found;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table first, and the slot
// of the same name then runs once per row with a new fixture.
class TestWorkspaceRail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test and each data row, also after a failed one. A dialog left
    // open would be found by openDialog() in a later test and mistaken for the one just opened.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w) || qobject_cast<QMenu *>(w))
                w->close();
        }
        // The clock source is static, so it is handed an empty one here to keep a test's time from
        // reaching the next.
        Clock::setSource({});
    }

    void tileFaces_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("label"); // empty: cut by measure
        // A name that fits under the face shows whole, whatever its length
        // in characters; a longer one is cut where the room ends.
        QTest::newRow("six") << "abcdef" << "A" << "abcdef";
        QTest::newRow("seven") << "abcdefg" << "A" << QStringLiteral("abcdefg");
        QTest::newRow("empty") << "" << "U" << QStringLiteral("Untitled"); // "무" and "무제" in Korean
        // A default title is translated for the label, "Page 12" becoming "Project 12", while the
        // face is still a single "P".
        QTest::newRow("default") << "Page 12" << "P" << QStringLiteral("Project 12");
        // The rocket takes two UTF-16 units, so a cut made by counting units could split it; the
        // label has to come through whole.
        QTest::newRow("emoji inside") << QStringLiteral("abcde🚀x") << "A" << QStringLiteral("abcde🚀x");
        QTest::newRow("long") << QStringLiteral("Quarterly planning for the design team") << "Q" << QString();
        QTest::newRow("wide letters") << QStringLiteral("WWWWWWWWWWWW") << "W" << QString();
    }

    void tileFaces()
    {
        QFETCH(QString, title);
        QFETCH(QString, face);
        QFETCH(QString, label);
        // The fixture is declared before the widgets here and in the other tests: locals are
        // destroyed in reverse order, so the controllers outlive the widgets that refer to them.
        WorkspaceFixture f;
        WorkspaceRail rail(f.p());
        f.memo().setPageMeta(QStringLiteral("1"), std::nullopt, std::nullopt);
        // A copy, so the title and emoji can be changed for this tile without touching the page
        // held by the memo controller.
        MemoPage page = f.memo().pages().at(0);
        page.title = title;
        WorkspaceTile tile(page, 0, nullptr);
        QCOMPARE(tile.face(), face);
        // The label may use the tile's width less 4 pixels; the font check below measures against
        // the same figure.
        const int room = tile.width() - 4;
        const QString shown = tile.label();
        if (!label.isEmpty()) {
            QCOMPARE(shown, label);
        } else {
            // U+2026 is the ellipsis. With it chopped off, what remains must be an untouched
            // beginning of the title.
            QVERIFY2(shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1)), qPrintable(shown));
            // At least two characters of the title must survive beside the ellipsis: "WW…" has
            // size 3 and passes, while "W…" would not, though it meets the prefix check.
            QVERIFY(shown.size() > 2);
        }
        // Bold (selected) or not, the label fits its room.
        for (bool bold : {false, true})
            QVERIFY2(QFontMetrics(tile.labelFont(bold)).horizontalAdvance(shown) <= room, qPrintable(shown));
        // An emoji takes the place of the initial as the face, and setPage() must bring it to a
        // tile that already exists.
        page.emoji = QStringLiteral("🤖");
        tile.setPage(page, 0);
        QCOMPARE(tile.face(), QStringLiteral("🤖"));
    }

    // Walks through the three states that decide the highlight: one page, all projects, and the
    // overview. The rail is not refreshed by hand in between, so each check also shows that it
    // follows the controllers by itself.
    void selectionFollowsTheState()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        WorkspaceRail rail(f.p());
        QCOMPARE(rail.tiles().size(), 3);
        QVERIFY(rail.tiles()[0]->isSelected());
        QVERIFY(!rail.brandButton()->isHighlighted());

        // onTap() is called directly, which tests the outcome of a tap without a visible window or
        // mouse events.
        rail.tiles()[2]->onTap();
        QCOMPARE(f.memo().currentPageIndex(), 2);
        QVERIFY(rail.tiles()[2]->isSelected() && !rail.tiles()[0]->isSelected());

        rail.brandButton()->onTap();
        QVERIFY(f.memo().allProjectsMode());
        for (WorkspaceTile *tile : rail.tiles())
            QVERIFY(!tile->isSelected());
        QVERIFY(rail.brandButton()->isHighlighted());

        // Tapping a tile must also leave the all-projects mode, or the brand button would stay lit
        // beside a selected tile.
        rail.tiles()[1]->onTap();
        QVERIFY(!rail.brandButton()->isHighlighted());
        // The overview alone highlights the button too.
        f.p().home().toggleWorkspaceOverview();
        QVERIFY(!f.memo().allProjectsMode());
        QVERIFY(rail.brandButton()->isHighlighted());
    }

    // Every notification re-feeds the rail: typing on a page repaints no
    // tile nor the brand, a new title repaints its tile, a new theme every
    // tile, a new language the brand's label.
    void tilesRepaintOnlyForWhatTheyShow()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        WorkspaceRail rail(f.p());
        rail.resize(WorkspaceRail::kWidth, 600);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        PaintCount count;
        for (WorkspaceTile *tile : rail.tiles())
            count.watch(tile);
        count.watch(rail.brandButton());
        // Run after each change so that the counts are complete: refresh() feeds the rail again,
        // the event loop delivers queued updates, and the empty repaint with a second pass brings
        // out paints still waiting.
        const auto settle = [&] {
            rail.refresh();
            QApplication::processEvents();
            rail.repaint(QRect()); // nothing of its own: flushes what is pending
            QApplication::processEvents();
        };
        // The first paints after showing the window belong to no change under test, so they are
        // let through and then cleared.
        settle();
        count.painted.clear();

        f.memo().updateMemo(QStringLiteral("a typed line"));
        settle();
        // The map has to be empty, which covers the brand button as well as the tiles.
        QCOMPARE(count.painted.size(), 0);

        // Page id "2" is the second tile, index 1. Its neighbours must stay at 0, which proves
        // that a rename does not repaint the whole list.
        f.memo().setPageMeta(QStringLiteral("2"), QStringLiteral("Renamed"), std::nullopt);
        settle();
        QVERIFY(count.painted.value(rail.tiles()[1]) > 0);
        QCOMPARE(count.painted.value(rail.tiles()[0]), 0);
        QCOMPARE(count.painted.value(rail.tiles()[2]), 0);

        count.painted.clear();
        const bool wasDark = AppTheme::isDark;
        // Setting the flag sends no notification by itself; the refresh() inside settle() is what
        // makes the tiles notice the new theme.
        AppTheme::isDark = !wasDark;
        settle();
        // Put back before the checks, because a failing QVERIFY returns at once and would leave
        // the changed theme to later tests.
        AppTheme::isDark = wasDark;
        for (WorkspaceTile *tile : rail.tiles())
            QVERIFY(count.painted.value(tile) > 0);

        count.painted.clear();
        const QString english = rail.brandButton()->label();
        f.p().setLocale(AppLocale::ko);
        settle();
        QVERIFY(rail.brandButton()->label() != english);
        QVERIFY(count.of(rail.brandButton()) > 0);
    }

    void brandSecondaryActionsToggleTheOverview_data()
    {
        QTest::addColumn<bool>("longPress");
        QTest::newRow("right click") << false;
        QTest::newRow("long press") << true;
    }

    // A right click and a long press must both open the overview without switching to all
    // projects, which is what an ordinary tap on the button does.
    void brandSecondaryActionsToggleTheOverview()
    {
        QFETCH(bool, longPress);
        WorkspaceFixture f;
        WorkspaceRail rail(f.p());
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        RailBrandButton *brand = rail.brandButton();
        if (longPress) {
            QTest::mousePress(brand, Qt::LeftButton);
            // qWait() keeps the event loop running so the long-press timer can fire. The extra 100
            // ms puts the release clearly after the limit.
            QTest::qWait(RailPressable::kLongPressMs + 100);
            QTest::mouseRelease(brand, Qt::LeftButton);
        } else {
            // The press alone has to open the overview; no release is sent.
            QTest::mousePress(brand, Qt::RightButton);
        }
        QVERIFY(f.p().home().showWorkspaceOverview());
        // The press that became a long press is no tap.
        QVERIFY(!f.memo().allProjectsMode());
        // A plain click afterwards must still count as a tap, so nothing kept from the earlier
        // press may swallow it.
        QTest::mouseClick(brand, Qt::LeftButton);
        QVERIFY(f.memo().allProjectsMode());
    }

    // The delete entry depends on the number of pages: two pages give two actions, and once one
    // page is deleted the remaining tile offers just the edit action. This keeps the last
    // workspace from being deleted through the menu.
    void menuOffersDeleteOnlyWithTwoWorkspaces()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        f.p().setLocale(AppLocale::ko);
        WorkspaceRail rail(f.p());
        // The menu is returned while still open, so its actions can be read and triggered without
        // blocking the test.
        QMenu *menu = rail.tiles()[0]->_showMenu(QPoint(10, 10));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("이름·아이콘 변경"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("삭제"));
        // Triggering the action opens the confirmation but hands nothing back, hence the search
        // with openDialog().
        menu->actions()[1]->trigger();
        menu->close();
        auto *confirm = openDialog<WorkspaceDeleteDialog>();
        QVERIFY(confirm);
        // The message quotes the title as "Page 1" even in Korean, unlike the edit dialog, where
        // the default title "Page 2" is shown as "프로젝트 2".
        QCOMPARE(confirm->message(),
                 QStringLiteral("\"Page 1\" 워크스페이스와 이 안의 메모·스케줄·채팅·북마크가 삭제됩니다. 계속할까요?"));
        // Still two pages here: the deletion waits for the dialog's button, not for the menu
        // action.
        QCOMPARE(f.memo().pages().size(), 2);
        confirm->deleteButton()->click();
        QCOMPARE(f.memo().pages().size(), 1);
        QCOMPARE(rail.tiles().size(), 1);
        QMenu *single = rail.tiles()[0]->_showMenu(QPoint(10, 10));
        QCOMPARE(single->actions().size(), 1);
        single->close();
    }

    void deleteCancelledChangesNothing()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        WorkspaceRail rail(f.p());
        // Opens the confirmation directly, leaving out the menu.
        WorkspaceDeleteDialog *dialog = rail._confirmDelete(f.memo().pages().at(1));
        dialog->cancelButton()->click();
        QCOMPARE(f.memo().pages().size(), 2);
    }

    void editDialogShowsTheDisplayName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::newRow("default title") << "Page 2" << QStringLiteral("프로젝트 2");
        QTest::newRow("empty title") << "" << QStringLiteral("무제");
    }

    // The name field starts with the translated display name, and confirming stores that text as
    // the title. Opening "Page 2" in Korean and saving without typing therefore leaves "프로젝트 2" in
    // the memo, and an empty title becomes "무제".
    void editDialogShowsTheDisplayName()
    {
        QFETCH(QString, title);
        QFETCH(QString, field);
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        // The dialog is given an edited copy, so the memo's own page keeps its title until
        // confirm() writes the new one.
        MemoPage page = f.memo().pages().at(1);
        page.title = title;
        page.emoji = QStringLiteral("📚");
        f.p().setLocale(AppLocale::ko);
        WorkspaceRail rail(f.p());
        WorkspaceDialog *dialog = rail._showEditDialog(page);
        QVERIFY(!dialog->isAddMode());
        QCOMPARE(dialog->titleText(), QStringLiteral("워크스페이스 편집"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("저장"));
        // Preset chips belong to add mode; an existing workspace is edited without them.
        QVERIFY(dialog->presetChips().isEmpty());
        QCOMPARE(dialog->nameField()->text(), field);
        QCOMPARE(dialog->iconField()->text(), QStringLiteral("📚"));
        // A cleared icon must be saved as no emoji at all, which is why the check below looks for
        // an empty optional and not an empty string.
        dialog->iconField()->clear();
        dialog->confirm();
        QCOMPARE(f.memo().pages().at(1).title, field);
        QVERIFY(!f.memo().pages().at(1).emoji);
    }

    void addDialog_data()
    {
        QTest::addColumn<int>("preset"); // -1: none
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emoji");
        // The icon and name columns are unused when a preset is given; the chip at index 1
        // supplies both values.
        QTest::newRow("preset") << 1 << "" << "" << true << QStringLiteral("구글 해커톤") << QStringLiteral("🚀");
        // With an icon but no name, the workspace gets the default name in the current language.
        QTest::newRow("icon only") << -1 << QStringLiteral("🤖") << "" << true << QStringLiteral("새 워크스페이스") << QStringLiteral("🤖");
        // The spaces around the name are trimmed, so " Robots " is stored as "Robots".
        QTest::newRow("name only") << -1 << "" << " Robots " << true << "Robots" << "";
        // Fields holding nothing but spaces count as empty, and with both empty no workspace is
        // made.
        QTest::newRow("both empty") << -1 << " " << "  " << false << "" << "";
    }

    // Takes the add dialog from the rail's button to the stored page. The page count is checked
    // after filling the fields, after Enter and after the confirm button, so it is clear that the
    // button alone adds.
    void addDialog()
    {
        QFETCH(int, preset);
        QFETCH(QString, icon);
        QFETCH(QString, name);
        QFETCH(bool, added);
        QFETCH(QString, title);
        QFETCH(QString, emoji);
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        WorkspaceRail rail(f.p());
        rail.addButton()->onTap();
        auto *dialog = openDialog<WorkspaceDialog>();
        QVERIFY(dialog && dialog->isAddMode());
        QCOMPARE(dialog->titleText(), QStringLiteral("워크스페이스 추가"));
        QCOMPARE(dialog->presetChips().size(), 6);
        QCOMPARE(dialog->presetChips()[5]->text(), QStringLiteral("🗓️ 일정"));
        if (preset >= 0) {
            dialog->presetChips()[preset]->click();
            // A chip fills the fields; nothing is added yet.
            QCOMPARE(f.memo().pages().size(), 1);
        } else {
            dialog->iconField()->setText(icon);
            dialog->nameField()->setText(name);
        }
        // Enter in a field does not add.
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QCOMPARE(f.memo().pages().size(), 1);
        dialog->confirmButton()->click();
        QCOMPARE(f.memo().pages().size(), added ? 2 : 1);
        // The dialog closes in either case, also when there was nothing to add.
        QVERIFY(!dialog->isVisible());
        if (!added)
            return;
        QCOMPARE(f.memo().pages().at(1).title, title);
        // A page without an emoji reads as an empty string here, so it can be compared with the
        // table's "" column.
        QCOMPARE(f.memo().pages().at(1).emoji.value_or(QString()), emoji);
        QCOMPARE(rail.tiles().size(), 2);
        // The new workspace also becomes the current one.
        QVERIFY(rail.tiles()[1]->isSelected());
    }

    void pressOutsideADialogClosesItWithoutSaving()
    {
        WorkspaceFixture f;
        QWidget window;
        window.resize(400, 400);
        auto *rail = new WorkspaceRail(f.p(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Passing no page opens the dialog in add mode.
        WorkspaceDialog *dialog = rail->_showEditDialog(std::nullopt);
        // Text is entered first, so a dialog that saved on closing would show up as a second page.
        dialog->nameField()->setText(QStringLiteral("Never"));
        // Through the window system, as a real press comes: a modal dialog
        // would have the press swallowed before any widget saw it.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
        // Waits for the dialog to close instead of checking at once, since the press travels
        // through window system events.
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(f.memo().pages().size(), 1);
    }

    // ------------------------------------------------------------ overview

    void overviewHeaderCounts()
    {
        // Three workspaces, of which just the first has text. Its 5 dated and 2 undated tasks make
        // 7 open ones, and the other two cards must read 0 and 0.
        WorkspaceFixture f({QStringLiteral("x"), QString(), QString()});
        QList<TaskItem> tasks = datedTasks(5, 1);
        TaskItem undated;
        undated.id = QStringLiteral("u");
        undated.rawText = undated.displayText = QStringLiteral("undated");
        tasks << undated << undated;
        // The same task was appended twice, so the second copy gets its own id to be a separate
        // task.
        tasks.last().id = QStringLiteral("u2");
        answerWith(f, tasks);
        // The overview is switched on before the overlay is built, so the overlay has to pick up
        // the state it finds, not just later changes. The test never calls show().
        f.p().home().toggleWorkspaceOverview();
        f.p().setLocale(AppLocale::ko);
        WorkspaceOverviewOverlay overlay(f.p());
        overlay.resize(1200, 800);
        QVERIFY(overlay.isVisibleTo(nullptr) || overlay.isHidden() == false);
        QCOMPARE(overlay.headerCountText(), QStringLiteral("3개 프로젝트 · 미완료 7개"));
        // Undated tasks have no place in the upcoming list, so 5 of the 7 appear.
        QCOMPARE(overlay.findChildren<QWidget *>(QStringLiteral("upcomingRow")).size(), 5);
        QCOMPARE(overlay.findChildren<QWidget *>(QStringLiteral("projectCard")).size(), 3);
        const QList<QLabel *> counts = overlay.findChildren<QLabel *>(QStringLiteral("projectCounts"));
        QCOMPARE(counts[0]->text(), QStringLiteral("할 일 7 · 일정 5"));
        QCOMPARE(counts[1]->text(), QStringLiteral("할 일 0 · 일정 0"));
        // Up to three mini rows, the dated tasks first.
        QCOMPARE(overlay.findChildren<QWidget *>(QStringLiteral("miniTaskRow")).size(), 3);
    }

    void overviewListsTwelveUpcomingAtMost()
    {
        WorkspaceFixture f({QStringLiteral("x")});
        // Fifteen tasks with dDay 0 to 14: three more than the list takes, and starting with one
        // due today.
        answerWith(f, datedTasks(15, 0));
        f.p().home().toggleWorkspaceOverview();
        WorkspaceOverviewOverlay overlay(f.p());
        QCOMPARE(overlay.findChildren<QWidget *>(QStringLiteral("upcomingRow")).size(), 12);
        QVERIFY(overlay.findChildren<QWidget *>(QStringLiteral("emptyNote")).isEmpty());
    }

    void overviewWithoutDatesShowsTheNote()
    {
        WorkspaceFixture f({QString()});
        f.p().home().toggleWorkspaceOverview();
        WorkspaceOverviewOverlay overlay(f.p());
        QCOMPARE(overlay.findChildren<QWidget *>(QStringLiteral("emptyNote")).size(), 1);
        QCOMPARE(overlay.headerCountText(), QStringLiteral("Projects 1 · Open 0"));
        // Changed while the overlay already exists: the header must be rebuilt in the new
        // language, where the word order differs too.
        f.p().setLocale(AppLocale::ko);
        QCOMPARE(overlay.headerCountText(), QStringLiteral("1개 프로젝트 · 미완료 0개"));
    }

    void dDayLabels_data()
    {
        QTest::addColumn<qint64>("dDay"); // -999: none
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << qint64(-999) << "";
        QTest::newRow("today") << qint64(0) << "D-Day";
        QTest::newRow("ahead") << qint64(3) << "D-3";
        QTest::newRow("overdue") << qint64(-2) << "D+2";
    }

    // The sign in the label is the reverse of the number's: 3 days ahead reads "D-3", 2 days late
    // reads "D+2", and 0 is "D-Day". A task without dDay has no label, which is compared here as
    // an empty string.
    void dDayLabels()
    {
        QFETCH(qint64, dDay);
        QFETCH(QString, label);
        TaskItem t;
        if (dDay != -999)
            t.dDay = dDay;
        QCOMPARE(WorkspaceOverviewOverlay::dDayLabel(t).value_or(QString()), label);
        // Month and day are written without leading zeros, and the time of day is left out.
        QCOMPARE(WorkspaceOverviewOverlay::deadlineText(QDateTime(QDate(2025, 3, 7), QTime(9, 0))), QStringLiteral("3/7"));
    }

    // Follows the overlay through its ways of opening and closing, then checks the panel's size in
    // a large and a small host.
    void overviewPressesAndCards()
    {
        WorkspaceFixture f({QStringLiteral("x"), QStringLiteral("y")});
        QWidget host;
        host.resize(1200, 800);
        auto *overlay = new WorkspaceOverviewOverlay(f.p(), &host);
        overlay->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!overlay->isVisible());
        // All-projects mode is turned on first, so that the tap on a card further down can be seen
        // to leave it.
        f.memo().setAllProjectsMode(true);
        f.p().home().toggleWorkspaceOverview();
        QVERIFY(overlay->isVisible());
        // The width stops at 900 here, although 92 percent of the 1200 pixel host would be 1104.
        QCOMPARE(overlay->panel()->width(), 900);
        // The project's name stands level with its badge and counts.
        for (QWidget *card : overlay->findChildren<QWidget *>(QStringLiteral("projectCard"))) {
            const QWidget *name = card->findChild<QWidget *>(QStringLiteral("projectName"));
            const QWidget *counts = card->findChild<QWidget *>(QStringLiteral("projectCounts"));
            // The name paints its one line at its top.
            const auto nameMiddle = [name] { return name->y() + name->fontMetrics().lineSpacing() / 2; };
            // Layout may still be settling after the show, so the positions are tried again for a
            // while. nameMiddle is a lambda so that each try measures afresh; a difference of 2
            // pixels is allowed.
            QTRY_VERIFY2(qAbs(nameMiddle() - counts->geometry().center().y()) <= 2,
                         qPrintable(QStringLiteral("%1 vs %2").arg(nameMiddle()).arg(counts->geometry().center().y())));
        }

        // Inside the panel: nothing.
        QTest::mousePress(overlay->panel(), Qt::LeftButton, {}, QPoint(5, overlay->panel()->height() - 5));
        QVERIFY(f.p().home().showWorkspaceOverview());
        // A card's header: into that project, overlay closed.
        const QList<QWidget *> heads = overlay->findChildren<QWidget *>(QStringLiteral("projectCardHeader"));
        QCOMPARE(heads.size(), 2);
        // The search goes by object name and returns plain QWidgets, so this cast relies on the
        // card headers being TapBoxes.
        static_cast<TapBox *>(heads[0])->tap();
        QVERIFY(!f.memo().allProjectsMode());
        QCOMPARE(f.memo().currentPageIndex(), 0);
        QVERIFY(!f.p().home().showWorkspaceOverview());
        QVERIFY(!overlay->isVisible());

        f.p().home().toggleWorkspaceOverview();
        // A press near the overlay's corner lands outside the centred panel and must close the
        // overview.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!f.p().home().showWorkspaceOverview());

        host.resize(700, 600);
        f.p().home().toggleWorkspaceOverview();
        // No layout ties the overlay to the host, so its geometry is set by hand after the resize.
        // The panel then gets 92 percent of 700, which is 644, and at most 86 percent of 600 in
        // height, which is 516.
        overlay->setGeometry(host.rect());
        QCOMPARE(overlay->panel()->width(), int(700 * 0.92));
        QVERIFY(overlay->panel()->height() <= int(600 * 0.86));
    }

    // The rail, its menu, its dialogs and the overview speak one language.
    void oneLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }

    // Collects the texts of the rail, menu, dialogs and overview in one list and checks them
    // together. In English no text may hold Hangul; in Korean, known phrases from several of the
    // widgets must be present.
    void oneLanguage()
    {
        QFETCH(bool, korean);
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        answerWith(f, datedTasks(2, 1));
        // The language is set before any widget is built, so this covers texts made at
        // construction; switching it under a live widget is tested elsewhere.
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        WorkspaceRail rail(f.p());
        QMenu *menu = rail.tiles()[0]->_showMenu(QPoint(10, 10));
        QStringList texts = shownTexts(&rail);
        texts << rail.brandButton()->label();
        for (QAction *a : menu->actions())
            texts << a->text();
        menu->close();
        WorkspaceDialog *add = rail._showEditDialog(std::nullopt);
        WorkspaceDialog *edit = rail._showEditDialog(f.memo().pages().at(0));
        WorkspaceDeleteDialog *del = rail._confirmDelete(f.memo().pages().at(1));
        f.p().home().toggleWorkspaceOverview();
        WorkspaceOverviewOverlay overlay(f.p());
        for (const QWidget *w : std::initializer_list<const QWidget *>{add, edit, del, &overlay})
            texts << shownTexts(w);
        // The offending texts are gathered first, so a failure message names them together and not
        // just the first.
        if (!korean) {
            // The page titles are the user's ("a", "b"); nothing else may be Hangul.
            QStringList hangul;
            for (const QString &t : texts)
                if (hasHangul(t))
                    hangul << t;
            QVERIFY2(hangul.isEmpty(), qPrintable(hangul.join(QStringLiteral(" | "))));
            QCOMPARE(rail.brandButton()->label(), QStringLiteral("All"));
            QCOMPARE(add->titleText(), QStringLiteral("Add workspace"));
        } else {
            for (const QString &expected : {QStringLiteral("전체"), QStringLiteral("워크스페이스 추가"),
                                            QStringLiteral("빠른 설정"), QStringLiteral("🤖 학교 로봇 프로젝트"),
                                            QStringLiteral("전체 프로젝트 오버뷰"), QStringLiteral("워크스페이스 삭제")})
                QVERIFY2(texts.contains(expected), qPrintable(expected));
        }
    }

    // In the dark theme the workspace list shows the rail's own dark
    // surface, not the light window colour a scroll area gives its content.
    void railListFollowsTheDarkTheme()
    {
        const bool wasDark = AppTheme::isDark;
        AppTheme::isDark = true;
        WorkspaceFixture f({QStringLiteral("a")});
        WorkspaceRail rail(f.p());
        rail.resize(WorkspaceRail::kWidth, 600);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        // The picture is taken while the dark theme is on, and the flag goes back before any
        // colour is compared.
        const QImage shot = rail.grab().toImage();
        AppTheme::isDark = wasDark;
        // The dark palette is asked for explicitly, since the flag has already been restored.
        const QColor surface = AppTheme::current(true).surface;
        // Below the last tile and above the add button: the list's empty part.
        const QWidget *tile = rail.tiles().constLast();
        // Halfway between the last tile's bottom edge and the add button's top, both in the rail's
        // coordinates: with edges at 120 and 540 this would be 330.
        const int y = (tile->mapTo(&rail, QPoint(0, tile->height())).y() + rail.addButton()->y()) / 2;
        // The image is in device pixels, so the point is scaled: at a ratio of 2, x = 8 is read at
        // 16.
        const QColor seen = shot.pixelColor(QPoint(8, y) * shot.devicePixelRatio());
        // Lightness runs from 0 to 255, so a margin of 8 allows for small rendering differences
        // but not for a light background.
        QVERIFY2(qAbs(seen.lightness() - surface.lightness()) <= 8,
                 qPrintable(seen.name() + QStringLiteral(" vs ") + surface.name()));
    }

    // Pictures to look at, made only when ZARVO_SCREENSHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the rail and the overview");
        WorkspaceFixture f({QStringLiteral("보고서 작성 내일\n발표 준비 3/20"), QStringLiteral("로봇 모터 주문 3/18"),
                            QStringLiteral("해커톤 팀 빌딩\n아이디어 정리"), QString(), QStringLiteral("ETF 리밸런싱 3/31")});
        // One pair of emoji and title for each page, in page order. An empty emoji is turned into
        // no emoji in the loop below.
        const QList<QPair<QString, QString>> meta{{QStringLiteral("📚"), QStringLiteral("학교 과제")},
                                                  {QStringLiteral("🤖"), QStringLiteral("학교 로봇 프로젝트")},
                                                  {QString(), QStringLiteral("구글 해커톤")},
                                                  {QString(), QStringLiteral("Page 4")},
                                                  {QString(), QStringLiteral("investing")}};
        // Page i takes entry i, so this list must not be longer than the list of texts given to
        // the fixture.
        for (int i = 0; i < meta.size(); ++i)
            f.memo().setPageMeta(f.memo().pages().at(i).id, meta[i].second,
                                 meta[i].first.isEmpty() ? std::nullopt : std::optional<QString>(meta[i].first));
        f.memo().switchPage(1);
        // The pictures should show finished task lists, so an analysis still running is waited
        // for.
        QTRY_VERIFY(!f.memo().isAnalyzing());
        f.p().setLocale(AppLocale::ko);

        QWidget window;
        window.resize(1280, 800);
        auto *rail = new WorkspaceRail(f.p(), &window);
        rail->setGeometry(0, 0, WorkspaceRail::kWidth, 800);
        auto *backdrop = new QWidget(&window);
        backdrop->setGeometry(WorkspaceRail::kWidth, 0, 1280 - WorkspaceRail::kWidth, 800);
        backdrop->setStyleSheet(QStringLiteral("background: #f4f6fb;"));
        // Created after its siblings and so stacked above them, which lets it cover both the rail
        // and the plain area beside it.
        auto *overlay = new WorkspaceOverviewOverlay(f.p(), &window);
        overlay->setBackdrop(rail);
        overlay->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        // Saved before the overview opens, because opening it would highlight the brand button in
        // the rail's picture.
        QVERIFY(rail->grab().save(dir + QStringLiteral("/workspace_rail.png")));
        f.p().home().toggleWorkspaceOverview();
        QTest::qWait(300);
        QVERIFY(window.grab().save(dir + QStringLiteral("/workspace_overview.png")));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWorkspaceRail)
#include "test_workspace_rail.moc"
