#include "backend_fixture.h"
#include "task_outcome.h"

#include "browser_routes.h"
#include "models/credential_entry.h"
#include "providers/browser/browser_agent_controller.h"
#include "services/agent/approval_gate.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/clock.h"
#include "utils/redaction.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

QJsonObject step(int n, const QString &goal, const QString &shot = {}, const QString &memory = {})
{
    QJsonObject o{{QStringLiteral("number"), n}, {QStringLiteral("nextGoal"), goal},
                  {QStringLiteral("url"), QStringLiteral("https://example.com/p%1").arg(n)}};
    if (!shot.isEmpty())
        o.insert(QStringLiteral("screenshotUrl"), shot);
    if (!memory.isEmpty())
        o.insert(QStringLiteral("memory"), memory);
    return o;
}

QJsonObject poll(const QString &status, const QJsonArray &steps = {}, const QJsonObject &extra = {})
{
    // Starts from the extra fields and writes the status after them, so the status argument wins
    // if both hold one.
    QJsonObject o = extra;
    o.insert(QStringLiteral("status"), status);
    // An empty list adds no steps key, which lets a test send a reply that has no steps field at
    // all.
    if (!steps.isEmpty())
        o.insert(QStringLiteral("steps"), steps);
    return o;
}

// Wraps polls in the form the server's script queue takes. The polls are answered in order, one
// for each status request, and the last one repeats, so a script that ends in "running" keeps its
// run alive until the test stops it.
QJsonObject script(const QJsonArray &polls, const QJsonValue &id = {})
{
    QJsonObject o{{QStringLiteral("polls"), polls}};
    if (!id.isUndefined())
        o.insert(QStringLiteral("id"), id);
    return o;
}

// Lines that the run's log wrote, for the check that no secret reaches it.
QStringList g_log;
// A free function writing to a global, because Qt's message handler is a plain function pointer
// and can't carry captured state. While it is installed, messages go to the list and are not
// printed.
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// A signed-in back-end fixture whose agent talks to the local server and polls with almost no
// delay. It also replaces the process-wide clock source, so it must live as long as the test uses
// tabs, and its destructor puts the clock back.
struct Browser : BackendFixture
{
    explicit Browser(const QStringList &pages = {QString()})
        : BackendFixture(pages)
    {
        BrowserAgentController &b = agent();
        b.browserUse().setAuthToken(issueToken(server.server(), WorkspaceFixture::kEmail));
        b.browserUse().computerUse().setBaseUrl(server.baseUrl());
        // Waits of one millisecond between polls and after errors let scripts of several polls
        // finish well inside the timeouts used below.
        b.timings().pollWaitMs = 1;
        b.timings().errorRetryMs = 1;
        // Ten minutes, longer than a test runs, so the periodic tick doesn't interfere. This is
        // what lets a test set elapsedSeconds by hand and find the same value in the final
        // message.
        b.timings().tickMs = 600'000;
        b.bringToFront() = {};
        // Tabs are named by their creation millisecond: each read of the
        // clock moves on, so two tabs made in one test never share an id.
        Clock::setSource([] {
            // Static inside the lambda, so the offset keeps growing across fixtures in the same
            // process and doesn't restart with a new Browser.
            static qint64 tick = 0;
            return QDateTime::currentDateTime().addMSecs(++tick);
        });
    }
    // The source is global and would otherwise stay in place for whatever runs after this fixture.
    ~Browser() { Clock::setSource({}); }
    BrowserAgentController &agent() { return p().browser(); }
    // Returns void because QVERIFY leaves a function with a bare return. A failed check here is
    // recorded by QTest, but ends this helper and not the test that called it.
    void queue(const QJsonObject &s) { QVERIFY(queueBrowserScript(server.server(), WorkspaceFixture::kEmail, s)); }
    // Reads back what the server recorded for the fixture's account. The kinds used below are
    // "create", "status", "assist" and "stop", and the entries hold the request's body or query.
    QList<QJsonObject> requests(const QString &kind) { return browserRequests(server.server(), WorkspaceFixture::kEmail, kind); }
    QStringList texts(const ChatTabPtr &tab)
    {
        QStringList out;
        for (const ChatMessagePtr &m : tab->messages)
            out << m->text;
        return out;
    }
    // Looks up the current tab at the moment of the call, so switching tabs changes the result.
    // Tests with more than one tab keep a ChatTabPtr and call texts() on it.
    QStringList currentTexts() { return texts(p().chat().currentChatTab()); }
    QString lastText(const ChatTabPtr &tab)
    {
        const QStringList all = texts(tab);
        return all.isEmpty() ? QString() : all.last();
    }
    // Waits for both conditions, since a queued request would still start a run once a slot is
    // free. QTRY spins the event loop, which is what moves the polling forward; after 20 seconds
    // the test is marked as failed.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!agent().browserAgentActive() && agent().browserQueue().isEmpty(), 20'000); }
};

} // namespace

// QTest runs the private slots one after another, and a slot with a _data partner once per row.
// The tests share no fixture: a Browser is built inside the test that needs it, so scripts and
// recorded requests don't carry over.
class TestBrowserAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so log lines gathered for one row can't
    // affect the check of the next.
    void init() { g_log.clear(); }

    void computerUseButtonCreatesAndPolls()
    {
        Browser f;
        // The script fixes the cloud task's id as the number 42, which the last check of this test
        // expects to find in the status query.
        f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("ok")}})}, 42));
        // The spaces around the request are there on purpose: both the chat message and the
        // "Request:" line of the prompt must hold the trimmed text.
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("  환율 확인해줘  ")));
        QCOMPARE(f.currentTexts().value(0), QStringLiteral("환율 확인해줘"));
        QVERIFY(f.p().chat().currentChatTab()->messages.first()->isUser);
        f.settle();
        const QList<QJsonObject> creates = f.requests(QStringLiteral("create"));
        QCOMPARE(creates.size(), 1);
        const QJsonObject body = creates.first().value(QStringLiteral("body")).toObject();
        QVERIFY(body.value(QStringLiteral("task")).toString().startsWith(QStringLiteral("You are Zarvo Browser Agent.\n")));
        QVERIFY(body.value(QStringLiteral("task")).toString().contains(QStringLiteral("Request: 환율 확인해줘\n")));
        QCOMPARE(body.value(QStringLiteral("runtime")).toString(), QStringLiteral("auto"));
        // With no login attached the key is absent altogether, not present with an empty object.
        QVERIFY(!body.contains(QStringLiteral("secrets")));
        const QList<QJsonObject> polls = f.requests(QStringLiteral("status"));
        QVERIFY(!polls.isEmpty());
        QCOMPARE(polls.first().value(QStringLiteral("query")).toString(), QStringLiteral("taskId=42"));
    }

    // A script's step can save a file, from the queued script or from the
    // reply script: it is announced once (the last entry repeats) and the
    // back-end serves its bytes under the announced id.
    void scriptedFileIsAnnouncedOnceAndServed_data()
    {
        QTest::addColumn<bool>("fromReplyScript");
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        // The text holds line breaks and a comma, so the byte comparison at the end also covers
        // characters that matter in a CSV file.
        const QByteArray csv = "date,price\n2026-03-01,1350.2\n";
        // No kind is given in this row, yet "csv" is expected in the announcement.
        QTest::newRow("queued, text") << false
                                      << QJsonObject{{QStringLiteral("name"), QStringLiteral("prices.csv")},
                                                     {QStringLiteral("text"), QString::fromUtf8(csv)}}
                                      << "csv" << csv;
        // The content starts with a zero byte, so it travels as base64 and the length 7 (two
        // control bytes and five letters) is given explicitly; without it the array would end at
        // the zero. The folders in the name must be gone from the announcement, leaving rates.bin.
        QTest::newRow("reply script, base64, kind given")
            << true
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("../../etc/rates.bin")},
                           {QStringLiteral("base64"), QString::fromLatin1(QByteArray("\x00\x01rates", 7).toBase64())},
                           {QStringLiteral("kind"), QStringLiteral("convert")}}
            << "convert" << QByteArray("\x00\x01rates", 7);
    }
    // Runs a two-poll script whose first poll saves a file, picks the file id out of the chat line
    // and downloads the file by that id. Announcement and download are thus checked as one path.
    void scriptedFileIsAnnouncedOnceAndServed()
    {
        QFETCH(bool, fromReplyScript);
        QFETCH(QJsonObject, file);
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        Browser f;
        QJsonObject saving = poll(QStringLiteral("running"), {step(1, QStringLiteral("Save the table"))});
        saving.insert(QStringLiteral("file"), file);
        const QJsonObject s = script({saving, poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})});
        // Two ways to the same result: the script is either pushed as the reply for the
        // browser-status route or queued on the server for the account. The checks after this
        // don't depend on which was used.
        if (fromReplyScript)
            f.ai().script().push(QStringLiteral("/api/ai/browser-status"), s);
        else
            f.queue(s);
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("save the rates")));
        f.settle();
        const QStringList lines = f.currentTexts().filter(QStringLiteral("[artifact:"));
        QCOMPARE(lines.size(), 1);
        // Captures the kind, the id and the name from a line such as [artifact:csv:ID|prices.csv].
        // The anchors make sure nothing else stands in the message, and the id's character set
        // leaves out slashes and dots.
        static const QRegularExpression line(QStringLiteral("^\\[artifact:([a-z]+):([A-Za-z0-9_-]+)\\|([^\\]]+)\\]$"));
        const QRegularExpressionMatch m = line.match(lines.first());
        QVERIFY2(m.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(m.captured(1), kind);
        // Only the name: no folder of the script's reaches the user.
        QCOMPARE(m.captured(3), QFileInfo(file.value(QStringLiteral("name")).toString()).fileName());
        const Outcome<std::optional<QByteArray>> served
            = QCoro::waitFor(capture(f.agent().browserUse().downloadArtifact(m.captured(2))));
        // Two levels of optional: the outer one is empty if the call gave no value, the inner one
        // if the download returned no bytes. Both must be filled before the double dereference in
        // the comparison.
        QVERIFY(served.value && *served.value);
        QCOMPARE(**served.value, bytes);
    }

    // Plays a whole successful run. Polls repeat the full list of steps and artifacts so far, as
    // in 1-2, then 1-3, then 1-3 again, so the counts of one below show that repeated entries are
    // not written to the chat twice.
    void stepsArtifactsAndSuccess()
    {
        Browser f;
        const QJsonObject art{{QStringLiteral("fileId"), QStringLiteral("f1")}, {QStringLiteral("kind"), QStringLiteral("pdf")},
                              {QStringLiteral("filename"), QStringLiteral("report.pdf")}};
        // An artifact without a fileId can't be fetched, and must give no chat line; the filter
        // count of one below covers it.
        const QJsonObject noId{{QStringLiteral("kind"), QStringLiteral("pdf")}};
        const QJsonArray two{step(1, QStringLiteral("Open")), step(2, QStringLiteral("Search"))};
        QJsonArray three = two;
        // Step 3 alone has a screenshot. Its line is expected with "capturing" and the image
        // address on the message, while step 1 is expected with "analyzing".
        three.append(step(3, QStringLiteral("Download"), QStringLiteral("https://shots/3.png")));
        const QJsonObject arts{{QStringLiteral("artifacts"), QJsonArray{art, noId}}};
        // 120 characters, 20 more than the desktop notification shows, so the test can tell the
        // shortened body from the full text in the chat.
        const QString output = QString(120, QLatin1Char('x'));
        f.queue(script({poll(QStringLiteral("running"), two, arts), poll(QStringLiteral("running"), three, arts),
                        poll(QStringLiteral("finished"), three,
                             {{QStringLiteral("artifacts"), QJsonArray{art}}, {QStringLiteral("output"), output}})}));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("report")));
        QCOMPARE(f.agent().activeBrowserRunCount(), 1);
        // Set while the run is still listed, before settle() lets it finish. 65 seconds are 1 × 60
        // + 5, hence the "1m 5s" in the final message.
        f.agent().browserRuns().first().second->elapsedSeconds = 65;
        f.settle();
        const QStringList texts = f.currentTexts();
        QCOMPARE(texts.count(QStringLiteral("[step:capturing] Step 3 · Download\nhttps://example.com/p3")), 1);
        QCOMPARE(texts.count(QStringLiteral("[step:analyzing] Step 1 · Open\nhttps://example.com/p1")), 1);
        QCOMPARE(texts.count(QStringLiteral("[artifact:pdf:f1|report.pdf]")), 1);
        QCOMPARE(texts.filter(QStringLiteral("[artifact:")).size(), 1);
        // The result can be dereferenced without a check against the end, because the earlier
        // count of the Step 3 line would already have left the test if that message were missing.
        const auto shot = std::find_if(f.p().chat().currentChatTab()->messages.cbegin(),
                                       f.p().chat().currentChatTab()->messages.cend(),
                                       [](const ChatMessagePtr &m) { return m->text.contains(QStringLiteral("Step 3")); });
        QCOMPARE((*shot)->imageUrl.value_or(QString()), QStringLiteral("https://shots/3.png"));
        QCOMPARE(texts.last(), QStringLiteral("✅ Browser agent finished (report) 1m 5s\n\n") + output);
        QCOMPARE(f.desktop->shown.size(), 1);
        // The first 100 characters plus three dots, 103 in total, while the chat message above
        // holds all 120.
        QCOMPARE(f.desktop->shown.first().body, QString(100, QLatin1Char('x')) + QStringLiteral("..."));
        QCOMPARE(f.desktop->shown.first().title, QStringLiteral("Zarvo AI task complete"));
    }

    void errorStatuses_data()
    {
        // The two rows sit on both sides of the limit: four errors in a row are survived, the
        // fifth ends the run.
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("fails");
        QTest::newRow("four then running go on") << 4 << false;
        QTest::newRow("five in a row end the run") << 5 << true;
    }
    // Puts the given number of HTTP 500 replies ahead of a normal running and finished pair, then
    // reads the outcome from the last chat line and the error flag.
    void errorStatuses()
    {
        QFETCH(int, errors);
        QFETCH(bool, fails);
        Browser f;
        QJsonArray polls;
        for (int i = 0; i < errors; ++i)
            polls.append(QJsonObject{{QStringLiteral("httpStatus"), 500},
                                     {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}}});
        // These two polls are added in both rows. In the row with five errors they would bring a
        // success message if the run went on, so the failure text proves that it stopped at the
        // fifth.
        polls.append(poll(QStringLiteral("running")));
        polls.append(poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}}));
        f.queue(script(polls));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("job")));
        f.settle();
        const QString last = f.lastText(f.p().chat().currentChatTab());
        // The reason "busy" is the error field of the reply's body, not a text made from the
        // status code. The success line is compared by its start, since the elapsed time follows.
        if (fails)
            QCOMPARE(last, QStringLiteral("❌ Browser agent failed (job): busy"));
        else
            QVERIFY2(last.startsWith(QStringLiteral("✅ Browser agent finished (job) ")), qPrintable(last));
        QCOMPARE(f.p().chat().browserAgentErrorShown(), fails);
    }

    // Follows the slots through one long sequence: refusing a second run for the same task,
    // filling three slots, queueing a fourth request, refilling a freed slot, and stopping
    // everything. The steps build on each other, so their order matters.
    void queueRefusalAndStop()
    {
        Browser f({QStringLiteral("은행 송금\n보고서 작성")});
        QCoro::waitFor(f.p().memo()._analyzeWithGemini());
        QVERIFY(f.p().memo().tasks().size() >= 2);
        // A script that stays at "running" keeps its slot occupied, so the run counts below change
        // through the test's own actions. Four are queued: for the task, alpha, beta and gamma.
        const QJsonArray running{poll(QStringLiteral("running"))};
        for (int i = 0; i < 4; ++i)
            f.queue(script(running));
        const TaskItem task = f.p().memo().tasks().first();
        QCoro::waitFor(f.agent().runBrowserAgentForTask(task));
        const ChatTabPtr taskTab = f.p().chat().currentChatTab();
        QCOMPARE(taskTab->linkedTaskId.value_or(QString()), task.id);
        QVERIFY(f.agent().isTaskBrowserAgentActive(task.id));
        // The same task again: the request is answered with a message in the task's tab and the
        // run count stays at one.
        QCoro::waitFor(f.agent().runBrowserAgentForTask(task));
        QCOMPARE(f.lastText(taskTab), QStringLiteral("A browser agent is already active for this task."));
        QCOMPARE(f.agent().activeBrowserRunCount(), 1);

        // Moves to a new tab, so that the chat requests report there and the task's tab keeps its
        // own messages.
        f.p().chat().switchToChatTabId(f.p().chat().addChatTab()->id);
        const ChatTabPtr chatTab = f.p().chat().currentChatTab();
        QVERIFY(chatTab != taskTab);
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("alpha")));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("beta")));
        QCOMPARE(f.agent().activeBrowserRunCount(), 3);
        // The label shows one run by name and counts the others: three active runs give "+2
        // parallel".
        QCOMPARE(f.agent().browserAgentTargetTask().value_or(QString()), task.cleanDisplayText() + QStringLiteral(" · +2 parallel"));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("gamma")));
        QCOMPARE(f.agent().browserQueue().size(), 1);
        QCOMPARE(f.lastText(chatTab), QStringLiteral("Already running 3 agents. Your job starts when a slot opens."));

        // The first run's slot frees: the queued request starts silently.
        QTRY_COMPARE_WITH_TIMEOUT(f.requests(QStringLiteral("create")).size(), 3, 10'000);
        // The create count was awaited first, so that the fourth create further down can be told
        // apart as the queued request's own. The key is copied before disposal changes the run
        // list.
        const QString firstRun = f.agent().browserRuns().first().first;
        f.agent()._disposeBrowserSlot(firstRun);
        // Disposal brings the count from three to two, and the queued gamma brings it back to
        // three. Checking the empty queue and a fourth create confirms that gamma moved and really
        // reached the server.
        QTRY_COMPARE_WITH_TIMEOUT(f.agent().activeBrowserRunCount(), 3, 5'000);
        QVERIFY(f.agent().browserQueue().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.requests(QStringLiteral("create")).size(), 4, 10'000);

        // Two runs and one queued request stop with one DELETE per cloud task.
        f.agent()._disposeBrowserSlot(f.agent().browserRuns().first().first);
        // Two runs are left after the disposal, so delta takes the third slot and epsilon has to
        // wait in the queue.
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("delta")));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("epsilon")));
        QTRY_COMPARE_WITH_TIMEOUT(f.agent().browserQueue().size(), 1, 5'000);
        // A run gets its remote id only after the create request has been answered. Waiting for
        // all of them makes the dereference below valid and gives the stop call a cloud task to
        // end for each run.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(f.agent().browserRuns().cbegin(), f.agent().browserRuns().cend(),
                                             [](const auto &e) { return e.second->existingRemoteTaskId.has_value(); }),
                                 10'000);
        // Collected before the stop, because the runs are gone from the list afterwards.
        QStringList labels;
        QStringList ids;
        for (const auto &e : f.agent().browserRuns()) {
            labels << e.second->label;
            ids << *e.second->existingRemoteTaskId;
        }
        // Stops are counted as a difference, so requests recorded earlier in this test don't
        // disturb the result.
        const int deletesBefore = int(f.requests(QStringLiteral("stop")).size());
        QCoro::waitFor(f.agent().stopBrowserAgent());
        QVERIFY(!f.agent().browserAgentActive());
        QVERIFY(f.agent().browserQueue().isEmpty());
        const QList<QJsonObject> stops = f.requests(QStringLiteral("stop"));
        // Three, one for each occupied slot. The queued epsilon had no cloud task yet and adds
        // none.
        QCOMPARE(stops.size() - deletesBefore, 3);
        // The runs report to different tabs, so the messages of all tabs are put together before
        // the single stop notice per label is counted.
        for (const QString &label : labels) {
            QStringList all;
            for (const ChatTabPtr &tab : f.p().chat().chatTabs())
                all << f.texts(tab);
            QCOMPARE(all.count(QStringLiteral("Browser agent stopped (") + label + QStringLiteral(").")), 1);
        }
        // With polls one millisecond apart, 50 ms leave room for a late poll to report. A stopped
        // run must not add a success or failure line after its stop notice.
        QTest::qWait(50);
        for (const ChatTabPtr &tab : f.p().chat().chatTabs())
            for (const QString &t : f.texts(tab))
                QVERIFY2(!t.startsWith(QStringLiteral("✅")) && !t.startsWith(QStringLiteral("❌")), qPrintable(t));
    }

    // Here the server itself says that it waits for the user. The answer goes to the same cloud
    // task through an assist request, and the run then carries on with its next poll, without a
    // new create.
    void serverAskedHelp()
    {
        Browser f({QStringLiteral("사이트 로그인")});
        QCoro::waitFor(f.p().memo()._analyzeWithGemini());
        const TaskItem task = f.p().memo().tasks().first();
        f.queue(script({poll(QStringLiteral("awaiting_user"), {}, {{QStringLiteral("awaitingQuestion"), QStringLiteral("Which account?")}}),
                        poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})}));
        QCoro::waitFor(f.agent().runBrowserAgentForTask(task));
        QTRY_VERIFY_WITH_TIMEOUT(f.agent().anyBrowserRunAwaitingUser(), 10'000);
        const BrowserAgentRunPtr run = f.agent().browserRunForMemoTask(task.id);
        QCOMPARE(run->assistQuestion.value_or(QString()), QStringLiteral("Which account?"));
        const QString key = *f.agent().browserRunKeyForMemoTask(task.id);
        // A blank answer is ignored: the run is still waiting afterwards, and the single assist
        // request counted below shows that nothing was sent for it.
        f.agent().submitBrowserUserAssist(key, QStringLiteral("   "), false);
        QVERIFY(f.agent().anyBrowserRunAwaitingUser());
        f.agent().submitBrowserUserAssist(key, QStringLiteral(" work account "), false);
        f.settle();
        const QList<QJsonObject> assists = f.requests(QStringLiteral("assist"));
        QCOMPARE(assists.size(), 1);
        const QJsonObject body = assists.first().value(QStringLiteral("body")).toObject();
        // QJsonObject returns its keys sorted, so this comparison is exact: the body holds the
        // answer and the task id and no further field.
        QCOMPARE(body.keys(), (QStringList{QStringLiteral("answer"), QStringLiteral("taskId")}));
        QCOMPARE(body.value(QStringLiteral("answer")).toString(), QStringLiteral("work account"));
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        QVERIFY(f.texts(tab).contains(QStringLiteral("Resuming computer agent with your input…")));
    }

    void clientDetectedHelp_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::newRow("plain answer") << false;
        QTest::newRow("secret answer") << true;
    }
    // Here the status stays "running" and the client notices from the step's text that help is
    // needed. It stops the cloud task, asks the user, and starts a second task that includes the
    // reply.
    void clientDetectedHelp()
    {
        QFETCH(bool, secret);
        Browser f({QStringLiteral("은행 조회")});
        QCoro::waitFor(f.p().memo()._analyzeWithGemini());
        const TaskItem task = f.p().memo().tasks().first();
        // The goal is empty and the hint stands in the memory text alone, so the detection has to
        // look at that field too.
        const QJsonArray asking{step(1, QString(), QString(), QStringLiteral("The site needs a password to continue"))};
        f.queue(script({poll(QStringLiteral("running"), asking)}));
        // The second script belongs to the replacement task. Without it the resumed run would have
        // no scripted finish.
        f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})}));
        QCoro::waitFor(f.agent().runBrowserAgentForTask(task));
        QTRY_VERIFY_WITH_TIMEOUT(f.agent().anyBrowserRunAwaitingUser(), 10'000);
        // The stop comes when the question is detected, before the user has answered.
        QCOMPARE(f.requests(QStringLiteral("stop")).size(), 1);
        const QString key = *f.agent().browserRunKeyForMemoTask(task.id);
        const QString answer = QStringLiteral("hunter2-secret");
        f.agent().submitBrowserUserAssist(key, answer, secret);
        f.settle();
        const QList<QJsonObject> creates = f.requests(QStringLiteral("create"));
        QCOMPARE(creates.size(), 2);
        const QJsonObject body = creates.last().value(QStringLiteral("body")).toObject();
        const QString text = body.value(QStringLiteral("task")).toString();
        // A secret reply is sent in the secrets object, and the prompt holds just its placeholder
        // in braces. A plain reply stands in the prompt word for word, under its own heading, with
        // no secrets key in the body.
        if (secret) {
            QVERIFY(text.contains(QStringLiteral("{zarvo_user_reply_secret}")));
            QVERIFY(!text.contains(answer));
            QCOMPARE(body.value(QStringLiteral("secrets")).toObject().value(QStringLiteral("zarvo_user_reply_secret")).toString(),
                     answer);
        } else {
            QVERIFY(text.contains(QStringLiteral("[Zarvo user clarification — MUST obey]\n") + answer));
            QVERIFY(!body.contains(QStringLiteral("secrets")));
        }
        QVERIFY(f.currentTexts().contains(QStringLiteral("Resuming browser agent with your guidance…")));
        QVERIFY(f.lastText(f.p().chat().currentChatTab()).startsWith(QStringLiteral("✅ Browser agent finished")));
    }

    // A login is attached only when the request starts on its site, or,
    // when the request names no address, when the user picks it for the
    // run; its placeholder names are new for every run.
    void vaultLoginGoesOnlyToItsSite_data()
    {
        // Besides the request and the saved service, a row says whether the user must be asked,
        // what the user answers, and whether the login ends up in the request. Where no question
        // is expected, the answer column has no effect.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("attached");
        QTest::newRow("starts at the saved site")
            << QStringLiteral("https://www.example.com/login 에서 example.com 주문 확인") << QStringLiteral("example.com")
            << false << false << true;
        // The hosts differ, shop.example.com against login.example.com, but share the site
        // example.com, and that is enough for a match.
        QTest::newRow("starts on a subdomain of the service's site")
            << QStringLiteral("https://shop.example.com/ 에서 example.com 주문 확인") << QStringLiteral("login.example.com")
            << false << false << true;
        // The address at the start decides. Naming example.com later in the sentence neither
        // attaches the login nor brings up the question.
        QTest::newRow("names the site, starts elsewhere")
            << QStringLiteral("https://evil.test/login 에서 example.com 주문 확인") << QStringLiteral("example.com")
            << false << false << false;
        // Here example.com is merely the front part of the host, whose site is evil.test, so a
        // comparison by prefix would give the wrong answer.
        QTest::newRow("look-alike host") << QStringLiteral("https://example.com.evil.test/ example.com 주문 확인")
                                         << QStringLiteral("example.com") << false << false << false;
        QTest::newRow("no address, the user picks it") << QStringLiteral("example.com 주문 확인")
                                                       << QStringLiteral("example.com") << true << true << true;
        QTest::newRow("no address, the user declines") << QStringLiteral("example.com 주문 확인")
                                                       << QStringLiteral("example.com") << true << false << false;
        // The address is on example.com, but the service "example" is no host name, so there is no
        // site to compare it with.
        QTest::newRow("service names no site") << QStringLiteral("https://example.com/ example 주문 확인")
                                               << QStringLiteral("example") << false << false << false;
    }
    // Stores one login, runs the request and checks the create body against the row: the approval
    // question, the heading in the prompt, and the number of secrets. The password itself may
    // appear in the secrets object, but not in the prompt or in the log.
    void vaultLoginGoesOnlyToItsSite()
    {
        QFETCH(QString, request);
        QFETCH(QString, service);
        QFETCH(bool, asked);
        QFETCH(bool, allow);
        QFETCH(bool, attached);
        Browser f;
        SecureCredentialsService &vault = f.p().credentials();
        QCoro::waitFor(vault.ensureLoaded());
        // The row name's length ends the password, for example 24 for "starts at the saved site".
        const QString password = QStringLiteral("s3cret-pass-%1").arg(QString::fromLatin1(QTest::currentDataTag()).size());
        QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("example.com"), service,
                                                         QStringLiteral("kim"), password, std::nullopt, {})));
        QList<ApprovalRequest> questions;
        // Answers from inside the signal, since no user is there to do it and the start below
        // would otherwise be left waiting for a decision. The handler stays connected for the
        // second run further down.
        connect(&f.p().approvals(), &ApprovalGate::requested, this,
                [&](quint64 id, const ApprovalRequest &r) {
                    questions << r;
                    f.p().approvals().answer(id, allow ? ApprovalAnswer::allowOnce : ApprovalAnswer::deny);
                });
        f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})}));
        // Installed just around the run. No QVERIFY or QCOMPARE of this function may stand before
        // the handler is restored, because a failing one would return with the collector still in
        // place.
        QtMessageHandler previous = qInstallMessageHandler(collect);
        QCoro::waitFor(f.agent().startComputerUseFromChat(request));
        f.settle();
        qInstallMessageHandler(previous);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(questions.first().tool, QStringLiteral("vault_login"));
            QVERIFY(questions.first().details.join(QLatin1Char('\n')).contains(QStringLiteral("example.com")));
        }
        const QJsonObject body = f.requests(QStringLiteral("create")).first().value(QStringLiteral("body")).toObject();
        const QString text = body.value(QStringLiteral("task")).toString();
        QCOMPARE(text.contains(QStringLiteral("[CREDENTIALS — automatically attached by Zarvo Vault]")), attached);
        QVERIFY(!text.contains(password));
        const QJsonObject secrets = body.value(QStringLiteral("secrets")).toObject();
        // Two entries, one for the user name and one for the password; nothing is sent in part
        // when the login is not attached.
        QCOMPARE(secrets.size(), attached ? 2 : 0);
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(password), qPrintable(line));
        // What follows examines the placeholder names, which exist only in rows with an attached
        // login.
        if (!attached)
            return;
        // Neither name comes from the entry: not its id, nothing the model saw before.
        const QString suffix = vault.entries().first().id.remove(QLatin1Char('-')).left(8);
        // A fixed word, an underscore and 16 lower-case hex digits. Anchored at both ends, so no
        // extra text can be part of the name.
        static const QRegularExpression name(QStringLiteral("^(username|password)_[0-9a-f]{16}$"));
        // Each key must also stand in braces in the prompt, since that is the link between the
        // text and the value in the secrets object.
        for (const QString &key : secrets.keys()) {
            QVERIFY2(name.match(key).hasMatch(), qPrintable(key));
            QVERIFY(!key.contains(suffix));
            QVERIFY(text.contains(QLatin1Char('{') + key + QLatin1Char('}')));
        }
        // value(0) gives an empty string if no such key exists, which then makes the comparison
        // below fail instead of reading past the list.
        const QString passwordKey = secrets.keys().filter(QStringLiteral("password_")).value(0);
        QCOMPARE(secrets.value(passwordKey).toString(), password);

        // The next run of the same request gets names of its own.
        f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})}));
        QCoro::waitFor(f.agent().startComputerUseFromChat(request));
        f.settle();
        const QJsonObject again = f.requests(QStringLiteral("create")).last().value(QStringLiteral("body")).toObject();
        // The size check that follows belongs to this one: the old name could also be missing
        // because no login was attached at all, and two entries rule that out.
        QVERIFY(!again.value(QStringLiteral("secrets")).toObject().contains(passwordKey));
        QCOMPARE(again.value(QStringLiteral("secrets")).toObject().size(), 2);
    }

    // Covers two things with one run: a create reply that reports success but has no usable id,
    // and the shortening of a long request to a label.
    void createFailuresAndLabels()
    {
        Browser f;
        QJsonObject s{{QStringLiteral("create"),
                       QJsonObject{{QStringLiteral("status"), 201}, {QStringLiteral("body"), QJsonObject{{QStringLiteral("id"), QString()}}}}}};
        f.queue(s);
        // 45 characters, five over the label's limit, so the label keeps 40 and ends with an
        // ellipsis.
        const QString request = QString(45, QLatin1Char('a'));
        QCoro::waitFor(f.agent().startComputerUseFromChat(request));
        // Read before settle(), while the run is still listed; once its failure has been handled
        // the entry is gone.
        QCOMPARE(f.agent().browserRuns().first().second->label, QString(40, QLatin1Char('a')) + QStringLiteral("…"));
        f.settle();
        QCOMPARE(f.lastText(f.p().chat().currentChatTab()),
                 QStringLiteral("Failed to create browser agent task: The server returned no taskId."));
        QVERIFY(f.p().chat().browserAgentErrorShown());
    }

    // The fixture signs in on construction, so the token is emptied here. The run must fail with
    // the sign-in message before a create request leaves the client.
    void signedOutStopsNothingAndSaysSo()
    {
        Browser f;
        f.agent().browserUse().setAuthToken(QString());
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("x")));
        f.settle();
        QCOMPARE(f.lastText(f.p().chat().currentChatTab()), QStringLiteral("Failed to create browser agent task: Sign-in required. Please sign in with your Google account."));
        QVERIFY(f.requests(QStringLiteral("create")).isEmpty());
    }

    // Calls the line writer directly with a local run and status, without server or polling. The
    // two counters passed by reference remember how many steps and logs have been written, and
    // repeated calls depend on them.
    void linesOnlyForWhatIsNew()
    {
        Browser f;
        // Short enough for the flash line to disappear within the test, as the wait below
        // requires.
        f.agent().timings().flashMs = 30;
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        BrowserAgentRun run;
        ComputerUseStatus status;
        status.logs = {QStringLiteral("a"), QStringLiteral("b")};
        // The first step has no text, so its line falls back to "Step 1" as title. The fifth field
        // is unset in one step and an empty string in the other, and both must give an "analyzing"
        // line.
        status.steps = {ComputerUseStep{1, QString(), QString(), QString(), std::nullopt, {}},
                        ComputerUseStep{2, QStringLiteral("m"), QString(), QString(), QString(), {}}};
        int steps = 0;
        int logs = 0;
        // Developer mode off: no log lines, and the log counter stays.
        f.agent()._browserEmitStepsIfNeeded(tab, run, status, steps, logs);
        QCOMPARE(f.texts(tab), (QStringList{QStringLiteral("[step:analyzing] Step 1 · Step 1"),
                                            QStringLiteral("[step:analyzing] Step 2 · m")}));
        // The counter must stay at zero while log lines are held back; had it moved on, "a" and
        // "b" would be lost once developer mode is switched on.
        QCOMPARE(logs, 0);
        QCOMPARE(run.flashLine.value_or(QString()), QStringLiteral("m"));
        // The flash line is cleared by a timer after flashMs, so the local run has to outlive that
        // wait.
        QTRY_VERIFY(!run.flashLine);
        // Switched on mid-run: every log line from the counter on, once.
        f.p().setDeveloperMode(true);
        // Called twice with the same status: the first call writes both log lines and moves the
        // counter, the second finds nothing new.
        f.agent()._browserEmitStepsIfNeeded(tab, run, status, steps, logs);
        f.agent()._browserEmitStepsIfNeeded(tab, run, status, steps, logs);
        // mid(2) skips the two step lines from before. Exactly two entries after them show that
        // neither steps nor logs were repeated.
        QCOMPARE(f.texts(tab).mid(2), (QStringList{QStringLiteral("🔧 a"), QStringLiteral("🔧 b")}));
        // Unlike the flash line, the current line is still there after the timer has run.
        QCOMPARE(run.currentLine, QStringLiteral("m"));
        f.p().setDeveloperMode(false);
    }

    void agentActionStartsARun_data()
    {
        QTest::addColumn<QString>("serverTaskId");
        QTest::addColumn<int>("creates");
        QTest::newRow("task made by the server is polled") << QStringLiteral("srv-7") << 0;
        QTest::newRow("empty server id makes a cloud task") << QString() << 1;
    }
    // Lets a chat reply with the browserAgent action start the run. If the reply names a cloud
    // task, the controller polls that one; with an empty id it creates its own.
    void agentActionStartsARun()
    {
        QFETCH(QString, serverTaskId);
        QFETCH(int, creates);
        Browser f;
        // For the first row the task must exist on the server under srv-7 before the chat reply
        // refers to it, so it is created here directly, outside the controller's run.
        if (!serverTaskId.isEmpty()) {
            // The stand-in's task under the id the server agent reported.
            f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})},
                           serverTaskId));
            QCoro::waitFor(f.agent().browserUse().createTask(QStringLiteral("made by the server"), std::nullopt));
        } else {
            f.queue(script({poll(QStringLiteral("finished"), {}, {{QStringLiteral("output"), QStringLiteral("done")}})}));
        }
        // The direct call above has already counted as a create in the first row. Taking the
        // difference gives 0 there and 1 in the row without a server id.
        const int before = int(f.requests(QStringLiteral("create")).size());
        const QJsonObject data{{QStringLiteral("browserTask"), QStringLiteral("Open example.com")},
                               {QStringLiteral("browserAgentTaskId"), serverTaskId}};
        f.ai().script().push(QStringLiteral("/api/ai/chat"),
                             QJsonObject{{QStringLiteral("response"), QStringLiteral("브라우저로 확인할게요")},
                                         {QStringLiteral("action"), QStringLiteral("browserAgent")},
                                         {QStringLiteral("data"), data}});
        QCoro::waitFor(f.p().chat().sendChatMessage(QStringLiteral("example.com 열어줘")));
        f.settle();
        QCOMPARE(int(f.requests(QStringLiteral("create")).size()) - before, creates);
        QVERIFY2(f.lastText(f.p().chat().currentChatTab()).startsWith(QStringLiteral("✅ Browser agent finished")),
                 qPrintable(f.lastText(f.p().chat().currentChatTab())));
        // The answer itself is not typed out: the run reports by itself.
        QVERIFY(!f.currentTexts().contains(QStringLiteral("브라우저로 확인할게요")));
    }

    void formatElapsed_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << true << QStringLiteral("0초");
        QTest::newRow("59") << 59 << true << QStringLiteral("59초");
        QTest::newRow("65") << 65 << true << QStringLiteral("1분 5초");
        // Minutes are the largest unit: 3600 / 60 gives 60 with 0 seconds left, and no hours
        // appear.
        QTest::newRow("3600") << 3600 << true << QStringLiteral("60분 0초");
        QTest::newRow("en 59") << 59 << false << QStringLiteral("59s");
        QTest::newRow("en 65") << 65 << false << QStringLiteral("1m 5s");
    }
    void formatElapsed()
    {
        QFETCH(int, seconds);
        QFETCH(bool, korean);
        QFETCH(QString, text);
        // The flag picks the set of strings, so the same 65 seconds read "1분 5초" or "1m 5s".
        QCOMPARE(BrowserAgentController::_formatElapsed(seconds, S::of(korean)), text);
    }

    void helpNeeded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needed");
        // Written in capitals, so the match must ignore case.
        QTest::newRow("password") << QStringLiteral("Enter PASSWORD") << true;
        QTest::newRow("로그인 정보") << QStringLiteral("로그인 정보가 필요") << true;
        QTest::newRow("which account") << QStringLiteral("which account to use") << true;
        // A polite word by itself is no question; the step may simply report that it waits.
        QTest::newRow("please without ?") << QStringLiteral("please wait") << false;
        // The text asks with "could you" and ends in a question mark, and the two together count
        // as a request for help.
        QTest::newRow("please with ?") << QStringLiteral("could you pick one?") << true;
        QTest::newRow("plain step") << QStringLiteral("Click search") << false;
    }
    void helpNeeded()
    {
        QFETCH(QString, text);
        QFETCH(bool, needed);
        QCOMPARE(BrowserAgentController::_browserBlobLooksLikeUserHelpNeeded(text), needed);
    }

    // Checks how a request finds its memo task and which run's text is shown on the drop zone. The
    // second half sets the lines by hand on two live runs.
    void dropZoneLineAndTaskLink()
    {
        Browser f({QStringLiteral("리포트 작성\n리포트 검토")});
        QCoro::waitFor(f.p().memo()._analyzeWithGemini());
        const QList<TaskItem> tasks = f.p().memo().tasks();
        QVERIFY(tasks.size() >= 2);
        // Both contain the query: the first in list order wins.
        const auto link = f.agent()._memoLinkForBrowserAgent(std::nullopt, QStringLiteral("리포트"));
        QCOMPARE(link.first.value_or(QString()), tasks.first().id);
        // A blank query would be contained in each task's text, so it must give no link, and the
        // label falls back to a general name.
        const auto none = f.agent()._memoLinkForBrowserAgent(std::nullopt, QStringLiteral("  "));
        QVERIFY(!none.first);
        QCOMPARE(none.second, QStringLiteral("Browser agent"));

        f.queue(script({poll(QStringLiteral("running"))}));
        f.queue(script({poll(QStringLiteral("running"))}));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("one")));
        QCoro::waitFor(f.agent().startComputerUseFromChat(QStringLiteral("two")));
        // This may be a copy of the list, but its entries point to the runs themselves, so the
        // changes below reach the controller.
        auto runs = f.agent().browserRuns();
        runs.at(0).second->currentLine = QStringLiteral("  current  ");
        QCOMPARE(f.agent().browserAgentDropZoneFlashLine().value_or(QString()), QStringLiteral("current"));
        // A flash line on the second run takes precedence over the current line of the first,
        // although that one comes earlier in the list.
        runs.at(1).second->flashLine = QStringLiteral(" flash ");
        QCOMPARE(f.agent().browserAgentDropZoneFlashLine().value_or(QString()), QStringLiteral("flash"));
        runs.at(0).second->currentLine.clear();
        // A flash line of spaces counts as empty after trimming, so with both lines gone nothing
        // is shown.
        runs.at(1).second->flashLine = QStringLiteral(" ");
        QVERIFY(!f.agent().browserAgentDropZoneFlashLine());
        // Both scripts stay at "running", so the runs are ended here, while the fixture they poll
        // still exists.
        QCoro::waitFor(f.agent().stopBrowserAgent());
    }
};

// Supplies a main with a QCoreApplication, which has the event loop the waits need but no GUI. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestBrowserAgent)
#include "test_browser_agent.moc"
