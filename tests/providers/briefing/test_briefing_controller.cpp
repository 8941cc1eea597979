// The daily briefing: the morning check with its four-hour and once-a-day
// rules, the inactivity tick, the fallback text, and the spoken briefing
// against the stand-in's speech route with a player that needs no sound card.

#include "backend_fixture.h"
#include "fake_audio_player.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include "ai_replies.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/voice/voice_controller.h"
#include "services/voice/openai_realtime_service.h"
#include "services/ai/zarvo_api_client.h"
#include "services/learning/learning_engine_service.h"
#include "tts_routes.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QDir>
#include <QJsonObject>
#include <QTest>

namespace {

// Selects the scripted replies for briefings and also the recorded requests that are counted.
const QString kBriefingTag = QStringLiteral("gemini-service.briefing");
// All idle times are measured back from this fixed moment; kToday has to name the same day, since
// it is compared with the stored date.
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 0));
const QString kToday = QStringLiteral("2026-12-15");

// Matches by prefix, so a variable tail such as an error text does not matter. The counts are per
// test because init() empties the log.
int countLines(const QString &start)
{
    int n = 0;
    for (const QString &line : capturedLog())
        if (line.startsWith(start))
            ++n;
    return n;
}

// Wires a controller to a local server, a fake player and counted token sources. Members are
// destroyed in reverse order, so players, declared first, goes last and the fake players stay
// readable while the backend is torn down.
struct Briefing
{
    // The players outlive the briefing's own wrapper, so that a test reads them after playback.
    QObject players;
    // Three open tasks on the current page, read by the local parser.
    BackendFixture b{QStringList{QStringLiteral("보고서 작성\n회의 준비\n장보기")}};
    // The player made last by the factory. It stays null until speech gets as far as playing, so
    // tests check it before use.
    FakeAudioPlayer *player = nullptr;
    int fetches = 0;
    int renewals = 0;
    // Left empty, both answers mean that the source has no token to give; a test sets one to let
    // that path succeed.
    std::optional<QString> fetchAnswer;
    std::optional<QString> renewAnswer;

    Briefing()
    {
        ZarvoApiClient::instance().setBaseUrl(b.server.baseUrl());
        BriefingController &c = briefing();
        c.loadSettings();
        // The parent offered by the caller is ignored on purpose: a player owned by it could be
        // deleted before the test has read its record.
        c.setPlayerFactory([this](QObject *) { return player = new FakeAudioPlayer(&players); });
        // The first source is the fallback fetch, the second the renewal after a 401. Both count
        // their calls before answering, so a call that yields no token is counted too.
        c.setTokenSources(
            [this]() -> QCoro::Task<std::optional<QString>> {
                ++fetches;
                co_return std::optional<QString>(fetchAnswer);
            },
            [this]() -> QCoro::Task<std::optional<QString>> {
                ++renewals;
                co_return std::optional<QString>(renewAnswer);
            });
    }

    BriefingController &briefing() { return b.p().briefing(); }
    PreferenceStore &prefs() { return b.p().storage().prefs(); }
    QString issue() { return issueToken(b.server.server(), WorkspaceFixture::kEmail); }

    // Moves the clock back, saves the last-active time under it, then returns to kNow. The saved
    // time is therefore exactly the given number of minutes old.
    void lastActiveAgo(int minutes)
    {
        Clock::setSource([minutes] { return kNow.addSecs(-60 * minutes); });
        b.p().storage().saveLastActive();
        Clock::setSource([] { return kNow; });
    }
    void check() { QCoro::waitFor(briefing()._checkAndTriggerMorningBriefing()); }
    // Failed generations count as well, since it is the requests that are counted and not the
    // replies.
    int generations() { return int(b.ai().requestsFor(kBriefingTag).size()); }
    const QList<TtsStandIn::Request> &speechRequests() { return ttsStandIn(b.server.server()).requests(); }
    QStringList speechFiles() { return QDir(briefing().speechFolder()).entryList(QDir::Files); }
};

} // namespace

// Most tests use the Briefing fixture: script a reply, run a check or speak, then read the
// controller's state, the stored date, the recorded requests and the log. Replies are queued
// before the action that consumes them. Times come from Clock, so no test waits for real hours;
// the timer and playback limits are shortened where they have to run out.
class TestBriefingController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    // Each test starts at kNow with an empty log; without the clearing, the exact line counts
    // would include lines of earlier tests.
    void init()
    {
        Clock::setSource([] { return kNow; });
        capturedLog().clear();
    }
    // Runs after a failed test too, so a shifted clock does not leak into the next one.
    void cleanup() { Clock::setSource({}); }

    void morningCheck_data()
    {
        QTest::addColumn<int>("awayMinutes"); // -1: no last-active time
        QTest::addColumn<QString>("storedDate");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shown");
        // The limit is inclusive: 239 minutes are too few, while 240, exactly four hours, are
        // enough.
        QTest::newRow("3h59 away") << 239 << QString() << true << false;
        QTest::newRow("4h00 away") << 240 << QString() << true << true;
        QTest::newRow("never active") << -1 << QString() << true << true;
        // Ten hours away would pass the four-hour rule, so the stored date alone decides this row
        // and the next.
        QTest::newRow("shown today already") << 600 << kToday << true << false;
        QTest::newRow("shown yesterday") << 600 << QStringLiteral("2026-12-14") << true << true;
        // Without a last-active time the briefing would show, as "never active" proves, so it is
        // the switch that holds it back here.
        QTest::newRow("briefings off") << -1 << QString() << false << false;
    }

    void morningCheck()
    {
        QFETCH(int, awayMinutes);
        QFETCH(QString, storedDate);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        Briefing t;
        // A negative value skips the save, which leaves the store without a last-active time.
        if (awayMinutes >= 0)
            t.lastActiveAgo(awayMinutes);
        if (!storedDate.isEmpty())
            t.prefs().setString(QStringLiteral("zarvo_last_briefing_date"), storedDate);
        if (!enabled)
            t.briefing().toggleBriefingEnabled();
        // Queued for the rows that expect no briefing too; there the request count of 0 proves
        // that it was not used.
        t.b.ai().script().push(kBriefingTag, modelReply(QStringLiteral("Three things today.")));
        t.check();
        QCOMPARE(t.briefing().showMorningBriefing(), shown);
        QCOMPARE(t.generations(), shown ? 1 : 0);
        QVERIFY(!t.briefing().briefingLoading());
        if (shown) {
            QCOMPARE(t.briefing().morningBriefingText(), QStringLiteral("Three things today."));
            QCOMPARE(t.prefs().getString(QStringLiteral("zarvo_last_briefing_date")), std::optional<QString>(kToday));
        }
        // Spoken briefings are off by default: nothing is said.
        QVERIFY(t.speechRequests().isEmpty());
    }

    // A failed generation shows the open-task sentence and keeps the day
    // open; the next check tries again, and a success closes the day, also
    // for the next start of the application.
    // Start-up runs the check (signed in or not) and starts the 900 s
    // timer; a resume after four hours away runs it again. With briefings
    // off neither shows anything.
    void startUpAndResume_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void startUpAndResume()
    {
        // Builds its own provider instead of using Briefing, because the enabled setting has to be
        // in the store before init() reads it, and start-up itself is under test.
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        // The root folder, endpoints and client address are process-wide, so they are set before
        // the provider is built and the folder and endpoint overrides are cleared again at the
        // end.
        AppPaths::setRootForTests(dir.path());
        qputenv("ZARVO_KEYRING", "off");
        DevServerFixture server;
        Endpoints::setForTests(Endpoints::forDevServer(server.baseUrl()));
        ZarvoApiClient::instance().setBaseUrl(server.baseUrl());
        NoProtection protection;
        auto p = providerOnStore(dir.filePath(QStringLiteral("prefs.json")), protection, [enabled](PreferenceStore &store) {
            store.setBool(QStringLiteral("zarvo_briefing_enabled"), enabled);
        });
        // Replies are handed out in order: the first serves the start-up check, the second the
        // resume. With briefings off neither is requested.
        aiStandIn(server.server()).script().push(kBriefingTag, modelReply(QStringLiteral("Morning.")));
        aiStandIn(server.server()).script().push(kBriefingTag, modelReply(QStringLiteral("Welcome back.")));
        p->init();
        QTRY_VERIFY(p->isInitialized());
        QVERIFY(p->needsLogin());
        BriefingController &c = p->briefing();
        // The steps after start-up each take a turn of the loop of their own.
        QTRY_VERIFY(c.inactivityTimer() && c.inactivityTimer()->isActive());
        QCOMPARE(c.inactivityTimer()->interval(), 900'000);
        if (enabled) {
            QTRY_COMPARE(c.morningBriefingText(), QStringLiteral("Morning."));
            QVERIFY(p->showMorningBriefing());
        }
        // With briefings off there is no text to wait for, so the end of loading is the common
        // point from which both rows can be judged.
        QTRY_VERIFY(!c.briefingLoading());
        QCOMPARE(p->showMorningBriefing(), enabled);

        // Start-up has stored today's date, and the once-a-day rule would block the resume. Hiding
        // the card and removing the date leaves the time away as the deciding rule.
        c.dismissMorningBriefing();
        p->storage().prefs().remove(QStringLiteral("zarvo_last_briefing_date"));
        // Five hours back, past the four-hour limit, so that the resume counts as a return after a
        // long absence.
        Clock::setSource([] { return kNow.addSecs(-5 * 3600); });
        p->storage().saveLastActive();
        Clock::setSource([] { return kNow; });
        p->onAppResumed();
        if (enabled)
            QTRY_COMPARE(c.morningBriefingText(), QStringLiteral("Welcome back."));
        QTRY_VERIFY(!c.briefingLoading());
        QCOMPARE(p->showMorningBriefing(), enabled);
        // One request for start-up and one for the resume when enabled, none at all when off.
        QCOMPARE(int(aiStandIn(server.server()).requestsFor(kBriefingTag).size()), enabled ? 2 : 0);
        // dispose() has to stop the timer while the provider still exists; c refers into the
        // provider, so it must not be used after the reset below.
        p->dispose();
        QVERIFY(!c.inactivityTimer()->isActive());
        p.reset();
        Endpoints::setForTests({});
        AppPaths::setRootForTests(QString());
    }

    void failureFallsBackAndTheNextCheckTriesAgain()
    {
        Briefing t;
        // The fallback sentence states the number of open tasks, so the 3 expected below rests on
        // this.
        QCOMPARE(t.b.p().memo().rawTasks().size(), 3);
        t.b.ai().script().pushRaw(kBriefingTag, 500, "{\"error\":\"down\"}");
        t.check();
        QCOMPARE(t.briefing().morningBriefingText(),
                 QStringLiteral("You have 3 active tasks today. Have a great day!"));
        QVERIFY(t.briefing().showMorningBriefing());
        QVERIFY(!t.briefing().briefingLoading());
        QCOMPARE(countLines(QStringLiteral("[Briefing] Error: ")), 1);
        // No date after a failure: storing one would make the once-a-day rule swallow the retry.
        QVERIFY(!t.prefs().getString(QStringLiteral("zarvo_last_briefing_date")));
        // The first start's language choice comes after that check.
        t.b.p().completeFirstLaunch(AppLocale::ko);
        // The fallback on display follows the new language without another request; the total of 3
        // checked further down leaves no room for one.
        QCOMPARE(t.briefing().morningBriefingText(), QString::fromUtf8("오늘 등록된 태스크 3개가 있습니다. 좋은 하루 보내세요!"));

        t.briefing().dismissMorningBriefing();
        t.b.p().setLocale(AppLocale::ko);
        t.b.ai().script().pushRaw(kBriefingTag, 500, "{\"error\":\"down\"}");
        t.check();
        QCOMPARE(t.briefing().morningBriefingText(), QString::fromUtf8("오늘 등록된 태스크 3개가 있습니다. 좋은 하루 보내세요!"));

        // The third request, after two refused ones, is the first to succeed and so the first to
        // store the date.
        t.b.ai().script().push(kBriefingTag, modelReply(QString::fromUtf8("좋은 하루예요.")));
        t.check();
        QCOMPARE(t.generations(), 3);
        QCOMPARE(t.prefs().getString(QStringLiteral("zarvo_last_briefing_date")), std::optional<QString>(kToday));
        // Hidden first, so that the check below would have to show the card anew; the stored date
        // prevents that and the count stays at 3.
        t.briefing().dismissMorningBriefing();
        t.check();
        QCOMPARE(t.generations(), 3);
        QVERIFY(!t.briefing().showMorningBriefing());

        // The second provider reads the same prefs.json, so pending writes must reach the disk
        // before it is opened.
        t.prefs().waitForWrites();
        auto restarted = providerOnStore(t.b.f.dir.filePath(QStringLiteral("prefs.json")), t.b.f.protection);
        // A new provider has no memory of the earlier briefing, so the date it finds in the file
        // is what stops the check.
        restarted->briefing().loadSettings();
        QCoro::waitFor(restarted->briefing()._checkAndTriggerMorningBriefing());
        QVERIFY(!restarted->briefing().showMorningBriefing());
        QCOMPARE(t.generations(), 3);
    }

    void inactivityTick()
    {
        Briefing t;
        // The last interaction is put exactly four hours back, 4 * 3600 = 14400 seconds, which is
        // just enough for the tick.
        Clock::setSource([] { return kNow.addSecs(-4 * 3600); });
        t.b.p().recordUserInteraction();
        Clock::setSource([] { return kNow; });
        t.b.ai().script().push(kBriefingTag, modelReply(QStringLiteral("Back again.")));
        // Must be shortened before the timer starts; the normal interval of 900 s would outlast
        // the test.
        t.briefing().timings().inactivityCheckMs = 20;
        t.briefing()._startInactivityTimer();
        // The card and its text are awaited separately, because the text depends on the model's
        // reply.
        QTRY_VERIFY(t.briefing().showMorningBriefing());
        QTRY_COMPARE(t.briefing().morningBriefingText(), QStringLiteral("Back again."));
        QCOMPARE(countLines(QStringLiteral("[Briefing] Inactivity detected (4h idle) — triggering briefing")), 1);

        // While the card shows, ticks pass without a word.
        const int ticks = countLines(QStringLiteral("[Briefing] Inactivity"));
        // Called directly rather than left to the timer, so that one tick is certain to have
        // happened between the two counts.
        t.briefing()._checkInactivityBriefing();
        QCOMPARE(countLines(QStringLiteral("[Briefing] Inactivity")), ticks);
        QCOMPARE(t.generations(), 1);
        t.briefing().dispose();
    }

    void inactivityTickNeedsFourIdleHoursAndTheSwitch_data()
    {
        QTest::addColumn<int>("idleMinutes");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("3h59 idle") << 239 << true;
        // 600 idle minutes are well past the limit, so the switch is the one thing that stops this
        // row.
        QTest::newRow("off") << 600 << false;
    }

    void inactivityTickNeedsFourIdleHoursAndTheSwitch()
    {
        QFETCH(int, idleMinutes);
        QFETCH(bool, enabled);
        Briefing t;
        Clock::setSource([idleMinutes] { return kNow.addSecs(-60 * idleMinutes); });
        t.b.p().recordUserInteraction();
        Clock::setSource([] { return kNow; });
        if (!enabled)
            t.briefing().toggleBriefingEnabled();
        // No timer is needed: a refused tick starts nothing, so the state can be read right after
        // the call.
        t.briefing()._checkInactivityBriefing();
        QVERIFY(!t.briefing().showMorningBriefing());
        QCOMPARE(countLines(QStringLiteral("[Briefing] Inactivity")), 0);
        QCOMPARE(t.generations(), 0);
    }

    // On demand: even with briefings off, no date stored, no speech, and
    // the learning engine counts it.
    void retriggerShowsWithoutChecks()
    {
        Briefing t;
        // The learning engine has to be running before the retrigger, or there would be no profile
        // in which the briefing is counted.
        t.b.p().learning().init();
        // Briefings go off and speech goes on, the opposite of both defaults. A shown card and no
        // speech request then prove that the retrigger obeys neither switch.
        t.briefing().toggleBriefingEnabled();
        t.briefing().toggleVoiceBriefing();
        // A missing profile or field reads as 0, so the test compares with the earlier count
        // instead of assuming a starting value.
        const auto counted = [&t] {
            return t.b.p().learning().profile().value_or(QJsonObject()).value(QStringLiteral("totals")).toObject()
                .value(QStringLiteral("morningBriefings")).toInt();
        };
        const int before = counted();
        t.b.ai().script().push(kBriefingTag, modelReply(QStringLiteral("Again.")));
        QCoro::waitFor(t.briefing().retriggerMorningBriefing());
        QVERIFY(t.briefing().showMorningBriefing());
        QCOMPARE(t.briefing().morningBriefingText(), QStringLiteral("Again."));
        QVERIFY(!t.prefs().getString(QStringLiteral("zarvo_last_briefing_date")));
        QVERIFY(t.speechRequests().isEmpty());
        QCOMPARE(counted(), before + 1);

        // A failed retrigger uses the same open-task sentence as a failed morning check, but logs
        // under its own prefix.
        t.b.ai().script().pushRaw(kBriefingTag, 500, "{}");
        QCoro::waitFor(t.briefing().retriggerMorningBriefing());
        QCOMPARE(t.briefing().morningBriefingText(),
                 QStringLiteral("You have 3 active tasks today. Have a great day!"));
        QCOMPARE(countLines(QStringLiteral("[Briefing] Retrigger error: ")), 1);
    }

    // With spoken briefings on, a successful morning check reads the text:
    // the first 4096 characters with the voice "nova", played from the
    // private folder and deleted after playback.
    void speechSendsTheCutTextAndCleansUp()
    {
        Briefing t;
        // A token held by the voice controller is used first, which is why the fallback fetch
        // count is still 0 at the end.
        t.b.p().voice().setToken(t.issue());
        t.briefing().toggleVoiceBriefing();
        QString text(5000, QLatin1Char('a'));
        // Index 4095 is the 4096th character, the last one to survive the cut. Finding "z" at the
        // end shows that the text was cut from the start and at exactly that place.
        text[4095] = QLatin1Char('z');
        t.b.ai().script().push(kBriefingTag, modelReply(text));
        t.check();
        // check() may return before the speech has been fetched, so the start of playback is
        // awaited on its own.
        QTRY_VERIFY(t.player && !t.player->played.isEmpty());
        QVERIFY(t.briefing().isSpeaking());
        QCOMPARE(t.speechRequests().size(), 1);
        const QJsonObject body = t.speechRequests().first().body;
        QCOMPARE(body.value(QStringLiteral("text")).toString().size(), 4096);
        QVERIFY(body.value(QStringLiteral("text")).toString().endsWith(QLatin1Char('z')));
        QCOMPARE(body.value(QStringLiteral("voice")).toString(), QStringLiteral("nova"));
        QCOMPARE(t.speechRequests().first().account, WorkspaceFixture::kEmail);

        // The path is kept now because the file is gone after playback, when its absence is
        // checked.
        const QString file = t.player->played.first();
        QVERIFY(file.startsWith(t.briefing().speechFolder() + QStringLiteral("/zarvo_briefing_")));
        QVERIFY(file.endsWith(QStringLiteral(".mp3")));
        QCOMPARE(t.player->playedBytes.first(), qint64(TtsStandIn::silenceMp3().size()));
        // Guards the comparison above, which would also hold if both sizes were 0.
        QVERIFY(TtsStandIn::silenceMp3().size() > 0);
        // Masks out the read bits of group and others; the result must be empty, so neither may
        // read the folder.
        QCOMPARE(QFileInfo(t.briefing().speechFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());

        // The fake player never finishes by itself. This reports the end, which releases the
        // waiting speech and lets it delete its file.
        t.player->end();
        QTRY_VERIFY(!t.briefing().isSpeaking());
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Playback complete")), 1);
        QVERIFY(t.speechFiles().isEmpty());
        QVERIFY(!QFile::exists(file));
        // The controller has let go of its player, while t.player is still readable because the
        // fixture owns it.
        QVERIFY(!t.briefing().voiceLink().currentPlayer());
        QCOMPARE(t.fetches, 0);
    }

    void speechRetriesOnceAfter401_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::newRow("one 401") << 1;
        QTest::newRow("two 401") << 2;
    }

    void speechRetriesOnceAfter401()
    {
        QFETCH(int, refusals);
        Briefing t;
        t.b.p().voice().setToken(t.issue());
        // The renewal gives a valid token, so in the row with two refusals it is the injected
        // fault that fails the retry.
        t.renewAnswer = t.issue();
        t.b.server.injectFault(QStringLiteral("/api/ai/tts"), refusals, 401);
        // Puts the text in place directly, so that speech is tested without generating a briefing
        // first.
        t.briefing().setStateForTests(true, false, QStringLiteral("Read me."), false);
        auto done = std::make_shared<bool>(false);
        // speakBriefing() lasts until playback ends, so waiting for it here would block before the
        // test could end the player. The coroutine takes its arguments as parameters, not
        // captures: parameters live in its frame, while the lambda object is gone after this
        // statement.
        [](BriefingController &c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await c.speakBriefing();
            *flag = true;
        }(t.briefing(), done);
        // With two refusals no audio arrives, so there is no player to end and the call finishes
        // by itself.
        if (refusals == 1) {
            QTRY_VERIFY(t.player && !t.player->played.isEmpty());
            t.player->end();
        }
        QTRY_VERIFY(*done);
        // Still 1 after two refusals: the second 401 is final and does not start another renewal.
        QCOMPARE(t.renewals, 1);
        // The renewed token is kept where the voice clients read theirs.
        QCOMPARE(t.b.p().voice().realtime().token.value_or(QString()), t.renewAnswer.value_or(QStringLiteral("none")));
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] 401 received — refreshing token and retrying")), 1);
        QCOMPARE(t.speechRequests().size(), refusals == 1 ? 1 : 0);
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Failed: 401")), refusals == 1 ? 0 : 1);
        QVERIFY(!t.briefing().isSpeaking());
        QVERIFY(t.speechFiles().isEmpty());
    }

    // Without any token the request still goes (and is refused): the
    // fallback fetch is tried once more first.
    void speechWithoutTokenTriesTwiceThenFails()
    {
        Briefing t;
        // No voice token is set and fetchAnswer is empty, so each place asked for a token comes
        // back with nothing.
        t.briefing().setStateForTests(true, false, QStringLiteral("Read me."), false);
        QCoro::waitFor(t.briefing().speakBriefing());
        QCOMPARE(t.fetches, 2);
        // The fallback is logged once although the fetch runs twice.
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] No access token — falling back to refresh")), 1);
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Failed: 401")), 1);
        QVERIFY(!t.briefing().isSpeaking());
        // The factory is called when there is audio to play, so a refused request leaves the
        // pointer null.
        QVERIFY(!t.player);
    }

    void emptyTextIsNotSpoken()
    {
        Briefing t;
        t.briefing().setStateForTests(true, false, QString(), false);
        QCoro::waitFor(t.briefing().speakBriefing());
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Empty briefing text")), 1);
        QVERIFY(t.speechRequests().isEmpty());
        // The empty text ends the call before a token is looked for, so neither a fetch nor a
        // request is made.
        QCOMPARE(t.fetches, 0);
    }

    // Stopping (the stop button, dismissing the card) ends the player and
    // the wait at once; the limit ends a player that never reports its end.
    void stopAndLimitEndThePlayback_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("dismiss") << QStringLiteral("dismiss");
        QTest::newRow("limit") << QStringLiteral("limit");
    }

    void stopAndLimitEndThePlayback()
    {
        QFETCH(QString, how);
        Briefing t;
        t.b.p().voice().setToken(t.issue());
        // Set before speaking, so that the wait for the player already uses the 30 ms limit.
        if (how == QLatin1String("limit"))
            t.briefing().timings().playbackLimitMs = 30;
        t.briefing().setStateForTests(true, false, QStringLiteral("Read me."), false);
        // Shared with the coroutine below, so the flag stays valid even if the test returns early
        // on a failed check.
        auto done = std::make_shared<bool>(false);
        [](BriefingController &c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await c.speakBriefing();
            *flag = true;
        }(t.briefing(), done);
        QTRY_VERIFY(t.player && !t.player->played.isEmpty());
        // The 30 ms limit may already have ended the player by now.
        if (how != QLatin1String("limit"))
            QVERIFY(t.briefing().voiceLink().currentPlayer() != nullptr);
        // The "limit" row does nothing here; the wait has to run out by itself.
        if (how == QLatin1String("stop"))
            t.briefing().stopSpeaking();
        else if (how == QLatin1String("dismiss"))
            t.briefing().dismissMorningBriefing();
        QTRY_VERIFY(*done);
        QVERIFY(!t.briefing().isSpeaking());
        // Exactly one stop in each row: the clean-up after the wait must not stop the player a
        // second time.
        QCOMPARE(t.player->stops, 1);
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Playback timeout")), how == QLatin1String("limit") ? 1 : 0);
        // The test never calls end(), so no row may log a completed playback.
        QCOMPARE(countLines(QStringLiteral("[TTS-Briefing] Playback complete")), 0);
        QVERIFY(t.speechFiles().isEmpty());
        QVERIFY(!t.briefing().voiceLink().currentPlayer());
        // Dismissing hides the card but keeps its text; clearing the text as well would break this
        // check.
        if (how == QLatin1String("dismiss")) {
            QVERIFY(!t.briefing().showMorningBriefing());
            QCOMPARE(t.briefing().morningBriefingText(), QStringLiteral("Read me."));
        }
    }
};

QTEST_GUILESS_MAIN(TestBriefingController)
#include "test_briefing_controller.moc"
