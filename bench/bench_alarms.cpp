// Task alarms: scheduling the whole list again after an analysis of 1,000
// tasks with alarm times in which one task changed (every analysis gives the
// tasks new ids, so the whole set is replaced).

#include "bench_support.h"
#include "services/calendar/alarm_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QList<TaskItem> alarmedTasks(const QDateTime &base, int count, int generation)
{
    QList<TaskItem> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QStringLiteral("task_%1_%2").arg(generation).arg(i);
        t.rawText = QStringLiteral("오후 3시 회의 %1").arg(i);
        t.displayText = t.rawText;
        // Spread over two months: some beyond one timer's range.
        t.alarmDateTime = base.addSecs(qint64(i) * 5'000);
        tasks.append(t);
    }
    return tasks;
}

void BM_RescheduleAlarms_1kTasksOneChanged(benchmark::State &state)
{
    AlarmService alarms;
    // The memo's lines name the same times in both analyses.
    const QDateTime base = QDateTime::currentDateTime().addDays(1);
    QList<TaskItem> lists[2] = {alarmedTasks(base, 1000, 0), alarmedTasks(base, 1000, 1)};
    lists[1][500].displayText = QStringLiteral("changed");
    alarms.scheduleAllAlarms(lists[0]);
    int turn = 1;
    for (auto _ : state) {
        alarms.scheduleAllAlarms(lists[turn]);
        turn ^= 1;
    }
    benchmark::DoNotOptimize(alarms.pendingCount());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RescheduleAlarms_1kTasksOneChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
