// The keystroke path while signed in to the cloud: one memo edit on an
// account of 100 pages of 5 KB. The push body is built when the debounce
// fires, so a keystroke pays only the dirty check and timer restarts; the
// second figure is that deferred build, once per burst.
#include "bench_support.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QString pageText(int page)
{
    QString text;
    for (int line = 0; text.size() < 5000; ++line)
        text += QStringLiteral("page %1 line %2 — meeting notes and tasks\n").arg(page).arg(line);
    return text;
}

struct SignedInAccount
{
    std::unique_ptr<ZarvoProvider> provider;

    SignedInAccount()
    {
        auto storage = std::make_unique<StorageService>();
        // In memory only: the figure is the UI thread's work, not the disk.
        storage->initWith(std::make_unique<PreferenceStore>(QString()), nullptr);
        provider = std::make_unique<ZarvoProvider>();
        provider->setStorageForTests(std::move(storage));
        provider->setUserEmail(QStringLiteral("bench@example.com"));
        provider->_loadUserData();
        QList<MemoPage> pages;
        for (int i = 0; i < 100; ++i) {
            MemoPage page;
            page.id = QString::number(i + 1);
            page.title = QStringLiteral("Page %1").arg(i + 1);
            page.text = pageText(i);
            page.touch();
            pages.append(page);
        }
        provider->memo().replacePagesFromSync(pages);
        SyncController &sync = provider->sync();
        // Nothing is sent: no event loop runs while measuring, so the
        // debounce never fires.
        sync.cloudSync().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        sync.cloudSync().configure(QStringLiteral("bench-token"));
        // As after a completed sync: every page equals its baseline.
        sync._captureSyncedBaseline(sync.pageSnapshot());
    }
};

void BM_UpdateMemo_SignedIn_100x5KB(benchmark::State &state)
{
    SignedInAccount account;
    MemoController &memo = account.provider->memo();
    QString text = memo.memoText();
    for (auto _ : state) {
        text += QLatin1Char('x');
        memo.updateMemo(text);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BuildPushBody_100x5KB(benchmark::State &state)
{
    SignedInAccount account;
    SyncController &sync = account.provider->sync();
    for (auto _ : state) {
        QByteArray body = CloudSyncService::encodeBody(sync.buildState());
        auto snapshot = sync.pageSnapshot();
        benchmark::DoNotOptimize(body);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

} // namespace

BENCHMARK(BM_UpdateMemo_SignedIn_100x5KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPushBody_100x5KB)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
