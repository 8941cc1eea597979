/*
 * Checks how two browser engine services start a Python script, hand it a JSON job line and turn
 * the JSON lines it prints into a status. Some tests feed EngineLineReader directly. Others copy a
 * fake engine into a temporary folder, describe its behaviour in scenario.json, run a service to
 * its end and compare the status with what jobs.log or pids.log recorded. The folder and the
 * static LocalEngineSetup hooks are shared between tests, so initTestCase has to set them before
 * an engine starts, and a test that changes a hook must put it back.
 */
#include "platform/command_sandbox.h"
#include "l10n/strings.h"
#include "platform/python_isolation.h"
#include "services/ai/zarvo_api_client.h"
#include "test_paths.h"
#include "services/browser/engine_line_reader.h"
#include "services/browser/open_ai_computer_use_local_service.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "utils/redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>

namespace {

// Filled by collect while it is installed as the Qt message handler. It is global because a
// handler is a plain function pointer and cannot carry captured state.
QStringList g_log;
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// Stands in for LocalEngineSetup::readyPython, so no test waits for a Python environment to be
// prepared. It has to be a coroutine because the hook returns a task.
QCoro::Task<std::optional<QString>> systemPython()
{
    co_return QStringLiteral("/usr/bin/python3");
}

// Tells from /proc whether a process still runs. A missing stat file means it is gone. A zombie,
// state Z, also counts as ended, since it has exited and merely waits for its parent to collect
// it.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The stat line reads "pid (name) state ...", and the name may itself hold spaces or brackets,
    // so the last closing bracket is the reliable mark. In "42 (a) b) Z 1" it is the one before "
    // Z", and the state letter sits two characters after it.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Builds one engine message. Compact JSON has no line breaks inside it, so the appended line feed
// is the sole end mark that EngineLineReader sees.
QString line(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

} // namespace

// Qt Test runs each private slot as a test and repeats one that has a matching _data slot for each
// of its rows. The same object serves them all, so files in dir outlive the test that wrote them.
class TestLocalEngines : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Puts the fake engine in place under the given script names, after removing both names, so a
    // script from an earlier test cannot be found by accident. An empty list leaves neither
    // script. The logs go too, which makes an empty jobs() mean that no job was recorded since
    // this call. scenario.json stays, so a test that depends on the engine's behaviour writes its
    // own.
    void install(const QStringList &names)
    {
        for (const QString &n : {QStringLiteral("zarvo_hybrid_cua.py"), QStringLiteral("zarvo_cua_local.py")})
            QFile::remove(dir.filePath(n));
        for (const QString &n : names)
            QVERIFY(QFile::copy(TestPaths::fakes() + QStringLiteral("/fake_browser_engine.py"), dir.filePath(n)));
        QFile::remove(dir.filePath(QStringLiteral("jobs.log")));
        QFile::remove(dir.filePath(QStringLiteral("pids.log")));
    }
    // Replaces the whole scenario, so keys from an earlier test do not carry over. It must be
    // written before the run that is to follow it.
    void scenario(const QJsonObject &o)
    {
        QFile f(dir.filePath(QStringLiteral("scenario.json")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    // Returns the recorded jobs, one entry per line, each with the script name, a tab and the job
    // JSON. No file gives an empty list, the same as no job.
    QStringList jobs()
    {
        QFile f(dir.filePath(QStringLiteral("jobs.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The fake engine learns its folder from this variable. Setting it here is not enough: the
        // name must also be in alsoPassed to get through the Python isolation to the child
        // process.
        qputenv("FAKE_ENGINE_DIR", dir.path().toUtf8());
        PythonIsolation::alsoPassed = {QStringLiteral("FAKE_ENGINE_DIR")};
        LocalEngineSetup::scriptDir = dir.path();
        LocalEngineSetup::readyPython = systemPython;
        // The exchange with the script is what these tests are about; the
        // sandbox it runs in has its own (test_engine_sandbox).
        LocalEngineSetup::sandbox = [] { return static_cast<const CommandSandbox *>(nullptr); };
        // Shortens the wait before a process is killed, so that the cancel test ends quickly.
        LocalEngineSetup::killGraceMs = 200;
        // Fixes the proxy address that the job lines carry. The trailing slash is deliberate: the
        // expected jobs show it without one.
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    }

    // Each row gives the reader mode, the raw input, the expected log lines, the one expected step
    // in flattened form and how often the progress callback must fire. A report can come without a
    // log or step, so the count is checked separately.
    void lines_data()
    {
        QTest::addColumn<bool>("hybrid");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("step"); // "number|memory|nextGoal", empty: none
        QTest::addColumn<int>("reports");

        const auto o = [](const QJsonObject &x) { return line(x); };
        // A fractional number is cut, not rounded: 2.9 becomes 2. With an empty goal the timing
        // text stands alone, without the " · " that joins the two in the next row.
        QTest::newRow("step with timing") << true
            << o({{"type", "step"}, {"number", 2.9}, {"next_goal", ""}, {"timing", QJsonObject{{"perceive_ms", 120}, {"tier", 2}}}})
            << QStringList() << QStringLiteral("2||⚡ 인지120ms·🧠고급") << 1;
        QTest::newRow("step goal and both timings") << true
            << o({{"type", "step"}, {"number", 1}, {"next_goal", "검색"}, {"message", "m"}, {"timing", QJsonObject{{"perceive_ms", 5}, {"decide_ms", 7}}}})
            << QStringList() << QStringLiteral("1|m|검색 · ⚡ 인지5ms·결정7ms") << 1;
        QTest::newRow("local engine ignores timing") << false
            << o({{"type", "step"}, {"number", 3}, {"next_goal", "g"}, {"timing", QJsonObject{{"tier", 2}}}})
            << QStringList() << QStringLiteral("3||g") << 1;
        // Without a number no step is made. The message goes to the logs instead and still counts
        // as a report.
        QTest::newRow("step without number logs") << true << o({{"type", "step"}, {"message", "hi"}})
            << QStringList{QStringLiteral("hi")} << QString() << 1;
        const QString noMsg = QStringLiteral("{\"type\":\"log\",\"x\":1}");
        // With no message to show, the JSON line itself is logged, trimmed of the blanks around
        // it.
        QTest::newRow("log without message") << true << QStringLiteral("  ") + noMsg + QStringLiteral(" \n")
            << QStringList{noMsg} << QString() << 1;
        QTest::newRow("two lines one chunk") << true
            << o({{"type", "log"}, {"message", "a"}}) + o({{"type", "log"}, {"message", "b"}})
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QString() << 2;
        // Broken JSON, an array, an empty line and an unknown type are skipped without stopping
        // the reader. The done line is no progress either, hence zero reports.
        QTest::newRow("junk and other types") << true
            << QStringLiteral("not json\n[1]\n\n") + o({{"type", "other"}}) + o({{"type", "done"}, {"output", "x"}})
            << QStringList() << QString() << 0;
        QTest::newRow("thinking and action, hybrid") << true
            << o({{"type", "thinking"}, {"text", "t"}}) + o({{"type", "action"}, {"name", "click"}, {"args", QJsonObject{{"x", 1}}}})
            << QStringList{QStringLiteral("💭 t"), QStringLiteral("▶ click")} << QString() << 2;
        // The local mode adds the seconds and the arguments. The hybrid row above gets the same
        // arguments but logs just the name.
        QTest::newRow("thinking and action, local") << false
            << o({{"type", "thinking"}, {"text", "t"}, {"seconds", 1.5}}) + o({{"type", "action"}, {"name", "click"}, {"args", QJsonObject{{"x", 1}}}})
            << QStringList{QStringLiteral("💭 t (1.5s)"), QStringLiteral("▶ click({\"x\":1})")} << QString() << 2;
        QTest::newRow("local ignores hybrid types") << false
            << o({{"type", "record_started"}}) + o({{"type", "two_factor"}, {"status", "received"}})
            << QStringList() << QString() << 0;
        QTest::newRow("record started") << true << o({{"type", "record_started"}})
            << QStringList{QStringLiteral("🔴 녹화 시작")} << QString() << 1;
        // A recorded event becomes a step although it carries no number; the first one gets 1.
        QTest::newRow("record event") << true << o({{"type", "record_event"}, {"name", "click"}, {"label", "검색"}})
            << QStringList() << QStringLiteral("1|🔴 녹화 click: 검색|녹화 중") << 1;
        // A recipe that is not an object is still announced in the logs and reported.
        QTest::newRow("recipe not object") << true << o({{"type", "recipe"}, {"recipe", "x"}})
            << QStringList{QStringLiteral("🧩 매크로 학습 완료")} << QString() << 1;
        QTest::newRow("two factor waiting") << true
            << o({{"type", "two_factor"}, {"status", "waiting"}, {"channel", "sms"}, {"hint", "010"}})
            << QStringList{QStringLiteral("🔐 이중인증 대기 (sms) — 코드 수신 필요: 010")} << QString() << 1;
        QTest::newRow("two factor waiting bare") << true << o({{"type", "two_factor"}, {"status", "waiting"}})
            << QStringList{QStringLiteral("🔐 이중인증 대기 () — 코드 수신 필요: ")} << QString() << 1;
        // An unknown status logs nothing but still fires the callback, unlike an unknown type,
        // which does not.
        QTest::newRow("two factor other status") << true << o({{"type", "two_factor"}, {"status", "x"}})
            << QStringList() << QString() << 1;
    }

    void lines()
    {
        QFETCH(bool, hybrid);
        QFETCH(QString, input);
        QFETCH(QStringList, logs);
        QFETCH(QString, step);
        QFETCH(int, reports);
        EngineLineReader r(hybrid);
        int n = 0;
        // Byte by byte: a line is handled once, when its line feed arrives.
        for (const QChar c : input)
            r.feed(QString(c), [&] { ++n; });
        QCOMPARE(r.state().logs, logs);
        QCOMPARE(n, reports);
        if (step.isEmpty()) {
            QVERIFY(r.state().steps.isEmpty());
        } else {
            QCOMPARE(r.state().steps.size(), 1);
            const ComputerUseStep &s = r.state().steps.first();
            // The two texts go into one arg call, which fills both places in a single pass. With
            // chained calls, a "%3" inside memory would be replaced by the goal.
            QCOMPARE(QStringLiteral("%1|%2|%3").arg(s.number).arg(s.memory, s.nextGoal), step);
        }
    }

    // The engine's own words in English; what the engine or the page said
    // stays as it came.
    void linesInEnglish_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("step");
        const auto o = [](const QJsonObject &x) { return line(x); };
        QTest::newRow("timing") << o({{"type", "step"}, {"number", 1}, {"next_goal", "search"}, {"message", "m"},
                                      {"timing", QJsonObject{{"perceive_ms", 5}, {"decide_ms", 7}, {"tier", 2}}}})
                                << QStringList() << QStringLiteral("1|m|search · ⚡ perceive 5ms·decide 7ms·🧠advanced");
        QTest::newRow("record started") << o({{"type", "record_started"}}) << QStringList{QStringLiteral("🔴 Recording started")}
                                        << QString();
        QTest::newRow("record event") << o({{"type", "record_event"}, {"name", "click"}, {"label", "검색"}}) << QStringList()
                                      << QStringLiteral("1|🔴 Recorded click: 검색|Recording");
        QTest::newRow("recipe") << o({{"type", "recipe"}, {"recipe", "x"}}) << QStringList{QStringLiteral("🧩 Macro learned")}
                                << QString();
        // The channel is the literal text "%2". If the values were filled in one after the other,
        // the hint would land inside the channel and give "(010)"; the expected text keeps "(%2)".
        QTest::newRow("two factor waiting, placeholder in a value")
            << o({{"type", "two_factor"}, {"status", "waiting"}, {"channel", "%2"}, {"hint", "010"}})
            << QStringList{QStringLiteral("🔐 Waiting for two-factor (%2) — code needed: 010")} << QString();
        QTest::newRow("two factor received") << o({{"type", "two_factor"}, {"status", "received"}})
                                             << QStringList{QStringLiteral("🔐 Two-factor code received → entering it")}
                                             << QString();
        QTest::newRow("two factor timeout") << o({{"type", "two_factor"}, {"status", "timeout"}})
                                            << QStringList{QStringLiteral("🔐 Two-factor code not received (timed out)")}
                                            << QString();
    }

    void linesInEnglish()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, logs);
        QFETCH(QString, step);
        // S::of(false) selects the English texts; the readers built without it expect Korean ones.
        EngineLineReader r(true, S::of(false));
        // The whole input arrives in one call here, and the empty callback shows that a caller may
        // leave progress reports out.
        r.feed(input, {});
        QCOMPARE(r.state().logs, logs);
        if (step.isEmpty()) {
            QVERIFY(r.state().steps.isEmpty());
        } else {
            QCOMPARE(r.state().steps.size(), 1);
            const ComputerUseStep &s = r.state().steps.first();
            QCOMPARE(QStringLiteral("%1|%2|%3").arg(s.number).arg(s.memory, s.nextGoal), step);
        }
    }

    // A failed action marks its step, so that the run's outcome can tell;
    // without a step before it, it is an ordinary action line.
    void failedActionsMarkTheirStep()
    {
        EngineLineReader r(true);
        // The first action comes before any step, so its error is dropped and it logs as "▶
        // click". The second fails after step 1, so that step gets the error and the log shows the
        // warning in place of the click. Step 2 must stay free of the earlier error.
        r.feed(line({{"type", "action"}, {"name", "click"}, {"error", "early"}}) + line({{"type", "step"}, {"number", 1}})
                   + line({{"type", "action"}, {"name", "click"}, {"error", "no element 3"}})
                   + line({{"type", "step"}, {"number", 2}}) + line({{"type", "action"}, {"name", "scroll"}}),
               {});
        QCOMPARE(r.state().steps.size(), 2);
        QCOMPARE(r.state().steps[0].error, QStringLiteral("no element 3"));
        QVERIFY(r.state().steps[1].error.isEmpty());
        QCOMPARE(r.state().logs, (QStringList{"▶ click", "⚠️ no element 3", "▶ scroll"}));
    }

    // Checks the fallbacks of the closing lines: an error without a message becomes "unknown
    // error", and done without output leaves the output empty. The last log line has no line feed,
    // so it stays unread and "tail" must not show up in the logs.
    void recipeAndEndLines()
    {
        EngineLineReader r(true);
        r.feed(line({{"type", "recipe"}, {"recipe", QJsonObject{{"title", "t"}}}}) + line({{"type", "error"}})
                   + line({{"type", "done"}}) + QStringLiteral("{\"type\":\"log\",\"message\":\"tail\"}"),
               {});
        QCOMPARE(r.state().recipe->value(QStringLiteral("title")).toString(), QStringLiteral("t"));
        QCOMPARE(r.state().error, QStringLiteral("unknown error"));
        QCOMPARE(r.state().output, QString());
        QCOMPARE(r.state().logs, QStringList{QStringLiteral("🧩 매크로 학습 완료")});
    }

    // Pins the full job text, key order included. Inside secret_rules, field comes before site
    // although site is inserted first, because QJsonObject sorts its keys. The top level is not
    // alphabetical, so changing how it is put together breaks this comparison.
    void hybridJobLine()
    {
        install({QStringLiteral("zarvo_hybrid_cua.py")});
        scenario({{"chunks", QJsonArray{line({{"type", "done"}, {"output", "ok"}})}}});
        ZarvoHybridCuaService hybrid;
        ZarvoHybridCuaService::Options o;
        o.secrets = QMap<QString, QString>{{QStringLiteral("pw"), QStringLiteral("s3cret")}};
        o.secretRules = QJsonObject{{QStringLiteral("pw"), QJsonObject{{QStringLiteral("site"), QStringLiteral("bank.example")},
                                                                      {QStringLiteral("field"), QStringLiteral("password")}}}};
        o.refreshChromeLogin = true;
        const ComputerUseStatus st = QCoro::waitFor(hybrid.run(QStringLiteral("tok"), {}, QStringLiteral("일"), true, o));
        QCOMPARE(st.status, QStringLiteral("finished"));
        QCOMPARE(st.output, QStringLiteral("ok"));
        QCOMPARE(jobs(), QStringList{QStringLiteral(
                             "zarvo_hybrid_cua.py\t{\"task\":\"일\",\"mode\":\"run\",\"secrets\":{\"pw\":\"s3cret\"},"
                             "\"secret_rules\":{\"pw\":{\"field\":\"password\",\"site\":\"bank.example\"}},"
                             "\"use_chrome_login\":true,\"refresh_chrome_login\":true,\"max_turns\":40,"
                             "\"proxy_url\":\"http://127.0.0.1:9\",\"auth_token\":\"tok\"}")});
    }

    // Calls jobLine directly, with no engine started. In replay mode the job asks for the Chrome
    // login although false is passed, leaves out the refresh key although the option is set, and
    // omits params when the map is empty.
    void replayJobKeys()
    {
        ZarvoHybridCuaService::Options o;
        o.mode = QStringLiteral("replay");
        o.refreshChromeLogin = true;
        o.params = QMap<QString, QString>{};
        const QString job = QString::fromUtf8(ZarvoHybridCuaService::jobLine(QStringLiteral("t"), QString(), false, o));
        QVERIFY(job.contains(QLatin1String("\"use_chrome_login\":true")));
        QVERIFY(!job.contains(QLatin1String("refresh_chrome_login")));
        QVERIFY(!job.contains(QLatin1String("params")));
    }

    // The script is installed, so the missing token is the one reason for the error. The empty job
    // list shows that the run gives up before the engine gets a job.
    void hybridWithoutToken()
    {
        install({QStringLiteral("zarvo_hybrid_cua.py")});
        ZarvoHybridCuaService hybrid;
        const ComputerUseStatus st = QCoro::waitFor(hybrid.run(std::nullopt, {}, QStringLiteral("x"), false));
        QCOMPARE(st.status, QStringLiteral("error"));
        QCOMPARE(*st.error, QStringLiteral("로그인 필요 (하이브리드 엔진은 gemini-proxy 인증 토큰이 필요합니다)"));
        QVERIFY(jobs().isEmpty());
    }

    // Unlike the hybrid engine, the local one runs without a token. The job then has no auth_token
    // key at all, rather than an empty one, and its turn limit is 25 instead of 40.
    void localJobWithoutToken()
    {
        install({QStringLiteral("zarvo_cua_local.py")});
        scenario({});
        OpenAiComputerUseLocalService local;
        const ComputerUseStatus st
            = QCoro::waitFor(local.run(std::nullopt, std::make_shared<ComputerUsePollCancelToken>(), {}, std::nullopt,
                                       QStringLiteral("x")));
        QCOMPARE(st.status, QStringLiteral("finished"));
        QCOMPARE(jobs(), QStringList{QStringLiteral(
                             "zarvo_cua_local.py\t{\"task\":\"x\",\"max_turns\":25,\"proxy_url\":\"http://127.0.0.1:9\"}")});
    }

    // With neither script present, both services must answer with an error that names the path
    // they looked for.
    void missingScripts()
    {
        install({});
        ZarvoHybridCuaService hybrid;
        OpenAiComputerUseLocalService local;
        QVERIFY(!QCoro::waitFor(hybrid.isAvailable()));
        const ComputerUseStatus h = QCoro::waitFor(hybrid.run(QStringLiteral("t"), {}, QStringLiteral("x"), false));
        QCOMPARE(*h.error, QStringLiteral("하이브리드 엔진 스크립트 없음: ") + dir.filePath(QStringLiteral("zarvo_hybrid_cua.py")));
        const ComputerUseStatus l = QCoro::waitFor(
            local.run(std::nullopt, std::make_shared<ComputerUsePollCancelToken>(), {}, std::nullopt, QString()));
        QCOMPARE(*l.error, QStringLiteral("스크립트 없음: ") + dir.filePath(QStringLiteral("zarvo_cua_local.py")));

        // In English, asked at each run: the user may switch in between.
        hybrid.korean = [] { return false; };
        local.korean = [] { return false; };
        const ComputerUseStatus he = QCoro::waitFor(hybrid.run(QStringLiteral("t"), {}, QStringLiteral("x"), false));
        QCOMPARE(*he.error, QStringLiteral("Hybrid engine script not found: ") + dir.filePath(QStringLiteral("zarvo_hybrid_cua.py")));
        const ComputerUseStatus le = QCoro::waitFor(
            local.run(std::nullopt, std::make_shared<ComputerUsePollCancelToken>(), {}, std::nullopt, QString()));
        QCOMPARE(*le.error, QStringLiteral("Script not found: ") + dir.filePath(QStringLiteral("zarvo_cua_local.py")));
    }

    // With scriptDir empty, the path must come from the application's folder, even while the
    // current folder has a scripts folder of its own.
    void scriptsNeverFromWorkingFolder()
    {
        QTemporaryDir cwd;
        QDir(cwd.path()).mkpath(QStringLiteral("scripts"));
        QFile::copy(TestPaths::fakes() + QStringLiteral("/zarvo_hybrid_cua.py"),
                    cwd.filePath(QStringLiteral("scripts/zarvo_hybrid_cua.py")));
        const QString old = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        LocalEngineSetup::scriptDir.clear();
        ZarvoHybridCuaService hybrid;
        const QString path = hybrid._scriptPath();
        // Both settings are put back before the comparison, because a failed QCOMPARE leaves the
        // test at once and later tests would run with the wrong folder.
        LocalEngineSetup::scriptDir = dir.path();
        QDir::setCurrent(old);
        QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/scripts/zarvo_hybrid_cua.py"));
    }

    // Fixes which signal wins when messages and exit code disagree. An error line means failed
    // even with exit code 0, and a done line means finished even with exit code 1. The code itself
    // becomes the error when neither line came.
    void results_data()
    {
        QTest::addColumn<QJsonArray>("chunks");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text"); // error, or output when finished

        QTest::newRow("error line then 0") << QJsonArray{line({{"type", "error"}, {"message", "boom"}})} << 0
                                           << QStringLiteral("failed") << QStringLiteral("boom");
        QTest::newRow("exit 1 without done") << QJsonArray{} << 1 << QStringLiteral("failed")
                                             << QStringLiteral("하이브리드 엔진 종료 코드 1");
        QTest::newRow("exit 1 after done") << QJsonArray{line({{"type", "done"}, {"output", "out"}})} << 1
                                           << QStringLiteral("finished") << QStringLiteral("out");
        // The first chunk ends in the middle of the word "done", so the service has to keep the
        // partial line until the rest arrives.
        QTest::newRow("line split over chunks") << QJsonArray{QStringLiteral("{\"type\":\"do"), QStringLiteral("ne\",\"output\":\"한\"}\n")}
                                                << 0 << QStringLiteral("finished") << QStringLiteral("한");
    }

    void results()
    {
        QFETCH(QJsonArray, chunks);
        QFETCH(int, exitCode);
        QFETCH(QString, state);
        QFETCH(QString, text);
        install({QStringLiteral("zarvo_hybrid_cua.py")});
        scenario({{"chunks", chunks}, {"exit", exitCode}});
        ZarvoHybridCuaService hybrid;
        const ComputerUseStatus st = QCoro::waitFor(hybrid.run(QStringLiteral("t"), {}, QStringLiteral("x"), false));
        QCOMPARE(st.status, state);
        QCOMPARE(state == QLatin1String("finished") ? st.output.value_or(QString()) : st.error.value_or(QString()), text);
    }

    // Makes the engine print a secret value on stderr and checks that the service's log line
    // carries the text around it but not the value.
    void stderrIsRedacted()
    {
        install({QStringLiteral("zarvo_hybrid_cua.py")});
        scenario({{"stderr", QJsonArray{QStringLiteral("leak hunter2-pw here\n")}}});
        ZarvoHybridCuaService hybrid;
        ZarvoHybridCuaService::Options o;
        o.secrets = QMap<QString, QString>{{QStringLiteral("pw"), QStringLiteral("hunter2-pw")}};
        g_log.clear();
        const auto old = qInstallMessageHandler(collect);
        const ComputerUseStatus st = QCoro::waitFor(hybrid.run(QStringLiteral("t"), {}, QStringLiteral("x"), false, o));
        // The old handler returns before the checks, so their own output is not swallowed by
        // collect even if one fails.
        qInstallMessageHandler(old);
        QCOMPARE(st.status, QStringLiteral("finished"));
        const QString all = g_log.join(QLatin1Char('\n'));
        // Proves that the stderr text reached the log. Without this, the next check would also
        // pass when nothing was logged.
        QVERIFY2(all.contains(QLatin1String("[HybridCUA] stderr: leak")), qPrintable(all));
        QVERIFY(!all.contains(QLatin1String("hunter2-pw")));
    }

    // Starts an engine that blocks and has a child of its own, cancels it midway and checks that
    // both processes end, not just the one the service started.
    void cancelEndsEngineAndChildren()
    {
        install({QStringLiteral("zarvo_hybrid_cua.py")});
        scenario({{"chunks", QJsonArray{line({{"type", "log"}, {"message", "up"}})}}, {"block", true}, {"child", true}});
        ZarvoHybridCuaService hybrid;
        auto token = std::make_shared<ComputerUsePollCancelToken>();
        std::optional<ComputerUseStatus> result;
        int progress = 0;
        ZarvoHybridCuaService::Options o;
        o.cancelToken = token;
        // The lambda needs a name: a coroutine reaches its captures through the lambda object,
        // which therefore has to outlive the suspended run. Calling a temporary one would leave
        // the references dangling.
        auto task = [&]() -> QCoro::Task<> {
            result = co_await hybrid.run(QStringLiteral("t"), [&](const ComputerUseStatus &) { ++progress; },
                                         QStringLiteral("x"), false, o);
        };
        auto running = task();
        // Waiting this way keeps the event loop turning, which the coroutine needs to move on. Two
        // reports must arrive before pids.log is read.
        QTRY_VERIFY(progress >= 2);
        QFile pids(dir.filePath(QStringLiteral("pids.log")));
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const QStringList ids = QString::fromUtf8(pids.readAll()).trimmed().split(QLatin1Char(' '));
        // One id for the engine and one for its child. The service counts a single running
        // process, since the child is not its own.
        QCOMPARE(ids.size(), 2);
        QCOMPARE(hybrid.runningProcesses(), 1);
        hybrid.cancel();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->status, QStringLiteral("stopped"));
        QCOMPARE(*result->error, QStringLiteral("사용자 취소"));
        // A cancelled run returns no logs, although the engine had already sent "up".
        QVERIFY(result->logs.isEmpty());
        // The status can arrive before the processes are gone, so each id is polled until alive
        // says it has ended.
        for (const QString &id : ids)
            QTRY_VERIFY2(!alive(id.toLongLong()), qPrintable(id));
    }

    // Points the data folder at an empty temporary one, so the signal must create the folders in
    // between before it writes the file. The path is worked out after the variable is set and has
    // to follow it.
    void stopFileWrite()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QCOMPARE(ZarvoHybridCuaService::stopFilePath(), data.path() + QStringLiteral("/Zarvo/2fa/macro_rec.stoprec"));
        QCoro::waitFor(ZarvoHybridCuaService::signalStopRecording());
        QFile f(ZarvoHybridCuaService::stopFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("stop"));
        qunsetenv("XDG_DATA_HOME");
    }
};

// Provides a main with a QCoreApplication, whose event loop the processes and coroutines need, but
// no GUI. The moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLocalEngines)
#include "test_local_engines.moc"
