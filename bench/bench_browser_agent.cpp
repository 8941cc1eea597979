// One cloud poll of a long browser run: the status body of 1,000 steps and
// 10,000 log lines is read, and the one step that is new since the previous
// poll becomes its chat line. Only what is new may cost anything beyond the
// reading itself.
#include "bench_support.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/browser/computer_use_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Builds the body once per bench, before the clock runs. Steps are numbered from 1 and log lines
// from 0, so 1,000 steps end with number 1000 while 10,000 log lines end with "step 9999".
QByteArray statusBody(int steps, int logs)
{
    QJsonArray stepList;
    for (int i = 1; i <= steps; ++i)
        stepList.append(QJsonObject{{QStringLiteral("number"), i},
                                    {QStringLiteral("memory"), QStringLiteral("Looked at the results page %1").arg(i)},
                                    {QStringLiteral("nextGoal"), QStringLiteral("Open result %1 and read the price").arg(i)},
                                    {QStringLiteral("url"), QStringLiteral("https://shop.example.com/item/%1").arg(i)},
                                    {QStringLiteral("screenshotUrl"), QStringLiteral("https://cdn.example.com/s/%1.png").arg(i)},
                                    {QStringLiteral("actions"), QJsonArray{QStringLiteral("click"), QStringLiteral("scroll")}}});
    QJsonArray logList;
    for (int i = 0; i < logs; ++i)
        logList.append(QStringLiteral("INFO agent step %1: evaluating the page and choosing the next action").arg(i));
    const QJsonObject body{{QStringLiteral("status"), QStringLiteral("running")},
                           {QStringLiteral("steps"), stepList},
                           {QStringLiteral("logs"), logList},
                           {QStringLiteral("frameUrl"), QStringLiteral("https://cdn.example.com/live.png")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

struct Fixture : BenchSupport::StoreFixture
{
    ChatTabPtr tab;
    BrowserAgentRun run;

    Fixture()
    {
        // 24 hours in milliseconds, 86,400,000, which still fits in an int. A delay this long
        // keeps a delayed chat save from coming due during a run.
        provider->chat().timings().saveDelayMs = 24 * 3600 * 1000;
        tab = provider->chat().currentChatTab();
    }
    // Cuts the chat back to its length before the emission, so every iteration starts from the
    // same chat instead of one that grows by a line each time. It loops because one poll can add
    // more than one message, as with a step and a log line in developer mode. With nothing added
    // it does nothing.
    void dropNewLine(int before)
    {
        while (tab->messages.size() > before)
            tab->messages.removeLast();
    }
};

// Bytes to chat line: the whole poll's client-side work.
void BM_BrowserPoll_Decode_1000Steps_10kLogs_OneNewStep(benchmark::State &state)
{
    Fixture f;
    const QByteArray body = statusBody(1000, 10'000);
    // Taken once, before the first emission, so that messages already in the tab are kept by every
    // later cut.
    const auto before = f.tab->messages.size();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        QString why;
        const std::optional<ComputerUseStatus> status = ComputerUseService::parseStatus(doc.object(), &why);
        // Set again in each iteration, because the emission is handed these counters. With 999 of
        // the 1,000 steps counted as already shown, exactly one is new each time.
        int steps = 999;
        int logs = 0;
        f.provider->browser()._browserEmitStepsIfNeeded(f.tab, f.run, *status, steps, logs);
        benchmark::DoNotOptimize(steps);
        // Undoing the new line is the bench's own work, not the poll's, so the clock stands still
        // for it.
        state.PauseTiming();
        f.dropNewLine(int(before));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrowserPoll_Decode_1000Steps_10kLogs_OneNewStep)->Unit(benchmark::kMillisecond);

// The JSON reading alone: the floor the whole poll is compared with.
void BM_BrowserPoll_JsonOnly_1000Steps_10kLogs(benchmark::State &state)
{
    const QByteArray body = statusBody(1000, 10'000);
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // Using the result keeps the compiler from dropping the parse. The body has the same size
        // and content as in the decode bench, so the difference between the two times is the cost
        // of reading the status and emitting the line.
        benchmark::DoNotOptimize(doc.object().size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrowserPoll_JsonOnly_1000Steps_10kLogs)->Unit(benchmark::kMillisecond);

// The emission alone, with the status already read (developer mode on: one
// new log line too).
void BM_BrowserPoll_Emit_1000Steps_10kLogs_OneNewStep(benchmark::State &state)
{
    Fixture f;
    f.provider->setDeveloperMode(true);
    const QByteArray body = statusBody(1000, 10'000);
    QString why;
    // Read once outside the loop and const, so each iteration emits from the same status and no
    // parsing is timed.
    const ComputerUseStatus status = *ComputerUseService::parseStatus(QJsonDocument::fromJson(body).object(), &why);
    const auto before = f.tab->messages.size();
    for (auto _ : state) {
        int steps = 999;
        // One below the 10,000 lines in the body, as 999 is one below the 1,000 steps: one log
        // line and one step are left to emit.
        int logs = 9999;
        f.provider->browser()._browserEmitStepsIfNeeded(f.tab, f.run, status, steps, logs);
        benchmark::DoNotOptimize(steps);
        state.PauseTiming();
        f.dropNewLine(int(before));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrowserPoll_Emit_1000Steps_10kLogs_OneNewStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object comes before any fixture is built and outlives all the benches. The
    // core class is enough, as nothing here shows a widget.
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
