// The long form of the two-desktop test: thousands of random edits on two
// desktops against the stand-in while it fails requests at random, then a
// quiet period. Reports the rounds per second and, as counters, what was lost
// (all of them must be zero) and whether everything converged; a loss marks
// the run as failed.
#include "bench_support.h"
#include "dev_server_fixture.h"
#include "two_device_soak.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_TwoDeviceSoak(benchmark::State &state)
{
    quint32 seed = 1;
    SoakReport total;
    for (auto _ : state) {
        DevServerFixture server;
        QTemporaryDir dir;
        if (!server.isRunning() || !dir.isValid()) {
            state.SkipWithError("the stand-in did not start");
            return;
        }
        SoakOptions options;
        options.seed = seed++;
        options.rounds = int(state.range(0));
        options.faultPercent = 8;
        options.maxPauseMs = 30;
        const SoakReport report = runTwoDeviceSoak(server, dir.path(), options);
        total.rounds += report.rounds;
        total.edits += report.edits;
        total.faultsArmed += report.faultsArmed;
        total.lostPages += report.lostPages;
        total.lostLines += report.lostLines;
        total.lostRenames += report.lostRenames;
        total.doubledLines += report.doubledLines;
        if (!report.ok()) {
            state.SkipWithError(qPrintable(report.summary() + QLatin1Char(' ') + report.problems.join(QLatin1String("; "))));
            return;
        }
    }
    state.SetItemsProcessed(total.rounds);
    state.counters["edits"] = total.edits;
    state.counters["faults"] = total.faultsArmed;
    state.counters["lostPages"] = total.lostPages;
    state.counters["lostLines"] = total.lostLines;
    state.counters["lostRenames"] = total.lostRenames;
    state.counters["doubledLines"] = total.doubledLines;
}

} // namespace

BENCHMARK(BM_TwoDeviceSoak)->Arg(3000)->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
