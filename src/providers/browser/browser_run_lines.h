#pragma once

#include "models/browser_agent_run.h"
#include "models/chat_tab.h"
#include "models/computer_use_types.h"

#include <QObject>

class ZarvoProvider;
struct BrowserAgentTimings;

// The lines a browser run writes into its own chat tab as its status comes
// in: one per new step (with its screenshot), the engine's log in
// developer mode, one per new file, and the step's short flash line on the
// drop zone. Only what is new since the counters is written.
class BrowserRunLines : public QObject
{
    Q_OBJECT
public:
    BrowserRunLines(ZarvoProvider &provider, const BrowserAgentTimings &timings, QObject *parent);

    void emitSteps(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status, int &stepCounter,
                   int &logCounter);
    void emitArtifacts(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status);
    // The line shows for the flash interval, then goes.
    void flash(BrowserAgentRun &run, const QString &text);

private:
    ZarvoProvider &_provider;
    const BrowserAgentTimings &_timings;
};
