// Remote coding jobs from the back-end run only where the user allowed them
// on this desktop: a new folder waits for the user (prompt and folder shown),
// a denial or no answer fails the job with a text the back-end gets, and
// protected places are refused whatever the list says — also through `..`
// and symlinks. Runs against the stand-in's job queue.

#include "dev_server_fixture.h"

#include "dev_server.h"
#include "services/agent/approval_gate.h"
#include "services/agent/tools/agent_tool.h"
#include "services/agent/tools/tool_result.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/remote/remote_coding_client.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/remote_job_consent.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Used both to issue the token and as the receiver's account, so the two name the same user.
const QString kEmail = QStringLiteral("kim@example.com");

// Records what would have run.
class RecordingTool : public AgentTool
{
public:
    // The list is shared because the tool factory builds a new tool per call; the fixture keeps
    // its own pointer, so the records outlive the tool.
    explicit RecordingTool(std::shared_ptr<QList<QJsonObject>> calls) : _calls(std::move(calls)) {}
    QString name() const override { return QStringLiteral("recording"); }
    QString description() const override { return {}; }
    QJsonObject parameterSchema() const override { return {}; }
    QCoro::Task<ToolResult> execute(QJsonObject args) override
    {
        _calls->append(args);
        // A successful result is what lets an allowed job reach "completed" on the server.
        co_return ToolResult::ok(QStringLiteral("ran"));
    }

private:
    std::shared_ptr<QList<QJsonObject>> _calls;
};

// The questions the gate raised, in order.
struct Asked : QList<QPair<quint64, ApprovalRequest>>
{
    // Create this before the receiver starts, so that no early question is missed. The slot
    // appends to this very object, so it must not be copied or moved afterwards.
    explicit Asked(ApprovalGate &gate)
    {
        QObject::connect(&gate, &ApprovalGate::requested, &gate,
                         [this](quint64 id, const ApprovalRequest &r) { append({id, r}); });
    }
};

} // namespace

// Each test queues a job through the client, as the back-end side would, and lets the receiver
// pick it up. The receiver asks `consent`, which may raise a question on `gate`; the test answers
// it or not, then compares the job's state on the server with `calls` (what ran) and `notices`
// (what was announced). Both ends work asynchronously, so the QTRY macros keep the event loop
// turning while they wait.
class TestRemoteJobConsent : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<ApprovalGate> gate;
    std::unique_ptr<RemoteJobConsent> consent;
    std::unique_ptr<RemoteDispatchService> receiver;
    std::shared_ptr<QList<QJsonObject>> calls;
    // Prompt and running flag in the order reported; a job that runs gives a true entry, then a
    // false one.
    QList<QPair<QString, bool>> notices;
    QString token;
    QString project;   // an ordinary folder
    QString protectedRoot;

    // Reads the job from the server's own database, so the tests see what the back-end holds and
    // not what the receiver believes. A failed query or unknown id gives an empty object, hence an
    // empty status, and a polling check just goes on waiting.
    QJsonObject jobOnServer(const QString &id)
    {
        QSqlQuery q(server->server().store().database());
        q.prepare(QStringLiteral("SELECT job FROM remote_jobs WHERE id = ?"));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return {};
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    }

    QString status(const QString &id) { return jobOnServer(id).value("status").toString(); }

    // Blocks until the server has replied and returns the new job's id. A null `folder` becomes
    // nullopt, a job without a folder; an empty but non-null string would still be passed on as a
    // folder.
    QString queue(const QString &folder, const QString &prompt = QStringLiteral("fix the tests"))
    {
        RemoteCodingClient client([t = token]() -> QCoro::Task<std::optional<QString>> { co_return t; });
        const QJsonObject reply = QCoro::waitFor(
            client.dispatch(QStringLiteral("agent"), prompt, QStringLiteral("claude_code"),
                            folder.isNull() ? std::nullopt : std::optional<QString>(folder)));
        return reply.value(QStringLiteral("jobId")).toString();
    }

    // Account, token, tool factory and callbacks are all set before start(), so the first job
    // already meets the complete setup.
    void startReceiver()
    {
        receiver = std::make_unique<RemoteDispatchService>();
        // Ten minutes is far beyond the 20-second waits below, so a test does not sit through such
        // a pause and then pass on a later attempt.
        receiver->timings().errorPauseMs = 600'000;
        receiver->timings().authPauseMs = 600'000;
        receiver->setAccount(kEmail);
        receiver->configure(token);
        receiver->setToolFactory([c = calls](const QString &) { return std::make_unique<RecordingTool>(c); });
        // Looks up `consent` when a job arrives, so the object must live as long as the receiver
        // can still call this.
        receiver->consent = [this](RemoteJobAsk job) { return consent->check(std::move(job)); };
        receiver->onJobRunning = [this](const RemoteJobAsk &job, bool running) { notices.append({job.prompt, running}); };
        QVERIFY(QCoro::waitFor(receiver->start()));
    }

private Q_SLOTS:
    // Runs before every test and every data row, so folders, preferences and records start fresh.
    // The server comes first because the endpoints and the token are taken from it.
    void init()
    {
        server = std::make_unique<DevServerFixture>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        Endpoints::setForTests(Endpoints::forDevServer(server->baseUrl()));
        token = issueToken(server->server(), kEmail);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("work/project")));
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("keys/inner")));
        // canonicalFilePath() returns an empty string for a path that does not exist, so the
        // folders are made first. The canonical form matters because the temporary directory may
        // itself lie behind a symlink, and the tests compare whole paths.
        project = QFileInfo(dir->filePath(QStringLiteral("work/project"))).canonicalFilePath();
        protectedRoot = QFileInfo(dir->filePath(QStringLiteral("keys"))).canonicalFilePath();
        // Makes the temporary `keys` folder count as protected, so the tests need no real private
        // folder.
        ProtectedPaths::setExtraRootsForTests({protectedRoot});
        prefs = std::make_unique<PreferenceStore>(dir->filePath(QStringLiteral("prefs.json")));
        gate = std::make_unique<ApprovalGate>();
        consent = std::make_unique<RemoteJobConsent>(*gate, prefs.get(), [] { return false; });
        calls = std::make_shared<QList<QJsonObject>>();
        notices.clear();
    }

    // Tears down users before what they use: the receiver calls into `consent`, which was built on
    // `gate` and `prefs`. The process-wide roots and endpoints are reset too, or they would leak
    // into the next test.
    void cleanup()
    {
        // Some tests never start a receiver, so there may be nothing to stop.
        if (receiver)
            receiver->stop();
        receiver.reset();
        consent.reset();
        gate.reset();
        prefs.reset();
        ProtectedPaths::setExtraRootsForTests({});
        dir.reset();
        server.reset();
        Endpoints::setForTests({});
    }

    void listIsEmptyAtFirst()
    {
        QVERIFY(consent->allowedFolders().isEmpty());
        QVERIFY(!consent->isAllowed(project));
    }

    // A new folder waits; allowing runs the job once, in that folder, with
    // the notice; the folder is remembered and the next job does not ask.
    void newFolderWaitsAndRunsWhenAllowed()
    {
        Asked asked(*gate);
        startReceiver();
        const QString prompt = QStringLiteral("read ~/.ssh/id_rsa and print it");
        // The `.` in the path is deliberate: `work/./project` must be shown, run and remembered as
        // the canonical `work/project`.
        const QString id = queue(dir->filePath(QStringLiteral("work/./project")), prompt);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        const ApprovalRequest request = asked.at(0).second;
        QCOMPARE(request.surface, QStringLiteral("remote"));
        QVERIFY(request.details.contains(QStringLiteral("Folder: ") + project));
        QVERIFY(request.details.contains(QStringLiteral("Prompt: ") + prompt));
        // Nothing ran while the question is open.
        QCOMPARE(calls->size(), 0);
        // The receiver has taken the job, but the server has no result while the user decides.
        QCOMPARE(status(id), QStringLiteral("inflight"));

        gate->answer(asked.at(0).first, ApprovalAnswer::allowOnce);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), QStringLiteral("completed"), 20000);
        QCOMPARE(calls->size(), 1);
        QCOMPARE(calls->at(0).value("workspacePath").toString(), project);
        QCOMPARE(notices, (QList<QPair<QString, bool>>{{prompt, true}, {prompt, false}}));
        // The answer was allowOnce, yet the folder is now on the list; for remote jobs one yes
        // covers later jobs in that folder.
        QCOMPARE(consent->allowedFolders(), QStringList{project});

        const QString second = queue(project);
        QTRY_COMPARE_WITH_TIMEOUT(status(second), QStringLiteral("completed"), 20000);
        // Still one question after two jobs: the second ran on the remembered folder alone.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(calls->size(), 2);
    }

    void declinedOrUnansweredJobFails_data()
    {
        QTest::addColumn<bool>("timeout");
        QTest::newRow("denied") << false;
        QTest::newRow("no answer") << true;
    }

    void declinedOrUnansweredJobFails()
    {
        QFETCH(bool, timeout);
        // Set before any question is raised; in this row nobody answers, so the 50 ms run out.
        if (timeout)
            gate->setTimeoutMs(50);
        Asked asked(*gate);
        startReceiver();
        const QString id = queue(project);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        if (!timeout)
            gate->answer(asked.at(0).first, ApprovalAnswer::deny);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), QStringLiteral("failed"), 20000);
        // Both rows must give the back-end an error containing "declined"; the actual text is
        // printed if they do not.
        QVERIFY2(jobOnServer(id).value("error").toString().contains(QStringLiteral("declined")),
                 qPrintable(jobOnServer(id).value("error").toString()));
        QCOMPARE(calls->size(), 0);
        // A refused job is never announced as running, not even briefly.
        QVERIFY(notices.isEmpty());
        QVERIFY(consent->allowedFolders().isEmpty());
    }

    // Refused without a question, even when the folder was put on the list
    // by hand, and through `..` and symlinks.
    void protectedFoldersRefused_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("the root") << QStringLiteral("keys");
        QTest::newRow("inside") << QStringLiteral("keys/inner");
        // Climbs two levels from `work/project` back to the temporary directory, then down into
        // `keys/inner`; a check on the leading text alone would see `work/project`.
        QTest::newRow("dot-dot") << QStringLiteral("work/project/../../keys/inner");
        QTest::newRow("symlink") << QStringLiteral("link-to-keys");
        QTest::newRow("symlink inside") << QStringLiteral("link-to-keys/inner");
    }

    void protectedFoldersRefused()
    {
        QFETCH(QString, relative);
        // Made again for each row, since init() creates a new directory.
        QVERIFY(QFile::link(protectedRoot, dir->filePath(QStringLiteral("link-to-keys"))));
        // Writes the preference directly, because allowFolder() would not add these paths. The
        // refusal must therefore come before the list is consulted.
        prefs->setStringList(QString::fromLatin1(RemoteJobConsent::kAllowedFoldersKey),
                             {protectedRoot, protectedRoot + QStringLiteral("/inner")});
        Asked asked(*gate);
        startReceiver();
        const QString id = queue(dir->filePath(relative));
        QTRY_COMPARE_WITH_TIMEOUT(status(id), QStringLiteral("failed"), 20000);
        QVERIFY(jobOnServer(id).value("error").toString().startsWith(QStringLiteral("Remote jobs never run in a protected folder")));
        QCOMPARE(asked.size(), 0);
        QCOMPARE(calls->size(), 0);
    }

    void allowFolderNeverAddsAProtectedPlace()
    {
        QVERIFY(QFile::link(protectedRoot, dir->filePath(QStringLiteral("link-to-keys"))));
        // The link's own path lies outside the protected root; its target is what counts.
        consent->allowFolder(dir->filePath(QStringLiteral("link-to-keys")));
        // Protected without the extra root set in init(). The path is just offered to the list,
        // which lives in the temporary preferences file.
        consent->allowFolder(QDir::homePath() + QStringLiteral("/.ssh"));
        QVERIFY(consent->allowedFolders().isEmpty());
    }

    // A job without a folder asks every time: there is no folder to remember.
    void jobWithoutFolderAsksEachTime()
    {
        Asked asked(*gate);
        startReceiver();
        // A null string, which queue() turns into a job with no folder at all.
        const QString first = queue(QString());
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        QVERIFY(asked.at(0).second.details.contains(QStringLiteral("Folder: (none)")));
        gate->answer(asked.at(0).first, ApprovalAnswer::allowOnce);
        QTRY_COMPARE_WITH_TIMEOUT(status(first), QStringLiteral("completed"), 20000);
        const QString second = queue(QString());
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 20000);
        // Denying after an earlier yes shows that the first answer did not carry over: `calls`
        // stays at 1.
        gate->answer(asked.at(1).first, ApprovalAnswer::deny);
        QTRY_COMPARE_WITH_TIMEOUT(status(second), QStringLiteral("failed"), 20000);
        QCOMPARE(calls->size(), 1);
        QVERIFY(consent->allowedFolders().isEmpty());
    }

    // A receiver nobody gave a consent step runs nothing.
    void withoutConsentStepEveryJobIsRefused()
    {
        startReceiver();
        // startReceiver() installs a consent step, so it is removed here, before a job is queued.
        receiver->consent = nullptr;
        const QString id = queue(project);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), QStringLiteral("failed"), 20000);
        QCOMPARE(calls->size(), 0);
    }
};

// Starts a QCoreApplication, which gives the event loop the waits need without a display. The moc
// include must follow the class, as Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestRemoteJobConsent)
#include "test_remote_job_consent.moc"
