#pragma once

#include "l10n/strings.h"

#include <QString>

// How the steps of one agent run ended, apart from those that went through:
// a run that reads as done must not hide a step that failed, was declined
// or never ran.
struct RunOutcome
{
    // The step kinds the runtime reports for such steps.
    static inline const QLatin1String kFailed{"failed"};
    static inline const QLatin1String kDeclined{"declined"};
    static inline const QLatin1String kNotRun{"notrun"};
    // A step the user's Stop cut short: neither failed nor declined.
    static inline const QLatin1String kStopped{"stopped"};

    int failed = 0;
    int declined = 0;
    int notRun = 0;
    int stopped = 0;
    // Each such step's title ("KakaoTalk send failed"), in run order, for
    // the answer; stopped steps are not among them.
    QStringList problems;

    // Counts a step of the given kind; other kinds change nothing.
    void count(const QString &kind, const QString &title = QString());
    // Nothing failed, was declined or never ran (a stop is no problem).
    bool clean() const { return failed == 0 && declined == 0 && notRun == 0; }
    // "1 step failed", "2 steps failed · 1 declined", then "1 step stopped";
    // empty when nothing failed, was declined, never ran or was stopped.
    QString summary(const S &s) const;
    // The line that stands under the model's closing text: the summary and
    // every step it counts, by title. Empty when clean.
    QString answerNote(const S &s) const;
};
