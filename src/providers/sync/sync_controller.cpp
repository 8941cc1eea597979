#include "providers/sync/sync_controller.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/voice/voice_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/ai/zarvo_api_client.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"
#include "platform/memory_release.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const char kTag[] = "CloudSync";
// Periodic ticks skipped after the n-th refused token in a row: 1, 3, 7, ...
// up to 31 (about a quarter of an hour at 30 s).
constexpr int kMaxTicksSkipped = 31;

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Tells a waiting coroutine that a task it does not own has finished.
class TaskFinished : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// Waits at most `limitMs` for a task it starts; the task itself goes on
// after the limit. True when it finished within the limit.
QCoro::Task<bool> finishedWithin(QCoro::Task<> task, int limitMs)
{
    auto finished = std::make_shared<bool>(false);
    auto notifier = std::make_unique<TaskFinished>();
    QCoro::connect(std::move(task), notifier.get(), [finished, n = notifier.get()] {
        *finished = true;
        Q_EMIT n->finished();
    });
    if (!*finished)
        co_await qCoro(notifier.get(), &TaskFinished::finished, std::chrono::milliseconds(limitMs));
    co_return *finished;
}

QCoro::Task<> keepResult(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result)
{
    *result = co_await std::move(task);
}

// The same for a push: its answer, or nothing when the limit came first.
QCoro::Task<std::optional<bool>> waitAtMost(QCoro::Task<bool> task, int limitMs)
{
    auto result = std::make_shared<std::optional<bool>>();
    co_await finishedWithin(keepResult(std::move(task), result), limitMs);
    co_return *result;
}

} // namespace

SyncController::SyncController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _cloudSync(new CloudSyncService(this))
    , _bookkeeping([this]() -> PreferenceStore & { return _provider.storage().prefs(); })
    , _setAside([this]() -> PreferenceStore & { return _provider.storage().prefs(); })
{
    _cloudSync->korean = [this] { return _provider.s().isKo(); };
    // A page removed from its tab changes the page list without any push
    // request: the list's length is watched here.
    connect(&_provider, &ZarvoProvider::changed, this, &SyncController::onProviderChanged);
}

SyncController::~SyncController() = default;

// ---------------------------------------------------------------- bookkeeping

void SyncController::clearAccountState()
{
    ++_accountGeneration;
    _bookkeeping.clear();
    _unansweredPush.reset();
    _setAside.clear();
    _setAsideNotice.reset();
    _mergeHeld = false;
    _knownPageCount = -1;
    _pageCountMovedInRun = false;
    if (_authFailed) {
        _authFailed = false;
        _provider.notifyListeners();
    }
    _authFailures = 0;
    _ticksToSkip = 0;
    _cloudPushPending = false;
    if (_cloudPushTimer)
        _cloudPushTimer->stop();
}

void SyncController::_loadSyncBookkeeping()
{
    // Kept per account: what one account left behind never decides how
    // another account's pages are merged.
    clearAccountState();
    const std::optional<QString> email = _provider.userEmail();
    if (email && !email->isEmpty()) {
        _bookkeeping.load(*email);
        _setAside.load(*email);
    }
}

std::optional<SyncController::SetAsideNotice> SyncController::takeSetAsideNotice()
{
    return std::exchange(_setAsideNotice, std::nullopt);
}

bool SyncController::restoreSetAsidePage(const QString &id)
{
    std::optional<MemoPage> page = _setAside.take(id);
    if (!page)
        return false;
    MemoController &memo = _provider.memo();
    QList<MemoPage> pages = memo.pagesForSync();
    // A page of that id back on the list meanwhile keeps its place; the
    // copy comes back beside it under a new id, so neither is lost.
    const bool taken = std::any_of(pages.cbegin(), pages.cend(), [&](const MemoPage &p) { return p.id == page->id; });
    if (taken)
        page->id = QString::number(Clock::now().toMSecsSinceEpoch());
    page->touch();
    pages.append(*page);
    memo.replacePagesFromSync(std::move(pages));
    _bookkeeping.markDirty(page->id);
    zlog(kTag, QStringLiteral("Page ") + page->id + QStringLiteral(" restored from the pages set aside"));
    _provider.notifyListeners();
    if (isCloudSyncConfigured())
        _pushToCloud();
    return true;
}

void SyncController::markChangedPages()
{
    MemoController &memo = _provider.memo();
    std::optional<QDateTime> now;
    _bookkeeping.markChanged(memo.pagesForSync(), [&](const QString &id) {
        if (!now)
            now = Clock::now();
        memo.stampUndatedPage(id, *now);
    });
}

void SyncController::_markPageDirty(const QString &id)
{
    _bookkeeping.markDirty(id);
}

void SyncController::_captureSyncedBaseline(const QHash<QString, QString> &snapshot)
{
    _bookkeeping.captureTexts(snapshot, _provider.memo().pagesForSync());
}

// ---------------------------------------------------------------- state

SyncState SyncController::stateOf(const QList<MemoPage> &pages, const QList<TaskItem> &tasks, AppLocale locale)
{
    SyncState state;
    state.pageItems = pages;
    state.taskItems = tasks;
    state.settings.insert(QStringLiteral("locale"), locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"));
    return state;
}

SyncState SyncController::buildState() const
{
    return stateOf(_provider.memo().pagesForSync(), _provider.memo().rawTasks(), _provider.locale());
}

QHash<QString, QString> SyncController::pageSnapshot() const
{
    QHash<QString, QString> snapshot;
    for (const MemoPage &page : _provider.memo().pagesForSync())
        snapshot.insert(page.id, page.text);
    return snapshot;
}

void SyncController::setRefreshing(bool on)
{
    _isRefreshingCloud = on;
    // The ring shows at the next notification: a pull's start and end, told
    // at once, each refreshed the whole window inside the pull's turns.
    _provider._throttledNotify();
}

QCoro::Task<std::optional<QString>> SyncController::freshToken()
{
    if (!_tokenProvider)
        co_return std::nullopt;
    co_return co_await _tokenProvider();
}

// ---------------------------------------------------------------- start and stop

QCoro::Task<> SyncController::_initCloudSync()
{
    QPointer<SyncController> self(this);
    if (_cyclePullTimer)
        _cyclePullTimer->stop();

    std::optional<QString> token;
    try {
        token = co_await freshToken();
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("❌ Token acquisition threw: ") + errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        zlog(kTag, QStringLiteral("❌ No access token available — cloud sync disabled"));
        co_return;
    }
    const QString email = _provider.userEmail().value_or(QString());
    zlog(kTag, QStringLiteral("Access token obtained for ") + email);
    _cloudSync->configure(*token);

    _provider.remote().startAfterSignIn(*token);
    _provider.voice().setToken(*token);
    _provider.browser().browserUse().setAuthToken(*token);
    _provider.credentials().setAuthToken(*token);
    // Not awaited: the pull reports its own failures.
    _provider.credentials().syncFromCloud();
    // Every model call goes through the proxy with the same bearer token, and
    // renews it the same way after a 401.
    ZarvoApiClient::instance().setAccessToken(*token);
    ZarvoApiClient::instance().setTokenRefresher([this] { return freshToken(); });

    _cloudSync->onTokenRefresh = [this] { return freshToken(); };
    _cloudSync->onTokenRenew = [this] { return renewedToken(); };
    _cloudSync->onData = [this](const QJsonObject &reply) { _handleCloudData(reply); };
    _cloudSync->onVersion = [this](qint64 version, const QString &updatedAt) {
        _bookkeeping.setMergedVersion(version);
        if (_lastCloudSyncAt == updatedAt)
            return;
        _lastCloudSyncAt = updatedAt;
        // The settings show how old the last sync is. Every push's answer
        // ends here: told at once, the whole window (the board of 20,000
        // rows with it) refreshed inside the turn that took the answer, on
        // top of whatever else that turn held; throttled, it refreshes once,
        // in a turn of its own, for all the changes of the moment.
        _provider._throttledNotify();
    };
    // Logged once per stretch of refusals; the header shows it meanwhile.
    _cloudSync->onError = [this](const QString &message) {
        noteOutcome(CloudSyncService::Outcome::authFailed, message);
    };
    _cloudSync->onTick = [this] { onPeriodicTick(); };
    // A sign-in is the user asking for sync: it tries at once.
    _authFailures = 0;
    _ticksToSkip = 0;

    if (!_bookkeeping.dirty().isEmpty()) {
        zlog(kTag, QStringLiteral("Pushing ") + QString::number(_bookkeeping.dirty().size())
                       + QStringLiteral(" dirty page(s) before pull"));
        const std::optional<bool> pushed = co_await waitAtMost(_pushToCloudImmediate(), _timings.startPushLimitMs);
        if (!self)
            co_return;
        if (!pushed)
            zlog(kTag, QStringLiteral("Pre-pull push failed (will retry later): timed out"));
        else if (!*pushed)
            zlog(kTag, QStringLiteral("Pre-pull push failed (will retry later): the push did not succeed"));
    }

    // The pull is bounded the same way: start-up never waits on the network
    // for long, and the pull still lands when it comes.
    const bool pulled = co_await finishedWithin(_pullFromCloud(), _timings.startPullLimitMs);
    if (!self)
        co_return;
    if (!pulled)
        zlog(kTag, QStringLiteral("Pull timed out — proceeding"));

    // The first cycle merge is bounded like the page pull.
    const bool merged = co_await finishedWithin(_provider.cycles()._pullAndMergeCyclesFromServer(),
                                                _timings.cyclePullLimitMs);
    if (!self)
        co_return;
    if (!merged)
        zlog(kTag, QStringLiteral("Cycle pull timed out — proceeding"));

    _cloudSync->startPeriodicSync();
    if (!_cyclePullTimer) {
        _cyclePullTimer = new QTimer(this);
        connect(_cyclePullTimer, &QTimer::timeout, this, [this] {
            if (isCloudSyncConfigured())
                _provider.cycles()._pullAndMergeCyclesFromServer();
        });
    }
    _cyclePullTimer->start(_timings.cyclePullMs);
    zlog(kTag, QStringLiteral("Initialized for ") + email);
}

void SyncController::disconnect()
{
    _cloudSync->disconnect();
    // A signed-out agent call must not carry the previous account's token.
    ZarvoApiClient::instance().setAccessToken({});
    ZarvoApiClient::instance().setTokenRefresher({});
    if (_cyclePullTimer)
        _cyclePullTimer->stop();
}

void SyncController::dispose()
{
    _bookkeeping.flush();
    _cloudSync->dispose();
    ZarvoApiClient::instance().setTokenRefresher({});
    if (_cloudPushTimer)
        _cloudPushTimer->stop();
    if (_cyclePullTimer)
        _cyclePullTimer->stop();
}

// ---------------------------------------------------------------- push

void SyncController::openGuardWindow()
{
    _cloudPushPending = true;
    if (!_cloudPushTimer) {
        _cloudPushTimer = new QTimer(this);
        _cloudPushTimer->setSingleShot(true);
        connect(_cloudPushTimer, &QTimer::timeout, this, [this] {
            _cloudPushPending = false;
            // The user paused: what waited for the editor comes in now.
            if (_mergeHeld)
                requestSync(true, true);
        });
    }
    _cloudPushTimer->start(_timings.guardWindowMs);
}

void SyncController::_pushToCloud()
{
    if (!isCloudSyncConfigured())
        return;
    markChangedPages();
    openGuardWindow();
    // Pull, merge and push run once per burst, when the debounce fires: a
    // keystroke costs the dirty check and two timer restarts.
    QPointer<SyncController> self(this);
    _cloudSync->scheduleDebounced([self] {
        // While the server keeps refusing the token, typing does not retry
        // it; the periodic tick does, further and further apart.
        if (self && !(self->_authFailed && self->_ticksToSkip > 0))
            self->requestSync(true, true);
    });
}

QCoro::Task<bool> SyncController::_pushToCloudImmediate()
{
    if (!isCloudSyncConfigured())
        co_return false;
    QPointer<SyncController> self(this);
    markChangedPages();
    // The run pushes the state as it is then, which covers a pending burst.
    _cloudSync->cancelDebounced();
    const bool ok = co_await requestSync(true, true);
    if (!self)
        co_return ok;
    zlog("TaskComplete", QStringLiteral("☁️ Immediate push completed (ok=") + (ok ? QStringLiteral("true") : QStringLiteral("false"))
                             + QLatin1Char(')'));
    co_return ok;
}

QCoro::Task<> SyncController::pushOnPause()
{
    if (!isCloudSyncConfigured())
        co_return;
    zlog("Zarvo", QStringLiteral("App paused — pushing data immediately"));
    markChangedPages();
    _cloudSync->cancelDebounced();
    QPointer<SyncController> self(this);
    // The window is going away: nothing waits for the editor any more.
    co_await requestSync(true, false);
    // What the push confirmed is stored before the machine may sleep.
    if (self)
        _bookkeeping.flush();
}

QCoro::Task<> SyncController::pushForSave()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    co_await requestSync(true, false);
    if (self)
        _bookkeeping.flush();
}

// ---------------------------------------------------------------- pull

QCoro::Task<> SyncController::_pullFromCloud()
{
    if (!isCloudSyncConfigured()) {
        zlog(kTag, QStringLiteral("❌ Pull skipped — not configured"));
        co_return;
    }
    QPointer<SyncController> self(this);
    setRefreshing(true);
    zlog(kTag, QStringLiteral("🔄 Pulling from cloud..."));
    const bool ok = co_await requestSync(false, true);
    if (!self)
        co_return;
    zlog(kTag, QStringLiteral("✅ Pull completed. Result: ")
                   + (ok ? QStringLiteral("data received") : QStringLiteral("no data/no change"))
                   + QStringLiteral(" (pages: ") + QString::number(_provider.memo().pagesForSync().size())
                   + QStringLiteral(", tasks: ") + QString::number(_provider.memo().rawTasks().size())
                   + QLatin1Char(')'));
    setRefreshing(false);
}

QCoro::Task<> SyncController::pullLatestFromCloud()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    co_await requestSync(false, true);
    if (!self)
        co_return;
    co_await _provider.cycles()._pullAndMergeCyclesFromServer();
    if (!self)
        co_return;
    co_await _provider.cycles()._pullCycleResultsFromServer();
}

void SyncController::adoptFreshToken(const std::optional<QString> &token)
{
    // An empty or missing token leaves every client as it is.
    if (!token || token->isEmpty())
        return;
    _cloudSync->updateToken(*token);
    ZarvoApiClient::instance().setAccessToken(*token);
    _provider.remote().adoptToken(*token);
}

QCoro::Task<bool> SyncController::pullThenPushBack(const char *tag)
{
    QPointer<SyncController> self(this);
    // One run pulls, merges and pushes the merged state back; the user asked,
    // so a refused token is tried again at once.
    zlog(tag, QStringLiteral("① Pull from server..."));
    zlog(tag, QStringLiteral("② Push merged state back..."));
    _ticksToSkip = 0;
    co_await requestSync(true, false);
    const bool alive = self;
    co_return alive;
}

QCoro::Task<> SyncController::manualRefreshCloudData()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    setRefreshing(true);
    try {
        const std::optional<QString> token = co_await freshToken();
        if (!self)
            co_return;
        adoptFreshToken(token);
        const bool alive = co_await pullThenPushBack("ManualSync");
        if (!alive)
            co_return;
        co_await _provider.cycles()._pullAndMergeCyclesFromServer();
        if (!self)
            co_return;
        co_await _provider.cycles()._pullCycleResultsFromServer();
        if (!self)
            co_return;
        _provider.memo()._refreshDDays();
        zlog("ManualSync", QStringLiteral("✅ Complete (pages: ") + QString::number(_provider.memo().pagesForSync().size())
                               + QStringLiteral(", tasks: ") + QString::number(_provider.memo().rawTasks().size())
                               + QLatin1Char(')'));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("ManualSync", QStringLiteral("❌ Error: ") + errorText(e));
    }
    setRefreshing(false);
}

QCoro::Task<> SyncController::forceCloudSync()
{
    if (!isCloudSyncConfigured())
        co_return;
    setRefreshing(true);
    const bool alive = co_await pullThenPushBack("ForceSync");
    if (!alive)
        co_return;
    zlog("ForceSync", QStringLiteral("✅ Complete"));
    setRefreshing(false);
}

QCoro::Task<> SyncController::syncOnResume()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    zlog("Zarvo", QStringLiteral("App resumed — pulling latest data"));
    std::optional<QString> token;
    try {
        token = co_await freshToken();
    } catch (const std::exception &e) {
        if (self)
            zlog("Zarvo", QStringLiteral("Resume token refresh failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    adoptFreshToken(token);
    if (token && !token->isEmpty())
        _provider.remote()._ensureRemoteDispatchRunning();
    // Coming back is the user asking for sync: a refused token is tried at once.
    _ticksToSkip = 0;
    if (!_bookkeeping.dirty().isEmpty()) {
        zlog("Zarvo", QStringLiteral("v4.0.7: resume — pushing ") + QString::number(_bookkeeping.dirty().size())
                          + QStringLiteral(" dirty page(s) before pull"));
        const std::optional<bool> pushed = co_await waitAtMost(_pushToCloudImmediate(), _timings.resumePushLimitMs);
        if (!self)
            co_return;
        if (!pushed)
            zlog("Zarvo", QStringLiteral("Resume pre-pull push failed: no answer within ")
                              + QString::number(_timings.resumePushLimitMs) + QStringLiteral(" ms"));
        else if (!*pushed)
            zlog("Zarvo", QStringLiteral("Resume pre-pull push failed: the push did not succeed"));
    }
    co_await _pullFromCloud();
    if (!self)
        co_return;
    _provider.memo()._refreshDDays();
    _provider.notifyListeners();
}

// ---------------------------------------------------------------- applying a pull

void SyncController::_handleCloudData(const QJsonObject &reply)
{
    if (applyPulled(reply, true) == Applied::held)
        throw std::runtime_error("the merged pages wait until the user pauses in the editor");
}

SyncController::Applied SyncController::applyPulled(const QJsonObject &reply, bool mayHold,
                                                    std::optional<QList<TaskItem>> tasks,
                                                    std::optional<PulledTasks::Check> check)
{
    MemoController &memo = _provider.memo();
    const QJsonValue pagesValue = reply.value(QStringLiteral("pages"));
    const QJsonValue tasksValue = reply.value(QStringLiteral("tasks"));
    const QJsonValue settingsValue = reply.value(QStringLiteral("settings"));
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    // Checked before anything is applied, so that a bad reply changes nothing.
    if (present(pagesValue) && !pagesValue.isArray())
        throw std::runtime_error("\"pages\" is not a list");
    if (present(tasksValue) && !tasksValue.isArray())
        throw std::runtime_error("\"tasks\" is not a list");
    if (present(settingsValue) && !settingsValue.isObject())
        throw std::runtime_error("\"settings\" is not an object");

    bool pagesChanged = false;
    if (pagesValue.isArray()) {
        const QJsonArray list = pagesValue.toArray();
        if (list.isEmpty()) {
            _unansweredPush.reset();
            _bookkeeping.setBaselineTo({});
            const QList<MemoPage> &local = memo.pagesForSync();
            if (local.isEmpty() || (local.size() == 1 && isBlank(local.first().text))) {
                memo.replacePagesFromSync({MemoPage{}});
                pagesChanged = true;
                zlog(kTag, QStringLiteral("Server has empty pages (new account) — initialized blank"));
            } else {
                zlog(kTag, QStringLiteral("Server has empty pages but local has ") + QString::number(local.size())
                               + QStringLiteral(" pages — pushing local up"));
                // Inside a run the push follows by itself.
                if (!_syncRunning)
                    _pushToCloudImmediate();
            }
        } else {
            QList<MemoPage> received;
            received.reserve(list.size());
            for (const QJsonValue &v : list) {
                if (v.isObject())
                    received.append(MemoPage::fromJson(v.toObject()));
            }
            const QList<MemoPage> server = uniqueServerPages(received);
            settleUnansweredPush(qint64(reply.value(QStringLiteral("version")).toDouble()), server);
            if (!applyPages(server, mayHold, pagesChanged))
                return Applied::held;
        }
    }

    if (tasksValue.isArray())
        applyPulledTasks(tasksValue.toArray(), std::move(tasks), pagesChanged, std::move(check));
    else if (pagesChanged && !memo.currentPageIsBlank())
        memo._primeTasksFromMemo();

    if (settingsValue.isObject()) {
        // Every push carries the locale, so nearly every pull brings back the
        // one in use: taken again, it refreshed the whole window at once.
        const QString locale = settingsValue.toObject().value(QStringLiteral("locale")).toString();
        if (locale == QLatin1String("ko") && _provider.locale() != AppLocale::ko)
            _provider.setLocale(AppLocale::ko);
        else if (locale == QLatin1String("en") && _provider.locale() != AppLocale::en)
            _provider.setLocale(AppLocale::en);
    }

    // In a turn of its own: the window's refresh with a new list of 20,000
    // tasks is milliseconds of its own, beside the pull's milliseconds here.
    _provider._throttledNotify();
    _provider.homeWidget()._updateHomeWidgetSummary();
    if (pagesChanged && !memo.currentPageIsBlank() && _provider.isInitialized()) {
        memo._loadCompletedRawTexts();
        memo._triggerAnalysis();
    }
    return Applied::done;
}

void SyncController::settleUnansweredPush(qint64 serverVersion, const QList<MemoPage> &server)
{
    if (!_unansweredPush)
        return;
    const UnansweredPush push = *std::exchange(_unansweredPush, std::nullopt);
    if (!unansweredPushWasStored(push, serverVersion, server))
        return;
    zlog(kTag, QStringLiteral("The push on v") + QString::number(push.onVersion)
                   + QStringLiteral(" whose answer was lost reached the server; merging from what it carried"));
    _bookkeeping.captureFromPush(push.pages, _provider.memo().pagesForSync());
}

bool SyncController::applyPages(const QList<MemoPage> &server, bool mayHold, bool &pagesChanged)
{
    MemoController &memo = _provider.memo();
    const QList<MemoPage> local = memo.pagesForSync();
    PageMergeResult merged = mergePages(local, server, _bookkeeping.baseline(), _bookkeeping.meta());
    if (merged.pages.isEmpty())
        return true;
    // A server whose history is not the one this device merged with (its
    // version went back, as after a restore from an older copy, or it holds
    // none of the pages this device last saw there) says nothing about what
    // another device removed: this device's pages go up instead.
    const bool serverLostHistory =
        merged.removedThere > 0
        && (_pulledVersionWentBack
            || std::none_of(server.cbegin(), server.cend(),
                            [&](const MemoPage &p) { return _bookkeeping.baseline().contains(p.id); }));
    if (serverLostHistory) {
        zlog(kTag, QStringLiteral("Server lacks ") + QString::number(merged.removedThere)
                       + QStringLiteral(" page(s) this device last saw there — its history differs; keeping and pushing them"));
        const int kept = merged.removedThere;
        merged = mergePages(local, server, {}, {});
        _setAsideNotice = SetAsideNotice{SetAsideNotice::Why::serverBehind, kept};
    }

    // The text of the page being typed in is not swapped under the cursor:
    // while the user is typing in it, the whole merge waits (nothing of this
    // version is taken, so nothing is lost) and comes in when they pause.
    if (mayHold && _cloudPushPending && memo.memoFieldFocused()) {
        if (const MemoPage *current = std::as_const(memo).currentPage()) {
            const auto it = std::find_if(merged.pages.cbegin(), merged.pages.cend(),
                                         [&](const MemoPage &p) { return p.id == current->id; });
            if (it == merged.pages.cend() || !sameText(it->text, current->text)) {
                if (!_mergeHeld)
                    zlog(kTag, QStringLiteral("Merge waits — the page being typed in changed on another device"));
                _mergeHeld = true;
                return false;
            }
        }
    }
    _mergeHeld = false;

    if (!merged.removedThereIds.isEmpty()) {
        // Even a real removal on another device keeps a copy here.
        QList<MemoPage> removed;
        for (const MemoPage &page : local) {
            if (merged.removedThereIds.contains(page.id))
                removed.append(page);
        }
        _setAside.add(removed);
        _setAsideNotice = SetAsideNotice{SetAsideNotice::Why::removedElsewhere, int(removed.size())};
    }
    _bookkeeping.setBaselineTo(server);
    bool changed = merged.pages.size() != local.size();
    for (qsizetype i = 0; !changed && i < local.size(); ++i) {
        const MemoPage &a = local[i];
        const MemoPage &b = merged.pages[i];
        changed = a.id != b.id || !sameText(a.text, b.text) || a.title != b.title;
    }
    if (changed) {
        memo.replacePagesFromSync(std::move(merged.pages));
        pagesChanged = true;
    } else if (!samePagesShown(local, merged.pages)) {
        // Only an emoji or a colour differs: still take it, so a
        // workspace's look follows the other desktop.
        memo.replacePagesFromSync(std::move(merged.pages));
    }
    _knownPageCount = memo.pagesForSync().size();

    // Dirty now means: differs from what the server holds.
    _bookkeeping.markDifferences(memo.pagesForSync());
    zlog(kTag, QStringLiteral("Merge: accepted=") + QString::number(merged.accepted) + QStringLiteral(" kept=")
                   + QString::number(merged.kept) + QStringLiteral(" merged=") + QString::number(merged.merged)
                   + QStringLiteral(" conflicts=") + QString::number(merged.conflicts) + QStringLiteral(" added=")
                   + QString::number(merged.added) + QStringLiteral(" removed=")
                   + QString::number(merged.removedThere + merged.removedHere) + QStringLiteral(" localChanged=")
                   + (changed ? QStringLiteral("true") : QStringLiteral("false")));
    return true;
}

bool SyncController::isIdle() const
{
    return !_syncRunning && _syncStarted == _syncRequested && !_mergeHeld && !_cloudSync->hasPendingPush()
           && !_cloudSync->isPushing();
}

// ---------------------------------------------------------------- runs

QCoro::Task<bool> SyncController::requestSync(bool wantPush, bool mayHold)
{
    if (!isCloudSyncConfigured())
        co_return false;
    QPointer<SyncController> self(this);
    const quint64 ticket = ++_syncRequested;
    _pendingWantPush = _pendingWantPush || wantPush;
    _pendingMayHold = _pendingMayHold && mayHold;
    if (!_syncRunning)
        runSyncLoop();
    for (;;) {
        // A run that needed no network may already have ended.
        if (_syncDone >= ticket)
            co_return _syncDoneOk;
        const auto [done, ok] = co_await qCoro(this, &SyncController::syncFinished);
        if (!self)
            co_return false;
        if (done >= ticket)
            co_return ok;
    }
}

QCoro::Task<> SyncController::runSyncLoop()
{
    QPointer<SyncController> self(this);
    _syncRunning = true;
    while (_syncStarted < _syncRequested) {
        _syncStarted = _syncRequested;
        const bool wantPush = std::exchange(_pendingWantPush, false);
        const bool mayHold = std::exchange(_pendingMayHold, true);
        bool ok = false;
        try {
            ok = co_await syncOnce(wantPush, mayHold);
        } catch (const std::exception &e) {
            if (self)
                zlog(kTag, QStringLiteral("Sync error: ") + errorText(e));
        }
        if (!self)
            co_return;
        // Waiters resume inside this emission; a request they make now is
        // served by the next turn of this loop.
        _syncDone = _syncStarted;
        _syncDoneOk = ok;
        Q_EMIT syncFinished(_syncStarted, ok);
        if (!self)
            co_return;
    }
    _syncRunning = false;
    if (std::exchange(_pageCountMovedInRun, false))
        pushPagesIfChanged();
}

QCoro::Task<bool> SyncController::syncOnce(bool wantPush, bool mayHold)
{
    QPointer<SyncController> self(this);
    const quint64 generation = _accountGeneration;
    bool force = false;
    // After a push without an answer, one more fetch only: it settles
    // whether the push was stored before another device builds on it.
    bool settleOnly = false;
    for (int attempt = 0; attempt < std::max(1, _timings.pushAttempts); ++attempt) {
        if (!isCloudSyncConfigured())
            co_return false;
        CloudSyncService::FetchResult fetched =
            co_await _cloudSync->fetch(force, CloudSyncService::ReplyTasks::readApart);
        if (!self || generation != _accountGeneration)
            co_return false;
        if (fetched.outcome != CloudSyncService::Outcome::ok
            && fetched.outcome != CloudSyncService::Outcome::notModified) {
            noteOutcome(fetched.outcome);
            co_return false;
        }
        noteOutcome(fetched.outcome);
        // Nothing newer than the version the push was made on: it was not stored.
        if (fetched.outcome == CloudSyncService::Outcome::notModified)
            _unansweredPush.reset();
        if (fetched.outcome == CloudSyncService::Outcome::ok) {
            std::optional<PulledTasks::Check> check = co_await checkPulledTasks(fetched.tasks);
            if (!self || generation != _accountGeneration)
                co_return false;
            Applied applied = Applied::done;
            // The version last merged is stored: a start (at version 0 here)
            // meets an older copy of the back-end as a running app does.
            const qint64 known = std::max(_cloudSync->version(), _bookkeeping.mergedVersion());
            _pulledVersionWentBack = known > 0 && fetched.version < known;
            try {
                applied = applyPulled(fetched.reply, mayHold, std::move(fetched.tasks), std::move(check));
            } catch (const std::exception &e) {
                zlog(kTag, QStringLiteral("Pull error: ") + errorText(e));
                co_return false;
            }
            if (applied == Applied::held)
                co_return false;
            // The version goes with the content it names, now merged here.
            _cloudSync->adoptVersion(fetched.version, fetched.reply.value(QStringLiteral("updatedAt")).toString());
            zlog(kTag, QStringLiteral("✅ Pulled & applied v") + QString::number(fetched.version));
        }
        if (settleOnly)
            co_return false;
        if (!wantPush && !_bookkeeping.differsFrom(_provider.memo().pagesForSync()))
            co_return true;

        markChangedPages();
        // The state as it is now, in shared copies; its JSON is made on a
        // worker (thousands of tasks took a quarter of a second here).
        const QList<MemoPage> pushed = _provider.memo().pagesForSync();
        const AppLocale locale = _provider.locale();
        const qint64 baseVersion = _cloudSync->version();
        const QHash<QString, QString> baselineThen = _bookkeeping.baseline();
        // Bound to locals first: GCC 12 can free a lambda inside a co_await
        // expression before it is used. The tasks are held by the push alone:
        // a list the board replaces meanwhile goes when the push ends, not
        // when this run does.
        CloudSyncService::StateBuilder build = [pushed, tasks = _provider.memo().rawTasks(), locale, baseVersion] {
            SyncState state = stateOf(pushed, tasks, locale);
            state.baseVersion = baseVersion;
            return state;
        };
        QCoro::Task<CloudSyncService::PushResult> pushing = _cloudSync->pushBuiltOffThread(std::move(build));
        const CloudSyncService::PushResult result = co_await std::move(pushing);
        if (!self)
            co_return false;
        if (result.outcome == CloudSyncService::Outcome::ok) {
            noteOutcome(result.outcome);
            // The push reached the server; what it confirms belongs to the
            // account it was built for only.
            if (generation == _accountGeneration)
                _bookkeeping.captureFromPush(pushed, _provider.memo().pagesForSync());
            co_return true;
        }
        if ((result.outcome == CloudSyncService::Outcome::failed || result.outcome == CloudSyncService::Outcome::conflict)
            && generation == _accountGeneration) {
            // The server may have stored it and only the answer been lost;
            // a refusal too, as the network stack resends a request whose
            // answer it lost, and the resend finds the push's own version.
            _unansweredPush = UnansweredPush{baseVersion, pushed, baselineThen};
        }
        if (result.outcome == CloudSyncService::Outcome::failed && generation == _accountGeneration) {
            if (attempt + 1 >= std::max(1, _timings.pushAttempts))
                co_return false;
            settleOnly = true;
            force = true;
            continue;
        }
        if (result.outcome != CloudSyncService::Outcome::conflict) {
            noteOutcome(result.outcome);
            co_return false;
        }
        // Another device pushed between this fetch and this push: fetch its
        // state whole (the server may also have gone back), merge, try again.
        force = true;
    }
    zlog(kTag, QStringLiteral("Push gave up after ") + QString::number(_timings.pushAttempts)
                   + QStringLiteral(" conflicts; the next sync tries again"));
    co_return false;
}

void SyncController::noteOutcome(CloudSyncService::Outcome outcome, const QString &message)
{
    switch (outcome) {
    case CloudSyncService::Outcome::ok:
    case CloudSyncService::Outcome::notModified:
    case CloudSyncService::Outcome::conflict:
        _authFailures = 0;
        _ticksToSkip = 0;
        if (_authFailed) {
            _authFailed = false;
            zlog(kTag, QStringLiteral("Authentication accepted again"));
            _provider.notifyListeners();
        }
        return;
    case CloudSyncService::Outcome::authFailed:
        // Called from the error callback and from the run for the same
        // refusal: count it once.
        if (_authFailed && _ticksToSkip > 0)
            return;
        ++_authFailures;
        _ticksToSkip = std::min((1 << std::min(_authFailures, 5)) - 1, kMaxTicksSkipped);
        if (!_authFailed) {
            _authFailed = true;
            zlog(kTag, QStringLiteral("Error: ")
                           + (message.isEmpty() ? QStringLiteral("the back-end keeps refusing the token") : message)
                           + QStringLiteral(" — sync tries again less often"));
            _provider.notifyListeners();
        }
        return;
    case CloudSyncService::Outcome::failed:
        return;
    }
}

void SyncController::onPeriodicTick()
{
    if (_ticksToSkip > 0) {
        --_ticksToSkip;
        return;
    }
    requestSync(false, true);
}

void SyncController::onProviderChanged()
{
    // The editor let go of the page: what waited for it comes in now.
    if (_mergeHeld && !_syncRunning && !_provider.memo().memoFieldFocused())
        requestSync(true, true);
    const qsizetype count = _provider.memo().pagesForSync().size();
    if (count == _knownPageCount)
        return;
    const bool known = _knownPageCount >= 0;
    _knownPageCount = count;
    // A run applies the pages it pulls itself; what the user added or
    // removed meanwhile is looked at when it ends.
    if (known && _syncRunning) {
        _pageCountMovedInRun = true;
        return;
    }
    // Added or removed pages go up like any edit.
    if (known)
        pushPagesIfChanged();
}

void SyncController::pushPagesIfChanged()
{
    if (isCloudSyncConfigured() && _bookkeeping.differsFrom(_provider.memo().pagesForSync()))
        _pushToCloud();
}

QCoro::Task<std::optional<QString>> SyncController::renewedToken()
{
    if (!_tokenRenewer)
        co_return std::nullopt;
    co_return co_await _tokenRenewer();
}

QCoro::Task<std::optional<PulledTasks::Check>> SyncController::checkPulledTasks(const std::optional<QList<TaskItem>> &tasks)
{
    if (!tasks || tasks->isEmpty())
        co_return std::nullopt;
    QPointer<SyncController> self(this);
    const QString page = _provider.memo().memoText();
    const QList<TaskItem> held = _provider.memo().rawTasks();
    // Bound to a local first: GCC 12 can free a lambda inside a co_await
    // expression before it is used.
    std::function<std::pair<bool, bool>()> work = [page, list = *tasks, held] {
        return std::pair(PulledTasks::areLinesOf(page, list), PulledTasks::sameStored(list, held));
    };
    const std::pair<bool, bool> found = co_await onThreadPool<std::pair<bool, bool>>(std::move(work));
    if (!self)
        co_return std::nullopt;
    if (afterPulledTasksChecked)
        afterPulledTasksChecked();
    co_return PulledTasks::Check{page, found.first, held, found.second};
}

void SyncController::applyPulledTasks(const QJsonArray &list, std::optional<QList<TaskItem>> read, bool pagesChanged,
                                      std::optional<PulledTasks::Check> check)
{
    MemoController &memo = _provider.memo();
    if (list.isEmpty()) {
        zlog(kTag, QStringLiteral("Server has empty tasks — keeping local tasks"));
        if (pagesChanged && !memo.currentPageIsBlank())
            memo._primeTasksFromMemo();
        return;
    }
    try {
        memo._loadCompletedRawTexts();
        QList<TaskItem> tasks = read ? std::move(*read) : TaskItem::listFromJson(list);
        if (tasks.isEmpty())
            return;
        // The answer found on the worker stands while the page holds the text
        // it was found for; a page merged or typed in since is looked at anew.
        const QString page = memo.memoText();
        const bool ours = check && check->holdsFor(page) ? check->ours : PulledTasks::areLinesOf(page, tasks);
        if (!ours) {
            // A long list no one takes is let go off this thread.
            releaseOffThread(std::move(tasks));
            zlog(kTag, QStringLiteral("Tasks from cloud belong to another page — keeping local tasks"));
            if (pagesChanged && !memo.currentPageIsBlank())
                memo._primeTasksFromMemo();
            return;
        }
        const qsizetype before = tasks.size();
        QList<TaskItem> kept = memo._filterCompletedTasks(tasks);
        zlog(kTag, QStringLiteral("Tasks restored from cloud: ") + QString::number(before) + QStringLiteral(" → ")
                       + QString::number(kept.size()));
        // The very tasks the page holds (every start pulls what this device
        // pushed) leave its list as it is: a new list of the same tasks sent
        // the board through all its rows again, 4-5 ms at 20,000 tasks.
        const bool same = check && check->sameAsHeld && kept.size() == before
                          && memo.rawTasks().isSharedWith(check->held);
        if (!same) {
            QList<TaskItem> previous = memo.rawTasks();
            memo.applySyncedTasks(std::move(kept));
            releaseOffThread(std::move(previous));
        }
        // The lists let go here go on a spare thread: freeing 20,000 tasks
        // took 1.5 ms of the turn that took the pull.
        releaseOffThread(std::move(kept));
        releaseOffThread(std::move(tasks));
        if (check)
            releaseOffThread(std::move(check->held));
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Failed to parse tasks: ") + errorText(e));
    }
}

#include "sync_controller.moc"
