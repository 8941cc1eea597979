#pragma once

#include "utils/data_block.h"

#include "l10n/strings.h"
#include "services/agent/approval_gate.h"
#include "services/agent/tools/agent_tool.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the local agent's tools may do unasked, what they must ask for, and
// how a call is shown to the user, to the log and to the model. One table for
// every tool, so that a tool added later is asked for until it is listed here
// as read-only.
namespace ToolConsent {

// The text the model gets back as the result of a step the user declined
// (or did not answer in time, or stopped).
QString declinedText(AppLocale locale = AppLocale::ko);
// The text the model gets back for a step nobody answered within the gate's
// time limit: it is told as such, not as the user's refusal.
QString timedOutText(AppLocale locale = AppLocale::ko);

// True for the calls that only look: listing, searching and reading files,
// screenshots, the vault's handles and desktop_control's `perceive`.
bool isReadOnly(const QString &tool, const QJsonObject &args);

// One path argument of a tool, and what the tool does with the place.
struct PathArgument
{
    enum class Access {
        read,   // reads or sends the file, lists or searches the folder
        write,  // creates or overwrites the file
        folder, // runs or works in the folder
        open,   // hands the file or address to a program
    };
    QString tool;
    QString key;
    Access access;
};
// Every tool's path arguments. Arguments that name a path but are not in the
// table count as writes.
const QList<PathArgument> &pathArguments();

// The paths a call names in its path arguments (files it reads, writes, sends
// or opens; folders it works in). Each is refused when it is protected.
QStringList pathsOf(const QString &tool, const QJsonObject &args);

// The first of the call's paths that is a protected place (resolved against
// `base`), or empty.
QString protectedPathIn(const QString &tool, const QJsonObject &args, const QString &base);

// The refusal the model and the step line get for a protected path.
QString refusalText(const QString &path, AppLocale locale = AppLocale::ko);

// The card's request: what will run, every argument in full, and a warning
// when a command or a program's arguments name a protected place.
ApprovalRequest requestFor(const QString &tool, const QJsonObject &args, const QString &base, AppLocale locale);

// Whether the tool's commands, programs or scripts run inside the sandbox.
bool runsInSandbox(const QString &tool);
// Whether the call's program sees and controls the display and the
// session's buses from inside the sandbox: an installed desktop program or
// the opener started by process_start, office_control opening a document,
// desktop_control. Its card says so and never offers the run-wide allowance.
bool usesDesktop(const QString &tool, const QJsonObject &args);
// The card of a sandboxed call when the sandbox has no network here, and why.
void markNoNetwork(ApprovalRequest &request, const QString &why, AppLocale locale);
// Why a command's working folder is refused before any card (the home, a
// protected place, a hidden settings folder, a missing one), telling the
// model what to name instead; empty when it may run.
QString workingFolderRefusal(const QString &tool, const QJsonObject &args, const QString &base, AppLocale locale);
// Why an existing working folder is refused for holding more than the
// sandbox checks for git repositories; empty when it holds less.
QString tooLargeToCheck(const QString &folder, AppLocale locale);
// The card of a call that starts (or hands work to) a program outside the
// sandbox: its full path, where it was found when the user could have put it
// there; no run-wide allowance.
void markOutsideSandbox(ApprovalRequest &request, const QString &program, AppLocale locale);
// Those warnings as lines, for a surface that shows them without a card
// (the /cursor command the user typed).
QStringList outsideSandboxLines(const QString &program, AppLocale locale);
// The card of a call that types: the window and its program; a terminal
// warns that the text runs as a command outside the sandbox.
void nameTypingTarget(ApprovalRequest &request, const TypingTarget &target, AppLocale locale);
// The card of such a call when the sandbox cannot start on this machine: it
// says so, and it asks every time (no allowance for the rest of the run).
void markUnsandboxed(ApprovalRequest &request, AppLocale locale);

// The tool's name as the card's title reads it.
QString titleOf(const QString &tool, AppLocale locale);

// One log line's worth of the arguments: every value on one line, long or
// typed text shown by its length only, secrets masked.
QString logSummary(const QString &tool, const QJsonObject &args);

} // namespace ToolConsent
