// The local agent's file tools on large inputs: the longest stretch a
// recursive listing or search of 200,000 files holds the UI thread (goal:
// under 16 ms), and reading a 10 MiB file of 1,000,000 lines for its first
// 200 (goal: under 150 ms).

#include "bench_support.h"
#include "services/agent/tools/file_list_tool.h"
#include "services/agent/tools/file_read_tool.h"
#include "services/agent/tools/file_search_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 500; // 200,000 files
constexpr int kLines = 1'000'000;

// The tree is made once per program run: 400 folders of 500 empty files.
const QString &bigTree()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int d = 0; d < kFolders; ++d) {
            const QString folder = dir->filePath(QStringLiteral("folder%1").arg(d));
            QDir().mkpath(folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                QFile file(folder + QStringLiteral("/file%1.txt").arg(f));
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    static const QString path = dir->path();
    return path;
}

const QString &bigTextFile()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath(QStringLiteral("lines.txt"));
        QByteArray bytes;
        bytes.reserve(kLines * 10);
        for (int i = 0; i < kLines; ++i)
            bytes += QByteArray::number(i).rightJustified(9, '0') + '\n';
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

// Runs one tool call to its end; answers the longest UI-thread stall in milliseconds.
double longestStall(AgentTool &tool, const QJsonObject &args)
{
    BenchSupport::StallMeter meter;
    QCoro::waitFor(tool.execute(args));
    return meter.longestMs();
}

void runWalk(benchmark::State &state, AgentTool &tool, const QJsonObject &args)
{
    double worst = 0;
    for (auto _ : state)
        worst = std::max(worst, longestStall(tool, args));
    state.SetItemsProcessed(state.iterations() * qint64(kFolders) * kFilesPerFolder);
    state.counters["longest_stall_ms"] = worst;
}

void BM_FileListRecursive_200kFiles(benchmark::State &state)
{
    FileListTool tool;
    QJsonObject args;
    args.insert(QStringLiteral("path"), bigTree());
    args.insert(QStringLiteral("recursive"), true);
    args.insert(QStringLiteral("pattern"), QStringLiteral("*.none")); // matches nothing: the whole tree is walked
    runWalk(state, tool, args);
}
BENCHMARK(BM_FileListRecursive_200kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileSearch_200kFiles(benchmark::State &state)
{
    FileSearchTool tool;
    QJsonObject args;
    args.insert(QStringLiteral("directory"), bigTree());
    args.insert(QStringLiteral("pattern"), QStringLiteral("*.none"));
    runWalk(state, tool, args);
}
BENCHMARK(BM_FileSearch_200kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileRead_10MiB_1MLines_First200(benchmark::State &state)
{
    FileReadTool tool;
    QJsonObject args;
    args.insert(QStringLiteral("path"), bigTextFile());
    args.insert(QStringLiteral("maxLines"), 200);
    for (auto _ : state) {
        const ToolResult result = QCoro::waitFor(tool.execute(args));
        if (!result.success())
            state.SkipWithError("file_read failed");
        benchmark::DoNotOptimize(result.output().size());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FileRead_10MiB_1MLines_First200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
