// "terminal_exec" of a command that prints 50 MB: how much the resident
// memory grows (goal: under 20 MB) and the longest stretch the UI thread is
// held (goal: under 16 ms) while the output is drained and dropped.

#include "bench_support.h"
#include "services/agent/tools/terminal_exec_tool.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

#include <algorithm>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void BM_TerminalExec_50MBOutput(benchmark::State &state)
{
    TerminalExecTool tool;
    QJsonObject args;
    args.insert(QStringLiteral("command"), QStringLiteral("head -c 50000000 /dev/zero | tr '\\0' x"));
    double worstStallMs = 0;
    qint64 worstGrowthKb = 0;
    for (auto _ : state) {
        const qint64 before = residentKb();
        qint64 peak = before;
        BenchSupport::StallMeter meter([&peak] { peak = std::max(peak, residentKb()); });
        const ToolResult result = QCoro::waitFor(tool.execute(args));
        benchmark::DoNotOptimize(result.output().size());
        worstStallMs = std::max(worstStallMs, meter.longestMs());
        worstGrowthKb = std::max(worstGrowthKb, std::max(peak, residentKb()) - before);
    }
    state.SetBytesProcessed(state.iterations() * 50'000'000LL);
    state.counters["longest_stall_ms"] = worstStallMs;
    state.counters["rss_growth_mb"] = double(worstGrowthKb) / 1024.0;
}
BENCHMARK(BM_TerminalExec_50MBOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
