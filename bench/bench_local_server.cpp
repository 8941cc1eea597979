// UI-thread time of the loopback API's heaviest answers: the task list with
// 1,000 tasks and a search over 1,000 tasks and 50 pages of 5 KB. The request
// goes through the whole handler (checks, routing, JSON encoding); the socket
// work is left out, as it does not run in the handler.
#include "local_server_samples.h"
#include "services/local_server/local_http_adapter.h"
#include "services/local_server/local_server_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Fixture
{
    LocalServerService service;
    QList<TaskItem> tasks;
    QList<MemoPage> pages;

    Fixture()
        : tasks(sampleTasks(1000))
        , pages(samplePages(50, 5000))
    {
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

// One client of the load run: a request on a connection of its own, read to
// the end of the body; nullopt when the connection failed or dropped.
std::optional<qint64> timedExchange(quint16 port, const QByteArray &target)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(30000))
        return std::nullopt;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray got;
    while (true) {
        if (!socket.waitForReadyRead(30000) && socket.bytesAvailable() == 0)
            return std::nullopt;
        got += socket.readAll();
        const qsizetype headEnd = got.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        const QByteArray head = got.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (got.size() >= headEnd + 4 + length)
            return got.startsWith("HTTP/1.1 200") ? std::optional<qint64>(timer.nsecsElapsed()) : std::nullopt;
    }
}

// Fifty local tools for ten seconds, each sending its next request as soon as
// the last one is answered: a ping, a page, a search in turn. The server runs
// on this thread as in the app; the clients run on threads of their own.
void BM_FiftyClientsTenSeconds(benchmark::State &state)
{
    Fixture f;
    f.service.setPort(0);
    if (!f.service.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    const quint16 port = f.service.boundPort();
    for (auto _ : state) {
        std::mutex lock;
        std::vector<qint64> latencies;
        std::atomic<int> dropped = 0;
        std::atomic<int> running = 50;
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> clients;
        for (int c = 0; c < 50; ++c) {
            clients.emplace_back([&, c] {
                std::vector<qint64> mine;
                for (int n = 0; clock.elapsed() < 10000; ++n) {
                    const QByteArray targets[] = {"/ping", "/pages/" + QByteArray::number((c + n) % 50),
                                                  "/search?q=number%20" + QByteArray::number((c * 7 + n) % 1000)};
                    if (const auto ns = timedExchange(port, targets[n % 3]))
                        mine.push_back(*ns);
                    else
                        ++dropped;
                }
                const std::lock_guard guard(lock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
                --running;
            });
        }
        while (running > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (std::thread &t : clients)
            t.join();
        std::sort(latencies.begin(), latencies.end());
        const auto percentile = [&](double p) {
            return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))] / 1e6;
        };
        state.counters["requests"] = double(latencies.size());
        state.counters["dropped"] = double(dropped);
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.SetItemsProcessed(qint64(latencies.size()));
    }
}
BENCHMARK(BM_FiftyClientsTenSeconds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
