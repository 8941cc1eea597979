#pragma once

#include "l10n/strings.h"
#include "models/computer_use_types.h"

#include <QString>

#include <optional>

// The single message a browser run ends with in its chat tab, from its last
// status and its steps: an engine says "finished" when the model says so,
// and the steps say whether anything worked.
namespace BrowserRunEnding {

struct Ending
{
    QString text;
    // The chat marks the browser agent's failure.
    bool failed = false;
    // The desktop notice's body, after a cloud run that finished well.
    std::optional<QString> notification;
};

// A run on a local engine; none when it ended without a word of its own
// (stopped).
std::optional<Ending> ofLocalRun(const ComputerUseStatus &status, const QString &label, int elapsedSeconds,
                                 const S &s);
// A run of the cloud's, whatever its last status.
Ending ofCloudRun(const ComputerUseStatus &status, const QString &label, int elapsedSeconds, const S &s);

// 42s, 1m 5s.
QString formatElapsed(int seconds, const S &s);

} // namespace BrowserRunEnding
