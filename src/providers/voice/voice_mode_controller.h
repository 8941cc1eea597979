#pragma once

#include "models/chat_tab.h"
#include "services/voice/openai_realtime_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class HeyZarvoWakeService;
class OpenAIVoiceService;

// One turn of the current voice session, as the chat panel and the end
// phrase check read it.
struct VoiceTurn
{
    QString role; // "user" or "model"
    QString text;
};

// Voice mode: runs one spoken session from the chat's microphone (or the
// wake phrase) to its end, turns what the realtime client reports into the
// voice bar's state and into messages of the tab that was current at the
// start, passes the model's function calls to the executor, and hands the
// microphone between the session and the wake listener. Also owns the wake
// listener's binding to the state and the spoken-output holder.
class VoiceModeController : public QObject
{
    Q_OBJECT
public:
    explicit VoiceModeController(ZarvoProvider &provider);
    ~VoiceModeController() override;

    bool voiceModeActive() const { return _voiceModeActive; }
    bool voiceListening() const { return _voiceListening; }
    bool voiceSpeaking() const { return _voiceSpeaking; }
    const QString &voiceStatusText() const { return _voiceStatusText; }
    const QList<VoiceTurn> &voiceTranscript() const { return _voiceTranscript; }
    bool isSpeaking() const { return _isSpeaking; }
    // The spoken briefing marks its speech with this while it plays.
    void setIsSpeaking(bool speaking);

    QCoro::Task<> startVoiceMode();
    void stopVoiceMode();
    // Stops a spoken briefing that is playing, then clears isSpeaking.
    QCoro::Task<> stopSpeaking();
    void _endVoiceSessionFromIntent(const ChatTabPtr &tab, bool korean);

    // The back-end token and the player of the speech that plays now.
    OpenAIVoiceService &voiceService() const { return *_voiceService; }

    // The wake listener and its binding.
    HeyZarvoWakeService &wake() const { return *_wake; }
    void _bindHeyZarvoWake();
    void _syncHeyZarvoWakeRunning();
    QCoro::Task<> toggleHeyZarvoWakeEnabled();

    // Tests only: the voice bar's inputs without a session.
    void setStateForTests(bool active, bool listening, bool speaking, const QString &status)
    {
        _voiceModeActive = active;
        _voiceListening = listening;
        _voiceSpeaking = speaking;
        _voiceStatusText = status;
    }

    // Account data: the transcript goes with it.
    void clearAccountData() { _voiceTranscript.clear(); }
    void dispose();

private:
    void installCallbacks(quint64 session);
    bool sessionLive(quint64 session) const { return session == _session && _voiceModeActive; }
    void onFunctionCalls(quint64 session, const QList<RealtimeFunctionCall> &calls);
    QCoro::Task<> runFunctionCall(quint64 session, RealtimeFunctionCall call, std::shared_ptr<int> pending);
    void finishCallInBatch(quint64 session, const std::shared_ptr<int> &pending);
    void endFromPhrase(const QString &text);
    QString tx(const char *context, const char *source) const;
    void post(const QString &text);

    ZarvoProvider &_provider;
    OpenAIVoiceService *_voiceService;
    HeyZarvoWakeService *_wake;

    bool _voiceModeActive = false;
    bool _voiceListening = false;
    bool _voiceSpeaking = false;
    QString _voiceStatusText;
    QList<VoiceTurn> _voiceTranscript;
    bool _isSpeaking = false;

    // Captured at the start of a session; every callback of it uses these.
    quint64 _session = 0;
    bool _korean = false;
    ChatTabPtr _tab;
};
