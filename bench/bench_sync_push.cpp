// The push of a 20,000-line page (20,000 tasks) as a signed-in user has it,
// against the stand-in on a thread of its own (so that only the app's work
// counts on the UI thread). A run is one line of the page changed, then one
// sync (the pull, the push of the whole page and its tasks, the answer taken
// over) until the client is idle again. Reports the longest stretch the UI
// thread was held in a run, in its own processor time ("longest_ui_busy_ms":
// a key typed then waits that long; goal 1.5 ms), in wall-clock time
// ("longest_ui_stall_ms", which adds what the rest of a loaded machine took)
// and the UI thread's processor time per run. Arg 1 shows the board beside
// it, as the app does: what the push sets off in the window counts too.
//
// The board is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "stand_in_thread.h"
#include "ui_watch.h"

#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "models/task_item.h"
#include "services/sync/cloud_sync_service.h"
#include "widgets/board/ai_panel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

using BenchSupport::ServerThread;

constexpr int kLines = 20'000;
// A push that has not ended in this long has failed.
constexpr int kRunLimitMs = 120'000;

// Lets the loop run for ms, asleep between events: processEvents() with a
// time returns at once when nothing is queued, and a loop of it spins.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The UI thread's figures over the runs of a benchmark: each run is
// prepared untimed, then watched. False, with the benchmark skipped, when
// a run failed.
template <typename Prepare, typename Run>
bool watchRuns(benchmark::State &state, Prepare prepare, Run run, const char *failure)
{
    std::vector<double> busy;
    double stall = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const BenchSupport::Watched watched = BenchSupport::watchUi(run);
        if (!watched.valid) {
            state.SkipWithError(failure);
            return false;
        }
        busy.push_back(watched.longestBusyMs);
        stall = std::max(stall, watched.longestStallMs);
        cpu += watched.cpuMs;
    }
    std::sort(busy.begin(), busy.end());
    state.counters["longest_ui_busy_ms"] = busy.empty() ? 0 : busy.back();
    state.counters["median_ui_busy_ms"] = busy.empty() ? 0 : busy[busy.size() / 2];
    state.counters["longest_ui_stall_ms"] = stall;
    state.counters["ui_cpu_ms_per_run"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    return true;
}

// Five runs without the board (arg 0) and five with it (arg 1).
void withAndWithoutBoard(benchmark::internal::Benchmark *b)
{
    b->ArgName("board")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

struct SignedInPage
{
    // Before the store that is made of it.
    QStringList lines = BenchSupport::memoLines(kLines);
    ServerThread server;
    BenchSupport::StoreFixture f;
    std::unique_ptr<AiPanel> panel;

    SignedInPage()
        : f([this](PreferenceStore &store) { BenchSupport::storeOnePage(store, lines); })
    {
    }

    ZarvoProvider &p() { return *f.provider; }

    // Loads the page until its tasks are there, signs in to the cloud and
    // shows the board when asked.
    bool start(bool withBoard)
    {
        ZarvoProvider &p = this->p();
        MemoController &memo = p.memo();
        // Only the runs' own syncs push: an edit's pause would start an
        // analysis, and its push, of its own.
        memo.timings().editPauseMs = 600'000;
        p._loadUserData();
        QDeadlineTimer deadline(60'000);
        while (memo.tasks().isEmpty() && !deadline.hasExpired())
            idleFor(20);
        if (memo.tasks().isEmpty())
            return false;
        CloudSyncService &cloud = p.sync().cloudSync();
        cloud.setBaseUrl(server.url());
        cloud.configure(server.token());
        cloud.timings().debounceMs = 600'000;
        if (withBoard) {
            panel = std::make_unique<AiPanel>(p);
            panel->resize(520, 900);
            panel->show();
        }
        QCoreApplication::processEvents();
        return true;
    }

    // Signed in with the page pushed once, the board shown when the
    // benchmark's argument asks; false, with it skipped, when that failed.
    bool ready(benchmark::State &state)
    {
        if (!BenchSupport::useStandIn(server, state))
            return false;
        if (!start(state.range(0) != 0)) {
            state.SkipWithError("the page's tasks did not arrive");
            return false;
        }
        // The first sync pulls the empty account and pushes the page whole;
        // the network stack sets itself up then, once per process.
        if (!sync()) {
            state.SkipWithError("the first sync did not end");
            return false;
        }
        return true;
    }

    // One sync that pushes, until the client is idle again and the window
    // has taken what it set off; false when that took longer than the limit.
    bool sync()
    {
        const bool ok = QCoro::waitFor(p().sync()._pushToCloudImmediate());
        return settle() && ok;
    }

    // Until the client is idle and the window has taken what it was told.
    bool settle()
    {
        SyncController &sync = p().sync();
        QDeadlineTimer deadline(kRunLimitMs);
        while (!sync.isIdle() || (panel && !panel->isUpToDate())) {
            if (deadline.hasExpired())
                return false;
            idleFor(5);
        }
        // The throttled notification and whatever else the push posted.
        idleFor(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

void BM_Push_SignedIn_20kLines(benchmark::State &state)
{
    SignedInPage page;
    if (!page.ready(state))
        return;
    MemoController &memo = page.p().memo();
    int round = 0;
    const auto changeALine = [&] {
        QStringList lines = page.lines;
        lines[kLines / 2] = QStringLiteral("buy groceries changed %1").arg(++round);
        memo.updateMemo(lines.join(QLatin1Char('\n')));
    };
    if (watchRuns(state, changeALine, [&page] { return page.sync(); }, "a push did not end or failed"))
        state.counters["tasks"] = double(memo.tasks().size());
    Endpoints::setForTests({});
}
BENCHMARK(BM_Push_SignedIn_20kLines)->Apply(withAndWithoutBoard);

// The pull that finds the page and its 20,000 tasks newer on the server
// than this device has merged, as at every start: the reply read, the page
// merged, the tasks checked and taken over, the window told. Reports the
// longest stretch the UI thread was held from the pull to the board up to
// date ("longest_ui_busy_ms", goal 1.5 ms). Arg 1 shows the board.
void BM_Pull_SignedIn_20kLines(benchmark::State &state)
{
    SignedInPage page;
    if (!page.ready(state))
        return;
    SyncController &sync = page.p().sync();
    // As a start does: nothing of the server's state merged yet.
    const auto forget = [&sync] { sync.cloudSync().adoptVersion(0, QString()); };
    const auto pull = [&page, &sync] {
        QCoro::waitFor(sync._pullFromCloud());
        return page.settle() && sync.cloudSync().version() > 0;
    };
    watchRuns(state, forget, pull, "a pull did not end or took nothing over");
    Endpoints::setForTests({});
}
BENCHMARK(BM_Pull_SignedIn_20kLines)->Apply(withAndWithoutBoard);

// The agent chat's request as the chat sends it on a 20,000-line page: the
// page's text and a summary of each of its 20,000 tasks, to the stand-in on
// a thread of its own. Reports the longest stretch the UI thread was held
// from the call to the answer ("longest_ui_busy_ms", goal 1.5 ms) and the
// UI thread's processor time per request ("ui_cpu_ms_per_run").
void BM_AgentChatRequest_20kTasks(benchmark::State &state)
{
    ServerThread server;
    if (!BenchSupport::useStandIn(server, state))
        return;
    CloudSyncService cloud;
    cloud.setBaseUrl(server.url());
    cloud.configure(server.token());
    const QStringList lines = BenchSupport::memoLines(kLines);
    const QString memoText = lines.join(QLatin1Char('\n'));
    QList<TaskItem> tasks;
    tasks.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        TaskItem t;
        t.id = QStringLiteral("t%1").arg(i);
        t.rawText = lines[i];
        t.displayText = lines[i];
        t.lineIndex = i;
        if (i % 3 == 0)
            t.deadline = QDateTime(QDate(2026, 12, 1 + i % 28), QTime(9, 0));
        tasks.append(std::move(t));
    }
    // The network stack's first request sets itself up once per process.
    QCoro::waitFor(cloud.agentChat({}, {}, {}, {}, QStringLiteral("hi")));
    const auto ask = [&] {
        return QCoro::waitFor(cloud.agentChat(QStringLiteral("User: hi"), memoText, {}, tasks,
                                              QStringLiteral("what is due?")))
            .has_value();
    };
    watchRuns(state, [] {}, ask, "the request did not end");
    Endpoints::setForTests({});
}
BENCHMARK(BM_AgentChatRequest_20kTasks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else

#include <cstdio>

int main()
{
    std::puts("bench_sync_push measures the board beside the push: build it with zarvo_ui");
    return 0;
}

#endif
