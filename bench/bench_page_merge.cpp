// The three-way page merge on a large account: 1,000 pages of 5 KB against
// the server's copy and the synced baseline; pages changed on both sides are
// merged line by line.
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
    QHash<QString, PageMeta> meta;
};

// A few lines of a page changed: every n-th line gets a suffix.
QString editLines(const QString &text, int every, int offset, const QString &suffix)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = offset; i < lines.size(); i += every)
        lines[i] += suffix;
    return lines.join(QLatin1Char('\n'));
}

// serverEvery: every n-th page changed on the other device (newer time);
// localEvery: every n-th page changed here; bothEvery: every n-th page
// changed on both sides, on different lines and on one shared line.
Account makeAccount(int pages, int serverEvery, int localEvery, int bothEvery)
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
        a.meta.insert(page.id, PageMeta::of(page));
        MemoPage theirs = page;
        theirs.text = detached(page.text);
        const bool both = bothEvery > 0 && i % bothEvery == 0;
        if (both || (serverEvery > 0 && i % serverEvery == 0)) {
            theirs.text = editLines(detached(page.text), 17, 3, QStringLiteral(" (there)"));
            theirs.updatedAt = t0.addSecs(60);
        }
        if (both || (localEvery > 0 && i % localEvery == 1)) {
            page.text = editLines(page.text, 23, 3, QStringLiteral(" (here)"));
            page.updatedAt = t0.addSecs(30);
        }
        a.local.append(page);
        a.server.append(theirs);
    }
    return a;
}

void runMerge(benchmark::State &state, const Account &a)
{
    for (auto _ : state) {
        PageMergeResult r = mergePages(a.local, a.server, a.baseline, a.meta);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * a.local.size());
}

void BM_MergePages_1000x5KB_Unchanged(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 0, 0, 0));
}

void BM_MergePages_1000x5KB_10pctServerChanged_5pctLocal(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 10, 20, 0));
}

void BM_MergePages_1000x5KB_10pctChangedOnBothSides(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 0, 0, 10));
}

void BM_MergePages_1000x5KB_AllServerChanged(benchmark::State &state)
{
    runMerge(state, makeAccount(1000, 1, 0, 0));
}

// One page of 5 KB changed on both sides: the line matching and the merge.
void BM_MergeText_5KB_BothSides(benchmark::State &state)
{
    const QString base = pageText(1, 0);
    const QString local = editLines(base, 23, 3, QStringLiteral(" (here)"));
    const QString server = editLines(detached(base), 17, 3, QStringLiteral(" (there)"));
    for (auto _ : state) {
        TextMerge r = mergeText(base, local, server, true);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_MergePages_1000x5KB_Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages_1000x5KB_10pctServerChanged_5pctLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages_1000x5KB_10pctChangedOnBothSides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages_1000x5KB_AllServerChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeText_5KB_BothSides)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The merge logs each decided page; the figure is for the merge, not the terminal.
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
