#pragma once

#include "l10n/strings.h"
#include "models/browser_agent_run.h"
#include "models/computer_use_types.h"

#include <QMap>
#include <QPair>
#include <QString>

// When a cloud run needs the user (a login, a code, a choice) and how their
// answer goes back into the run's instruction.
namespace BrowserUserHelp {

// Words of a step that ask for a secret or a choice, or a question that asks
// the user to do something.
bool looksNeeded(const QString &text);
// (needed, the question shown, cut to 240 units) for the run's newest step;
// a step already asked about, or a run already waiting, asks nothing.
QPair<bool, QString> signal(const BrowserAgentRun &run, const ComputerUseStatus &status);
// What a run that waits for the user asks: its own question, else its last
// step's goal or memory.
QString questionOf(const ComputerUseStatus &status, const S &s);
// The instruction of the run that continues: secrets go by their
// placeholder names only, never by their values.
QString continued(const QString &task, const QString &answer, const QMap<QString, QString> &secrets);

} // namespace BrowserUserHelp
