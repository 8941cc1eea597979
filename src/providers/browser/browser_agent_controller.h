#pragma once

#include "models/browser_agent_run.h"
#include "models/chat_tab.h"
#include "providers/browser/browser_vault_login.h"
#include "services/browser/browser_use_service.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

struct S;
class BrowserRunLines;
class ZarvoProvider;
struct TaskItem;

// Named intervals of the browser agent; tests shorten them.
struct BrowserAgentTimings
{
    int tickMs = 1000;           // a run's elapsed-seconds tick
    int flashMs = 4000;          // how long a new step's flash line stays
    int pollWaitMs = 1000;       // one of the waits between two polls
    int pollWaitCount = 5;       // how many of them
    int errorRetryMs = 10'000;   // after an "error" status
    qint64 pollCapMs = 30LL * 60 * 1000; // a cloud poll gives up after this, user waits included
};

// The local engines run a task in a Python runtime on this machine. They
// plug in here; while none is set every run goes to the cloud.
struct BrowserLocalEngines
{
    // Whether the hybrid engine, then the computer-use engine, can run.
    std::function<QCoro::Task<bool>()> isHybridAvailable;
    std::function<QCoro::Task<bool>()> isComputerUseAvailable;
    // Runs the run's task (text with the credentials block, the vault logins
    // with their sites or none) on the chosen engine; progress goes to
    // onProgress. True: hybrid.
    std::function<QCoro::Task<ComputerUseStatus>(bool hybrid, QString task, std::optional<EngineSecrets> secrets,
                                                 std::shared_ptr<ComputerUsePollCancelToken> token,
                                                 std::function<void(const ComputerUseStatus &)> onProgress)>
        run;
    // Ends every local engine's child process (the user's stop).
    std::function<void()> cancelAll;
};

// The browser agent's share of the state: the table of running runs (three
// at most, one per memo task), the queue of waiting requests, the requests
// from tasks and chat, each run's road from its start to its single result
// message, the cloud poll with the user's help, and the step, log and file
// lines every run writes into its own chat tab.
class BrowserAgentController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRuns = 3;

    explicit BrowserAgentController(ZarvoProvider &provider);
    ~BrowserAgentController() override;

    BrowserUseService &browserUse() { return _browserUse; }
    BrowserAgentTimings &timings() { return _timings; }
    BrowserLocalEngines &localEngines() { return _localEngines; }
    // What brings the main window to the front at each run's start.
    std::function<void()> &bringToFront() { return _bringToFront; }

    // ---- table and queue
    const QList<QPair<QString, BrowserAgentRunPtr>> &browserRuns() const { return _browserRuns; }
    const QList<_QueuedBrowserAgent> &browserQueue() const { return _browserQueue; }
    BrowserAgentRunPtr runById(const QString &runId) const;
    // True while any local engine run is in progress.
    bool browserStopFlag() const { return _localRunsActive > 0; }

    void _scheduleBrowserAgent(const QString &browserTask, const std::optional<QString> &targetTaskText = std::nullopt,
                               const std::optional<QString> &targetTaskId = std::nullopt,
                               const std::optional<QString> &existingRemoteTaskId = std::nullopt,
                               ChatTabPtr tabOverride = nullptr, bool silentQueueNotice = false);
    void _disposeBrowserSlot(const QString &runId);
    void _drainBrowserAgentQueueDeferred();
    QCoro::Task<> stopBrowserAgent();
    static QString _formatElapsed(int seconds, const S &s);

    // ---- read-only views, in run order
    bool browserAgentActive() const { return !_browserRuns.isEmpty(); }
    int activeBrowserRunCount() const { return int(_browserRuns.size()); }
    std::optional<QString> browserAgentChatTabId() const;
    QStringList browserAgentScreenshots() const;
    bool browserAgentStopping() const;
    std::optional<QString> browserAgentLiveFrameUrl() const;
    std::optional<QString> browserAgentScreenshotUrl() const;
    bool anyBrowserRunAwaitingUser() const;
    int browserAgentElapsed() const;
    std::optional<QString> browserAgentTargetTask() const;
    std::optional<QString> browserAgentDropZoneFlashLine() const;
    std::optional<QString> browserRunKeyForMemoTask(const QString &taskId) const;
    BrowserAgentRunPtr browserRunForMemoTask(const QString &taskId) const;
    bool isTaskBrowserAgentActive(const QString &taskId) const;

    // ---- requests
    QCoro::Task<> runBrowserAgentForTask(TaskItem task);
    QCoro::Task<> startComputerUseFromChat(QString text);
    // (memo task id or none, label)
    QPair<std::optional<QString>, QString> _memoLinkForBrowserAgent(const std::optional<QString> &taskId,
                                                                    const std::optional<QString> &linkText) const;
    // The vault's login for a request (see BrowserVaultLogin).
    using VaultOffer = BrowserVaultLogin::Offer;
    using VaultAttachment = BrowserVaultLogin::Attachment;
    // `startHost`: where the request starts; empty: the first address in the text.
    std::optional<VaultOffer> _vaultOfferFor(const QString &text, const QString &startHost = {});
    static VaultAttachment _attachOffer(const QString &text, const VaultOffer &offer);
    // (instruction with the credentials block, placeholder -> secret); only
    // for a request whose address is on the login's site.
    QPair<QString, QMap<QString, QString>> _attachVaultCredentials(const QString &text);
    // As above, and for a request that names no address the user is asked
    // first (through the approval gate, as part of run `runId`).
    QCoro::Task<VaultAttachment> _credentialsForRun(QString runId, QString text, QString startHost = {});

    // ---- a run's road
    QCoro::Task<> _runBrowserAgentLifecycle(QString runId, QString browserTask,
                                            std::optional<QString> existingRemoteTaskId);
    QCoro::Task<ComputerUseStatus> _pollBrowserTaskInteractive(ChatTabPtr tab, QString taskId, QString runId);
    QPair<bool, QString> _browserAssistSignal(const BrowserAgentRun &run, const ComputerUseStatus &status) const;
    static bool _browserBlobLooksLikeUserHelpNeeded(const QString &text);
    QCoro::Task<BrowserUserAssistOutcome> _awaitBrowserUserAssist(QString runId, QString question);
    void submitBrowserUserAssist(const QString &runId, const QString &answer, bool secret);
    void skipBrowserUserAssist(const QString &runId);

    // ---- lines in the run's tab
    void _browserEmitStepsIfNeeded(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status,
                                   int &stepCounter, int &logCounter);
    void _browserEmitArtifactsIfNeeded(const ChatTabPtr &tab, BrowserAgentRun &run, const ComputerUseStatus &status);
    void _flashBrowserEphemeral(BrowserAgentRun &run, const QString &text);

    // Sign-out and teardown: the timers go, the table and queue empty; no
    // cloud task is stopped.
    void dispose();

private:
    ChatTabPtr tabFor(const QString &chatTabId);
    void notice(const ChatTabPtr &tab, const QString &text);
    QCoro::Task<> waitMs(int ms);
    // The user's answer to a run's question, with the question cleared
    // after it; none when the run went meanwhile.
    QCoro::Task<std::optional<BrowserUserAssistOutcome>> answerFor(QString runId, QString question);

    ZarvoProvider &_provider;
    BrowserUseService _browserUse;
    BrowserAgentTimings _timings;
    BrowserLocalEngines _localEngines;
    BrowserVaultLogin _vault;
    BrowserRunLines *_lines;
    std::function<void()> _bringToFront;
    QList<QPair<QString, BrowserAgentRunPtr>> _browserRuns;
    QList<_QueuedBrowserAgent> _browserQueue;
    int _localRunsActive = 0;
};
