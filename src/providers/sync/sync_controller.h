#pragma once

#include "providers/sync/page_set_aside.h"
#include "providers/sync/pulled_tasks.h"
#include "providers/sync/sync_bookkeeping.h"
#include "services/sync/cloud_sync_service.h"
#include "l10n/strings.h"
#include "models/memo_page.h"
#include "models/task_item.h"
#include "services/sync/page_merge.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QTimer;

// Intervals and limits of the sync driver; tests shorten them.
struct SyncTimings
{
    int guardWindowMs = 12'000;      // the focused page's merged text waits this long after the last local edit
    int startPushLimitMs = 12'000;   // pre-pull push at sync start
    int startPullLimitMs = 15'000;   // first pull at sync start
    int cyclePullLimitMs = 15'000;   // first cycle pull at sync start
    int resumePushLimitMs = 10'000;  // pre-pull push on resume
    int cyclePullMs = 30'000;        // periodic cycle pull-and-merge
    int pushAttempts = 4;            // pull, merge and push again when another device pushed in between
};

// Keeps the account's memo pages, its current task list and its locale in
// step with the back-end: decides when to sync (debounced or at once; start,
// resume, focus, periodic, on request). Every sync is one run: fetch what the
// server holds beyond the version merged last, merge it against the synced
// baseline (the server's pages at that version), then push on top of that
// version. Runs never overlap, so no push carries a state that skipped one.
class SyncController : public QObject
{
    Q_OBJECT
public:
    explicit SyncController(ZarvoProvider &provider);
    ~SyncController() override;

    // Where a fresh Google access token comes from (the account session).
    // Without it sync never starts.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    void setAccessTokenProvider(TokenProvider provider) { _tokenProvider = std::move(provider); }
    // A new token by the refresh grant, for when the server refuses the
    // token the session still holds.
    void setAccessTokenRenewer(TokenProvider renewer) { _tokenRenewer = std::move(renewer); }

    CloudSyncService &cloudSync() const { return *_cloudSync; }
    bool isCloudSyncConfigured() const { return _cloudSync->isConfigured(); }

    const QHash<QString, QString> &syncedPageBaseline() const { return _bookkeeping.baseline(); }
    const QHash<QString, PageMeta> &syncedPageMeta() const { return _bookkeeping.meta(); }
    const DirtyPageSet &dirtyPageIds() const { return _bookkeeping.dirty(); }
    // The server keeps refusing this device's token: sync waits longer
    // between tries, and the memo header shows it.
    bool authFailed() const { return _authFailed; }
    // A pulled state whose merge waits for the user to stop typing in the page it changes.
    bool mergeHeld() const { return _mergeHeld; }
    // Pages a pull took off this device, restorable for PageSetAside::kKeepDays.
    const QList<PageSetAside::Entry> &setAsidePages() const { return _setAside.entries(); }
    // Puts a page set aside back on the page list, and up to the server.
    bool restoreSetAsidePage(const QString &id);
    // What the last pulls did to pages this device did not remove, once.
    struct SetAsideNotice
    {
        enum class Why { removedElsewhere, serverBehind } why;
        int count = 0;
    };
    std::optional<SetAsideNotice> takeSetAsideNotice();
    // What sync does on its own: no request queued or running, nothing held.
    bool isIdle() const;
    bool cloudPushPending() const { return _cloudPushPending; }
    QTimer *cloudPushTimer() const { return _cloudPushTimer; }
    QTimer *cyclePullTimer() const { return _cyclePullTimer; }
    bool isRefreshingCloud() const { return _isRefreshingCloud; }
    std::optional<QString> lastCloudSyncAt() const { return _lastCloudSyncAt; }

    // Sync start after every sign-in (and at start-up after the silent one).
    QCoro::Task<> _initCloudSync();
    // Sign-out: forgets the token and the version, stops the timers.
    void disconnect();
    // Account switch and sign-out: empties the baseline and the dirty set in
    // memory and closes the guard window; the stored bookkeeping stays.
    void clearAccountState();
    // Reads the signed-in account's bookkeeping; runs with the page loader.
    void _loadSyncBookkeeping();

    void _pushToCloud();
    QCoro::Task<bool> _pushToCloudImmediate();
    void _captureSyncedBaseline(const QHash<QString, QString> &snapshot);
    void _markPageDirty(const QString &id);
    QCoro::Task<> _pullFromCloud();
    QCoro::Task<> pullLatestFromCloud();
    QCoro::Task<> manualRefreshCloudData();
    QCoro::Task<> forceCloudSync();
    // Applies an accepted pull reply. Throws std::runtime_error when a part
    // of the reply has the wrong type, or when the merge waits for the editor
    // (the pull then keeps its version and asks again); the pull logs it.
    void _handleCloudData(const QJsonObject &reply);

    // The pause path's push: immediate, and the pushed texts become the
    // baseline when it succeeds.
    QCoro::Task<> pushOnPause();
    // The plain full-state push of saveAll (no baseline).
    QCoro::Task<> pushForSave();
    // The resume path: fresh token, dirty pages up (bounded), pull, D-days.
    QCoro::Task<> syncOnResume();

    // The full state as pushed now, and the page texts it carries.
    SyncState buildState() const;
    // The state of these pages and tasks; touches nothing else, so that it
    // may run on a worker thread.
    static SyncState stateOf(const QList<MemoPage> &pages, const QList<TaskItem> &tasks, AppLocale locale);
    QHash<QString, QString> pageSnapshot() const;

    SyncTimings &timings() { return _timings; }
    void dispose();
    // Runs when a pull's task list has been checked against the page on a
    // worker, before the pull is applied; tests type there.
    std::function<void()> afterPulledTasksChecked;

Q_SIGNALS:
    // A sync run ended; every request with a ticket up to `ticket` was served by it.
    void syncFinished(quint64 ticket, bool ok);

private:
    // One run: fetch what the server holds beyond the merged version, merge
    // it, then (when asked, or when this device holds something the server
    // lacks) push the full state on top of that version. Runs never overlap:
    // a request while one runs is served by the next run.
    QCoro::Task<bool> requestSync(bool wantPush, bool mayHold);
    QCoro::Task<> runSyncLoop();
    void pushPagesIfChanged();
    QCoro::Task<bool> syncOnce(bool wantPush, bool mayHold);
    enum class Applied { done, held };
    // `tasks`: the reply's "tasks" already read, else they are read here.
    // `check`: whether they are the page's lines, when found beforehand.
    Applied applyPulled(const QJsonObject &reply, bool mayHold, std::optional<QList<TaskItem>> tasks = std::nullopt,
                        std::optional<PulledTasks::Check> check = std::nullopt);
    // The merged pages replace the local ones; the baseline becomes the
    // server's pages.
    bool applyPages(const QList<MemoPage> &server, bool mayHold, bool &pagesChanged);
    void noteOutcome(CloudSyncService::Outcome outcome, const QString &message = {});
    // A pull shows whether the push whose answer was lost reached the server;
    // when it did, what it carried becomes the baseline the pull merges with.
    void settleUnansweredPush(qint64 serverVersion, const QList<MemoPage> &server);
    void onPeriodicTick();
    void onProviderChanged();
    QCoro::Task<std::optional<QString>> renewedToken();

    // Marks pages whose text differs from their baseline; stores the set
    // when it grew.
    void markChangedPages();
    void openGuardWindow();
    void applyPulledTasks(const QJsonArray &list, std::optional<QList<TaskItem>> read, bool pagesChanged,
                          std::optional<PulledTasks::Check> check);
    // Whether the tasks a pull brings are the lines of the page shown, found
    // on a worker (at 20,000 lines it took 5 ms of the window's thread).
    QCoro::Task<std::optional<PulledTasks::Check>> checkPulledTasks(const std::optional<QList<TaskItem>> &tasks);
    QCoro::Task<std::optional<QString>> freshToken();
    void adoptFreshToken(const std::optional<QString> &token);
    // The forced pull and the push of the merged state back (manual and
    // forced sync); false when this object went away meanwhile.
    QCoro::Task<bool> pullThenPushBack(const char *tag);
    void setRefreshing(bool on);

    ZarvoProvider &_provider;
    CloudSyncService *_cloudSync;
    TokenProvider _tokenProvider;
    TokenProvider _tokenRenewer;
    SyncTimings _timings;

    SyncBookkeeping _bookkeeping;
    PageSetAside _setAside;
    std::optional<SetAsideNotice> _setAsideNotice;
    bool _pulledVersionWentBack = false;
    std::optional<UnansweredPush> _unansweredPush;
    bool _cloudPushPending = false;
    QTimer *_cloudPushTimer = nullptr;
    bool _isRefreshingCloud = false;
    QTimer *_cyclePullTimer = nullptr;
    std::optional<QString> _lastCloudSyncAt;
    // Rises when the account changes: a push that returns after that
    // captures nothing.
    quint64 _accountGeneration = 0;

    quint64 _syncRequested = 0;
    quint64 _syncStarted = 0;
    quint64 _syncDone = 0;
    bool _syncDoneOk = false;
    bool _syncRunning = false;
    bool _pendingWantPush = false;
    bool _pendingMayHold = true;
    bool _mergeHeld = false;
    bool _authFailed = false;
    int _authFailures = 0;
    int _ticksToSkip = 0;
    qsizetype _knownPageCount = -1;
    // The page count moved while a run was under way: once it ends, pages
    // added or removed meanwhile go up if the run did not take them.
    bool _pageCountMovedInRun = false;
};
