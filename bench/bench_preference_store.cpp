// What the preference store costs the UI thread, beside the single JSON file
// it replaced, in the same run: typing into a memo of a 50-workspace store
// (50 pages of 500 lines, their sync baselines and chat tabs: about 2.3 MB),
// the flush of one changed page, and the start-up load.
//
// "ui_max_ms" is the longest single keystroke (set and flush) on the UI
// thread: the stall a user would feel. The database's own writes run on its
// writer thread; BM_PreferenceFlushToDisk_* shows how long they take.
#include "bench_support.h"
#include "services/core/preference_database.h"
#include "services/core/preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWorkspaces = 50;
constexpr int kLines = 500;
const QString kPagesKey = QStringLiteral("zarvo_pages_u8f3c1a2b");
const QString kBaselineKey = QStringLiteral("zarvo_synced_page_baseline");
const QString kChatKey = QStringLiteral("zarvo_chat_tabs_u8f3c1a2b");

// The store as it was: every value in one JSON file, rewritten whole on every
// flush. Kept here, as it stood, to compare against in the same run.
class JsonFileStore
{
public:
    explicit JsonFileStore(QString path) : _path(std::move(path)) {}

    void load()
    {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            _values.insert(it.key(), PreferenceDatabase::fromJsonValue(it.value()));
    }
    void setString(const QString &key, const QString &value)
    {
        _values.insert(key, value);
        _dirty = true;
    }
    bool flush()
    {
        if (!_dirty)
            return true;
        QJsonObject obj;
        for (auto it = _values.cbegin(); it != _values.cend(); ++it)
            obj.insert(it.key(), PreferenceDatabase::toJsonValue(it.value()));
        QSaveFile file(_path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
        _dirty = !file.commit();
        return !_dirty;
    }

private:
    QString _path;
    QVariantMap _values;
    bool _dirty = false;
};

QString pageText(int workspace)
{
    QString text;
    for (int line = 0; line < kLines; ++line)
        text += QStringLiteral("- [ws%1] 회의 준비 %2 call Kim re: budget 12/%3 14:00\n")
                    .arg(workspace)
                    .arg(line)
                    .arg(1 + line % 28);
    return text;
}

// The values of a 50-workspace store, in the forms the app writes them.
struct Contents
{
    QJsonArray pages;
    QJsonObject baseline;
    QString chat;

    Contents()
    {
        for (int w = 0; w < kWorkspaces; ++w) {
            const QString id = QString::number(1765700000000LL + w);
            const QString text = pageText(w);
            pages.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("title"), QStringLiteral("Workspace %1").arg(w)},
                                     {QStringLiteral("text"), text},
                                     {QStringLiteral("workspaceId"), QStringLiteral("ws%1").arg(w)}});
            baseline.insert(id, text);
        }
        QString messages;
        for (int m = 0; m < 300; ++m)
            messages += QStringLiteral(R"(%1{"text":"message %2 안녕하세요, here is the answer","isUser":%3,"ts":1765701111%4})")
                            .arg(m ? QStringLiteral(",") : QString())
                            .arg(m)
                            .arg(m % 2 ? QStringLiteral("false") : QStringLiteral("true"))
                            .arg(m, 3, 10, QLatin1Char('0'));
        chat = QStringLiteral(R"({"idx":0,"tabs":[{"id":"1","title":"Chat 1","createdAt":1765701111111,"messages":[)") + messages
               + QStringLiteral("]}]}");
    }

    QString pagesText() const { return QString::fromUtf8(QJsonDocument(pages).toJson(QJsonDocument::Compact)); }
    QString baselineText() const { return QString::fromUtf8(QJsonDocument(baseline).toJson(QJsonDocument::Compact)); }

    template <typename Store>
    void fill(Store &store) const
    {
        store.setString(kPagesKey, pagesText());
        store.setString(kBaselineKey, baselineText());
        store.setString(kChatKey, chat);
        for (int i = 0; i < 40; ++i)
            store.setString(QStringLiteral("zarvo_setting_%1").arg(i), QStringLiteral("value %1").arg(i));
    }
};

const Contents &contents()
{
    static const Contents c;
    return c;
}

// The size of the store's values as the old JSON file held them: the runs
// are meant to use a store of at least 2 MB, as the users' grew to.
double storeMegabytes()
{
    const Contents &c = contents();
    const qsizetype bytes = c.pagesText().toUtf8().size() + c.baselineText().toUtf8().size() + c.chat.toUtf8().size();
    return double(bytes) / (1024.0 * 1024.0);
}

// One keystroke into the middle of workspace 25's page, in the stored text.
struct Typist
{
    QString pages = contents().pagesText();
    qsizetype at = pages.indexOf(QStringLiteral("[ws25] 회의 준비 250"));
    qint64 n = 0;

    const QString &type()
    {
        pages.insert(at + n % 64, QChar(u'a' + char16_t(n % 26)));
        ++n;
        return pages;
    }
};

template <typename Store>
void typing(benchmark::State &state, Store &store)
{
    Typist typist;
    double maxMs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const QString &text = typist.type();
        timer.start();
        // The worst case of the coalesced save: a flush on every keystroke.
        store.setString(kPagesKey, text);
        store.flush();
        maxMs = std::max(maxMs, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["ui_max_ms"] = maxMs;
    state.counters["store_MB"] = storeMegabytes();
    if (storeMegabytes() < 2.0)
        state.SkipWithError("the store is smaller than 2 MB");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

static void BM_PreferenceTyping_50Workspaces_JsonFile(benchmark::State &state)
{
    QTemporaryDir dir;
    JsonFileStore store(dir.filePath(QStringLiteral("preferences.json")));
    contents().fill(store);
    store.flush();
    typing(state, store);
}
BENCHMARK(BM_PreferenceTyping_50Workspaces_JsonFile)->Unit(benchmark::kMillisecond);

static void BM_PreferenceTyping_50Workspaces_Sqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.db")));
    store.load();
    contents().fill(store);
    store.waitForWrites();
    typing(state, store);
    store.waitForWrites();
}
BENCHMARK(BM_PreferenceTyping_50Workspaces_Sqlite)->Unit(benchmark::kMicrosecond);

template <typename Store>
void flushOnePage(benchmark::State &state, Store &store, bool toDisk)
{
    Typist typist;
    for (auto _ : state) {
        state.PauseTiming();
        const QString &text = typist.type();
        store.setString(kPagesKey, text);
        state.ResumeTiming();
        if constexpr (std::is_same_v<Store, PreferenceStore>) {
            if (toDisk)
                store.waitForWrites();
            else
                store.flush();
        } else {
            store.flush();
        }
        if constexpr (std::is_same_v<Store, PreferenceStore>) {
            // The writer's work is not the UI thread's: let it finish outside the clock.
            state.PauseTiming();
            store.waitForWrites();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

static void BM_PreferenceFlush_OneChangedPage_JsonFile(benchmark::State &state)
{
    QTemporaryDir dir;
    JsonFileStore store(dir.filePath(QStringLiteral("preferences.json")));
    contents().fill(store);
    store.flush();
    flushOnePage(state, store, true);
}
BENCHMARK(BM_PreferenceFlush_OneChangedPage_JsonFile)->Unit(benchmark::kMillisecond);

static void BM_PreferenceFlush_OneChangedPage_Sqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.db")));
    store.load();
    contents().fill(store);
    store.waitForWrites();
    flushOnePage(state, store, false);
}
BENCHMARK(BM_PreferenceFlush_OneChangedPage_Sqlite)->Unit(benchmark::kMicrosecond);

// The same flush, waited for until it is on disk (the writer thread's time).
static void BM_PreferenceFlushToDisk_OneChangedPage_Sqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("preferences.db")));
    store.load();
    contents().fill(store);
    store.waitForWrites();
    flushOnePage(state, store, true);
}
BENCHMARK(BM_PreferenceFlushToDisk_OneChangedPage_Sqlite)->Unit(benchmark::kMillisecond);

static void BM_PreferenceStartupLoad_50Workspaces_JsonFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        JsonFileStore store(path);
        contents().fill(store);
        store.flush();
    }
    for (auto _ : state) {
        JsonFileStore store(path);
        store.load();
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreferenceStartupLoad_50Workspaces_JsonFile)->Unit(benchmark::kMillisecond);

static void BM_PreferenceStartupLoad_50Workspaces_Sqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.db"));
    {
        PreferenceStore store(path);
        store.load();
        contents().fill(store);
    }
    for (auto _ : state) {
        PreferenceStore store(path);
        store.load();
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreferenceStartupLoad_50Workspaces_Sqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
