/*
 * Each ending is picked by a fixed order of tests: a claimed success is first held against the
 * verdict that RunOutcome::judge draws from the steps, and only then come failure and whatever is
 * left. The two entry points share the helpers and that order but differ at the edges: a local run
 * may yield no ending at all, while a cloud run gets one for every status and, when it succeeds, a
 * notification too. Nothing is stored here, so the result depends only on the arguments.
 */
#include "providers/browser/browser_run_ending.h"

#include "services/browser/run_outcome.h"
#include "utils/text_cut.h"

namespace BrowserRunEnding {

namespace {

bool finished(const ComputerUseStatus &status)
{
    return status.status == QLatin1String("finished");
}

// A missing output and an empty one are treated alike, so the text below the heading falls back to
// the stock phrase in both cases.
QString outputOr(const ComputerUseStatus &status, const S &s)
{
    return status.output && !status.output->isEmpty() ? *status.output
                                                      : s.tx("BrowserAgentController", "Task complete");
}

} // namespace

std::optional<Ending> ofLocalRun(const ComputerUseStatus &status, const QString &label, int elapsedSeconds,
                                 const S &s)
{
    // Only an explicit false denies success. An unset isSuccess compares unequal to false, so a
    // finished run that says nothing about its success passes as one.
    const bool success = finished(status) && status.isSuccess != false;
    const RunOutcome::Verdict verdict = RunOutcome::judge(status.steps, s);
    if (success && verdict.kind == RunOutcome::Verdict::Kind::failed)
        return Ending{s.tx("BrowserAgentController", "❌ Failed (%1): ").arg(label)
                          + s.tx("BrowserAgentController", "every step failed. Please try again.")
                          + RunOutcome::failedStepsTail(verdict, s),
                      true};
    // Label, time and counts go into one arg call, which fills the places in a single pass; a
    // label that itself contains "%2" is therefore left as it is. The failed flag stays false for
    // a partly done run.
    if (success && verdict.kind == RunOutcome::Verdict::Kind::partly)
        return Ending{s.tx("BrowserAgentController", "⚠️ Partly done (%1) %2 · %3 of %4 steps failed")
                              .arg(label, formatElapsed(elapsedSeconds, s), QString::number(verdict.failedSteps),
                                   QString::number(verdict.steps))
                          + QStringLiteral("\n\n") + outputOr(status, s) + RunOutcome::failedStepsTail(verdict, s)};
    if (success)
        return Ending{s.tx("BrowserAgentController", "✅ Done (%1) %2").arg(label, formatElapsed(elapsedSeconds, s))
                      + QStringLiteral("\n\n") + outputOr(status, s)};
    if (status.isFailed())
        return Ending{s.tx("BrowserAgentController", "❌ Failed (%1): ").arg(label) + status.error.value_or(status.status),
                      true};
    // Neither a success nor isFailed(): the caller gets no ending and has to cope without a
    // message.
    return std::nullopt;
}

Ending ofCloudRun(const ComputerUseStatus &status, const QString &label, int elapsedSeconds, const S &s)
{
    const bool success = finished(status) && status.isSuccess != false;
    // A finished run with an explicit false is kept apart here so that it reaches the failure
    // branch below even when isFailed() does not cover it.
    const bool finishedFailed = finished(status) && status.isSuccess == false;
    const RunOutcome::Verdict verdict = RunOutcome::judge(status.steps, s);
    if (success && verdict.kind == RunOutcome::Verdict::Kind::failed)
        return {s.tx("BrowserAgentController", "❌ Browser agent failed (%1): ").arg(label)
                    + s.tx("BrowserAgentController", "every step failed. Please try again.")
                    + RunOutcome::failedStepsTail(verdict, s),
                true};
    if (success) {
        const QString output = outputOr(status, s);
        const QString elapsed = formatElapsed(elapsedSeconds, s);
        Ending out;
        if (verdict.kind == RunOutcome::Verdict::Kind::partly)
            out.text = s.tx("BrowserAgentController", "⚠️ Browser agent partly done (%1) %2 · %3 of %4 steps failed")
                           .arg(label, elapsed, QString::number(verdict.failedSteps), QString::number(verdict.steps))
                + QStringLiteral("\n\n") + output + RunOutcome::failedStepsTail(verdict, s);
        else
            out.text = s.tx("BrowserAgentController", "✅ Browser agent finished (%1) %2").arg(label, elapsed)
                + QStringLiteral("\n\n") + output;
        // The notice holds the output alone, without heading or failed steps. An output of 100
        // UTF-16 units goes in whole; one of 101 is cut by leftWhole and gets the dots.
        out.notification = output.size() <= 100 ? output : leftWhole(output, 100) + QStringLiteral("...");
        return out;
    }
    if (status.isFailed() || finishedFailed) {
        // An empty error counts as none, so the raw status word stands in as the reason.
        const QString why = status.error && !status.error->isEmpty() ? *status.error : status.status;
        return {s.tx("BrowserAgentController", "❌ Browser agent failed (%1): ").arg(label) + why, true};
    }
    // Any other status still gets a message, unmarked as failed; without output it is the heading
    // alone, with no blank lines after it.
    const QString tail = status.output && !status.output->isEmpty() ? QStringLiteral("\n\n") + *status.output
                                                                     : QString();
    return {s.tx("BrowserAgentController", "Browser agent ended (%1, %2)").arg(label, status.status) + tail};
}

QString formatElapsed(int seconds, const S &s)
{
    // Minutes are the largest unit: 60 gives "1m 0s" and 3700 gives "61m 40s".
    const int m = seconds / 60;
    const int sec = seconds % 60;
    if (m == 0)
        return s.tx("BrowserAgentController", "%1s").arg(sec);
    return s.tx("BrowserAgentController", "%1m %2s").arg(m).arg(sec);
}

} // namespace BrowserRunEnding
