/*
 * Runs a spoken session as a chain of awaited steps: free the microphone, fetch a token, connect
 * the realtime client, stream. What the client then reports arrives through callbacks that update
 * the status fields, post to the captured chat tab and start function calls. _session ties it
 * together: a start or a stop raises it, and code resuming after a wait compares its own number to
 * learn whether it still speaks for the current session. _voiceModeActive also decides whether the
 * wake listener may run, so it must be set before _syncHeyZarvoWakeRunning is called.
 */
#include "providers/voice/voice_mode_controller.h"

#include "models/chat_message.h"
#include "providers/chat/chat_controller.h"
#include "providers/google/session_controller.h"
#include "providers/voice/voice_controller.h"
#include "providers/zarvo_provider.h"
#include "services/agent/approval_gate.h"
#include "services/core/storage_service.h"
#include "services/core/window_focus_service.h"
#include "services/google/google_calendar_service.h"
#include "services/chat/user_error_text.h"
#include "services/learning/learning_engine_service.h"
#include "services/voice/hey_zarvo_wake_service.h"
#include "services/voice/openai_voice_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/voice_mode_intents.h"

#include <QPointer>
#include <QTimer>


// Qt parentage handles ownership: the provider owns this controller, which owns both services. The
// wake service has no callbacks yet after construction; _bindHeyZarvoWake supplies them.
VoiceModeController::VoiceModeController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _voiceService(new OpenAIVoiceService(this))
    , _wake(new HeyZarvoWakeService(this))
{
    connect(_wake, &HeyZarvoWakeService::micStateChanged, this, [this] { _provider.notifyListeners(); });
    connect(_wake, &HeyZarvoWakeService::microphoneUnavailable, this, [this] {
        // Uses the provider's present language, not _korean, which holds the language of the last
        // session and may be out of date while only the wake listener runs.
        _provider._notifyIncoming(_provider.s().tx("VoiceModeController",
                                                    "No microphone answers, so \"Hey Zarvo\" cannot listen. It listens "
                                                    "again when a microphone is plugged in — or retry in Settings."),
                                  QString());
    });
}

VoiceModeController::~VoiceModeController() = default;

// Translates with the language captured at session start, so one conversation keeps one language
// even if the app's setting changes midway.
QString VoiceModeController::tx(const char *context, const char *source) const
{
    return S::of(_korean).tx(context, source);
}

void VoiceModeController::post(const QString &text)
{
    // Without a captured tab the text is dropped.
    if (_tab)
        _provider.chat().postAssistant(_tab, text);
}

void VoiceModeController::setIsSpeaking(bool speaking)
{
    if (_isSpeaking == speaking)
        return;
    _isSpeaking = speaking;
    _provider.notifyListeners();
}

// Each wait can outlive the controller or the session, so after each one self is tested first and
// the number second. A stale run leaves the flags alone, because the stop or start that raised the
// number has already set them.
QCoro::Task<> VoiceModeController::startVoiceMode()
{
    QPointer<VoiceModeController> self(this);
    const quint64 session = ++_session;
    // Raised before the first wait, so that a wake sync or a second wake hit during the connection
    // already sees voice mode as active.
    _voiceModeActive = true;
    _voiceTranscript.clear();
    _provider.learning().recordVoiceTurn();

    co_await _wake->prepareForVoiceMode();
    if (!self || session != _session)
        co_return;

    // Language and tab are fixed here, ahead of the first tx() and post() that read them. Messages
    // then stay in this tab when the user selects another one during the session.
    _korean = _provider.locale() == AppLocale::ko;
    _tab = _provider.chat().currentChatTab();
    _voiceStatusText = tx("VoiceModeController", "Connecting...");
    _provider.notifyListeners();

    std::optional<QString> token;
    try {
        token = co_await _provider.session().googleCalendar().getAccessToken();
    } catch (const std::exception &e) {
        if (self)
            zlog("Voice", QStringLiteral("Access token failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self || session != _session)
        co_return;
    // A fetch that threw, one without a value and an empty token all end up here. The flag drops
    // before the sync, which would otherwise keep the wake listener stopped.
    if (!token || token->isEmpty()) {
        _voiceModeActive = false;
        _voiceStatusText.clear();
        post(tx("VoiceModeController", "Voice connection error: Google auth expired. Please sign in again."));
        _syncHeyZarvoWakeRunning();
        _provider.notifyListeners();
        co_return;
    }

    OpenAIRealtimeService &realtime = _provider.voice().realtime();
    realtime.token = *token;
    _voiceService->token = *token;
    const QString instructions = _provider.voice()._voiceRealtimeSystemInstructions(_korean);
    const QJsonArray tools = _provider.voice()._voiceRealtimeToolDefinitions(_korean);
    // Installed before connecting, so that events arriving during the handshake already meet this
    // session's handlers.
    installCallbacks(session);

    const bool connected = co_await realtime.connect(instructions, tools);
    if (!self)
        co_return;
    if (session != _session) {
        // Stopped while connecting: the stop's own disconnect may have run
        // before the socket was open.
        if (connected)
            realtime.disconnect();
        co_return;
    }
    if (!connected) {
        _voiceStatusText.clear();
        _voiceModeActive = false;
        _syncHeyZarvoWakeRunning();
        _provider.notifyListeners();
        co_return;
    }

    // _voiceListening rises only once streaming has started. A microphone error reported from
    // inside startStreaming therefore finds it down: its handler just posts the message, and the
    // branch below does the teardown.
    if (realtime.startStreaming()) {
        _voiceListening = true;
        _voiceStatusText = tx("VoiceModeController", "Listening...");
    } else {
        _voiceStatusText.clear();
        co_await realtime.disconnect();
        if (!self)
            co_return;
        // A stop or a new start may have happened during the disconnect. The flag then belongs to
        // that later call and must not be cleared here.
        if (session == _session) {
            _voiceModeActive = false;
            _syncHeyZarvoWakeRunning();
        }
    }
    _provider.notifyListeners();
}

// The realtime client is shared by successive sessions, so assigning these members replaces the
// previous handlers. The function call, microphone and close handlers also capture the session
// number, because they can end a session or send results into it.
void VoiceModeController::installCallbacks(quint64 session)
{
    OpenAIRealtimeService &rt = _provider.voice().realtime();
    rt.onSpeechStarted = [this] {
        _voiceListening = true;
        _voiceStatusText = tx("VoiceModeController", "Listening...");
        _provider.notifyListeners();
    };
    rt.onSpeechStopped = [this] {
        _voiceListening = false;
        _voiceStatusText = tx("VoiceModeController", "Processing...");
        // Stays up from the end of the user's speech until playback is done or the session stops,
        // so it covers the time in which the answer is still being prepared.
        _voiceSpeaking = true;
        _provider.notifyListeners();
    };
    rt.onUserTranscript = [this](const QString &text) {
        if (_tab) {
            ChatMessage m;
            m.text = QStringLiteral("🎤 ") + text;
            m.isUser = true;
            m.ts = Clock::now();
            _provider.chat().appendMessage(_tab, std::move(m));
        }
        // Appended before the end phrase is checked, because ending the session clears the
        // transcript; the other order would leave this turn behind in an emptied list.
        _voiceTranscript.append(VoiceTurn{QStringLiteral("user"), text});
        _voiceStatusText.clear();
        _provider.notifyListeners();
        if (isVoiceConversationEndPhrase(text))
            endFromPhrase(text);
    };
    rt.onTranscriptDelta = [this](const QString &text) {
        // Each delta replaces the status text rather than extending it. Deltas can come in quick
        // succession, hence the throttled notification.
        _voiceStatusText = text;
        _provider._throttledNotify();
        // The user's words are often transcribed after the answer began.
        if (!_voiceTranscript.isEmpty() && _voiceTranscript.last().role == QLatin1String("user")
            && isVoiceConversationEndPhrase(_voiceTranscript.last().text) && !text.trimmed().isEmpty())
            endFromPhrase(_voiceTranscript.last().text);
    };
    rt.onResponseText = [this](const QString &text) {
        _voiceStatusText.clear();
        if (!text.isEmpty()) {
            post(text);
            _voiceTranscript.append(VoiceTurn{QStringLiteral("model"), text});
        }
        _provider.notifyListeners();
    };
    rt.onPlaybackDone = [this] {
        _isSpeaking = false;
        _voiceSpeaking = false;
        _provider.notifyListeners();
    };
    rt.onFunctionCalls = [this, session](const QList<RealtimeFunctionCall> &calls) { onFunctionCalls(session, calls); };
    rt.onError = [this](const QString &message) {
        zlog("Voice", QStringLiteral("Error: ") + message);
        // The handler reports the failure and leaves the session running; a lost connection is
        // dealt with in onClosed.
        const UserErrorText::Failure failure{_provider.voice().realtime().lastErrorCause, message};
        post(UserErrorText::compose(tx("VoiceModeController", "Voice conversation ran into a problem."), failure,
                                    S{_korean ? AppLocale::ko : AppLocale::en}, _provider.developerMode()));
        _provider.notifyListeners();
    };
    // A microphone that cannot start or stops working ends the session:
    // listening to nothing would leave the user waiting.
    rt.onMicrophoneError = [this, session](const QString &message) {
        zlog("Voice", QStringLiteral("Microphone error: ") + message);
        const UserErrorText::Failure failure{UserErrorText::Cause::microphone, message};
        post(UserErrorText::compose(tx("VoiceModeController", "Couldn't listen through the microphone."), failure,
                                    S{_korean ? AppLocale::ko : AppLocale::en}, _provider.developerMode()));
        if (sessionLive(session) && _voiceListening)
            stopVoiceMode();
        else
            _provider.notifyListeners();
    };
    rt.onClosed = [this, session] {
        // A dead socket cannot carry the session on: end it, so that the bar
        // never shows "Listening..." over nothing.
        if (!sessionLive(session))
            return;
        zlog("Voice", QStringLiteral("Connection closed by the server"));
        post(tx("VoiceModeController", "Voice connection closed."));
        stopVoiceMode();
    };
}

// The text may be a reference into _voiceTranscript, which the stop clears. Read it only before
// the call to _endVoiceSessionFromIntent.
void VoiceModeController::endFromPhrase(const QString &text)
{
    if (!_voiceModeActive)
        return;
    // The user's words stay out of the log; that the session ends is enough.
    zlog("Voice", QStringLiteral("End-of-conversation intent (%1 characters)").arg(text.size()));
    // The answer in progress is cancelled first; a failure to cancel must not keep the session
    // open.
    try {
        _provider.voice().realtime().cancelResponse();
    } catch (const std::exception &) {
    }
    _endVoiceSessionFromIntent(_tab, _korean);
}

void VoiceModeController::_endVoiceSessionFromIntent(const ChatTabPtr &tab, bool korean)
{
    // Several signals can ask for the same end, such as the spoken phrase and a later delta. The
    // first one lowers the flag, so the goodbye is posted once.
    if (!_voiceModeActive)
        return;
    if (tab)
        _provider.chat().postAssistant(tab, S::of(korean).tx("VoiceModeController", "👋 Ending voice conversation."));
    stopVoiceMode();
}

// Runs a batch of calls and asks the model to go on once, after the last result. With two slow
// calls the counter goes from 1 to 3, the loop's own release makes it 2, and the two results bring
// it to 1 and then 0, which requests the response.
void VoiceModeController::onFunctionCalls(quint64 session, const QList<RealtimeFunctionCall> &calls)
{
    OpenAIRealtimeService &rt = _provider.voice().realtime();
    // One hold for the loop itself, so that calls finishing at once cannot
    // complete the batch before the later ones have started.
    auto pending = std::make_shared<int>(1);
    bool ending = false;
    for (const RealtimeFunctionCall &call : calls) {
        if (call.name == QLatin1String("end_voice_session")) {
            rt.sendFunctionCallResult(call.callId, tx("VoiceModeController", "Ending."));
            ending = true;
            const ChatTabPtr tab = _tab;
            const bool korean = _korean;
            // Deferred to the event loop, so the session is not torn down while this batch is
            // still being walked. The number check keeps the timer from ending a session started
            // in between.
            QTimer::singleShot(0, this, [this, session, tab, korean] {
                if (session == _session)
                    _endVoiceSessionFromIntent(tab, korean);
            });
            continue;
        }
        // Counted before the start: the coroutine runs at once up to its first real wait and may
        // even finish before it returns here.
        ++*pending;
        runFunctionCall(session, call, pending);
    }
    // A batch that ends the session asks for no further answer.
    if (ending)
        *pending = -1'000'000;
    finishCallInBatch(session, pending);
}

// Takes its arguments by value, since the caller's list may be gone when the coroutine resumes.
QCoro::Task<> VoiceModeController::runFunctionCall(quint64 session, RealtimeFunctionCall call, std::shared_ptr<int> pending)
{
    QPointer<VoiceModeController> self(this);
    std::optional<QString> result;
    try {
        // The surface is left at its default, "voice", which is where stopVoiceMode looks for
        // cards to deny. An exception, a wrong argument type included, leaves result empty and the
        // model gets a general error text.
        result = co_await _provider.voice()._executeFunctionCall(call.name, call.args);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("FunctionCall", QStringLiteral("error: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    OpenAIRealtimeService &rt = _provider.voice().realtime();
    // The next session uses the same client object, so being connected is not enough: without the
    // number check a late result could reach a conversation that never made the call.
    if (sessionLive(session) && rt.isConnected())
        rt.sendFunctionCallResult(call.callId, result ? *result : tx("VoiceModeController", "An error occurred."));
    else
        zlog("FunctionCall", QStringLiteral("result dropped after the session: ") + call.name);
    // Released for failed and dropped calls too; otherwise the batch would never reach zero.
    finishCallInBatch(session, pending);
}

void VoiceModeController::finishCallInBatch(quint64 session, const std::shared_ptr<int> &pending)
{
    if (--*pending != 0)
        return;
    OpenAIRealtimeService &rt = _provider.voice().realtime();
    // Checked again because the user may have stopped while the last call was running.
    if (sessionLive(session) && rt.isConnected())
        rt.requestResponse();
}

void VoiceModeController::stopVoiceMode()
{
    // Raised first, so that a start still waiting and the callbacks of this session count as stale
    // before anything below runs.
    ++_session;
    _voiceModeActive = false;
    _voiceListening = false;
    _voiceSpeaking = false;
    _voiceStatusText.clear();
    _voiceTranscript.clear();
    // Not awaited: this function is synchronous, and the coroutine clears _isSpeaking itself when
    // the player has stopped.
    stopSpeaking();
    // What the ended session asked (a mail) is no longer wanted: its cards
    // go as denials, so nothing is sent after the user stopped talking.
    ApprovalGate &gate = _provider.approvals();
    for (const ApprovalGate::Pending &p : gate.pendingOn(QStringLiteral("voice")))
        gate.answer(p.id, ApprovalAnswer::deny);
    try {
        _provider.voice().realtime().disconnect();
    } catch (const std::exception &) {
    }
    // Must follow the lowered flag, since the sync starts the wake listener only when no session
    // is active.
    _syncHeyZarvoWakeRunning();
    _provider.notifyListeners();
}

QCoro::Task<> VoiceModeController::stopSpeaking()
{
    QPointer<VoiceModeController> self(this);
    try {
        co_await _voiceService->stopSpeaking();
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // Reached after a failed stop as well, so the flag does not stay up because the player threw.
    _isSpeaking = false;
    _provider.notifyListeners();
}

// Gives the wake service its token source, its action on a hit and a test that answers true when
// it should not listen. That test is the negation of the condition in _syncHeyZarvoWakeRunning, so
// change the two together. Once the controller is gone they yield no token, no start and true.
void VoiceModeController::_bindHeyZarvoWake()
{
    QPointer<VoiceModeController> self(this);
    _wake->configure(
        [self]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            // Captures of a lambda coroutine live in the closure, not in the coroutine's frame, so
            // self is not touched after the wait.
            co_return co_await self->_provider.session().googleCalendar().getAccessToken();
        },
        [self]() -> QCoro::Task<> {
            if (!self || self->_voiceModeActive)
                co_return;
            zlog("HeyZarvo", QStringLiteral("onWake fired — bringing window to front"));
            WindowFocusService::bringToFront();
            co_await self->startVoiceMode();
        },
        [self] {
            if (!self)
                return true;
            ZarvoProvider &p = self->_provider;
            if (!p.wakeEnabled() || p.needsLogin() || !p.hasGoogleClient())
                return true;
            return self->_voiceModeActive;
        });
}

// Works from current values and remembers nothing, so it has to be called after a change to any of
// the four inputs.
void VoiceModeController::_syncHeyZarvoWakeRunning()
{
    if (_provider.wakeEnabled() && !_provider.needsLogin() && _provider.hasGoogleClient() && !_voiceModeActive)
        _wake->start();
    else
        _wake->stop();
}

QCoro::Task<> VoiceModeController::toggleHeyZarvoWakeEnabled()
{
    const bool enabled = !_provider.wakeEnabled();
    // Set before the sync, which reads the setting back from the provider.
    _provider.setWakeEnabled(enabled);
    _provider.storage().saveHeyZarvoWakeEnabled(enabled);
    _syncHeyZarvoWakeRunning();
    _provider.notifyListeners();
    co_return;
}

void VoiceModeController::dispose()
{
    // Only the wake listener stops here; the session number and flags keep their values.
    _wake->stop();
}
