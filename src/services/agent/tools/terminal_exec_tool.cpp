/*
 * Runs one shell command through the process runner and turns its outcome into text and an exit
 * code for the agent. The command first passes the deny list, then its working directory is
 * judged, which decides whether it may write there, only read, or is refused. When a sandbox is
 * available, the repositories in the writable folder are recorded before the run and settled after
 * it, so those two calls must enclose the run and get the same folder list. Output is trimmed and
 * shortened, and notes on network, moved files and read-only runs are added after it.
 */
#include "services/agent/tools/terminal_exec_tool.h"

#include "services/agent/tool_consent.h"

#include "platform/command_sandbox.h"
#include "platform/command_shell.h"
#include "platform/process_runner.h"
#include "platform/repository_guard.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"
#include "utils/working_folder.h"

#include <QDir>

#include <exception>

namespace {

// Counted in UTF-16 units of the trimmed text, so leading blanks do not use up what is shown.
constexpr qsizetype kStdoutShown = 5000;
constexpr qsizetype kStderrShown = 2000;
// Kept of each channel before trimming: room for leading blanks and the cut
// marker, while a command that prints gigabytes costs no memory.
constexpr qsizetype kChannelKept = 64 * 1024;

// The first `n` UTF-16 units, one less when the cut would split a surrogate pair.
QString firstUnits(const QString &text, qsizetype n)
{
    // With n = 5000 and a high surrogate at index 4999, its other half would fall outside the cut,
    // so 4999 units are returned. A text no longer than n is returned whole, hence the size test
    // before looking at the last unit.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

// Neither pointer is owned: an object passed in must outlive the tool and any call of execute
// still waiting on its run.
TerminalExecTool::TerminalExecTool(const CommandShell *shell, ProcessRunner *runner)
    : _shell(shell ? shell : &CommandShell::system())
    , _runner(runner ? runner : &ProcessRunner::instance())
{
}

QString TerminalExecTool::name() const
{
    return QStringLiteral("terminal_exec");
}

QString TerminalExecTool::description() const
{
    return QStringLiteral("Execute a terminal/shell command and return the output. Supports PowerShell on Windows, "
                          "bash on macOS/Linux. Use for: running scripts, compiling, git operations, pip/npm "
                          "installs, etc. The command runs in a sandbox that can write only inside "
                          "workingDirectory (and a private /tmp): name the folder it writes in as "
                          "workingDirectory; without one it can only read.");
}

QJsonObject TerminalExecTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("command"), QStringLiteral("string"), true, QStringLiteral("Shell command to execute")},
        {QStringLiteral("workingDirectory"), QStringLiteral("string"), false,
         QStringLiteral("Working directory (optional)")},
        {QStringLiteral("timeoutSeconds"), QStringLiteral("integer"), false,
         QStringLiteral("Timeout in seconds (default 60)")},
    });
}

const QStringList &TerminalExecTool::denyList()
{
    // Entries may be in mixed case, since execute lowers both sides before comparing. A match
    // anywhere in the command counts: "sudo RM -RF /tmp/x" contains "rm -rf /" and is refused.
    static const QStringList list = {
        QStringLiteral("format c:"), QStringLiteral("rm -rf /"),   QStringLiteral("del /s /q c:"),
        QStringLiteral("shutdown"),  QStringLiteral("reboot"),     QStringLiteral("mkfs"),
        QStringLiteral(":(){:|:&};:"), QStringLiteral("dd if="),   QStringLiteral("reg delete"),
        QStringLiteral("Remove-Item -Recurse -Force C:"),
    };
    return list;
}

QCoro::Task<ToolResult> TerminalExecTool::execute(QJsonObject args)
{
    // The arguments are read before the try block, so a missing command or a wrong type raises out
    // of the coroutine and does not become a "Terminal error" result.
    const QString command = ToolArgs::requiredString(args, QStringLiteral("command"));
    const QString workingDirectory = ToolArgs::optionalString(args, QStringLiteral("workingDirectory"), QString());
    const qint64 timeoutSeconds = ToolArgs::optionalInt(args, QStringLiteral("timeoutSeconds"), 60);
    const S t = texts();

    try {
        // This comes before any side effect: a refused command is not logged here, makes no folder
        // and starts no process.
        const QString lowered = command.toLower();
        for (const QString &pattern : denyList()) {
            if (lowered.contains(pattern.toLower()))
                co_return ToolResult::failure(t.tx("TerminalExecTool", "⛔ A dangerous command was detected and blocked: ") + command);
        }

        // One redacted line, as every tool call is logged: a command padded
        // with line breaks would otherwise write lines of its own choosing
        // into the log, and a token in it would stay there in the clear.
        zlog("Terminal", QStringLiteral("Executing: ")
                             + ToolConsent::logSummary(name(), QJsonObject{{QStringLiteral("command"), command}}));
        // The folder the card named is the only one the command may write;
        // none named, it can only read.
        const WorkingFolder::Check folder = WorkingFolder::check(workingDirectory, QDir::currentPath());
        // Stays empty for the verdict none, which is what later marks the run as read-only; it
        // holds exactly one folder for writable. Other verdicts end the call below.
        QStringList writable;
        if (folder.verdict == WorkingFolder::Verdict::writable) {
            // A missing folder has to exist before the process can start in it. One made here is
            // new, so the repository check that follows is for folders that were already there.
            if (folder.toMake && !QDir().mkpath(folder.path))
                co_return ToolResult::failure(t.tx("TerminalExecTool", "Command error: ")
                                              + t.tx("TerminalExecTool", "the folder %1 could not be made").arg(folder.path));
            // A repository the guard would not see there could keep a hook
            // the command left: such a folder is not written at all.
            if (!folder.toMake && !RepositoryGuard::checkable(folder.path))
                co_return ToolResult::failure(t.tx("TerminalExecTool", "Command error: ")
                                              + ToolConsent::tooLargeToCheck(folder.path, locale()));
            writable.append(folder.path);
        } else if (folder.verdict != WorkingFolder::Verdict::none) {
            co_return ToolResult::failure(t.tx("TerminalExecTool", "Command error: ")
                                          + t.tx("TerminalExecTool", "the command may not write in %1").arg(folder.path));
        }
        // Decided once, before the run, and used for everything after it. True also means that
        // sandbox() was not null, which the network lines further down rely on. Without a sandbox
        // no snapshot is taken and nothing is settled.
        const bool confined = _runner->sandbox() && _runner->sandbox()->available();
        const RepositoryGuard::Snapshot repositories = confined ? RepositoryGuard::take(writable) : RepositoryGuard::Snapshot();
        // The timeout is bounded in seconds before it is multiplied, so the product fits an int:
        // the largest value is 2147483 s, giving 2147483000 ms, and a negative one becomes 0. The
        // folder list is copied into the request, because it is still needed after the request has
        // been moved away.
        ProcessRequest request{
            .program = _shell->program(),
            .arguments = _shell->argumentsFor(command),
            .workingDirectory = writable.isEmpty() ? workingDirectory : writable.first(),
            .timeoutMs = static_cast<int>(qBound<qint64>(qint64(0), timeoutSeconds, qint64(INT_MAX / 1000)) * 1000),
            .stdoutCap = kChannelKept,
            .stderrCap = kChannelKept,
            .writable = writable,
        };
        const ProcessOutcome outcome = co_await _runner->run(std::move(request));
        // A repository the command made or changed keeps no code of the
        // command's for the user's next git command: it is moved aside.
        bool checkedAll = true;
        // Done before the status is looked at, so that a command that timed out or was stopped has
        // its repositories settled too. Unconfined, checkedAll keeps its true and no warning is
        // added.
        const QStringList setAside = confined ? RepositoryGuard::settle(repositories, writable, &checkedAll) : QStringList();

        // Only Finished goes on to the output; the other cases return a failure without what the
        // command had printed.
        switch (outcome.status) {
        case ProcessOutcome::Status::FailedToStart:
            co_return ToolResult::failure(t.tx("TerminalExecTool", "Command error: ") + outcome.errorText);
        case ProcessOutcome::Status::TimedOut:
            co_return ToolResult::failure(
                t.tx("TerminalExecTool", "The command ran out of time (%1 s)").arg(timeoutSeconds));
        case ProcessOutcome::Status::Stopped:
            co_return ToolResult::failure(t.tx("TerminalExecTool", "Terminal error: ") + QStringLiteral("stopped"));
        case ProcessOutcome::Status::Finished:
            break;
        }

        const QString out = outcome.stdoutText.trimmed();
        const QString err = outcome.stderrText.trimmed();
        QString text;
        if (!out.isEmpty()) {
            text += out.size() > kStdoutShown ? firstUnits(out, kStdoutShown) + QStringLiteral("\n...(truncated)") : out;
            text += QLatin1Char('\n');
        }
        if (!err.isEmpty()) {
            text += QStringLiteral("[STDERR] ")
                    + (err.size() > kStderrShown ? firstUnits(err, kStderrShown) + QStringLiteral("...") : err);
            text += QLatin1Char('\n');
        }
        // Output of nothing but blanks counts as none, as both texts are already trimmed.
        if (out.isEmpty() && err.isEmpty())
            text += t.tx("TerminalExecTool", "(The command finished with no output)") + QLatin1Char('\n');

        // A command with no network says so, and why, where its output
        // would only say that a name did not resolve.
        QString network = outcome.sandboxNote;
        // A note from the run itself takes precedence; the general reason is used only when there
        // is none.
        if (network.isEmpty() && confined && !_runner->sandbox()->hasNetwork())
            network = QStringLiteral("Network: none — ") + _runner->sandbox()->networkProblem();
        if (!network.isEmpty())
            text += network + QLatin1Char('\n');
        if (!setAside.isEmpty()) {
            text += t.tx("TerminalExecTool", "[Sandbox] Moved aside, since git would have run it outside the sandbox:")
                    + QLatin1Char('\n');
            for (const QString &line : setAside)
                text += QStringLiteral("- ") + line + QLatin1Char('\n');
        }

        if (!checkedAll)
            text += t.tx("TerminalExecTool", "[Sandbox] The command left more folders in %1 than the sandbox checks for git "
                                             "repositories (%2 folders, %3 levels deep): a hook in a repository past them "
                                             "was not looked for, and the next command there is refused until the folder "
                                             "is smaller.")
                        .arg(writable.join(QStringLiteral(", ")))
                        .arg(RepositoryGuard::searchFolders)
                        .arg(RepositoryGuard::searchDepth)
                    + QLatin1Char('\n');
        // A crashed process has no exit code of its own to report, so -1 stands in and the result
        // counts as unsuccessful.
        const int exitCode = outcome.crashed ? -1 : outcome.exitCode;
        // Shown only after a non-zero exit, as a command that merely reads succeeds without a
        // writable folder.
        if (confined && writable.isEmpty() && exitCode != 0)
            text += t.tx("TerminalExecTool", "[Sandbox] This command could only read: to let it write, call again with "
                                             "the folder it writes in as workingDirectory.")
                    + QLatin1Char('\n');
        zlog("Terminal", QStringLiteral("Exit code: ") + QString::number(exitCode));
        QJsonObject metadata;
        metadata.insert(QStringLiteral("exitCode"), exitCode);
        metadata.insert(QStringLiteral("command"), command);
        // A non-zero exit is unsuccessful but keeps its output and metadata, so the agent can read
        // what went wrong. trimmed() drops the line break that each part above ended with.
        co_return ToolResult(exitCode == 0, text.trimmed(), metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("TerminalExecTool", "Terminal error: ") + QString::fromUtf8(e.what()));
    }
}
