// The search for git repositories a working folder gets before a command
// writes in it (and again when it ends), over a project tree the size of a
// large node_modules: 100,000 folders, with a repository near the bottom.
// It runs before the approval card shows and again when the command ends.

#include "bench_support.h"
#include "platform/repository_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// Ten folders in each, five levels down (111,110 folders), made once per run.
QString bigProject()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QStringList level{dir->path()};
        for (int depth = 0; depth < 5; ++depth) {
            QStringList next;
            for (const QString &folder : std::as_const(level)) {
                for (int i = 0; i < 10; ++i) {
                    const QString made = folder + QStringLiteral("/p%1").arg(i);
                    QDir().mkdir(made);
                    next.append(made);
                }
            }
            level = next;
        }
        QProcess::execute(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), level.last()});
    }
    return dir->path();
}

void BM_RepositorySearch_111kFolders(benchmark::State &state)
{
    RepositoryGuard::searchFolders = 1'000'000;
    const QString root = bigProject();
    qsizetype found = 0;
    bool complete = false;
    for (auto _ : state) {
        found = RepositoryGuard::gitFolders(root, &complete).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["repositories"] = double(found);
    state.counters["complete"] = complete ? 1 : 0;
}
BENCHMARK(BM_RepositorySearch_111kFolders)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
