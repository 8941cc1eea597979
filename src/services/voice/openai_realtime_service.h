#pragma once

#include "services/chat/user_error_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AudioCapture;
class AudioPlayer;
class QNetworkAccessManager;
class QTemporaryDir;
class QTimer;
class QWebSocket;

// Time limits of a realtime session; tests shorten them.
struct RealtimeTimings
{
    int tokenRequestMs = 15'000;
    int connectMs = 10'000;
    int playbackLimitMs = 60'000; // a player that never reports its end is stopped
    int debugWindowMs = 30'000;   // microphone debug lines only this long after streaming starts
};

// One function call of an answer, as the model asked for it.
struct RealtimeFunctionCall
{
    QString callId;
    QString name;
    QJsonObject args;
};

// One spoken conversation with the realtime speech model: a short-lived key
// from the back-end, a WebSocket to the speech service, microphone audio up
// (half-duplex: nothing is sent while an answer plays), the answer's audio
// played once complete, and everything else reported through the callbacks.
// After the session the consumed tokens are reported to the back-end.
//
// Answers queue for the player, so two never overlap; the microphone stays
// muted until the last queued answer has ended, then the server's input
// buffer is cleared and onPlaybackDone fires.
class OpenAIRealtimeService : public QObject
{
public:
    static constexpr int kSampleRate = 24000;

    explicit OpenAIRealtimeService(QObject *parent = nullptr);
    ~OpenAIRealtimeService() override;

    // Bearer token for the back-end (the account's Google access token).
    std::optional<QString> token;

    std::function<void(const QString &)> onUserTranscript;
    std::function<void(const QString &)> onTranscriptDelta; // the whole answer transcript so far
    std::function<void(const QString &)> onResponseText;
    std::function<void(const QList<RealtimeFunctionCall> &)> onFunctionCalls;
    std::function<void()> onSpeechStarted;
    std::function<void()> onSpeechStopped;
    std::function<void()> onPlaybackDone;
    // A failure of the session, with its technical text; lastErrorCause says
    // what it means for the user.
    std::function<void(const QString &)> onError;
    UserErrorText::Cause lastErrorCause = UserErrorText::Cause::unknown;
    // The user's language for those texts; set by the owner. Korean when
    // unset.
    std::function<bool()> korean;
    // The microphone could not start or stopped working: the stream has
    // stopped. Its technical text.
    std::function<void(const QString &)> onMicrophoneError;
    // The server closed an open session's socket (a close the client made
    // itself through disconnect() does not call it).
    std::function<void()> onClosed;
    // Reason of the last failed key request.
    std::optional<QString> lastError;
    UserErrorText::Cause _keyFailureCause = UserErrorText::Cause::unknown;

    // Opens and configures a session; true when one is open (also when it
    // already was).
    QCoro::Task<bool> connect(QString instructions, QJsonArray tools);
    bool startStreaming();
    void stopStreaming();
    // Answers one function call. The driver asks for the next answer once
    // per batch of calls with requestResponse().
    void sendFunctionCallResult(const QString &callId, const QString &output);
    void requestResponse();
    void cancelResponse();
    QCoro::Task<> disconnect();
    QCoro::Task<> dispose();
    bool isConnected() const { return _connected; }

    // Seams: the microphone and the player are made on first use through
    // these (the process defaults when unset).
    void setCaptureFactory(std::function<AudioCapture *(QObject *)> factory) { _captureFactory = std::move(factory); }
    void setPlayerFactory(std::function<AudioPlayer *(QObject *)> factory) { _playerFactory = std::move(factory); }
    // The back-end's base address; Endpoints' when unset.
    void setBackendUrl(const QUrl &url) { _backendUrl = url; }
    // The speech service's socket address; Endpoints' when unset.
    void setSocketUrl(const QUrl &url) { _socketUrl = url; }
    RealtimeTimings &timings() { return _timings; }

    // State the driver and tests read.
    bool isStreaming() const { return _streaming; }
    bool isPlaying() const { return _playing; }
    bool isAiResponding() const { return _aiResponding; }
    int queuedAnswers() const { return int(_playQueue.size()); }
    int turns() const { return _turns; }

    // The session configuration frame, sent first on every connection;
    // empty instructions or tools are left out.
    static QByteArray sessionUpdateFrame(const QString &instructions, const QJsonArray &tools);
    // 24 kHz 16-bit mono PCM with its 44-byte WAV header in front.
    static QByteArray _pcm16ToWav(const QByteArray &pcm);
    // The input_audio_buffer.append frame of one microphone chunk.
    static QByteArray appendFrame(const QByteArray &pcm);
    // Handles one server frame; public for tests and benchmarks.
    void _handleMessage(const QString &frame);

private:
    QCoro::Task<std::optional<QString>> _getEphemeralToken(QString instructions);
    void _configureSession(const QString &instructions, const QJsonArray &tools);
    void _sendJson(const QJsonObject &event);
    AudioCapture *_getRecorder();
    AudioPlayer *_getPlayer();
    void _onMicChunk(const QByteArray &pcm);
    void _playResponseAudio();
    void _playNext();
    void _onPlaybackEnded();
    void _finishPlayback();
    void _interruptPlayback();
    void _cleanup();
    QCoro::Task<> _flushUsageReport();
    QUrl backendUrl() const;
    QUrl socketUrl() const;
    void fail(const QString &message, UserErrorText::Cause cause);
    S lang() const;
    void failMicrophone(const QString &message);

    RealtimeTimings _timings;
    QUrl _backendUrl;
    QUrl _socketUrl;
    std::function<AudioCapture *(QObject *)> _captureFactory;
    std::function<AudioPlayer *(QObject *)> _playerFactory;
    QNetworkAccessManager *_network = nullptr;
    std::unique_ptr<QTemporaryDir> _tempDir;
    quint64 _answerFileSerial = 0;

    QWebSocket *_socket = nullptr;
    AudioCapture *_recorder = nullptr;
    AudioPlayer *_player = nullptr;
    QMetaObject::Connection _micSub;
    QMetaObject::Connection _micFailSub;
    QTimer *_playbackLimit = nullptr;
    QString _playingFile;

    bool _connected = false;
    bool _streaming = false;
    bool _playing = false;
    bool _recorderFailed = false;
    bool _aiResponding = false;
    QByteArray _audioBuffer;
    QList<QByteArray> _playQueue;
    QString _transcript;
    QList<RealtimeFunctionCall> _pendingCalls;
    std::optional<QDateTime> _sessionStartedAt;
    qint64 _inputTokens = 0;
    qint64 _outputTokens = 0;
    int _turns = 0;

    // Microphone debug counters of the current stream.
    qint64 _streamStartedMs = 0;
    int _chunksIn = 0;
    int _chunksSent = 0;
    qint64 _bytesIn = 0;
};
