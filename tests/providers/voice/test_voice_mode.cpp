#include "ai_replies.h"
#include "backend_fixture.h"
#include "realtime_routes.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include "platform/audio_capture.h"
#include "platform/audio_player.h"
#include "providers/chat/chat_controller.h"
#include "providers/voice/voice_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "services/ai/zarvo_api_client.h"
#include "services/voice/hey_zarvo_wake_service.h"
#include "services/voice/openai_realtime_service.h"
#include "services/voice/openai_voice_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// A microphone that is open until stopped and sends nothing by itself.
class QuietCapture : public AudioCapture
{
public:
    using AudioCapture::AudioCapture;
    // The assignment doubles as the return value, so a start succeeds and isRunning() agrees with
    // it at once.
    bool start(int) override { return running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    bool running = false;
};

// A microphone that refuses to start, or breaks when told.
class BrokenCapture : public AudioCapture
{
public:
    using AudioCapture::AudioCapture;
    // Running follows startWorks, so a refused start returns false and also leaves isRunning()
    // false.
    bool start(int) override { return running = startWorks; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // Only the signal is sent and running stays as it was, so whoever handles the failure has to
    // call stop() itself. The text is what the developer mode row later looks for in the chat.
    void breakDown() { Q_EMIT failed(QStringLiteral("ALSA: device unplugged")); }
    bool running = false;
    // Refusal is the default. The capture factory sets this before it hands the object over, so
    // the value is in place when start() is called.
    bool startWorks = false;
};

// A player that ends only when stopped, and counts the stops.
class HeldPlayer : public AudioPlayer
{
public:
    using AudioPlayer::AudioPlayer;
    void play(const QString &) override {}
    // Counts the call and emits nothing, so a test can tell one stop from two.
    void stop() override { ++stops; }
    int stops = 0;
};

// Gives one entry per frame, in frame order. A frame that isn't a JSON object gives an empty
// string rather than being skipped, so last() still refers to the last frame.
QStringList types(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        out << QJsonDocument::fromJson(f.toUtf8()).object().value(QStringLiteral("type")).toString();
    return out;
}

// Picks frames by their outer type alone and returns the inner item, which holds call_id and
// output. The item's own type isn't checked, so another kind of created item would be counted too.
QList<QJsonObject> callOutputs(const QStringList &frames)
{
    QList<QJsonObject> out;
    for (const QString &f : frames) {
        const QJsonObject o = QJsonDocument::fromJson(f.toUtf8()).object();
        if (o.value("type").toString() == QLatin1String("conversation.item.create"))
            out << o.value("item").toObject();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one and
// each data row. The helpers above the slots reach everything through the fixture, so they work
// only between those two calls.
class TestVoiceMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;
    // Status texts in the order they were seen. The object outlives a single test, so init() has
    // to empty the list.
    QStringList _statuses;

    VoiceModeController &vm() { return _b->p().voiceMode(); }
    OpenAIRealtimeService &rt() { return _b->p().voice().realtime(); }
    RealtimeStandIn &peer() { return realtimeStandIn(_b->server.server()); }
    void pushTurn(const QJsonObject &t) { _b->ai().script().push(QStringLiteral("realtime"), t); }
    // Plays one turn once the stand-in has the session configured.
    bool playTurn(const QJsonObject &t)
    {
        if (!QTest::qWaitFor([this] { return types(peer().sent()).contains(QStringLiteral("session.updated")); }))
            return false;
        pushTurn(t);
        return peer().playNextTurn();
    }
    QStringList texts(const ChatTabPtr &tab)
    {
        QStringList out;
        for (const ChatMessagePtr &m : tab->messages)
            out << m->text;
        return out;
    }
    QStringList receivedTypes() { return types(peer().received()); }

    // The stand-in's Google knows only its seed account.
    void signIn()
    {
        // The same address goes into the token and the sign-in, so the two agree on the account.
        const QString email = QStringLiteral("dev@zarvo.test");
        _b->google().signInWithTokenForTests(issueToken(_b->server.server(), email), email);
    }

    void start()
    {
        // Runs an event loop until the coroutine finishes, so callers can check the session's
        // state straight after. A failed start isn't reported here; tests see it in
        // voiceModeActive() and in the chat.
        QCoro::waitFor(vm().startVoiceMode());
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    void init()
    {
        _b = std::make_unique<BackendFixture>();
        // The API client is a singleton that outlives the fixture, so it has to be pointed at the
        // new server for every test.
        ZarvoApiClient::instance().setBaseUrl(_b->server.baseUrl());
        // The factories go in before anything can start, so no real device is opened. The objects
        // they make belong to the parent they are given.
        rt().setCaptureFactory([](QObject *parent) { return new QuietCapture(parent); });
        rt().setPlayerFactory([](QObject *parent) { return new NullAudioPlayer(parent); });
        HeyZarvoWakeService &wake = vm().wake();
        wake.setCaptureFactory([](QObject *parent) { return new QuietCapture(parent); });
        // Short waits let the listener notice a changed session or setting well within the time
        // the QTRY checks allow.
        wake.timings().sessionCheckMs = 10;
        wake.timings().pausedWaitMs = 10;
        wake.timings().loopBreakMs = 10;
        vm()._bindHeyZarvoWake();
        _statuses.clear();
        // Keeps a text only when it differs from the one before, since the provider's signal also
        // fires for unrelated changes. The connection goes away with the provider when the fixture
        // is destroyed.
        connect(&_b->p(), &ZarvoProvider::changed, this, [this] {
            const QString s = vm().voiceStatusText();
            if (_statuses.isEmpty() || _statuses.last() != s)
                _statuses << s;
        });
    }

    void cleanup()
    {
        // The session ends before the listener is stopped, because the end of a session hands the
        // microphone back and could start the listener again.
        if (vm().voiceModeActive())
            vm().stopVoiceMode();
        vm().wake().stop();
        // The listener lets go of the microphone some time after stop(). The fixture must stay
        // alive until then, since the listener works on objects it holds.
        QTRY_VERIFY(!vm().wake().isMicBusy());
        _b.reset();
    }

    void withoutAGoogleTokenOnlyTheMessageAppears()
    {
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        start();
        QCOMPARE(texts(tab), QStringList{"Voice connection error: Google auth expired. Please sign in again."});
        QVERIFY(!vm().voiceModeActive());
        QVERIFY(vm().voiceStatusText().isEmpty());
        QCOMPARE(peer().socketCount(), 0);
        // No Google session: the listener stays off.
        QVERIFY(!vm().wake().isRunning());
        QVERIFY(!vm().wake().isMicBusy());
    }

    void oneTurn()
    {
        signIn();
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        pushTurn(QJsonObject{{"speech", true},
                             {"userTranscript", "what is on today"},
                             {"transcript", "Two meetings and a call"},
                             {"audioMs", 200}});
        start();
        QVERIFY(vm().voiceModeActive());
        // The answer's updates notify at most every 80 ms; each one is seen here.
        auto delta = rt().onTranscriptDelta;
        // Wraps the service's own handler and calls it first, so the status read afterwards
        // already includes the new piece of text. These entries skip the duplicate check.
        rt().onTranscriptDelta = [this, delta](const QString &text) {
            delta(text);
            _statuses << vm().voiceStatusText();
        };
        QTRY_COMPARE(texts(tab), (QStringList{QStringLiteral("🎤 what is on today"), "Two meetings and a call"}));
        // Playback can outlast the text, so the final status is checked only once speaking has
        // ended.
        QTRY_VERIFY(!vm().voiceSpeaking());
        QVERIFY(!vm().voiceListening());
        QVERIFY(vm().voiceStatusText().isEmpty());
        QVERIFY(tab->messages.first()->isUser);
        QVERIFY(!tab->messages.last()->isUser);
        QCOMPARE(vm().voiceTranscript().size(), 2);
        QCOMPARE(vm().voiceTranscript().first().role, QStringLiteral("user"));

        // Connecting, Listening, Processing, the answer as it grows, empty.
        const QStringList s = _statuses;
        const qsizetype connecting = s.indexOf("Connecting...");
        const qsizetype listening = s.indexOf("Listening...");
        const qsizetype processing = s.indexOf("Processing...");
        // A missing text has index -1, and the chain then fails as well: without "Listening..."
        // the test would be, say, 0 < -1.
        QVERIFY2(connecting >= 0 && connecting < listening && listening < processing, qPrintable(s.join('|')));
        bool grew = false;
        // The search starts after "Processing...", where the answer's growing text should show.
        // One status that begins with the first word of the transcript is enough.
        for (qsizetype i = processing + 1; i < s.size(); ++i)
            grew |= s.at(i).startsWith(QStringLiteral("Two"));
        QVERIFY2(grew, qPrintable(s.join('|')));
        QCOMPARE(s.last(), QString());
    }

    void endPhrases_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("farewell");
        QTest::newRow("en") << false << "bye" << "👋 Ending voice conversation.";
        QTest::newRow("ko") << true << "끝" << "👋 음성 대화를 종료합니다.";
    }

    void endPhrases()
    {
        QFETCH(bool, korean);
        QFETCH(QString, words);
        QFETCH(QString, farewell);
        signIn();
        _b->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        start();
        QVERIFY(vm().voiceModeActive());
        // The status follows the locale set before the start, so this also shows that the session
        // picked it up.
        QCOMPARE(vm().voiceStatusText(), korean ? QStringLiteral("듣고 있어요...") : QStringLiteral("Listening..."));
        QVERIFY(playTurn(QJsonObject{{"speech", true}, {"userTranscript", words}}));
        QTRY_VERIFY(!vm().voiceModeActive());
        // The spoken words come first with their microphone mark, then the farewell. No answer
        // from the model stands between them.
        QCOMPARE(texts(tab), (QStringList{QStringLiteral("🎤 ") + words, farewell}));
        QTRY_VERIFY(receivedTypes().contains("response.cancel"));
        QVERIFY(vm().voiceStatusText().isEmpty());
        QVERIFY(vm().voiceTranscript().isEmpty());
        // The listener takes the microphone back.
        QTRY_VERIFY(vm().wake().isRunning());
    }

    void theSessionKeepsItsLanguageAndTab()
    {
        signIn();
        const ChatTabPtr first = _b->p().chat().currentChatTab();
        start();
        // The locale and the current tab both change after the start. The English phrase must
        // still end the session, and both lines must land in the first tab.
        _b->p().setLocale(AppLocale::ko);
        const ChatTabPtr other = _b->p().chat().addChatTab(QStringLiteral("Other"));
        _b->p().chat().switchToChatTabId(other->id);
        QVERIFY(_b->p().chat().currentChatTab() == other);
        QVERIFY(playTurn(QJsonObject{{"userTranscript", "Goodbye."}}));
        QTRY_VERIFY(!vm().voiceModeActive());
        QCOMPARE(texts(first), (QStringList{QStringLiteral("🎤 Goodbye."), "👋 Ending voice conversation."}));
        QVERIFY(other->messages.isEmpty());
    }

    void endCallWithAnotherCall()
    {
        signIn();
        start();
        // Counted after the start, so requests made while the session was set up don't matter.
        const int before = int(receivedTypes().count("response.create"));
        // The search has no scripted answer, so it finishes after the end.
        QVERIFY(playTurn(QJsonObject{{"calls", QJsonArray{QJsonObject{{"name", "end_voice_session"}, {"arguments", QJsonObject{}}, {"call_id", "c1"}},
                                                  QJsonObject{{"name", "web_search"}, {"arguments", QJsonObject{{"query", "news"}}}, {"call_id", "c2"}}}}}));
        QTRY_VERIFY(!vm().voiceModeActive());
        // The search must have finished before the outputs are counted; otherwise a late second
        // output could slip past the check. The log line marks that point.
        QTRY_VERIFY(capturedLog().contains(QStringLiteral("[FunctionCall] result dropped after the session: web_search")));
        const QList<QJsonObject> outputs = callOutputs(peer().received());
        QCOMPARE(outputs.size(), 1);
        QCOMPARE(outputs.first().value("call_id").toString(), QStringLiteral("c1"));
        QCOMPARE(outputs.first().value("output").toString(), QStringLiteral("Ending."));
        // A session that is ending must not ask the model for another answer.
        QCOMPARE(int(receivedTypes().count("response.create")), before);
    }

    void twoCallsGiveOneAnswerRequest()
    {
        signIn();
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        start();
        const int before = int(receivedTypes().count("response.create"));
        QVERIFY(playTurn(QJsonObject{{"calls", QJsonArray{QJsonObject{{"name", "add_memo"}, {"arguments", QJsonObject{{"text", "milk"}}}, {"call_id", "a"}},
                                                  QJsonObject{{"name", "add_memo"}, {"arguments", QJsonObject{{"text", "eggs"}}}, {"call_id", "b"}}}}}));
        QTRY_COMPARE(callOutputs(peer().received()).size(), 2);
        // One request for two calls: the count goes from before to before + 1, not before + 2.
        QTRY_COMPARE(int(receivedTypes().count("response.create")), before + 1);
        // Every output goes before the request for the answer.
        QCOMPARE(receivedTypes().last(), QStringLiteral("response.create"));
        QVERIFY(vm().voiceModeActive());
        Q_UNUSED(tab);
    }

    // What the user said, what the model answered and what a call carried
    // stay out of the log, up to the sentence that ends the session: lines
    // give kinds and lengths only.
    void theLogHoldsNoSpokenWord()
    {
        signIn();
        // Only lines from this session should be searched, so whatever earlier tests and the
        // sign-in wrote is dropped.
        capturedLog().clear();
        start();
        _b->ai().script().push(QStringLiteral("agent-service"), modelReply(QStringLiteral("Branch opens at nine.")));
        QVERIFY(playTurn(QJsonObject{
            {"speech", true},
            {"userTranscript", "Look up when the Mapo branch opens, I owe Minji 4471 won"},
            {"transcript", "Checking the Mapo branch for Minji"},
            {"calls", QJsonArray{QJsonObject{{"name", "web_search"},
                                             {"arguments", QJsonObject{{"query", "Mapo branch hours Minji 4471"}}},
                                             {"call_id", "c1"}}}}}));
        // The call's result has to be back before the next turn ends the session, or it would be
        // dropped and its path through the log left untested.
        QTRY_COMPARE(callOutputs(peer().received()).size(), 1);
        QVERIFY(playTurn(QJsonObject{{"speech", true}, {"userTranscript", "that's all, tell Minji about 4471 tomorrow"}}));
        QTRY_VERIFY(!vm().voiceModeActive());
        const QString log = capturedLog().join(QLatin1Char('\n'));
        // Proves that logging was on and the ending was recorded. Without it an empty log would
        // pass the search below.
        QVERIFY2(log.contains(QStringLiteral("[Voice] End-of-conversation intent (")), qPrintable(log));
        // The words cover each source: the user's sentences, the model's transcript, the call's
        // arguments and, with "nine", the search result.
        for (const QString &word : {QStringLiteral("Mapo"), QStringLiteral("Minji"), QStringLiteral("4471"),
                                    QStringLiteral("branch"), QStringLiteral("tomorrow"), QStringLiteral("nine")})
            QVERIFY2(!log.contains(word), qPrintable(log));
    }

    void aServerCloseEndsTheSession()
    {
        signIn();
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        start();
        QVERIFY(vm().voiceModeActive());
        peer().closeAll();
        QTRY_VERIFY(!vm().voiceModeActive());
        QCOMPARE(texts(tab), QStringList{"Voice connection closed."});
        QVERIFY(!vm().voiceListening());
        QVERIFY(vm().voiceStatusText().isEmpty());
        // The listener has to be back before the second start, so that session takes the
        // microphone over from it as in normal use.
        QTRY_VERIFY(vm().wake().isRunning());

        // A close the client makes itself writes nothing.
        start();
        QVERIFY(vm().voiceModeActive());
        vm().stopVoiceMode();
        QTRY_COMPARE(peer().socketCount(), 0);
        QCOMPARE(texts(tab), QStringList{"Voice connection closed."});
    }

    // The microphone's failures reach the user in their language and end
    // the session; the device's own words only in developer mode.
    void microphoneFailuresReachTheUser_data()
    {
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<bool>("developer");
        QTest::newRow("cannot start") << false << false;
        QTest::newRow("breaks while listening") << true << false;
        QTest::newRow("breaks, developer mode") << true << true;
    }

    void microphoneFailuresReachTheUser()
    {
        QFETCH(bool, startWorks);
        QFETCH(bool, developer);
        signIn();
        _b->p().setDeveloperMode(developer);
        BrokenCapture *mic = nullptr;
        // Keeps a pointer to the microphone the service receives, so the test can break it later.
        // startWorks is set before the service can call start().
        rt().setCaptureFactory([&mic, startWorks](QObject *parent) {
            mic = new BrokenCapture(parent);
            mic->startWorks = startWorks;
            return mic;
        });
        const ChatTabPtr tab = _b->p().chat().currentChatTab();
        start();
        QVERIFY(mic);
        // In the first row the start itself fails, so there is no listening state to check and
        // nothing left to break.
        if (startWorks) {
            QVERIFY(vm().voiceListening());
            mic->breakDown();
        }
        QTRY_VERIFY(!vm().voiceModeActive());
        QVERIFY(!vm().voiceListening());
        QVERIFY(!mic->running);
        const QStringList shown = texts(tab);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("❌ Couldn't listen through the microphone. The microphone isn't "
                                                         "available.")),
                 qPrintable(shown.first()));
        // The device's text exists only when breakDown() sent it, so of the three rows just the
        // last one expects it: developer mode on and a start that worked.
        QCOMPARE(shown.first().contains(QStringLiteral("device unplugged")), developer && startWorks);
        QTRY_COMPARE(peer().socketCount(), 0);
    }

    void theWakePhraseStartsVoiceModeOnce()
    {
        signIn();
        vm()._syncHeyZarvoWakeRunning();
        // The listener must really hold the microphone first, or its release at the end would
        // prove nothing.
        QTRY_VERIFY(vm().wake().isMicBusy());
        // One reply for each segment, so both are heard as the wake phrase and the second is a
        // true duplicate.
        for (int i = 0; i < 2; ++i)
            _b->ai().script().push(QStringLiteral("/api/ai/whisper"), QJsonObject{{"text", "Hey, Zarvo!"}});
        const QByteArray segment(2880 * 2, '\0');
        // Both segments go in back to back, before the first has led to a session.
        vm().wake()._handleSegment(segment);
        vm().wake()._handleSegment(segment);
        QTRY_VERIFY(vm().voiceModeActive() && vm().voiceListening());
        // Both transcriptions must be done before anything is counted, since a late one could
        // still fire a second wake.
        QTRY_COMPARE(vm().wake().whispersInFlight(), 0);
        QCOMPARE(peer().tokenRequests().size(), 1);
        // The count covers whole lines in everything captured so far, so it also relies on no
        // earlier test having fired the wake phrase.
        QCOMPARE(int(capturedLog().count(QStringLiteral("[HeyZarvo] onWake fired — bringing window to front"))), 1);
        // The session holds the microphone; the listener has let it go.
        QVERIFY(!vm().wake().isRunning());
        QVERIFY(!vm().wake().isMicBusy());
    }

    void stopSpeakingStopsTheBriefingPlayer()
    {
        OpenAIVoiceService &speech = vm().voiceService();
        // The player is put in place directly, as if a briefing were being read out, so no speech
        // has to be fetched.
        auto *player = new HeldPlayer(this);
        speech.currentPlayer = player;
        vm().setIsSpeaking(true);
        QSignalSpy stopped(&speech, &OpenAIVoiceService::stopped);
        QCoro::waitFor(vm().stopSpeaking());
        QCOMPARE(player->stops, 1);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(!speech.currentPlayer);
        QVERIFY(!vm().isSpeaking());
        // With nothing playing it only clears the flag.
        vm().setIsSpeaking(true);
        QCoro::waitFor(vm().stopSpeaking());
        // Still 1: the service had already let go of the player, so the second call had nothing to
        // stop.
        QCOMPARE(player->stops, 1);
        QVERIFY(!vm().isSpeaking());
    }

    void theWakeSettingGatesTheMicrophone()
    {
        signIn();
        int opened = 0;
        // Counts how often a microphone is opened, which shows a brief opening that isMicBusy()
        // could miss.
        vm().wake().setCaptureFactory([&opened](QObject *parent) {
            ++opened;
            return new QuietCapture(parent);
        });
        vm()._syncHeyZarvoWakeRunning();
        QTRY_VERIFY(vm().wake().isMicBusy());
        QCoro::waitFor(vm().toggleHeyZarvoWakeEnabled());
        QVERIFY(!_b->p().wakeEnabled());
        // The setting must reach storage as well as the provider, so that it is still off when it
        // is next loaded.
        QCOMPARE(_b->p().storage().loadHeyZarvoWakeEnabled(), false);
        QTRY_VERIFY(!vm().wake().isMicBusy());
        const int afterOff = opened;
        // Off: starting it anyway finds it paused.
        vm().wake().start();
        // Gives the event loop one pass, so a start that went on to open the microphone could show
        // up in the count.
        QTest::qWait(0);
        QCOMPARE(opened, afterOff);
        // Puts the listener back to stopped, so the microphone opening again below is the work of
        // the toggle and not of the manual start.
        vm().wake().stop();
        QCoro::waitFor(vm().toggleHeyZarvoWakeEnabled());
        QTRY_VERIFY(vm().wake().isMicBusy());
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include has to
// follow because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestVoiceMode)
#include "test_voice_mode.moc"
