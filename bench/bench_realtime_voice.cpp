// The realtime voice client's work on the UI thread: framing one second of
// microphone audio (ten 100 ms chunks of 24 kHz 16-bit mono, Base64 inside
// a JSON text frame), and taking in a 60-second spoken answer (2.88 MB of
// PCM arriving as 100 ms Base64 deltas) up to the written answer file.
#include "bench_support.h"
#include "platform/audio_player.h"
#include "platform/pcm_capture.h"
#include "services/voice/openai_realtime_service.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRate = OpenAIRealtimeService::kSampleRate;
constexpr int kChunkBytes = kRate * 2 / 10; // 100 ms

void BM_FrameMicAudio_1s(benchmark::State &state)
{
    const QByteArray second = PcmCapture::tone(kRate, 1000);
    qint64 bytes = 0;
    for (auto _ : state) {
        for (qsizetype at = 0; at < second.size(); at += kChunkBytes) {
            // What goes to the socket: the frame as text.
            const QString frame = QString::fromLatin1(OpenAIRealtimeService::appendFrame(second.mid(at, kChunkBytes)));
            bytes += frame.size();
            benchmark::DoNotOptimize(frame.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * (second.size() / kChunkBytes));
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FrameMicAudio_1s)->Unit(benchmark::kMicrosecond);

void BM_TakeInAnswer_60s(benchmark::State &state)
{
    const QByteArray pcm = PcmCapture::tone(kRate, 60'000);
    QStringList frames;
    for (qsizetype at = 0; at < pcm.size(); at += kChunkBytes) {
        const QJsonObject delta{{QStringLiteral("type"), QStringLiteral("response.output_audio.delta")},
                                {QStringLiteral("delta"), QString::fromLatin1(pcm.mid(at, kChunkBytes).toBase64())}};
        frames << QString::fromUtf8(QJsonDocument(delta).toJson(QJsonDocument::Compact));
    }
    const QString done = QStringLiteral(R"({"type":"response.output_audio.done"})");

    OpenAIRealtimeService service;
    service.setPlayerFactory([](QObject *parent) { return new NullAudioPlayer(parent); });
    for (auto _ : state) {
        for (const QString &frame : frames)
            service._handleMessage(frame);
        // Wraps the answer and writes its file, then hands it to the player.
        service._handleMessage(done);
        state.PauseTiming();
        // Ends the playback and deletes the file before the next round.
        service.cancelResponse();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frames.size());
    state.SetBytesProcessed(state.iterations() * pcm.size());
}
BENCHMARK(BM_TakeInAnswer_60s)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
