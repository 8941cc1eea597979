/*
 * Shows a generated text of the day in a card and can read it aloud.
 * _checkAndTriggerMorningBriefing passes its gates, puts up an empty loading card, awaits generate
 * and fills the card with the result or, after an exception, with a local fallback. Speech is a
 * second chain: speakBriefing gets a token, posts the text, writes the reply to a private folder
 * and waits in playFile. The player sits in the voice service's slot through _link, so a stop from
 * elsewhere ends that wait. The coroutines test a QPointer to the controller after awaiting, since
 * it may be gone by then.
 */
#include "providers/briefing/briefing_controller.h"

#include "models/google_event.h"
#include "models/task_item.h"
#include "platform/audio_player.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "providers/voice/voice_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/gemini_service.h"
#include "services/ai/zarvo_api_client.h"
#include "services/core/storage_service.h"
#include "services/google/google_calendar_service.h"
#include "services/learning/learning_engine_service.h"
#include "services/remote/backend_request.h"
#include "services/voice/openai_realtime_service.h"
#include "services/voice/openai_voice_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/text_cut.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <exception>

namespace {

// Both idle checks divide seconds by 3600 in integers before comparing: 14399 s gives 3 and is too
// short, 14400 s gives 4 and passes.
constexpr int kIdleHours = 4;
constexpr qsizetype kMaxSpeechChars = 4096;
constexpr qsizetype kMaxLoggedBody = 200;

// The player handed to the voice service's slot: whoever stops it (the
// stop button, dismissing the card, voice mode) also ends the briefing's
// wait for the end of playback.
class BriefingPlayer : public AudioPlayer
{
public:
    BriefingPlayer(AudioPlayer *inner, QObject *parent)
        : AudioPlayer(parent)
        , _inner(inner)
    {
        // A player made without an owner goes with this one.
        if (!_inner->parent())
            _inner->setParent(this);
        // Forwards the inner player's end as this object's own signal, so playFile needs to listen
        // to the wrapper alone.
        connect(_inner, &AudioPlayer::finished, this, &AudioPlayer::finished);
    }
    void play(const QString &filePath) override { _inner->play(filePath); }
    void stop() override
    {
        // The inner player is silenced before the hook runs, so whoever is woken by onStop finds
        // playback already told to stop.
        _inner->stop();
        if (onStop)
            onStop();
    }
    std::function<void()> onStop;

private:
    AudioPlayer *_inner;
};

// A ZarvoApiException carries its text in message(); for other exceptions what() is used.
QString errorText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ZarvoApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

} // namespace

BriefingController::BriefingController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _playerFactory([](QObject *parent) { return AudioPlayer::createDefault(parent); })
    , _network(new QNetworkAccessManager(this))
{
    // The lambdas reach the session and voice services through _provider when they are called, not
    // here, so constructing the controller does not touch those services.
    _fetchToken = [this] { return _provider.session().googleCalendar().getAccessToken(); };
    _renewToken = [this] { return _provider.session().googleCalendar().renewAccessToken(); };
    // The voice service holds the back-end token and the player of the
    // speech now playing, so voice mode and any screen can stop the briefing.
    _link.token = [this] { return _provider.voiceMode().voiceService().token.value_or(QString()); };
    _link.storeToken = [this](const QString &token) { _provider.voice().setToken(token); };
    _link.setCurrentPlayer = [this](AudioPlayer *player) { _provider.voiceMode().voiceService().currentPlayer = player; };
    _link.currentPlayer = [this]() -> AudioPlayer * { return _provider.voiceMode().voiceService().currentPlayer.data(); };
    // The service's stop is synchronous; nothing is left to await.
    _link.stopSpeaking = [this] { _provider.voiceMode().voiceService().stopSpeaking(); };
}

// Defaulted here rather than in the header because unique_ptr needs the complete QTemporaryDir to
// delete it, and the header only forward-declares that type.
BriefingController::~BriefingController() = default;

void BriefingController::notify()
{
    _provider.notifyListeners();
}

void BriefingController::loadSettings()
{
    _briefingEnabled = _provider.storage().loadBriefingEnabled();
    _voiceBriefing = _provider.storage().loadVoiceBriefing();
}

QString BriefingController::dateKey(const QDateTime &now)
{
    return now.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Counts the tasks not marked completed, without calling any service, so it can stand in when
// generation has thrown.
QString BriefingController::fallbackText() const
{
    int open = 0;
    for (const TaskItem &t : _provider.memo().rawTasks())
        if (!t.isCompleted)
            ++open;
    return _provider.s().tx("BriefingController", "You have %1 active tasks today. Have a great day!").arg(open);
}

// Only a fallback can be rebuilt in the new language on the spot; a generated text stays as it was
// written.
void BriefingController::localeChanged()
{
    if (_textIsFallback)
        showText(fallbackText(), true);
}

QCoro::Task<QString> BriefingController::generate()
{
    // The prompt reads each event's title and start.
    QList<QJsonObject> events;
    // Events and tasks are gathered into local lists before the await, so a calendar or memo
    // change during the request does not alter the prompt. An event without a date is sent with an
    // empty start.
    for (const GoogleEvent &e : _provider.calendar().googleEvents()) {
        QJsonObject map;
        map.insert(QStringLiteral("summary"), e.title);
        map.insert(QStringLiteral("start"), e.date ? e.date->toString(Qt::ISODate) : QString());
        events.append(map);
    }
    const bool korean = _provider.locale() == AppLocale::ko;
    QList<TaskItem> tasks = _provider.memo().rawTasks();
    co_return co_await _provider.gemini().generateMorningBriefing(std::move(events), korean, std::move(tasks));
}

// The gates run from cheap to costly and all come before the first await. A failed generation does
// not store the date, so a later check on the same day may try again.
QCoro::Task<> BriefingController::_checkAndTriggerMorningBriefing()
{
    if (!_briefingEnabled)
        co_return;
    // One generation at a time: start-up and the first activation of the
    // window both ask within moments of each other.
    if (_briefingLoading)
        co_return;
    // The day is fixed before the request. A generation begun at 23:59 and finished at 00:01 is
    // stored under the day it began.
    const QDateTime now = Clock::now();
    const QString today = dateKey(now);
    if (_provider.storage().loadLastBriefingDate() == std::optional<QString>(today))
        co_return;
    // With no stored last activity, as on a first start, there is nothing to measure and the
    // briefing goes ahead.
    if (const std::optional<QDateTime> lastActive = _provider.storage().loadLastActive()) {
        if (lastActive->secsTo(now) / 3600 < kIdleHours)
            co_return;
    }

    QPointer<BriefingController> self(this);
    // Sets _briefingLoading before the first suspension, so a second call arriving during the
    // request returns at the loading gate.
    startLoading();
    try {
        const QString text = co_await generate();
        if (!self)
            co_return;
        showText(text, false);
        _provider.storage().saveLastBriefingDate(today);
        // _voiceBriefing is read after the generation, so a switch flipped while loading still
        // counts. The speech is not awaited: the loading flag below clears while it is still being
        // fetched or played.
        if (_voiceBriefing && !_morningBriefingText.isEmpty())
            speakBriefing();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("Briefing", QStringLiteral("Error: ") + errorText(e));
        showText(fallbackText(), true);
    }
    _briefingLoading = false;
    notify();
}

// Clearing the text also clears the fallback mark; otherwise a language change during loading
// would put the old kind of text into the empty card.
void BriefingController::startLoading()
{
    _showMorningBriefing = true;
    _briefingLoading = true;
    showText(QString(), false);
    notify();
}

// Text and mark are set together so that they cannot disagree. It does not notify, which leaves
// callers free to change other flags first and notify once.
void BriefingController::showText(const QString &text, bool fallback)
{
    _morningBriefingText = text;
    _textIsFallback = fallback;
}

// Can be called again: the existing timer is stopped and restarted with the current interval, and
// the unique connection keeps a second call from making each timeout run the check twice.
void BriefingController::_startInactivityTimer()
{
    if (_inactivityTimer)
        _inactivityTimer->stop();
    else
        _inactivityTimer = new QTimer(this);
    _inactivityTimer->setInterval(_timings.inactivityCheckMs);
    connect(_inactivityTimer, &QTimer::timeout, this, &BriefingController::_checkInactivityBriefing,
            Qt::UniqueConnection);
    _inactivityTimer->start();
}

void BriefingController::_checkInactivityBriefing()
{
    // A card still on show blocks a new briefing, so an unread one is not replaced while the user
    // is away.
    if (!_briefingEnabled || _showMorningBriefing || _briefingLoading)
        return;
    const QDateTime now = Clock::now();
    const qint64 hours = _provider.lastInteractionAt().secsTo(now) / 3600;
    if (hours < kIdleHours)
        return;
    if (_provider.storage().loadLastBriefingDate() == std::optional<QString>(dateKey(now)))
        return;
    zlog("Briefing", QStringLiteral("Inactivity detected (%1h idle) — triggering briefing").arg(hours));
    // Not awaited. The trigger applies its own gates as well, among them the stored last activity,
    // so reaching this line does not yet mean that a briefing appears.
    _checkAndTriggerMorningBriefing();
}

// An explicit request, so it skips the enabled, date and idle gates. It neither stores today's
// date nor starts speech; a success is reported to the learning service instead.
QCoro::Task<> BriefingController::retriggerMorningBriefing()
{
    QPointer<BriefingController> self(this);
    startLoading();
    try {
        const QString text = co_await generate();
        if (!self)
            co_return;
        showText(text, false);
        _provider.learning().recordMorningBriefing();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("Briefing", QStringLiteral("Retrigger error: ") + errorText(e));
        showText(fallbackText(), true);
    }
    _briefingLoading = false;
    notify();
}

// The new value is stored at once. Switching off blocks later automatic briefings but leaves a
// generation under way and a card on show alone.
void BriefingController::toggleBriefingEnabled()
{
    _briefingEnabled = !_briefingEnabled;
    _provider.storage().saveBriefingEnabled(_briefingEnabled);
    notify();
}

void BriefingController::toggleVoiceBriefing()
{
    _voiceBriefing = !_voiceBriefing;
    _provider.storage().saveVoiceBriefing(_voiceBriefing);
    notify();
}

// The card is hidden before speech is stopped, because stopSpeaking notifies and listeners should
// already see the card closed.
void BriefingController::dismissMorningBriefing()
{
    _showMorningBriefing = false;
    if (_isSpeaking)
        stopSpeaking();
    notify();
}

// Stopping the player in the slot reaches BriefingPlayer::stop, whose hook wakes playFile;
// speakBriefing then removes the file. The flag is cleared here without waiting for that, so the
// screen reacts at once.
void BriefingController::stopSpeaking()
{
    if (_link.stopSpeaking)
        _link.stopSpeaking();
    _isSpeaking = false;
    notify();
}

// The folder is made once and reused for later speeches; QTemporaryDir deletes it with its
// contents when the controller goes. An empty result means it could not be created, which
// speakBriefing treats as an error.
QString BriefingController::speechFolder()
{
    if (!_speechDir)
        _speechDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zarvo-speech-XXXXXX"));
    return _speechDir->isValid() ? _speechDir->path() : QString();
}

// A token already held by the voice service is returned without a check; if the server refuses it,
// speakBriefing handles the 401. A fetched token is stored through the link, so the next speech
// finds it there.
QCoro::Task<QString> BriefingController::tokenForSpeech()
{
    QPointer<BriefingController> self(this);
    QString token = _link.token ? _link.token() : QString();
    if (!token.isEmpty())
        co_return token;
    std::optional<QString> fetched = co_await _fetchToken();
    if (!self)
        co_return QString();
    if (fetched && !fetched->isEmpty()) {
        _link.storeToken(*fetched);
        co_return *fetched;
    }
    zlog("TTS-Briefing", QStringLiteral("No access token — falling back to refresh"));
    fetched = co_await _fetchToken();
    if (!self)
        co_return QString();
    if (fetched && !fetched->isEmpty()) {
        _link.storeToken(*fetched);
        co_return *fetched;
    }
    co_return QString();
}

QCoro::Task<> BriefingController::speakBriefing()
{
    if (_morningBriefingText.isEmpty()) {
        zlog("TTS-Briefing", QStringLiteral("Empty briefing text"));
        co_return;
    }
    QPointer<BriefingController> self(this);
    // Set before the token and the request, so isSpeaking also covers the time spent preparing the
    // audio.
    _isSpeaking = true;
    notify();
    try {
        QString token = co_await tokenForSpeech();
        if (!self)
            co_return;
        zlog("TTS-Briefing", QStringLiteral("Requesting TTS (%1 chars)").arg(_morningBriefingText.size()));
        QJsonObject body;
        body.insert(QStringLiteral("text"), leftWhole(_morningBriefingText, kMaxSpeechChars));
        body.insert(QStringLiteral("voice"), QStringLiteral("nova"));
        // Built once and reused by the retry, so both requests carry the same text even if the
        // card changes in between.
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const QString path = QStringLiteral("/api/ai/tts");
        HttpResult reply = co_await backendRequest(*_network, QByteArrayLiteral("POST"), path, token, payload,
                                                   _timings.ttsRequestMs);
        if (!self)
            co_return;
        // One retry at most: the second reply, whatever its status, goes to the common check
        // below. Without a renewed token the 401 itself ends up there.
        if (reply.status == 401) {
            zlog("TTS-Briefing", QStringLiteral("401 received — refreshing token and retrying"));
            // A fresh token: the one just refused may not have expired yet.
            const std::optional<QString> fresh = co_await _renewToken();
            if (!self)
                co_return;
            if (fresh && !fresh->isEmpty()) {
                _link.storeToken(*fresh);
                reply = co_await backendRequest(*_network, QByteArrayLiteral("POST"), path, *fresh, payload,
                                                _timings.ttsRequestMs);
                if (!self)
                    co_return;
            }
        }
        zlog("TTS-Briefing", QStringLiteral("Server response: %1, %2 bytes").arg(reply.status).arg(reply.body.size()));
        if (reply.status == 200 && !reply.body.isEmpty()) {
            const QString folder = speechFolder();
            if (folder.isEmpty())
                throw std::runtime_error("no private temporary folder");
            const QString file = folder + QStringLiteral("/zarvo_briefing_%1.mp3").arg(Clock::nowMs());
            QFile out(file);
            // A short write counts as a failure too: the partial file is removed, and the throw
            // lands in the catch below, after which the speaking flag is cleared.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(reply.body) != reply.body.size()) {
                out.close();
                QFile::remove(file);
                throw std::runtime_error("could not write the speech file");
            }
            out.close();
            zlog("TTS-Briefing", QStringLiteral("Saved %1 bytes to %2").arg(reply.body.size()).arg(file));
            co_await playFile(file);
            // Comes before the check of self because it needs only the local path, so the file is
            // removed even when the controller has gone.
            QFile::remove(file);
            if (!self)
                co_return;
        } else {
            // A long body is left out of the log whole, not cut: 199 bytes are shown, 200 are not.
            const QString shown = reply.body.size() < kMaxLoggedBody ? QString::fromUtf8(reply.body) : QString();
            zlog("TTS-Briefing", QStringLiteral("Failed: %1 %2").arg(reply.status).arg(shown));
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("TTS-Briefing", QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    _isSpeaking = false;
    notify();
}

QCoro::Task<> BriefingController::playFile(QString path)
{
    QPointer<BriefingController> self(this);
    // The factory gets no parent, so the wrapper adopts a parentless player and the deleteLater
    // below frees both.
    auto *player = new BriefingPlayer(_playerFactory(nullptr), this);
    // Completion, a stop from anyone, or the limit ends the wait: the first
    // of them fires this timer, and the reason says which.
    QPointer<QTimer> wake = new QTimer(this);
    wake->setSingleShot(true);
    enum class End { timeout, complete, stopped };
    auto end = std::make_shared<End>(End::timeout);
    auto finish = [wake, end](End why) {
        // The first reason wins: once end has left its starting value, later calls do nothing.
        // Restarting the timer with 0 resumes the wait from the event loop, not from inside the
        // stop or finished call.
        if (wake && *end == End::timeout) {
            *end = why;
            wake->start(0);
        }
    };
    connect(player, &AudioPlayer::finished, wake, [finish] { finish(End::complete); });
    player->onStop = [finish] { finish(End::stopped); };
    _link.setCurrentPlayer(player);
    // The limit starts before play. The other way round, a finish reported from within play would
    // have its zero interval overwritten by the full limit.
    wake->start(_timings.playbackLimitMs);
    player->play(path);
    zlog("TTS-Briefing", QStringLiteral("Playing..."));
    co_await wake.data();
    if (!self)
        co_return;
    if (*end == End::complete)
        zlog("TTS-Briefing", QStringLiteral("Playback complete"));
    else if (*end == End::timeout)
        zlog("TTS-Briefing", QStringLiteral("Playback timeout"));
    // The hook is cleared first, so that the stop below is not taken for a stop by the user.
    player->onStop = nullptr;
    if (*end != End::stopped)
        player->stop();
    // Another speech may have taken the slot meanwhile; clearing it then would leave that speech
    // without a way to be stopped.
    if (_link.currentPlayer() == player)
        _link.setCurrentPlayer(nullptr);
    player->deleteLater();
    wake->deleteLater();
}

// Goes through the link rather than this class's stopSpeaking, so no listener is notified during
// teardown.
void BriefingController::dispose()
{
    if (_inactivityTimer)
        _inactivityTimer->stop();
    if (_link.stopSpeaking)
        _link.stopSpeaking();
}
