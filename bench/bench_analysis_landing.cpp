// The whole analysis of a 10,000-line page (and of a 20,000-line one)
// landing in the app as a signed-in user has it: the board shown, the page pushed to the cloud and its dated
// tasks sent to Google Calendar, both against the stand-in on a thread of
// its own (so that only the app's work counts on the UI thread). A run is
// one line of the page changed into a new dated task, then its analysis,
// the board's refresh with every row measured, the follow-up steps (the
// home widget, the expiry check, the reminders, the push, the calendar
// pass that sends the new task, the enrichment) and the save, until all of
// them have ended. Reports the longest stretch the UI thread was held in a
// run, in its own processor time ("longest_ui_busy_ms", goal 16 ms) and in
// wall-clock time ("longest_ui_stall_ms", which adds what the rest of a
// loaded machine took), the UI thread's processor time per run, and the
// same for the first landing of the page (every dated task sent, the whole
// page pushed), measured once before the runs. Also counts the turns of a
// run that held the UI thread for more than 1.5 and 2 ms of its processor
// time (a key typed meanwhile waits for the rest of such a turn), and the
// longest and median processor time of the turn in which a run replaced the
// page's task list ("list_landing_turn_ms": the analysis landing, or an
// enrichment answer where that took longer).
//
// The board is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "stand_in_thread.h"
#include "ui_watch.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/google/session_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/google/google_calendar_service.h"
#include "services/sync/cloud_sync_service.h"
#include "widgets/board/ai_panel.h"
#include "utils/clock.h"
#include "widgets/board/task_board_section.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <limits>

#include <benchmark/benchmark.h>

namespace {

using BenchSupport::kEmail;
using BenchSupport::ServerThread;

// A landing that has not ended in this long has failed.
constexpr int kLandingLimitMs = 300'000;

// Counts the turns of the UI thread's event loop that held it for more than
// 1.5 and 2 ms of its processor time, from the dispatcher's signals (no timer
// of its own on the thread), and keeps the processor time of the turn in
// which the page's task list was replaced (the analysis landing).
class LongTurns
{
public:
    explicit LongTurns(std::function<const void *()> list)
        : _list(std::move(list))
        , _shown(_list())
    {
        _last = BenchSupport::threadCpuMs();
        const auto turn = [this] {
            const double cpu = BenchSupport::threadCpuMs();
            count(cpu - _last);
            _last = cpu;
        };
        QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
        _awake = QObject::connect(loop, &QAbstractEventDispatcher::awake, turn);
        _block = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, turn);
    }
    ~LongTurns() { stop(); }

    void stop()
    {
        if (!_awake)
            return;
        QObject::disconnect(_awake);
        QObject::disconnect(_block);
        _awake = {};
        count(BenchSupport::threadCpuMs() - _last);
    }

    int over1_5 = 0;
    int over2 = 0;
    double listTurnMs = 0;

private:
    void count(double ms)
    {
        over1_5 += ms > 1.5;
        over2 += ms > 2.0;
        if (const void *list = _list(); list != _shown) {
            _shown = list;
            listTurnMs = std::max(listTurnMs, ms);
        }
    }

    std::function<const void *()> _list;
    const void *_shown = nullptr;
    double _last = 0;
    QMetaObject::Connection _awake;
    QMetaObject::Connection _block;
};

struct Landing
{
    const int lineCount;
    // Before the store that is made of it.
    QStringList lines = BenchSupport::memoLines(lineCount);
    ServerThread server;
    BenchSupport::StoreFixture f;
    std::unique_ptr<AiPanel> panel;

    explicit Landing(int count)
        : lineCount(count)
        , f([this](PreferenceStore &store) { BenchSupport::storeOnePage(store, lines); })
    {
    }

    ZarvoProvider &p() { return *f.provider; }

    // Signs in (cloud and Google), loads the page and shows the board.
    void start()
    {
        ZarvoProvider &p = this->p();
        MemoController &memo = p.memo();
        // The runs start each analysis themselves: a changed line's pause
        // would start one of its own.
        memo.timings().editPauseMs = 600'000;
        p._loadUserData();
        QDeadlineTimer deadline(60'000);
        while (memo.tasks().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        CloudSyncService &cloud = p.sync().cloudSync();
        cloud.setBaseUrl(server.url());
        cloud.configure(server.token());
        // The push the analysis asks for goes out at once: it is part of the
        // landing, not of a later second.
        cloud.timings().debounceMs = 0;
        p.session().googleCalendar().signInWithTokenForTests(server.token(), kEmail);
        // The first landing sends the page's dated tasks (3,334 of 10,000): at the
        // app's pace (five a second past a burst) that takes minutes on a
        // thread of its own. A run sends one, which the pace lets go at once.
        p.calendar().sendPace().intervalMs = 0;
        panel = std::make_unique<AiPanel>(p);
        panel->resize(520, 900);
        panel->show();
        QCoreApplication::processEvents();
    }

    // Read without asking the panel for its pages: asking brings a page
    // waiting for its turns up to date inside the check.
    bool rowsSettled() const
    {
        if (!panel->isUpToDate())
            return false;
        const auto sections = panel->findChildren<TaskBoardSection *>();
        return std::all_of(sections.cbegin(), sections.cend(),
                           [](const TaskBoardSection *s) { return s->isHidden() || s->rowsSettled(); });
    }

    bool landed()
    {
        ZarvoProvider &p = this->p();
        const MemoController &memo = p.memo();
        return !memo.isAnalyzing() && !p.calendar().autoSyncRunning() && p.sync().isIdle()
               && !memo.pagesSavePending() && rowsSettled()
               && panel->statValue(AiPanel::allStat) == QString::number(memo.tasks().size());
    }

    // One analysis of the page as it stands, until everything it sets off
    // has ended; false when that took longer than the limit.
    bool land()
    {
        QCoro::waitFor(p().memo()._analyzeWithGemini());
        QDeadlineTimer deadline(kLandingLimitMs);
        while (!landed()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

BenchSupport::Watched watchLanding(Landing &l)
{
    return BenchSupport::watchUi([&l] { return l.land(); });
}

void runLandings(benchmark::State &state, int lineCount, int completedTexts = 0, bool edited = false)
{
    Landing l(lineCount);
    if (!BenchSupport::useStandIn(l.server, state))
        return;
    if (completedTexts > 0) {
        // Texts of tasks completed earlier, none of them on the page: every
        // task of every analysis is looked up among them all the same.
        QStringList remembered;
        for (int i = 0; i < completedTexts; ++i)
            remembered << QStringLiteral("completed errand number %1 done").arg(i);
        l.p().storage().prefs().setStringList(QStringLiteral("zarvo_completed_raw_texts"), remembered);
    }
    l.start();
    MemoController &memo = l.p().memo();
    if (memo.tasks().isEmpty()) {
        state.SkipWithError("the page's tasks did not arrive");
        return;
    }
    if (edited) {
        // Details the user wrote by hand on the task of the page's second
        // line: every analysis fits the page's edits to its lines and lays
        // them over its tasks.
        MemoController::TaskEdit edit;
        edit.details = QStringLiteral("회의 자료 먼저");
        for (const TaskItem &task : memo.rawTasks()) {
            if (task.lineIndex == 1) {
                memo.updateTask(task.id, edit);
                break;
            }
        }
    }
    // The network stack's first request sets itself up on the UI thread once
    // per process: done before measuring.
    QCoro::waitFor(l.p().calendar().fetchGoogleEvents());
    l.server.resetCounts();
    const BenchSupport::Watched first = watchLanding(l);
    if (!first.valid) {
        state.SkipWithError("the first landing did not end");
        return;
    }
    const int firstInserts = l.server.counts().second;

    std::vector<double> busy;
    double stall = 0;
    double cpu = 0;
    int inserts = 0;
    int over1_5 = 0;
    int over2 = 0;
    std::vector<double> listTurns;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A line of the page becomes a new dated task, as typed over.
        ++round;
        QStringList lines = l.lines;
        lines[lineCount / 2] = QStringLiteral("새 과제 제출 %1 12/%2").arg(round).arg(1 + round % 28);
        memo.updateMemo(lines.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
        l.server.resetCounts();
        state.ResumeTiming();
        LongTurns turns([&memo] { return static_cast<const void *>(memo.rawTasks().constData()); });
        const BenchSupport::Watched run = watchLanding(l);
        turns.stop();
        over1_5 += turns.over1_5;
        over2 += turns.over2;
        listTurns.push_back(turns.listTurnMs);
        if (!run.valid) {
            state.SkipWithError("a landing did not end");
            return;
        }
        busy.push_back(run.longestBusyMs);
        stall = std::max(stall, run.longestStallMs);
        cpu += run.cpuMs;
        inserts += l.server.counts().second;
    }
    std::sort(busy.begin(), busy.end());
    const double runs = double(state.iterations());
    state.counters["tasks"] = double(memo.tasks().size());
    if (completedTexts > 0)
        state.counters["completed_texts"] = double(memo.completedRawTexts().size());
    if (edited)
        state.counters["edits"] = double(memo.currentTaskEdits().size());
    state.counters["longest_ui_busy_ms"] = busy.empty() ? 0 : busy.back();
    state.counters["median_ui_busy_ms"] = busy.empty() ? 0 : busy[busy.size() / 2];
    state.counters["longest_ui_stall_ms"] = stall;
    state.counters["ui_cpu_ms_per_run"] = cpu / runs;
    state.counters["inserts_per_run"] = double(inserts) / runs;
    state.counters["turns_over_1_5ms_per_run"] = double(over1_5) / runs;
    state.counters["turns_over_2ms_per_run"] = double(over2) / runs;
    std::sort(listTurns.begin(), listTurns.end());
    state.counters["list_landing_turn_ms"] = listTurns.empty() ? 0 : listTurns.back();
    state.counters["median_list_landing_turn_ms"] = listTurns.empty() ? 0 : listTurns[listTurns.size() / 2];
    state.counters["first_longest_ui_busy_ms"] = first.longestBusyMs;
    state.counters["first_longest_ui_stall_ms"] = first.longestStallMs;
    state.counters["first_ui_cpu_ms"] = first.cpuMs;
    state.counters["first_inserts"] = firstInserts;
    state.SetItemsProcessed(state.iterations());
    Endpoints::setForTests({});
}

void BM_AnalysisLanding_SignedInWithBoard_10kLines(benchmark::State &state)
{
    runLandings(state, 10'000);
}
BENCHMARK(BM_AnalysisLanding_SignedInWithBoard_10kLines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_AnalysisLanding_SignedInWithBoard_20kLines(benchmark::State &state)
{
    runLandings(state, 20'000);
}
BENCHMARK(BM_AnalysisLanding_SignedInWithBoard_20kLines)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same with 500 completed tasks remembered.
void BM_AnalysisLanding_SignedInWithBoard_20kLines_500Completed(benchmark::State &state)
{
    runLandings(state, 20'000, 500);
}
BENCHMARK(BM_AnalysisLanding_SignedInWithBoard_20kLines_500Completed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The same with one task's details written by hand.
void BM_AnalysisLanding_SignedInWithBoard_20kLines_OneEdit(benchmark::State &state)
{
    runLandings(state, 20'000, 0, true);
}
BENCHMARK(BM_AnalysisLanding_SignedInWithBoard_20kLines_OneEdit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The landing's last follow-up step on a 20,000-task page whose tasks were
// all sent for enrichment already (the page as it stands after its first
// landings): the search for a batch reads and fingerprints every task and
// finds none. Reports the longest turn it held the UI thread for, in its
// processor time, searched in slices (arg 1) and in one turn (arg 0, the
// search as it was).
void BM_EnrichmentSearch_20kTasks(benchmark::State &state)
{
    ServerThread server;
    if (!BenchSupport::useStandIn(server, state))
        return;
    BenchSupport::StoreFixture f;
    ZarvoProvider &p = *f.provider;
    p._loadUserData();
    CloudSyncService &cloud = p.sync().cloudSync();
    cloud.setBaseUrl(server.url());
    cloud.configure(server.token());
    cloud.timings().debounceMs = 600'000;
    QList<TaskItem> tasks;
    tasks.reserve(20'000);
    for (int i = 0; i < 20'000; ++i) {
        TaskItem t;
        t.id = QStringLiteral("t%1").arg(i);
        t.rawText = QStringLiteral("- 보고서 초안 정리 %1 팀 회의 자료 https://example.org/doc/%1").arg(i);
        t.displayText = t.rawText.mid(2);
        t.url = QStringLiteral("https://example.org/doc/%1").arg(i);
        t.enrichedAt = Clock::now().addSecs(-3600); // tried an hour ago
        tasks.append(std::move(t));
    }
    p.memo().applySyncedTasks(std::move(tasks));
    EnrichmentController &enrichment = p.enrichment();
    if (state.range(0) == 0)
        enrichment.timings().searchSliceUs = std::numeric_limits<int>::max();
    double longest = 0;
    double cpu = 0;
    for (auto _ : state) {
        BenchSupport::UiWatch watch;
        const double before = BenchSupport::threadCpuMs();
        QCoro::waitFor(enrichment._enrichTasksIfNeeded());
        cpu += BenchSupport::threadCpuMs() - before;
        watch.stop();
        longest = std::max(longest, watch.longestBusyMs());
    }
    state.counters["longest_ui_busy_ms"] = longest;
    state.counters["ui_cpu_ms_per_search"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 20'000);
    Endpoints::setForTests({});
}
BENCHMARK(BM_EnrichmentSearch_20kTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_analysis_landing needs the widget library (zarvo_ui)");
    return 0;
}
#endif
