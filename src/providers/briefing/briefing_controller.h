#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AudioPlayer;
class QNetworkAccessManager;
class QTemporaryDir;
class QTimer;
class ZarvoProvider;

// Named intervals of the briefings; tests shorten them.
struct BriefingTimings
{
    int inactivityCheckMs = 900'000;
    int ttsRequestMs = 30'000;
    int playbackLimitMs = 120'000;
};

// What the spoken briefing needs of the voice service: the back-end token it
// holds, its "current player" slot (so that stopping speech stops the
// briefing too) and its stop. The controller fills every hook with its own
// holder; the voice service replaces them with its own members when it
// exists, so that voice mode and the briefing share one player slot.
struct BriefingVoiceLink
{
    std::function<QString()> token;
    std::function<void(const QString &)> storeToken;
    // Registers the player of the speech now playing; nullptr clears the slot.
    std::function<void(AudioPlayer *)> setCurrentPlayer;
    std::function<AudioPlayer *()> currentPlayer;
    // Stops the current player (errors ignored) and forgets it.
    std::function<void()> stopSpeaking;
};

// The daily briefing: once a day, after four hours away or four idle hours
// with the window open, an AI-written text of the day is shown in the card
// over the home screen and, when spoken briefings are on, read aloud
// through the back-end's speech.
class BriefingController : public QObject
{
    Q_OBJECT
public:
    explicit BriefingController(ZarvoProvider &provider);
    ~BriefingController() override;

    bool showMorningBriefing() const { return _showMorningBriefing; }
    bool briefingLoading() const { return _briefingLoading; }
    const QString &morningBriefingText() const { return _morningBriefingText; }
    bool briefingEnabled() const { return _briefingEnabled; }
    bool voiceBriefing() const { return _voiceBriefing; }
    bool isSpeaking() const { return _isSpeaking; }
    QTimer *inactivityTimer() const { return _inactivityTimer; }

    // Start-up: both switches from the store.
    void loadSettings();

    QCoro::Task<> _checkAndTriggerMorningBriefing();
    void _startInactivityTimer();
    void _checkInactivityBriefing();
    QCoro::Task<> retriggerMorningBriefing();
    void toggleBriefingEnabled();
    void toggleVoiceBriefing();
    void dismissMorningBriefing();
    QCoro::Task<> speakBriefing();
    // Stops a briefing being spoken (its player and its wait), then clears
    // isSpeaking and notifies.
    void stopSpeaking();

    // The fallback text when generation fails, by the open tasks of the page.
    QString fallbackText() const;
    // A fallback on show follows a language chosen after it was made: on
    // the first start the check runs before the language screen is answered.
    void localeChanged();
    // Today's date as stored under the last-briefing key (local date).
    static QString dateKey(const QDateTime &now);

    BriefingTimings &timings() { return _timings; }
    BriefingVoiceLink &voiceLink() { return _link; }
    // Tests hand in a player that needs no sound card.
    void setPlayerFactory(std::function<AudioPlayer *(QObject *)> factory) { _playerFactory = std::move(factory); }
    // Where Google access tokens come from: the account session's current
    // token and a renewal (the speech's retry after a 401); tests replace them.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    void setTokenSources(TokenSource fetch, TokenSource renew)
    {
        _fetchToken = std::move(fetch);
        _renewToken = std::move(renew);
    }
    // Tests of the card: the flags it reads, set without a generation or speech.
    void setStateForTests(bool show, bool loading, const QString &text, bool speaking)
    {
        _showMorningBriefing = show;
        _briefingLoading = loading;
        _morningBriefingText = text;
        _isSpeaking = speaking;
    }
    // The private folder speech files are written to (made on first use).
    QString speechFolder();

    // Teardown: cancels the timer and stops speech.
    void dispose();

private:
    QCoro::Task<QString> generate();
    // Shows the card empty and loading, for a generation about to start.
    void startLoading();
    // The card's text, and whether it is the fallback (which follows the language).
    void showText(const QString &text, bool fallback);
    QCoro::Task<QString> tokenForSpeech();
    QCoro::Task<> playFile(QString path);
    void notify();

    ZarvoProvider &_provider;
    BriefingTimings _timings;
    BriefingVoiceLink _link;
    std::function<AudioPlayer *(QObject *)> _playerFactory;
    QNetworkAccessManager *_network;
    TokenSource _fetchToken;
    TokenSource _renewToken;
    std::unique_ptr<QTemporaryDir> _speechDir;
    QTimer *_inactivityTimer = nullptr;

    bool _showMorningBriefing = false;
    bool _briefingLoading = false;
    QString _morningBriefingText;
    bool _textIsFallback = false;
    bool _briefingEnabled = true;
    bool _voiceBriefing = false;
    bool _isSpeaking = false;
};
