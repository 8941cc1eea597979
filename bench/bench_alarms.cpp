// Task alarms: scheduling the whole list again after an analysis of 1,000
// tasks with alarm times in which one task changed (every analysis gives the
// tasks new ids, so the whole set is replaced), and the same on a page of
// 20,000 tasks of which every sixth has an alarm time (3,334 reminders), at
// once and as an analysis's follow-up sets them, in turns of the event loop
// (with the longest turn in the UI thread's processor time, "longest_turn_ms"),
// and the line memory of those reminders written as text to be stored.

#include "bench_support.h"
#include "ui_watch.h"
#include "services/calendar/alarm_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Every `every`th task has an alarm time; each list has strings of its own,
// as an analysis reads them anew.
QList<TaskItem> alarmedTasks(const QDateTime &base, int count, int generation, int every = 1)
{
    QList<TaskItem> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QStringLiteral("task_%1_%2").arg(generation).arg(i);
        t.rawText = i % every == 0 ? QStringLiteral("오후 3시 회의 %1").arg(i) : QStringLiteral("장보기 목록 %1").arg(i);
        t.displayText = t.rawText;
        // Spread over two months: some beyond one timer's range.
        if (i % every == 0)
            t.alarmDateTime = base.addSecs(qint64(i) * 5'000 / every);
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

void BM_RescheduleAlarms_20kTasksOneChanged(benchmark::State &state)
{
    AlarmService alarms;
    const QDateTime base = QDateTime::currentDateTime().addDays(1);
    QList<TaskItem> lists[2] = {alarmedTasks(base, 20'000, 0, 6), alarmedTasks(base, 20'000, 1, 6)};
    lists[1][10'001].displayText = QStringLiteral("changed");
    alarms.scheduleAllAlarms(lists[0]);
    int turn = 1;
    for (auto _ : state) {
        alarms.scheduleAllAlarms(lists[turn]);
        turn ^= 1;
    }
    state.counters["pending"] = alarms.pendingCount();
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(BM_RescheduleAlarms_20kTasksOneChanged)->Unit(benchmark::kMicrosecond);

void BM_RescheduleAlarmsInTurns_20kTasksOneChanged(benchmark::State &state)
{
    AlarmService alarms;
    const QDateTime base = QDateTime::currentDateTime().addDays(1);
    QList<TaskItem> lists[2] = {alarmedTasks(base, 20'000, 0, 6), alarmedTasks(base, 20'000, 1, 6)};
    lists[1][10'001].displayText = QStringLiteral("changed");
    alarms.scheduleAllAlarms(lists[0]);
    int turn = 1;
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        BenchSupport::UiWatch watch;
        alarms.scheduleAllAlarmsInTurns(lists[turn], [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        watch.stop();
        longest = std::max(longest, watch.longestBusyMs());
        turn ^= 1;
    }
    state.counters["pending"] = alarms.pendingCount();
    state.counters["longest_turn_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(BM_RescheduleAlarmsInTurns_20kTasksOneChanged)->Unit(benchmark::kMicrosecond);

// The line memory written as its owner stores it, after any change to it
// (a line given a time, one rung or forgotten), for the 3,334 reminders of
// a 20,000-task page: each at a time of its own ("1분 후", "D-3 오후 3시"), and
// all at one of three times (a page that repeats "오후 3시").
void BM_LineAlarmsText_3kLines(benchmark::State &state)
{
    AlarmService alarms;
    const QDateTime base = QDateTime::currentDateTime().addDays(1);
    QList<TaskItem> tasks = alarmedTasks(base, 20'000, 0, 6);
    if (state.range(0) == 1) {
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (tasks[i].alarmDateTime)
                tasks[i].alarmDateTime = QDateTime(base.date().addDays(i % 3), QTime(15, 0));
        }
    }
    alarms.scheduleAllAlarms(tasks);
    for (auto _ : state)
        benchmark::DoNotOptimize(alarms.lineAlarmsText());
    state.SetLabel(state.range(0) == 1 ? "three times" : "a time each");
}
BENCHMARK(BM_LineAlarmsText_3kLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
