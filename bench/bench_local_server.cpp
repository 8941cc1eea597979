// UI-thread time of the loopback API's heaviest answers: the task list with
// 1,000 tasks and a search over 1,000 tasks and 50 pages of 5 KB. The request
// goes through the whole handler (checks, routing, JSON encoding); the socket
// work is left out, as it does not run in the handler.
#include "services/local_server/local_http_adapter.h"
#include "services/local_server/local_server_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

struct Fixture
{
    LocalServerService service;
    QList<TaskItem> tasks;
    QList<MemoPage> pages;

    Fixture()
    {
        for (int i = 0; i < 1000; ++i) {
            TaskItem t;
            t.id = QStringLiteral("task-%1").arg(i);
            t.rawText = QStringLiteral("Task number %1 about the quarterly report").arg(i);
            t.displayText = t.rawText;
            t.priority = TaskPriority(i % kTaskPriorityCount);
            tasks.append(t);
        }
        for (int i = 0; i < 50; ++i) {
            MemoPage p;
            p.id = QString::number(i);
            p.title = QStringLiteral("Page %1").arg(i);
            p.text = QString(5000, QLatin1Char('a'));
            pages.append(p);
        }
        service.getTasks = [this] { return tasks; };
        service.getPages = [this] { return pages; };
    }

    LocalHttpRequest request(const QString &path, const QString &query = {})
    {
        LocalHttpRequest r;
        r.method = "GET";
        r.path = path;
        r.query = QUrlQuery(query);
        // No server is bound in the benchmark, so the bound port reads 0.
        r.headers = {{"Host", "127.0.0.1:0"}};
        return r;
    }
};

void BM_GetTasks1000(benchmark::State &state)
{
    Fixture f;
    const LocalHttpRequest r = f.request(QStringLiteral("/tasks"));
    for (auto _ : state) {
        const LocalHttpResponse response = f.service._handleRequest(r);
        if (response.status != 200)
            state.SkipWithError("not served");
        benchmark::DoNotOptimize(response.body.size());
    }
}
BENCHMARK(BM_GetTasks1000)->Unit(benchmark::kMillisecond);

void BM_Search1000Tasks50Pages(benchmark::State &state)
{
    Fixture f;
    const LocalHttpRequest r = f.request(QStringLiteral("/search"), QStringLiteral("q=REPORT"));
    for (auto _ : state) {
        const LocalHttpResponse response = f.service._handleRequest(r);
        if (response.status != 200)
            state.SkipWithError("not served");
        benchmark::DoNotOptimize(response.body.size());
    }
}
BENCHMARK(BM_Search1000Tasks50Pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
