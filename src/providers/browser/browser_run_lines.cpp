/*
 * A status carries whole lists, and these methods write only the part not yet shown: steps and
 * logs past the caller's counters, files whose ids the run has not seen. Each new step updates the
 * run's current line and screenshots, starts a flash and then becomes a chat message. The run
 * object holds the state shared between calls, including the timer that later clears the flash
 * line, and listeners are notified after changes so that views can follow.
 */
#include "providers/browser/browser_run_lines.h"

#include "l10n/strings.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/log_text.h"

#include <QPointer>
#include <QTimer>

// The provider and the timings are held by reference, so both must outlive this object.
BrowserRunLines::BrowserRunLines(ZarvoProvider &provider, const BrowserAgentTimings &timings, QObject *parent)
    : QObject(parent)
    , _provider(provider)
    , _timings(timings)
{
}

// Both counters belong to the caller and must be kept from one status to the next of the same run.
// They count list entries already handled, not step numbers; starting again at 0 would write
// everything twice.
void BrowserRunLines::emitSteps(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status,
                                int &stepCounter, int &logCounter)
{
    ChatController &chat = _provider.chat();
    // While developer mode is off logCounter does not move, so switching it on mid-run writes the
    // backlog: with 5 lines logged before, the next status posts all 5.
    if (_provider.developerMode() && !status.logs.isEmpty()) {
        const int total = int(status.logs.size());
        if (logCounter < total) {
            for (int i = logCounter; i < total; ++i)
                chat.postDeveloperText(tab, QStringLiteral("🔧 ") + status.logs.at(i));
            logCounter = total;
            _provider.notifyListeners();
        }
    }
    const int total = int(status.steps.size());
    // No new step, but the last one may have gained text since it was written. Only the current
    // line is refreshed, through the throttled notify; no message or flash is repeated, and an
    // empty text leaves the former line standing.
    if (stepCounter >= total) {
        if (total > 0) {
            const ComputerUseStep &last = status.steps.last();
            const QString line = last.nextGoal.isEmpty() ? last.memory : last.nextGoal;
            if (!line.isEmpty()) {
                run.currentLine = line;
                _provider._throttledNotify();
            }
        }
        return;
    }
    const QString stepWord = _provider.s().tx("BrowserAgentController", "Step %1");
    // With a counter of 2 and 4 steps, indexes 2 and 3 are written. The qMax keeps a negative
    // counter from becoming an invalid index.
    for (int i = qMax(0, stepCounter); i < total; ++i) {
        const ComputerUseStep &step = status.steps.at(i);
        const QString number = QString::number(step.number);
        QString line = step.nextGoal;
        if (line.isEmpty())
            line = step.memory;
        if (line.isEmpty())
            line = stepWord.arg(number);
        const bool shot = step.screenshotUrl && !step.screenshotUrl->isEmpty();
        if (shot) {
            // The list keeps each address once, while the last screenshot is set every time, so it
            // follows the newest step even when an address comes back.
            if (!run.screenshots.contains(*step.screenshotUrl))
                run.screenshots << *step.screenshotUrl;
            run.lastScreenshotUrl = step.screenshotUrl;
            zlog("BrowserAgent", QStringLiteral("Screenshot Step ") + number + QStringLiteral(": ")
                                     + LogText::address(*step.screenshotUrl));
        }
        run.currentLine = line;
        flash(run, line);
        _provider.notifyListeners();
        // The text opens with a marker for the kind of step, as in "[step:capturing] Step 3 · Open
        // the page", and the page address, if there is one, takes a second line.
        ChatMessage m;
        m.text = QStringLiteral("[step:") + (shot ? QStringLiteral("capturing") : QStringLiteral("analyzing"))
            + QStringLiteral("] ") + stepWord.arg(number) + QStringLiteral(" · ") + line;
        if (!step.url.isEmpty())
            m.text += QLatin1Char('\n') + step.url;
        m.isUser = false;
        m.ts = Clock::now();
        if (shot)
            m.imageUrl = step.screenshotUrl;
        chat.appendMessage(tab, std::move(m));
    }
    stepCounter = total;
    _provider.notifyListeners();
}

void BrowserRunLines::emitArtifacts(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status)
{
    if (status.artifacts.isEmpty())
        return;
    for (const ComputerUseArtifact &a : status.artifacts) {
        // The ids live on the run rather than in a counter, so a file listed again in a later
        // status is passed over whatever its position. A file without an id cannot be tracked and
        // is skipped.
        if (a.fileId.isEmpty() || run.seenArtifactIds.contains(a.fileId))
            continue;
        run.seenArtifactIds.insert(a.fileId);
        run.artifacts.append(a);
        _provider.chat().postAssistant(tab, QStringLiteral("[artifact:") + a.kind + QLatin1Char(':') + a.fileId
                                                + QLatin1Char('|') + a.filename + QLatin1Char(']'));
    }
    _provider.notifyListeners();
}

void BrowserRunLines::flash(BrowserAgentRun &run, const QString &text)
{
    // The former timer has to go first, or it could fire during the new line's interval.
    run.cancelEphemeralTimer();
    run.flashLine = text;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(_timings.flashMs);
    BrowserAgentRun *target = &run;
    QPointer<QTimer> guard(timer);
    connect(timer, &QTimer::timeout, this, [this, target, guard] {
        // The run outlives its timer: disposeTimers deletes the timer first.
        if (target->ephemeralTimer == guard) {
            target->flashLine.reset();
            // Only the timer the run still holds may clear the line; one that has been replaced
            // leaves the newer text alone.
            target->ephemeralTimer = nullptr;
        }
        // The timer is still emitting its own signal here, so it is deleted later from the event
        // loop and not on the spot.
        if (guard)
            guard->deleteLater();
        _provider.notifyListeners();
    });
    // The handler compares against this field; without the assignment the flash line would never
    // be cleared.
    run.ephemeralTimer = timer;
    timer->start();
}
