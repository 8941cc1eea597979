// The task engine's hot paths on large accounts: re-deriving the
// all-projects view after one keystroke, and the completion filter over a
// long completion memory.
#include "bench_support.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// `pages` pages of `lines` memo lines each, in the signed-out store.
QString pagesJson(int pages, int lines)
{
    QJsonArray list;
    for (int p = 0; p < pages; ++p) {
        QStringList text;
        for (int l = 0; l < lines; ++l)
            text << BenchSupport::memoLine(l, p * 1000 + l);
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(p + 1)},
                                {QStringLiteral("title"), QStringLiteral("Page %1").arg(p + 1)},
                                {QStringLiteral("text"), text.join(QLatin1Char('\n'))}});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson());
}

struct Fixture : BenchSupport::StoreFixture
{
    Fixture(int pages, int lines)
        : StoreFixture([&](PreferenceStore &store) {
            store.setString(QStringLiteral("zarvo_pages"), pagesJson(pages, lines));
        })
    {
        provider->_loadUserData();
    }
};

} // namespace

static void BM_AllProjectsView_AfterKeystroke_50x500(benchmark::State &state)
{
    Fixture f(50, 500);
    MemoController &memo = f.provider->memo();
    memo.setAllProjectsMode(true);
    benchmark::DoNotOptimize(memo.tasks()); // first build parses every page once
    QString text = memo.memoText();
    int i = 0;
    for (auto _ : state) {
        text += QLatin1Char('a' + char(i++ % 26));
        memo.updateMemo(text);
        benchmark::DoNotOptimize(memo.tasks());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllProjectsView_AfterKeystroke_50x500)->Unit(benchmark::kMillisecond);

static void BM_CompletionFilter_10kTexts_200Tasks(benchmark::State &state)
{
    Fixture f(1, 200);
    MemoController &memo = f.provider->memo();
    QStringList remembered;
    for (int i = 0; i < 10000; ++i)
        remembered << QStringLiteral("completed errand number %1 done").arg(i);
    f.provider->storage().prefs().setStringList(QStringLiteral("zarvo_completed_raw_texts"), remembered);
    memo._loadCompletedRawTexts();
    const QList<TaskItem> tasks = memo.aiParser().parseNotes(memo.memoText());
    memo._filterCompletedTasks(tasks); // builds the index once per change of the memory
    for (auto _ : state)
        benchmark::DoNotOptimize(memo._filterCompletedTasks(tasks));
    state.SetItemsProcessed(state.iterations() * tasks.size());
}
BENCHMARK(BM_CompletionFilter_10kTexts_200Tasks)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The engine logs one line per filtered task; keep the figures readable.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    return BenchSupport::runBenchmarks(argc, argv);
}
