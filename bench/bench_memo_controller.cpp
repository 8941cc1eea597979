// The task engine's hot paths on large accounts: re-deriving the
// all-projects view after one keystroke, and the completion filter over a
// long completion memory.
#include "platform/data_protection.h"
#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/preference_store.h"
#include "services/storage_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class NoProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return false; }
    bool isReady() const override { return false; }
    std::optional<QByteArray> protect(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

QString memoLine(int page, int line)
{
    static const char *const kinds[] = {"D-3 발표 준비 %1", "meeting with team %1 tomorrow", "12/25 파티 준비 %1",
                                        "buy groceries %1", "오후 3시 회의 %1", "- [ ] write report %1"};
    return QString::fromUtf8(kinds[line % 6]).arg(page * 1000 + line);
}

struct Fixture
{
    QTemporaryDir dir;
    NoProtection protection;
    std::unique_ptr<ZarvoProvider> provider;

    explicit Fixture(int pages, int lines)
    {
        QJsonArray list;
        for (int p = 0; p < pages; ++p) {
            QStringList text;
            for (int l = 0; l < lines; ++l)
                text << memoLine(p, l);
            list.append(QJsonObject{{QStringLiteral("id"), QString::number(p + 1)},
                                    {QStringLiteral("title"), QStringLiteral("Page %1").arg(p + 1)},
                                    {QStringLiteral("text"), text.join(QLatin1Char('\n'))}});
        }
        auto store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        store->setString(QStringLiteral("zarvo_pages"), QString::fromUtf8(QJsonDocument(list).toJson()));
        auto storage = std::make_unique<StorageService>();
        storage->initWith(std::move(store), &protection);
        provider = std::make_unique<ZarvoProvider>();
        provider->setStorageForTests(std::move(storage));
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
