// The Google Calendar auto-sync of a memo with 1,000 and 10,000 dated tasks
// against the stand-in, which runs on a thread of its own so that only the
// app's work counts on the UI thread. Each run starts with an empty calendar
// and no task known as sent. Reports the requests sent (listings and inserts
// per run), the longest stretch the UI thread was held while the sync ran
// (wall clock, and its own processor time), and the UI thread's processor
// time for the whole run. Then the same for the pass every later analysis
// starts (every task sent, its marker checked for a gone task), and for a
// pass with every task in the calendar but none known as sent, outside the
// timed run. Goals at 10,000 tasks: no stretch over 8 ms, under a second of
// UI-thread time in all. A second bench clears a page whose every task was
// sent and measures the pass that deletes their events. The inserts go
// without the app's pace (a few at once, then five a second): the UI
// thread's share of a pass is the figure, and at the pace a pass of 10,000
// would take minutes; bench/home.sh shows the process at the pace.
#include "bench_support.h"
#include "stand_in_thread.h"
#include "ui_watch.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/google/session_controller.h"
#include "providers/memo/memo_controller.h"
#include "services/core/endpoints.h"
#include "services/google/google_calendar_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>


namespace {

using BenchSupport::kEmail;
using BenchSupport::ServerThread;
using BenchSupport::useStandIn;

// One automatic pass, watched: the UI thread's processor time for it, and
// its longest busy stretch and stall.
BenchSupport::Watched watchPass(ZarvoProvider &p)
{
    return BenchSupport::watchUi([&p] {
        QCoro::waitFor(p.calendar()._autoSyncToGoogle());
        return true;
    });
}

// Forgets every task sent, as a new account would.
void forgetSentTasks(ZarvoProvider &p)
{
    p.calendar().clearAccountData();
    p.storage().prefs().remove(QStringLiteral("zarvo_google_synced_task_keys"));
}

// A long page is read off the UI thread: its tasks land a few turns later.
void loadPage(ZarvoProvider &p, int tasks)
{
    p._loadUserData();
    p.memo()._primeTasksFromMemo();
    QElapsedTimer waited;
    waited.start();
    while (p.memo().rawTasks().size() < tasks * 9 / 10 && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_CalendarAutoSync_DatedTasks(benchmark::State &state)
{
    const int kTasks = int(state.range(0));
    ServerThread server;
    if (!useStandIn(server, state))
        return;
    QStringList lines;
    for (int i = 0; i < kTasks; ++i)
        lines << QStringLiteral("deliverable %1 %2/%3").arg(i).arg(1 + (i / 28) % 12).arg(1 + i % 28);
    BenchSupport::StoreFixture f([&lines](PreferenceStore &store) { BenchSupport::storeOnePage(store, lines); });
    ZarvoProvider &p = *f.provider;
    p.calendar().sendPace().intervalMs = 0;
    loadPage(p, kTasks);
    p.session().googleCalendar().signInWithTokenForTests(server.token(), kEmail);
    int dated = 0;
    for (const TaskItem &t : p.memo().rawTasks())
        dated += t.deadline ? 1 : 0;
    if (dated < kTasks * 9 / 10) {
        state.SkipWithError("the parser found too few dated tasks");
        return;
    }

    // The network stack's first request sets itself up on the UI thread
    // (proxy and connection set-up) once per process: done before measuring.
    QCoro::waitFor(p.calendar().fetchGoogleEvents());

    double longest = 0;
    double longestBusy = 0;
    double cpu = 0;
    int lists = 0;
    int inserts = 0;
    double nextLongestBusy = 0;
    double nextCpu = 0;
    double heldLongestBusy = 0;
    double heldCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server.emptyCalendar();
        forgetSentTasks(p);
        state.ResumeTiming();
        const BenchSupport::Watched first = watchPass(p);
        cpu += first.cpuMs;
        if (!first.valid) {
            state.SkipWithError("the UI thread's state cannot be read");
            break;
        }
        longest = std::max(longest, first.longestStallMs);
        longestBusy = std::max(longestBusy, first.longestBusyMs);
        const auto [l, i] = server.counts();
        lists += l;
        inserts += i;
        // The pass every later analysis starts: each marker sent is checked
        // for a gone task first, and nothing is left to send.
        state.PauseTiming();
        const BenchSupport::Watched next = watchPass(p);
        nextCpu += next.cpuMs;
        nextLongestBusy = std::max(nextLongestBusy, next.longestBusyMs);
        // A calendar that holds every task already while none is known as
        // sent (markers lost, another device): each is found in the listing.
        forgetSentTasks(p);
        const BenchSupport::Watched held = watchPass(p);
        heldCpu += held.cpuMs;
        heldLongestBusy = std::max(heldLongestBusy, held.longestBusyMs);
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["lists_per_run"] = double(lists) / runs;
    state.counters["inserts_per_run"] = double(inserts) / runs;
    state.counters["longest_ui_stall_ms"] = longest;
    state.counters["longest_ui_busy_ms"] = longestBusy;
    state.counters["ui_cpu_ms_per_run"] = cpu / runs;
    state.counters["next_pass_longest_ui_busy_ms"] = nextLongestBusy;
    state.counters["next_pass_ui_cpu_ms"] = nextCpu / runs;
    state.counters["held_pass_longest_ui_busy_ms"] = heldLongestBusy;
    state.counters["held_pass_ui_cpu_ms"] = heldCpu / runs;
    state.SetItemsProcessed(int64_t(state.iterations()) * dated);
    Endpoints::setForTests({});
}
BENCHMARK(BM_CalendarAutoSync_DatedTasks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Waits for the analysis of the text given and its follow-up steps to end,
// with the account signed out so that no pass starts from it.
void analyseSignedOut(ZarvoProvider &p, const QString &text)
{
    p.session().googleCalendar().signOutForTests();
    p.memo().updateMemo(text);
    QCoro::waitFor(p.memo()._analyzeWithGemini());
    QElapsedTimer waited;
    waited.start();
    while ((p.memo().isAnalyzing() || p.calendar().autoSyncRunning()) && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// A page whose every dated task is in the calendar is cleared but for one
// undated line: the pass that follows deletes every task's event. Reports
// the deletes per run, the UI thread's longest busy stretch in that pass and
// its processor time for the pass.
void BM_CalendarAutoSync_PageCleared(benchmark::State &state)
{
    const int kTasks = int(state.range(0));
    ServerThread server;
    if (!useStandIn(server, state))
        return;
    // Dated from tomorrow on: a past day's event is the record of that day
    // and stays when its line goes.
    const QDate from = QDate::currentDate().addDays(1);
    QStringList lines;
    for (int i = 0; i < kTasks; ++i) {
        const QDate d = from.addDays(i % 300);
        lines << QStringLiteral("deliverable %1 %2/%3").arg(i).arg(d.month()).arg(d.day());
    }
    const QString page = lines.join(QLatin1Char('\n'));
    BenchSupport::StoreFixture f([&lines](PreferenceStore &store) { BenchSupport::storeOnePage(store, lines); });
    ZarvoProvider &p = *f.provider;
    p.calendar().sendPace().intervalMs = 0;
    loadPage(p, kTasks);
    GoogleCalendarService &google = p.session().googleCalendar();
    google.signInWithTokenForTests(server.token(), kEmail);
    QCoro::waitFor(p.calendar().fetchGoogleEvents());

    double longestBusy = 0;
    double cpu = 0;
    int deletes = 0;
    int sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server.emptyCalendar();
        forgetSentTasks(p);
        analyseSignedOut(p, page);
        google.signInWithTokenForTests(server.token(), kEmail);
        QCoro::waitFor(p.calendar()._autoSyncToGoogle());
        sent += server.counts().second;
        analyseSignedOut(p, QStringLiteral("notes"));
        google.signInWithTokenForTests(server.token(), kEmail);
        server.resetCounts();
        state.ResumeTiming();
        const BenchSupport::Watched cleared = watchPass(p);
        cpu += cleared.cpuMs;
        if (!cleared.valid) {
            state.SkipWithError("the UI thread's state cannot be read");
            break;
        }
        longestBusy = std::max(longestBusy, cleared.longestBusyMs);
        deletes += server.deletes();
    }
    const double runs = double(state.iterations());
    state.counters["inserts_before_per_run"] = double(sent) / runs;
    state.counters["deletes_per_run"] = double(deletes) / runs;
    state.counters["longest_ui_busy_ms"] = longestBusy;
    state.counters["ui_cpu_ms_per_run"] = cpu / runs;
    Endpoints::setForTests({});
}
BENCHMARK(BM_CalendarAutoSync_PageCleared)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
