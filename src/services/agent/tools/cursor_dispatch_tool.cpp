/*
 * Hands a prompt to the Cursor editor by driving its window with keystrokes. execute() either
 * opens a folder and waits for a window, or uses a window that is already there; both ways then
 * share one sequence: wait until Cursor is in front, put the prompt on the clipboard, open the
 * input, paste, and press Enter if asked. Losing the front window stops the sequence with its own
 * message. _v() collects notes in _diagnostics, which execute() clears at its start, so two calls
 * must not overlap on one object.
 */
#include "services/agent/tools/cursor_dispatch_tool.h"

#include "platform/clipboard_offer.h"
#include "platform/desktop_input.h"
#include "platform/process_runner.h"
#include "platform/process_table.h"
#include "services/agent/tools/desktop_app_keys.h"
#include "services/agent/tools/outside_program.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <optional>

namespace {

// The results are read by the model and, through /cursor, by the user: in
// the user's language.
const char kStopped[] = QT_TRANSLATE_NOOP("CursorDispatchTool", "Stopped typing: the Cursor window is not in front.");
// QT_TRANSLATE_NOOP only marks the text for translation; tx() translates it on use. unavailable()
// and execute() share this constant, so both word the failure alike.
const char kNotRunning[] = QT_TRANSLATE_NOOP("CursorDispatchTool",
                                             "Cursor is not running. Start Cursor, or put the project's folder first "
                                             "(`/cursor /path/to/project <prompt>`) to open it there.");
// Fits only once the prompt is on the clipboard, since it tells the user to paste it.
const char kAutoInputFailed[] = QT_TRANSLATE_NOOP(
    "CursorDispatchTool", "Automatic input failed — the prompt is on the clipboard.\nIn Cursor, press "
                          "Ctrl+I → Ctrl+V → Enter to run it yourself.\n");
// Fixed pauses in milliseconds, because the editor gives no sign that it is ready for the next
// step. They add up to 1800 + 350 + 450 + 700 + 450 = 3750 with a folder, and to 2450 without one,
// where 500 replaces 1800. Time spent waiting for the window comes on top.
constexpr int kAfterOpenMs = 1800;
constexpr int kAfterActivateMs = 500;
constexpr int kAfterClipboardMs = 350;
constexpr int kBeforeKeysMs = 450;
constexpr int kAfterOpenInputMs = 700;
constexpr int kAfterPasteMs = 450;
// The most of the prompt, in UTF-16 units, that the summary repeats.
constexpr qsizetype kPromptShown = 80;

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The first n UTF-16 units, one fewer where a surrogate pair would split.
QString cut(const QString &text, qsizetype n)
{
    // The range tests come first so that at(n - 1) stays inside the text. When n reaches the
    // length nothing is cut, so no pair can be split.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Any process name that contains "cursor" passes, whatever its case or ending, so "Cursor.exe"
// matches as well as "cursor".
bool isCursorProcess(qint64 pid)
{
    return ProcessTable::nameOf(pid).contains(QStringLiteral("cursor"), Qt::CaseInsensitive);
}

} // namespace

// A null input selects the system-wide one. The tool does not own what it points to, so an input
// passed in must outlive it.
CursorDispatchTool::CursorDispatchTool(DesktopInput *input)
    : _input(input ? input : &DesktopInput::system())
{
}

QString CursorDispatchTool::name() const
{
    return QStringLiteral("cursor_dispatch");
}

QString CursorDispatchTool::description() const
{
    return s("Send a coding instruction directly to the Cursor IDE on this computer. Opens Cursor (optionally at a "
             "given workspace folder), focuses the Composer/Chat input (Cmd+I on macOS, Ctrl+I on Windows), pastes "
             "the prompt, and presses Enter so coding starts immediately. Use whenever the user wants Cursor to start "
             "coding (예: \"커서에서 ~ 코딩해줘\", \"cursor에 보내\", \"open Cursor and refactor X\"). Supported on "
             "macOS and Windows.");
}

QJsonObject CursorDispatchTool::parameterSchema() const
{
    return ToolSchema::build({
        {s("prompt"), s("string"), true,
         s("The coding instruction to send to Cursor. Korean or English both fine. Be specific (file paths, "
           "behavior, acceptance criteria) so Cursor can act without follow-up.")},
        {s("workspacePath"), s("string"), false,
         s("Optional absolute folder path to open in Cursor before dispatching. If omitted, dispatches to the "
           "currently-active Cursor window.")},
        {s("mode"), s("string"), false,
         s("agent = open Composer (⌘I, default, actually edits code). chat = open Chat sidebar (⌘L, ask-only)."),
         {s("agent"), s("chat")}},
        {s("submit"), s("boolean"), false,
         s("Auto-press Enter after pasting (default true). Set false to let the user review first.")},
    });
}

// Every note goes to the log, but it is kept for the result's metadata only in verbose mode.
void CursorDispatchTool::_v(const QString &note)
{
    zlog("CursorDispatch", note);
    if (_verbose)
        _diagnostics.append(note);
}

// With a folder the call launches a program, so the answer comes from the search path. Without one
// the keys go to a running Cursor, so the answer is the executable of that window's process.
std::optional<QString> CursorDispatchTool::outsideProgram(const QJsonObject &args) const
{
    const QString workspace = args.value(QStringLiteral("workspacePath")).toString().trimmed();
    if (!workspace.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("cursor"));
        return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
    }
    try {
        for (const DesktopWindow &window : _input->windows()) {
            // The first Cursor window decides: if its executable cannot be read the answer is
            // none, and later windows are not tried.
            if (window.pid > 0 && isCursorProcess(window.pid)) {
                const QString program = ProcessTable::executableOf(window.pid);
                return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
            }
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// Foresees the failures execute() would meet for want of Cursor, without opening or focusing
// anything. Problems with the arguments give none, so that the call reports them itself.
std::optional<QString> CursorDispatchTool::unavailable(const QJsonObject &args) const
{
    const QJsonValue prompt = args.value(QStringLiteral("prompt"));
    if (!prompt.isString() || prompt.toString().trimmed().isEmpty())
        return std::nullopt;
    const S tx = texts();
    const QString workspace = args.value(QStringLiteral("workspacePath")).toString().trimmed();
    if (!workspace.isEmpty()) {
        // None for two different reasons: a bad folder, which execute() reports in its own words,
        // or a `cursor` program that was found.
        if (!QFileInfo(workspace).isDir() || !QStandardPaths::findExecutable(QStringLiteral("cursor")).isEmpty())
            return std::nullopt;
        return tx.tx("CursorDispatchTool", "Couldn't start Cursor. Check that Cursor is installed.");
    }
    try {
        for (const DesktopWindow &window : _input->windows())
            if (window.pid > 0 && isCursorProcess(window.pid))
                return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt; // unknown: the call itself finds out
    }
    return tx.tx("CursorDispatchTool", kNotRunning);
}

// A given program is used as it is; the search path is consulted only when none is given. True
// means the process was launched, not that a window is up, hence the wait that follows in
// execute().
bool CursorDispatchTool::_openCursorAt(const QString &given, const QString &folder)
{
    const QString program = given.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("cursor")) : given;
    if (program.isEmpty()) {
        _v(QStringLiteral("openCursorAt: no cursor on the search path"));
        return false;
    }
    // The folder is the one argument; no shell reads it.
    QString error;
    if (!ProcessRunner::startDetached(program, {folder}, &error)) {
        _v(QStringLiteral("openCursorAt exception: ") + error);
        return false;
    }
    return true;
}

// Lets execute() tell "not running" from "running but not focusable", which _activateCursor()
// alone reports with the same false. When the windows cannot be listed it answers true.
bool CursorDispatchTool::_cursorWindowShown()
{
    try {
        for (const DesktopWindow &window : _input->windows()) {
            if (window.pid > 0 && isCursorProcess(window.pid))
                return true;
        }
    } catch (const std::exception &e) {
        _v(QStringLiteral("_cursorWindowShown: ") + QString::fromUtf8(e.what()));
        // Unknown: the focus step says what went wrong.
        return true;
    }
    return false;
}

// Only the first Cursor window is tried, and its focus result is the answer. An exception is noted
// and counts as not focused.
bool CursorDispatchTool::_activateCursor()
{
    try {
        for (const DesktopWindow &window : _input->windows()) {
            if (window.pid > 0 && isCursorProcess(window.pid))
                return _input->focusWindowOfProcess(window.pid).has_value();
        }
    } catch (const std::exception &e) {
        _v(QStringLiteral("_activateCursor: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// Tries to focus Cursor about every 100 ms until it works or windowWaitMs has passed. The attempt
// comes before the deadline check, so even a limit of 0 gives one try. The sleep is awaited, which
// leaves the event loop running in between.
QCoro::Task<bool> CursorDispatchTool::_waitForCursorWindow()
{
    QDeadlineTimer limit(windowWaitMs);
    while (true) {
        if (_activateCursor())
            co_return true;
        if (limit.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
}

// args is taken by value because the call suspends many times and a reference might not last that
// long.
QCoro::Task<ToolResult> CursorDispatchTool::execute(QJsonObject args)
{
    _diagnostics.clear();
    // Only the JSON value true switches this on; the string "true" or the number 1 does not.
    _verbose = args.value(QStringLiteral("__zarvo_verbose")) == QJsonValue(true);
    const QString prompt = ToolArgs::optionalString(args, QStringLiteral("prompt"), QString()).trimmed();
    std::optional<QString> workspace = ToolArgs::maybeString(args, QStringLiteral("workspacePath"));
    if (workspace)
        workspace = workspace->trimmed();
    const QString mode = ToolArgs::optionalString(args, QStringLiteral("mode"), QStringLiteral("agent"));
    const bool submit = ToolArgs::optionalBool(args, QStringLiteral("submit"), true);

    const S tx = texts();
    const QString stopped = tx.tx("CursorDispatchTool", kStopped);
    if (prompt.isEmpty())
        co_return ToolResult::failure(tx.tx("CursorDispatchTool", "The prompt argument is required."));

    // With always set, the diagnostics key is added even when no note was kept. The failures
    // around opening the folder use that; the other results carry the key only if there is
    // something in it.
    auto withDiagnostics = [this](QJsonObject meta, bool always) {
        if (always || !_diagnostics.isEmpty())
            meta.insert(QStringLiteral("diagnostics"), _diagnostics.join(QLatin1Char('\n')));
        return meta;
    };
    // Metadata that describes the call. The "submitted" key is left out when the prompt did not
    // get through, so its absence differs from false, which means pasted but not run.
    auto callMeta = [&](std::optional<bool> submitted) {
        QJsonObject meta;
        meta.insert(QStringLiteral("prompt"), prompt);
        meta.insert(QStringLiteral("workspace"), workspace ? QJsonValue(*workspace) : QJsonValue());
        meta.insert(QStringLiteral("mode"), mode);
        if (submitted)
            meta.insert(QStringLiteral("submitted"), *submitted);
        return withDiagnostics(meta, false);
    };

    try {
        // A folder of blanks was trimmed to empty above and is treated like an omitted one: the
        // prompt goes to a running Cursor.
        if (workspace && !workspace->isEmpty()) {
            if (!QFileInfo(*workspace).isDir())
                co_return ToolResult::failure(tx.tx("CursorDispatchTool", "Can't find the workspace folder: ") + *workspace,
                                              withDiagnostics(QJsonObject(), true));
            // Passes on the program the approval card named, if there is one; otherwise an empty
            // string makes _openCursorAt() search for it.
            if (!_openCursorAt(args.value(OutsideProgram::kProgramFlag).toString(), *workspace))
                co_return ToolResult::failure(tx.tx("CursorDispatchTool", "Couldn't start Cursor. Check that Cursor is installed."),
                                              withDiagnostics(QJsonObject(), true));
            _v(QStringLiteral("workspace open issued; delay 1800ms"));
            co_await DesktopAppKeys::wait(kAfterOpenMs);
            // The keys go to Cursor's window only: wait for it to show.
            const bool shown = co_await _waitForCursorWindow();
            if (!shown)
                co_return ToolResult::failure(stopped, callMeta(std::nullopt));
        } else {
            // No window of Cursor at all is not a focus problem: nothing runs
            // that could take the prompt.
            if (!_cursorWindowShown()) {
                _v(QStringLiteral("no Cursor window"));
                co_return ToolResult::failure(tx.tx("CursorDispatchTool", kNotRunning), callMeta(std::nullopt));
            }
            // One attempt is enough here, unlike after opening a folder: the window is known to
            // exist, so there is no start-up to wait for.
            const bool found = _activateCursor();
            _v(QStringLiteral("activate Cursor; delay 500ms"));
            if (!found)
                co_return ToolResult::failure(stopped, callMeta(std::nullopt));
            co_await DesktopAppKeys::wait(kAfterActivateMs);
        }

        DesktopAppKeys keys(*_input, QStringLiteral("cursor"), true, stopped);
        // Comes before the clipboard is filled, so a call that ends here has not touched what the
        // user had copied.
        co_await keys.waitUntilInFront();
        ClipboardOffer offer;
        offer.offerText(prompt);
        // Only the length of the prompt is noted, not its text.
        _v(QStringLiteral("clipboard set (") + QString::number(prompt.size()) + QStringLiteral(" chars)"));
        co_await DesktopAppKeys::wait(kAfterClipboardMs);

        // From here on the prompt is on the clipboard, so a failed key step can still leave the
        // user a way to finish by hand. The inner try exists for that case; earlier errors go to
        // the outer handlers.
        try {
            co_await DesktopAppKeys::wait(kBeforeKeysMs);
            // The input must be opened before the paste, which lands wherever the keyboard focus
            // is. The pause after it gives the panel time to take the focus.
            co_await keys.send(mode == QLatin1String("chat") ? QStringLiteral("^l") : QStringLiteral("^i"));
            co_await DesktopAppKeys::wait(kAfterOpenInputMs);
            co_await keys.paste(offer);
            co_await DesktopAppKeys::wait(kAfterPasteMs);
            if (submit)
                co_await keys.send(QStringLiteral("~"));
            _v(QStringLiteral("keys sent"));
        } catch (const ForegroundLost &) {
            // Passed on so that the outer handler answers with the "stopped" text. The handler
            // below would keep the prompt on the clipboard and tell the user to paste it, which is
            // meant for other key failures.
            throw;
        } catch (const std::exception &e) {
            // The prompt stays on the clipboard for the user to paste by hand.
            _v(QStringLiteral("keys failed: ") + QString::fromUtf8(e.what()));
            offer.keepOffer();
            co_return ToolResult::failure(tx.tx("CursorDispatchTool", kAutoInputFailed), callMeta(std::nullopt));
        }

        // Chat mode only asks: the editor answers and changes nothing, so the
        // summary does not say the prompt ran.
        const QString sent = !submit ? tx.tx("CursorDispatchTool", "✅ Prompt sent to Cursor (typed only, waiting for you to run it)")
                             : mode == QLatin1String("chat")
                                 ? tx.tx("CursorDispatchTool", "✅ Prompt sent to Cursor (asked in Chat, nothing is changed)")
                                 : tx.tx("CursorDispatchTool", "✅ Prompt sent to Cursor (run automatically)");
        QString summary = sent
                          + QLatin1Char('\n') + tx.tx("CursorDispatchTool", "🧠 Mode: ")
                          + (mode == QLatin1String("agent") ? QStringLiteral("Composer (Agent)") : QStringLiteral("Chat"))
                          + QLatin1Char('\n');
        if (workspace)
            summary += tx.tx("CursorDispatchTool", "📁 Workspace: ") + *workspace + QLatin1Char('\n');
        // A prompt of 80 units is shown whole; one of 81 is cut to 77 plus three dots, 80 again.
        // The metadata still carries it in full.
        summary += tx.tx("CursorDispatchTool", "📝 Prompt: ")
                   + (prompt.size() > kPromptShown ? cut(prompt, kPromptShown - 3) + QStringLiteral("...") : prompt);
        co_return ToolResult::ok(summary, callMeta(submit));
    } catch (const ForegroundLost &) {
        // Noted before callMeta() runs, so that a verbose call finds this line in its diagnostics.
        _v(QStringLiteral("stopped: another window is in front"));
        co_return ToolResult::failure(stopped, callMeta(std::nullopt));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        zlog("CursorDispatch", QStringLiteral("error: ") + error);
        // Built apart from callMeta(): an unexpected error reports its diagnostics and the
        // exception text even when the call was not verbose, and leaves out the prompt, folder and
        // mode.
        QJsonObject meta;
        meta.insert(QStringLiteral("diagnostics"),
                    QString(_diagnostics.join(QLatin1Char('\n')) + QStringLiteral("\nexception: ") + error
                            + QLatin1Char('\n')));
        co_return ToolResult::failure(tx.tx("CursorDispatchTool", "Cursor dispatch error: ") + error, meta);
    }
}
