#pragma once

#include "platform/audio_capture.h"

#include <optional>

class QTimer;

// A capture that plays back PCM it was given, in real-time-sized chunks
// (100 ms of audio per tick), then goes quiet: the microphone of tests and
// of machines without one. Its audio must already be in the format asked
// for (16-bit mono at the rate start() receives).
class PcmCapture : public AudioCapture
{
    Q_OBJECT
public:
    explicit PcmCapture(QByteArray pcm, QObject *parent = nullptr);

    // The PCM of a 16-bit mono WAV file; none when the file is not one.
    static std::optional<QByteArray> readWavPcm(const QString &path);
    // A quiet sine tone of that length, for a source that needs no file.
    static QByteArray tone(int sampleRate, int milliseconds, int hz = 440);

    bool start(int sampleRate) override;
    void stop() override;
    bool isRunning() const override { return _running; }

    // Milliseconds between chunks; 0 sends every chunk on successive turns
    // of the event loop (tests).
    void setTickMs(int ms) { _tickMs = ms; }
    static constexpr int kChunkMs = 100;
    // Refusing permission, for tests of the caller's answer to it.
    void setPermission(bool granted) { _permission = granted; }
    bool requestPermission() override { return _permission; }
    void setFailStart(bool fail) { _failStart = fail; }

private:
    void tick();

    QByteArray _pcm;
    qsizetype _offset = 0;
    int _chunkBytes = 0;
    int _tickMs = kChunkMs;
    bool _running = false;
    bool _permission = true;
    bool _failStart = false;
    QTimer *_timer = nullptr;
};
