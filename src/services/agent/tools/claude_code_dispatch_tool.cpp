/*
 * Runs the `claude` command line once in a project folder, with the prompt as an argument, and
 * turns the way the process ended into a tool result. outsideProgram() and unavailable() answer
 * questions about a call without starting anything. execute() checks the arguments again, settles
 * on a program, awaits the process and words each outcome. The program comes from the search path
 * unless the arguments already carry one. No call leaves state behind for the next.
 */
#include "services/agent/tools/claude_code_dispatch_tool.h"

#include "platform/process_runner.h"
#include "services/agent/tools/outside_program.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace {

// Limits of timeoutSeconds, applied by clamping, not by refusing: 10 becomes 30 and 5000 becomes
// 900.
constexpr qint64 kDefaultSeconds = 300;
constexpr qint64 kMinSeconds = 30;
constexpr qint64 kMaxSeconds = 900;
// Both caps count UTF-16 units, not bytes. This one holds for a successful answer.
constexpr qsizetype kResultCap = 6000;
// Applied to stderr and stdout separately, so a failure text can hold up to 1500 units of each.
constexpr qsizetype kFailureCap = 1500;

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QString ClaudeCodeDispatchTool::name() const
{
    return QStringLiteral("claude_code_dispatch");
}

QString ClaudeCodeDispatchTool::description() const
{
    return s("Send a coding instruction to the Anthropic Claude Code CLI on this computer. Runs `claude --print` in "
             "the given workspace, captures the stdout, and returns the result so it can be shown back to the user. "
             "Use whenever the user asks to \"claude code 에 보내\", \"클로드코드로 코딩해줘\".");
}

QJsonObject ClaudeCodeDispatchTool::parameterSchema() const
{
    return ToolSchema::build({
        {s("prompt"), s("string"), true, s("Coding instruction (Korean or English).")},
        {s("workspacePath"), s("string"), true, s("Absolute folder path. Required — Claude Code needs a project root.")},
        {s("timeoutSeconds"), s("integer"), false, s("Max wait for `claude --print` to return (default 300, max 900).")},
    });
}

QString ClaudeCodeDispatchTool::installGuide()
{
    return qEnvironmentVariable("ZARVO_CLAUDE_CODE_GUIDE", QStringLiteral("https://docs.anthropic.com/en/docs/claude-code"));
}

// findExecutable() answers an empty string when it finds nothing; that becomes none here, so
// callers can test the result directly. Nothing is cached: each call searches again.
std::optional<QString> ClaudeCodeDispatchTool::_resolveClaudeBin()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("claude"));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

// The arguments make no difference: the program is the same for any prompt or folder.
std::optional<QString> ClaudeCodeDispatchTool::outsideProgram(const QJsonObject &) const
{
    return _resolveClaudeBin();
}

std::optional<QString> ClaudeCodeDispatchTool::unavailable(const QJsonObject &args) const
{
    // Argument failures stay the call's own, in their order.
    const QJsonValue prompt = args.value(QStringLiteral("prompt"));
    const QJsonValue folder = args.value(QStringLiteral("workspacePath"));
    // None here does not promise that the call will work. With a blank prompt or a folder that
    // does not exist, execute() fails with the message that fits, which a notice about the missing
    // CLI would hide.
    if (!prompt.isString() || prompt.toString().trimmed().isEmpty() || !folder.isString()
        || !QFileInfo(folder.toString().trimmed()).isDir())
        return std::nullopt;
    if (_resolveClaudeBin())
        return std::nullopt;
    return texts().tx("ClaudeCodeDispatchTool", "The `claude` CLI is not on the PATH. Install it from %1 and try again.")
        .arg(installGuide());
}

QString ClaudeCodeDispatchTool::_truncate(const QString &text, qsizetype n, const S &t)
{
    if (text.size() <= n)
        return text;
    // Avoids cutting a character in half: with n = 6000 and a high surrogate at index 5999, only
    // 5999 units are kept.
    qsizetype keep = n;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    // The note comes on top of the kept text, so the result can be longer than n. It gives the
    // size before the cut.
    return text.left(keep) + QLatin1Char('\n')
           + t.tx("ClaudeCodeDispatchTool", "...(cut, %1 characters in all)").arg(text.size());
}

// args is taken by value because the coroutine suspends while the process runs, and a reference
// could dangle by then.
QCoro::Task<ToolResult> ClaudeCodeDispatchTool::execute(QJsonObject args)
{
    // The arguments are read outside the try block, so an exception from these readers reaches the
    // caller and is not reworded as a dispatch error. A missing prompt or folder reads as empty
    // and meets the checks below.
    const QString prompt = ToolArgs::optionalString(args, QStringLiteral("prompt"), QString()).trimmed();
    const QString folder = ToolArgs::optionalString(args, QStringLiteral("workspacePath"), QString()).trimmed();
    const qint64 seconds =
        qBound(kMinSeconds, ToolArgs::optionalInt(args, QStringLiteral("timeoutSeconds"), kDefaultSeconds), kMaxSeconds);

    const S t = texts();
    const QString dispatchError = t.tx("ClaudeCodeDispatchTool", "Claude Code dispatch error: ");
    if (prompt.isEmpty())
        co_return ToolResult::failure(t.tx("ClaudeCodeDispatchTool", "The prompt argument is required."));
    if (folder.isEmpty())
        co_return ToolResult::failure(t.tx(
            "ClaudeCodeDispatchTool", "The workspacePath argument is required (claude runs at the project root)."));
    if (!QFileInfo(folder).isDir())
        co_return ToolResult::failure(t.tx("ClaudeCodeDispatchTool", "Can't find the workspace folder: ") + folder);
    // The program the card named, when the runtime asked the user for it.
    const QString named = args.value(OutsideProgram::kProgramFlag).toString();
    // The search path is consulted only when no program was named. What runs is then what the card
    // showed, even if the path has changed since.
    const std::optional<QString> program = named.isEmpty() ? _resolveClaudeBin() : std::optional<QString>(named);
    if (!program)
        co_return ToolResult::failure(
            t.tx("ClaudeCodeDispatchTool", "The `claude` CLI is not on the PATH. Install it from %1 and try again.")
                .arg(installGuide()));

    try {
        // The log line holds the program and the folder but not the prompt.
        zlog("ClaudeCode", QStringLiteral("Running ") + *program + QStringLiteral(" --print in ") + folder);
        // The prompt is one argument of its own: no shell reads it.
        ProcessRequest request{.program = *program,
                               .arguments = {QStringLiteral("--print"), prompt},
                               .workingDirectory = folder,
                               .timeoutMs = int(seconds * secondMs)};
        // The request is moved away here, so later code uses the local variables. At the default
        // secondMs the longest timeout is 900 × 1000 = 900000 ms, well within an int.
        const ProcessOutcome outcome = co_await ProcessRunner::instance().run(std::move(request));
        // Only Finished goes on to the output below; the other outcomes end the call here, each
        // with its own message.
        switch (outcome.status) {
        case ProcessOutcome::Status::FailedToStart:
            co_return ToolResult::failure(t.tx("ClaudeCodeDispatchTool", "Claude Code start error: ") + outcome.errorText);
        case ProcessOutcome::Status::TimedOut:
            co_return ToolResult::failure(t.tx("ClaudeCodeDispatchTool",
                                               "Claude Code did not answer in time (%1 s). Split the work into "
                                               "shorter tasks or raise timeoutSeconds.")
                                              .arg(seconds));
        case ProcessOutcome::Status::Stopped:
            co_return ToolResult::failure(dispatchError + QStringLiteral("stopped"));
        case ProcessOutcome::Status::Finished:
            break;
        }
        // Trimming first lets output of nothing but blanks and newlines count as empty in the
        // tests below.
        const QString out = outcome.stdoutText.trimmed();
        const QString err = outcome.stderrText.trimmed();
        // A crash is a failure even when the exit code reads 0.
        if (outcome.exitCode == 0 && !outcome.crashed) {
            QJsonObject meta;
            meta.insert(QStringLiteral("workspace"), folder);
            meta.insert(QStringLiteral("exitCode"), 0);
            // The length of the trimmed answer before the cap: 8000 units are reported as 8000
            // though the text shows 6000 of them.
            meta.insert(QStringLiteral("stdoutLength"), out.size());
            co_return ToolResult::ok(t.tx("ClaudeCodeDispatchTool", "✅ Claude Code finished") + QStringLiteral("\n📁 ")
                                         + folder + QStringLiteral("\n\n")
                                         + t.tx("ClaudeCodeDispatchTool", "--- Result ---") + QLatin1Char('\n')
                                         + _truncate(out.isEmpty() ? t.tx("ClaudeCodeDispatchTool", "(empty answer)") : out,
                                                     kResultCap, t),
                                     meta);
        }
        // The failure text starts with the exit code, then adds stderr and stdout where they are
        // not empty. A process that printed nothing still leaves the first line to go by.
        QString text = t.tx("ClaudeCodeDispatchTool", "❌ Claude Code failed (exit %1)").arg(outcome.exitCode)
                       + QLatin1Char('\n');
        if (!err.isEmpty())
            text += QStringLiteral("stderr: ") + _truncate(err, kFailureCap, t) + QLatin1Char('\n');
        if (!out.isEmpty())
            text += QStringLiteral("stdout: ") + _truncate(out, kFailureCap, t);
        QJsonObject meta;
        meta.insert(QStringLiteral("exitCode"), outcome.exitCode);
        co_return ToolResult::failure(text, meta);
    } catch (const std::exception &e) {
        // Anything thrown while running the process or building its result ends here as a failure
        // result, as AgentTool::execute() promises.
        co_return ToolResult::failure(dispatchError + QString::fromUtf8(e.what()));
    }
}
