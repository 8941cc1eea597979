/*
 * Turns a run's steps into a verdict and into the text that lists the failed ones; failedStepsTail
 * only formats the lines that judge collected.
 */
#include "services/browser/run_outcome.h"

#include <QMap>

namespace RunOutcome {

Verdict judge(const QList<ComputerUseStep> &steps, const S &s)
{
    // The first error of a step number is its reason.
    QMap<int, QString> byNumber;
    for (const ComputerUseStep &step : steps) {
        // The lookup inserts an empty reason for a new number, so steps without an error are
        // counted too.
        QString &why = byNumber[step.number];
        if (why.isEmpty())
            why = step.error;
    }
    Verdict v;
    v.steps = int(byNumber.size());
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        ++v.failedSteps;
        v.failedLines << s.tx("RunOutcome", "- Step %1: ").arg(it.key()) + it.value();
    }
    // Zero must be tested first: a run without steps has 0 == 0 and would otherwise count as
    // failed. One failure in three steps gives partly.
    if (v.failedSteps == 0)
        v.kind = Verdict::Kind::done;
    else if (v.failedSteps == v.steps)
        v.kind = Verdict::Kind::failed;
    else
        v.kind = Verdict::Kind::partly;
    return v;
}

QString failedStepsTail(const Verdict &v, const S &s)
{
    if (v.failedLines.isEmpty())
        return {};
    return QStringLiteral("\n\n") + s.tx("RunOutcome", "Failed steps:") + QLatin1Char('\n')
           + v.failedLines.join(QLatin1Char('\n'));
}

} // namespace RunOutcome
