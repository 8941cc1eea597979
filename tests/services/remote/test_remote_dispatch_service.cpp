// The desktop receiver of remote coding jobs against the stand-in's queue:
// what reaches the dispatch tools, what is reported, how the loop is paced,
// and that a result survives a sign-out until its account is back.

#include "dev_server_fixture.h"
#include "test_paths.h"
#include "task_outcome.h"

#include "dev_server.h"
#include "services/agent/tools/agent_tool.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/remote/remote_coding_client.h"
#include "services/remote/remote_dispatch_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace {

const QString kEmail = QStringLiteral("kim@example.com");

// One call of onStatus, with the fields in the order of its arguments, so that the list of them
// shows what was reported and when.
struct Status
{
    QString icon, title, detail;
};

// A dispatch tool that records its arguments and ends when the test says so.
class HeldTool : public AgentTool
{
public:
    // Shared between test and tool. The receiver owns the tool it gets from the factory and may
    // drop it at any time, while the test still needs the recorded calls and the release switch.
    struct Control
    {
        // One entry per execute, so its size is the number of jobs that reached a tool.
        QList<QJsonObject> calls;
        // True lets a call end at once. A test that needs a job in progress sets it to false
        // before the job is queued.
        bool release = true;
        QString output = QStringLiteral("done");
        QString thrown; // when set, the tool throws this instead of answering
    };
    explicit HeldTool(std::shared_ptr<Control> c) : _c(std::move(c)) {}
    QString name() const override { return QStringLiteral("held"); }
    QString description() const override { return {}; }
    QJsonObject parameterSchema() const override { return {}; }
    // The arguments come by value because the coroutine outlives the call that started it; a
    // reference could dangle after the first wait.
    QCoro::Task<ToolResult> execute(QJsonObject args) override
    {
        // Taken into the coroutine's own frame. The frame does not keep the tool alive, so reading
        // _c after a wait would fail if the tool were gone by then.
        auto c = _c;
        c->calls.append(args);
        // Each short sleep hands control back to the event loop, which is what lets the test
        // change release meanwhile. Output and thrown are read only after the wait.
        while (!c->release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (!c->thrown.isEmpty())
            throw std::runtime_error(c->thrown.toStdString());
        co_return ToolResult::ok(c->output);
    }

private:
    std::shared_ptr<Control> _c;
};

} // namespace

class TestRemoteDispatchService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> server;
    // Issued by the current server in init. Both sides use it, the sender in queue and the
    // receiver, so they belong to the same account.
    QString token;

    QJsonObject jobOnServer(const QString &id)
    {
        QSqlQuery q(server->server().store().database());
        q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return {};
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    }

    // Plays the phone: sends a job through a client of its own and returns the job's id. The mode
    // defaults to "agent", and the folder is passed on only if the key is there, so "no folder"
    // and "empty folder" remain different input.
    QString queue(const QJsonObject &body)
    {
        RemoteCodingClient client([t = token]() -> QCoro::Task<std::optional<QString>> { co_return t; });
        const QJsonObject reply = QCoro::waitFor(client.dispatch(body.value(QStringLiteral("mode")).toString(QStringLiteral("agent")),
                                                                 body.value(QStringLiteral("prompt")).toString(),
                                                                 body.value(QStringLiteral("target")).toString(),
                                                                 body.contains(QStringLiteral("workspacePath"))
                                                                     ? std::optional<QString>(body.value(QStringLiteral("workspacePath")).toString())
                                                                     : std::nullopt));
        return reply.value(QStringLiteral("jobId")).toString();
    }

    // Builds a receiver that is signed in but not started, so a test can still swap tools, token
    // or callbacks before start. The optional list is held by pointer and must outlive the
    // receiver; the tests declare it first, and locals are destroyed in reverse order.
    std::unique_ptr<RemoteDispatchService> receiver(QList<Status> *statuses = nullptr)
    {
        auto r = std::make_unique<RemoteDispatchService>();
        r->timings().errorPauseMs = 600'000; // a pause where none belongs hangs the test
        r->timings().authPauseMs = 600'000;
        r->setAccount(kEmail);
        r->configure(token);
        // The folder consent has its own tests; here every job may run.
        r->consent = [](RemoteJobAsk) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        if (statuses)
            r->onStatus = [statuses](const QString &i, const QString &t, const QString &d) { statuses->append({i, t, d}); };
        return r;
    }

private Q_SLOTS:
    // Runs once, before any test. The folder of fakes goes to the front of PATH so that it wins
    // over a "claude" installed on the machine.
    void initTestCase()
    {
        // The fake "claude" prints its arguments and folder.
        qputenv("PATH", TestPaths::fakes().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void init()
    {
        server = std::make_unique<DevServerFixture>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Endpoints::setForTests(Endpoints::forDevServer(server->baseUrl()));
        token = issueToken(server->server(), kEmail);
    }

    // A receiver is a local of its test and is already destroyed when this runs, so it goes before
    // the server it polls.
    void cleanup()
    {
        server.reset();
        Endpoints::setForTests({});
    }

    void claudeWithoutFolderFails()
    {
        // Queued before start, so the job is already waiting when the receiver first polls. No
        // tool factory is set here, so this goes through the real dispatch tool.
        const QString id = queue({{"target", "claude_code"}, {"prompt", "p"}});
        auto r = receiver();
        // start comes back once the receiver is running, not once the job is done. The outcome
        // therefore has to be waited for on the server.
        QVERIFY(QCoro::waitFor(r->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("failed"), 20000);
        QCOMPARE(jobOnServer(id).value("error").toString(),
                 QString::fromUtf8("workspacePath 인자가 필요합니다 (claude는 프로젝트 루트에서 실행됩니다)."));
    }

    void claudeRunsInCanonicalFolderWithPromptAsOneArgument()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("real/project")));
        const QString link = dir.filePath(QStringLiteral("link"));
        // "link" points to "real", so the path sent below, link/project/../project, has to come
        // out as real/project: the link is followed and the ".." resolved.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), link));
        // Quotes, pipes, a command substitution and backticks would all be acted on if the prompt
        // went through a shell. The fake prints the arguments it got, so splitting or expansion
        // would show.
        const QString prompt = QStringLiteral("say \"hi\" & exit | 50% $(rm -rf ~) `id` 'q'");
        const QString id = queue({{"target", "claude_code"}, {"prompt", prompt},
                                  {"workspacePath", QString(link + QStringLiteral("/project/../project"))}});
        auto r = receiver();
        QVERIFY(QCoro::waitFor(r->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("completed"), 20000);
        const QString output = jobOnServer(id).value("output").toString();
        // The tool's output may put text of its own before the JSON, so reading starts at the
        // first brace.
        const qsizetype start = output.indexOf(QLatin1Char('{'));
        QVERIFY2(start >= 0, qPrintable(output));
        const QJsonObject printed = QJsonDocument::fromJson(output.mid(start).toUtf8()).object();
        // The expected path is made canonical too, because the temporary folder itself can lie
        // behind a link on some systems.
        QCOMPARE(printed.value("cwd").toString(), QFileInfo(dir.filePath(QStringLiteral("real/project"))).canonicalFilePath());
        // Exactly two arguments: the flag and the prompt, character for character.
        QCOMPARE(printed.value("argv").toArray(), QJsonArray({QStringLiteral("--print"), prompt}));
    }

    void missingFolderFailsWithTheToolsText()
    {
        const QString id = queue({{"target", "claude_code"}, {"prompt", "p"}, {"workspacePath", "/no/such/folder"}});
        auto r = receiver();
        QVERIFY(QCoro::waitFor(r->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("failed"), 20000);
        // The path from the job has to appear in the error, so the sender can see which folder was
        // wrong.
        QVERIFY(jobOnServer(id).value("error").toString().contains(QStringLiteral("/no/such/folder")));
    }

    // A tool that breaks is reported as a failed job, in the language of
    // the user who reads the report on the phone.
    void aToolThatThrowsFailsTheJobInTheUsersLanguage_data()
    {
        // Only the words around the error change with the language. The text of the exception,
        // "broken pipe", is passed on as it is.
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("error");
        QTest::newRow("ko") << true << QString::fromUtf8("도구 실행 예외: broken pipe");
        QTest::newRow("en") << false << QStringLiteral("Tool error: broken pipe");
    }

    void aToolThatThrowsFailsTheJobInTheUsersLanguage()
    {
        QFETCH(bool, korean);
        QFETCH(QString, error);
        auto control = std::make_shared<HeldTool::Control>();
        control->thrown = QStringLiteral("broken pipe");
        auto r = receiver();
        // The language is a function and not a fixed value, so the receiver can ask for it when it
        // needs it.
        r->korean = [korean] { return korean; };
        // With a factory set, the tool no longer depends on the target: whatever the job names, it
        // gets the held tool.
        r->setToolFactory([control](const QString &) { return std::make_unique<HeldTool>(control); });
        const QString id = queue({{"target", "vscode"}, {"prompt", "x"}});
        QVERIFY(QCoro::waitFor(r->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("failed"), 20000);
        QCOMPARE(jobOnServer(id).value("error").toString(), error);
    }

    void cursorDefaultsAndNoContentPollsAgainAtOnce()
    {
        auto control = std::make_shared<HeldTool::Control>();
        QStringList targets;
        auto r = receiver();
        // Called with the job's target, so the list shows which tool was asked for and how often.
        r->setToolFactory([control, &targets](const QString &target) {
            targets << target;
            return std::make_unique<HeldTool>(control);
        });
        // Two empty answers first: with the pauses at ten minutes, the job
        // below is only reached when an empty answer is followed at once.
        server->injectFault(QStringLiteral("/api/remote/jobs/pending"), 2, 204);
        // Started before the job exists, so the loop meets the empty answers first.
        QVERIFY(QCoro::waitFor(r->start()));
        const QString id = queue({{"target", "vscode"}, {"prompt", "x"}});
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("completed"), 20000);
        QCOMPARE(targets, QStringList{QStringLiteral("vscode")});
        QCOMPARE(control->calls.size(), 1);
        QCOMPARE(control->calls[0].value("mode").toString(), QStringLiteral("agent"));
        QCOMPARE(control->calls[0].value("submit").toBool(false), true);
        // No folder was sent, so the tool must not even see the key; an empty value could be taken
        // for a path.
        QVERIFY(!control->calls[0].contains("workspacePath"));
    }

    void refusedTokenWithoutRefreshPausesWithLockStatus()
    {
        QList<Status> statuses;
        auto r = receiver(&statuses);
        // Overrides the ten minutes set by receiver, as this test needs the pause to pass several
        // times.
        r->timings().authPauseMs = 20;
        r->configure(QStringLiteral("not-a-token"));
        r->korean = [] { return true; };
        int refreshes = 0;
        r->onTokenRefresh = [&refreshes]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            // An absent token means that the refresh failed, which is what leads to the pause.
            co_return std::nullopt;
        };
        QVERIFY(QCoro::waitFor(r->start()));
        // Three reports are the start, the first refused poll and the second one. The third can
        // only come after a pause has ended, so the loop has to go on by itself.
        QTRY_VERIFY_WITH_TIMEOUT(statuses.size() >= 3, 20000);
        QCOMPARE(statuses[0].icon, QString::fromUtf8("🛰️"));
        QCOMPARE(statuses[1].icon, QString::fromUtf8("🔒"));
        QCOMPARE(statuses[1].title, QString::fromUtf8("인증 만료"));
        // The wording is fixed and does not follow authPauseMs, which is 20 ms here.
        QCOMPARE(statuses[1].detail, QString::fromUtf8("Google 토큰 갱신 실패 — 30초 후 재시도"));
        // A refresh is tried again in each round; one failure does not end the attempts.
        QVERIFY(refreshes >= 2);
        r->stop();
    }

    void refusedTokenWithFreshOnePollsAgainAtOnce()
    {
        auto control = std::make_shared<HeldTool::Control>();
        auto r = receiver();
        r->setToolFactory([control](const QString &) { return std::make_unique<HeldTool>(control); });
        r->configure(QStringLiteral("stale"));
        // The pause after a refusal is still ten minutes here, so the job can only finish in time
        // if a fresh token leads straight to the next poll.
        r->onTokenRefresh = [t = token]() -> QCoro::Task<std::optional<QString>> { co_return t; };
        const QString id = queue({{"target", "cursor"}, {"prompt", "x"}});
        QVERIFY(QCoro::waitFor(r->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("completed"), 20000);
        // The new token replaces the stale one in the receiver and is not used for a single
        // request only.
        QCOMPARE(r->token(), std::optional<QString>(token));
        r->stop();
    }

    // The preview keeps 60 characters. With 61 the last one is replaced by three dots, so the cut
    // text is 63 long and longer than what it shortens.
    void promptPreview_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("60 whole") << 60 << QString(60, QLatin1Char('a'));
        QTest::newRow("61 cut") << 61 << QString(60, QLatin1Char('a')) + QStringLiteral("...");
    }

    void promptPreview()
    {
        QFETCH(int, length);
        QFETCH(QString, expected);
        QList<Status> statuses;
        auto r = receiver(&statuses);
        auto control = std::make_shared<HeldTool::Control>();
        r->setToolFactory([control](const QString &) { return std::make_unique<HeldTool>(control); });
        queue({{"target", "cursor"}, {"prompt", QString(length, QLatin1Char('a'))}});
        QVERIFY(QCoro::waitFor(r->start()));
        // Once the tool has been called, the report of the job's arrival must already be in the
        // list, because it is made before the tool runs.
        QTRY_COMPARE_WITH_TIMEOUT(control->calls.size(), 1, 20000);
        // Entry 0 is the report of the start, entry 1 the job. value gives an empty Status if the
        // entry is not there, so the compare fails where at would abort.
        QCOMPARE(statuses.value(1).icon, QString::fromUtf8("📨"));
        QCOMPARE(statuses.value(1).detail, QString::fromUtf8("cursor ← ") + expected);
        r->stop();
    }

    void startTwiceAndRestartWhilePollingLeaveOneLoop()
    {
        auto control = std::make_shared<HeldTool::Control>();
        auto r = receiver();
        r->setToolFactory([control](const QString &) { return std::make_unique<HeldTool>(control); });
        QVERIFY(QCoro::waitFor(r->start()));
        // A second start also answers true, but must not add a loop; two of them would compete for
        // the same jobs.
        QVERIFY(QCoro::waitFor(r->start()));
        QCOMPARE(r->activeLoops(), 1);
        r->stop();
        // stop does not take back a poll that is already open. For a while the old loop can exist
        // beside the new one, which is why the count below is waited for and not read once.
        QVERIFY(QCoro::waitFor(r->start()));
        // The old loop's poll is still held; the job ends it.
        queue({{"target", "cursor"}, {"prompt", "one"}});
        QTRY_COMPARE_WITH_TIMEOUT(control->calls.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(r->activeLoops(), 1, 20000);
        queue({{"target", "cursor"}, {"prompt", "two"}});
        // The second job shows that the loop that remained is the live one and still polls.
        QTRY_COMPARE_WITH_TIMEOUT(control->calls.size(), 2, 20000);
        QCOMPARE(r->activeLoops(), 1);
        QVERIFY(r->isRunning());
        r->stop();
    }

    void stopWhileIdleReportsNothing()
    {
        QList<Status> statuses;
        auto r = receiver(&statuses);
        // Nothing was started, so there is nothing to report as stopped.
        r->stop();
        QVERIFY(statuses.isEmpty());
    }

    // Sign-out while a job runs: the job ends, its result is kept (also
    // across a restart), and the stand-in gets it once the account is back.
    void resultOfSignedOutJobIsDeliveredAfterSignIn()
    {
        QTemporaryDir dir;
        // Kept in a file and declared before the receivers, so it outlives both of them.
        PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
        auto control = std::make_shared<HeldTool::Control>();
        // Holds the job open so that the sign-out falls in the middle of it.
        control->release = false;
        control->output = QStringLiteral("result text");
        auto r = receiver();
        r->pendingReports().setStore(&store);
        // No fresh token is to be had, so the result cannot be delivered by way of a refresh.
        r->onTokenRefresh = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        r->setToolFactory([control](const QString &) { return std::make_unique<HeldTool>(control); });
        const QString id = queue({{"target", "cursor"}, {"prompt", "work"}});
        QVERIFY(QCoro::waitFor(r->start()));
        // Signing out before the tool has begun would test something else: no job would be in
        // progress.
        QTRY_COMPARE_WITH_TIMEOUT(control->calls.size(), 1, 20000);

        // Token and account go before the tool is released, so the result appears when nobody is
        // signed in.
        r->clearAuth();
        r->setAccount(std::nullopt);
        control->release = true;
        // Filed under the account the job was taken for. The current account is already empty, so
        // the receiver must have remembered the owner from the start of the job.
        QTRY_COMPARE_WITH_TIMEOUT(r->pendingReports().list(kEmail).size(), 1, 20000);
        // The loop ends without a call to stop: losing the sign-in is enough.
        QTRY_COMPARE_WITH_TIMEOUT(r->activeLoops(), 0, 20000);
        // Still in progress for the server, which proves that nothing was sent after the sign-out.
        QCOMPARE(jobOnServer(id).value("status").toString(), QStringLiteral("inflight"));

        // A restart: a new receiver over the same store.
        r.reset();
        // This receiver has no held tool and no job is queued for it, so the "completed" below can
        // only come from the kept report.
        auto again = receiver();
        again->pendingReports().setStore(&store);
        QVERIFY(QCoro::waitFor(again->start()));
        QTRY_COMPARE_WITH_TIMEOUT(jobOnServer(id).value("status").toString(), QStringLiteral("completed"), 20000);
        QCOMPARE(jobOnServer(id).value("output").toString(), QStringLiteral("result text"));
        // A delivered report is removed, or it would be sent again at each start. This is waited
        // for because the server can hold the result a moment before the receiver has read the
        // reply.
        QTRY_VERIFY(again->pendingReports().list(kEmail).isEmpty());
        again->stop();
    }
};

// The receiver needs an event loop for its timers and requests but no windows, so the GUI-less
// main is enough.
QTEST_GUILESS_MAIN(TestRemoteDispatchService)
#include "test_remote_dispatch_service.moc"
