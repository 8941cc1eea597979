/*
 * Runs browser tasks, macro recordings and replays through the controllers, with a fake engine
 * script in place of the real ones, and checks what was sent to the engine and what the chat
 * shows. A test builds a Local, which points static hooks at temporary directories, and writes a
 * scenario for the fake before starting a run. It then waits for the run to end and reads
 * jobs.log, the chat messages and the stored preferences. The hooks belong to the whole process,
 * so two Local objects must not be alive at once. Tests with a Chrome also read the arguments that
 * the fake Chrome logged.
 */
#include "platform/command_sandbox.h"
#include "backend_fixture.h"
#include "test_paths.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "services/agent/approval_gate.h"
#include "services/browser/chrome_session.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "models/credential_entry.h"
#include "platform/python_isolation.h"
#include "services/vault/secure_credentials_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Generous: each wait ends on a Python program's answer, and the suite runs
// on a loaded machine.
constexpr int kWaitMs = 60'000;

// Answers with a fixed path and suspends nowhere, so finding an interpreter takes no time in a
// run. The tests therefore need a Python 3 at this path.
QCoro::Task<std::optional<QString>> systemPython()
{
    co_return QStringLiteral("/usr/bin/python3");
}

// Compact form puts the object on one line, and JSON escapes a newline inside a string, so the
// newline added here is the one that ends the message. {"type","done"} becomes {"type":"done"}
// plus a line end.
QString line(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

// Reads the process state from /proc instead of sending a signal, because a signal also succeeds
// for a zombie. A process that has exited but is not yet reaped has state Z and counts as dead
// here; a missing stat file means it is gone.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a ")", so the last ")"
    // is the one that ends it. In "42 (python3) Z 1" it is at index 11, and the state letter
    // follows at 11 + 2 = 13.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a ")" counts as alive, so a caller that polls looks again instead of taking a
    // failed read for a dead process.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// A file that does not exist yet reads as an empty list, which lets callers poll for a log before
// its first line is written. Empty parts are dropped, so the final newline adds no entry and
// size() is the number of written lines.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Local : BackendFixture
{
    // Holds the engine copies, the scenario files and the logs the tests read. It is new for each
    // fixture, so log lines can be counted from zero.
    QTemporaryDir dir;
    // Kept apart from dir because Chrome is given it as its profile; chrome_args.log is read from
    // here, not from dir.
    QTemporaryDir chromeProfile;

    // The engines list decides which scripts exist on disk and so which engines can be chosen.
    // With signedIn false the token hook answers with no token, as for a user who is not signed
    // in.
    explicit Local(const QStringList &engines = {QStringLiteral("zarvo_hybrid_cua.py"), QStringLiteral("zarvo_cua_local.py")},
                   bool signedIn = true)
    {
        qputenv("FAKE_ENGINE_DIR", dir.path().toUtf8());
        PythonIsolation::alsoPassed = {QStringLiteral("FAKE_ENGINE_DIR"), QStringLiteral("FAKE_STOP_FILE")};
        qputenv("FAKE_STOP_FILE", ZarvoHybridCuaService::stopFilePath().toUtf8());
        // A stop file left behind by an earlier run could end a wait_stop scenario before the test
        // asks for it.
        QFile::remove(ZarvoHybridCuaService::stopFilePath());
        LocalEngineSetup::scriptDir = dir.path();
        LocalEngineSetup::readyPython = systemPython;
        // The exchange with the script is what these tests are about; the
        // sandbox it runs in has its own (test_engine_sandbox).
        LocalEngineSetup::sandbox = [] { return static_cast<const CommandSandbox *>(nullptr); };
        // A short grace keeps the stop tests quick when a blocked fake does not end by itself.
        LocalEngineSetup::killGraceMs = 200;
        // Never the machine's own Chrome; a stand-in for the browser the
        // engines drive.
        ChromeSession::chromePaths = {};
        BrowserLocalController::engineBrowsers = {TestPaths::fakes() + QStringLiteral("/fake_chrome.py")};
        ChromeSession::profileDir = chromeProfile.path();
        ChromeSession::settleMs = 1;
        // The same fake is copied under each engine's name. A line in jobs.log starts with the
        // script name, which is how a test tells which engine was started.
        for (const QString &n : engines)
            QFile::copy(TestPaths::fakes() + QStringLiteral("/fake_browser_engine.py"), dir.filePath(n));
        // Captured by value: the hook is called after the constructor has returned, when a
        // reference to its parameter would dangle.
        local().accessToken() = [signedIn]() -> QCoro::Task<std::optional<QString>> {
            if (!signedIn)
                co_return std::nullopt;
            co_return QStringLiteral("google-token");
        };
        BrowserAgentController &b = p().browser();
        // Ten minutes, against the one minute of kWaitMs, so that no periodic tick falls into a
        // normal wait and changes what a test sees.
        b.timings().tickMs = 600'000;
        b.bringToFront() = {};
    }
    // Clears the paths so that a later test does not look for engines in a directory that is
    // removed right after this body. The remaining hooks keep their values until the next
    // constructor sets them again.
    ~Local()
    {
        LocalEngineSetup::scriptDir.clear();
        ChromeSession::chromePaths.clear();
        BrowserLocalController::engineBrowsers.clear();
    }
    BrowserAgentController &agent() { return p().browser(); }
    BrowserLocalController &local() { return p().browserLocal(); }
    // Truncating lets a test replace its scenario between two runs, as the recording test does
    // before its replay. The file is closed when f goes out of scope, so a run started after this
    // call reads it whole. A failed QVERIFY here marks the test as failed but returns from this
    // helper alone.
    void scenario(const QJsonObject &o, const QString &engine = {})
    {
        QFile f(dir.filePath(engine.isEmpty() ? QStringLiteral("scenario.json") : QStringLiteral("scenario-%1.json").arg(engine)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    QStringList jobs() { return readLines(dir.filePath(QStringLiteral("jobs.log"))); }
    // Takes the JSON after the first tab of a log line, so the script name in front is dropped. An
    // index past the end gives an empty string and then an empty object, for which a "does not
    // contain" check would pass; tests therefore compare the number of jobs first.
    QJsonObject job(int i)
    {
        const QString l = jobs().value(i);
        return QJsonDocument::fromJson(l.section(QLatin1Char('\t'), 1).toUtf8()).object();
    }
    // Messages in chat order, so last() is the closing message of a run that has just ended. The
    // step lines of that run come before it.
    QStringList texts()
    {
        QStringList out;
        for (const ChatMessagePtr &m : p().chat().currentChatTab()->messages)
            out << m->text;
        return out;
    }
    // Polls while the event loop runs, which the coroutines and process signals need to go on. It
    // is called right after scheduling, so a run has to count as active by the time
    // _scheduleBrowserAgent returns; otherwise this would end at once and the checks would come
    // too early.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!agent().browserAgentActive(), kWaitMs); }
    // This fixture's own copy of the fake: ending "Chrome" ends only the fakes
    // this test started, never those of a test running beside it.
    QString fakeChrome() const { return dir.filePath(QStringLiteral("fake_chrome.py")); }
    void useFakeChrome()
    {
        // QFile::copy does not overwrite, so a second call in the same test must skip the copy.
        if (!QFile::exists(fakeChrome()))
            QVERIFY(QFile::copy(TestPaths::fakes() + QStringLiteral("/fake_chrome.py"), fakeChrome()));
        ChromeSession::chromePaths = {fakeChrome()};
    }
};

} // namespace

// The slots run one after another in one process, which is what lets each test set the static
// hooks for itself.
class TestBrowserLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pairs each engine with its own turn limit, 40 for the hybrid one and 25 for the other, so a
    // job that reaches the right script with the wrong limit fails as well. With both scripts
    // present the hybrid one wins.
    void engineChoice_data()
    {
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("used");
        QTest::addColumn<int>("maxTurns");
        QTest::newRow("both: hybrid") << QStringList{QStringLiteral("zarvo_hybrid_cua.py"), QStringLiteral("zarvo_cua_local.py")}
                                      << QStringLiteral("zarvo_hybrid_cua.py") << 40;
        QTest::newRow("local only") << QStringList{QStringLiteral("zarvo_cua_local.py")} << QStringLiteral("zarvo_cua_local.py") << 25;
    }

    void engineChoice()
    {
        QFETCH(QStringList, engines);
        QFETCH(QString, used);
        QFETCH(int, maxTurns);
        Local f(engines);
        f.scenario({{"chunks", QJsonArray{line({{"type", "done"}, {"output", "끝"}})}}});
        f.agent()._scheduleBrowserAgent(QStringLiteral("환율 확인"));
        f.settle();
        QCOMPARE(f.jobs().size(), 1);
        // The tab is part of the prefix, so the whole script name has to match and not just its
        // beginning.
        QVERIFY(f.jobs().first().startsWith(used + QLatin1Char('\t')));
        QCOMPARE(f.job(0).value(QStringLiteral("max_turns")).toInt(), maxTurns);
        QVERIFY(!f.job(0).value(QStringLiteral("auth_token")).toString().isEmpty());
        // The label and the elapsed time stand between these two parts, and the time differs from
        // run to run, so the start and the end are compared separately.
        QVERIFY(f.texts().last().startsWith(QStringLiteral("✅ Done (")));
        QVERIFY(f.texts().last().endsWith(QStringLiteral("\n\n끝")));
        // A local run reports in the chat alone; a desktop notice belongs to cloud runs.
        QVERIFY(f.desktop->shown.isEmpty());
        QVERIFY(!f.agent().browserStopFlag());
    }

    // Availability is checked first. Without that, an empty job list could also mean that there
    // was no engine to choose, and the test would say nothing about the task id.
    void serverTaskIdSkipsLocalEngines()
    {
        Local f;
        QVERIFY(QCoro::waitFor(f.local().hybridCua().isAvailable()));
        // An empty server task id goes to the cloud, which the stand-in answers.
        f.agent()._scheduleBrowserAgent(QStringLiteral("x"), std::nullopt, std::nullopt, QString());
        f.settle();
        QVERIFY(f.jobs().isEmpty());
    }

    // Scripts alone do not make a local engine: without a browser for it to
    // drive, a browser task takes the cloud run instead of failing here.
    void withoutABrowserTheTaskRunsInTheCloud()
    {
        Local f;
        BrowserLocalController::engineBrowsers = {f.dir.filePath(QStringLiteral("no_such_chromium"))};
        // The script is in place, so the two negative answers below can come from the missing
        // browser alone.
        QVERIFY(QFile::exists(f.local().hybridCua()._scriptPath()));
        QVERIFY(!QCoro::waitFor(f.agent().localEngines().isHybridAvailable()));
        QVERIFY(!QCoro::waitFor(f.agent().localEngines().isComputerUseAvailable()));
        f.agent()._scheduleBrowserAgent(QStringLiteral("x"));
        f.settle();
        QVERIFY(f.jobs().isEmpty());
        // With one, the same engines are there again.
        BrowserLocalController::engineBrowsers = {TestPaths::fakes() + QStringLiteral("/fake_chrome.py")};
        // The same service objects said no a moment ago, so that answer must not be remembered:
        // availability has to follow engineBrowsers as it is now.
        QVERIFY(QCoro::waitFor(f.agent().localEngines().isHybridAvailable()));
        QVERIFY(QCoro::waitFor(f.agent().localEngines().isComputerUseAvailable()));
    }

    void withoutTokenTheHybridRunFails()
    {
        Local f({QStringLiteral("zarvo_hybrid_cua.py")}, false);
        f.agent()._scheduleBrowserAgent(QStringLiteral("x"));
        f.settle();
        // No job line means that the missing token is noticed before a script is started, not
        // reported by the script.
        QVERIFY(f.jobs().isEmpty());
        QVERIFY2(f.texts().last().startsWith(QStringLiteral("❌ Failed (")), qPrintable(f.texts().last()));
        // The run is in English: the engine's failure is too.
        QVERIFY2(f.texts().last().endsWith(QStringLiteral("): Sign-in required (the hybrid engine needs a gemini-proxy token)")),
                 qPrintable(f.texts().last()));
    }

    void stepLinesAndFailures_data()
    {
        QTest::addColumn<QJsonArray>("chunks");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("last");
        // One line covers three readings: the number 2.9 is cut to step 2, an empty next_goal is
        // shown as "analyzing", and the timing becomes "perceive 120ms" with tier 2 shown as
        // "advanced".
        const QString stepLine = line({{"type", "step"}, {"number", 2.9}, {"next_goal", ""},
                                       {"timing", QJsonObject{{"perceive_ms", 120}, {"tier", 2}}}});
        // An error line makes the run fail although the process exits with 0, and the engine's own
        // message is the reason shown.
        QTest::newRow("error then 0") << QJsonArray{stepLine, line({{"type", "error"}, {"message", "막힘"}})} << 0
                                      << QStringLiteral("): 막힘");
        // Without an error line the exit code is all there is, so the message is made from it.
        QTest::newRow("exit 1") << QJsonArray{stepLine} << 1 << QStringLiteral("): Hybrid engine exit code 1");
    }

    void stepLinesAndFailures()
    {
        QFETCH(QJsonArray, chunks);
        QFETCH(int, exitCode);
        QFETCH(QString, last);
        Local f;
        f.scenario({{"chunks", chunks}, {"exit", exitCode}});
        f.agent()._scheduleBrowserAgent(QStringLiteral("x"));
        f.settle();
        // Searched in all messages, not in the last one, because the failure message comes after
        // the step line.
        QVERIFY2(f.texts().contains(QStringLiteral("[step:analyzing] Step 2 · ⚡ perceive 120ms·🧠advanced")),
                 qPrintable(f.texts().join(QLatin1Char('|'))));
        QVERIFY(f.texts().last().startsWith(QStringLiteral("❌ Failed (")));
        QVERIFY2(f.texts().last().endsWith(last), qPrintable(f.texts().last()));
    }

    // The engine ends "finished" when the model says it is done; a run whose
    // actions failed says so, with the failed steps.
    void failedStepsDecideTheOutcome_data()
    {
        QTest::addColumn<QJsonArray>("chunks");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("contains");
        auto step = [](int n) {
            return line({{"type", "step"}, {"number", n}, {"next_goal", "go"}, {"url", "about:blank"}});
        };
        // An action line carries no step number. Its error goes to the step reported just before
        // it, so the order of the chunks matters: step(1) followed by failed("timeout") is later
        // listed as "Step 1: timeout".
        auto failed = [](const char *why) { return line({{"type", "action"}, {"name", "click"}, {"error", why}}); };
        const QString done = line({{"type", "done"}, {"output", "폼을 제출했어요"}});
        // Three of three steps failed, so the closing "done" line does not save the run: the
        // message is a failure and lists each step with its own reason.
        QTest::newRow("every step failed")
            << QJsonArray{step(1), failed("no element 3"), step(2), failed("no element 4"), step(3), failed("no element 5"), done}
            << QStringLiteral("❌ Failed (")
            << QStringList{"every step failed", "Failed steps:\n- Step 1: no element 3\n- Step 2: no element 4\n- Step 3: "
                                                "no element 5"};
        // The action of step 2 has no error, so that step counts as good. One of two failed, and
        // the message keeps the engine's answer next to the list of failed steps.
        QTest::newRow("one of two failed")
            << QJsonArray{step(1), failed("timeout"), step(2), line({{"type", "action"}, {"name", "click"}}), done}
            << QStringLiteral("⚠️ Partly done (") << QStringList{"1 of 2 steps failed", "\n\n폼을 제출했어요", "- Step 1: timeout"};
        QTest::newRow("nothing failed") << QJsonArray{step(1), done} << QStringLiteral("✅ Done (")
                                        << QStringList{"\n\n폼을 제출했어요"};
    }

    void failedStepsDecideTheOutcome()
    {
        QFETCH(QJsonArray, chunks);
        QFETCH(QString, start);
        QFETCH(QStringList, contains);
        Local f;
        f.scenario({{"chunks", chunks}});
        f.agent()._scheduleBrowserAgent(QStringLiteral("폼 제출"));
        f.settle();
        const QString last = f.texts().last();
        QVERIFY2(last.startsWith(start), qPrintable(last));
        for (const QString &part : contains)
            QVERIFY2(last.contains(part), qPrintable(last));
        // The chat's error state follows total failure alone; a partly done run must leave it off.
        QCOMPARE(f.p().chat().browserAgentErrorShown(), start.startsWith(QStringLiteral("❌")));
    }

    // Two blocked runs are stopped by one call. The child option gives the fake a process of its
    // own, so the test also shows that the stop reaches further than the process started directly.
    void stopEndsTwoLocalRuns()
    {
        Local f;
        f.scenario({{"chunks", QJsonArray{line({{"type", "log"}, {"message", "up"}})}}, {"block", true}, {"child", true}});
        f.agent()._scheduleBrowserAgent(QStringLiteral("하나"));
        f.agent()._scheduleBrowserAgent(QStringLiteral("둘"));
        // Both runs must have logged their process ids before the stop; a stop sent earlier would
        // leave nothing to check afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(f.dir.filePath(QStringLiteral("pids.log"))).size(), 2, kWaitMs);
        // Despite its name, the flag is already up while local runs are active and before a stop
        // is asked for. It goes down again once they have ended.
        QVERIFY(f.agent().browserStopFlag());
        QCOMPARE(f.local().hybridCua().runningProcesses(), 2);
        QCoro::waitFor(f.agent().stopBrowserAgent());
        f.settle();
        // One log line may hold several ids separated by spaces. Each id is polled, since a killed
        // process can take a moment to disappear.
        for (const QString &l : readLines(f.dir.filePath(QStringLiteral("pids.log"))))
            for (const QString &pid : l.split(QLatin1Char(' ')))
                QTRY_VERIFY2(!alive(pid.toLongLong()), qPrintable(pid));
        QTRY_VERIFY(!f.agent().browserStopFlag());
        const QStringList t = f.texts();
        // One stopped message for each run, and no message that calls a stopped run done or
        // failed.
        QCOMPARE(t.filter(QStringLiteral("Browser agent stopped (")).size(), 2);
        QVERIFY(t.filter(QStringLiteral("✅")).isEmpty());
        QVERIFY(t.filter(QStringLiteral("❌")).isEmpty());
    }

    void stopFlagHoldsWhileAnyLocalRunIsActive()
    {
        Local f;
        // Has no wait_stop, so the stop signal for recordings leaves this run going until it is
        // stopped through the agent.
        const QJsonObject blocking{{"block", true}};
        // Reports "done" but stays up until the stop signal, so the test and not the timing
        // decides when this run ends.
        const QJsonObject quick{{"chunks", QJsonArray{line({{"type", "done"}, {"output", "ok"}})}}, {"wait_stop", true}};
        // The fake picks a scenario by words in the task text: "long" matches "long run" and
        // "short" matches "short run". Both runs share one scenario file, so it has to hold both
        // cases before the first one starts.
        f.scenario({{"by_task", QJsonObject{{"long", blocking}, {"short", quick}}}});
        f.agent()._scheduleBrowserAgent(QStringLiteral("long run"));
        f.agent()._scheduleBrowserAgent(QStringLiteral("short run"));
        QTRY_COMPARE_WITH_TIMEOUT(f.local().hybridCua().runningProcesses(), 2, kWaitMs);
        // The short run ends; the long one still runs, so a stop must reach it.
        QCoro::waitFor(ZarvoHybridCuaService::signalStopRecording());
        QTRY_COMPARE_WITH_TIMEOUT(f.agent().activeBrowserRunCount(), 1, kWaitMs);
        // A flag cleared by the first run to end would already be down here, with one run still
        // active.
        QVERIFY(f.agent().browserStopFlag());
        QCoro::waitFor(f.agent().stopBrowserAgent());
        QTRY_COMPARE_WITH_TIMEOUT(f.local().hybridCua().runningProcesses(), 0, kWaitMs);
        QTRY_VERIFY(!f.agent().browserStopFlag());
    }

    // Two runs with the user's Chrome login make four Chrome starts: one with a debugging port for
    // the run and one plain start after it, twice. The fresh copy of the login is asked for by the
    // first run alone.
    void chromeReuse()
    {
        Local f({QStringLiteral("zarvo_hybrid_cua.py")});
        f.useFakeChrome();
        f.scenario({});
        f.local().setUseChromeLogin(true);
        // Switching the setting on leaves a pending wish, which the first job carries as
        // refresh_chrome_login. The wish is then used up, so the second job must not hold that
        // key.
        QVERIFY(f.local().chromeLoginPending());
        QCOMPARE(f.p().storage().prefs().getBool(QStringLiteral("zarvo_use_chrome_login")), std::optional<bool>(true));
        const QString argsLog = f.chromeProfile.filePath(QStringLiteral("chrome_args.log"));
        f.agent()._scheduleBrowserAgent(QStringLiteral("a"));
        f.settle();
        // The user's Chrome is back before the next run ends it again. Its
        // line is written once the fake's interpreter is up: a run started
        // before then ends it unseen, so the log would miss the restart
        // although it happened (on a loaded machine one run in two).
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 2, kWaitMs);
        f.agent()._scheduleBrowserAgent(QStringLiteral("b"));
        f.settle();
        QCOMPARE(f.jobs().size(), 2);
        QCOMPARE(f.job(0).value(QStringLiteral("refresh_chrome_login")), QJsonValue(true));
        QCOMPARE(f.job(0).value(QStringLiteral("use_chrome_login")), QJsonValue(true));
        QVERIFY(!f.job(1).contains(QStringLiteral("refresh_chrome_login")));
        // Chrome is started with port 0, which lets it take a free one. The job must therefore
        // carry the number Chrome really got: neither 0 nor a fixed port.
        const int port = f.job(0).value(QStringLiteral("chrome_debug_port")).toInt();
        QVERIFY(port > 0);
        QVERIFY(port != 9222);
        // Chrome went: with a loopback port for each run, then without one.
        // The last start is detached: its line comes when that Chrome is up.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(argsLog).size(), 4, kWaitMs);
        const QStringList starts = readLines(argsLog);
        QVERIFY(starts[0].contains(QStringLiteral("--remote-debugging-port=0")));
        QVERIFY(!starts[1].contains(QStringLiteral("remote-debugging")));
        QVERIFY(starts[2].contains(QStringLiteral("--remote-debugging-port=0")));
        QVERIFY(!starts[3].contains(QStringLiteral("remote-debugging")));
        for (const QString &s : starts)
            QVERIFY(!s.contains(QStringLiteral("9222")));
        // The last Chrome was started detached and would outlive the test, so it is ended here by
        // the path of this fixture's own copy.
        ChromeSession::endProcessesOf(f.fakeChrome());
    }

    // Opening Chrome this way turns the login setting on but leaves no pending wish, unlike
    // setUseChromeLogin(true) in chromeReuse. The first call finds no Chrome, since the fixture
    // empties chromePaths, and must leave the setting off.
    void openChromeRaisesNoWish()
    {
        Local f;
        QCOMPARE(QCoro::waitFor(f.local().openChromeForZarvo()), QStringLiteral("no-chrome"));
        QVERIFY(!f.local().useChromeLogin());
        f.useFakeChrome();
        QCOMPARE(QCoro::waitFor(f.local().openChromeForZarvo()), QStringLiteral("ok"));
        QVERIFY(f.local().useChromeLogin());
        QVERIFY(!f.local().chromeLoginPending());
        // A detached start: its line comes when that Chrome's interpreter is up.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(f.chromeProfile.filePath(QStringLiteral("chrome_args.log"))).size(), 1, kWaitMs);
        QVERIFY(!readLines(f.chromeProfile.filePath(QStringLiteral("chrome_args.log"))).first().contains(
            QStringLiteral("remote-debugging")));
        ChromeSession::endProcessesOf(f.fakeChrome());
    }

    // Follows one macro through its life: recorded, stored under the user's key, replayed with a
    // value, counted and deleted. The Korean locale is set first because the chat messages are
    // compared word for word.
    void recordingLearnsAMacro()
    {
        Local f({QStringLiteral("zarvo_hybrid_cua.py")});
        f.p().setLocale(AppLocale::ko);
        // The two steps become "2단계" in the message. The second parameter has no label, so its key
        // stands in for it and the list reads "검색어, d".
        const QJsonObject recipe{{"title", "주식 검색"}, {"start_url", "https://finance.example.com/"},
                                 {"steps", QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"a", 2}}}},
                                 {"params", QJsonArray{QJsonObject{{"key", "q"}, {"label", "검색어"}}, QJsonObject{{"key", "d"}}}}};
        // The recipe is sent after the stop signal, so the recording has to stay open past the
        // stop until the engine has delivered it.
        f.scenario({{"chunks", QJsonArray{line({{"type", "record_started"}})}},
                    {"wait_stop", true},
                    {"after_stop", QJsonArray{line({{"type", "recipe"}, {"recipe", recipe}})}}});
        QCoro::waitFor(f.local().startRecordingMacro());
        QVERIFY(f.local().isRecordingMacro());
        QTRY_COMPARE(f.jobs().size(), 1);
        QCOMPARE(f.job(0).value(QStringLiteral("mode")).toString(), QStringLiteral("record"));
        QCOMPARE(f.job(0).value(QStringLiteral("profile")).toString(), QStringLiteral("macro_rec"));
        QCoro::waitFor(f.local().stopRecordingMacro());
        // Checked without polling: this message must already be there when the stop call returns,
        // before the recipe has been read.
        QCOMPARE(f.texts().last(), QStringLiteral("⏹️ 녹화를 마치고 방금 과정을 이해하는 중입니다…"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.local().isRecordingMacro(), kWaitMs);
        QCOMPARE(readLines(f.dir.filePath(QStringLiteral("stopfile.log"))), QStringList{QStringLiteral("stop")});
        QCOMPARE(f.texts().last(),
                 QStringLiteral("🧩 \"주식 검색\" 매크로를 학습했어요 (2단계). 실행할 때 검색어, d만 입력하면 됩니다. "
                                "왼쪽 사이드바 \"자동화\" 탭에서 언제든 실행할 수 있습니다."));
        QCOMPARE(f.p().chat().agentProgressLine(), QString());
        // The key gets a part that depends on the user, so the recipes of two users do not share
        // one entry.
        const QString key = f.p()._userKey(QStringLiteral("zarvo_recipes"));
        QVERIFY(key.startsWith(QStringLiteral("zarvo_recipes_u")));
        const QList<AutomationRecipe> stored
            = AutomationRecipe::decodeList(f.p().storage().prefs().getString(key).value_or(QString()));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().startUrl, QStringLiteral("https://finance.example.com/"));

        // The replay: the recipe, the values, the user's Chrome.
        f.scenario({{"chunks", QJsonArray{line({{"type", "log"}, {"message", "재생 중"}})}}});
        // Waiting for the task covers the whole replay, so the checks below need no polling. The
        // value for "d" is left out on purpose of the call, and the replay still runs.
        QCoro::waitFor(f.local().runRecipe(stored.first().id, {{QStringLiteral("q"), QStringLiteral("삼성")}}));
        QCOMPARE(f.jobs().size(), 2);
        const QJsonObject replay = f.job(1);
        QCOMPARE(replay.value(QStringLiteral("mode")).toString(), QStringLiteral("replay"));
        QCOMPARE(replay.value(QStringLiteral("use_chrome_login")), QJsonValue(true));
        QCOMPARE(replay.value(QStringLiteral("params")).toObject().value(QStringLiteral("q")).toString(), QStringLiteral("삼성"));
        QCOMPARE(replay.value(QStringLiteral("recipe")).toObject().value(QStringLiteral("steps")).toArray().size(), 2);
        // The vault of this fixture is empty, so the job has no secrets key at all rather than an
        // empty one.
        QVERIFY(!replay.contains(QStringLiteral("secrets")));
        QCOMPARE(f.texts().last(), QStringLiteral("✅ \"주식 검색\" 실행 완료"));
        // Read again from the controller, because the copy in "stored" was decoded before the
        // replay and keeps its old count.
        QCOMPARE(f.local().recipes().first().runCount, 1);
        QVERIFY(f.local().recipes().first().lastRunAt.has_value());

        f.local().deleteRecipe(stored.first().id);
        QVERIFY(f.local().recipeList().isEmpty());
        // Deleting the last recipe stores an empty list; the entry itself stays in the
        // preferences.
        QCOMPARE(f.p().storage().prefs().getString(key), std::optional<QString>(QStringLiteral("[]")));
    }

    // The allow column is set against the expected result where no question should come up. "same
    // site" would be denied and still gets the login, also from a www host; "other site" would be
    // allowed and still gets none. Without a start address the answer decides.
    void replayLoginOnlyForItsSite_data()
    {
        QTest::addColumn<QString>("startUrl");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("attached");
        QTest::newRow("same site") << QStringLiteral("https://www.bank.example/login") << false << true;
        QTest::newRow("other site") << QStringLiteral("https://evil.example/") << true << false;
        QTest::newRow("no start address, the user picks it") << QString() << true << true;
        QTest::newRow("no start address, the user declines") << QString() << false << false;
    }

    void replayLoginOnlyForItsSite()
    {
        QFETCH(QString, startUrl);
        QFETCH(bool, allow);
        QFETCH(bool, attached);
        Local f({QStringLiteral("zarvo_hybrid_cua.py")});
        int asked = 0;
        // Plays the user: it answers inside the signal, so the replay does not wait for a dialog.
        // The counter shows whether the question was asked at all.
        connect(&f.p().approvals(), &ApprovalGate::requested, this, [&](quint64 id, const ApprovalRequest &) {
            ++asked;
            f.p().approvals().answer(id, allow ? ApprovalAnswer::allowOnce : ApprovalAnswer::deny);
        });
        f.scenario({});
        SecureCredentialsService &vault = f.p().credentials();
        QCoro::waitFor(vault.ensureLoaded());
        QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("bank.example"), QStringLiteral("bank.example"),
                                                         QStringLiteral("kim"), QStringLiteral("pw-123456"), std::nullopt, {})));
        // The title names bank.example in each row, also in the one that starts elsewhere, so a
        // title alone must not be enough to hand over the login.
        AutomationRecipe r = AutomationRecipe::fromEngine(
            QJsonObject{{"title", "bank.example 잔액 조회"}, {"start_url", startUrl}, {"steps", QJsonArray{QJsonObject{}}}});
        const std::optional<QString> stored = AutomationRecipe::encodeList({r});
        // Written to the preferences and then loaded, so the recipe takes the same way in as one
        // saved in an earlier session.
        f.p().storage().prefs().setString(f.p()._userKey(QStringLiteral("zarvo_recipes")), *stored);
        f.local()._loadRecipes();
        QCoro::waitFor(f.local().runRecipe(r.id, {}));
        QCOMPARE(f.jobs().size(), 1);
        QCOMPARE(asked, startUrl.isEmpty() ? 1 : 0);
        QCOMPARE(f.job(0).contains(QStringLiteral("secrets")), attached);
        if (!attached)
            return;
        // Each secret comes with the one site and the one kind of field it may go into.
        const QJsonObject secrets = f.job(0).value(QStringLiteral("secrets")).toObject();
        const QJsonObject rules = f.job(0).value(QStringLiteral("secret_rules")).toObject();
        // Both key lists come sorted from QJsonObject, so they can be compared directly: no secret
        // without a rule and no rule without a secret.
        QCOMPARE(rules.keys(), secrets.keys());
        for (const QString &key : secrets.keys()) {
            const QJsonObject rule = rules.value(key).toObject();
            QCOMPARE(rule.value(QStringLiteral("site")).toString(), QStringLiteral("bank.example"));
            // The part of the key before the first underscore is the kind of field. A key "a_b_c"
            // would need the field "a".
            QCOMPARE(rule.value(QStringLiteral("field")).toString(), key.section(QLatin1Char('_'), 0, 0));
        }
    }

    // A Chrome that exits at start (Chromium run as root with its sandbox
    // on) opens no port: the replay goes on in the engine's own browser at
    // once instead of waiting out the port time (an hour here).
    void replayGoesOnWhenChromeExitsAtStart()
    {
        Local f({QStringLiteral("zarvo_hybrid_cua.py")});
        const QString chrome = f.dir.filePath(QStringLiteral("exiting_chrome"));
        {
            // The inner scope and close() matter: Linux refuses to run a file that is still open
            // for writing. The execute permission is added by hand, as a newly written file does
            // not have it.
            QFile stub(chrome);
            QVERIFY(stub.open(QIODevice::WriteOnly));
            stub.write("#!/bin/sh\nexit 1\n");
            stub.close();
            QVERIFY(stub.setPermissions(stub.permissions() | QFile::ExeOwner));
        }
        ChromeSession::chromePaths = {chrome};
        const int portWait = ChromeSession::portWaitMs;
        ChromeSession::portWaitMs = 3'600'000;
        // The wait time is static, and a failed check returns from the test early, so a guard puts
        // the old value back on each way out.
        const auto restore = qScopeGuard([portWait] { ChromeSession::portWaitMs = portWait; });
        f.scenario({});
        AutomationRecipe r = AutomationRecipe::fromEngine(QJsonObject{
            {"title", "검색"}, {"start_url", "https://example.com/"}, {"steps", QJsonArray{QJsonObject{}}}});
        f.p().storage().prefs().setString(f.p()._userKey(QStringLiteral("zarvo_recipes")), AutomationRecipe::encodeList({r}));
        f.local()._loadRecipes();
        std::optional<bool> ran;
        // Started without QCoro::waitFor, which has no time limit here: a replay that waited for
        // the port would hold the test for the full hour. The flag set at the end is polled for
        // one minute instead.
        auto running = f.local().runRecipe(r.id, {}).then([&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran.has_value(), 60'000);
        QCOMPARE(f.jobs().size(), 1);
        // No Chrome is listening, so the job must not name a port for the engine to attach to.
        QVERIFY(!f.job(0).contains(QStringLiteral("chrome_debug_port")));
        QCOMPARE(f.job(0).value(QStringLiteral("mode")).toString(), QStringLiteral("replay"));
    }

    // The computer-use engine cannot hold a login to its site and field: it
    // is given none, even for a request that starts on the login's site.
    void computerUseEngineGetsNoLogin()
    {
        Local f({QStringLiteral("zarvo_cua_local.py")});
        f.scenario({{"chunks", QJsonArray{line({{"type", "done"}, {"output", "ok"}})}}});
        SecureCredentialsService &vault = f.p().credentials();
        QCoro::waitFor(vault.ensureLoaded());
        QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("bank.example"), QStringLiteral("bank.example"),
                                                         QStringLiteral("kim"), QStringLiteral("pw-123456"), std::nullopt, {})));
        // The request both starts at the login's address and names its site, the best possible
        // match, so a missing login is due to the engine and not to a failed search.
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("https://bank.example/ bank.example 잔액")));
        f.settle();
        QCOMPARE(f.jobs().size(), 1);
        QVERIFY(!f.job(0).contains(QStringLiteral("secrets")));
        // The task text is checked as well, since a login could also travel inside the prompt
        // instead of its own field.
        QVERIFY(!f.job(0).value(QStringLiteral("task")).toString().contains(QStringLiteral("[CREDENTIALS")));
    }

    void recordingWithoutSteps()
    {
        Local f({QStringLiteral("zarvo_hybrid_cua.py")});
        f.p().setLocale(AppLocale::ko);
        // The recipe arrives without a stop being asked for, so the recording has to end by
        // itself. Its empty step list means there is nothing to replay, and nothing is stored.
        f.scenario({{"chunks", QJsonArray{line({{"type", "recipe"}, {"recipe", QJsonObject{{"steps", QJsonArray{}}}}})}}});
        QCoro::waitFor(f.local().startRecordingMacro());
        QTRY_VERIFY_WITH_TIMEOUT(!f.local().isRecordingMacro(), kWaitMs);
        QCOMPARE(f.texts().last(), QStringLiteral("녹화된 동작이 없어 저장하지 않았습니다. 다시 시도해 주세요."));
        QVERIFY(f.local().recipeList().isEmpty());
    }

    void recordingWithoutEngine()
    {
        // The empty list is passed explicitly, because the default argument would copy both
        // engines.
        Local f(QStringList{});
        f.p().setLocale(AppLocale::ko);
        QCoro::waitFor(f.local().startRecordingMacro());
        // Checked without polling: with no engine the start must give up before it returns and
        // leave no recording state behind.
        QVERIFY(!f.local().isRecordingMacro());
        QCOMPARE(f.texts().last(), QStringLiteral("이 컴퓨터에서는 녹화를 쓸 수 없어요."));
    }
};

// Starts a core application without a GUI, which still has the event loop that processes and
// coroutines need. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestBrowserLocal)
#include "test_browser_local.moc"
