// The wake listener's audio path: framing, RMS and segmenting an hour of
// 16 kHz microphone audio (goal: under 3.6 s, 1,000x real time), and the
// listener idling on a silent microphone (goal: under 1 % of one core;
// `bench_wake_listener --idle-seconds=60` prints the share, see
// bench/wake_idle.sh).

#include "bench_support.h"

#include "platform/pcm_capture.h"
#include "services/voice/hey_zarvo_wake_service.h"
#include "services/voice/wake_segmenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRate = 16000;
constexpr int kChunkBytes = 3200; // 100 ms, what a microphone hands over

// A minute of room noise with a spoken burst every few seconds.
QByteArray minuteOfAudio()
{
    QByteArray pcm(kRate * 60 * 2, Qt::Uninitialized);
    quint32 seed = 12345;
    for (int i = 0; i < kRate * 60; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 27) - 16;
        const int second = i / kRate;
        const bool speech = second % 5 == 1 && (i % kRate) < kRate * 6 / 10;
        const int v = noise + (speech ? int(2000 * std::sin(i * 0.07)) : 0);
        qToLittleEndian<qint16>(qint16(v), pcm.data() + 2 * i);
    }
    return pcm;
}

void BM_WakeSegmenter_HourOf16kAudio(benchmark::State &state)
{
    const QByteArray minute = minuteOfAudio();
    qint64 segments = 0;
    for (auto _ : state) {
        WakeSegmenter s;
        s.onSegment = [&segments](QByteArray pcm) { segments += pcm.size() > 0; };
        qint64 ms = 0;
        for (int m = 0; m < 60; ++m) {
            for (qsizetype at = 0; at < minute.size(); at += kChunkBytes) {
                s.feed(minute.mid(at, kChunkBytes), ms);
                ms += 100;
            }
        }
    }
    benchmark::DoNotOptimize(segments);
    // Items are 20 ms frames: 180,000 per hour.
    state.SetItemsProcessed(state.iterations() * 180'000);
}
BENCHMARK(BM_WakeSegmenter_HourOf16kAudio)->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The listener on a silent microphone in real time, as it runs beside the app.
int idle(int seconds)
{
    HeyZarvoWakeService wake;
    wake.configure([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, {}, [] { return false; });
    const QByteArray silence(kRate * 2 * (seconds + 5), '\0');
    wake.setCaptureFactory([&silence](QObject *parent) { return new PcmCapture(silence, parent); });
    wake.start();
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpuStart;
    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("wake listener on silence: %.3f s CPU over %.1f s = %.3f %% of one core\n", cpu, elapsed,
                100.0 * cpu / elapsed);
    wake.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--idle-seconds=", 15) == 0)
            return idle(std::atoi(argv[i] + 15));
    return BenchSupport::runBenchmarks(argc, argv);
}
