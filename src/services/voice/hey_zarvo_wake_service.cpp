/*
 * Runs a loop that opens a microphone session, cuts its audio into segments, has them transcribed
 * by the back-end and calls onWake when a transcript matches. _run() repeats _streamOnce() while
 * _running is set, with a break in between, or parks on micWaitOver when no microphone worked.
 * Segments leave a session through _handleSegment(), so a transcription can outlast the session it
 * came from. stop() sets the flag and emits a signal; session and transcription look at _running
 * and shouldPause again after their waits. Without configure() the service counts as paused and
 * does not listen.
 */
#include "services/voice/hey_zarvo_wake_service.h"

#include "platform/audio_capture.h"
#include "platform/sound_module.h"
#include "services/core/endpoints.h"
#include "services/voice/wake_segmenter.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/url_utils.h"
#include "utils/wav.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace {

const QString kWhisperPath = QStringLiteral("/api/ai/whisper");

void wlog(const QString &message)
{
    zlog("HeyZarvo", message);
}

// The timer lives in the coroutine's frame and belongs to no object, so a caller has to check that
// its own object still exists after awaiting this.
QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

HeyZarvoWakeService::HeyZarvoWakeService(QObject *parent)
    : QObject(parent)
{
}

HeyZarvoWakeService::~HeyZarvoWakeService() = default;

void HeyZarvoWakeService::configure(std::function<QCoro::Task<std::optional<QString>>()> tokens,
                                    std::function<QCoro::Task<>()> wake, std::function<bool()> pauseCheck)
{
    tokenProvider = std::move(tokens);
    onWake = std::move(wake);
    shouldPause = std::move(pauseCheck);
}

bool HeyZarvoWakeService::paused() const
{
    // A missing shouldPause counts as paused, so no microphone is opened before one is supplied.
    return !shouldPause || shouldPause();
}

void HeyZarvoWakeService::start()
{
    if (_running)
        return;
    _running = true;
    // A loop that is still parked does not report its state by itself, so a restart shows the
    // missing microphone at once.
    if (_waitingForMic)
        setMicState(WakeMicState::unavailable);
    // A loop still in its break after a stop goes on instead of a second one.
    if (!_loopActive)
        _run();
}

void HeyZarvoWakeService::stop()
{
    // An open session notices this at its next chunk or check and releases the microphone there.
    // The signal below is for a parked loop, which has no such check.
    _running = false;
    setMicState(WakeMicState::off);
    Q_EMIT micWaitOver();
}

void HeyZarvoWakeService::setMicState(WakeMicState state)
{
    if (state == _micState)
        return;
    _micState = state;
    Q_EMIT micStateChanged();
}

void HeyZarvoWakeService::retryMicrophone()
{
    // Set before the signal, so the woken loop finds it: if that attempt fails too,
    // microphoneUnavailable is emitted again although the notice was already given.
    _userRetry = true;
    Q_EMIT micWaitOver();
}

void HeyZarvoWakeService::audioInputsChanged()
{
    if (_waitingForMic)
        wlog(QStringLiteral("audio inputs changed; trying the microphone again"));
    Q_EMIT micWaitOver();
}

void HeyZarvoWakeService::watchDevices()
{
    // Only the real microphone has devices to watch; a test's capture seam
    // changes through audioInputsChanged().
    if (_devices || _captureFactory)
        return;
    const SoundBackend *backend = SoundModule::backend();
    if (!backend)
        return;
    _devices = new QObject(this);
    backend->watchInputs(_devices, [this] { audioInputsChanged(); });
}

QCoro::Task<> HeyZarvoWakeService::prepareForVoiceMode()
{
    // The wait is for the microphone alone. The loop may still be in its break or parked
    // afterwards, which start() recognises by _loopActive.
    _running = false;
    co_await waitUntilIdle();
}

QCoro::Task<> HeyZarvoWakeService::waitUntilIdle()
{
    // With no session open micReleased would not come and the wait would last the whole limit.
    if (!_micBusy)
        co_return;
    // The session releases the microphone at its next check; a session that
    // never does is given up on after the limit.
    co_await qCoro(this, &HeyZarvoWakeService::micReleased, std::chrono::milliseconds(_timings.idleLimitMs));
}

QCoro::Task<> HeyZarvoWakeService::_run()
{
    QPointer<HeyZarvoWakeService> self(this);
    // Stays true through breaks and parking, so start() can tell that a loop is there to see
    // _running again.
    _loopActive = true;
    while (_running) {
        try {
            co_await _streamOnce();
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            wlog(QStringLiteral("stream error: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (!_running)
            break;
        if (_micFailed) {
            // Trying every few seconds cannot make a microphone appear; it
            // only fills the log. Tell the user once and wait for something
            // that can change the answer.
            setMicState(WakeMicState::unavailable);
            if (!_noticeGiven || _userRetry) {
                _noticeGiven = true;
                wlog(QStringLiteral("no microphone answered; waiting for a device change or a retry"));
                // The notice (a toast and the board's refresh) takes a turn
                // of its own: with the device attempt and the state's refresh
                // in the same turn it held a key typed at start-up.
                QTimer::singleShot(0, this, [this] { Q_EMIT microphoneUnavailable(); });
            }
            // Cleared whether or not a notice was given, so one retry allows one further notice.
            _userRetry = false;
            watchDevices();
            _waitingForMic = true;
            co_await qCoro(this, &HeyZarvoWakeService::micWaitOver);
            if (!self)
                co_return;
            _waitingForMic = false;
            // No break here: what ended the wait is a reason to try at once, and after a stop the
            // loop condition ends it.
            continue;
        }
        co_await pause(_timings.loopBreakMs);
        if (!self)
            co_return;
    }
    _loopActive = false;
}

QCoro::Task<> HeyZarvoWakeService::_streamOnce()
{
    QPointer<HeyZarvoWakeService> self(this);
    if (!_captureFactory && !SoundModule::isLoaded()) {
        // The default microphone is in the sound module: loaded here, it
        // held the window for several milliseconds at start-up. It loads on
        // the shared pool while this waits; only the result comes back here.
        const QFuture<const SoundBackend *> module = SoundModule::loaded();
        co_await module;
        // stop() may have come while the module was loading; going on would open a microphone that
        // is no longer wanted.
        if (!self || !_running)
            co_return;
    }
    if (paused()) {
        // The device is not touched while paused. With no failure noted, _run() adds its own break
        // after this return, so with the default timings the next look comes after about 500 +
        // 2000 ms.
        co_await pause(_timings.pausedWaitMs);
        co_return;
    }
    // release() is the one place that clears this, so as long as the service lives the returns
    // below go through it.
    _micBusy = true;
    AudioCapture *recorder = _captureFactory ? _captureFactory(this) : AudioCapture::createDefault(this);

    // Shared by the coroutine and the signal handlers. The timer is not a child of the service, so
    // it still fires when the service is destroyed during the wait, and the loop below can then
    // leave.
    struct Session
    {
        WakeSegmenter segmenter;
        bool ended = false;
        QTimer tick;
    };
    auto session = std::make_shared<Session>();
    session->tick.setSingleShot(true);
    // Restarting the timer with 0 wakes the session loop on a later turn of the event loop, not
    // inside the recorder's signal that led here. A second call does nothing.
    auto endSession = [session] {
        if (session->ended)
            return;
        session->ended = true;
        session->tick.start(0);
    };

    // Disconnects before stopping, so what the recorder emits while it stops does not reach the
    // service. An exception from stop() is swallowed because _micBusy must still be cleared and
    // micReleased emitted, or waitUntilIdle() would run to its limit.
    const auto release = [this, recorder, session] {
        QObject::disconnect(recorder, nullptr, this, nullptr);
        recorder->disconnect();
        try {
            recorder->stop();
        } catch (...) {
        }
        recorder->deleteLater();
        session->segmenter.onSegment = nullptr;
        _micBusy = false;
        Q_EMIT micReleased();
    };

    bool permitted = false;
    try {
        permitted = recorder->requestPermission();
        if (!permitted)
            wlog(QStringLiteral("mic permission denied"));
    } catch (const std::exception &e) {
        wlog(QStringLiteral("permission: ") + QString::fromUtf8(e.what()));
    }
    // A refusal and an exception end alike, as a failed microphone, so _run() parks instead of
    // asking again after a break.
    if (!permitted) {
        _micFailed = true;
        release();
        co_return;
    }

    session->segmenter.onSegment = [this](QByteArray pcm) { _handleSegment(pcm); };
    // The flags are looked at per chunk, so a stop or a pause takes effect before the next session
    // check, and the chunk that meets it is not fed to the segmenter.
    connect(recorder, &AudioCapture::chunk, this, [this, session, endSession](const QByteArray &pcm) {
        if (session->ended)
            return;
        if (!_running || paused()) {
            endSession();
            return;
        }
        session->segmenter.feed(pcm, Clock::nowMs());
    });
    // Tells a microphone that delivers audio from one that merely opened. The flag belongs to this
    // session, so its first chunk reports listening again.
    auto heard = std::make_shared<bool>(false);
    connect(recorder, &AudioCapture::chunk, this, [heard, this](const QByteArray &) {
        if (!*heard) {
            *heard = true;
            // A microphone answers: a later outage is told again.
            _noticeGiven = false;
            setMicState(WakeMicState::listening);
        }
    });
    auto failedBeforeAudio = std::make_shared<bool>(false);
    // A failure before the first chunk is not logged here; it becomes _micFailed below, and _run()
    // tells of it.
    connect(recorder, &AudioCapture::failed, this, [endSession, heard, failedBeforeAudio](const QString &error) {
        if (!*heard)
            *failedBeforeAudio = true;
        else
            wlog(QStringLiteral("mic error: ") + error);
        endSession();
    });
    if (!recorder->start(kSampleRate)) {
        if (!_noticeGiven)
            wlog(QStringLiteral("mic error: the stream did not start"));
        _micFailed = true;
        release();
        co_return;
    }
    // The stream has started, but the test after the loop may still set this again.
    _micFailed = false;

    while (!session->ended) {
        if (!_running || paused())
            break;
        // The wait ends after sessionCheckMs, or early through endSession(). With the default a
        // stop is noticed within about 500 ms even when no chunks arrive.
        session->tick.start(_timings.sessionCheckMs);
        co_await session->tick;
        if (!self)
            co_return;
        // Catches a recorder that stopped without emitting failed.
        if (!recorder->isRunning())
            endSession();
    }
    // A stream that ended before any audio came is no microphone either.
    if (*failedBeforeAudio || (!*heard && !recorder->isRunning() && _running && !paused()))
        _micFailed = true;
    release();
}

void HeyZarvoWakeService::_handleSegment(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    // Samples have two bytes: 5760 bytes are 2880 samples, and 2880 * 1000 / 16000 = 180 passes.
    // One sample fewer gives 179 and is dropped.
    if (samples * 1000 / kSampleRate < 180)
        return;
    QByteArray wav = _wrapPcmAsWav(pcm);
    // There is one waiting place, and a newer segment replaces the held one, so the latest speech
    // is transcribed next.
    if (_whispersInFlight >= kMaxWhispers) {
        _pendingSegment = std::move(wav);
        return;
    }
    _runWhisper(std::move(wav));
}

QCoro::Task<> HeyZarvoWakeService::_runWhisper(QByteArray wav)
{
    QPointer<HeyZarvoWakeService> self(this);
    // Counted before the first suspension, so _handleSegment() finds the slot taken as soon as
    // this call returns to it.
    ++_whispersInFlight;
    const std::optional<QString> text = co_await _whisper(std::move(wav));
    if (!self)
        co_return;
    if (text && !text->isEmpty() && _matchesWake(*text)) {
        const QDateTime now = Clock::now();
        // With 2000 ms, a match 1500 ms after the last one is ignored and one after 2000 ms
        // counts. An ignored match does not move the time.
        if (!_lastWakeAt || _lastWakeAt->msecsTo(now) >= _timings.wakeCooldownMs) {
            // Noted before onWake is awaited, so a second transcript that finishes meanwhile falls
            // into the cooldown.
            _lastWakeAt = now;
            // What was said stays out of the log: the phrase may run on
            // into the user's request.
            wlog(QStringLiteral("wake matched (%1 characters)").arg(text->size()));
            // Asked again, since the service may have been stopped or paused while the transcript
            // was on its way.
            if (_running && shouldPause && !shouldPause() && onWake) {
                try {
                    co_await onWake();
                } catch (const std::exception &e) {
                    if (self)
                        wlog(QStringLiteral("onWake error: ") + QString::fromUtf8(e.what()));
                }
                if (!self)
                    co_return;
            }
        }
    }
    --_whispersInFlight;
    // The freed slot goes to the held segment. If listening has stopped or paused, the segment
    // stays held until a later transcription ends or a newer segment replaces it.
    if (_pendingSegment && _whispersInFlight < kMaxWhispers && _running && shouldPause && !shouldPause()) {
        QByteArray held = std::move(*_pendingSegment);
        _pendingSegment.reset();
        _runWhisper(std::move(held));
    }
    Q_EMIT whisperFinished();
}

QCoro::Task<std::optional<QString>> HeyZarvoWakeService::_whisper(QByteArray wav)
{
    QPointer<HeyZarvoWakeService> self(this);
    try {
        std::optional<QString> token;
        if (tokenProvider)
            token = co_await tokenProvider();
        if (!self)
            co_return std::nullopt;
        if (!token || token->isEmpty()) {
            wlog(QStringLiteral("whisper skipped: no access token"));
            co_return std::nullopt;
        }
        const QUrl base = _backendUrl.isEmpty() ? Endpoints::current().backend : _backendUrl;
        // Checked before the request is built, so the account token is not attached to an address
        // the rule refuses.
        if (!mayCarryBearerToken(base))
            throw std::runtime_error("the back-end address must use https");
        if (!_network)
            _network = new QNetworkAccessManager(this);
        QNetworkRequest request(Endpoints::join(base, kWhisperPath));
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setTransferTimeout(_timings.whisperTimeoutMs);

        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart language;
        language.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"language\""));
        language.setBody("en");
        form->append(language);
        QHttpPart audio;
        audio.setHeader(QNetworkRequest::ContentDispositionHeader,
                        QStringLiteral("form-data; name=\"audio\"; filename=\"wake.wav\""));
        audio.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        audio.setBody(wav);
        form->append(audio);

        QNetworkReply *reply = _network->post(request, form);
        // The upload reads from the form while it runs, so the form is given to the reply and is
        // deleted with it.
        form->setParent(reply);
        co_await reply;
        reply->deleteLater();
        if (!self)
            co_return std::nullopt;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // A body that is not the expected JSON gives an empty text, which _runWhisper() treats as
        // no match.
        if (status == 200)
            co_return QJsonDocument::fromJson(body).object().value(QStringLiteral("text")).toString();
        // Status 0 means that no HTTP answer arrived, so the reply's own error text is the reason
        // to log.
        if (status == 0)
            throw std::runtime_error(reply->errorString().toStdString());
        // An error reply may quote what it heard: its length is enough here.
        wlog(QStringLiteral("whisper HTTP %1 (%2 bytes)").arg(status).arg(body.size()));
    } catch (const std::exception &e) {
        if (self)
            wlog(QStringLiteral("whisper error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

double HeyZarvoWakeService::_rms16(const QByteArray &frame)
{
    return WakeSegmenter::rms16(frame.constData(), frame.size());
}

QByteArray HeyZarvoWakeService::_wrapPcmAsWav(const QByteArray &pcm)
{
    return pcm16MonoWav(pcm, kSampleRate);
}

// Reduces the transcript to plain words, then tries phrases with blanks, forms without blanks, two
// patterns and the Korean phrases. The searches look inside the text, so the greeting may stand in
// the middle of a longer sentence.
bool HeyZarvoWakeService::_matchesWake(const QString &text)
{
    // Lower-case a-z, 0-9, Hangul syllables and blanks; all else is a blank.
    const QString lower = text.toLower().trimmed();
    QString cleaned;
    cleaned.reserve(lower.size());
    // Starts as true to drop leading blanks. "Hey,  Zarvo!" gives one blank for the comma, none
    // for the spaces after it, and the blank for the "!" is trimmed below, leaving "hey zarvo".
    bool lastBlank = true;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0xAC00 && u <= 0xD7A3);
        if (keep) {
            cleaned += c;
            lastBlank = false;
        } else if (!lastBlank) {
            cleaned += QLatin1Char(' ');
            lastBlank = true;
        }
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return false;

    static const QStringList phrases = {
        QStringLiteral("hey zarvo"),   QStringLiteral("hay zarvo"),    QStringLiteral("hi zarvo"),
        QStringLiteral("high zarvo"),  QStringLiteral("hey zarvos"),   QStringLiteral("hi zarvos"),
        QStringLiteral("hey zarvoy"),  QStringLiteral("hi zarvoy"),    QStringLiteral("hey zarvole"),
        QStringLiteral("hey zarvor"),  QStringLiteral("a zarvo"),      QStringLiteral("ay zarvo"),
        QStringLiteral("the zarvo"),   QStringLiteral("okay zarvo"),   QStringLiteral("ok zarvo"),
        QStringLiteral("hello zarvo"), QStringLiteral("hola zarvo"),   QStringLiteral("yo zarvo"),
        QStringLiteral("he zarvo"),    QStringLiteral("he zarvoed"),   QStringLiteral("hey zar"),
        QStringLiteral("hey zarvo ai"), QStringLiteral("hey zarvo ay"), QStringLiteral("hey zarvo hey")};
    for (const QString &p : phrases)
        if (cleaned.contains(p))
            return true;

    static const QStringList compactForms = {
        QStringLiteral("heyzarvo"),   QStringLiteral("hayzarvo"),   QStringLiteral("hizarvo"),
        QStringLiteral("highzarvo"),  QStringLiteral("hellozarvo"), QStringLiteral("okayzarvo"),
        QStringLiteral("okzarvo"),    QStringLiteral("azarvo"),     QStringLiteral("ayzarvo"),
        QStringLiteral("thezarvo"),   QStringLiteral("yozarvo"),    QStringLiteral("hezarvo"),
        QStringLiteral("hezarvoed"),  QStringLiteral("heyzarvos"),  QStringLiteral("heyzarvoy"),
        QStringLiteral("heyzarvole"), QStringLiteral("heyzarvor"),  QStringLiteral("heyzarvoai"),
        QStringLiteral("heyzarvohey"), QStringLiteral("zarvohey"),  QStringLiteral("zarvohi")};
    // Finds a name that was transcribed in two words: "hello zar vo" is in no phrase above but
    // becomes "hellozarvo".
    QString compact = cleaned;
    compact.remove(QLatin1Char(' '));
    for (const QString &f : compactForms)
        if (compact.contains(f))
            return true;

    // The cleaned text has only single ASCII blanks, so " " stands for \s.
    static const QRegularExpression greeting(
        QStringLiteral("(hey|hay|hi|high|hello|ho(l|la)?|okay|ok|yo|he|the|a|ay) +zarvo(s|y|le|r| +ai)?\\b"));
    // Takes the name before the greeting: "zarvo hello" is in neither list and is found here.
    static const QRegularExpression trailing(QStringLiteral("\\bzarvo +(hey|hi|hello|ok)\\b"));
    if (greeting.match(cleaned).hasMatch() || trailing.match(cleaned).hasMatch())
        return true;

    // Hangul syllables survive the cleaning above. These are compared with the text that still has
    // its blanks, so a spelling without a blank needs an item of its own.
    static const QStringList korean = [] {
        QStringList k;
        for (const char *w : {"헤이 자르보", "헤이자르보", "헤이 자보", "헤이자보", "하이 자르보", "하이자르보", "하이 자보",
                              "하이자보", "오케이 자르보", "오케이자르보", "오케이 자보", "야 자르보", "야자르보",
                              "자르보야", "자르보 안녕", "자르보 헤이"})
            k << QString::fromUtf8(w);
        return k;
    }();
    for (const QString &k : korean)
        if (cleaned.contains(k))
            return true;
    return false;
}
