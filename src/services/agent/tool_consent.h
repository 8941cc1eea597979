#pragma once

#include "l10n/strings.h"
#include "services/agent/approval_gate.h"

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
QString declinedText();

// True for the calls that only look: listing, searching and reading files,
// screenshots, the vault's handles and desktop_control's `perceive`.
bool isReadOnly(const QString &tool, const QJsonObject &args);

// The paths a call names in its path arguments (files it reads, writes, sends
// or opens; folders it works in). Each is refused when it is protected.
QStringList pathsOf(const QString &tool, const QJsonObject &args);

// The first of the call's paths that is a protected place (resolved against
// `base`), or empty.
QString protectedPathIn(const QString &tool, const QJsonObject &args, const QString &base);

// The refusal the model and the step line get for a protected path.
QString refusalText(const QString &path);

// The card's request: what will run, every argument in full, and a warning
// when a command or a program's arguments name a protected place.
ApprovalRequest requestFor(const QString &tool, const QJsonObject &args, const QString &base, AppLocale locale);

// The tool's name as the card's title reads it.
QString titleOf(const QString &tool, AppLocale locale);

// One log line's worth of the arguments: every value on one line, long or
// typed text shown by its length only, secrets masked.
QString logSummary(const QString &tool, const QJsonObject &args);

// Outside text (a file, a command's output, a page) as a block the system
// instruction tells the model to read as data. Markers inside the text are
// defused so that the text cannot close the block early.
QString asData(const QString &source, const QString &text);

// The rules about data blocks and approvals, added to the system instruction.
QString dataRules();

} // namespace ToolConsent
