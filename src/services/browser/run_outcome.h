#pragma once

#include "l10n/strings.h"
#include "models/computer_use_types.h"

#include <QList>
#include <QString>

// What a run that its engine calls finished really did: an engine reports
// "finished" when the model says it is done, even when every action it
// tried failed. The outcome line follows the steps.
namespace RunOutcome {

struct Verdict
{
    enum class Kind { done, partly, failed };
    Kind kind = Kind::done;
    int failedSteps = 0;
    int steps = 0;
    // One line per failed step: "- Step 2: <why>".
    QStringList failedLines;
};

// Steps are counted by number (a step reported twice counts once); a step
// fails when its action failed.
Verdict judge(const QList<ComputerUseStep> &steps, const S &s);

// "\n\nFailed steps:\n- Step 2: …" (empty when no step failed).
QString failedStepsTail(const Verdict &v, const S &s);

} // namespace RunOutcome
