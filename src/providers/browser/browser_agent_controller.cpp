/*
 * Runs browser agents side by side up to a limit and queues the rest. _scheduleBrowserAgent enters
 * a run in _browserRuns and starts its lifecycle, which uses a local engine if one is available
 * and otherwise creates and polls a cloud task, asking the user for help when blocked. The
 * lifecycle posts the ending to the chat tab and frees the slot, which lets the queue move on. The
 * table is the shared truth: coroutines keep the run's ID and look it up again after an await,
 * because a stop may have removed the run. They also test a QPointer to the controller.
 */
#include "providers/browser/browser_agent_controller.h"

#include "models/task_item.h"
#include "providers/browser/browser_run_ending.h"
#include "providers/browser/browser_run_lines.h"
#include "providers/browser/browser_user_help.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/notification_service.h"
#include "services/core/window_focus_service.h"
#include "services/agent/approval_gate.h"
#include "services/chat/user_error_text.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/redaction.h"
#include "utils/text_cut.h"

#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <exception>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace {

const char kTag[] = "BrowserAgent";

bool isStatus(const ComputerUseStatus &s, const char *name) { return s.status == QLatin1String(name); }

} // namespace

// The language is passed as a callback, so the cloud service asks for the current setting each
// time instead of keeping the one from start-up.
BrowserAgentController::BrowserAgentController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _vault(provider)
    , _lines(new BrowserRunLines(provider, _timings, this))
{
    // Not awaited: the run goes on whether or not the window came forward.
    _bringToFront = [] { WindowFocusService::bringToFront(); };
    _browserUse.computerUse().korean = [this] { return _provider.s().isKo(); };
}

BrowserAgentController::~BrowserAgentController() = default;

// ------------------------------------------------------------------ table

BrowserAgentRunPtr BrowserAgentController::runById(const QString &runId) const
{
    // Null means that the run has ended or was stopped; callers use this as their test for whether
    // it is still alive. The table is short, so a linear search is enough.
    for (const auto &entry : _browserRuns)
        if (entry.first == runId)
            return entry.second;
    return nullptr;
}

// Falls back to the current tab when the stored one can no longer be found, so that a message from
// a long run still has somewhere to appear.
ChatTabPtr BrowserAgentController::tabFor(const QString &chatTabId)
{
    ChatController &chat = _provider.chat();
    if (ChatTabPtr tab = chat._chatTabById(chatTabId))
        return tab;
    return chat.currentChatTab();
}

void BrowserAgentController::notice(const ChatTabPtr &tab, const QString &text)
{
    _provider.chat().postAssistant(tab, text);
}

// Suspends the calling coroutine without blocking the thread. The controller may be destroyed
// meanwhile, so callers check their QPointer afterwards.
QCoro::Task<> BrowserAgentController::waitMs(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

void BrowserAgentController::_scheduleBrowserAgent(const QString &browserTask,
                                                   const std::optional<QString> &targetTaskText,
                                                   const std::optional<QString> &targetTaskId,
                                                   const std::optional<QString> &existingRemoteTaskId,
                                                   ChatTabPtr tabOverride, bool silentQueueNotice)
{
    const ChatTabPtr tab = tabOverride ? tabOverride : _provider.chat().currentChatTab();
    // The memo link is settled before anything else, because the duplicate check needs the task's
    // ID even when the caller gave only a text.
    const auto [memoTaskId, label] = _memoLinkForBrowserAgent(targetTaskId, targetTaskText);
    const S s = _provider.s();
    // Checked before capacity, so a second request for a task that is already running is refused
    // rather than queued. Queued jobs pass through here again when they start, which repeats the
    // check at that moment.
    if (memoTaskId && isTaskBrowserAgentActive(*memoTaskId)) {
        notice(tab, s.tx("BrowserAgentController", "A browser agent is already active for this task."));
        _provider.notifyListeners();
        return;
    }
    if (_browserRuns.size() < kMaxRuns) {
        const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto run = std::make_shared<BrowserAgentRun>();
        run->memoTaskId = memoTaskId;
        run->chatTabId = tab->id;
        run->label = label;
        run->browserTask = browserTask;
        // The run must be in the table before its lifecycle is called: the coroutine begins at
        // once, looks itself up by ID and returns if it finds nothing.
        _browserRuns.append({runId, run});
        _provider.notifyListeners();
        auto *tick = new QTimer(this);
        tick->setInterval(_timings.tickMs);
        // The timer's callback holds the run weakly, so the timer, which is itself stored in the
        // run, does not keep it alive. The comparison with the table drops ticks for a run that
        // was removed but is still held elsewhere.
        std::weak_ptr<BrowserAgentRun> weak = run;
        connect(tick, &QTimer::timeout, this, [this, runId, weak] {
            const BrowserAgentRunPtr live = weak.lock();
            if (!live || runById(runId) != live)
                return;
            // Counts ticks, not clock time, so the value is in seconds only as long as tickMs is
            // one second.
            ++live->elapsedSeconds;
            _provider._throttledNotify();
        });
        run->tickTimer = tick;
        tick->start();
        // Not awaited: the run reports through its own messages.
        _runBrowserAgentLifecycle(runId, browserTask, existingRemoteTaskId);
        return;
    }
    // Keeps the tab's ID and the caller's original text and task ID. Both the tab and the memo
    // link are worked out afresh when the job starts, as either may have changed during the wait.
    _browserQueue.append({browserTask, targetTaskText, targetTaskId, existingRemoteTaskId, tab->id});
    if (!silentQueueNotice)
        notice(tab, s.tx("BrowserAgentController", "Already running 3 agents. Your job starts when a slot opens."));
    _provider.notifyListeners();
}

// The one place where a single run leaves the table. A second call for the same ID finds no entry
// and does nothing, so the lifecycle and stopBrowserAgent can both call it.
void BrowserAgentController::_disposeBrowserSlot(const QString &runId)
{
    for (qsizetype i = 0; i < _browserRuns.size(); ++i) {
        if (_browserRuns.at(i).first != runId)
            continue;
        // Taken out of the table first, so code woken by the cancellation already sees the run as
        // gone. The local pointer keeps it alive until its timers are disposed of.
        const BrowserAgentRunPtr run = _browserRuns.takeAt(i).second;
        run->cancelToken->cancel();
        run->disposeTimers();
        // A login the user allowed for this run is not allowed for the next.
        _provider.approvals().endRun(runId);
        // The slot is handed over only after the ending code has finished.
        QTimer::singleShot(0, this, [this] { _drainBrowserAgentQueueDeferred(); });
        _provider.notifyListeners();
        return;
    }
}

void BrowserAgentController::_drainBrowserAgentQueueDeferred()
{
    // Each pass removes one job, so the loop ends even if a job is refused as a duplicate and
    // leaves its slot free; the next job then gets that slot.
    while (_browserRuns.size() < kMaxRuns && !_browserQueue.isEmpty()) {
        const _QueuedBrowserAgent next = _browserQueue.takeFirst();
        const ChatTabPtr tab = tabFor(next.chatTabId);
        _scheduleBrowserAgent(next.browserTask, next.targetTaskText, next.targetTaskId, next.existingRemoteTaskId,
                              tab, true);
    }
}

// Stops everything, queue included. The runs' own coroutines are not awaited; they notice the
// cancelled token or the missing table entry and end without posting a second message.
QCoro::Task<> BrowserAgentController::stopBrowserAgent()
{
    if (_browserRuns.isEmpty() && _browserQueue.isEmpty())
        co_return;
    QPointer<BrowserAgentController> self(this);
    // Emptied before any slot is freed, since freeing a slot starts the next queued job.
    _browserQueue.clear();
    _browserUse.requestCancellation();
    if (browserStopFlag() && _localEngines.cancelAll)
        _localEngines.cancelAll();
    // The loop works on a copy because it awaits inside, and a run ending by itself during that
    // time changes the table. The copied pointers keep such runs alive until the loop is done.
    const auto copy = _browserRuns;
    for (const auto &[runId, run] : copy) {
        // Set and announced before the remote stop is awaited, so the screen can show that the
        // stop is under way while the server is still answering.
        run->stopping = true;
        _provider.notifyListeners();
        if (run->existingRemoteTaskId) {
            co_await _browserUse.stopTask(*run->existingRemoteTaskId);
            if (!self)
                co_return;
        }
        // The token is cancelled before the pending question is completed. Completing it wakes the
        // poll, which must already see the cancellation so that the lifecycle posts no ending of
        // its own.
        run->cancelToken->cancel();
        if (run->assistCompleter && !run->assistCompleter->isCompleted())
            run->assistCompleter->complete(BrowserUserAssistOutcome::skipped);
        const QString text = _provider.s().tx("BrowserAgentController", "Browser agent stopped (%1).").arg(run->label);
        notice(tabFor(run->chatTabId), text);
    }
    // Slots are freed after all runs have been told to stop. Runs that have already freed theirs
    // are skipped by the lookup inside.
    for (const auto &entry : copy)
        _disposeBrowserSlot(entry.first);
    _provider.notifyListeners();
}

QString BrowserAgentController::_formatElapsed(int seconds, const S &s)
{
    return BrowserRunEnding::formatElapsed(seconds, s);
}

// ------------------------------------------------------------------ views

std::optional<QString> BrowserAgentController::browserAgentChatTabId() const
{
    if (_browserRuns.isEmpty())
        return std::nullopt;
    // Runs are appended at the end, so the first entry is the one that has been going longest.
    return _browserRuns.first().second->chatTabId;
}

QStringList BrowserAgentController::browserAgentScreenshots() const
{
    QStringList out;
    for (const auto &entry : _browserRuns)
        out << entry.second->screenshots;
    return out;
}

bool BrowserAgentController::browserAgentStopping() const
{
    for (const auto &entry : _browserRuns)
        if (entry.second->stopping)
            return true;
    return false;
}

// Takes the first run that has a frame at all, so a run without one does not hide the picture of a
// later run.
std::optional<QString> BrowserAgentController::browserAgentLiveFrameUrl() const
{
    for (const auto &entry : _browserRuns)
        if (entry.second->liveFrameUrl && !entry.second->liveFrameUrl->isEmpty())
            return entry.second->liveFrameUrl;
    return std::nullopt;
}

std::optional<QString> BrowserAgentController::browserAgentScreenshotUrl() const
{
    for (const auto &entry : _browserRuns)
        if (entry.second->lastScreenshotUrl && !entry.second->lastScreenshotUrl->isEmpty())
            return entry.second->lastScreenshotUrl;
    return std::nullopt;
}

bool BrowserAgentController::anyBrowserRunAwaitingUser() const
{
    for (const auto &entry : _browserRuns)
        if (entry.second->awaitingUserAssist())
            return true;
    return false;
}

// Parallel runs share one display, which shows the largest count: runs at 12 and 95 seconds give
// 95, and no runs give 0.
int BrowserAgentController::browserAgentElapsed() const
{
    int most = 0;
    for (const auto &entry : _browserRuns)
        most = qMax(most, entry.second->elapsedSeconds);
    return most;
}

std::optional<QString> BrowserAgentController::browserAgentTargetTask() const
{
    if (_browserRuns.isEmpty())
        return std::nullopt;
    const QString label = _browserRuns.first().second->label;
    const int more = int(_browserRuns.size()) - 1;
    if (more == 0)
        return label;
    // With three runs the first label is followed by \"+2 parallel\". Both values go into one arg
    // call, since chained calls would also replace a %2 that happens to stand in the label.
    return _provider.s().tx("BrowserAgentController", "%1 · +%2 parallel").arg(label, QString::number(more));
}

// Two passes over the runs: a flash line from any run comes before the ordinary current line of an
// earlier one. Lines that are blank after trimming are passed over.
std::optional<QString> BrowserAgentController::browserAgentDropZoneFlashLine() const
{
    for (const auto &entry : _browserRuns) {
        if (entry.second->flashLine) {
            const QString line = entry.second->flashLine->trimmed();
            if (!line.isEmpty())
                return line;
        }
    }
    for (const auto &entry : _browserRuns) {
        const QString line = entry.second->currentLine.trimmed();
        if (!line.isEmpty())
            return line;
    }
    return std::nullopt;
}

std::optional<QString> BrowserAgentController::browserRunKeyForMemoTask(const QString &taskId) const
{
    // memoTaskId is optional, and an empty optional does not equal a string, so runs without a
    // linked task are not matched.
    for (const auto &entry : _browserRuns)
        if (entry.second->memoTaskId == taskId)
            return entry.first;
    return std::nullopt;
}

BrowserAgentRunPtr BrowserAgentController::browserRunForMemoTask(const QString &taskId) const
{
    for (const auto &entry : _browserRuns)
        if (entry.second->memoTaskId == taskId)
            return entry.second;
    return nullptr;
}

// Looks at running agents alone; a job for the task that is still in the queue does not count as
// active.
bool BrowserAgentController::isTaskBrowserAgentActive(const QString &taskId) const
{
    return browserRunForMemoTask(taskId) != nullptr;
}

// ------------------------------------------------------------------ requests

QCoro::Task<> BrowserAgentController::runBrowserAgentForTask(TaskItem task)
{
    // The cleaned title is preferred; if cleaning leaves nothing, the raw text is used. A task
    // with neither starts no run and gets no message.
    QString title = task.cleanDisplayText().trimmed();
    if (title.isEmpty())
        title = task.rawText;
    title = title.trimmed();
    if (title.isEmpty())
        co_return;
    const QString nl = QStringLiteral("\n");
    QString text = QStringLiteral("You are Zarvo Browser Agent.") + nl
        + QStringLiteral("Complete this task using a real browser if web navigation, login, form filling, or visual "
                         "verification is needed.")
        + nl + QStringLiteral("Task title: ") + title + nl;
    const QString details = task.details.value_or(QString()).trimmed();
    // Each optional field gets a line only when it holds something, so the prompt has no empty
    // labels for the agent to interpret.
    if (!details.isEmpty())
        text += QStringLiteral("Details: ") + details + nl;
    const QString url = task.url.value_or(QString()).trimmed();
    if (!url.isEmpty())
        text += QStringLiteral("Start URL: ") + url + nl;
    const QString urlInfo = task.urlInfo.value_or(QString()).trimmed();
    if (!urlInfo.isEmpty())
        text += QStringLiteral("URL context: ") + urlInfo + nl;
    if (task.deadline)
        text += QStringLiteral("Deadline: ") + task.deadline->toString(Qt::ISODateWithMs) + nl;
    text += QStringLiteral("If you are blocked by login, password, OTP, CAPTCHA, account selection, or ambiguous "
                           "instructions, stop and ask Zarvo for user guidance.")
        + nl + QStringLiteral("Return concise progress and a final result summary in Korean when possible.") + nl;
    // The run is given the task's own tab, so its progress lands there and not in whichever tab is
    // open. Passing the ID as well links the run to the task for the duplicate check.
    const ChatTabPtr tab = _provider.chat().getOrCreateChatTabForTask(title, task.id);
    _scheduleBrowserAgent(text, title, task.id, std::nullopt, tab);
    co_return;
}

// Wraps the request in instructions for the agent, while the chat shows the user's words alone.
// The user's message is added before scheduling so that it stands above the run's first notice.
QCoro::Task<> BrowserAgentController::startComputerUseFromChat(QString input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        co_return;
    const QString nl = QStringLiteral("\n");
    const QString instruction = QStringLiteral("You are Zarvo Browser Agent.") + nl
        + QStringLiteral("Complete this request using a real browser if web navigation, login, form filling, or "
                         "visual verification is needed.")
        + nl + QStringLiteral("Request: ") + text + nl
        + QStringLiteral("If blocked by login, OTP, CAPTCHA, or ambiguous instructions, stop and ask Zarvo for user "
                         "guidance.")
        + nl + QStringLiteral("Return a concise final result summary in Korean when possible.") + nl;
    ChatController &chat = _provider.chat();
    ChatMessage user;
    user.text = text;
    user.isUser = true;
    user.ts = Clock::now();
    chat.appendMessage(chat.currentChatTab(), user);
    _provider.notifyListeners();
    // A short form that serves as the memo search text and, if nothing matches, as the run's
    // label. A text of 40 characters is kept as it is; one of 41 is cut and gets the ellipsis.
    const QString link = text.size() <= 40 ? text : leftWhole(text, 40) + QStringLiteral("…");
    _scheduleBrowserAgent(instruction, link);
    co_return;
}

// Finds the memo task a run belongs to and the label to show. An ID that is found decides at once,
// whether or not the task is completed; otherwise the text is scored against the open tasks.
// Without a match the ID stays empty and the text itself becomes the label.
QPair<std::optional<QString>, QString>
BrowserAgentController::_memoLinkForBrowserAgent(const std::optional<QString> &taskId,
                                                 const std::optional<QString> &linkText) const
{
    const QList<TaskItem> tasks = _provider.memo().tasks();
    if (taskId && !taskId->isEmpty()) {
        for (const TaskItem &t : tasks)
            if (t.id == *taskId)
                return {t.id, t.cleanDisplayText()};
    }
    if (!linkText || linkText->trimmed().isEmpty())
        return {std::nullopt, _provider.s().tx("BrowserAgentController", "Browser agent")};
    const QString query = linkText->trimmed().toLower();
    int best = 0;
    const TaskItem *winner = nullptr;
    for (const TaskItem &t : tasks) {
        if (t.isCompleted)
            continue;
        const QString d = t.cleanDisplayText().toLower();
        const QString r = t.rawText.toLower();
        int score = 0;
        // For the query \"pay rent\", a task \"Pay rent\" scores 100, \"Pay rent online\" scores
        // 50, and a task with the words in its raw text alone scores 30.
        if (d == query || r == query)
            score = 100;
        else if (d.contains(query) || query.contains(d))
            score = 50;
        else if (r.contains(query))
            score = 30;
        // Strictly greater, so among tasks with equal scores the first in the list wins. The
        // pointer stays valid because the local list is not changed.
        if (score > best) {
            best = score;
            winner = &t;
        }
    }
    if (winner && best >= 30)
        return {winner->id, winner->cleanDisplayText()};
    return {std::nullopt, linkText->trimmed()};
}

std::optional<BrowserAgentController::VaultOffer> BrowserAgentController::_vaultOfferFor(const QString &text,
                                                                                      const QString &startHost)
{
    return _vault.offerFor(text, startHost);
}

// Works on the offer passed in and does not touch _vault, unlike the neighbouring calls that
// search for one.
BrowserAgentController::VaultAttachment BrowserAgentController::_attachOffer(const QString &text,
                                                                              const VaultOffer &offer)
{
    return BrowserVaultLogin::attach(text, offer);
}

QPair<QString, QMap<QString, QString>> BrowserAgentController::_attachVaultCredentials(const QString &text)
{
    return _vault.attachWhenSure(text);
}

// The strings are taken by value and moved on because the returned task can outlast the caller's
// variables.
QCoro::Task<BrowserAgentController::VaultAttachment> BrowserAgentController::_credentialsForRun(QString runId,
                                                                                             QString text,
                                                                                             QString startHost)
{
    return _vault.forRun(std::move(runId), std::move(text), std::move(startHost));
}

// ------------------------------------------------------------------ lifecycle

QCoro::Task<> BrowserAgentController::_runBrowserAgentLifecycle(QString runId, QString browserTask,
                                                                std::optional<QString> existingRemoteTaskId)
{
    QPointer<BrowserAgentController> self(this);
    BrowserAgentRunPtr run = runById(runId);
    if (!run)
        co_return;
    ChatController &chat = _provider.chat();
    // The flag belongs to the latest start, so an error from an earlier run is cleared here before
    // this one can set it.
    chat.setBrowserAgentErrorShown(false);
    const ChatTabPtr tab = tabFor(run->chatTabId);
    if (_bringToFront)
        _bringToFront();
    const S s = _provider.s();
    // Tells the catch block whether this run is included in _localRunsActive, since an exception
    // can come before, during or after the counted part.
    bool localCounted = false;

    try {
        bool hybrid = false;
        bool computerUse = false;
        // A task that already exists on the server has to be followed there, so the local engines
        // are not even asked.
        if (!existingRemoteTaskId) {
            if (_localEngines.isHybridAvailable)
                hybrid = co_await _localEngines.isHybridAvailable();
            if (!self)
                co_return;
            // The hybrid engine has priority; the other one is asked about only when hybrid is not
            // available.
            if (!hybrid && _localEngines.isComputerUseAvailable)
                computerUse = co_await _localEngines.isComputerUseAvailable();
            if (!self)
                co_return;
        }

        if ((hybrid || computerUse) && _localEngines.run) {
            // The vault is awaited before any credentials are requested from it; the cloud path
            // below keeps the same order.
            co_await _vault.ready();
            if (!self)
                co_return;
            // Only the hybrid engine holds a login to its site and field;
            // the computer-use engine is given none.
            VaultAttachment attached{browserTask, {}};
            if (hybrid) {
                attached = co_await _credentialsForRun(runId, browserTask);
                if (!self)
                    co_return;
            }
            // Guard gets the values before the engine does. The other places here that send
            // secrets out follow the same order, and new ones should too.
            BrowserVaultLogin::guard(attached.secrets.values);
            ++_localRunsActive;
            localCounted = true;
            // The counters are shared pointers because the callback may be copied and is called
            // many times: each call must go on from where the last one left off.
            auto steps = std::make_shared<int>(0);
            auto logs = std::make_shared<int>(0);
            auto onProgress = [this, self, runId, tab, steps, logs](const ComputerUseStatus &status) {
                if (!self)
                    return;
                // Progress can arrive after the run was stopped. The lookup drops it, so no
                // further steps appear below the stop message.
                if (const BrowserAgentRunPtr live = runById(runId))
                    _browserEmitStepsIfNeeded(tab, *live, status, *steps, *logs);
            };
            // Left unset when there is nothing to pass, so the engine can tell no login from a
            // login.
            std::optional<EngineSecrets> secrets;
            if (!attached.secrets.isEmpty())
                secrets = attached.secrets;
            const ComputerUseStatus status
                = co_await _localEngines.run(hybrid, attached.text, secrets, run->cancelToken, onProgress);
            if (!self)
                co_return;
            --_localRunsActive;
            // Cleared straight after the decrement, so an exception from the code below does not
            // lower the count a second time.
            localCounted = false;
            run = runById(runId);
            // A cancelled run posts nothing, because stopBrowserAgent has already written its
            // message. ofLocalRun may also return no ending, and then the chat stays as it is.
            if (run && !run->cancelToken->cancelled) {
                if (const auto ending = BrowserRunEnding::ofLocalRun(status, run->label, run->elapsedSeconds, s)) {
                    notice(tab, ending->text);
                    if (ending->failed)
                        chat.setBrowserAgentErrorShown(true);
                }
                _provider.notifyListeners();
            }
        } else {
            QString taskId;
            // An empty ID is treated like none at this point, and a new task is created.
            if (existingRemoteTaskId && !existingRemoteTaskId->isEmpty()) {
                zlog(kTag, QStringLiteral("Using server-created task: ") + *existingRemoteTaskId);
                // Stored on the run so that stopBrowserAgent knows which remote task to stop.
                run->existingRemoteTaskId = existingRemoteTaskId;
                taskId = *existingRemoteTaskId;
            } else {
                zlog(kTag, QStringLiteral("Creating task via proxy (run=") + runId + QStringLiteral(")…"));
                co_await _vault.ready();
                if (!self)
                    co_return;
                const VaultAttachment attached = co_await _credentialsForRun(runId, browserTask);
                if (!self)
                    co_return;
                std::optional<QMap<QString, QString>> secrets;
                if (!attached.secrets.isEmpty()) {
                    // Writes the number of entries and their key names to the log, not the values.
                    zlog(kTag, QStringLiteral("Vault matched ") + QString::number(attached.secrets.values.size())
                                   + QStringLiteral(" secret key(s): ")
                                   + attached.secrets.values.keys().join(QStringLiteral(", ")));
                    BrowserVaultLogin::guard(attached.secrets.values);
                    secrets = attached.secrets.values;
                }
                const QString task = attached.text;
                const ComputerUseCreateResult created = co_await _browserUse.createTask(task, secrets);
                if (!self)
                    co_return;
                // During the creation the run had no remote ID yet, so stopBrowserAgent had
                // nothing to stop on the server. The new task is therefore stopped here, without
                // waiting for the result.
                if (!runById(runId)) {
                    // Stopped while the task was being made: the stop said so already.
                    if (created.isSuccess())
                        _browserUse.stopTask(created.id);
                    co_return;
                }
                if (!created.isSuccess()) {
                    const QString why = created.error.value_or(QString());
                    notice(tab, s.tx("BrowserAgentController", "Failed to create browser agent task: ")
                                    + why);
                    chat.setBrowserAgentErrorShown(true);
                    _provider.notifyListeners();
                    // This path returns early and does not reach the common release at the end, so
                    // it frees the slot itself.
                    _disposeBrowserSlot(runId);
                    co_return;
                }
                run->existingRemoteTaskId = created.id;
                taskId = created.id;
            }
            _provider.notifyListeners();
            const ComputerUseStatus status = co_await _pollBrowserTaskInteractive(tab, taskId, runId);
            if (!self)
                co_return;
            // Looked up again because the poll can last many minutes and the run may have been
            // removed in that time.
            run = runById(runId);
            if (run && !run->cancelToken->cancelled) {
                const BrowserRunEnding::Ending ending
                    = BrowserRunEnding::ofCloudRun(status, run->label, run->elapsedSeconds, s);
                notice(tab, ending.text);
                if (ending.failed)
                    chat.setBrowserAgentErrorShown(true);
                _provider.notifyListeners();
                if (ending.notification) {
                    // Awaited while the slot is still held, so the next queued job starts after
                    // the notification call has returned.
                    co_await NotificationService::instance().showNotification(
                        *ending.notification, s.tx("BrowserAgentController", "Zarvo AI task complete"),
                        QStringLiteral("Zarvo"));
                    if (!self)
                        co_return;
                }
            }
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString why = QString::fromUtf8(e.what());
        zlog(kTag, QStringLiteral("Error: ") + why);
        // Undoes the count only if the exception came while the local engine was counted as
        // active.
        if (localCounted)
            --_localRunsActive;
        localCounted = false;
        // A run that was removed in the meantime no longer has a claim on its tab, so the error
        // goes to the tab the user is looking at.
        const ChatTabPtr target = runById(runId) ? tab : chat.currentChatTab();
        chat.setBrowserAgentErrorShown(true);
        // What went wrong and what to do; the exception's own words only in
        // developer mode (they are in the log either way).
        notice(target, UserErrorText::compose(s.tx("BrowserAgentController", "Couldn't run the browser agent."),
                                              UserErrorText::failureOf(std::current_exception()), s,
                                              _provider.developerMode()));
        _provider.notifyListeners();
    }
    // Normal endings and exceptions both arrive here. After a user stop the entry is usually gone
    // already, and there is nothing left to free.
    if (self && runById(runId))
        _disposeBrowserSlot(runId);
}

// ------------------------------------------------------------------ poll and user help

bool BrowserAgentController::_browserBlobLooksLikeUserHelpNeeded(const QString &text)
{
    return BrowserUserHelp::looksNeeded(text);
}

QPair<bool, QString> BrowserAgentController::_browserAssistSignal(const BrowserAgentRun &run,
                                                                  const ComputerUseStatus &status) const
{
    return BrowserUserHelp::signal(run, status);
}

// Puts the question on the run and suspends until submitBrowserUserAssist, skipBrowserUserAssist
// or stopBrowserAgent completes it. There is no time limit of its own. A run that no longer exists
// counts as skipped.
QCoro::Task<BrowserUserAssistOutcome> BrowserAgentController::_awaitBrowserUserAssist(QString runId, QString question)
{
    const BrowserAgentRunPtr run = runById(runId);
    if (!run)
        co_return BrowserUserAssistOutcome::skipped;
    auto completer = std::make_shared<BrowserAssistCompleter>();
    run->assistCompleter = completer;
    run->assistQuestion = question;
    _provider.notifyListeners();
    // The check comes first because the signal is not repeated: if a listener completed the
    // question during the notification above, waiting for it now would not end.
    if (!completer->isCompleted())
        co_await qCoro(completer.get(), &BrowserAssistCompleter::completed);
    co_return completer->outcome().value_or(BrowserUserAssistOutcome::skipped);
}

// Wraps the wait and tidies the run afterwards. No value means that the run or the controller has
// gone, which is different from a skipped question. The reply and secrets stay on the run for the
// caller to take.
QCoro::Task<std::optional<BrowserUserAssistOutcome>> BrowserAgentController::answerFor(QString runId, QString question)
{
    QPointer<BrowserAgentController> self(this);
    const BrowserUserAssistOutcome outcome = co_await _awaitBrowserUserAssist(runId, question);
    if (!self)
        co_return std::nullopt;
    const BrowserAgentRunPtr run = runById(runId);
    if (!run)
        co_return std::nullopt;
    run->assistQuestion.reset();
    if (run->assistCompleter && !run->assistCompleter->isCompleted()) {
        zlog(kTag, QStringLiteral("Assist completer orphaned — treating as skipped"));
        run->assistCompleter->complete(BrowserUserAssistOutcome::skipped);
    }
    run->assistCompleter.reset();
    co_return outcome;
}

void BrowserAgentController::submitBrowserUserAssist(const QString &runId, const QString &answer, bool secret)
{
    const BrowserAgentRunPtr run = runById(runId);
    // Answers to a question that is already settled are ignored, so a double click cannot
    // overwrite the first reply.
    if (!run || !run->assistCompleter || run->assistCompleter->isCompleted())
        return;
    const QString text = answer.trimmed();
    // An empty answer does not settle the question; the run goes on waiting.
    if (text.isEmpty())
        return;
    if (secret) {
        // A reply is either secret or plain, and the other field is cleared so that a leftover
        // from before is not sent with it. The secret is registered for redaction before anything
        // else can use it.
        run->assistSecrets = QMap<QString, QString>{{QStringLiteral("zarvo_user_reply_secret"), text}};
        run->assistReply.reset();
        Redaction::addSecret(text);
    } else {
        run->assistReply = text;
        run->assistSecrets.reset();
    }
    run->assistQuestion.reset();
    _provider.notifyListeners();
    // Comes last because completing wakes the poll, which reads the reply and secrets that were
    // stored above.
    run->assistCompleter->complete(BrowserUserAssistOutcome::submitted);
}

// Leads the poll to return a stopped status, so skipping a question ends the whole run and not
// just the question.
void BrowserAgentController::skipBrowserUserAssist(const QString &runId)
{
    const BrowserAgentRunPtr run = runById(runId);
    if (!run || !run->assistCompleter || run->assistCompleter->isCompleted())
        return;
    run->assistQuestion.reset();
    _provider.notifyListeners();
    run->assistCompleter->complete(BrowserUserAssistOutcome::skipped);
}

// Follows one run until it ends, possibly across several remote tasks. The inner loop fetches a
// status and rides out errors; the outer loop then posts progress, handles a question or pauses.
// There are two kinds of question: awaiting_user keeps the remote task alive and passes the answer
// in, while a detected block stops the task and creates a new one with a longer prompt.
QCoro::Task<ComputerUseStatus> BrowserAgentController::_pollBrowserTaskInteractive(ChatTabPtr tab, QString taskId,
                                                                                   QString runId)
{
    QPointer<BrowserAgentController> self(this);
    const S s = _provider.s();
    ComputerUseService &cloud = _browserUse.computerUse();
    // Set once for the whole run. Neither a new remote task nor time spent waiting for the user
    // restarts it.
    const qint64 startedMs = Clock::nowMs();
    QString currentId = taskId;
    int stepCounter = 0;
    int logCounter = 0;
    // These two helpers do not capture the controller, so they can still build a result after it
    // has been destroyed.
    const auto removed = [] { return ComputerUseStatus::make(QStringLiteral("stopped"), QStringLiteral("removed")); };
    const auto cancelled = [s] {
        return ComputerUseStatus::make(QStringLiteral("stopped"), s.tx("BrowserAgentController", "Cancelled by you"));
    };

    for (;;) {
        // Reset on every outer pass, so only errors in a row count. Four are followed by a pause
        // and another try; the fifth is returned as the result.
        int errors = 0;
        ComputerUseStatus status;
        for (;;) {
            // Tested before each fetch, not while a question is open. If the limit passes during a
            // question, the answer is still handled and the next round then ends with a timeout.
            if (Clock::nowMs() - startedMs >= _timings.pollCapMs)
                co_return ComputerUseStatus::make(QStringLiteral("timeout"),
                                                  s.tx("BrowserAgentController", "Took longer than the 30-minute limit"));
            const BrowserAgentRunPtr run = runById(runId);
            if (!run)
                co_return removed();
            if (run->cancelToken->cancelled)
                co_return cancelled();
            status = co_await cloud.getTaskStatus(currentId);
            if (!self)
                co_return removed();
            if (!isStatus(status, "error"))
                break;
            if (++errors >= 5)
                co_return status;
            co_await waitMs(_timings.errorRetryMs);
            if (!self)
                co_return removed();
        }
        BrowserAgentRunPtr run = runById(runId);
        if (!run)
            co_return removed();
        // An empty address does not replace the last known one, so the live view does not flicker
        // away between statuses.
        if (status.frameUrl && !status.frameUrl->isEmpty())
            run->liveFrameUrl = status.frameUrl;
        // Steps and artifacts are posted before the test for an ending, so those that arrive with
        // the final status are not lost.
        _browserEmitStepsIfNeeded(tab, *run, status, stepCounter, logCounter);
        _browserEmitArtifactsIfNeeded(tab, *run, status);
        if (isStatus(status, "finished") || isStatus(status, "failed") || isStatus(status, "stopped"))
            co_return status;

        if (isStatus(status, "awaiting_user")) {
            const QString question = BrowserUserHelp::questionOf(status, s);
            const std::optional<BrowserUserAssistOutcome> outcome = co_await answerFor(runId, question);
            if (!self || !outcome)
                co_return removed();
            // answerFor gives an outcome only if it found the run in the table, which is why the
            // pointer is used here without a null check.
            run = runById(runId);
            if (*outcome == BrowserUserAssistOutcome::skipped || run->cancelToken->cancelled) {
                // In this kind of question the remote task is still alive and waiting, so it has
                // to be stopped before the run ends.
                co_await _browserUse.stopTask(currentId);
                co_return cancelled();
            }
            // Empty values become unset ones, so the service receives just the kind of answer that
            // the user gave.
            std::optional<QString> answer = run->assistReply;
            if (answer && answer->isEmpty())
                answer.reset();
            std::optional<QMap<QString, QString>> secrets = run->assistSecrets;
            if (secrets && secrets->isEmpty())
                secrets.reset();
            // Cleared before sending, so the next question cannot pick up an old answer.
            run->assistReply.reset();
            run->assistSecrets.reset();
            if (secrets)
                BrowserVaultLogin::guard(*secrets);
            const bool taken = co_await cloud.submitAssist(currentId, answer, secrets);
            if (!self)
                co_return removed();
            if (!taken)
                co_return ComputerUseStatus::make(QStringLiteral("failed"),
                                                  s.tx("BrowserAgentController", "Couldn't pass your answer to the run"));
            notice(tab, s.tx("BrowserAgentController", "Resuming computer agent with your input…"));
            _provider.chat()._scheduleChatTabsSave();
            _provider.notifyListeners();
            // Goes straight to a new status fetch; the pause at the bottom is for rounds in which
            // nothing needed doing.
            continue;
        }

        const auto [needed, question] = _browserAssistSignal(*run, status);
        if (needed) {
            // Remembers the step that raised the question. It goes back to -1 once a new task is
            // prepared, because that number belongs to the old task.
            run->lastAssistStep = status.steps.last().number;
            // Stopped before the user is asked, so the agent does not carry on while blocked. That
            // is why the skip below needs no further stop.
            co_await cloud.stopTask(currentId);
            if (!self)
                co_return removed();
            const std::optional<BrowserUserAssistOutcome> outcome = co_await answerFor(runId, question);
            if (!self || !outcome)
                co_return removed();
            run = runById(runId);
            if (*outcome == BrowserUserAssistOutcome::skipped || run->cancelToken->cancelled)
                co_return cancelled();
            const QString answer = run->assistReply.value_or(QString());
            const QMap<QString, QString> userSecrets = run->assistSecrets.value_or(QMap<QString, QString>());
            run->assistReply.reset();
            run->assistSecrets.reset();
            if (answer.isEmpty() && userSecrets.isEmpty()) {
                zlog(kTag, QStringLiteral("Assist outcome=submitted but no payload — treating as cancelled"));
                notice(tab, s.tx("BrowserAgentController", "Stopping this browser run: no input received."));
                _provider.notifyListeners();
                co_return ComputerUseStatus::make(QStringLiteral("stopped"), QStringLiteral("empty assist"));
            }
            // The longer prompt is stored on the run, so a second interruption builds on the first
            // answer instead of starting again from the original request.
            run->browserTask = BrowserUserHelp::continued(run->browserTask, answer, userSecrets);
            run->lastAssistStep = -1;
            const QString grown = run->browserTask;
            co_await _vault.ready();
            if (!self)
                co_return removed();
            // Credentials are looked up again for the longer text, since the user's answer may
            // have changed what the vault can match.
            const VaultAttachment attached = co_await _credentialsForRun(runId, grown);
            if (!self)
                co_return removed();
            QMap<QString, QString> merged = attached.secrets.values;
            // The user's entries go in last and win: if the vault and the user both supply a value
            // under the same key, insert replaces the vault's.
            for (auto it = userSecrets.cbegin(); it != userSecrets.cend(); ++it)
                merged.insert(it.key(), it.value());
            BrowserVaultLogin::guard(merged);
            std::optional<QMap<QString, QString>> send;
            if (!merged.isEmpty())
                send = merged;
            const QString task = attached.text;
            const ComputerUseCreateResult created = co_await cloud.createTask(task, send);
            if (!self)
                co_return removed();
            if (!created.isSuccess())
                co_return ComputerUseStatus::make(QStringLiteral("failed"),
                                                  created.error.value_or(QStringLiteral("continuation failed")));
            // From here on a stop must reach the new task, so its ID replaces that of the stopped
            // one.
            if (const BrowserAgentRunPtr live = runById(runId))
                live->existingRemoteTaskId = created.id;
            currentId = created.id;
            // The new task has its own list of steps, so counting starts at zero; with the old
            // count its first steps would be taken for ones already posted.
            stepCounter = 0;
            notice(tab, s.tx("BrowserAgentController", "Resuming browser agent with your guidance…"));
            _provider.chat()._scheduleChatTabsSave();
            _provider.notifyListeners();
            continue;
        }

        // The pause is split into short waits so that a stop is noticed within one of them. The
        // break leads back to the top of the loop, where the missing run or the cancelled token
        // produces the result.
        for (int i = 0; i < _timings.pollWaitCount; ++i) {
            co_await waitMs(_timings.pollWaitMs);
            if (!self)
                co_return removed();
            const BrowserAgentRunPtr live = runById(runId);
            if (!live || live->cancelToken->cancelled)
                break;
        }
    }
}

// ------------------------------------------------------------------ lines

void BrowserAgentController::_browserEmitStepsIfNeeded(const ChatTabPtr &tab, BrowserAgentRun &run,
                                                       const ComputerUseStatus &status, int &stepCounter,
                                                       int &logCounter)
{
    _lines->emitSteps(tab, run, status, stepCounter, logCounter);
}

void BrowserAgentController::_browserEmitArtifactsIfNeeded(const ChatTabPtr &tab, BrowserAgentRun &run,
                                                           const ComputerUseStatus &status)
{
    _lines->emitArtifacts(tab, run, status);
}

void BrowserAgentController::_flashBrowserEphemeral(BrowserAgentRun &run, const QString &text)
{
    _lines->flash(run, text);
}

void BrowserAgentController::dispose()
{
    // Timers are disposed of before the table is cleared, because a coroutine may still hold its
    // run and keep it alive. Such coroutines later find no entry and end quietly.
    for (const auto &entry : std::as_const(_browserRuns))
        entry.second->disposeTimers();
    _browserRuns.clear();
    _browserQueue.clear();
}
