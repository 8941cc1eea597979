// The task board on a large task list: bringing a shown 500-task board up to
// date after one task changed (refresh and repaint), a new analysis of a
// 3,000-task board, 10,000 new lines pasted into a shown board (until every
// row is measured, and until the first screen shows), building a board of 2,000 tasks from nothing (and
// tearing it down), switching to "all projects" over 50 workspaces, and one
// notification on an 11,000-task board with nothing or one task changed,
// and one frame of the cards' entrance beside one frame of the same cards at
// rest; and a new analysis of a shown 20,000-task board as the app lands it
// (the notification, then the event loop until both pages and every row are
// up to date), with the longest turn of the UI thread in its own processor
// time ("longest_turn_ms", what a key typed meanwhile waits behind), and
// the same board as an analysis's follow-up marks tasks as being enriched
// ("mark_turn_ms"). Each includes the event processing and deferred
// deletions that follow on the UI thread. Goal for the switch: under 50 ms.
//
// The board is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "ui_watch.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "widgets/board/ai_panel.h"
#include "widgets/board/task_board_section.h"
#include "widgets/board/task_card.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

namespace {

// One page of `lines` memo lines, current, in the signed-out store; the
// tasks come from the local parser, as at start-up.
struct Fixture : BenchSupport::StoreFixture
{
    std::unique_ptr<AiPanel> panel;

    explicit Fixture(int lines)
        : StoreFixture([&](PreferenceStore &store) {
            BenchSupport::storeOnePage(store, BenchSupport::memoLines(lines));
        })
    {
        provider->memo().timings().editPauseMs = 600'000;
        // Loading reads the page's tasks, a long page on a worker as at
        // start-up: the board is measured with them, not before they land.
        // (Reading it a second time here gave a second list, with new ids,
        // after the benches had picked their task.)
        provider->_loadUserData();
        QDeadlineTimer deadline(60'000);
        while (provider->memo().tasks().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void showPanel()
    {
        panel = std::make_unique<AiPanel>(*provider);
        panel->resize(520, 900);
        panel->show();
        QCoreApplication::processEvents();
    }
};

// A long list is measured at once only down to what the page shows; the
// rows under that are measured in later short turns with pauses between.
// Those turns run here one after another (without the pauses), so that a
// step holds the board's whole work until every row has its height.
void settleRows(AiPanel &panel)
{
    for (;;) {
        bool more = false;
        for (int tab = 0; tab < 2; ++tab)
            for (TaskBoardSection *section : panel.visibleSections(tab))
                more = section->measureLaterRows() || more;
        if (!more)
            return;
        // The page takes the new heights between two turns, as it does
        // when the pauses are there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// What a step of a shown board costs after its refresh: the layout, a paint,
// the later turns that measure the rows under the first screen, and what the
// event loop does right after on the same thread (the queued work runs and
// the cards of the last round are deleted).
void settle(AiPanel &panel)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    panel.repaint();
    settleRows(panel);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int cardCount(AiPanel &panel)
{
    int n = 0;
    for (int tab = 0; tab < 2; ++tab)
        for (TaskBoardSection *section : panel.visibleSections(tab))
            n += int(section->cards().size());
    return n;
}

// Runs the event loop until the memo's task list is another than before.
bool waitForNewTasks(const MemoController &memo, const QList<TaskItem> &before)
{
    QDeadlineTimer deadline(60'000);
    while (memo.tasks().isSharedWith(before)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

// Moves one task between two categories without notifying: the edit's own
// notification would bring the board up to date before the clock runs again.
static void switchCategoryQuietly(Fixture &f, const QString &id, int round)
{
    MemoController::TaskEdit edit;
    edit.category = (round % 2) ? TaskCategory::personal : TaskCategory::general;
    const QSignalBlocker quiet(f.provider.get());
    f.provider->memo().updateTask(id, edit);
}

static void BM_BoardRefresh_500Tasks_OneChanged(benchmark::State &state)
{
    Fixture f(500);
    MemoController &memo = f.provider->memo();
    const QList<TaskItem> tasks = memo.tasks();
    if (tasks.size() < 400) {
        state.SkipWithError("the memo gave too few tasks");
        return;
    }
    f.showPanel();
    const QString id = tasks[tasks.size() / 3].id;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        switchCategoryQuietly(f, id, i++);
        state.ResumeTiming();
        f.panel->refresh();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        f.panel->repaint();
        settleRows(*f.panel);
    }
    state.counters["tasks"] = double(tasks.size());
    state.counters["cards"] = double(cardCount(*f.panel));
    state.SetItemsProcessed(state.iterations() * tasks.size());
}
BENCHMARK(BM_BoardRefresh_500Tasks_OneChanged)->Unit(benchmark::kMillisecond);

// A new analysis of a shown 3,000-task board: every task comes back with a
// new id, so every card in view starts again with its entrance.
static void BM_BoardRefresh_3000Tasks_NewIds(benchmark::State &state)
{
    Fixture f(3000);
    MemoController &memo = f.provider->memo();
    f.showPanel();
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QSignalBlocker quiet(f.provider.get());
            const QList<TaskItem> before = memo.tasks();
            memo._primeTasksFromMemo();
            // A page this long is read off the UI thread: its new list lands
            // here, not inside the measured step in some runs only.
            if (!waitForNewTasks(memo, before)) {
                state.SkipWithError("the memo's tasks did not arrive");
                return;
            }
        }
        state.ResumeTiming();
        f.panel->refresh();
        settle(*f.panel);
    }
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["cards"] = double(cardCount(*f.panel));
    state.SetItemsProcessed(state.iterations() * memo.tasks().size());
}
BENCHMARK(BM_BoardRefresh_3000Tasks_NewIds)->Unit(benchmark::kMillisecond);

// The board's step after a big paste lands: a shown board of 1,000 tasks
// gets 10,000 more, each line new (so no card height is known yet), and
// regroups, lays out, repaints and runs the events after, down to the
// last row measured. The whole step is the sum of several turns of the
// event loop; what a user feels is its longest turn, which the first screen
// sets (the rows under it are measured in later turns of at most 4 ms), and
// that must stay within a frame, 16 ms. With firstScreen, the clock stops
// once the first screen is shown (the refresh, its layout and a paint): the
// turns that measure the rows under it run with the clock stopped.
static void pasteTenThousandLines(benchmark::State &state, bool firstScreen)
{
    Fixture f(1000);
    MemoController &memo = f.provider->memo();
    f.showPanel();
    const QStringList seed = BenchSupport::memoLines(1000);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QStringList lines = seed;
            ++round;
            for (int l = 0; l < 10000; ++l)
                lines << BenchSupport::memoLine(l, round * 100'000 + l);
            const QSignalBlocker quiet(f.provider.get());
            memo.rewriteCurrentPage(lines.join(QLatin1Char('\n')));
            const QList<TaskItem> before = memo.tasks();
            memo._primeTasksFromMemo();
            // A page this long is read off the UI thread. Its tasks land
            // here, before the clock runs again, together with the page's
            // save: the board's step is measured, not the memo's, and
            // not a step that lands in one run and not in another.
            if (!waitForNewTasks(memo, before)) {
                state.SkipWithError("the memo's tasks did not arrive");
                return;
            }
            memo.savePagesNow();
            // What the read leaves behind (its finished task, its copy of
            // the list) goes now too, and so do the memo's own turns queued
            // once the list landed: the page's reminders are armed in one,
            // which queues the home widget's summary for the next. Each
            // pass of posted events runs only what was queued before it
            // began, so one pass per turn; otherwise the reminders landed
            // inside the board's step in some runs and not in others.
            QCoreApplication::processEvents();
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
        f.panel->refresh();
        // A long page's new list is taken by the page shown after turns of
        // its own: the first screen is the new list's.
        while (f.panel->isShownPageWaiting())
            QCoreApplication::processEvents();
        if (firstScreen) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            f.panel->repaint();
            state.PauseTiming();
            settle(*f.panel);
            state.ResumeTiming();
        } else {
            settle(*f.panel);
        }
    }
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["cards"] = double(cardCount(*f.panel));
    state.SetItemsProcessed(state.iterations() * memo.tasks().size());
}
static void BM_BoardRefresh_Paste10000NewLines(benchmark::State &state)
{
    pasteTenThousandLines(state, false);
}
BENCHMARK(BM_BoardRefresh_Paste10000NewLines)->Unit(benchmark::kMillisecond);

static void BM_BoardRefresh_Paste10000NewLines_FirstScreen(benchmark::State &state)
{
    pasteTenThousandLines(state, true);
}
BENCHMARK(BM_BoardRefresh_Paste10000NewLines_FirstScreen)->Unit(benchmark::kMillisecond);

// One notification of the state object on a shown 11,000-task board (the
// size of a big pasted page): with nothing the board shows changed (typing,
// background work, the periodic notifications at rest), and with one task
// changed. Each includes the layout, repaint and event processing after.
// Goal: no step over 50 ms.
static void boardNotification(benchmark::State &state, bool changeOne)
{
    Fixture f(11000);
    MemoController &memo = f.provider->memo();
    const QList<TaskItem> tasks = memo.tasks();
    if (tasks.size() < 10000) {
        state.SkipWithError("the memo gave too few tasks");
        return;
    }
    f.showPanel();
    const QString id = tasks[tasks.size() / 3].id;
    const int regroupsBefore = f.panel->regroupCount();
    int i = 0;
    for (auto _ : state) {
        if (changeOne) {
            state.PauseTiming();
            switchCategoryQuietly(f, id, i++);
            state.ResumeTiming();
        }
        f.provider->notifyListeners();
        settle(*f.panel);
    }
    state.counters["tasks"] = double(tasks.size());
    state.counters["cards"] = double(cardCount(*f.panel));
    state.counters["regroups"] = double(f.panel->regroupCount() - regroupsBefore);
    state.SetItemsProcessed(state.iterations());
}

static void BM_BoardNotify_11000Tasks_NothingChanged(benchmark::State &state)
{
    boardNotification(state, false);
}
BENCHMARK(BM_BoardNotify_11000Tasks_NothingChanged)->Unit(benchmark::kMillisecond);

static void BM_BoardNotify_11000Tasks_OneChanged(benchmark::State &state)
{
    boardNotification(state, true);
}
BENCHMARK(BM_BoardNotify_11000Tasks_OneChanged)->Unit(benchmark::kMillisecond);

// A new analysis of a shown 20,000-task board, every task with a new id:
// the notification that brings the list, then the turns that follow it
// until both pages are regrouped and every row is measured.
static void BM_BoardLanding_20000Tasks_NewIds(benchmark::State &state)
{
    Fixture f(20000);
    MemoController &memo = f.provider->memo();
    f.showPanel();
    settle(*f.panel);
    // Read without asking the panel for its pages, which would bring the
    // page not shown up to date inside the check.
    const auto settled = [&f] {
        const auto sections = f.panel->findChildren<TaskBoardSection *>();
        return std::all_of(sections.cbegin(), sections.cend(),
                           [](const TaskBoardSection *s) { return s->rowsSettled(); });
    };
    double longest = 0;
    double landing = 0;
    double take = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QSignalBlocker quiet(f.provider.get());
            const QList<TaskItem> before = memo.tasks();
            memo._primeTasksFromMemo();
            if (!waitForNewTasks(memo, before)) {
                state.SkipWithError("the memo's tasks did not arrive");
                return;
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
        BenchSupport::UiWatch watch;
        const double start = BenchSupport::threadCpuMs();
        // What the state object's notification runs on the board.
        f.panel->refresh();
        landing = std::max(landing, BenchSupport::threadCpuMs() - start);
        QDeadlineTimer deadline(60'000);
        // The turn in which the page shown takes the list: its cards in
        // view, its rows down to the screen's bottom, its counters.
        while (f.panel->isShownPageWaiting() && !deadline.hasExpired()) {
            const double before = BenchSupport::threadCpuMs();
            // One turn of the loop.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!f.panel->isShownPageWaiting())
                take = std::max(take, BenchSupport::threadCpuMs() - before);
        }
        while (!settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        watch.stop();
        longest = std::max(longest, watch.longestBusyMs());
    }
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["longest_turn_ms"] = longest;
    state.counters["notify_turn_ms"] = landing;
    state.counters["take_turn_ms"] = take;
    state.SetItemsProcessed(state.iterations() * memo.tasks().size());
}
BENCHMARK(BM_BoardLanding_20000Tasks_NewIds)->Unit(benchmark::kMillisecond)->Iterations(5);

// A shown 20,000-task board whose list an analysis brought, as an
// analysis's follow-up marks two of its tasks as being enriched (one in
// view, one far under it) and as the marks go again: what the notification
// runs on the board ("mark_turn_ms", the longest), then the turns after.
static void BM_BoardMark_20000Tasks_Enriching(benchmark::State &state)
{
    Fixture f(20000);
    MemoController &memo = f.provider->memo();
    f.showPanel();
    QDeadlineTimer deadline(60'000);
    while (!f.panel->isUpToDate() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    settle(*f.panel);
    const QList<TaskItem> tasks = memo.tasks();
    const QSet<QString> ids{tasks[1].id, tasks[tasks.size() / 2].id};
    double longest = 0;
    bool on = false;
    for (auto _ : state) {
        state.PauseTiming();
        on = !on;
        {
            const QSignalBlocker quiet(f.provider.get());
            f.provider->enrichment().setEnriching(ids, on);
        }
        state.ResumeTiming();
        const double start = BenchSupport::threadCpuMs();
        f.panel->refresh();
        longest = std::max(longest, BenchSupport::threadCpuMs() - start);
        settle(*f.panel);
    }
    state.counters["tasks"] = double(tasks.size());
    state.counters["mark_turn_ms"] = longest;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardMark_20000Tasks_Enriching)->Unit(benchmark::kMillisecond)->Iterations(20);

static void BM_BoardBuild_2000Tasks(benchmark::State &state)
{
    Fixture f(2000);
    const qsizetype tasks = f.provider->memo().tasks().size();
    for (auto _ : state) {
        f.showPanel();
        // A list this long is taken by the page shown after turns of its
        // own, and its cards in view come in turns of their own too: all of
        // them are made before the board is painted.
        while (f.panel->isShownPageWaiting())
            QCoreApplication::processEvents();
        for (TaskBoardSection *section : f.panel->findChildren<TaskBoardSection *>())
            section->cards();
        f.panel->repaint();
        // The teardown is the UI thread's work too: the panel, its cards and
        // whatever they left for deferred deletion.
        f.panel.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["tasks"] = double(tasks);
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_BoardBuild_2000Tasks)->Unit(benchmark::kMillisecond);

// Switching a shown board between one workspace and "all projects" over 50
// workspaces of 40 lines each (2,000 tasks in all): the mode change, the
// notification's rebuild, the repaint and the event processing after.
static void BM_AllProjectsSwitch_50Workspaces(benchmark::State &state)
{
    constexpr int kWorkspaces = 50;
    constexpr int kLinesEach = 40;
    BenchSupport::StoreFixture f([](PreferenceStore &store) {
        QJsonArray pages;
        for (int w = 0; w < kWorkspaces; ++w) {
            QStringList lines;
            for (int l = 0; l < kLinesEach; ++l)
                lines << BenchSupport::memoLine(l, w * 1000 + l);
            pages.append(QJsonObject{{QStringLiteral("id"), QString::number(w + 1)},
                                     {QStringLiteral("title"), QStringLiteral("Workspace %1").arg(w + 1)},
                                     {QStringLiteral("text"), lines.join(QLatin1Char('\n'))}});
        }
        store.setString(QStringLiteral("zarvo_pages"), QString::fromUtf8(QJsonDocument(pages).toJson()));
    });
    ZarvoProvider &provider = *f.provider;
    provider.memo().timings().editPauseMs = 600'000;
    provider._loadUserData();
    provider.memo()._primeTasksFromMemo();
    AiPanel panel(provider);
    panel.resize(520, 900);
    panel.show();
    QCoreApplication::processEvents();
    bool all = false;
    qsizetype shown = 0;
    for (auto _ : state) {
        all = !all;
        provider.memo().setAllProjectsMode(all);
        panel.refresh();
        settle(panel);
        if (all)
            shown = provider.memo().tasks().size();
    }
    state.counters["all_tasks"] = double(shown);
    state.counters["pages"] = double(provider.memo().pages().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllProjectsSwitch_50Workspaces)->Unit(benchmark::kMillisecond);

// One frame of a board of 20 cards entering after an analysis (the
// staggered fade and slide with the board's rise, as in list mode): every
// card's entrance steps on by one animation tick and the board repaints.
// The reference is the same board painted with its cards at rest, in the
// same run: the ratio of the two is the entrance's own cost per frame.
namespace {

constexpr int kEntranceCards = 20;
constexpr int kFrameMs = 16;

QList<TaskCard *> shownCards(AiPanel &panel)
{
    QList<TaskCard *> cards;
    for (int tab = 0; tab < 2; ++tab)
        for (TaskBoardSection *section : panel.visibleSections(tab))
            cards << section->cards();
    return cards;
}

} // namespace

static void BM_BoardFrame_20Cards(benchmark::State &state, bool entering)
{
    Fixture f(kEntranceCards);
    f.showPanel();
    // Tall enough that every card of the board is made and in view.
    f.panel->resize(520, 2400);
    settle(*f.panel);
    const QList<TaskCard *> cards = shownCards(*f.panel);
    if (cards.size() < kEntranceCards) {
        state.SkipWithError("the board made too few cards");
        return;
    }
    // The longest entrance of the board: the last card's turn and its fade.
    int lastIndex = 0;
    for (TaskCard *card : cards)
        lastIndex = qMax(lastIndex, card->index());
    const int entranceMs = lastIndex * TaskCard::kStaggerMs + TaskCard::kEntranceMs;
    for (TaskCard *card : cards)
        card->resumeEntrance(entering ? 0 : entranceMs, true, card->index());
    settle(*f.panel);
    qint64 ms = 0;
    for (auto _ : state) {
        if (entering) {
            ms = (ms + kFrameMs) % entranceMs;
            for (TaskCard *card : cards) {
                // Each round is a new entrance: its cards are painted anew.
                if (ms < kFrameMs)
                    card->update();
                card->resumeEntrance(ms, true, card->index());
            }
        }
        f.panel->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["cards"] = double(cards.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_BoardFrame_20Cards, Entering, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardFrame_20Cards, AtRest, false)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_board needs the widget library (zarvo_ui)");
    return 0;
}
#endif
