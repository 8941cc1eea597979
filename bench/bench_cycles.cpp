// The cycle list's two hot computations: the next run of every cycle (the
// load and every merge schedule cycles that lack one) and the merge of the
// back end's copy with the local list, with the canonical comparison that
// decides whether anything is saved. The goal for each is 5 ms at 1,000
// cycles.
#include "bench_support.h"
#include "services/cycles/cycle_store.h"
#include "utils/local_zone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kFrom(QDate(2026, 3, 4), QTime(10, 17, 23));

QList<CycleTask> makeCycles(int n)
{
    QList<CycleTask> cycles;
    cycles.reserve(n);
    for (int i = 0; i < n; ++i) {
        CycleTask c = CycleTask::make(QStringLiteral("cycle-%1").arg(i, 5, 10, QLatin1Char('0')),
                                      QStringLiteral("사이클 %1").arg(i), QStringLiteral("매일 뉴스 검색 %1").arg(i),
                                      CycleFrequency(i % 4), 1 + i % 6,
                                      QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
        c.weekDay = 1 + i % 7;
        c.intervalMinutes = 15 + i % 120;
        c.createdAt = kFrom.addDays(-(i % 30));
        c.nextRunAt = c.calculateNextRun(kFrom);
        c.lastResult = QStringLiteral("결과 %1").arg(i);
        cycles.append(c);
    }
    return cycles;
}

void BM_NextRun_1000Cycles(benchmark::State &state)
{
    const QList<CycleTask> cycles = makeCycles(1000);
    for (auto _ : state) {
        for (const CycleTask &c : cycles)
            benchmark::DoNotOptimize(c.calculateNextRun(kFrom));
    }
    state.SetItemsProcessed(state.iterations() * cycles.size());
}

// The server holds the same cycles in another order, half of them with a
// newer run state: the merge changes the list and the comparison says so.
void BM_MergeCycles_1000Local1000Server(benchmark::State &state)
{
    const QList<CycleTask> local = makeCycles(1000);
    QList<QJsonObject> server;
    for (qsizetype i = local.size() - 1; i >= 0; --i) {
        QJsonObject json = local[i].toJson();
        if (i % 2)
            json.insert(QStringLiteral("lastResult"), QStringLiteral("server result %1").arg(i));
        server.append(json);
    }
    for (auto _ : state) {
        const CycleStore::Merged merged = CycleStore::merge(local, server, kFrom);
        benchmark::DoNotOptimize(merged.changed);
    }
    state.SetItemsProcessed(state.iterations() * (local.size() + server.size()));
}

} // namespace

BENCHMARK(BM_NextRun_1000Cycles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeCycles_1000Local1000Server)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // As the application does at start.
    LocalZone::readOncePerProcess();
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
