/*
 * Drives the task board panel through a fixture that supplies the controllers, and checks what the
 * panel shows. A test fills the task list, shows a panel, changes a task, the language, the theme,
 * the width or the scroll position, then reads the sections, cards and counters back. Much of the
 * board's work is spread over turns of the event loop, so many checks wait for a state, while
 * others look at once to prove that something came without a wait. Several tests count regroups,
 * layouts or repaints to show that work is not repeated. Theme and card time slice are static
 * state, restored by scope guards.
 */
#include "paint_count.h"
#include "workspace_fixture.h"

#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "theme/app_theme.h"
#include "widgets/board/ai_panel.h"
#include "widgets/board/completion_undo_notice.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/filled_box.h"
#include "widgets/cycles/cycle_bubble.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/flash_highlight.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStyle>

// In the tests page 0 groups the tasks by priority and page 1 by category. Each test builds its
// own fixture before its panel, so the panel is destroyed first and its controllers outlive it.
class TestAiPanel : public QObject
{
    Q_OBJECT

private:
    using T = BoardFixture;

    // Keeps the order of the sections, so a comparison checks their order as well as their names.
    static QStringList labels(const QList<TaskBoardSection *> &sections)
    {
        QStringList out;
        for (auto *s : sections)
            out << s->label();
        return out;
    }

    // The four counters in a fixed order: urgent, today, all, review. A result of "1", "1", "3",
    // "1" therefore means three open tasks, one of them to be reviewed.
    static QStringList stats(const AiPanel &panel)
    {
        return {panel.statValue(AiPanel::urgentStat), panel.statValue(AiPanel::todayStat),
                panel.statValue(AiPanel::allStat), panel.statValue(AiPanel::reviewStat)};
    }

    // Returns right after show() without waiting for the window, so a test can look at the first
    // state; tests that need a painted window wait for it themselves. The panel refers to the
    // fixture, which has to outlive it.
    static std::unique_ptr<AiPanel> show(BoardFixture &f)
    {
        auto panel = std::make_unique<AiPanel>(f.p());
        panel->resize(520, 800);
        panel->show();
        return panel;
    }

    // The colours of the board's own painted parts: the summary bar, its
    // dividers and counters, the view toggle, the empty page, the drag hint
    // and the empty cycle view.
    static QList<QColor> ownColors(const AiPanel &panel)
    {
        // The colours come in a fixed order, so two panels in the same state can be compared entry
        // by entry. The named widgets are used without a null check: the cycle view has to have
        // been opened before, because its empty state is built only then.
        QList<QColor> out;
        for (const QString &name : {QStringLiteral("summaryBar"), QStringLiteral("viewToggle")}) {
            const auto *box = panel.findChild<FilledBox *>(name);
            out << box->fill() << box->border();
        }
        for (const QString &name : {QStringLiteral("summaryBar"), QStringLiteral("emptyState"), QStringLiteral("cycleEmpty")}) {
            for (const QWidget *w : panel.findChild<QWidget *>(name)->findChildren<QWidget *>()) {
                // Dividers show their colour through a filled background and texts through the
                // palette; other widgets in these parts add nothing to the list.
                if (w->autoFillBackground())
                    out << w->palette().color(QPalette::Window);
                if (qobject_cast<const QLabel *>(w))
                    out << w->palette().color(QPalette::WindowText);
            }
        }
        out << panel.findChild<QLabel *>(QStringLiteral("dragHint"))->palette().color(QPalette::WindowText);
        return out;
    }

private Q_SLOTS:
    // Each row holds both empty-state lines and the four captions, in the order the test reads
    // them from the panel.
    void emptyBoard_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("en") << false
                            << QStringList{QStringLiteral("Write notes and AI will analyze"),
                                           QStringLiteral("Start typing in the notepad")}
                            << QStringList{QStringLiteral("Urgent"), QStringLiteral("Today"), QStringLiteral("All"),
                                           QStringLiteral("Review")};
        QTest::newRow("ko") << true
                            << QStringList{QStringLiteral("메모를 작성하면 AI가 분석합니다"),
                                           QStringLiteral("왼쪽 메모장에 할 일을 적어보세요")}
                            << QStringList{QStringLiteral("긴급"), QStringLiteral("오늘"), QStringLiteral("전체"),
                                           QStringLiteral("확인")};
    }

    void emptyBoard()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, captions);
        BoardFixture f;
        // Set before the panel is built, so this covers texts chosen at construction; a language
        // switch on a standing board is tested further down.
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        auto panel = show(f);
        QCOMPARE(panel->titleText(), korean ? QStringLiteral("AI 스케줄러") : QStringLiteral("AI Scheduler"));
        QCOMPARE(panel->emptyStateTexts(), texts);
        // Both pages need their own empty state, since either can be the one in front.
        QVERIFY(panel->isEmptyStateShown(0));
        QVERIFY(panel->isEmptyStateShown(1));
        QCOMPARE(stats(*panel), (QStringList{"0", "0", "0", "0"}));
        QCOMPARE((QStringList{panel->statCaption(AiPanel::urgentStat), panel->statCaption(AiPanel::todayStat),
                              panel->statCaption(AiPanel::allStat), panel->statCaption(AiPanel::reviewStat)}),
                 captions);
        // With no tasks there is nothing to sum up, drag or lay out in a grid, so the parts that
        // serve a list stay away.
        QVERIFY(!panel->isInsightShown());
        QVERIFY(!panel->isDragHintShown());
        QVERIFY(!panel->isListGridButtonShown());
        QCOMPARE(panel->tabLabels(), korean ? (QStringList{"우선순위", "카테고리"}) : (QStringList{"Priority", "Category"}));
    }

    // The labels are listed in the order the sections stand on the page. The two categories cover
    // three tasks, as two of the tasks are personal.
    void sectionsAndCounters_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("priority");
        QTest::addColumn<QStringList>("category");
        QTest::addColumn<QString>("hint");
        QTest::newRow("en") << false << QStringList{"Urgent", "Today", "Someday"}
                            << QStringList{"Personal", "Class · HW"} << QStringLiteral("Drag to calendar to schedule");
        QTest::newRow("ko") << true << QStringList{"긴급", "오늘 할 일", "언젠가"} << QStringList{"개인", "수업 · 과제"}
                            << QStringLiteral("캘린더에 드래그하여 일정 등록");
    }

    void sectionsAndCounters()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, priority);
        QFETCH(QStringList, category);
        QFETCH(QString, hint);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // Gives one task both a priority and an open question, the case where the counters
        // overlap.
        TaskItem unclearToday = T::task("b", "call the bank?", TaskPriority::today, TaskCategory::personal);
        unclearToday.needsClarification = true;
        f.setTasks({T::task("a", "report", TaskPriority::urgent, TaskCategory::personal), unclearToday,
                    T::task("c", "read a book", TaskPriority::someday, TaskCategory::classwork)});
        auto panel = show(f);
        // Needs clarification with priority today: counted under Review and
        // Today, listed under Today.
        QCOMPARE(stats(*panel), (QStringList{"1", "1", "3", "1"}));
        QCOMPARE(labels(panel->visibleSections(0)), priority);
        QCOMPARE(panel->visibleSections(0)[1]->cards().size(), 1);
        QCOMPARE(panel->visibleSections(0)[1]->cards().first()->task().id, QStringLiteral("b"));
        // Tasks "a" and "b" share the personal section and "c" has the classwork one; categories
        // without tasks get no section.
        QCOMPARE(labels(panel->visibleSections(1)), category);
        QVERIFY(!panel->isEmptyStateShown(0));
        QVERIFY(panel->isDragHintShown());
        QCOMPARE(panel->dragHintText(), hint);
        QVERIFY(panel->isListGridButtonShown());
    }

    // The page not shown takes a new list in a turn of its own after the
    // shown one: it still comes without being asked for, and a switch to it
    // (or a look at its sections) finds it up to date at once.
    void thePageNotShownFollowsTheListByItself()
    {
        BoardFixture f;
        f.setTasks({T::task("a", "report", TaskPriority::urgent, TaskCategory::personal)});
        auto panel = show(f);
        QCOMPARE(labels(panel->visibleSections(1)), (QStringList{"Personal"}));
        // Searches the widget tree instead of calling visibleSections(), which would bring the
        // page up to date and hide whether it follows by itself. isHidden() is the right test
        // here: a section on the page behind is not visible, yet it is hidden only when it was
        // hidden explicitly.
        const auto sectionLabels = [&panel] {
            QSet<QString> out;
            for (TaskBoardSection *s : panel->findChildren<TaskBoardSection *>())
                if (!s->isHidden())
                    out.insert(s->label());
            return out;
        };
        // Priority and category both change, so the old category label has to go as well as the
        // new one come.
        f.setTasks({T::task("b", "pitch deck", TaskPriority::today, TaskCategory::startup)});
        // Seen without asking the page: its sections took the new group.
        QTRY_VERIFY(sectionLabels().contains(QStringLiteral("Startup")));
        QTRY_VERIFY(!sectionLabels().contains(QStringLiteral("Personal")));
        // A third list, read this time by asking, as soon as the page in front has it and before
        // the other page need have taken its own turn.
        f.setTasks({T::task("c", "index fund", TaskPriority::someday, TaskCategory::investment)});
        // Asked for as soon as the shown page has the list: up to date.
        QTRY_VERIFY(panel->visibleSections(0).value(0) && panel->visibleSections(0)[0]->cards().value(0)
                    && panel->visibleSections(0)[0]->cards()[0]->task().id == QStringLiteral("c"));
        // No waiting here: asking for the sections has to be enough to bring the page behind up to
        // date.
        QCOMPARE(labels(panel->visibleSections(1)), (QStringList{"Investment"}));
        panel->setTabIndex(1);
        QCOMPARE(labels(panel->visibleSections(1)), (QStringList{"Investment"}));
        // The sections are there at once after the switch, while the card may need another turn.
        QTRY_COMPARE(panel->visibleSections(1)[0]->cards().size(), 1);
    }

    // A new analysis of a long page (every task with a new id) is keyed in
    // turns of its own while the board shows the list before; the board then
    // takes it whole. Seen at every turn of the event loop, the page shown,
    // its counters and its cards are all of one list, never part of each.
    void aLongListIsTakenWholeAfterTurnsOfItsOwn()
    {
        // The "b" list shifts each priority by one place. Task 0 is urgent in "a", as (0 + 0) % 3
        // is 0, and due today in "b", as (0 + 1) % 3 is 1, so the same place in the list falls
        // into another section.
        const auto list = [](const QString &prefix, int n) {
            QList<TaskItem> tasks;
            const TaskPriority priorities[] = {TaskPriority::urgent, TaskPriority::today, TaskPriority::someday};
            for (int i = 0; i < n; ++i)
                tasks << T::task(prefix + QString::number(i), QStringLiteral("errand %1").arg(i),
                                 priorities[(i + (prefix == QLatin1String("b") ? 1 : 0)) % 3]);
            return tasks;
        };
        BoardFixture f;
        // The lengths differ, 3000 here and 2900 for the next list, so the counter of all tasks
        // tells which list it was taken from.
        f.setTasks(list(QStringLiteral("a"), 3000));
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTRY_VERIFY(panel->isUpToDate());
        // Which list the page shown holds (its cards and its counter), or
        // "mixed".
        const auto shown = [&panel]() -> QString {
            // Collects the id prefix of every card and adds the list the counter speaks for. One
            // entry left in the set means that cards and counter agree; two mean a mixed board.
            // The sections are found in the widget tree, so looking does not make the page update.
            QSet<QString> lists;
            for (TaskBoardSection *section : panel->findChildren<TaskBoardSection *>())
                for (TaskCard *card : section->cards())
                    lists.insert(card->task().id.left(1));
            lists.insert(panel->statValue(AiPanel::allStat) == QLatin1String("3000") ? QStringLiteral("a")
                                                                                    : QStringLiteral("b"));
            return lists.size() == 1 ? *lists.cbegin() : QStringLiteral("mixed");
        };
        QCOMPARE(shown(), QStringLiteral("a"));
        struct Seen
        {
            int regroups;
            QString list;
        };
        // One entry for each time the event loop wakes up, with the regroup count and the list
        // seen at that moment.
        QList<Seen> turns;
        const int regroupsBefore = panel->regroupCount();
        // Owner of the connection: destroying this object disconnects the lambda, so nothing is
        // recorded during the checks that follow.
        auto watching = std::make_unique<QObject>();
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, watching.get(),
                [&] { turns.append({panel->regroupCount(), shown()}); });
        f.setTasks(list(QStringLiteral("b"), 2900));
        QTRY_VERIFY(panel->isUpToDate());
        QTRY_COMPARE(shown(), QStringLiteral("b"));
        watching.reset();

        bool tookTurns = false;
        // A turn in which the regroup count had already risen while the old list was still shown
        // proves that the grouping was prepared apart from what the user sees.
        for (const Seen &turn : std::as_const(turns)) {
            QVERIFY2(turn.list != QLatin1String("mixed"), "the board showed part of each list");
            tookTurns = tookTurns || (turn.regroups > regroupsBefore && turn.list == QLatin1String("a"));
        }
        // The notification that brought the list did not regroup it.
        QVERIFY(tookTurns);
        // One regroup serves the whole change, however many turns it took.
        QCOMPARE(panel->regroupCount(), regroupsBefore + 1);
        // Every section of both pages holds the new list.
        int listed = 0;
        // Each page lists every task once, so the sum over both pages is 2 * 2900 = 5800. A lost
        // or doubled task would change it.
        for (int tab = 0; tab < 2; ++tab)
            for (TaskBoardSection *section : panel->visibleSections(tab))
                listed += section->taskCount();
        QCOMPARE(listed, 2 * 2900);
    }

    // A long new list's cards in view (the start's list, an analysis's) come
    // over several turns, not in the one the page takes the list in; a
    // switch to the other page while they come shows that page's cards at
    // once, and leaves none waiting on the page left.
    void aNewListsCardsComeInTurns_data()
    {
        // The first flag chooses between the list a new board starts with and one that replaces
        // it; the second asks for the other page while cards are still coming.
        QTest::addColumn<bool>("analysis");
        QTest::addColumn<bool>("switchTab");
        QTest::newRow("start") << false << false;
        QTest::newRow("analysis") << true << false;
        QTest::newRow("analysis, tab switched") << true << true;
    }

    void aNewListsCardsComeInTurns()
    {
        QFETCH(bool, analysis);
        QFETCH(bool, switchTab);
        // The smallest time slice is used up almost at once, so the cards have to spread over
        // turns on a fast machine too. The value is static and shared by all sections, so the
        // guard puts the old one back for the tests that follow.
        const int slice = std::exchange(TaskBoardSection::cardsSliceUs, 1);
        const auto restore = qScopeGuard([=] { TaskBoardSection::cardsSliceUs = slice; });
        const auto list = [](const QString &prefix, int n) {
            QList<TaskItem> tasks;
            for (int i = 0; i < n; ++i)
                tasks << T::task(prefix + QString::number(i), QStringLiteral("errand %1").arg(i), TaskPriority::today);
            return tasks;
        };
        // Only cards of the list under test are counted. For the analysis rows that is "b", so
        // cards left over from the starting list do not count as progress.
        const QString prefix = analysis ? QStringLiteral("b") : QStringLiteral("a");
        // The new list's cards shown, read without asking the sections.
        const auto shown = [&prefix](const QWidget &panel) {
            int n = 0;
            for (TaskCard *card : panel.findChildren<TaskCard *>())
                n += card->isVisible() && card->task().id.startsWith(prefix);
            return n;
        };
        // True while any section of either page still owes cards.
        const auto waiting = [](const QWidget &panel) {
            const auto sections = panel.findChildren<TaskBoardSection *>();
            return std::any_of(sections.cbegin(), sections.cend(), [](auto *s) { return s->cardsWaiting(); });
        };
        BoardFixture f;
        f.setTasks(list(QStringLiteral("a"), 3000));
        // Declared before the watcher is connected, as the watcher has to be in place when the
        // panel is made; until then the null check in the lambda keeps it quiet.
        std::unique_ptr<AiPanel> panel;
        QList<int> madeAtTurn;
        bool switched = false;
        bool waitingAfterSwitch = true;
        int shownAfterSwitch = 0;
        // In the analysis rows counting starts only after the first list has settled, so its turns
        // are not mixed with those of the new list.
        bool counting = !analysis;
        auto watching = std::make_unique<QObject>();
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, watching.get(), [&] {
            if (!panel || !counting)
                return;
            madeAtTurn << shown(*panel);
            // The other page asked for while the cards come.
            if (switchTab && !switched && waiting(*panel)) {
                // The flag is set first so that the switch happens once. Both readings follow
                // within the same call, with no event loop turn between, so they show what
                // setTabIndex() did by itself.
                switched = true;
                panel->setTabIndex(1);
                waitingAfterSwitch = waiting(*panel);
                shownAfterSwitch = shown(*panel);
            }
        });
        panel = show(f);
        if (analysis) {
            QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
            // The board has to be at rest first: cards of the starting list still on their way
            // would blur the turns measured next.
            QTRY_VERIFY(panel->isUpToDate() && !waiting(*panel));
            counting = true;
            f.setTasks(list(prefix, 2900));
        }
        if (switchTab) {
            watching.reset();
            QVERIFY(switched);
            QVERIFY(!waitingAfterSwitch);
            QVERIFY(shownAfterSwitch > 4);
            return;
        }
        // More than four cards make sure the view needed a real number of them, so that spreading
        // them over turns means something.
        QTRY_VERIFY(panel->isUpToDate() && shown(*panel) > 4 && !waiting(*panel));
        watching.reset();
        const int all = shown(*panel);
        int before = 0;
        // Looks at the growth between two wake-ups. If 12 cards were shown in the end, a step from
        // 0 to 12 would fail, while steps such as 0, 1, 2 pass.
        for (int made : std::as_const(madeAtTurn)) {
            QVERIFY2(made - before < all, qPrintable(QStringLiteral("%1 of %2 cards in one turn").arg(made - before).arg(all)));
            before = made;
        }
    }

    void insight_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("urgent");

        // Two days left appear as D-2 in the text. The rows that follow reuse this task and the
        // undated one, so a change here changes several expected texts.
        TaskItem report = T::task("1", "Report", TaskPriority::urgent);
        report.dDay = 2;
        const TaskItem plainUrgent = T::task("1", "Report", TaskPriority::urgent);
        QList<TaskItem> threeUrgent{report, T::task("2", "b", TaskPriority::urgent), T::task("3", "c", TaskPriority::urgent)};
        QTest::newRow("urgent en") << false << threeUrgent
                                   << QStringLiteral("3 urgent — \"Report\" D-2  ·  3 remaining, 0 done. Focus on urgent items first.")
                                   << true;
        // Without a day count its place in the sentence stays empty, which is why three spaces
        // stand between the quoted title and the dot.
        QTest::newRow("urgent without d-day")
            << false << QList<TaskItem>{plainUrgent}
            << QStringLiteral("1 urgent — \"Report\"   ·  1 remaining, 0 done. Focus on urgent items first.") << true;
        QTest::newRow("urgent ko") << true << threeUrgent
                                   << QStringLiteral("3개 긴급 — \"Report\" D-2  ·  총 3개 남음, 0개 완료. 긴급 항목부터 처리하세요.")
                                   << true;
        TaskItem due = T::task("4", "Tax", TaskPriority::deadline);
        // Zero days left is written D-DAY instead of D-0.
        due.dDay = 0;
        // The first deadline is quoted and both are counted. The line is not marked urgent, as
        // only urgent tasks do that in these rows.
        QTest::newRow("deadline en") << false << QList<TaskItem>{due, T::task("5", "x", TaskPriority::deadline)}
                                     << QStringLiteral("Deadline approaching: \"Tax\" D-DAY  ·  No urgents, but 2 deadlines approaching.")
                                     << false;
        QTest::newRow("deadline ko") << true << QList<TaskItem>{due}
                                     << QStringLiteral("마감 임박: \"Tax\" D-DAY  ·  급한 건 없지만 1개 마감이 다가옵니다.") << false;
        TaskItem doneToday = T::task("6", "gym", TaskPriority::today);
        doneToday.isCompleted = true;
        // One of the two tasks is done, so the text counts one for today and one completed.
        QTest::newRow("today en") << false << QList<TaskItem>{T::task("7", "walk", TaskPriority::today), doneToday}
                                  << QStringLiteral("You have 1 tasks for today.  ·  Good progress! 1 completed so far.")
                                  << false;
        QTest::newRow("today ko") << true << QList<TaskItem>{T::task("7", "walk", TaskPriority::today)}
                                  << QStringLiteral("오늘 할 일 1개가 있어요.  ·  잘 진행되고 있어요! 0개 완료됨.") << false;
        const QList<TaskItem> someday{T::task("8", "a", TaskPriority::someday), T::task("9", "b", TaskPriority::someday)};
        QTest::newRow("calm en") << false << someday << QStringLiteral("No urgent items.  ·  Managing 2 items, 0 completed.")
                                 << false;
        QTest::newRow("calm ko") << true << someday << QStringLiteral("긴급한 일정 없음.  ·  2개 항목 관리 중, 0개 완료.")
                                 << false;
        TaskItem doneUrgent = plainUrgent;
        doneUrgent.isCompleted = true;
        // A finished urgent task no longer makes the line urgent. It still counts as completed:
        // one item managed, one done.
        QTest::newRow("completed urgent is not urgent")
            << false << QList<TaskItem>{doneUrgent, T::task("2", "b", TaskPriority::someday)}
            << QStringLiteral("No urgent items.  ·  Managing 1 items, 1 completed.") << false;
        // The first open task of its kind is quoted, past completed ones.
        QTest::newRow("first open urgent after a completed one")
            << false << QList<TaskItem>{doneUrgent, T::task("2", "b", TaskPriority::urgent), due}
            << QStringLiteral("1 urgent — \"b\"   ·  2 remaining, 1 done. Focus on urgent items first.") << true;
    }

    void insight()
    {
        QFETCH(bool, korean);
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(QString, text);
        QFETCH(bool, urgent);
        // The sentence is computed from a task list and a language alone, so no panel or fixture
        // is needed here.
        const auto line = AiPanel::insight(tasks, S{korean ? AppLocale::ko : AppLocale::en});
        QVERIFY(line);
        QCOMPARE(line->text, text);
        QCOMPARE(line->urgent, urgent);
        // An empty list gives no line at all, not an empty text.
        QVERIFY(!AiPanel::insight({}, S{}));
    }

    // Ticking a task offers the way back for a while and counts it as done;
    // the undo puts the line back where it stood.
    void completionOffersUndoAndCounts()
    {
        BoardFixture f;
        // Ten minutes in place of the normal time, so the offer cannot run out while the test is
        // still looking at it.
        f.memo().timings().undoCompletionMs = 600'000;
        f.setTasks({T::task("a", "one", TaskPriority::someday), T::task("b", "two", TaskPriority::someday),
                    T::task("c", "three", TaskPriority::someday)});
        auto panel = show(f);
        QVERIFY(!panel->undoNotice()->isVisible());
        // Completing the task takes its line out of the memo at once; the notice and the counts
        // may follow a little later and are waited for.
        f.memo().toggleTaskCompletion(QStringLiteral("b"));
        QCOMPARE(f.memo().memoText(), QStringLiteral("one\nthree"));
        QTRY_VERIFY(panel->undoNotice()->isVisible());
        QCOMPARE(panel->undoNotice()->text(), QStringLiteral("Completed \"two\""));
        // Looks the label up and reads it anew on each call, since the waiting checks below call
        // it until the text fits.
        const auto insightText = [&panel] { return panel->findChild<ElidedLabel *>(QStringLiteral("insightLine"))->text(); };
        QTRY_VERIFY2(insightText().endsWith(QStringLiteral("Managing 2 items, 1 completed.")), qPrintable(insightText()));
        QTest::mouseClick(panel->undoNotice()->undoButton(), Qt::LeftButton);
        // The line returns between its old neighbours and not at the end, so its position was
        // remembered.
        QCOMPARE(f.memo().memoText(), QStringLiteral("one\ntwo\nthree"));
        QTRY_VERIFY(!panel->undoNotice()->isVisible());
        QTRY_VERIFY2(insightText().endsWith(QStringLiteral("Managing 3 items, 0 completed.")), qPrintable(insightText()));
    }

    void headerTapSetsAndClearsTheHighlight()
    {
        BoardFixture f;
        f.setTasks({T::task("a", "one", TaskPriority::urgent), T::task("b", "two", TaskPriority::today)});
        auto panel = show(f);
        auto sections = panel->visibleSections(0);
        QTest::mouseClick(sections[0]->header(), Qt::LeftButton);
        // The keyword is the label as shown, in the language of the moment. That matters after the
        // language switch at the end of this test.
        QCOMPARE(f.p().home().highlightKeyword(), std::optional<QString>(QStringLiteral("Urgent")));
        QVERIFY(sections[0]->isHighlighted());
        // A second tap on the same header takes the highlight away again.
        QTest::mouseClick(sections[0]->header(), Qt::LeftButton);
        QCOMPARE(f.p().home().highlightKeyword(), std::nullopt);
        QVERIFY(!sections[0]->isHighlighted());
        QTest::mouseClick(sections[0]->header(), Qt::LeftButton);
        // There is one keyword for the whole board, so choosing a second header releases the
        // first.
        QTest::mouseClick(sections[1]->header(), Qt::LeftButton);
        QCOMPARE(f.p().home().highlightKeyword(), std::optional<QString>(QStringLiteral("Today")));
        QVERIFY(!sections[0]->isHighlighted());
        QVERIFY(sections[1]->isHighlighted());
        // After a language switch the keyword stays, no header is marked.
        f.p().setLocale(AppLocale::ko);
        // The keyword is still "Today" while the headers now carry Korean labels, so it matches
        // none of them.
        for (auto *s : panel->visibleSections(0))
            QVERIFY(!s->isHighlighted());
    }

    void cardsAreKeptWhileTheirTasksStay()
    {
        BoardFixture f;
        f.setTasks({T::task("a", "one", TaskPriority::urgent), T::task("b", "two", TaskPriority::urgent)});
        auto panel = show(f);
        // Kept as pointers: after a notification without changes the very same widgets have to be
        // there, not equal ones.
        const auto before = panel->visibleSections(0)[0]->cards();
        f.p().notifyListeners();
        QCOMPARE(panel->visibleSections(0)[0]->cards(), before);
        // The entrance of the old cards must be over first; otherwise a card still entering below
        // could be an old one that was never finished.
        QTRY_VERIFY(before[0]->isEntranceDone() && before[1]->isEntranceDone());
        // New ids make new cards: whatever widget shows them, each enters
        // again from fully transparent.
        f.setTasks({T::task("a2", "one", TaskPriority::urgent), T::task("b2", "two", TaskPriority::urgent)});
        // Read anew, because the pointers held in the earlier list may by now show other tasks.
        const auto after = panel->visibleSections(0)[0]->cards();
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0]->task().id, QStringLiteral("a2"));
        QCOMPARE(after[1]->task().id, QStringLiteral("b2"));
        QVERIFY(!after[0]->isEntranceDone());
        QVERIFY(!after[1]->isEntranceDone());
        // The second card is checked for its opacity as well, so a flag that merely says the
        // entrance is pending would not be enough.
        QVERIFY(after[1]->effectOpacity() < 1.0);
    }

    void enrichingMarkShowsOnItsCard_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    // The enrichment keeps its marks beside the task list: the card of a
    // marked task shows the mark (and is laid out with it) from the next
    // notification on, and loses it when the mark goes, with the same list.
    void enrichingMarkShowsOnItsCard()
    {
        QFETCH(bool, grid);
        BoardFixture f;
        f.setTasks({T::task("a", "apply for the grant", TaskPriority::urgent), T::task("b", "two", TaskPriority::urgent)});
        auto panel = show(f);
        panel->setGrid(grid);
        QTRY_COMPARE(panel->visibleSections(0)[0]->cards().size(), 2);
        // This copy shares its data with the controller's list. The check at the end that they
        // still share it proves the list was neither replaced nor written to.
        const QList<TaskItem> listed = f.p().memo().rawTasks();
        // Looks the card up by id each time, as a card widget may be exchanged between two looks;
        // null means the task has no card.
        const auto cardOf = [&](const QString &id) -> TaskCard * {
            for (TaskCard *card : panel->visibleSections(0)[0]->cards())
                if (card->task().id == id)
                    return card;
            return nullptr;
        };
        // A compact card shows no chips; it is handed the mark all the same.
        const auto badgeShown = [&](const QString &id) {
            TaskCard *card = cardOf(id);
            if (!card)
                return false;
            const QWidget *badge = card->findChild<QWidget *>(QStringLiteral("enrichingBadge"));
            // In the list the badge has to exist and be visible within its card; in the grid there
            // must be no badge, and the mark is read from the card's task.
            return grid ? !badge && card->task().isEnriching : badge && badge->isVisibleTo(card);
        };
        const auto laidOutWithItsMarks = [&](const QString &id) {
            TaskCard *card = cardOf(id);
            // A card with a badge may need more height, so its real height is compared with the
            // one computed for the same task and width. The grid is left out, as a row there is as
            // high as its taller card.
            return card && (grid || card->height() == card->heightFor(card->task(), card->width()));
        };
        QVERIFY(!badgeShown(QStringLiteral("a")));
        const int regroups = panel->regroupCount();

        // The mark is set beside the list and followed by a notification; that notification is
        // what has to bring it to the card.
        f.p().enrichment().setEnriching({QStringLiteral("a")}, true);
        f.p().notifyListeners();
        QVERIFY(badgeShown(QStringLiteral("a")));
        QVERIFY(laidOutWithItsMarks(QStringLiteral("a")));
        QVERIFY(!badgeShown(QStringLiteral("b")));

        f.p().enrichment().setEnriching({QStringLiteral("a")}, false);
        f.p().notifyListeners();
        QVERIFY(!badgeShown(QStringLiteral("a")));
        QVERIFY(!cardOf(QStringLiteral("a"))->task().isEnriching);
        QVERIFY(laidOutWithItsMarks(QStringLiteral("a")));
        // The marks moved the cards, not the list: nothing was regrouped.
        QVERIFY(f.p().memo().rawTasks().isSharedWith(listed));
        // Marks come and go during background work, so regrouping the board for each would be
        // wasted effort.
        QCOMPARE(panel->regroupCount(), regroups);
    }

    // The board's clock of a task runs while the task stays listed, whatever
    // else comes or goes; a task that left starts again when it comes back.
    void aListedTaskKeepsItsEntrance()
    {
        BoardFixture f;
        // The same three task values are used in every list below, so an id that returns stands
        // for the same content.
        const auto a = T::task("a", "one", TaskPriority::urgent);
        const auto b = T::task("b", "two", TaskPriority::urgent);
        const auto c = T::task("c", "three", TaskPriority::urgent);
        f.setTasks({a, b});
        auto panel = show(f);
        // Null for a task that is not listed, which the checks for removed tasks rely on.
        const auto cardOf = [&](const QString &id) -> TaskCard * {
            for (TaskCard *card : panel->visibleSections(0)[0]->cards())
                if (card->task().id == id)
                    return card;
            return nullptr;
        };
        QTRY_VERIFY(cardOf("a")->isEntranceDone() && cardOf("b")->isEntranceDone());

        // The new task is put between the two old ones: "b" moves from place 1 to place 2 and must
        // not enter again because of that.
        f.setTasks({a, c, b});
        QVERIFY(cardOf("a")->isEntranceDone());
        QVERIFY(cardOf("b")->isEntranceDone());
        QVERIFY(!cardOf("c")->isEntranceDone());

        // "b" leaves for one list only. That is enough to forget its clock, so it enters again
        // when it returns.
        f.setTasks({a, c});
        QCOMPARE(cardOf("b"), nullptr);
        f.setTasks({a, b, c});
        QVERIFY(cardOf("a")->isEntranceDone());
        QVERIFY(!cardOf("b")->isEntranceDone());

        // Most of the board replaced at once: the task that stays keeps its clock.
        QTRY_VERIFY(cardOf("b")->isEntranceDone() && cardOf("c")->isEntranceDone());
        const auto d = T::task("d", "four", TaskPriority::urgent);
        const auto e = T::task("e", "five", TaskPriority::urgent);
        // Two of the three tasks are new and "a" has moved, so the clock has to follow the id and
        // not the place.
        f.setTasks({d, a, e});
        QVERIFY(cardOf("a")->isEntranceDone());
        QVERIFY(!cardOf("d")->isEntranceDone());
        QVERIFY(!cardOf("e")->isEntranceDone());
        f.setTasks({d, a, e, b});
        QVERIFY(!cardOf("b")->isEntranceDone());

        // Moved about (the list reversed, one task gone): every task that
        // stays keeps its clock, and the one gone starts again later.
        QTRY_VERIFY(cardOf("b")->isEntranceDone() && cardOf("d")->isEntranceDone() && cardOf("e")->isEntranceDone());
        // From d, a, e, b the order is reversed to b, e, d and "a" is left out: every remaining
        // task changes its neighbours, and none may start again.
        f.setTasks({b, e, d});
        QVERIFY(cardOf("b")->isEntranceDone() && cardOf("e")->isEntranceDone() && cardOf("d")->isEntranceDone());
        QCOMPARE(cardOf("a"), nullptr);
        f.setTasks({b, a, e, d});
        QVERIFY(!cardOf("a")->isEntranceDone());
        QVERIFY(cardOf("b")->isEntranceDone() && cardOf("e")->isEntranceDone() && cardOf("d")->isEntranceDone());
    }

    // Makes n tasks whose ids are the prefix and their place, such as t0 to t39. They share one
    // priority and so one section, which lets checkCards() derive the expected id from a card's
    // index.
    static QList<TaskItem> many(int n, const QString &prefix = QStringLiteral("t"))
    {
        QList<TaskItem> tasks;
        for (int i = 0; i < n; ++i)
            tasks << T::task(prefix + QString::number(i), QStringLiteral("errand number %1").arg(i), TaskPriority::today);
        return tasks;
    }

    // A big paste puts the board's first sightings into a new table: a
    // task listed before it keeps its clock when it scrolls into view, one
    // the paste brought enters, and each sits where its row was measured.
    void aCardScrolledIntoViewAfterABigPasteKeepsItsClock()
    {
        BoardFixture f;
        // Forty cards are more than the panel can show at once, so the last one has to be scrolled
        // to.
        const QList<TaskItem> before = many(40);
        f.setTasks(before);
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        TaskBoardSection *section = panel->visibleSections(0)[0];
        QScrollBar *bar = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"))->verticalScrollBar();
        // Also null when the task is listed but out of view, since cards exist only near the
        // visible part.
        const auto cardOf = [&](const QString &id) -> TaskCard * {
            for (TaskCard *card : section->cards())
                if (card->task().id == id)
                    return card;
            return nullptr;
        };
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // The last task has to finish its entrance once, because that finished clock is what the
        // paste must not lose.
        QTRY_VERIFY(cardOf(QStringLiteral("t39")) && cardOf(QStringLiteral("t39"))->isEntranceDone());
        bar->setValue(0);
        QTRY_VERIFY(!section->cards().isEmpty() && section->cards().first()->index() == 0);
        // Its card is gone after scrolling back, so the clock can only have been kept by the board
        // and not by the widget.
        QCOMPARE(cardOf(QStringLiteral("t39")), nullptr);

        // 39 new tasks and then the old t39, so it stands at place 39 as before with nothing but
        // new ids above it.
        QList<TaskItem> after = many(39, QStringLiteral("n"));
        after << before.last();
        f.setTasks(after);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(cardOf(QStringLiteral("t39")));
        QVERIFY(cardOf(QStringLiteral("t39"))->isEntranceDone());
        QVERIFY(cardOf(QStringLiteral("n38")));
        // The neighbour n38 comes into view in the same moment but was never seen before, so it is
        // still entering.
        QVERIFY(!cardOf(QStringLiteral("n38"))->isEntranceDone());
        for (TaskCard *card : section->cards()) {
            // A card's geometry is relative to the widget holding the cells, while cardRect() is
            // relative to the section; adding the holder's position makes the two comparable.
            QCOMPARE(card->geometry().translated(card->parentWidget()->pos()), section->cardRect(card->index()));
            QCOMPARE(card->height(), card->heightForWidth(card->width()));
        }
    }

    // Each card shows the task of its place and sits where the section
    // lays that task out, one under the other without gaps or overlaps.
    static void checkCards(TaskBoardSection *section, const QString &prefix)
    {
        // Valid for a section in list mode whose task ids are the prefix followed by their place,
        // as many() makes them. A grid would break the check on neighbouring rows.
        const auto cards = section->cards();
        for (int i = 0; i < cards.size(); ++i) {
            TaskCard *card = cards[i];
            QVERIFY(card->isVisible());
            QCOMPARE(card->task().id, prefix + QString::number(card->index()));
            QCOMPARE(card->geometry().translated(card->parentWidget()->pos()), section->cardRect(card->index()));
            // Only cards with consecutive indexes are compared. QRect::bottom() is the last row
            // inside the rectangle, so the next card starts one pixel further: a card from 0 with
            // height 50 ends at 49 and its neighbour is at 50.
            if (i > 0 && cards[i - 1]->index() == card->index() - 1)
                QCOMPARE(card->y(), cards[i - 1]->geometry().bottom() + 1);
        }
    }

    void onlyTheCardsInViewExist()
    {
        BoardFixture f;
        f.setTasks(many(400));
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        TaskBoardSection *section = panel->visibleSections(0)[0];
        QCOMPARE(section->taskCount(), 400);
        QTRY_VERIFY(!section->cards().isEmpty());
        // 400 tasks but fewer than 40 cards: the number of widgets follows the height of the view
        // and not the length of the list.
        QVERIFY2(section->cards().size() < 40, qPrintable(QString::number(section->cards().size())));
        QCOMPARE(section->cards().first()->index(), 0);
        checkCards(section, QStringLiteral("t"));
        // All rows hold the same kind of short text, so the first row's height times 400 is the
        // room the rows need. The section reserves it although few cards exist, which keeps the
        // scroll bar true to the list.
        const int tallest = section->cardRect(0).height() * 400;
        QVERIFY(section->height() >= tallest);

        // Scrolled to the end: the last tasks have cards, the first none.
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_COMPARE(section->cards().last()->index(), 399);
        QVERIFY(section->cards().first()->index() > 300);
        QVERIFY(section->cards().size() < 40);
        checkCards(section, QStringLiteral("t"));

        // The other tab makes its own cards and the first gives its away.
        panel->setTabIndex(1);
        QTRY_VERIFY(!panel->visibleSections(1)[0]->cards().isEmpty());
        // Cards of the page left behind are given up at the switch, so the two pages together do
        // not hold twice the widgets.
        QVERIFY(section->cards().isEmpty());
        panel->setTabIndex(0);
        QTRY_VERIFY(!section->cards().isEmpty());

        // A cleared memo leaves no card.
        f.setTasks({});
        // Searches the whole panel, so a hidden card kept for later use would be found as well.
        QTRY_VERIFY(panel->findChildren<TaskCard *>().isEmpty());
    }

    // A long list that brings the page's scroll bar is laid out once, at
    // the width the page has with the bar: laid out without it, every row
    // was measured again the moment the bar came.
    void aListThatBringsTheScrollBarIsLaidOutOnce()
    {
        BoardFixture f;
        // Three short tasks fit without a scroll bar, which gives a starting state where the page
        // has its full width.
        f.setTasks(many(3));
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"));
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY(!panel->visibleSections(0).isEmpty() && !panel->visibleSections(0)[0]->cards().isEmpty());
        QVERIFY(!bar->isVisible());
        // A transient scroll bar lies over the content and takes no width, so the test would have
        // nothing to show with such a style.
        QVERIFY(!scroll->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar));
        const int wide = scroll->viewport()->width();
        TaskBoardSection *section = panel->visibleSections(0)[0];
        // The count is taken after the first list has settled, so only the layouts for the long
        // list are measured.
        const int layouts = section->layoutCount();

        f.setTasks(many(400));
        QTRY_VERIFY(section->taskCount() == 400 && bar->isVisible() && !section->cards().isEmpty());
        QTRY_VERIFY(scroll->viewport()->width() < wide);
        // Leaves time for a second layout to happen, so that the count below would catch it.
        QTest::qWait(50);
        // The layout count belongs to one section object, so the comparison means something only
        // if the same section took the new list.
        QCOMPARE(panel->visibleSections(0)[0], section);
        QCOMPARE(section->layoutCount() - layouts, 1);
        checkCards(section, QStringLiteral("t"));
        // Every card ends at the edge of the narrowed viewport, not under the bar.
        for (TaskCard *card : section->cards())
            QCOMPARE(card->width(), scroll->viewport()->width());
    }

    // Sections shown together each find their real place before making
    // cards: the ones a long first section pushes out of view make none,
    // not even in the pass that shows them.
    void sectionsBelowALongOneMakeNoCards()
    {
        BoardFixture f;
        // Three groups of 200 tasks. The urgent section stands first on the page although its
        // tasks come later in the list, so it pushes the other two far below the view.
        QList<TaskItem> tasks = many(200);
        for (int i = 0; i < 200; ++i) {
            tasks << T::task(QStringLiteral("u%1").arg(i), QStringLiteral("urgent errand %1").arg(i), TaskPriority::urgent);
            tasks << T::task(QStringLiteral("s%1").arg(i), QStringLiteral("someday errand %1").arg(i), TaskPriority::someday);
        }
        f.setTasks(tasks);
        auto panel = show(f);
        // Looked at straight after show(), with no event loop turn in between, so that cards made
        // in the first pass and dropped later would still be noticed.
        const auto sections = panel->visibleSections(0);
        QCOMPARE(sections.size(), 3);
        QVERIFY(!sections[0]->cards().isEmpty());
        QVERIFY2(sections[1]->cards().isEmpty(), qPrintable(QString::number(sections[1]->cards().size())));
        QVERIFY2(sections[2]->cards().isEmpty(), qPrintable(QString::number(sections[2]->cards().size())));
        checkCards(sections[0], QStringLiteral("u"));
    }

    // From the narrowest board the home layouts give up to a wide one, the
    // header stays on one line and no card or part of one reaches past the
    // page's visible width (under the scroll bar or out of the pane).
    void nothingIsCutAtTheRightEdge_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("grid");
        // Each width is tried in both modes, since two columns leave a card roughly half the room.
        for (int width : {240, 300, 420, 560}) {
            QTest::newRow(qPrintable(QStringLiteral("list %1").arg(width))) << width << false;
            QTest::newRow(qPrintable(QStringLiteral("grid %1").arg(width))) << width << true;
        }
    }

    void nothingIsCutAtTheRightEdge()
    {
        QFETCH(int, width);
        QFETCH(bool, grid);
        BoardFixture f;
        // Korean here, with long task texts, so the texts press against the right edge.
        f.p().setLocale(AppLocale::ko);
        QList<TaskItem> tasks;
        for (int i = 0; i < 12; ++i) {
            TaskItem t = T::task(QString::number(i), QStringLiteral("금요일까지 투자 제안서 초안 작성하기 %1").arg(i),
                                 TaskPriority(i % 3), TaskCategory::startup);
            // Runs from -2 to 9, so overdue tasks, one due today and later ones all appear.
            t.dDay = i - 2;
            // Every second task carries an alarm, a question, extra information and a picture
            // together, which gives its card the most parts to fit side by side.
            if (i % 2) {
                t.alarmDateTime = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
                t.needsClarification = true;
                t.enrichedInfo = QStringLiteral("more");
                t.imagePath = QStringLiteral("/tmp/a.png");
            }
            tasks << t;
        }
        f.setTasks(tasks);
        // Placed by a parent as the home layouts place it: the pane is this
        // wide whatever the board would like.
        QWidget host;
        host.resize(width + 40, 700);
        auto *panel = new AiPanel(f.p(), &host);
        panel->setGeometry(0, 0, width, 700);
        panel->setGrid(grid);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Confirms that no minimum size of the panel overrode the width of this row; the later
        // checks depend on it.
        QCOMPARE(panel->width(), width);
        QTRY_VERIFY(!panel->visibleSections(0).isEmpty() && !panel->visibleSections(0)[0]->cards().isEmpty());

        // The header's controls side by side, none cut by the one it sits in.
        QWidget *header = panel->header();
        // Each visible child is compared with those before it, so every pair is checked once.
        QList<QRect> taken;
        for (QWidget *child : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible())
                continue;
            for (const QRect &other : std::as_const(taken))
                QVERIFY2(!child->geometry().intersects(other), qPrintable(child->objectName()));
            taken << child->geometry();
        }
        // Goes through all levels, not just the direct children: a part may fit its header and
        // still be cut by the box it sits in.
        for (QWidget *part : header->findChildren<QWidget *>()) {
            if (part->isVisible())
                QVERIFY2(part->parentWidget()->rect().contains(part->geometry()), qPrintable(part->objectName()));
        }

        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"));
        QWidget *viewport = scroll->viewport();
        for (TaskBoardSection *section : panel->visibleSections(0)) {
            for (TaskCard *card : section->cards()) {
                // Mapped to the viewport, because the card sits several widgets deep and its own
                // position says nothing about the visible edge.
                const QRect inViewport(card->mapTo(viewport, QPoint(0, 0)), card->size());
                QVERIFY(inViewport.left() >= 0);
                // QRect::right() is the last column inside the rectangle, so a card filling a 240
                // pixel viewport has 239 there and passes.
                QVERIFY(inViewport.right() < viewport->width());
                for (QWidget *part : card->findChildren<QWidget *>()) {
                    if (!part->isVisibleTo(card))
                        continue;
                    // Mapped to the card in the same way, as the parts of a card can be nested.
                    const QRect r(part->mapTo(card, QPoint(0, 0)), part->size());
                    QVERIFY2(r.right() < card->width(),
                             qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(part->metaObject()->className()),
                                                                    part->objectName())));
                }
            }
        }
    }

    // The title, the view toggle's labels and the list / grid label show
    // whole at every width the board can have; only a pane too narrow for
    // them on a row of their own cuts them.
    void headerTextsShowWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("cycles");
        // The steps lie closer together at the narrow end, where the header has to decide what
        // still fits on a row.
        for (int width : {260, 300, 340, 380, 420, 520, 700}) {
            QTest::newRow(qPrintable(QStringLiteral("en %1").arg(width))) << width << false << false;
            QTest::newRow(qPrintable(QStringLiteral("ko %1").arg(width))) << width << true << false;
        }
        // The cycle view has no list / grid button: more room, but the
        // title still needs its icon's.
        for (int width : {255, 260, 265, 280})
            QTest::newRow(qPrintable(QStringLiteral("en %1 cycles").arg(width))) << width << false << true;
    }
    void headerTextsShowWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, korean);
        QFETCH(bool, cycles);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        f.setTasks({T::task(QStringLiteral("1"), QStringLiteral("Report"), TaskPriority::today)});
        f.p().home()._setNewCycleResults(2); // the red dot takes room in the cycle segment
        // Set before the panel is built, so it opens directly in the view this row is about.
        f.p().home().setCycleView(cycles);
        QWidget host;
        host.resize(width + 40, 700);
        auto *panel = new AiPanel(f.p(), &host);
        panel->setGeometry(0, 0, width, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(cycles ? panel->isCycleViewShown() : panel->isListGridButtonShown());

        auto *title = panel->header()->findChild<ElidedLabel *>(QStringLiteral("boardTitle"));
        // Asks the label how it would break its text at its present width: the whole title as a
        // single line means that nothing was cut.
        QTRY_COMPARE(title->linesFor(title->width()), QStringList{panel->titleText()});
        // Measured with the font the segments are expected to use, so a change of their text style
        // has to be repeated here.
        const QFont bold = TextStyle{11, QFont::Bold, 0, 0, {}}.font();
        const QFontMetrics fm(bold);
        const QString tasks = korean ? QStringLiteral("할일") : QStringLiteral("Tasks");
        const QString cycle = korean ? QStringLiteral("사이클") : QStringLiteral("Cycle");
        QVERIFY2(panel->tasksSegment()->width() >= fm.horizontalAdvance(tasks) + 8,
                 qPrintable(QString::number(panel->tasksSegment()->width())));
        // Label, dot (not while the cycle view is shown) and padding of the
        // cycle segment.
        QVERIFY2(panel->cycleSegment()->width() >= fm.horizontalAdvance(cycle) + (cycles ? 0 : 10) + 8,
                 qPrintable(QString::number(panel->cycleSegment()->width())));
        for (QWidget *part : panel->header()->findChildren<QWidget *>()) {
            if (part->isVisible())
                QVERIFY2(part->parentWidget()->rect().contains(part->geometry()), qPrintable(part->objectName()));
        }
        // ...and the header, with its icon counted, inside the panel.
        const QRect header(panel->header()->mapTo(panel, QPoint(0, 0)), panel->header()->size());
        QVERIFY2(panel->rect().contains(header), qPrintable(QStringLiteral("header %1 px wide in a %2 px board")
                                                                 .arg(header.right() + 1)
                                                                 .arg(panel->width())));
    }

    // In English the board shows no Hangul of its own; in Korean its texts
    // are the Korean ones.
    void boardSpeaksOneLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("en") << false;
        QTest::newRow("ko") << true;
    }
    void boardSpeaksOneLanguage()
    {
        QFETCH(bool, korean);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // The task text is English and the picture and extra information bring their badges, so
        // any Hangul found in the English run comes from the board itself.
        TaskItem t = T::task(QStringLiteral("1"), QStringLiteral("Quarterly report"), TaskPriority::urgent, TaskCategory::general);
        t.imagePath = QStringLiteral("/tmp/none.png");
        t.enrichedInfo = QStringLiteral("more");
        f.setTasks({t});
        auto panel = show(f);
        QTRY_VERIFY(!panel->visibleSections(0).isEmpty() && !panel->visibleSections(0)[0]->cards().isEmpty());
        TaskCard *card = panel->visibleSections(0)[0]->cards().first();
        const auto chipText = [&](const char *name) {
            // A missing chip reads as an empty text: the cast of a null pointer gives null again,
            // and the comparison fails instead of the test crashing.
            auto *chip = dynamic_cast<Chip *>(card->findChild<QWidget *>(QLatin1String(name)));
            return chip ? chip->text() : QString();
        };
        if (korean) {
            QCOMPARE(chipText("categoryChip"), QStringLiteral("일반"));
            QCOMPARE(chipText("imageBadge"), QStringLiteral("사진"));
            QCOMPARE(chipText("enrichedBadge"), QStringLiteral("보강됨"));
            QCOMPARE(card->findChild<QWidget *>(QStringLiteral("enrichButton"))->toolTip(), QStringLiteral("정보보강(자동)"));
            QVERIFY(panel->insightText().startsWith(QStringLiteral("1개 긴급 — ")));
            return;
        }
        QCOMPARE(chipText("categoryChip"), QStringLiteral("General"));
        QCOMPARE(chipText("imageBadge"), QStringLiteral("Photo"));
        const auto hangul = [](const QString &text) {
            // The range of the composed Hangul syllables, U+AC00 to U+D7A3, which is how the
            // board's Korean texts are written.
            return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
        };
        QStringList texts{panel->titleText(), panel->insightText(), panel->dragHintText()};
        texts << panel->tabLabels();
        // Visits every visible widget and takes tooltips too, so a text added to the board later
        // is covered without changing this test.
        for (QWidget *w : panel->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            texts << w->toolTip();
            if (auto *l = qobject_cast<QLabel *>(w))
                texts << l->text();
            if (auto *c = dynamic_cast<Chip *>(w))
                texts << c->text();
        }
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!hangul(text), qPrintable(text));
    }

    void aNewTaskOutOfViewDoesNotFlashLater_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("the same tasks and one more") << 300 << QStringLiteral("t");
        // As an analysis of a long page gives them: every task with a new id,
        // the new list taken in turns.
        QTest::newRow("a long list with new ids") << 2500 << QStringLiteral("n");
    }

    void aNewTaskOutOfViewDoesNotFlashLater()
    {
        QFETCH(int, count);
        QFETCH(QString, prefix);
        BoardFixture f;
        f.setTasks(many(count));
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Both pages stand, and take the next list as they are.
        QVERIFY(!panel->visibleSections(1).isEmpty());
        // With prefix "t" the ids are those already listed and only the last task is new; with "n"
        // the whole list is new to the board.
        QList<TaskItem> more = many(count, prefix);
        // The id continues the numbering, so the last task also passes checkCards() at the end.
        const QString id = prefix + QString::number(count);
        // The blanks around the text are deliberate: the pending flash is looked up below by the
        // text without them.
        more << T::task(id, QStringLiteral("  brand new errand "), TaskPriority::today);
        f.setTasks(more);
        QVERIFY(f.p().memo().isTaskFlashPending(QStringLiteral("brand new errand")));
        TaskBoardSection *section = panel->visibleSections(0)[0];
        // The task has to be out of view at this point, or its flash would play in the normal way
        // and prove nothing.
        for (TaskCard *card : section->cards())
            QVERIFY(card->task().id != id);
        // Its flash time passes while it is out of view, as if it had played.
        QTRY_VERIFY_WITH_TIMEOUT(!f.p().memo().isTaskFlashPending(QStringLiteral("brand new errand")),
                                 FlashHighlight::kDurationMs + 3000);
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("priorityPage"));
        // Scrolling to the end needs the final length of the page, so the rows have to be settled
        // first.
        QTRY_VERIFY(section->rowsSettled());
        // Delivers the layout requests still queued, so the scroll bar's maximum belongs to the
        // new list when it is read in the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_COMPARE(section->cards().last()->task().id, id);
        // Gives a flash that starts late the time to do so before the check.
        QTest::qWait(50);
        QVERIFY(!section->cards().last()->flash()->isFlashing());
        checkCards(section, prefix);
    }

    void completingACardCompletesTheTask()
    {
        BoardFixture f;
        f.setTasks({T::task("a", "buy milk", TaskPriority::today), T::task("b", "pay rent", TaskPriority::today)});
        auto panel = show(f);
        TaskCard *card = panel->visibleSections(0)[0]->cards()[0];
        QCOMPARE(card->task().id, QStringLiteral("a"));
        // Taps the box directly, so the path from the card through the panel to the memo is tested
        // without depending on where the box is drawn.
        card->findChild<TapBox *>(QStringLiteral("checkbox"))->tap();
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("pay rent"));
        QCOMPARE(f.p().memo().tasks().size(), 1);
        QTRY_COMPARE(panel->visibleSections(0)[0]->cards().size(), 1);
        // The counters cover open tasks only, so one of the two remains under today and in the
        // total.
        QCOMPARE(stats(*panel), (QStringList{"0", "1", "1", "0"}));
    }

    void gridModeUsesTwoColumns()
    {
        BoardFixture f;
        f.setTasks({T::task("a", "one", TaskPriority::urgent), T::task("b", "two", TaskPriority::urgent),
                    T::task("c", "three", TaskPriority::urgent)});
        auto panel = show(f);
        // The mode is changed through the button and not by setGrid(), so the button's own
        // connection is tested too.
        QTest::mouseClick(panel->listGridButton(), Qt::LeftButton);
        QVERIFY(panel->isGrid());
        auto *section = panel->visibleSections(0)[0];
        QVERIFY(section->isGrid());
        const auto cards = section->cards();
        QCOMPARE(cards.size(), 3);
        QWidget *cells = cards[0]->parentWidget();
        // Waits for a real layout: before it the holder of the cards may still have a small
        // default width.
        QTRY_VERIFY(cells->width() > 300);
        const int available = cells->width();
        // Two columns with a gap of 6. With 520 pixels available each card gets (520 - 6) / 2 =
        // 257, and the second starts at 257 + 6 = 263.
        QTRY_COMPARE(cards[0]->width(), (available - 6) / 2);
        QCOMPARE(cards[1]->x(), cards[0]->width() + 6);
        // The third card opens a second row, again 6 pixels below the first, and keeps the column
        // width although it stands alone.
        QCOMPARE(cards[2]->y(), cards[0]->y() + cards[0]->height() + 6);
        QCOMPARE(cards[2]->width(), cards[0]->width());
        QVERIFY(cards[0]->isCompact());
        // The mode is the board's own and the same on both tabs.
        panel->setTabIndex(1);
        QVERIFY(panel->visibleSections(1)[0]->isGrid());
    }

    void cycleSwitchAndBubble()
    {
        BoardFixture f;
        auto panel = show(f);
        HomeController &home = f.p().home();
        // Zero results must leave both the bubble and the dot away, which is the starting point
        // for the steps below.
        home._setNewCycleResults(0);
        QVERIFY(!panel->isCycleBubbleShown());
        QVERIFY(!panel->isCycleDotShown());
        home._setNewCycleResults(2);
        QVERIFY(panel->isCycleBubbleShown());
        QVERIFY(panel->isCycleDotShown());
        QCOMPARE(panel->cycleBubble()->text(), QStringLiteral("2 Cycle(s) completed!"));
        f.p().setLocale(AppLocale::ko);
        // A standing bubble changes its language too; it is not made again for that.
        QCOMPARE(panel->cycleBubble()->text(), QStringLiteral("자는 동안 2개 사이클 완료!"));
        // Clicked near its corner, at 20, 20. Opening the cycle view counts as having seen the
        // results, so the bubble, the dot and the stored count all go.
        QTest::mouseClick(panel->cycleBubble(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(panel->isCycleViewShown());
        QVERIFY(!panel->isCycleBubbleShown());
        QVERIFY(!panel->isCycleDotShown());
        QCOMPARE(home.cycleBubbleCount(), 0);
        // Results while the cycle view is open show only the dot, on return.
        home._setNewCycleResults(1);
        QVERIFY(!panel->isCycleBubbleShown());
        // The dot was held back while the results were in view and appears on the way back,
        // without the bubble.
        QTest::mouseClick(panel->tasksSegment(), Qt::LeftButton);
        QVERIFY(!panel->isCycleViewShown());
        QVERIFY(panel->isCycleDotShown());
        QVERIFY(!panel->isCycleBubbleShown());
    }

    // Notifications come many times a second: the view switch, the tabs and
    // the section headers repaint only when what they show changed.
    void headerPartsRepaintOnlyForWhatTheyShow_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("segments");
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<bool>("headers"); // the first section's header
        // The flags name which of the three parts may repaint. A moved task changes the count in a
        // header but neither the tabs nor the view switch.
        QTest::newRow("nothing") << QStringLiteral("nothing") << false << false << false;
        QTest::newRow("a task moves") << QStringLiteral("task") << false << false << true;
        QTest::newRow("cycle results") << QStringLiteral("cycle") << true << false << false;
        QTest::newRow("language") << QStringLiteral("locale") << true << true << true;
    }

    void headerPartsRepaintOnlyForWhatTheyShow()
    {
        QFETCH(QString, input);
        QFETCH(bool, segments);
        QFETCH(bool, tabs);
        QFETCH(bool, headers);
        BoardFixture f;
        f.setTasks({T::task("a", "report", TaskPriority::urgent), T::task("b", "call the bank", TaskPriority::today),
                    T::task("c", "read a book", TaskPriority::someday)});
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        TapBox *tab = panel->findChild<TapBox *>(QStringLiteral("priorityTab"));
        QVERIFY(tab);
        QWidget *header = panel->visibleSections(0).value(0)->header();
        PaintCount count;
        // Watched one by one, as a repaint of the whole panel would not tell which part asked for
        // it.
        for (QWidget *w : {static_cast<QWidget *>(panel->tasksSegment()), static_cast<QWidget *>(panel->cycleSegment()),
                           static_cast<QWidget *>(tab), header})
            count.watch(w);
        // One notification and a flush use up the paints still due from building the panel; only
        // what is counted after the clearing belongs to the change.
        f.p().notifyListeners();
        PaintCount::flush();
        count.painted.clear();

        if (input == QLatin1String("task")) {
            MemoController::TaskEdit edit;
            edit.priority = TaskPriority::urgent;
            f.p().memo().updateTask(QStringLiteral("c"), edit);
        } else if (input == QLatin1String("cycle")) {
            f.p().home()._setNewCycleResults(2);
        } else if (input == QLatin1String("locale")) {
            f.p().setLocale(AppLocale::ko);
        }
        // Three more notifications follow in every row, so for "nothing" they are the whole input
        // and must not cause a single paint.
        for (int i = 0; i < 3; ++i)
            f.p().notifyListeners();
        PaintCount::flush();

        // Taken together: new results concern only the cycle segment, a language switch both of
        // them.
        QCOMPARE(count.of(panel->tasksSegment()) > 0 || count.of(panel->cycleSegment()) > 0, segments);
        QCOMPARE(count.of(tab) > 0, tabs);
        QCOMPARE(count.of(header) > 0, headers);
        // Makes sure the input had its effect: "c" joined "a" in the urgent section. Without this
        // a missing repaint could be blamed on a change that never happened.
        if (input == QLatin1String("task"))
            QCOMPARE(panel->visibleSections(0).value(0)->taskCount(), 2);
        if (input == QLatin1String("cycle"))
            QVERIFY(panel->isCycleDotShown());
    }

    // Notifications come many times a second; the board regroups only when
    // something it shows changed, and never shows a stale board.
    void regroupsOnlyWhenWhatItShowsChanged_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("regroups");
        // The cycle view row expects no regroup, as the lists behind it stay as they are and only
        // the header follows.
        QTest::newRow("nothing") << QStringLiteral("nothing") << false;
        QTest::newRow("a task") << QStringLiteral("task") << true;
        QTest::newRow("language") << QStringLiteral("locale") << true;
        QTest::newRow("theme") << QStringLiteral("theme") << true;
        QTest::newRow("grid") << QStringLiteral("grid") << true;
        QTest::newRow("highlight") << QStringLiteral("keyword") << true;
        QTest::newRow("cycle view") << QStringLiteral("cycle") << false;
    }

    void regroupsOnlyWhenWhatItShowsChanged()
    {
        QFETCH(QString, input);
        QFETCH(bool, regroups);
        BoardFixture f;
        f.setTasks({T::task("a", "report", TaskPriority::urgent, TaskCategory::personal),
                    T::task("b", "call the bank", TaskPriority::today, TaskCategory::personal),
                    T::task("c", "read a book", TaskPriority::someday, TaskCategory::classwork)});
        auto panel = show(f);
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // The theme is static state shared by all tests, so it is noted here and put back however
        // this one ends.
        const bool wasDark = AppTheme::isDark;
        const auto restoreTheme = qScopeGuard([&] {
            if (AppTheme::isDark != wasDark)
                f.p().toggleDarkMode();
        });
        // Collects widgets and not ids, so that the row without a change can demand the same
        // objects.
        const auto cardsShown = [&] {
            QList<TaskCard *> out;
            for (int tab = 0; tab < 2; ++tab)
                for (TaskBoardSection *section : panel->visibleSections(tab))
                    out += section->cards();
            return out;
        };
        // The priority page shows its cards; the category page makes them when shown.
        const QList<TaskCard *> before = cardsShown();
        // Three and not six, because the page behind holds no cards while it is not shown.
        QCOMPARE(before.size(), 3);
        const int regroupsBefore = panel->regroupCount();

        if (input == QLatin1String("task")) {
            // Only the priority is set in the edit; the check on the sections below expects "c" to
            // move to the urgent ones.
            MemoController::TaskEdit edit;
            edit.priority = TaskPriority::urgent;
            f.p().memo().updateTask(QStringLiteral("c"), edit);
        } else if (input == QLatin1String("locale")) {
            f.p().setLocale(AppLocale::ko);
        } else if (input == QLatin1String("theme")) {
            f.p().toggleDarkMode();
        } else if (input == QLatin1String("grid")) {
            panel->setGrid(true);
        } else if (input == QLatin1String("keyword")) {
            f.p().home().setHighlightKeyword(QStringLiteral("Today"));
        } else if (input == QLatin1String("cycle")) {
            f.p().home().setCycleView(true);
        }
        // Notifications from elsewhere (typing, background work) on top.
        for (int i = 0; i < 3; ++i)
            f.p().notifyListeners();

        // Only asks whether there was any regroup. Each branch below then proves that the board
        // shows the new state, so skipping a needed regroup would not go unnoticed.
        QCOMPARE(panel->regroupCount() > regroupsBefore, regroups);
        const QList<TaskBoardSection *> priority = panel->visibleSections(0);
        if (input == QLatin1String("task")) {
            // "c" was the only task for someday, so that section disappears and the urgent one has
            // two.
            QCOMPARE(labels(priority), (QStringList{"Urgent", "Today"}));
            QCOMPARE(priority[0]->taskCount(), 2);
            QCOMPARE(stats(*panel).first(), QStringLiteral("2"));
        } else if (input == QLatin1String("locale")) {
            QCOMPARE(labels(priority), (QStringList{"긴급", "오늘 할 일", "언젠가"}));
            // The category page is asked as well: it lies behind and must not keep its old labels.
            QCOMPARE(labels(panel->visibleSections(1)), (QStringList{"개인", "수업 · 과제"}));
            QCOMPARE(panel->statCaption(AiPanel::urgentStat), QStringLiteral("긴급"));
        } else if (input == QLatin1String("theme")) {
            QVERIFY(AppTheme::isDark != wasDark);
            QCOMPARE(priority[0]->color(), TaskPalette::priorityColorAt(int(TaskPriority::urgent), AppTheme::isDark));
            // Colours are compared on both pages for the same reason, each with the palette of its
            // own kind.
            QCOMPARE(panel->visibleSections(1)[0]->color(),
                     TaskPalette::categoryColorForLabel(QStringLiteral("Personal"), AppTheme::isDark));
        } else if (input == QLatin1String("grid")) {
            for (TaskBoardSection *section : priority)
                QVERIFY(section->isGrid());
        } else if (input == QLatin1String("keyword")) {
            // The keyword is set in the controller and not by a tap, so the header has to pick it
            // up from the notification.
            QVERIFY(!priority[0]->isHighlighted());
            QVERIFY(priority[1]->isHighlighted());
        } else if (input == QLatin1String("cycle")) {
            // The header follows every notification.
            QVERIFY(panel->isCycleViewShown());
            QCOMPARE(labels(priority), (QStringList{"Urgent", "Today", "Someday"}));
        } else {
            // Nothing changed: the very same cards, on the same tasks.
            QCOMPARE(cardsShown(), before);
            QCOMPARE(labels(priority), (QStringList{"Urgent", "Today", "Someday"}));
            QCOMPARE(stats(*panel), (QStringList{"1", "1", "3", "0"}));
        }
    }

    // A board built in one theme and switched to the other looks as one
    // built in that theme.
    void followsATheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("to dark") << true;
        QTest::newRow("to light") << false;
    }

    void followsATheme()
    {
        QFETCH(bool, dark);
        BoardFixture f;
        f.setTasks({T::task("a", "report", TaskPriority::urgent), T::task("b", "call the bank", TaskPriority::today)});
        const bool wasDark = AppTheme::isDark;
        const auto restoreTheme = qScopeGuard([&] {
            if (AppTheme::isDark != wasDark)
                f.p().toggleDarkMode();
        });
        // Starts from the opposite of the wanted theme, so the single toggle below ends in it.
        if (AppTheme::isDark == dark)
            f.p().toggleDarkMode();
        // The cycle view is built when first opened: open, its empty state
        // is among the colours that follow the theme.
        f.p().cycles().setCycleView(true);
        auto switched = show(f);
        // Taken before the switch, for the check that the colours changed at all.
        const QList<QColor> before = ownColors(*switched);
        f.p().toggleDarkMode();
        f.p().notifyListeners();
        QCOMPARE(AppTheme::isDark, dark);
        // A second panel on the same fixture, built after the switch, serves as the model; the
        // first has to match it in every colour listed.
        auto built = show(f);
        QCOMPARE(ownColors(*switched), ownColors(*built));
        // Guards against a comparison that would pass just because neither panel reacts to the
        // theme.
        QVERIFY(ownColors(*switched) != before);
        // A few colours are checked against the theme itself, in case both panels agree on a wrong
        // one.
        const ThemeData theme = AppTheme::current(dark);
        const auto *summary = switched->findChild<FilledBox *>(QStringLiteral("summaryBar"));
        QCOMPARE(summary->fill(), theme.card);
        QCOMPARE(summary->border(), theme.cardBorder);
        const auto textColor = [&](const QString &name) {
            return switched->findChild<QLabel *>(name)->palette().color(QPalette::WindowText);
        };
        QCOMPARE(textColor(QStringLiteral("dragHint")), theme.smallText);
        // Belongs to the cycle view, which was open during the switch and is not rebuilt by it.
        QCOMPARE(textColor(QStringLiteral("cycleEmptyTitle")), theme.mainText);
    }

    void clarifyDialog_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("expectedHint");
        // With a hint the dialog shows it as it is; only an empty one is replaced by the general
        // sentence in the user's language.
        QTest::newRow("hint") << false << QStringLiteral("Which bank?") << QStringLiteral("Which bank?");
        QTest::newRow("no hint en") << false << QString()
                                    << QStringLiteral("AI had trouble understanding this. Please add more details.");
        QTest::newRow("no hint ko") << true << QString()
                                    << QStringLiteral("AI가 이 항목을 파악하기 어렵습니다. 좀 더 구체적으로 작성해주세요.");
    }

    void clarifyDialog()
    {
        QFETCH(bool, korean);
        QFETCH(QString, hint);
        QFETCH(QString, expectedHint);
        BoardFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // The unclear priority puts the task into a section of its own, so its card is the first
        // one on the page.
        TaskItem task = T::task("a", "call the bank?", TaskPriority::unclear);
        task.needsClarification = true;
        if (!hint.isEmpty())
            task.clarificationHint = hint;
        f.setTasks({task});
        auto panel = show(f);
        TaskCard *card = panel->visibleSections(0)[0]->cards()[0];
        card->findChild<TapBox *>(QStringLiteral("clarifyButton"))->tap();
        // The panel hands out the open dialog and null when there is none, and control comes back
        // to the test while it is open.
        QDialog *dialog = panel->clarifyDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), korean ? QStringLiteral("추가 정보 필요") : QStringLiteral("More Info Needed"));
        // The user's text is quoted in the dialog, so the expected text includes the quotation
        // marks.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("clarifyRawText"))->text(), QStringLiteral("\"call the bank?\""));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("clarifyHint"))->text(), expectedHint);
        dialog->accept();
        // The panel lets go of the dialog some time after it was accepted, so this is waited for.
        QTRY_VERIFY(!panel->clarifyDialog());
        // Accepting the dialog must not complete or remove the task.
        QCOMPARE(f.p().memo().tasks().size(), 1);
    }

    // The board keeps what it measured of each text: a task whose text
    // changes is measured again, and every task when the board's width
    // changes, so no card sits in a row cut to its old size.
    void rowsFollowTextAndWidth_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }

    void rowsFollowTextAndWidth()
    {
        QFETCH(bool, grid);
        BoardFixture f;
        // Long enough to need several lines in a list card, and in two scripts, so that line
        // breaks between words and between syllables both occur.
        const QString longText = QStringLiteral("금요일까지 투자 제안서 초안을 작성하고 팀 전체에게 공유한 뒤 피드백을 "
                                                "받아 수정본을 다시 보내기, then book the meeting room");
        QList<TaskItem> tasks{T::task("a", "report", TaskPriority::urgent), T::task("b", "call", TaskPriority::urgent)};
        f.setTasks(tasks);
        auto panel = show(f);
        panel->setGrid(grid);
        // Finds the card by its text, because the id stays the same when the text changes; a match
        // therefore also shows that the card took the new text.
        const auto cardOf = [&panel](const QString &title) -> TaskCard * {
            for (TaskBoardSection *section : panel->visibleSections(0))
                for (TaskCard *card : section->cards())
                    if (card->task().cleanDisplayText() == title)
                        return card;
            return nullptr;
        };
        // Every card has the room its content asks for (in the grid a row
        // is as high as its taller card).
        const auto fitted = [&panel, grid] {
            int cards = 0;
            for (TaskBoardSection *section : panel->visibleSections(0)) {
                for (TaskCard *card : section->cards()) {
                    // Asks the card afresh what its content needs at its present width and
                    // compares that with the room it was given.
                    const int needed = card->heightForWidth(card->width());
                    // A list card has to match exactly, neither cut nor with empty space. A grid
                    // card may be higher than it needs, but not lower.
                    if (grid ? card->height() < needed : card->height() != needed)
                        return false;
                    ++cards;
                }
            }
            // Both cards have to be present, so a moment in which the board has none does not
            // count as fitting.
            return cards == 2;
        };
        QTRY_VERIFY(fitted());
        const int shortHeight = cardOf(QStringLiteral("report"))->height();

        // Only the texts change and the id stays, so a measurement kept by id alone would give the
        // old, too small height here.
        tasks[0].rawText = tasks[0].displayText = longText;
        f.setTasks(tasks);
        QTRY_VERIFY(cardOf(longText) && fitted());
        const int wideHeight = cardOf(longText)->height();
        QVERIFY(wideHeight > shortHeight);

        // From 520 to 300 pixels the same text needs more lines, so heights measured for the old
        // width are no longer right.
        panel->resize(300, 800);
        QTRY_VERIFY(cardOf(longText) && cardOf(longText)->width() < 300 && fitted());
        if (!grid) // a grid card shows two lines at most
            QVERIFY(cardOf(longText)->height() > wideHeight);
    }
};

// The panel is made of widgets, so the tests run under a full QApplication, unlike tests that need
// only an event loop.
QTEST_MAIN(TestAiPanel)
#include "test_ai_panel.moc"
