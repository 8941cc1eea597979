// A recorded three-step form macro (type a name, type a search word, press
// the button) played back, against the model-driven run of the same form on
// the stand-in (open the page, the same three actions, done), both in the
// browser engine installed beside the program with Debian's Chromium
// (headless) on a loopback site. The replay takes the steps the app's replay
// takes: the user's Chrome restarted with a debugging port, the engine's run,
// Chrome restarted without the port when one was had.
//
// The user's Chrome is a stand-in of this program's own, never the machine's
// Chromium: ending "Chrome" ends every process of that program, and on a
// shared machine that would end other programs' browsers. Two stand-ins:
// none installed, and one that exits at start as Chromium does here (run as
// root with its sandbox on) — the case that held each replay 15 s.
//
// Wall time of one whole run; run with --benchmark_min_time or the default
// three iterations each.
#include "ai_replies.h"
#include "ai_routes.h"
#include "bench_support.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "test_paths.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/ai/zarvo_api_client.h"
#include "services/browser/chrome_session.h"
#include "services/browser/local_engine_client.h"
#include "services/browser/zarvo_hybrid_cua_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

namespace {

// Times three ways of filling in one small web form, all against a Setup that is built once and
// holds a temporary folder, a Python web server for the form and a local backend. Two benchmarks
// go through replayWithChrome, which hands a fixed recipe to the engine; the third queues
// ready-made model replies on the backend, and the engine is driven by those. Setup records the
// first failure in its error text, so a benchmark reads that text before it uses anything else in
// Setup. A run that does not end as "finished" with the expected number of steps is reported as an
// error, not as a time.
const QString kTag = QStringLiteral("browser-agent.step");

// Wraps one function call in the nesting of a model reply: candidates, content, parts,
// functionCall, with one candidate holding one part.
QJsonObject call(const QString &name, const QJsonObject &args)
{
    QJsonObject part{{QStringLiteral("functionCall"), QJsonObject{{QStringLiteral("name"), name},
                                                                   {QStringLiteral("args"), args}}}};
    QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    return QJsonObject{{QStringLiteral("candidates"), QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}};
}

bool write(const QString &path, const QByteArray &text, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    // Closed before the permissions change: the text must be on disk, and Linux refuses to execute
    // a file that is still open for writing.
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Members are destroyed in reverse order, so the folder, declared first, goes last, after the
// processes and servers that use it.
struct Setup
{
    QTemporaryDir dir;
    QProcess site;
    QString base;
    std::unique_ptr<DevServerFixture> backend;
    QString token;
    QString error;

    Setup()
    {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return;
        }
        // The paths and environment are set before any service is used, so that what the run
        // stores lands in the temporary folder and goes away with it.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("ZARVO_BROWSER_HEADLESS", "1");
        LocalEngineSetup::scriptDir = TestPaths::fakes() + QStringLiteral("/../../scripts");
        PythonRuntimeBootstrap::setRuntimeDirForTests(dir.filePath(QStringLiteral("pyruntime")));
        ChromeSession::profileDir = dir.filePath(QStringLiteral("users-chrome"));
        QDir().mkpath(ChromeSession::profileDir);
        write(dir.filePath(QStringLiteral("chrome-exits")), "#!/bin/sh\nexit 1\n", true);

        const QString root = dir.filePath(QStringLiteral("site"));
        QDir().mkpath(root);
        // The two inputs and the button stand in the order the model run addresses them: index 0,
        // 1 and 2. The form uses GET so that the typed words reach done.html in its query string.
        write(root + QStringLiteral("/form.html"), R"(<html><head><meta charset="utf-8"><title>신청서</title></head>
<body><form action="/done.html" method="get"><input name="name" placeholder="이름">
<input name="q" placeholder="검색어"><button id="go">보내기</button></form></body></html>)");
        // The page builds its text from the query: a search word of 배 shows as "접수: 배".
        write(root + QStringLiteral("/done.html"), R"(<html><head><meta charset="utf-8"><title>접수</title></head>
<body><p id="r"></p><script>
document.getElementById('r').innerText = '접수: ' + new URLSearchParams(location.search).get('q');
</script></body></html>)");
        // Port 0 lets the system pick a free port, which is then known only from the server's
        // banner; -u keeps Python from holding that banner back in its buffer.
        site.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), root});
        QByteArray banner;
        const QRegularExpression port(QStringLiteral("port (\\d+)"));
        // Waits at most 300 times 100 ms, 30 s in all. The output is gathered because the banner
        // may arrive in pieces; "port 43210" in it gives 43210.
        for (int i = 0; i < 300 && !port.match(QString::fromUtf8(banner)).hasMatch(); ++i) {
            site.waitForReadyRead(100);
            banner += site.readAllStandardOutput();
        }
        const QRegularExpressionMatch m = port.match(QString::fromUtf8(banner));
        if (!m.hasMatch()) {
            error = QStringLiteral("the site did not start");
            return;
        }
        base = QStringLiteral("http://127.0.0.1:") + m.captured(1);
        // Stays null when an earlier step failed, so ai() may be called only while the error text
        // is empty.
        backend = std::make_unique<DevServerFixture>();
        if (!backend->isRunning()) {
            error = backend->errorString();
            return;
        }
        ZarvoApiClient::instance().setBaseUrl(backend->baseUrl());
        token = issueToken(backend->server(), QStringLiteral("bench@test.dev"));
    }
    ~Setup()
    {
        // The web server is ended and waited for here, before the folder it serves is removed.
        site.kill();
        site.waitForFinished();
        LocalEngineSetup::scriptDir.clear();
    }
    QString form() const { return base + QStringLiteral("/form.html"); }
    AiStandIn &ai() { return aiStandIn(backend->server()); }
};

Setup &setup()
{
    // Built on the first call, which comes from a benchmark and so after main has made the
    // application object. A failed setup is kept too: each later benchmark skips with the same
    // error.
    static Setup s;
    return s;
}

// Runs an event loop until the coroutine ends, which lets the plain benchmark loop wait for an
// asynchronous run.
ComputerUseStatus finish(QCoro::Task<ComputerUseStatus> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// The field picks the input on the page, the param names the entry in the run's params: "q" gives
// the selector input[name=q] and the value 배.
QJsonObject typeStep(const char *field, const char *param, const char *label)
{
    return {{QStringLiteral("action"), QStringLiteral("type")},
            {QStringLiteral("selector"), QStringLiteral("input[name=%1]").arg(QLatin1String(field))},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("param"), QString::fromLatin1(param)}};
}

// The replay as the app runs it, with the user's Chrome at `chrome` (none: not installed).
void replayWithChrome(benchmark::State &state, const QString &chrome)
{
    // Called before the timed loop, so starting the servers is not part of the figure.
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    // The list is static and outlives a benchmark, so each one sets it anew.
    ChromeSession::chromePaths = chrome.isEmpty() ? QStringList() : QStringList{s.dir.filePath(chrome)};
    HybridRunOptions options;
    options.mode = QStringLiteral("replay");
    options.recipe = QJsonObject{
        {QStringLiteral("title"), QStringLiteral("신청서")},
        {QStringLiteral("start_url"), s.form()},
        {QStringLiteral("steps"),
         QJsonArray{typeStep("name", "name", "이름"), typeStep("q", "q", "검색어"),
                    QJsonObject{{QStringLiteral("action"), QStringLiteral("click")},
                                {QStringLiteral("selector"), QStringLiteral("#go")},
                                {QStringLiteral("label"), QStringLiteral("보내기")}}}}};
    options.params = QMap<QString, QString>{{QStringLiteral("name"), QStringLiteral("김")},
                                            {QStringLiteral("q"), QStringLiteral("배")}};
    // The share of the user's Chrome (both restarts), as a counter.
    qint64 chromeNs = 0;
    for (auto _ : state) {
        ChromeSession chromeSession;
        ZarvoHybridCuaService engine;
        // A fresh copy per run: the debugging port is written into it, and one from an earlier run
        // must not carry over.
        HybridRunOptions o = options;
        QElapsedTimer chromeTime;
        chromeTime.start();
        if (chromeSession._findChromeExe())
            o.chromeDebugPort = QCoro::waitFor(chromeSession.restartWithDebugPort());
        chromeNs += chromeTime.nsecsElapsed();
        const ComputerUseStatus st = finish(engine.run(s.token, {}, QStringLiteral("레시피 재생: 신청서"), true, o));
        // Restarted so that the engine's run is left out of the Chrome share.
        chromeTime.restart();
        if (o.chromeDebugPort)
            QCoro::waitFor(chromeSession.restartWithoutPort());
        chromeNs += chromeTime.nsecsElapsed();
        // Opening the start page is not counted as a step here: two typed fields and one click
        // make 3.
        if (st.status != QLatin1String("finished") || st.steps.size() != 3) {
            state.SkipWithError(qPrintable(QStringLiteral("replay: ") + st.status + QLatin1Char(' ')
                                           + st.error.value_or(QString())));
            return;
        }
    }
    // Nanoseconds to milliseconds per run: 9e9 ns over 3 runs gives 3000.
    state.counters["chrome_ms"] = double(chromeNs) / 1e6 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 3);
}

void BM_Replay3StepForm_NoUserChrome(benchmark::State &state)
{
    replayWithChrome(state, QString());
}
// Real time, because much of the work happens in other processes, whose CPU time this one would
// not show.
BENCHMARK(BM_Replay3StepForm_NoUserChrome)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Replay3StepForm_UserChromeExitsAtStart(benchmark::State &state)
{
    replayWithChrome(state, QStringLiteral("chrome-exits"));
}
BENCHMARK(BM_Replay3StepForm_UserChromeExitsAtStart)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelDriven3StepForm(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    ChromeSession::chromePaths = {};
    const auto goal = [](const char *text) { return QString::fromUtf8(text); };
    for (auto _ : state) {
        // Drops replies that an earlier run left unused; the engine would otherwise get them ahead
        // of this run's.
        s.ai().script().clear();
        s.ai().script().push(kTag, call(QStringLiteral("navigate"), {{QStringLiteral("url"), s.form()},
                                                                     {QStringLiteral("next_goal"), goal("신청서 열기")}}));
        s.ai().script().push(kTag, call(QStringLiteral("type_text"), {{QStringLiteral("index"), 0},
                                                                      {QStringLiteral("text"), goal("김")},
                                                                      {QStringLiteral("next_goal"), goal("이름")}}));
        s.ai().script().push(kTag, call(QStringLiteral("type_text"), {{QStringLiteral("index"), 1},
                                                                      {QStringLiteral("text"), goal("배")},
                                                                      {QStringLiteral("next_goal"), goal("검색어")}}));
        s.ai().script().push(kTag, call(QStringLiteral("click"), {{QStringLiteral("index"), 2},
                                                                  {QStringLiteral("next_goal"), goal("보내기")}}));
        s.ai().script().push(kTag, call(QStringLiteral("done"), {{QStringLiteral("output"), goal("접수했습니다")}}));
        ZarvoHybridCuaService engine;
        const ComputerUseStatus st = finish(engine.run(s.token, {}, goal("신청서에 김, 배를 넣어 보내기"), false, {}));
        // Four steps, since opening the page is an action of its own here; the closing "done" is
        // not counted.
        if (st.status != QLatin1String("finished") || st.steps.size() != 4) {
            state.SkipWithError(qPrintable(QStringLiteral("model run: ") + st.status + QLatin1Char(' ')
                                           + st.error.value_or(QString())));
            return;
        }
    }
    // Counts the three form actions, not the four steps, so that the item rate compares with the
    // replay's.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ModelDriven3StepForm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
