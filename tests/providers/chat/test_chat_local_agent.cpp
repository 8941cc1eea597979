/*
 * Drives the chat's two ways of handing work over: the /cursor and /code commands, and a local
 * agent run. Both ends are replaced, the dispatch tool by a fake that records its arguments and
 * the agent runtime by a coroutine that reports scripted steps. Chat wires these into a
 * WorkspaceFixture and catches desktop notices. Each test then compares the messages in the
 * current tab, the recorded calls and the notices. Expected texts depend on the locale, so tests
 * that check localized wording set it before sending.
 */
#include "providers/chat/chat_controller.h"
#include "recording_notifier.h"
#include "services/agent/local_agent_runtime.h"
#include "services/agent/tools/agent_tool.h"
#include "services/calendar/notification_service.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

namespace {

// Stands in for the Cursor dispatch tool: keeps the arguments it was given
// and answers as told.
struct DispatchLog
{
    QList<QJsonObject> calls;
    // Success is the default, so a test sets this just when it needs a failure.
    ToolResult answer = ToolResult::ok(QStringLiteral("✅ Cursor에 전달했어요"));
    // The editor the call would run, and why it cannot run at all.
    std::optional<QString> program;
    // While this is empty the dispatch goes ahead. Once set, the chat posts the text after a ❌ and
    // the tool is not executed.
    std::optional<QString> missing;
};

// The chat asks a factory for its tool and owns what it gets, so a test can't hold on to the tool
// itself. The record is therefore kept outside, in a DispatchLog that each fake writes to.
class FakeDispatchTool : public AgentTool
{
public:
    explicit FakeDispatchTool(DispatchLog &log)
        : _log(log)
    {
    }
    QString name() const override { return QStringLiteral("cursor_dispatch"); }
    QString description() const override { return {}; }
    QJsonObject parameterSchema() const override { return {}; }
    // Taking args by value gives the coroutine its own copy, which stays valid whatever the caller
    // does with its object.
    QCoro::Task<ToolResult> execute(QJsonObject args) override
    {
        _log.calls.append(args);
        co_return ToolResult(_log.answer); // a copy: the answer serves every call
    }
    // The arguments are ignored: a test decides the program and the refusal through the log, not
    // through the command text.
    std::optional<QString> outsideProgram(const QJsonObject &) const override { return _log.program; }
    std::optional<QString> unavailable(const QJsonObject &) const override { return _log.missing; }

private:
    // Held by reference, so the log must live longer than any tool made from it.
    DispatchLog &_log;
};

// The exact Korean reply to a command with nothing after it. The text holds multi-byte characters,
// so it is turned into a QString with fromUtf8.
const char kUsage[] = "사용법: `/cursor <Cursor에게 보낼 프롬프트>`\n"
                      "예: `/cursor settings 페이지에 다크모드 토글 추가`\n"
                      "옵션:\n"
                      "  • 첫 토큰이 절대경로면 그 폴더를 Cursor에서 먼저 엽니다.\n"
                      "  • 끝에 `--ask`: Composer 대신 Chat(읽기 전용) 모드.\n"
                      "  • 끝에 `--noenter`: 입력만 하고 Enter는 누르지 않음.";
// The reply when something followed the command, but taking out the folder and the options left no
// prompt.
const char kEmptyPrompt[] = "⚠️ 프롬프트가 비어있어요. 워크스페이스 경로 뒤에 실제 작업 지시를 적어주세요.";

// A ready chat with its outside ends replaced. The constructor stores a lambda that captures this,
// so an object must stay where it was built and not be copied or moved.
struct Chat
{
    WorkspaceFixture f;
    DispatchLog dispatch;
    std::shared_ptr<RecordingNotifier> desktop = std::make_shared<RecordingNotifier>();

    Chat()
    {
        // No delay between typing steps, so a test doesn't wait for a long answer to be typed out.
        chat().timings().typewriterStepMs = 0;
        // Each call makes a new fake, but all of them share one log, so calls add up over several
        // sends.
        chat().cursorToolFactory() = [this] { return std::make_unique<FakeDispatchTool>(dispatch); };
        // The notification service is one instance for the whole process, so the recorder put in
        // here would be seen by later tests as well. The destructor takes it out again.
        NotificationService::instance().setNotifier(desktop);
    }
    ~Chat() { NotificationService::instance().setNotifier(nullptr); }

    ChatController &chat() { return f.p().chat(); }
    // Builds a fresh list on each call, so a result taken during a run stays as it was when more
    // messages arrive.
    QStringList texts()
    {
        QStringList out;
        for (const ChatMessagePtr &m : chat().currentChatTab()->messages)
            out << m->text;
        return out;
    }
    // Blocks until the send coroutine has finished, so callers can read the messages at once. A
    // failing QVERIFY here returns from send() and not from the test that called it.
    void send(const QString &text)
    {
        QCoro::waitFor(chat().sendChatMessage(text));
        QVERIFY(!chat().isChatLoading());
    }
};

} // namespace

// Each test that talks to a chat builds its own Chat, so messages, recorded calls and notices
// start empty.
class TestChatLocalAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The word must be /cursor or /code in any letter case, after optional blanks, and then the
    // text must end or go on with a space or a line break. So "/codex run" fails although it
    // begins with /code: the next character is an x.
    void slashCommandGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("command");
        QTest::newRow("cursor alone") << QStringLiteral("/cursor") << true;
        QTest::newRow("code alone, capitals") << QStringLiteral("/CODE") << true;
        QTest::newRow("leading blanks") << QStringLiteral("  /Cursor fix it") << true;
        QTest::newRow("line break after word") << QStringLiteral("/code\nfix it") << true;
        QTest::newRow("tab after word") << QStringLiteral("/cursor\tfix it") << false;
        QTest::newRow("letter after word") << QStringLiteral("/cursors fix") << false;
        QTest::newRow("other command") << QStringLiteral("/codex run") << false;
        QTest::newRow("not at the start") << QStringLiteral("please /cursor fix") << false;
    }

    void slashCommandGrammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, command);
        QCOMPARE(ChatController::_isCursorSlashCommand(text), command);
    }

    // What each command hands to the editor, or says instead; sent through
    // the chat's send road so the branch is the one the user meets.
    void slashCommandDispatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedArgs"); // JSON, "%DIR%" for the folder; empty: nothing dispatched
        QTest::addColumn<QString>("lastMessage");
        const QString done = QStringLiteral("✅ Cursor에 전달했어요");
        // The folder token becomes workspacePath and --noenter turns submit off. The remaining "a
        // b", line break and "c" close up to single spaces, giving "a b c".
        QTest::newRow("folder, blanks and line break, no enter")
            << QStringLiteral("/code %DIR% a  b\nc --noenter")
            << QStringLiteral(R"({"prompt":"a b c","workspacePath":"%DIR%","mode":"agent","submit":false})") << done;
        // A path that doesn't exist is treated as ordinary words: it stays in the prompt and no
        // workspacePath key is sent.
        QTest::newRow("missing folder stays in the prompt")
            << QStringLiteral("/cursor /no/such/folder/zz fix it")
            << QStringLiteral(R"({"prompt":"/no/such/folder/zz fix it","mode":"agent","submit":true})") << done;
        // The option is found in the middle of the text too, and is taken out of the prompt.
        QTest::newRow("ask anywhere selects chat")
            << QStringLiteral("/cursor explain --ask this")
            << QStringLiteral(R"({"prompt":"explain this","mode":"chat","submit":true})") << done;
        // A bare command gets the usage text, while the two rows below, which have something after
        // the word, get the empty prompt warning.
        QTest::newRow("capitals alone: usage") << QStringLiteral("/CURSOR") << QString() << QString::fromUtf8(kUsage);
        QTest::newRow("only --ask: empty prompt") << QStringLiteral("/cursor --ask") << QString()
                                                  << QString::fromUtf8(kEmptyPrompt);
        QTest::newRow("folder only: empty prompt") << QStringLiteral("/code %DIR%") << QString()
                                                   << QString::fromUtf8(kEmptyPrompt);
    }

    void slashCommandDispatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, expectedArgs);
        QFETCH(QString, lastMessage);
        Chat c;
        c.f.p().setLocale(AppLocale::ko);
        // A folder reached through a link: the editor gets its resolved form.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("real")));
        // The canonical form also resolves links in the temporary folder's own path, so the
        // comparison holds where that folder is itself reached through one.
        const QString real = QFileInfo(root.filePath(QStringLiteral("real"))).canonicalFilePath();
        const QString link = root.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(real, link));
        // The command carries the link, while the expected arguments below are filled with the
        // real folder. That difference is what proves the path was resolved.
        c.send(text.replace(QStringLiteral("%DIR%"), link));

        if (expectedArgs.isEmpty()) {
            QVERIFY(c.dispatch.calls.isEmpty());
        } else {
            QCOMPARE(c.dispatch.calls.size(), 1);
            // Comparing parsed objects ignores key order but fails on any extra key. These rows
            // thus also show that no program or verbose key is sent in the plain case.
            const QJsonObject expected =
                QJsonDocument::fromJson(expectedArgs.replace(QStringLiteral("%DIR%"), real).toUtf8()).object();
            QCOMPARE(c.dispatch.calls.first(), expected);
            // The tool's answer is the last message, so the step line announcing the dispatch is
            // the one before it.
            const QString step = c.texts().at(c.texts().size() - 2);
            QCOMPARE(step, expected.contains(QStringLiteral("workspacePath"))
                               ? QStringLiteral("[step:thinking] Cursor IDE로 디스패치 중... (") + real + QStringLiteral(")")
                               : QStringLiteral("[step:thinking] Cursor IDE로 디스패치 중..."));
        }
        QCOMPARE(c.texts().last(), lastMessage);
        // Slash commands report in the chat alone and raise no desktop notice, unlike a finished
        // agent run.
        QVERIFY(c.desktop->shown.isEmpty());
    }

    // Sends the same failing command twice, with developer mode off and then on. The diagnostics
    // are in the tool's result both times, but the chat shows them the second time alone.
    void slashCommandFailureAndDeveloperDiagnostics()
    {
        Chat c;
        c.dispatch.answer = ToolResult::failure(QStringLiteral("Cursor를 찾을 수 없어요"),
                                                QJsonObject{{QStringLiteral("diagnostics"), QStringLiteral("no window")}});
        c.send(QStringLiteral("/cursor fix it"));
        QCOMPARE(c.texts().last(), QStringLiteral("❌ Cursor를 찾을 수 없어요"));
        // With developer mode off the key is left out altogether, not sent as false.
        QVERIFY(!c.dispatch.calls.last().contains(QStringLiteral("__zarvo_verbose")));

        c.f.p().setDeveloperMode(true);
        c.send(QStringLiteral("/cursor fix it"));
        QCOMPARE(c.dispatch.calls.last().value(QStringLiteral("__zarvo_verbose")), QJsonValue(true));
        QCOMPARE(c.texts().last(), QStringLiteral("❌ Cursor를 찾을 수 없어요\n\n─── developer diagnostics (/cursor) ───\nno window"));
    }

    // /cursor shows what the agent's card shows: the editor's full path and
    // that it runs outside the sandbox, and that path is the one that runs.
    // No editor here: it says so and dispatches nothing.
    void slashCommandNamesTheEditorItRuns()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::ko);
        c.dispatch.program = QStringLiteral("/usr/bin/env");
        c.send(QStringLiteral("/cursor fix it"));
        QCOMPARE(c.dispatch.calls.size(), 1);
        // The path travels with the arguments, so the tool is told to run the program that the
        // step line names.
        QCOMPARE(c.dispatch.calls.first().value(QStringLiteral("__zarvo_program")).toString(), QStringLiteral("/usr/bin/env"));
        QCOMPARE(c.texts().at(c.texts().size() - 2),
                 QStringLiteral("[step:thinking] Cursor IDE로 디스패치 중...\n샌드박스 밖에서 실행됩니다: /usr/bin/env"));

        c.f.p().setLocale(AppLocale::en);
        c.dispatch.missing = QStringLiteral("Cursor is not running.");
        // Marks where the second send begins, because the messages of the first are still in the
        // tab.
        const qsizetype before = c.texts().size();
        c.send(QStringLiteral("/cursor fix it"));
        // The count stays at one from the first send, so the refusal came before the tool was
        // executed.
        QCOMPARE(c.dispatch.calls.size(), 1);
        // Two messages are expected, the user's own line and the refusal. No dispatch step is
        // shown for something that didn't start.
        QCOMPARE(c.texts().mid(before), (QStringList{QStringLiteral("/cursor fix it"), QStringLiteral("❌ Cursor is not running.")}));
    }

    // Runtime steps become step lines as they come, the answer is typed out
    // whole and the desktop hears its head.
    void localAgentShowsStepsAndNotifies()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::ko);
        c.f.memo().updateMemo(QStringLiteral("보고서 정리"));
        // At 150 characters the answer is longer than the 100 a notice shows, so the notice must
        // be cut while the chat message stays whole.
        const QString answer = QString(150, QChar(u'가'));
        QString seenContext;
        QString seenRequest;
        // Starts as true so that the check for false below can't pass unless the runner was called
        // and set it.
        bool seenVerbose = true;
        QStringList linesDuringRun;
        // The coroutine writes to locals it captured by reference. That works because waitFor()
        // below keeps this function, and so those locals, in place until the run is over.
        c.chat().localAgentRun() = [&](QString request, QString context, auto onStep, bool verbose) -> QCoro::Task<QString> {
            seenRequest = request;
            seenContext = context;
            seenVerbose = verbose;
            onStep(QStringLiteral("warn"), QStringLiteral("경고"), QStringLiteral("권한 없음"));
            onStep(QStringLiteral("screenshot"), QStringLiteral("화면"), QStringLiteral("캡처"));
            onStep(QStringLiteral("planning"), QStringLiteral("계획"), QStringLiteral("두 단계"));
            onStep(QStringLiteral("done"), QStringLiteral("완료"), QStringLiteral("끝"));
            // Taken before the answer is returned, so these lines prove that steps are posted
            // during the run and not gathered up at its end.
            linesDuringRun = c.texts();
            co_return answer;
        };
        QCoro::waitFor(c.chat()._executeLocalAgent(QStringLiteral("바탕화면 정리")));

        QCOMPARE(seenRequest, QStringLiteral("바탕화면 정리"));
        QVERIFY2(seenContext.startsWith(QStringLiteral("User memo:\n보고서 정리\n\nTasks:\n")), qPrintable(seenContext));
        QVERIFY(!seenVerbose);
        // The opening line comes first, then one line per step with title and detail joined by a
        // middle dot. The step kinds are mapped to fewer line kinds: warn and done become
        // analyzing, screenshot becomes capturing and planning becomes thinking.
        QCOMPARE(linesDuringRun, (QStringList{QStringLiteral("[step:thinking] 로컬 에이전트를 시작합니다"),
                                              QStringLiteral("[step:analyzing] 경고 · 권한 없음"),
                                              QStringLiteral("[step:capturing] 화면 · 캡처"),
                                              QStringLiteral("[step:thinking] 계획 · 두 단계"),
                                              QStringLiteral("[step:analyzing] 완료 · 끝")}));
        // Five step lines and the answer make six, so the run adds nothing else to the tab.
        QCOMPARE(c.texts().size(), 6);
        QCOMPARE(c.texts().last(), answer);
        // A message still marked as streaming would look unfinished, so the flag must be cleared
        // once the text is complete.
        QVERIFY(!c.chat().currentChatTab()->messages.last()->isStreaming);
        QCOMPARE(c.desktop->shown.size(), 1);
        QCOMPARE(c.desktop->shown[0].title, QStringLiteral("Zarvo 로컬 에이전트 완료"));
        // The notice body is the first 100 characters and three dots, 103 in all.
        QCOMPARE(c.desktop->shown[0].body, answer.left(100) + QStringLiteral("..."));
        QCOMPARE(c.desktop->shown[0].appId, QStringLiteral("Zarvo"));
    }

    // An allowed step that failed is never hidden behind the model's
    // "done": the answer and the notice say so first, and the run's phase
    // follows each step.
    void localAgentFailedStepIsTold()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::en);
        using Phase = ChatController::AgentRunPhase;
        QList<Phase> phases;
        QStringList kinds;
        c.chat().localAgentRun() = [&](QString, QString, auto onStep, bool) -> QCoro::Task<QString> {
            // Reads the phase straight after each step, because the next step overwrites it.
            const auto stepped = [&](const char *kind, const char *title, const char *detail) {
                onStep(QString::fromLatin1(kind), QString::fromLatin1(title), QString::fromLatin1(detail));
                phases.append(c.chat().agentRunPhase());
            };
            stepped("analyzing", "KakaoTalk send", "Sending to Kim...");
            stepped("approval", "KakaoTalk send", "Waiting for approval...");
            stepped("analyzing", "KakaoTalk send", "Allowed — running...");
            stepped("failed", "KakaoTalk send failed", "KakaoTalk send error: no EWMH window manager is running");
            stepped("analyzing", "Terminal", "ls");
            stepped("declined", "Terminal declined", "The user declined this step");
            stepped("notrun", "Write file not run", "No answer in 2 minutes; it did not run");
            stepped("done", "Done", "Sent to Kim on KakaoTalk.");
            co_return QStringLiteral("Sent to Kim on KakaoTalk.");
        };
        QCoro::waitFor(c.chat()._executeLocalAgent(QStringLiteral("send Kim the report")));

        // The same step kind can give different phases: "analyzing" means working at the start of
        // a call, but runningStep when it follows an approval. The fifth step opens a new call,
        // which clears the failed phase and goes back to working.
        QCOMPARE(phases, (QList<Phase>{Phase::working, Phase::waitingOnCard, Phase::runningStep, Phase::failed,
                                       Phase::working, Phase::declined, Phase::notRun, Phase::working}));
        QVERIFY(c.texts().contains(QStringLiteral("[step:failed] KakaoTalk send failed · KakaoTalk send error: no EWMH window manager is running")));
        QVERIFY(c.texts().contains(QStringLiteral("[step:declined] Terminal declined · The user declined this step")));
        // Every step that did not go through is named, not only the first.
        const QString note = QStringLiteral("⚠️ 1 step failed · 1 step declined · 1 step not run: KakaoTalk send failed, "
                                            "Terminal declined, Write file not run");
        // The model claims success, so the note has to stand before its words, with a blank line
        // between.
        QCOMPARE(c.texts().last(), note + QStringLiteral("\n\nSent to Kim on KakaoTalk."));
        QCOMPARE(c.desktop->shown.size(), 1);
        // The note alone is 113 characters long, so the cut falls inside it: the notice ends with
        // "Write..." and the model's claim doesn't appear.
        QCOMPARE(c.desktop->shown[0].body, note.left(100) + QStringLiteral("..."));
        // The closing "done" step sets the phase back to working, and the end of the run leaves it
        // there.
        QCOMPARE(c.chat().agentRunPhase(), Phase::working);
    }

    // A step the user's Stop cut short is a stop: no failure is counted,
    // told in the answer or in the notice, and its line says "stopped". Two
    // failed steps are both named, and each tool call's first line is
    // marked, so the run counts calls rather than lines.
    void localAgentStopIsNoFailure()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::en);
        c.chat().localAgentRun() = [&](QString, QString, auto onStep, bool) -> QCoro::Task<QString> {
            onStep(QStringLiteral("analyzing"), QStringLiteral("Run in terminal"), QStringLiteral("sleep 60"));
            onStep(QStringLiteral("approval"), QStringLiteral("Run in terminal"), QStringLiteral("Waiting for approval..."));
            onStep(QStringLiteral("allowed"), QStringLiteral("Run in terminal"), QStringLiteral("Allowed — running..."));
            onStep(QStringLiteral("stopped"), QStringLiteral("Run in terminal stopped"), QStringLiteral("Terminal error: stopped"));
            // The runner returns the runtime's own stop text in the chosen language, which the
            // check below compares with the posted message.
            co_return LocalAgentRuntime::stoppedText(AppLocale::en);
        };
        QCoro::waitFor(c.chat()._executeLocalAgent(QStringLiteral("wait a minute")));
        QVERIFY(c.texts().contains(QStringLiteral("[step:stopped] Run in terminal stopped · Terminal error: stopped")));
        // An exact match, so no warning note was put in front as there is after a failed or
        // declined step.
        QCOMPARE(c.texts().last(), LocalAgentRuntime::stoppedText(AppLocale::en));
        QCOMPARE(c.desktop->shown.size(), 1);
        QVERIFY2(!c.desktop->shown[0].body.contains(QStringLiteral("failed")), qPrintable(c.desktop->shown[0].body));
        // Collects the lines flagged as the start of a tool call. Four steps were reported, but
        // approval, allowed and stopped continue the call that "analyzing" opened, so one line is
        // expected.
        QStringList calls;
        for (const ChatMessagePtr &m : c.chat().currentChatTab()->messages)
            if (m->opensToolCall)
                calls << m->text;
        QCOMPARE(calls, QStringList{QStringLiteral("[step:analyzing] Run in terminal · sleep 60")});
    }

    void localAgentTwoFailuresAreBothNamed()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::en);
        c.chat().localAgentRun() = [&](QString, QString, auto onStep, bool) -> QCoro::Task<QString> {
            onStep(QStringLiteral("analyzing"), QStringLiteral("Run in terminal"), QStringLiteral("make"));
            onStep(QStringLiteral("failed"), QStringLiteral("Run in terminal failed"), QStringLiteral("exit 2"));
            onStep(QStringLiteral("analyzing"), QStringLiteral("Open file"), QStringLiteral("notes.txt"));
            onStep(QStringLiteral("failed"), QStringLiteral("Open file failed"), QStringLiteral("No app opens it here"));
            onStep(QStringLiteral("done"), QStringLiteral("Ended"), QStringLiteral("Tried twice."));
            co_return QStringLiteral("Tried twice.");
        };
        QCoro::waitFor(c.chat()._executeLocalAgent(QStringLiteral("build and open")));
        // Steps with the same outcome share one count, with the plural "steps", and their titles
        // follow in the order they failed.
        const QString note = QStringLiteral("⚠️ 2 steps failed: Run in terminal failed, Open file failed");
        QCOMPARE(c.texts().last(), note + QStringLiteral("\n\nTried twice."));
        QCOMPARE(c.desktop->shown.size(), 1);
        // The notice puts a single line break between note and answer where the chat message has
        // two. At 72 characters the whole text is below the limit and isn't cut.
        QCOMPARE(c.desktop->shown[0].body, note + QStringLiteral("\nTried twice."));
    }

    void localAgentErrorIsPosted()
    {
        Chat c;
        c.f.p().setLocale(AppLocale::en);
        c.chat().localAgentRun() = [](QString, QString, auto, bool) -> QCoro::Task<QString> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is then carried by the task and raised where the task is awaited, not
            // at the call itself.
            throw std::runtime_error("runtime exploded");
            co_return QString();
        };
        QCoro::waitFor(c.chat()._executeLocalAgent(QStringLiteral("x")));
        // The error message takes the place of the answer, right after the opening line, and the
        // exception doesn't leave _executeLocalAgent().
        QCOMPARE(c.texts(), (QStringList{QStringLiteral("[step:thinking] Starting local agent"),
                                         QStringLiteral("Local agent error: runtime exploded")}));
        QVERIFY(c.desktop->shown.isEmpty());
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included after it because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestChatLocalAgent)
#include "test_chat_local_agent.moc"
