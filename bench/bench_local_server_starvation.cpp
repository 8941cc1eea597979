// One local program tries to hold the loopback API: it keeps 64 connections
// (the app's limit), each with a request sent half-way, and opens a new one,
// half-sent again, each time one is cut; beside them it may hold a number of
// idle connections (the argument), reopened the same way. Meanwhile a local
// tool sends `GET /ping` on a fresh connection every 100 ms. The server runs
// on this thread with the app's own limits; the program and the tool run on
// threads of their own. The figures: how long each ping took from connect to
// its whole answer (`max_ms` must stay under 1 s), and how many pings got no
// answer (`unanswered`, must be 0).
#include "bench_support.h"
#include "services/local_server/local_server_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kHalfSent = 64;
constexpr int kPings = 50;
constexpr int kPingEveryMs = 100;
// Time for the program to fill every place before the first ping.
constexpr int kSettleMs = 2000;

int connectTo(quint16 port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return fd;
}

// The hostile program: half-sent requests and idle connections, each
// reopened as soon as the server ends it.
void holdPlaces(quint16 port, int idle, const std::atomic<bool> &stop, std::atomic<int> &reopened)
{
    const std::string half = "GET /memo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
    struct Held
    {
        int fd;
        bool halfSent;
        bool written;
    };
    std::vector<Held> held;
    for (int i = 0; i < kHalfSent + idle; ++i)
        held.push_back({connectTo(port, false), i < kHalfSent, false});
    std::vector<pollfd> polls(held.size());
    char buffer[4096];
    while (!stop) {
        for (size_t i = 0; i < held.size(); ++i)
            polls[i] = {held[i].fd, short(POLLIN | (held[i].halfSent && !held[i].written ? POLLOUT : 0)), 0};
        if (::poll(polls.data(), polls.size(), 50) <= 0)
            continue;
        for (size_t i = 0; i < held.size(); ++i) {
            Held &h = held[i];
            if ((polls[i].revents & POLLOUT) && !h.written)
                h.written = ::send(h.fd, half.data(), half.size(), MSG_NOSIGNAL) == ssize_t(half.size());
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::recv(h.fd, buffer, sizeof buffer, 0);
            if (got > 0)
                continue; // the 408; the end follows
            if (got < 0 && (errno == EAGAIN || errno == EINPROGRESS))
                continue;
            ::close(h.fd);
            h = {connectTo(port, false), h.halfSent, false};
            ++reopened;
        }
    }
    for (const Held &h : held)
        ::close(h.fd);
}

// One ping on a fresh connection; its time in ms, or -1 without a whole answer.
double ping(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = connectTo(port, true);
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string request =
        "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    std::string got;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, size_t(n));
    }
    ::close(fd);
    const bool whole = got.rfind("HTTP/1.1 200 ", 0) == 0 && got.find("\"status\":\"ok\"") != std::string::npos;
    return whole ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

void BM_PingWhileOneProgramHoldsHalfSentRequests(benchmark::State &state)
{
    LocalServerService service;
    service.setPort(0);
    service.getMemoText = [] { return QStringLiteral("memo"); };
    if (!service.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    const quint16 port = service.boundPort();
    for (auto _ : state) {
        std::atomic<bool> stop = false;
        std::atomic<bool> pingsDone = false;
        std::atomic<int> reopened = 0;
        std::vector<double> times;
        int unanswered = 0;
        std::thread program(holdPlaces, port, int(state.range(0)), std::cref(stop), std::ref(reopened));
        std::thread tool([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            for (int n = 0; n < kPings; ++n) {
                const double ms = ping(port);
                if (ms < 0)
                    ++unanswered;
                else
                    times.push_back(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(kPingEveryMs));
            }
            pingsDone = true;
        });
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (pingsDone)
                loop.quit();
        });
        check.start(20);
        loop.exec();
        const LocalHttpConnectionCounts counts = service.connectionCounts();
        stop = true;
        tool.join();
        program.join();
        std::sort(times.begin(), times.end());
        const auto at = [&](double q) { return times.empty() ? -1 : times[size_t(q * double(times.size() - 1))]; };
        state.counters["pings"] = kPings;
        state.counters["unanswered"] = unanswered;
        state.counters["median_ms"] = at(0.5);
        state.counters["p90_ms"] = at(0.9);
        state.counters["max_ms"] = times.empty() ? -1 : times.back();
        state.counters["reopened_by_program"] = reopened.load();
        state.counters["open_at_end"] = counts.open;
        state.counters["waiting_at_end"] = counts.waiting;
    }
}
// The argument: idle connections the program holds beside its 64 half-sent ones.
BENCHMARK(BM_PingWhileOneProgramHoldsHalfSentRequests)->Arg(0)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
