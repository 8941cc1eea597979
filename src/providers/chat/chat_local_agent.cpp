// The two send roads that end on the user's own computer: the local agent
// and the coding slash commands that hand a prompt to the Cursor editor.
#include "providers/chat/chat_controller.h"

#include "providers/chat/chat_failure.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/agent/approval_gate.h"
#include "services/agent/local_agent_runtime.h"
#include "services/agent/run_outcome.h"
#include "services/agent/tool_consent.h"
#include "services/agent/tools/outside_program.h"
#include "services/agent/tools/cursor_dispatch_tool.h"
#include "services/calendar/notification_service.h"
#include "services/chat/chat_texts.h"
#include "services/learning/learning_engine_service.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace {

const char kLocalAgentTag[] = "LocalAgent";
// QT_TRANSLATE_NOOP only marks the text for extraction; the translation is looked up at the tx()
// call, which has to name the same context, "ChatLocalAgent".
const char kLocalAgentDoneTitle[] = QT_TRANSLATE_NOOP("ChatLocalAgent", "Zarvo local agent done");

const char kCursorUsage[] = QT_TRANSLATE_NOOP("ChatLocalAgent",
                                              "Usage: `/cursor <prompt for Cursor>`\n"
                                              "e.g. `/cursor add a dark mode toggle to the settings page`\n"
                                              "Options:\n"
                                              "  • If the first word is an absolute path, Cursor opens that folder first.\n"
                                              "  • `--ask` at the end: Chat (read-only) mode instead of Composer.\n"
                                              "  • `--noenter` at the end: type only, don't press Enter.");
const char kCursorEmptyPrompt[] = QT_TRANSLATE_NOOP(
    "ChatLocalAgent", "⚠️ The prompt is empty. Write what to do after the workspace path.");

// The runtime's many step kinds fold into the three the step lines draw.
QString stepKindOf(const QString &kind)
{
    if (kind == QLatin1String("thinking") || kind == QLatin1String("planning"))
        return QStringLiteral("thinking");
    if (kind == QLatin1String("capturing") || kind == QLatin1String("screenshot"))
        return QStringLiteral("capturing");
    // A step that failed, was declined or never ran keeps its own mark: the
    // run's header and its answer count them.
    if (kind == RunOutcome::kFailed || kind == RunOutcome::kDeclined || kind == RunOutcome::kNotRun
        || kind == RunOutcome::kStopped)
        return kind;
    // Every other kind lands here, "approval" and "warn" among them.
    return QStringLiteral("analyzing");
}

// The kinds a tool call's first line comes with (the runtime's own list).
bool opensToolCall(const QString &kind)
{
    // Needs the runtime's own kind, not the folded one: stepKindOf turns "warn" into "analyzing",
    // and "approval" as well, which opens no call.
    return kind == QLatin1String("analyzing") || kind == QLatin1String("capturing") || kind == QLatin1String("screenshot")
           || kind == QLatin1String("warn");
}

// Runs of white space split the arguments; the same notion of white space
// as QString::trimmed, so that no blank survives in a token.
QStringList tokensOf(const QString &text)
{
    QStringList out;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A run of blanks finds `current` already empty after its first one, so "a  b" gives
            // two tokens and no empty one between them.
            if (!current.isEmpty())
                out.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    // The last token has no white space after it to close it.
    if (!current.isEmpty())
        out.append(current);
    return out;
}

bool looksLikeAbsolutePath(const QString &token)
{
    // The separator after the colon is required: "C:/work" and "C:\work" match, "C:work" does not.
    // Only the form is judged here; whether the folder exists is for the caller to check.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return token.startsWith(QLatin1Char('/')) || drive.match(token).hasMatch();
}

} // namespace

// The earlier phase matters only after a card: "approval" gives waitingOnCard, then "analyzing"
// gives runningStep, and a further "analyzing" gives working. Declined, notRun and failed likewise
// last only until the next step of another kind.
ChatController::AgentRunPhase ChatController::phaseAfter(AgentRunPhase phase, const QString &kind)
{
    if (kind == QLatin1String("approval"))
        return AgentRunPhase::waitingOnCard;
    if (kind == RunOutcome::kDeclined)
        return AgentRunPhase::declined;
    if (kind == RunOutcome::kNotRun)
        return AgentRunPhase::notRun;
    if (kind == RunOutcome::kFailed)
        return AgentRunPhase::failed;
    // The step that follows an answered card is the allowed step starting.
    if (phase == AgentRunPhase::waitingOnCard
        && (kind == QLatin1String("analyzing") || kind == LocalAgentRuntime::kAllowed))
        return AgentRunPhase::runningStep;
    return AgentRunPhase::working;
}

bool ChatController::localAgentRunning() const
{
    return _provider.localAgent().isRunning();
}

bool ChatController::chatApprovalWaiting() const
{
    // Approvals are filed by where they were asked; those waiting elsewhere do not count.
    return !_provider.approvals().pendingOn(QStringLiteral("chat")).isEmpty();
}

void ChatController::stopLocalAgent()
{
    // Without a run there is nothing to log, stop or announce.
    if (!localAgentRunning())
        return;
    zlog(kLocalAgentTag, QStringLiteral("Stopped by the user"));
    _provider.localAgent().stop();
    _provider.notifyListeners();
}

QCoro::Task<> ChatController::_executeLocalAgent(QString request)
{
    // The controller may be destroyed while this coroutine is suspended. The QPointer then turns
    // null, so it is tested after each co_await before a member is touched.
    QPointer<ChatController> self(this);
    // The request is the user's own text: its length is enough for the log.
    zlog(kLocalAgentTag, QStringLiteral("Starting: ") + QString::number(request.size()) + QStringLiteral(" chars"));
    _provider.localAgent().setLocale(_provider.s().locale);
    _provider.learning().recordLocalAgent(request);
    // The tab is fixed for the whole run: steps, answer and errors go there even when the user
    // selects another tab meanwhile.
    const ChatTabPtr tab = currentChatTab();
    // Held weakly, so that this member does not keep a tab alive once the run has let go of it.
    _localAgentTab = tab;
    _agentRunPhase = AgentRunPhase::working;
    postAssistant(tab, QStringLiteral("[step:thinking] ") + _provider.s().tx("ChatLocalAgent", "Starting local agent"));
    _provider.notifyListeners();

    // The handler only stores the exception; the report comes after the last check that the
    // controller still exists.
    std::exception_ptr failure;
    try {
        const MemoController &memo = _provider.memo();
        QStringList taskLines;
        for (const TaskItem &t : memo.rawTasks())
            taskLines.append(QStringLiteral("- ") + t.displayText);
        const QString context = QStringLiteral("User memo:\n") + memo.memoText() + QStringLiteral("\n\nTasks:\n")
                                + taskLines.join(QLatin1Char('\n'));
        // Shared, because the step callback is copied into a std::function while this coroutine
        // reads the same counts once the run is over.
        auto outcome = std::make_shared<RunOutcome>();
        auto onStep = [self, tab, outcome](const QString &kind, const QString &title, const QString &detail) {
            if (!self)
                return;
            // For example, kind "planning", title "Plan" and detail "2 steps" give
            // "[step:thinking] Plan · 2 steps".
            const QString line = QStringLiteral("[step:") + stepKindOf(kind) + QStringLiteral("] ") + title
                                 + QStringLiteral(" · ") + detail;
            self->_agentProgressLine = line;
            // The outcome and the phase take the original kind; the folded one would hide
            // "approval" from phaseAfter. Both are updated before the listeners are told, so that
            // they read the new state.
            outcome->count(kind, title);
            self->_agentRunPhase = phaseAfter(self->_agentRunPhase, kind);
            self->postAssistant(tab, line)->opensToolCall = opensToolCall(kind);
            self->_provider.notifyListeners();
        };
        // Bound on the first run and kept for later ones, unless a replacement was set before. The
        // lambda holds a bare pointer, so the provider's runtime has to outlive it.
        if (!_localAgentRun) {
            LocalAgentRuntime *runtime = &_provider.localAgent();
            _localAgentRun = [runtime](QString req, QString ctx, LocalAgentRuntime::StepCallback step, bool verbose) {
                return runtime->execute(std::move(req), std::move(ctx), std::move(step), verbose);
            };
        }
        // A local copy keeps the callable alive across the suspension, even if the member is
        // replaced or the controller goes; a lambda that is itself a coroutine reads its captures
        // from that object.
        const LocalAgentRun run = _localAgentRun;
        const QString modelAnswer = co_await run(request, context, onStep, _provider.developerMode());
        if (!self)
            co_return;
        // The model's closing sentence may read as done over a step that
        // failed: the count stands first, in the chat and in the notice.
        const QString note = outcome->answerNote(_provider.s());
        const QString answer = note.isEmpty() ? modelAnswer : note + QStringLiteral("\n\n") + modelAnswer;
        // The listeners hear of the still empty message first, then the typewriter fills it.
        ChatMessagePtr message = postTypedAnswer(tab, answer);
        _provider.notifyListeners();
        co_await _streamToMessage(message, answer);
        if (!self)
            co_return;
        // Covers a typewriter that returned with the message still marked as streaming.
        if (message->isStreaming)
            setMessageStreaming(message, false);
        // Still inside the try: an exception from the notification is reported in the chat as a
        // local agent error, although the answer is already there.
        co_await NotificationService::instance().showNotification(ChatTexts::notificationBody(answer),
                                                                  _provider.s().tx("ChatLocalAgent", kLocalAgentDoneTitle),
                                                                  QStringLiteral("Zarvo"));
        if (!self)
            co_return;
        zlog(kLocalAgentTag, QStringLiteral("Completed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Reached on success and failure alike, so that the phase of the last step does not outlast
    // the run.
    _agentRunPhase = AgentRunPhase::working;
    if (failure) {
        const ChatFailure f = chatFailureOf(failure);
        zlog(kLocalAgentTag, QStringLiteral("Error: ") + f.text);
        postAssistant(tab, _provider.s().tx("ChatLocalAgent", "Local agent error: ")
                               + (_provider.developerMode() ? _formatDevException(f.text, f.type) : f.text));
    }
    _provider.notifyListeners();
}

bool ChatController::_isCursorSlashCommand(const QString &text)
{
    QString t = text;
    // Only leading white space is dropped. Trailing blanks stay, since a blank after the word is
    // part of the test below: "  /Cursor fix it" becomes "/cursor fix it" and matches.
    qsizetype start = 0;
    while (start < t.size() && t.at(start).isSpace())
        ++start;
    t = t.mid(start).toLower();
    for (const ChatTexts::SlashCommand &command : ChatTexts::slashCommands()) {
        const QString &word = command.name;
        // The bare word counts as a command too; for it _handleCursorSlashCommand answers with the
        // usage text.
        if (t == word)
            return true;
        // A blank or a line break must follow the word; "/cursor\t…" and
        // "/cursorx" are ordinary requests.
        if (t.startsWith(word) && t.size() > word.size()
            && (t.at(word.size()) == QLatin1Char(' ') || t.at(word.size()) == QLatin1Char('\n')))
            return true;
    }
    return false;
}

QCoro::Task<> ChatController::_handleCursorSlashCommand(QString text, ChatTabPtr tab)
{
    QPointer<ChatController> self(this);
    const QString trimmed = text.trimmed();
    QString arguments;
    // Cuts off the command word at the first white space, whichever command it was: "/cursor  add
    // x" leaves "add x". Without any white space the arguments stay empty.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed.at(i).isSpace()) {
            arguments = trimmed.mid(i + 1).trimmed();
            break;
        }
    }
    _provider.learning().recordConnectorUsed(QStringLiteral("cursor"), arguments);
    if (arguments.isEmpty()) {
        postAssistant(tab, _provider.s().tx("ChatLocalAgent", kCursorUsage));
        co_return;
    }

    QString mode = QStringLiteral("agent");
    bool submit = true;
    QStringList kept;
    // The options are taken out wherever they stand and must match exactly, case included. "fix
    // --ask tests" gives mode "chat" and the prompt "fix tests".
    for (const QString &token : tokensOf(arguments)) {
        if (token == QLatin1String("--ask"))
            mode = QStringLiteral("chat");
        else if (token == QLatin1String("--noenter"))
            submit = false;
        else
            kept.append(token);
    }
    // Only a folder that exists is opened, and only in its resolved form, so
    // that the editor never receives a path the user did not point at.
    QString workspace;
    // A first word that looks like a path but is no existing folder stays in the prompt, so a
    // request may well begin with a slash. When the folder exists, it is removed and only the rest
    // is typed.
    if (!kept.isEmpty() && looksLikeAbsolutePath(kept.first())) {
        const QFileInfo folder(kept.first());
        if (folder.isDir()) {
            workspace = folder.canonicalFilePath();
            kept.removeFirst();
        }
    }
    // Rejoining with single blanks flattens the prompt: line breaks and runs of blanks inside it
    // each become one blank.
    const QString prompt = kept.join(QLatin1Char(' ')).trimmed();
    // Arguments were given, but nothing is left of them, as with "/cursor --ask" or a folder
    // alone.
    if (prompt.isEmpty()) {
        postAssistant(tab, _provider.s().tx("ChatLocalAgent", kCursorEmptyPrompt));
        co_return;
    }

    QJsonObject args{{QStringLiteral("prompt"), prompt}};
    // The key is left out rather than sent empty when no folder was given.
    if (!workspace.isEmpty())
        args.insert(QStringLiteral("workspacePath"), workspace);
    args.insert(QStringLiteral("mode"), mode);
    args.insert(QStringLiteral("submit"), submit);
    const bool verbose = _provider.developerMode();
    if (verbose)
        args.insert(QStringLiteral("__zarvo_verbose"), true);

    // Owned by the coroutine's frame, so the tool lives until its awaited execute() has finished.
    std::unique_ptr<AgentTool> tool;
    if (_cursorToolFactory) {
        tool = _cursorToolFactory();
    } else {
        // Kept under its concrete type until the locale is set, then handed over as the general
        // AgentTool. A tool from the factory gets no locale here.
        auto cursor = std::make_unique<CursorDispatchTool>();
        cursor->setLocale(_provider.s().locale);
        tool = std::move(cursor);
    }
    // No editor here: said at once, before anything is dispatched.
    if (const std::optional<QString> missing = tool->unavailable(args)) {
        postAssistant(tab, QStringLiteral("❌ ") + *missing);
        _provider.notifyListeners();
        co_return;
    }
    // As the agent's card shows it: the editor's full path, outside the
    // sandbox; that path, and no other cursor on the search path, is the one
    // that runs.
    QString line = QStringLiteral("[step:thinking] ") + _provider.s().tx("ChatLocalAgent", "Dispatching to Cursor IDE...")
                   + (workspace.isEmpty() ? QString() : QStringLiteral(" (") + workspace + QStringLiteral(")"));
    if (const std::optional<QString> program = tool->outsideProgram(args)) {
        line += QLatin1Char('\n') + ToolConsent::outsideSandboxLines(*program, _provider.s().locale).join(QLatin1Char('\n'));
        // Added to the same arguments that execute() receives, so the program shown in the line
        // and the one passed on are the same value.
        args.insert(OutsideProgram::kProgramFlag, *program);
    }
    postAssistant(tab, line);
    _provider.notifyListeners();

    const ToolResult result = co_await tool->execute(args);
    if (!self)
        co_return;
    // A failed dispatch is an ordinary result here, not an exception: its output is posted with a
    // mark in front.
    QString resultText = result.success() ? result.output() : QStringLiteral("❌ ") + result.output();
    if (verbose && result.metadata()) {
        const QJsonValue diagnostics = result.metadata()->value(QStringLiteral("diagnostics"));
        // Diagnostics are added only in developer mode, and only when the tool supplied them as a
        // string.
        if (diagnostics.isString())
            resultText += QStringLiteral("\n\n─── developer diagnostics (/cursor) ───\n") + diagnostics.toString();
    }
    postAssistant(tab, resultText);
    _provider.notifyListeners();
}
