// Fifty local tools at once, each sending 1,000 requests one after the other
// to the loopback API, as HTTP/1.1 clients do: the connection is kept between
// requests, every tenth request asks for the close, every fiftieth comes as
// HTTP/1.0. The server runs on this thread as in the app; the clients run on
// threads of their own. The figure that matters is `dropped`: requests that
// never got their whole answer. It must be 0.
//
// A kept connection that the server closed while it was idle, to make room,
// can meet the client's next request on its way in; the server never read
// that request, so the client sends it again on a new connection, as HTTP
// clients do. Those are counted apart (`resent_after_idle_close`), and the
// server's own count of handled requests shows that none of them had been
// read (`handled_not_answered` must be 0 too); they
// happen only when the server is full, which the second run (a limit of 16
// connections for 50 clients) forces. `close_not_honoured` counts closes the
// client asked for and did not see within 30 s.
#include "bench_support.h"
#include "local_server_samples.h"
#include "services/local_server/local_server_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 50;
constexpr int kRequestsEach = 1000;
constexpr int kWaitMs = 30'000;

struct Tally
{
    std::atomic<int> answered = 0;
    std::atomic<int> dropped = 0;
    std::atomic<int> resent = 0;
    std::atomic<int> notClosed = 0;
};

// The length of a whole answer at the start of `got`, or -1 while it is not
// all there.
qsizetype wholeAnswer(const QByteArray &got)
{
    const qsizetype headEnd = got.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    const QByteArray head = got.left(headEnd).toLower();
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    const qsizetype lineEnd = at < 0 ? -1 : head.indexOf('\r', at + 2);
    const qsizetype length =
        at < 0 ? 0 : head.mid(at + 17, (lineEnd < 0 ? head.size() : lineEnd) - at - 17).trimmed().toLongLong();
    return got.size() >= headEnd + 4 + length ? headEnd + 4 + length : -1;
}

// One local tool: blocking sockets on its own thread.
class Tool
{
public:
    explicit Tool(quint16 port)
        : _port(port)
    {
    }

    void request(const QByteArray &target, bool http10, bool askClose, Tally &tally)
    {
        const QByteArray bytes = "GET " + target + (http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n")
                                 + "Host: 127.0.0.1:" + QByteArray::number(_port) + "\r\n"
                                 + (askClose ? "Connection: close\r\n" : http10 ? "Connection: keep-alive\r\n" : "")
                                 + "\r\n";
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool kept = _socket && _socket->state() == QAbstractSocket::ConnectedState;
            if (!kept && !connectFresh())
                break;
            const Outcome outcome = exchange(bytes, askClose, tally);
            if (outcome == Outcome::Answered) {
                ++tally.answered;
                return;
            }
            _socket.reset();
            // Only a request that met a kept connection's close before any
            // byte of an answer is sent again.
            if (outcome != Outcome::ClosedBeforeAnswer || !kept)
                break;
            ++tally.resent;
        }
        ++tally.dropped;
    }

private:
    enum class Outcome { Answered, ClosedBeforeAnswer, Broken };

    bool connectFresh()
    {
        _socket = std::make_unique<QTcpSocket>();
        _socket->connectToHost(QHostAddress::LocalHost, _port);
        return _socket->waitForConnected(kWaitMs);
    }

    Outcome exchange(const QByteArray &bytes, bool askClose, Tally &tally)
    {
        _socket->write(bytes);
        while (_socket->bytesToWrite() > 0) {
            if (!_socket->waitForBytesWritten(kWaitMs))
                return Outcome::ClosedBeforeAnswer;
        }
        QByteArray got;
        for (;;) {
            const bool more = _socket->waitForReadyRead(kWaitMs);
            got += _socket->readAll();
            const qsizetype whole = wholeAnswer(got);
            if (whole >= 0) {
                if (!got.startsWith("HTTP/1.1 200 ") || whole != got.size())
                    return Outcome::Broken;
                if (askClose) {
                    if (_socket->state() != QAbstractSocket::UnconnectedState
                        && !_socket->waitForDisconnected(kWaitMs))
                        ++tally.notClosed;
                    _socket.reset();
                }
                return Outcome::Answered;
            }
            if (!more)
                return got.isEmpty() ? Outcome::ClosedBeforeAnswer : Outcome::Broken;
        }
    }

    quint16 _port;
    std::unique_ptr<QTcpSocket> _socket;
};

void BM_FiftyToolsThousandRequestsEach(benchmark::State &state)
{
    LocalServerService service;
    const QList<TaskItem> tasks = sampleTasks(200);
    const QList<MemoPage> pages = samplePages(20, 1000);
    // Each route below reads exactly one of these once: the server's own
    // count of requests it handled.
    int handled = 0;
    service.getTasks = [&] {
        ++handled;
        return tasks;
    };
    service.getPages = [&] {
        ++handled;
        return pages;
    };
    service.getMemoText = [&] {
        ++handled;
        return QStringLiteral("memo");
    };
    service.setPort(0);
    service.limits().maxConnections = int(state.range(0));
    if (!service.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    const quint16 port = service.boundPort();
    for (auto _ : state) {
        Tally tally;
        handled = 0;
        std::atomic<int> running = kClients;
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> tools;
        for (int c = 0; c < kClients; ++c) {
            tools.emplace_back([&, c] {
                Tool tool(port);
                for (int n = 0; n < kRequestsEach; ++n) {
                    // The whole task list is about 100 KB: answers that take
                    // a while to leave.
                    const QByteArray targets[] = {"/memo", "/pages/" + QByteArray::number((c + n) % 20),
                                                  "/tasks?priority=" + QByteArray::number((c + n) % 6), "/tasks"};
                    tool.request(targets[n % 4], n % 50 == 25, n % 10 == 9, tally);
                }
                --running;
            });
        }
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (running == 0)
                loop.quit();
        });
        check.start(20);
        loop.exec();
        for (std::thread &t : tools)
            t.join();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["requests"] = double(kClients * kRequestsEach);
        state.counters["answered"] = double(tally.answered);
        state.counters["dropped"] = double(tally.dropped);
        state.counters["resent_after_idle_close"] = double(tally.resent);
        state.counters["close_not_honoured"] = double(tally.notClosed);
        // Handled by the server but never whole at the client: an answer lost
        // on the way (a resend would hide it from `dropped`).
        state.counters["handled_not_answered"] = double(handled - tally.answered);
        state.counters["requests_per_s"] =
            benchmark::Counter(double(tally.answered), benchmark::Counter::kIsIterationInvariantRate);
    }
}
// The argument is the server's connection limit: the app's 64, then 16, so
// that the server is full all the time and has to make room.
BENCHMARK(BM_FiftyToolsThousandRequestsEach)
    ->Arg(64)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
