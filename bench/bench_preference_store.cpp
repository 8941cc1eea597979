// What one preference write costs the UI thread while the user types: the
// file write is coalesced, so a write is a map update plus a timer check.
#include "bench_support.h"
#include "services/core/preference_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_PreferenceWrite_TypingBurst(benchmark::State &state)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
    store.load();
    // A realistic store: a few dozen settings and one large memo.
    for (int i = 0; i < 40; ++i)
        store.setString(QStringLiteral("zarvo_setting_%1").arg(i), QStringLiteral("value %1").arg(i));
    QString memo(20000, QLatin1Char('m'));
    qint64 i = 0;
    for (auto _ : state) {
        memo[int(i % memo.size())] = QLatin1Char('a' + char(i % 26));
        store.setString(QStringLiteral("zarvo_memo_text"), memo);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    store.flush();
}
BENCHMARK(BM_PreferenceWrite_TypingBurst);

static void BM_PreferenceFlush_20kMemo(benchmark::State &state)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
    store.load();
    const QString memo(20000, QLatin1Char('m'));
    qint64 i = 0;
    for (auto _ : state) {
        store.setString(QStringLiteral("zarvo_memo_text"), memo + QString::number(i++));
        store.flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreferenceFlush_20kMemo);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
