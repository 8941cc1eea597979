/*
 * Tallies how steps ended and turns the counts into one localized line, to which answerNote adds
 * the titles gathered by count.
 */
#include "services/agent/run_outcome.h"

#include <QStringList>

void RunOutcome::count(const QString &kind, const QString &title)
{
    // Stopped steps are only counted; returning here keeps their titles out of problems.
    if (kind == kStopped) {
        ++stopped;
        return;
    }
    // Any other kind leaves the pointer null, so neither the counters nor problems change.
    int *counter = kind == kFailed ? &failed : kind == kDeclined ? &declined : kind == kNotRun ? &notRun : nullptr;
    if (!counter)
        return;
    ++*counter;
    if (!title.isEmpty())
        problems.append(title);
}

QString RunOutcome::summary(const S &s) const
{
    // Zero counts add no part: failed 2 and declined 1 give, in English, "2 steps failed · 1 step
    // declined".
    QStringList parts;
    if (failed > 0)
        parts << (failed == 1 ? s.tx("RunOutcome", "1 step failed")
                              : s.tx("RunOutcome", "%1 steps failed").arg(failed));
    if (declined > 0)
        parts << (declined == 1 ? s.tx("RunOutcome", "1 step declined")
                                : s.tx("RunOutcome", "%1 steps declined").arg(declined));
    if (notRun > 0)
        parts << (notRun == 1 ? s.tx("RunOutcome", "1 step not run")
                              : s.tx("RunOutcome", "%1 steps not run").arg(notRun));
    if (stopped > 0)
        parts << (stopped == 1 ? s.tx("RunOutcome", "1 step stopped")
                               : s.tx("RunOutcome", "%1 steps stopped").arg(stopped));
    return parts.join(QStringLiteral(" · "));
}

QString RunOutcome::answerNote(const S &s) const
{
    if (clean())
        return {};
    QString note = QStringLiteral("⚠️ ") + summary(s);
    // Titles appear in the order counted, repeats included.
    if (!problems.isEmpty())
        note += QStringLiteral(": ") + problems.join(QStringLiteral(", "));
    return note;
}
