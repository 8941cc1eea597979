#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AudioCapture;
class QNetworkAccessManager;

// Whether the listener has a microphone to listen with.
enum class WakeMicState {
    off,          // not listening (switched off, paused or not started)
    listening,    // a microphone answers
    unavailable,  // no microphone answered: waiting for a device change or a retry
};

// Pauses of the listener; tests shorten them.
struct WakeTimings
{
    int pausedWaitMs = 500;     // a paused listener looks again after this
    int loopBreakMs = 2000;     // between two microphone sessions
    int sessionCheckMs = 500;   // a session checks whether to go on this often
    int idleLimitMs = 10'000;   // prepareForVoiceMode waits at most this long
    int whisperTimeoutMs = 25'000;
    int wakeCooldownMs = 2000;  // a second match within this is the same wake
};

// Listens for "hey zarvo" while voice mode is off: microphone audio is cut
// into speech segments (WakeSegmenter), each is transcribed by the
// back-end, and a transcript that matches the wake vocabulary runs onWake.
// Everything runs on the UI thread; at most two transcriptions are under
// way, plus one segment held for a free slot.
class HeyZarvoWakeService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kMaxWhispers = 2;
    static constexpr int kMinSegmentSamples = 2880; // 180 ms

    explicit HeyZarvoWakeService(QObject *parent = nullptr);
    ~HeyZarvoWakeService() override;

    std::function<QCoro::Task<std::optional<QString>>()> tokenProvider;
    std::function<QCoro::Task<>()> onWake;
    std::function<bool()> shouldPause;

    void configure(std::function<QCoro::Task<std::optional<QString>>()> tokens, std::function<QCoro::Task<>()> wake,
                   std::function<bool()> pause);
    void start();
    void stop();
    // Stops listening and completes once the microphone is free (or the
    // idle limit has passed).
    QCoro::Task<> prepareForVoiceMode();
    QCoro::Task<> waitUntilIdle();

    bool isRunning() const { return _running; }
    WakeMicState micState() const { return _micState; }
    // True while the loop is parked because no microphone answered.
    bool isWaitingForMicrophone() const { return _waitingForMic; }
    // The user asks to try the microphone again.
    void retryMicrophone();
    // The set of audio inputs changed (a microphone plugged in or out):
    // a parked listener tries once more. Called by the device watcher.
    void audioInputsChanged();
    bool isMicBusy() const { return _micBusy; }
    int whispersInFlight() const { return _whispersInFlight; }
    bool hasPendingSegment() const { return _pendingSegment.has_value(); }

    // Seams: the microphone (the process default when unset) and the back-end.
    void setCaptureFactory(std::function<AudioCapture *(QObject *)> factory) { _captureFactory = std::move(factory); }
    void setBackendUrl(const QUrl &url) { _backendUrl = url; }
    WakeTimings &timings() { return _timings; }

    static double _rms16(const QByteArray &frame);
    static QByteArray _wrapPcmAsWav(const QByteArray &pcm);
    static bool _matchesWake(const QString &text);
    QCoro::Task<std::optional<QString>> _whisper(QByteArray wav);
    // A closed segment: transcribed, held or dropped (shorter than 180 ms).
    void _handleSegment(const QByteArray &pcm);

Q_SIGNALS:
    void micReleased();
    // No microphone answered. Once per outage, so that the user is told
    // once instead of at every attempt; again only after a retry the user
    // asked for. A turn of the event loop after micStateChanged said so.
    void microphoneUnavailable();
    void micStateChanged();
    // Wakes a parked loop: a device change, a retry, a stop.
    void micWaitOver();
    void whisperFinished();

private:
    QCoro::Task<> _run();
    QCoro::Task<> _streamOnce();
    QCoro::Task<> _runWhisper(QByteArray wav);
    bool paused() const;
    void setMicState(WakeMicState state);
    void watchDevices();

    WakeTimings _timings;
    std::function<AudioCapture *(QObject *)> _captureFactory;
    QUrl _backendUrl;
    QNetworkAccessManager *_network = nullptr;
    bool _running = false;
    bool _loopActive = false;
    bool _micBusy = false;
    bool _micFailed = false;      // the last session found no working microphone
    bool _waitingForMic = false;
    bool _noticeGiven = false;
    bool _userRetry = false;
    WakeMicState _micState = WakeMicState::off;
    QObject *_devices = nullptr; // holds the watch of the input devices
    std::optional<QDateTime> _lastWakeAt;
    int _whispersInFlight = 0;
    std::optional<QByteArray> _pendingSegment;
};
