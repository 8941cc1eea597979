// The three-way page merge on a large account: 1,000 pages of 5 KB against
// the server's copy, the synced baseline and the dirty set.
#include "bench_support.h"
#include "services/sync/page_merge.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A page text of about 5 KB, distinct per page.
QString pageText(int page, int variant)
{
    QString text;
    text.reserve(5200);
    for (int line = 0; text.size() < 5000; ++line)
        text += QStringLiteral("page %1 line %2 variant %3 — meeting notes and tasks\n").arg(page).arg(line).arg(variant);
    return text;
}

// A copy that shares no storage, as a reply parsed from the network is.
QString detached(const QString &text)
{
    return QString(text.constData(), text.size());
}

struct Account
{
    QList<MemoPage> local;
    QList<MemoPage> server;
    QHash<QString, QString> baseline;
    DirtyPageSet dirty;
};

// changedEvery: every n-th page changed on the other device (newer time);
// dirtyEvery: every n-th page changed here and not yet pushed.
Account makeAccount(int pages, int changedEvery, int dirtyEvery)
{
    Account a;
    const QDateTime t0(QDate(2025, 3, 1), QTime(9, 0));
    for (int i = 0; i < pages; ++i) {
        MemoPage page;
        page.id = QString::number(i + 1);
        page.title = QStringLiteral("Page %1").arg(i + 1);
        page.text = pageText(i, 0);
        page.updatedAt = t0;
        a.baseline.insert(page.id, page.text);
        MemoPage theirs = page;
        theirs.text = detached(page.text);
        if (changedEvery > 0 && i % changedEvery == 0) {
            theirs.text = pageText(i, 1);
            theirs.updatedAt = t0.addSecs(60);
        }
        if (dirtyEvery > 0 && i % dirtyEvery == 1) {
            page.text = pageText(i, 2);
            a.dirty.insert(page.id);
        }
        a.local.append(page);
        a.server.append(theirs);
    }
    return a;
}

void runMerge(benchmark::State &state, const Account &a)
{
    for (auto _ : state) {
        PageMergeResult r = mergePages(a.local, a.server, a.baseline, a.dirty);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * a.local.size());
}

void BM_MergePages_1000x5KB_Unchanged(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 0, 0));
}

void BM_MergePages_1000x5KB_10pctServerChanged_5pctDirty(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 10, 20));
}

void BM_MergePages_1000x5KB_AllServerChanged(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 1, 0));
}

} // namespace

BENCHMARK(BM_MergePages_1000x5KB_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages_1000x5KB_10pctServerChanged_5pctDirty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages_1000x5KB_AllServerChanged)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The merge logs each decided page; the figure is for the merge, not the terminal.
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
