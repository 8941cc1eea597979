/*
 * Runs a user's request as a conversation between a Gemini model and a set of desktop tools.
 * execute() opens a run, turns its exceptions into an answer and closes it again; _run() keeps the
 * conversation and asks the model through _callGemini() until a reply holds no function call.
 * _runCall() takes a function call through the refusals and the approval gate to its tool, and its
 * response goes back to the model in the next round. The run id, start time, stop flag and count
 * of unfinished steps belong to the runtime, so only one run can be under way at a time. The model
 * can call only what the tool list holds when the run asks.
 */
#include "services/agent/local_agent_runtime.h"

#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "services/agent/approval_gate.h"
#include "services/agent/run_outcome.h"
#include "services/agent/tool_consent.h"

#include "services/agent/tools/agent_tool.h"
#include "services/agent/tools/claude_code_dispatch_tool.h"
#include "services/agent/tools/cursor_dispatch_tool.h"
#include "services/agent/tools/desktop_control_tool.h"
#include "services/agent/tools/file_copy_tool.h"
#include "services/agent/tools/file_list_tool.h"
#include "services/agent/tools/file_read_tool.h"
#include "services/agent/tools/file_search_tool.h"
#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/file_write_tool.h"
#include "services/agent/tools/kakao_talk_send_tool.h"
#include "services/agent/tools/keyboard_type_tool.h"
#include "services/agent/tools/mouse_click_tool.h"
#include "services/agent/tools/office_tool.h"
#include "services/agent/tools/outside_program.h"
#include "services/agent/tools/terminal_programs.h"
#include "services/agent/tools/process_start_tool.h"
#include "services/agent/tools/screenshot_tool.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "services/agent/tools/window_focus_tool.h"
#include "services/ai/model_text.h"
#include "services/ai/zarvo_api_client.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/redaction.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/credential_lookup_tool.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QVariant>

#include <exception>
#include <stdexcept>

namespace {

// Goes with each model call as the first argument of postGeminiProxy().
const QString kTag = QStringLiteral("local-agent");

// The run's fixed answers reach the chat as they stand: in the user's language.
const char kBusy[] = QT_TRANSLATE_NOOP("LocalAgentRuntime",
                                       "The local agent is already running. Try again when it has finished.");
// The figure is written into the text and not filled in from kMaxToolCalls, so the two have to
// change together, translations included.
const char kCallLimit[] = QT_TRANSLATE_NOOP(
    "LocalAgentRuntime",
    "Reached the limit of 15 tool calls. The task may be too complex, or the agent may be going round in circles.");
// The answer when _callGemini() gives nothing back; the cause is in the log and not in the chat.
const char kNoReply[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "Couldn't reach the AI.");
// Covers a "candidates" that is missing, null or an empty list. One of another type goes to
// malformed() instead.
const char kNoCandidates[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "The AI's reply was empty.");
const char kNoContent[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "Couldn't read the AI's reply.");
const char kNoParts[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "The AI's reply had no content.");
// The final answer when a reply has neither a function call nor a text part.
const char kDone[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "The task is done.");
// Ends in a space because execute() puts the exception's text straight after it.
const char kRunError[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "Agent run error: ");
// Both _run() and stoppedText() translate this one constant, so a stopped run's answer and the
// text offered to callers have the same source.
const char kStopped[] = QT_TRANSLATE_NOOP("LocalAgentRuntime", "⏹ You stopped the local agent's run.");

// systemInstruction() joins these with newlines and, for an English user, swaps the exact words "
// in Korean". A line that should follow the user's language has to use that wording: rule 1
// becomes "Always respond in English", while "(Korean ok)" stays as it is.
const char *const kInstructionLines[] = {
    "You are Zarvo Local Agent — a powerful AI that controls the user's computer directly.",
    "You can browse files, execute terminal commands, take screenshots, click/type on screen, and send KakaoTalk messages.",
    "",
    "RULES:",
    "1. Always respond in Korean (user's language)",
    "2. Think step-by-step before acting. Plan your actions.",
    "3. Use file_search and file_list to explore before file_read",
    "4. For GUI tasks (editing PPT, HWP, etc.): use process_start to open the app, then screenshot + mouse_click + keyboard_type",
    "5. For KakaoTalk: use kakao_send tool directly",
    "6. For dangerous operations, warn the user in your final response",
    "7. Chain multiple tools to complete complex tasks",
    "8. After completing actions, provide a summary of what was done",
    "",
    "WORKFLOW for WORD / EXCEL (.docx/.xlsx) — PREFER office_control over GUI clicking:",
    "1. For creating/editing spreadsheets or documents, call office_control directly. It is far faster",
    "   and more reliable than screenshot+click (no GUI needed):",
    "   - Excel: office_control op=\"excel_write\" path=<abs .xlsx> rows=[[\"이름\",\"점수\"],[\"길동\",90]] open=true",
    "   - Word:  office_control op=\"word_write\" path=<abs .docx> heading=\"제목\" paragraphs=[\"본문1\",\"본문2\"] open=true",
    "2. To live-control an already-open Office app, use op=\"excel_com\"/\"word_com\" (needs MS Office).",
    "3. Only fall back to screenshot + mouse_click + keyboard_type for apps office_control can't handle (e.g. HWP, PPT).",
    "",
    "WORKFLOW for OTHER GUI apps (Explorer, Settings, HWP, dialogs, etc.) — PREFER desktop_control over screenshot+click:",
    "1. process_start to open the app if needed.",
    "2. Call desktop_control op=\"perceive\" to get the foreground window's interactive elements (indexed, with names) — fast & resolution-independent.",
    "3. Call desktop_control op=\"click\"/\"invoke\"/\"type\" (with index, and text for type) on the SAME window. Re-perceive after the UI changes.",
    "4. Only fall back to screenshot + mouse_click + keyboard_type when an element is not exposed via UI Automation (e.g. custom-drawn canvas).",
    "",
    "WORKFLOW for LAUNCHING & CONTROLLING ANY DESKTOP APP (\"카카오톡 켜서 ~\", \"메모장 열어서 ~\", \"OO 앱 실행해서 ~\"):",
    "1. process_start to LAUNCH the app by name/exe (e.g. \"KakaoTalk\", \"notepad\", or a full path). Wait ~1.5s for it to appear.",
    "2. window_focus the app so it is frontmost.",
    "3. desktop_control op=\"perceive\" to read the app window's interactive elements (indexed) — then op=\"click\"/\"invoke\"/\"type\" on them. Re-perceive after the UI changes.",
    "4. Fall back to screenshot + mouse_click + keyboard_type only for custom-drawn areas UI Automation can't see.",
    "5. This \"launch → perceive → act\" loop works for ANY installed program, not just the ones listed above.",
    "6. Common global desktop apps you can launch this way: Slack, Discord, Notion, Spotify, Zoom, Microsoft Teams/Outlook/Word/Excel/PowerPoint, Telegram Desktop, WhatsApp, VS Code, Chrome/Edge, Adobe Reader, Figma desktop, Steam. Launch by app name; for Electron/GPU apps (Slack, Discord, Notion, VS Code, Teams) UI Automation may be partial — re-perceive, and use screenshot+click for canvas-drawn areas.",
    "",
    "WORKFLOW for KakaoTalk:",
    "- To just SEND a message/file to someone: use kakao_send with recipient name (+ filePath) — fastest, no window juggling.",
    "- To OPEN the KakaoTalk app and control it (read chats, navigate friends/chats, \"카톡 켜줘/열어서 ~\"): process_start \"KakaoTalk\" → window_focus → desktop_control perceive/click/type (the launch→control loop above).",
    "",
    "WORKFLOW for KakaoTalk file sending:",
    "1. Find/create the file first using file tools",
    "2. Use kakao_send with recipient name and filePath",
    "",
    "WORKFLOW for CODING tasks (e.g. \"커서에서 ~ 코딩해줘\", \"open Cursor and refactor X\", \"add dark mode in <project>\"):",
    "1. If the user mentions a specific project folder, use file_search/file_list to confirm the absolute path.",
    "2. Call cursor_dispatch with a precise, self-contained prompt (Korean ok). Include file paths, behavior, and acceptance criteria so Cursor can act without follow-up questions.",
    "3. Pass workspacePath ONLY when user clearly named a folder; otherwise dispatch to the active Cursor window.",
    "4. Default mode is 'agent' (Composer ⌘I) which actually edits code; use 'chat' only when the user just wants to ask, not edit.",
    "5. After dispatch, summarize in Korean what was sent so the user knows Cursor is now working.",
    "",
    "WORKFLOW for WEB/BROWSER tasks (e.g. \"log into portal\", \"check ExampleLMS assignments\", \"fill a form\"):",
    "1. process_start with \"msedge\" (or \"chrome\") and arg \"--new-window https://target-site\" to open the browser",
    "2. Wait ~2 seconds, then screenshot to see the page",
    "3. Use mouse_click at precise coordinates, keyboard_type for text inputs, and specialKey \"Tab\"/\"Enter\" to navigate",
    "4. screenshot after each meaningful interaction to verify state",
    "5. For login pages, fill username first, Tab or click password field, then type password, Enter",
    "6. Use window_focus to ensure the browser window is frontmost before typing",
    "7. Once the task is complete (info gathered / submission confirmed), summarize findings in Korean for the user",
    "",
    "WORKFLOW for tasks that need LOGIN / SAVED CREDENTIALS:",
    "1. BEFORE opening the login page, call get_credential with a short query (e.g. \"webmail\", \"cloudstore\", \"회사 이메일\") to see if the user has a saved entry in their secure vault.",
    "2. If a credential is found, use the returned username/password in the login form via keyboard_type.",
    "3. If get_credential reports no match, ask the user to add one in Settings → 민감정보 보관함 (Credentials Vault), or proceed without auto-login.",
    "4. NEVER print or echo the password back to the user — just confirm \"saved credential 사용해서 로그인했어요\" and continue.",
};

// Throws up to execute(), which makes the text part of the run's answer. It is for a piece of the
// wrong type; a piece that is merely missing from the reply's outer layers gets one of the fixed
// answers above. Being noreturn, it lets callers read on without an else.
[[noreturn]] void malformed(const char *what)
{
    throw std::runtime_error(std::string("malformed model reply: ") + what);
}

// QJsonObject::value() gives Undefined for a key that is not there, so a missing key and an
// explicit JSON null count as the same thing.
bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// A value as the detail table writes it: an absent one is "null".
QString valueText(const QJsonObject &args, const char *key)
{
    return LocalAgentRuntime::textForm(args.value(QLatin1String(key)));
}

// A text argument, or the empty text when it is absent.
QString textOrEmpty(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    // Tested first because textForm() would turn a missing argument into the word "null".
    return absent(v) ? QString() : LocalAgentRuntime::textForm(v);
}

QJsonObject textPartOf(const QString &text)
{
    QJsonObject part;
    part.insert(QStringLiteral("text"), text);
    return part;
}

// One entry of the conversation. The roles in use are "user" for the opening, "model" for a reply
// and "function" for the tools' responses.
QJsonObject turn(const QString &role, const QJsonArray &parts)
{
    QJsonObject t;
    t.insert(QStringLiteral("role"), role);
    t.insert(QStringLiteral("parts"), parts);
    return t;
}

// Wraps a result as {"functionResponse": {"name": ..., "response": {...}}}. The name repeats the
// one in the call, which is how the model matches a response to what it asked for.
QJsonObject functionResponse(const QString &name, const QJsonObject &response)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("name"), name);
    inner.insert(QStringLiteral("response"), response);
    QJsonObject part;
    part.insert(QStringLiteral("functionResponse"), inner);
    return part;
}

// The password line of a credential lookup: "password: " and the value.
} // namespace

// The end of a run, however it ends: the handles the run was given stop
// working and their passwords leave the redaction filter.
class LocalAgentRuntime::RunSecrets
{
public:
    // Holds a share of the handles, so they are still there to be ended if the runtime is deleted
    // while a run's coroutine is suspended.
    explicit RunSecrets(std::shared_ptr<CredentialHandles> handles)
        : _handles(std::move(handles))
    {
    }
    // A copy would end the run's handles when it went out of scope, while the run still needs
    // them.
    RunSecrets(const RunSecrets &) = delete;
    RunSecrets &operator=(const RunSecrets &) = delete;
    ~RunSecrets() { _handles->endRun(); }

private:
    std::shared_ptr<CredentialHandles> _handles;
};

// A null client means the shared instance. The credential handles and the runner are made here
// because _registerTools() hands plain pointers to them to the tools.
LocalAgentRuntime::LocalAgentRuntime(ZarvoApiClient *client, QObject *parent)
    : QObject(parent)
    , _apiClient(client ? client : &ZarvoApiClient::instance())
    , _credentialHandles(std::make_shared<CredentialHandles>())
    , _runner(new ProcessRunner(this))
{
    // Goes through the setter so that the runtime, which words the cards, and the runner start out
    // with the same sandbox.
    setSandbox(&CommandSandbox::system());
}

// Keeps a plain pointer and does not take ownership, so the sandbox has to outlive its use here.
// _runCall() accepts a null one and marks the card of a command as unsandboxed.
void LocalAgentRuntime::setSandbox(const CommandSandbox *sandbox)
{
    _sandbox = sandbox;
    _runner->setSandbox(sandbox);
}

QString LocalAgentRuntime::stoppedText(AppLocale locale)
{
    return S{locale}.tx("LocalAgentRuntime", kStopped);
}

// The tools keep a locale of their own, so it is passed on to those already registered;
// _registerTools() and setToolForTests() do the same for later ones. During a run, texts made from
// now on are in the new language.
void LocalAgentRuntime::setLocale(AppLocale locale)
{
    _locale = locale;
    for (const auto &t : _tools)
        t->setLocale(locale);
}

// Ends a run early without waiting for it. A model call in flight is not cut off: _run() looks at
// the flag once the reply, or its failure, has come in.
void LocalAgentRuntime::stop()
{
    if (!_isRunning)
        return;
    zlog("LocalAgent", QStringLiteral("Stop requested"));
    // Set before endRun(), which denies the open card and so wakes the step waiting on it. That
    // step reads this flag to tell a stop from the user's "no".
    _stopRequested = true;
    if (_approvals)
        _approvals->endRun(_runId);
    _runner->stop();
}

// Members go before QObject deletes its children, so the tools are destroyed while the
// ProcessRunner they point to still exists.
LocalAgentRuntime::~LocalAgentRuntime() = default;

// Builds the full list first and then swaps it in. It must not run while a call is being carried
// out, because _runCall() holds a plain pointer to its tool across awaits.
void LocalAgentRuntime::_registerTools()
{
    std::vector<std::unique_ptr<AgentTool>> tools;
    tools.push_back(std::make_unique<FileListTool>());
    tools.push_back(std::make_unique<FileReadTool>());
    tools.push_back(std::make_unique<FileWriteTool>());
    tools.push_back(std::make_unique<FileSearchTool>());
    tools.push_back(std::make_unique<FileCopyTool>());
    // Shares the runtime's own runner, the one on which stop() and the end of execute() act.
    tools.push_back(std::make_unique<TerminalExecTool>(nullptr, _runner));
    tools.push_back(std::make_unique<ProcessStartTool>(_runner));
    tools.push_back(std::make_unique<ScreenshotTool>());
    tools.push_back(std::make_unique<MouseClickTool>());
    tools.push_back(std::make_unique<KeyboardTypeTool>(nullptr, _credentialHandles.get()));
    tools.push_back(std::make_unique<WindowFocusTool>());
    tools.push_back(std::make_unique<KakaoTalkSendTool>());
    tools.push_back(std::make_unique<CursorDispatchTool>());
    tools.push_back(std::make_unique<ClaudeCodeDispatchTool>());
    // Shares one set of handles with keyboard_type and desktop_control, so that a handle given out
    // by the lookup means something to the tools that type. RunSecrets ends that same set.
    tools.push_back(std::make_unique<CredentialLookupTool>(*_credentialHandles));
    tools.push_back(std::make_unique<OfficeTool>(_runner));
    tools.push_back(std::make_unique<DesktopControlTool>(_credentialHandles.get(), _runner));

    for (const auto &t : tools)
        t->setLocale(_locale);
    // Destroys the earlier tools. _byName points at them until it is refilled just below, so no
    // lookup may come in between.
    _tools = std::move(tools);
    _byName.clear();
    for (const auto &t : _tools)
        _byName.insert(t->name(), t.get());

    const QStringList names = toolNames();
    zlog("LocalAgent", QStringLiteral("Registered ") + QString::number(names.size()) + QStringLiteral(" tools: ")
                           + names.join(QStringLiteral(", ")));
}

// Swaps in a tool under its own name, or adds it at the end when the name is new. A replacement
// keeps its place in the list, so the order of the declarations sent to the model does not change.
void LocalAgentRuntime::setToolForTests(std::unique_ptr<AgentTool> tool)
{
    // Read before the move, after which the pointer is empty.
    const QString name = tool->name();
    tool->setLocale(_locale);
    for (auto &slot : _tools) {
        if (slot->name() == name) {
            slot = std::move(tool);
            _byName.insert(name, slot.get());
            return;
        }
    }
    // The plain pointer is taken before ownership moves into the list. It stays good when the
    // vector grows, because only the unique_ptr moves and not the tool.
    _byName.insert(name, tool.get());
    _tools.push_back(std::move(tool));
}

QStringList LocalAgentRuntime::toolNames() const
{
    QStringList names;
    for (const auto &t : _tools)
        names.append(t->name());
    return names;
}

AgentTool *LocalAgentRuntime::tool(const QString &name) const
{
    // Gives null for an unknown name.
    return _byName.value(name);
}

// Handed to postGeminiProxy() with each model call. The list is static, so the returned reference
// stays valid after the call.
const QStringList &LocalAgentRuntime::modelNames()
{
    static const QStringList names{QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.0-flash"),
                                   QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("gemini-flash-latest")};
    return names;
}

QString LocalAgentRuntime::operatingSystemWord()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// USERPROFILE wins over HOME on any platform when both are set. A variable that is set but empty
// counts as set and gives an empty text; with neither set the result is empty too.
QString LocalAgentRuntime::homeFolder()
{
    if (qEnvironmentVariableIsSet("USERPROFILE"))
        return qEnvironmentVariable("USERPROFILE");
    if (qEnvironmentVariableIsSet("HOME"))
        return qEnvironmentVariable("HOME");
    return QString();
}

// Made anew for each model call, so a change of locale during a run reaches the next call.
QString LocalAgentRuntime::systemInstruction(AppLocale locale)
{
    QStringList lines;
    for (const char *line : kInstructionLines)
        lines.append(QString::fromUtf8(line));
    lines.append(QString());
    lines.append(ToolConsent::dataRules());
    // The data rules are joined in before the swap below, so the same words in them change as
    // well.
    QString text = lines.join(QLatin1Char('\n'));
    // The answers and summaries are what the user reads: in English for an
    // English user. What is handed to Cursor may stay Korean either way.
    if (locale == AppLocale::en)
        text.replace(QStringLiteral(" in Korean"), QStringLiteral(" in English"));
    return text;
}

// Writes a JSON value for people to read, not as JSON: texts have no quotes, also inside lists, so
// ["a", 1, null] becomes [a, 1, null].
QString LocalAgentRuntime::textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        // A number held as a whole one comes out of toVariant() as LongLong and is written without
        // a fraction: 42 gives "42". Anything else takes the double path below, where 0.5 gives
        // "0.5".
        if (v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        // The shortest form that reads back as the same double. Very large values come as "1e+300"
        // and the special ones as "inf" or "nan"; the tests for 'e' and 'n' keep ".0" from being
        // added to those.
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        // A number that came with a fraction keeps one: 3.0 stays "3.0".
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
            text += QStringLiteral(".0");
        return text;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(textForm(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList entries;
        // QJsonObject goes through its keys in sorted order, not in the order the model wrote
        // them.
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + textForm(it.value()));
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QString();
}

QString LocalAgentRuntime::_toolTitle(const QString &name, const S &s)
{
    // Holds the untranslated source texts, since the table is built once; the translation happens
    // on each call with the caller's locale.
    static const QHash<QString, const char *> titles{
        {QStringLiteral("file_list"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Browse folder")},
        {QStringLiteral("file_read"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Read file")},
        {QStringLiteral("file_write"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Write file")},
        {QStringLiteral("file_search"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Search files")},
        {QStringLiteral("file_copy"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Copy file")},
        {QStringLiteral("terminal_exec"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Run in terminal")},
        {QStringLiteral("process_start"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Start program")},
        {QStringLiteral("screenshot"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Screenshot")},
        {QStringLiteral("mouse_click"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Mouse click")},
        {QStringLiteral("keyboard_type"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Keyboard input")},
        {QStringLiteral("window_focus"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Focus window")},
        {QStringLiteral("kakao_send"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Send on KakaoTalk")},
        {QStringLiteral("cursor_dispatch"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Cursor dispatch")},
        {QStringLiteral("claude_code_dispatch"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Claude Code dispatch")},
        {QStringLiteral("get_credential"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Saved login lookup")},
        {QStringLiteral("office_control"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Office document")},
        {QStringLiteral("desktop_control"), QT_TRANSLATE_NOOP("LocalAgentRuntime", "Desktop control")},
    };
    const char *title = titles.value(name, nullptr);
    // A tool without an entry is shown under its own name, for example one added by
    // setToolForTests() with a new name.
    return title ? s.tx("LocalAgentRuntime", title) : name;
}

// Makes the line shown under a step's title. An argument taken through valueText() reads "null"
// when the model left it out, so a file_read without a path shows "Reading null...". The caller
// sends the line through the redaction filter.
QString LocalAgentRuntime::_toolDetail(const QString &name, const QJsonObject &args, const S &s)
{
    using ModelText::cut;
    const QChar quote = QLatin1Char('"');
    if (name == QLatin1String("file_list"))
        return s.tx("LocalAgentRuntime", "Browsing %1...").arg(valueText(args, "path"));
    if (name == QLatin1String("file_read"))
        return s.tx("LocalAgentRuntime", "Reading %1...").arg(valueText(args, "path"));
    if (name == QLatin1String("file_write"))
        return s.tx("LocalAgentRuntime", "Writing to %1...").arg(valueText(args, "path"));
    if (name == QLatin1String("file_search"))
        return s.tx("LocalAgentRuntime", "Searching %1 for %2...").arg(valueText(args, "directory"), valueText(args, "pattern"));
    // Shows the command itself, shortened, with no words around it. A missing command gives an
    // empty line instead of "null".
    if (name == QLatin1String("terminal_exec"))
        return cut(textOrEmpty(args, "command"), 60);
    if (name == QLatin1String("process_start"))
        return s.tx("LocalAgentRuntime", "Starting %1...").arg(valueText(args, "target"));
    if (name == QLatin1String("screenshot"))
        return s.tx("LocalAgentRuntime", "Capturing the screen...");
    if (name == QLatin1String("mouse_click"))
        return s.tx("LocalAgentRuntime", "Clicking (%1, %2)...").arg(valueText(args, "x"), valueText(args, "y"));
    if (name == QLatin1String("keyboard_type")) {
        // A special key comes before text: a call that has both is described by the key.
        if (!absent(args.value(QStringLiteral("specialKey"))))
            return s.tx("LocalAgentRuntime", "Pressing %1...").arg(valueText(args, "specialKey"));
        if (absent(args.value(QStringLiteral("text"))))
            return s.tx("LocalAgentRuntime", "Typing...");
        return s.tx("LocalAgentRuntime", "Typing %1...").arg(quote + cut(valueText(args, "text"), 30) + quote);
    }
    if (name == QLatin1String("window_focus"))
        return s.tx("LocalAgentRuntime", "Focusing the %1 window...").arg(quote + valueText(args, "titleContains") + quote);
    if (name == QLatin1String("kakao_send"))
        return s.tx("LocalAgentRuntime", "Sending to %1...").arg(valueText(args, "recipient"));
    // Without a path this falls through to the plain listing of the arguments at the end.
    if (name == QLatin1String("office_control") && !textOrEmpty(args, "path").isEmpty()) {
        const QString path = valueText(args, "path");
        // An op other than "open" reads as writing, whether it is "excel_write" or "word_com".
        return textOrEmpty(args, "op") == QLatin1String("open") ? s.tx("LocalAgentRuntime", "Opening %1...").arg(path)
                                                                : s.tx("LocalAgentRuntime", "Writing to %1...").arg(path);
    }
    if (name == QLatin1String("cursor_dispatch")) {
        const QString prompt = cut(textOrEmpty(args, "prompt"), 40);
        const QJsonValue workspace = args.value(QStringLiteral("workspacePath"));
        // Only a non-empty text counts as a folder and is put in front, as in "/work/app → Sending
        // ..."; other values leave the folder out.
        if (workspace.isString() && !workspace.toString().isEmpty())
            return workspace.toString() + QStringLiteral(" → ")
                   + s.tx("LocalAgentRuntime", "Sending %1 to Cursor...", "with a folder").arg(quote + prompt + quote);
        return s.tx("LocalAgentRuntime", "Sending %1 to Cursor...").arg(quote + prompt + quote);
    }
    // Tools with no case above, such as file_copy and desktop_control, show their arguments as
    // they came, for example {op: click, index: 3} with the keys sorted.
    return textForm(args);
}

// Reads the present tool list each time, so a tool swapped in before a model call is declared to
// the model in that call. The names here are the ones _runCall() looks up.
QJsonArray LocalAgentRuntime::_toolDeclarations() const
{
    QJsonArray declarations;
    for (const auto &t : _tools) {
        QJsonObject declaration;
        declaration.insert(QStringLiteral("name"), t->name());
        declaration.insert(QStringLiteral("description"), t->description());
        declaration.insert(QStringLiteral("parameters"), t->parameterSchema());
        declarations.append(declaration);
    }
    return declarations;
}

// Becomes the start of the first user turn, not the system instruction. It is made once per run,
// so the time in it is that of the run's start and does not move on in later rounds.
QString LocalAgentRuntime::_buildSystemPrompt(const QString &home) const
{
    return QStringLiteral("현재 시간: ") + FileToolSupport::isoStamp(Clock::now())
           + QStringLiteral("\n사용자 홈 디렉토리: ") + home + QStringLiteral("\n운영체제: ") + operatingSystemWord()
           + QStringLiteral("\n사용 가능한 도구: ") + toolNames().join(QStringLiteral(", "))
           + QStringLiteral("\n\n중요: 복잡한 작업은 여러 도구를 순차적으로 호출해서 완료하세요.\n파일을 찾을 때는 "
                            "file_search를, GUI 조작은 screenshot → mouse_click → keyboard_type 순서로 진행하세요.");
}

// Sends the whole conversation with the tool declarations and gives back the raw reply, or nothing
// after a failure. It does not look into the reply; _run() checks its shape.
QCoro::Task<std::optional<QJsonObject>> LocalAgentRuntime::_callGemini(QJsonArray contents)
{
    QJsonObject functions;
    functions.insert(QStringLiteral("functionDeclarations"), _toolDeclarations());
    QJsonObject config;
    config.insert(QStringLiteral("temperature"), 0.2);
    config.insert(QStringLiteral("maxOutputTokens"), 4096);
    QJsonObject instruction;
    instruction.insert(QStringLiteral("parts"), QJsonArray{textPartOf(systemInstruction(_locale))});
    QJsonObject payload;
    payload.insert(QStringLiteral("contents"), contents);
    payload.insert(QStringLiteral("tools"), QJsonArray{functions});
    payload.insert(QStringLiteral("generationConfig"), config);
    payload.insert(QStringLiteral("systemInstruction"), instruction);

    // Copied to locals before the await: the runtime may be deleted while the reply is on its way,
    // and from there on this coroutine uses no member.
    ZarvoApiClient *client = _apiClient;
    const int limitMs = _timings.modelMs;
    try {
        QJsonObject reply = co_await client->postGeminiProxy(kTag, payload, limitMs, modelNames());
        co_return reply;
    } catch (const ZarvoApiException &e) {
        // Failures are logged with what is known of them and end as nullopt, which _run() answers
        // with kNoReply. They are not retried here.
        zlog("LocalAgent", QStringLiteral("gemini-proxy error: ") + QString::number(e.statusCode()) + QLatin1Char(' ')
                               + e.message());
    } catch (const std::exception &e) {
        zlog("LocalAgent", QStringLiteral("Gemini call error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// The arguments are taken by value so that the coroutine owns them: the caller's own copies may be
// gone after the first suspension.
QCoro::Task<QString> LocalAgentRuntime::execute(QString request, QString context, StepCallback onStep, bool verbose)
{
    // There is no await between this test and setting the flag, so a second call on the same
    // thread cannot slip in. It gets the busy text and leaves the current run's state alone.
    if (_isRunning)
        co_return S{_locale}.tx("LocalAgentRuntime", kBusy);
    _isRunning = true;
    _stopRequested = false;
    // Gives "local-agent-1", "local-agent-2" and so on. The approval gate files what the user
    // allowed under this id, so an allowance from one run does not cover a step of the next.
    _runId = QStringLiteral("local-agent-") + QString::number(++_runCount);
    // Taken before a tool has run. _runCall() compares it with an outside program to find one that
    // changed during the run.
    _runStartedAt = OutsideProgram::fileSystemNow();
    _unfinishedSteps = 0;
    // A copy, because _runId is cleared below before the gate is told that the run has ended.
    const QString runId = _runId;
    QPointer<LocalAgentRuntime> self(this);
    // Destroyed with the coroutine's locals, after the co_return expression below has been worked
    // out. The handles therefore end on each way out, but not before the answer has been filtered.
    RunSecrets secrets(_credentialHandles);
    QString answer;
    try {
        answer = co_await _run(request, context, onStep, verbose, secrets);
    } catch (const std::exception &e) {
        answer = S{_locale}.tx("LocalAgentRuntime", kRunError) + QString::fromUtf8(e.what());
        zlog("LocalAgent", QStringLiteral("Execute error: ") + QString::fromUtf8(e.what()));
    }
    // False when the runtime was deleted while the run was suspended; there is then no state to
    // put back.
    if (self) {
        _isRunning = false;
        _stopRequested = false;
        _runId.clear();
        // Programs the run started live on once it is over: a later stop is
        // another run's.
        _runner->forgetStarted();
        // What the user allowed for this run ends with it.
        if (_approvals)
            _approvals->endRun(runId);
    }
    // Through the filter while the run's secrets are still in it.
    co_return Redaction::apply(answer);
}

// Keeps asking the model until a reply has no function call, the limit is reached, the user stops
// or something is missing from a reply. The text it returns is unfiltered; execute() filters it.
QCoro::Task<QString> LocalAgentRuntime::_run(QString request, QString context, StepCallback onStep, bool verbose,
                                             RunSecrets &secrets)
{
    QPointer<LocalAgentRuntime> self(this);
    // Title and detail pass the redaction filter here, so callers in this method hand in raw text.
    // The kind goes through unchanged.
    const auto step = [&onStep](const QString &kind, const QString &title, const QString &detail) {
        if (onStep)
            onStep(kind, Redaction::apply(title), Redaction::apply(detail));
    };
    // Thrown after an await that finds the runtime gone, so that the loop goes no further with
    // members that no longer exist.
    const auto closed = [] { return std::runtime_error("the local agent was closed during the run"); };

    step(QStringLiteral("thinking"), S{_locale}.tx("LocalAgentRuntime", "Planning"),
         S{_locale}.tx("LocalAgentRuntime", "Analysing the request and planning the steps..."));

    // Grows by two turns a round, "model" and then "function", and is sent whole each time,
    // because the earlier rounds reach the model only through it.
    QJsonArray contents;
    // The request stands as an instruction, while the memo is wrapped by asData(), so that words
    // in it are not taken for orders.
    contents.append(turn(QStringLiteral("user"),
                         QJsonArray{textPartOf(_buildSystemPrompt(homeFolder()) + QStringLiteral("\n\n사용자 요청: ")
                                               + request + QStringLiteral("\n\n추가 컨텍스트:\n")
                                               + ToolConsent::asData(QStringLiteral("the user's memo"), context))}));

    // Counts calls, not rounds. With a limit of 15, a count of 14 still asks the model; if that
    // reply has three calls, the count reaches 17 and the next pass ends the run.
    int callCount = 0;
    for (;;) {
        // Looked at only before a model call: every call of one reply runs,
        // even when it takes the count past the limit.
        if (callCount >= kMaxToolCalls)
            co_return S{_locale}.tx("LocalAgentRuntime", kCallLimit);

        const std::optional<QJsonObject> reply = co_await _callGemini(contents);
        // Has to come before the stop flag is read, since the flag is a member.
        if (!self)
            throw closed();
        // Looked at before the reply, so a model call that failed after the user pressed stop is
        // reported as a stop and not as an unreachable AI.
        if (_stopRequested)
            co_return S{_locale}.tx("LocalAgentRuntime", kStopped);
        if (!reply)
            co_return S{_locale}.tx("LocalAgentRuntime", kNoReply);

        const QJsonValue candidates = reply->value(QStringLiteral("candidates"));
        if (absent(candidates))
            co_return S{_locale}.tx("LocalAgentRuntime", kNoCandidates);
        if (!candidates.isArray())
            malformed("\"candidates\" is not a list");
        if (candidates.toArray().isEmpty())
            co_return S{_locale}.tx("LocalAgentRuntime", kNoCandidates);
        // Only the first candidate is used; further ones are ignored.
        const QJsonValue first = candidates.toArray().at(0);
        if (!first.isObject())
            malformed("the first candidate is not an object");
        const QJsonValue content = first.toObject().value(QStringLiteral("content"));
        if (absent(content))
            co_return S{_locale}.tx("LocalAgentRuntime", kNoContent);
        if (!content.isObject())
            malformed("\"content\" is not an object");
        const QJsonValue partsValue = content.toObject().value(QStringLiteral("parts"));
        if (absent(partsValue))
            co_return S{_locale}.tx("LocalAgentRuntime", kNoParts);
        if (!partsValue.isArray())
            malformed("\"parts\" is not a list");
        const QJsonArray parts = partsValue.toArray();
        if (parts.isEmpty())
            co_return S{_locale}.tx("LocalAgentRuntime", kNoParts);

        // Gathered in full before the first one runs, so a part of the wrong shape ends the run
        // with none of this reply's calls carried out.
        QList<QJsonObject> calls;
        for (const QJsonValue &part : parts) {
            if (!part.isObject())
                malformed("a part is not an object");
            const QJsonValue call = part.toObject().value(QStringLiteral("functionCall"));
            // A text part beside a function call is not shown to the user, but it stays in the
            // conversation with the rest of the model's turn.
            if (absent(call))
                continue;
            if (!call.isObject())
                malformed("\"functionCall\" is not an object");
            calls.append(call.toObject());
        }

        // No function call means the model has finished. The first text part is the answer and
        // later ones are not joined to it: "A" followed by "B" answers "A".
        if (calls.isEmpty()) {
            QString answer = S{_locale}.tx("LocalAgentRuntime", kDone);
            for (const QJsonValue &part : parts) {
                const QJsonValue text = part.toObject().value(QStringLiteral("text"));
                if (absent(text))
                    continue;
                if (!text.isString())
                    malformed("\"text\" is not a text");
                answer = text.toString();
                break;
            }
            // "Done" only over steps that all went through.
            step(QStringLiteral("done"),
                 _unfinishedSteps == 0 ? S{_locale}.tx("LocalAgentRuntime", "Done") : S{_locale}.tx("LocalAgentRuntime", "Ended"),
                 ModelText::cut(answer, 100));
            co_return answer;
        }

        // The model's turn goes in whole and before the responses, so that each response follows
        // the call it belongs to.
        contents.append(turn(QStringLiteral("model"), parts));
        QJsonArray responses;
        for (const QJsonObject &call : std::as_const(calls)) {
            // The calls run one after another, so a later one can build on what an earlier one
            // did, and the responses keep the order of the calls.
            QJsonObject response = co_await _runCall(call, callCount, onStep, verbose, secrets);
            if (!self)
                throw closed();
            responses.append(response);
        }
        // Looked at once the reply's calls are through. Those that come after a stop return at
        // once from _runCall() without running their tool.
        if (_stopRequested)
            co_return S{_locale}.tx("LocalAgentRuntime", kStopped);
        contents.append(turn(QStringLiteral("function"), responses));
    }
}

// Carries out one function call and returns the response for the model. A refusal, a "no" or a
// failed tool is a normal response the model can react to; a malformed call, a runtime that is
// gone or an exception from the tool ends the run. callCount refers to a local of _run(), which
// awaits this call and so keeps it alive.
QCoro::Task<QJsonObject> LocalAgentRuntime::_runCall(QJsonObject call, int &callCount, StepCallback onStep,
                                                     bool verbose, RunSecrets &)
{
    QPointer<LocalAgentRuntime> self(this);
    const auto step = [this, &onStep](const QString &kind, const QString &title, const QString &detail) {
        // Counted even without a listener, because _run() titles its last step "Done" or "Ended"
        // by this number. A stopped step and the "warn" for an unknown tool do not count.
        if (kind == RunOutcome::kFailed || kind == RunOutcome::kDeclined || kind == RunOutcome::kNotRun)
            ++_unfinishedSteps;
        if (onStep)
            onStep(kind, Redaction::apply(title), Redaction::apply(detail));
    };

    const QJsonValue nameValue = call.value(QStringLiteral("name"));
    if (!nameValue.isString())
        malformed("a function call has no text \"name\"");
    const QString name = nameValue.toString();
    const QJsonValue argsValue = call.value(QStringLiteral("args"));
    if (!absent(argsValue) && !argsValue.isObject())
        malformed("\"args\" is not an object");
    // Missing or null arguments become an empty object here, so a tool without parameters can be
    // called without "args".
    const QJsonObject args = argsValue.toObject();

    // Counted before the checks below, so unknown, refused and declined calls use up the limit
    // too. A model that keeps repeating a refused call therefore still comes to an end.
    ++callCount;
    // The log gets what was asked, never what came back: arguments in one
    // redacted line, typed or written text by its length.
    zlog("LocalAgent", QStringLiteral("Tool call #") + QString::number(callCount) + QStringLiteral(": ") + name
                           + QLatin1Char('(') + ToolConsent::logSummary(name, args) + QLatin1Char(')'));

    AgentTool *tool = _byName.value(name);
    // Told to the model as an "error" instead of ending the run, so it can go on with a tool that
    // exists.
    if (!tool) {
        step(QStringLiteral("warn"), S{_locale}.tx("LocalAgentRuntime", "No such tool"),
             S{_locale}.tx("LocalAgentRuntime", "Can't find the %1 tool").arg(name));
        QJsonObject error;
        error.insert(QStringLiteral("error"), QString(QStringLiteral("Unknown tool: ") + name));
        co_return functionResponse(name, error);
    }

    const QString title = _toolTitle(name, S{_locale});
    const bool isScreenshot = name == QLatin1String("screenshot");
    step(isScreenshot ? QStringLiteral("capturing") : QStringLiteral("analyzing"), title, _toolDetail(name, args, S{_locale}));

    // The response for a call whose tool did not run. It has the same "success" and "output"
    // fields as a real result, with the reason as the output.
    const auto notRun = [&](const QString &text) {
        QJsonObject response;
        response.insert(QStringLiteral("success"), false);
        response.insert(QStringLiteral("output"), text);
        return functionResponse(name, response);
    };
    // Reached by the remaining calls of a reply when the user stopped during an earlier one.
    if (_stopRequested)
        co_return notRun(ToolConsent::declinedText(_locale));

    // Relative paths are resolved where the tools resolve them.
    const QString base = QDir::currentPath();
    // Comes before the approval part, so no card is shown for such a place and no earlier
    // allowance can let the call through.
    const QString refused = ToolConsent::protectedPathIn(name, args, base);
    if (!refused.isEmpty()) {
        zlog("LocalAgent", QStringLiteral("Refused: ") + name + QStringLiteral(" names a protected place"));
        step(RunOutcome::kNotRun, S{_locale}.tx("LocalAgentRuntime", "%1 refused").arg(title),
             S{_locale}.tx("LocalAgentRuntime", "A protected place; the agent may not touch it: %1").arg(refused));
        co_return notRun(ToolConsent::refusalText(refused, _locale));
    }

    const QString badFolder = ToolConsent::workingFolderRefusal(name, args, base, _locale);
    if (!badFolder.isEmpty()) {
        zlog("LocalAgent", QStringLiteral("Refused: ") + name + QStringLiteral(" names a working folder it may not write"));
        step(RunOutcome::kNotRun, S{_locale}.tx("LocalAgentRuntime", "%1 refused").arg(title), badFolder);
        co_return notRun(QStringLiteral("⛔ ") + badFolder);
    }

    // Asked before the card, so that the user does not approve a step that cannot run anyway. It
    // counts as a failure and not as a refusal.
    if (const std::optional<QString> missing = tool->unavailable(args)) {
        step(RunOutcome::kFailed, S{_locale}.tx("LocalAgentRuntime", "%1 failed").arg(title), ModelText::cut(*missing, 100));
        co_return notRun(*missing);
    }

    // A program outside the sandbox that a step of this run wrote is what a
    // planted program looks like: it never runs, asked or not.
    const std::optional<QString> outside = tool->outsideProgram(args);
    // A lambda because the answer can change: it is evaluated here before the card and again after
    // it. It needs all three: a program outside the sandbox, one the user's account can replace,
    // and a change since the run began.
    const auto plantedNow = [&] {
        return outside && OutsideProgram::userCanReplace(*outside) && OutsideProgram::changedSince(*outside, _runStartedAt);
    };
    // Reads *outside, so it may be called only after plantedNow() was true.
    const auto refusedAsPlanted = [&] {
        zlog("LocalAgent", QStringLiteral("Refused: ") + name + QStringLiteral(" would run a program written during this run"));
        const QString why = S{_locale}.tx("LocalAgentRuntime", "%1 was written during this run; it does not run outside the sandbox.")
                                .arg(*outside);
        step(RunOutcome::kNotRun, S{_locale}.tx("LocalAgentRuntime", "%1 refused").arg(title), why);
        return notRun(QStringLiteral("⛔ ") + why);
    };
    if (plantedNow())
        co_return refusedAsPlanted();
    const bool desktop = ToolConsent::usesDesktop(name, args);
    // Turns true only when a card was made for typing into a terminal. The flag set from it
    // further down thus stands for something the user was shown.
    bool terminalShown = false;

    // A read-only step skips this whole block, with no card and no line about approval.
    if (!ToolConsent::isReadOnly(name, args)) {
        const S s{_locale};
        // The starting value decides the case without a gate: nobody can be asked, so the step
        // ends as declined.
        ApprovalOutcome outcome = ApprovalOutcome::denied;
        if (_approvals && ToolConsent::runsInSandbox(name) && !desktop && _sandbox && _sandbox->available()) {
            // The card says whether the command will have a network; that is
            // known once one command has tried.
            co_await _sandbox->checkNetwork();
            if (!self)
                throw std::runtime_error("the local agent was closed during the run");
        }
        if (_approvals) {
            // The steps below finish the request before the gate sees it. The gate tells
            // allowances apart by tool and scope, or by the details when the scope is empty, and a
            // card with a warning asks again each time.
            ApprovalRequest request = ToolConsent::requestFor(name, args, base, _locale);
            request.surface = QStringLiteral("chat");
            request.runId = _runId;
            if (const std::optional<TypingTarget> target = tool->typingTarget(args)) {
                ToolConsent::nameTypingTarget(request, *target, _locale);
                terminalShown = target->terminal;
            }
            if (outside)
                ToolConsent::markOutsideSandbox(request, *outside, _locale);
            // The first branch also takes a null sandbox, so the second one can use the pointer.
            // At most one of the two notes is put on a card.
            if (ToolConsent::runsInSandbox(name) && !(_sandbox && _sandbox->available()))
                ToolConsent::markUnsandboxed(request, _locale);
            else if (ToolConsent::runsInSandbox(name) && !desktop && !_sandbox->hasNetwork())
                ToolConsent::markNoNetwork(request, _sandbox->networkProblem(), _locale);
            ApprovalGate *gate = _approvals;
            // A step an earlier answer already covers shows no card, so it
            // does not say it waits for one.
            if (!gate->coveredForRun(request))
                step(QStringLiteral("approval"), title, s.tx("LocalAgentRuntime", "Waiting for approval..."));
            // Returns without a card when an allowance for this run covers the request. Otherwise
            // the coroutine waits here for the card, the time limit or endRun().
            const ApprovalOutcome answer = co_await gate->decide(request);
            if (!self)
                throw std::runtime_error("the local agent was closed during the run");
            // Tested before the answer is used, so a step does not run after a stop even if its
            // card was allowed just before.
            if (_stopRequested) {
                // The user stopped the run while the card waited: a stop, not a "no".
                step(RunOutcome::kStopped, s.tx("LocalAgentRuntime", "%1 stopped").arg(title),
                     s.tx("LocalAgentRuntime", "The run was stopped before this step ran"));
                co_return notRun(ToolConsent::declinedText(_locale));
            }
            outcome = answer;
        } else {
            zlog("LocalAgent", QStringLiteral("No approval surface: ") + name + QStringLiteral(" declined"));
        }
        switch (outcome) {
        case ApprovalOutcome::timedOut:
            // Reported as not run, apart from a "no", so that the user and the model can tell
            // silence from a refusal. Both raise the count of unfinished steps.
            step(RunOutcome::kNotRun, s.tx("LocalAgentRuntime", "%1 not run").arg(title),
                 s.tx("LocalAgentRuntime", "No answer in 2 minutes; it did not run"));
            co_return notRun(ToolConsent::timedOutText(_locale));
        case ApprovalOutcome::denied:
            step(RunOutcome::kDeclined, s.tx("LocalAgentRuntime", "%1 declined").arg(title),
                 s.tx("LocalAgentRuntime", "The user declined this step"));
            co_return notRun(ToolConsent::declinedText(_locale));
        // Comes only for later steps. The card on which the user picks "for the rest of this run"
        // itself ends as allowed.
        case ApprovalOutcome::allowedForRun:
            // The user sees which steps went through without a card of their own.
            step(kAllowed, title, s.tx("LocalAgentRuntime", "Allowed for the rest of this run — running..."));
            break;
        case ApprovalOutcome::allowed:
            step(kAllowed, title, s.tx("LocalAgentRuntime", "Allowed — running..."));
            break;
        }
    }

    // Written while the card waited: the program the user allowed is not
    // the one there now.
    if (plantedNow())
        co_return refusedAsPlanted();

    // The model turn keeps the call's own arguments; only the copy the tool
    // gets carries the runtime's flags: what the card showed and allowed.
    QJsonObject toolArgs = args;
    // The flags are taken out before the runtime adds its own below; the other way round would
    // lose those too. {"path": "a", "__x": true} leaves only "path". erase() already gives the
    // next entry, so the iterator moves on by itself only when nothing was removed.
    for (auto it = toolArgs.begin(); it != toolArgs.end();) {
        // The model cannot grant itself what only a card grants.
        if (it.key().startsWith(QStringLiteral("__")))
            it = toolArgs.erase(it);
        else
            ++it;
    }
    if (verbose && name == QLatin1String("cursor_dispatch"))
        toolArgs.insert(QStringLiteral("__zarvo_verbose"), true);
    // Hands the tool the very program that was checked for changes and named on the card.
    if (outside)
        toolArgs.insert(OutsideProgram::kProgramFlag, *outside);
    if (desktop)
        toolArgs.insert(ProcessStartTool::kDesktopFlag, true);
    if (terminalShown)
        toolArgs.insert(TerminalPrograms::kApprovedFlag, true);

    // An argument error is not caught here: it ends the run.
    const ToolResult result = co_await tool->execute(toolArgs);
    if (!self)
        throw std::runtime_error("the local agent was closed during the run");

    // Logs the length of the output and not its text, which may hold the contents of a file or a
    // window.
    zlog("LocalAgent", QStringLiteral("Result: ") + (result.success() ? QStringLiteral("✅") : QStringLiteral("❌"))
                           + QLatin1Char(' ') + name + QStringLiteral(", ") + QString::number(result.output().size())
                           + QStringLiteral(" chars"));
    // What a tool brings back comes from outside (a file, a program, a
    // window): the model reads it as data.
    const QString output = ToolConsent::asData(name, result.output());

    QJsonObject response;
    const std::optional<QJsonObject> &metadata = result.metadata();
    // Without image data in the metadata, even a successful screenshot takes the general branch
    // below.
    if (isScreenshot && result.success() && metadata && !absent(metadata->value(QStringLiteral("base64")))) {
        // The image stays on disk; the model gets where it is.
        response.insert(QStringLiteral("success"), true);
        response.insert(QStringLiteral("output"), output);
        // The metadata itself is left out here, so the base64 image does not go into the
        // conversation, which is sent again in each round.
        response.insert(QStringLiteral("screenshot_description"),
                        QString(S{_locale}.tx("LocalAgentRuntime", "Screenshot captured. File path: ")
                                + textForm(metadata->value(QStringLiteral("path")))));
    } else {
        response.insert(QStringLiteral("success"), result.success());
        response.insert(QStringLiteral("output"), output);
        if (metadata)
            response.insert(QStringLiteral("metadata"), *metadata);
    }

    // A step the user's Stop cut short did not fail: it was stopped.
    if (!result.success() && _stopRequested)
        step(RunOutcome::kStopped, S{_locale}.tx("LocalAgentRuntime", "%1 stopped").arg(title),
             ModelText::cut(result.output(), 100));
    else if (!result.success())
        step(RunOutcome::kFailed, S{_locale}.tx("LocalAgentRuntime", "%1 failed").arg(title),
             ModelText::cut(result.output(), 100));
    // A failed tool also comes back as a normal response with "success" false, so the model can
    // try something else.
    co_return functionResponse(name, response);
}
