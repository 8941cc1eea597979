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

#include <cstdio>
#include <optional>

namespace {

void addTo(SoakReport &total, const SoakReport &report)
{
    total.rounds += report.rounds;
    total.edits += report.edits;
    total.faultsArmed += report.faultsArmed;
    total.lostPages += report.lostPages;
    total.lostLines += report.lostLines;
    total.lostRenames += report.lostRenames;
    total.doubledLines += report.doubledLines;
    total.broughtBackLines += report.broughtBackLines;
}

void reportTotals(benchmark::State &state, const SoakReport &total)
{
    state.SetItemsProcessed(total.rounds);
    state.counters["edits"] = total.edits;
    state.counters["faults"] = total.faultsArmed;
    state.counters["lostPages"] = total.lostPages;
    state.counters["lostLines"] = total.lostLines;
    state.counters["lostRenames"] = total.lostRenames;
    state.counters["doubledLines"] = total.doubledLines;
    state.counters["broughtBackLines"] = total.broughtBackLines;
}

// One soak against a stand-in and a folder of its own; none when either
// cannot start (the run is then marked as failed).
std::optional<SoakReport> soakOnAFreshStandIn(benchmark::State &state, const SoakOptions &options)
{
    DevServerFixture server;
    QTemporaryDir dir;
    if (!server.isRunning() || !dir.isValid()) {
        state.SkipWithError("the stand-in did not start");
        return std::nullopt;
    }
    return runTwoDeviceSoak(server, dir.path(), options);
}

void BM_TwoDeviceSoak(benchmark::State &state)
{
    quint32 seed = 1;
    SoakReport total;
    for (auto _ : state) {
        SoakOptions options;
        options.seed = seed++;
        options.rounds = int(state.range(0));
        options.faultPercent = 8;
        options.maxPauseMs = 30;
        const std::optional<SoakReport> report = soakOnAFreshStandIn(state, options);
        if (!report)
            return;
        addTo(total, *report);
        if (!report->ok()) {
            state.SkipWithError(qPrintable(report->summary() + QLatin1Char(' ') + report->problems.join(QLatin1String("; "))));
            return;
        }
    }
    reportTotals(state, total);
}

} // namespace

// The same at the length of the CI test, over a row of seeds, with the second
// desktop's clock that many seconds ahead (behind when negative). Every seed
// runs whatever an earlier one found; each seed's summary and findings go to
// standard error, the totals to the counters.
void BM_TwoDeviceSoakSeeds(benchmark::State &state)
{
    const int rounds = int(state.range(0));
    const qint64 skewMs = state.range(1) * 1000;
    const auto firstSeed = quint32(state.range(2));
    const auto seeds = quint32(state.range(3));
    SoakReport total;
    int failedSeeds = 0;
    for (auto _ : state) {
        for (quint32 seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            SoakOptions options;
            options.seed = seed;
            options.rounds = rounds;
            options.clockSkewMs = skewMs;
            const std::optional<SoakReport> report = soakOnAFreshStandIn(state, options);
            if (!report)
                return;
            std::fprintf(stderr, "seed %u skew %llds: %s\n", seed, static_cast<long long>(skewMs / 1000),
                         qPrintable(report->summary()));
            for (const QString &problem : report->problems)
                std::fprintf(stderr, "  %s\n", qPrintable(problem));
            addTo(total, *report);
            failedSeeds += report->ok() ? 0 : 1;
        }
    }
    reportTotals(state, total);
    state.counters["failedSeeds"] = failedSeeds;
    if (failedSeeds > 0)
        state.SkipWithError("a seed lost something, brought a line back or did not converge (see above)");
}

BENCHMARK(BM_TwoDeviceSoak)->Arg(3000)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_TwoDeviceSoakSeeds)
    ->ArgNames({"rounds", "skewS", "seed", "seeds"})
    ->Args({300, 0, 1, 20})
    ->Args({300, 90, 1, 20})
    ->Args({300, -90, 1, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
