/*
 * Keeps the local memo pages, tasks and locale in step with a cloud copy, for one account at a
 * time. Two records steer it: the baseline, holding the text of each page as last agreed with the
 * server, and the dirty ids, naming pages whose local text is still unconfirmed.
 * _loadSyncBookkeeping has to run before _initCloudSync, which reads the dirty ids, pushes those
 * pages first and only then pulls. Pull replies arrive through the onData callback in
 * _handleCloudData, which merges them using both records. A successful push moves the baseline
 * forward, unless the account generation changed while it was under way.
 */
#include "providers/sync_controller.h"

#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/ai/zarvo_api_client.h"
#include "utils/account_key.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

const char kTag[] = "CloudSync";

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
    // Shared with the callback below, which may run either before this coroutine waits or while it
    // is waiting.
    auto finished = std::make_shared<bool>(false);
    auto notifier = std::make_unique<TaskFinished>();
    // The notifier is also the context object of the connection. When the limit passes, it is
    // destroyed together with this coroutine, so a task that ends later no longer runs the
    // callback and its raw pointer is not used.
    QCoro::connect(std::move(task), notifier.get(), [finished, n = notifier.get()] {
        *finished = true;
        Q_EMIT n->finished();
    });
    // A task that ends without suspending has already emitted the signal by now. Waiting for it
    // then would miss it and use up the whole limit.
    if (!*finished)
        co_await qCoro(notifier.get(), &TaskFinished::finished, std::chrono::milliseconds(limitMs));
    co_return *finished;
}

// The result is held by shared pointer, taken by value, because the waiting side may have given up
// and returned before the task writes its answer.
QCoro::Task<> keepResult(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result)
{
    *result = co_await std::move(task);
}

// The same for a push: its answer, or nothing when the limit came first.
QCoro::Task<std::optional<bool>> waitAtMost(QCoro::Task<bool> task, int limitMs)
{
    auto result = std::make_shared<std::optional<bool>>();
    co_await finishedWithin(keepResult(std::move(task), result), limitMs);
    // Three outcomes: true or false is the task's own answer, and an empty optional means the
    // limit passed first. With a limit of 2000 ms, a push failing after 300 ms gives false, while
    // one still running at 2000 ms gives nothing and carries on.
    co_return *result;
}

} // namespace

// The provider is the QObject parent and so owns this controller, and the controller in turn owns
// the sync service. The stored reference relies on that parentage.
SyncController::SyncController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _cloudSync(new CloudSyncService(this))
{
}

SyncController::~SyncController() = default;

// ---------------------------------------------------------------- bookkeeping

QString SyncController::bookkeepingKey(const char *base) const
{
    // The key depends on the account set in _bookkeepingAccount, so that must be filled in before
    // this is called. The store functions return early while it is empty.
    return AccountKey::forAccount(QString::fromLatin1(base), _bookkeepingAccount);
}

// Forgets the account in memory only; what was stored in the preferences stays there for its next
// sign-in.
void SyncController::clearAccountState()
{
    // Pushes under way compare this number with the one they captured. A push begun at generation
    // 3 that succeeds after a switch to 4 leaves the new account's baseline and dirty ids alone.
    ++_accountGeneration;
    _syncedPageBaseline.clear();
    _dirtyPageIds.clear();
    _bookkeepingAccount.clear();
    _cloudPushPending = false;
    if (_cloudPushTimer)
        _cloudPushTimer->stop();
}

void SyncController::_loadSyncBookkeeping()
{
    // Kept per account: what one account left behind never decides how
    // another account's pages are merged.
    clearAccountState();
    // Without an email the account stays empty, which also turns storeDirtyIds and storeBaseline
    // into no-ops, so nothing is written under a nameless key.
    const std::optional<QString> email = _provider.userEmail();
    if (!email || email->isEmpty())
        return;
    // Set before the first bookkeepingKey call below, which reads it.
    _bookkeepingAccount = *email;
    PreferenceStore &prefs = _provider.storage().prefs();

    const QString baselineKey = bookkeepingKey(PrefKeys::syncedPageBaseline);
    if (const auto text = prefs.getString(baselineKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) {
            // The unreadable value is handed to setAsideValue and the baseline stays empty, so
            // markChangedPages will count each page as changed.
            prefs.setAsideValue(baselineKey, QStringLiteral("not a JSON object of page texts"));
        } else {
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                // An entry that is not a text is skipped: that page simply
                // counts as never synced.
                if (it.value().isString())
                    _syncedPageBaseline.insert(it.key(), it.value().toString());
                else
                    zlog(kTag, QStringLiteral("Skipped unreadable baseline entry ") + it.key());
            }
        }
    }

    const QString dirtyKey = bookkeepingKey(PrefKeys::dirtyPageIds);
    if (const auto text = prefs.getString(dirtyKey)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isArray()) {
            prefs.setAsideValue(dirtyKey, QStringLiteral("not a JSON list of page ids"));
        } else {
            // Entries that are not strings are dropped without a log line; the remaining ids still
            // load.
            for (const QJsonValue &v : doc.array()) {
                if (v.isString())
                    _dirtyPageIds.insert(v.toString());
            }
        }
    }
}

void SyncController::storeDirtyIds()
{
    if (_bookkeepingAccount.isEmpty())
        return;
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = bookkeepingKey(PrefKeys::dirtyPageIds);
    // An empty set removes the key instead of storing an empty list. Loading treats a missing key
    // as no dirty pages.
    if (_dirtyPageIds.isEmpty()) {
        prefs.remove(key);
        return;
    }
    prefs.setString(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(_dirtyPageIds.ids()))
                                               .toJson(QJsonDocument::Compact)));
}

void SyncController::storeBaseline()
{
    if (_bookkeepingAccount.isEmpty())
        return;
    QJsonObject object;
    for (auto it = _syncedPageBaseline.cbegin(); it != _syncedPageBaseline.cend(); ++it)
        object.insert(it.key(), it.value());
    _provider.storage().prefs().setString(bookkeepingKey(PrefKeys::syncedPageBaseline),
                                          QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Marks a page dirty when its text differs from the baseline or when it has no baseline entry. It
// only adds marks: a page edited back to its baseline text keeps an earlier mark until a push is
// confirmed or a merge clears it.
void SyncController::markChangedPages()
{
    MemoController &memo = _provider.memo();
    const QList<MemoPage> &pages = memo.pages();
    bool grew = false;
    // Read once and only when needed, so that all undated pages found in one pass get the same
    // time.
    std::optional<QDateTime> now;
    for (int i = 0; i < pages.size(); ++i) {
        const MemoPage &page = pages[i];
        const auto base = _syncedPageBaseline.constFind(page.id);
        if (base != _syncedPageBaseline.cend() && sameText(*base, page.text))
            continue;
        // The insert has to stand left of the ||. The other way round, once grew is true the
        // insert would be skipped and later changed pages would go unmarked.
        grew = _dirtyPageIds.insert(page.id) || grew;
        if (!page.updatedAt) {
            if (!now)
                now = Clock::now();
            memo.stampUndatedPage(i, *now);
        }
    }
    // The preferences are written only when the set gained an id, which keeps repeated calls
    // during typing cheap.
    if (grew)
        storeDirtyIds();
}

void SyncController::_markPageDirty(const QString &id)
{
    if (_dirtyPageIds.insert(id))
        storeDirtyIds();
}

// Takes the page texts as they were when a push was built, not as they are now. If "a" was pushed
// and the page has since become "ab", the baseline becomes "a" and the page stays dirty, so the
// next push still carries "ab".
void SyncController::_captureSyncedBaseline(const QHash<QString, QString> &snapshot)
{
    const QHash<QString, QString> current = pageSnapshot();
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        _syncedPageBaseline.insert(it.key(), it.value());
        // A page edited while the push was on its way is still unconfirmed.
        const auto now = current.constFind(it.key());
        // A page that no longer exists locally has no newer text left to confirm, so its mark goes
        // as well.
        if (now == current.cend() || sameText(*now, it.value()))
            _dirtyPageIds.remove(it.key());
    }
    storeBaseline();
    storeDirtyIds();
}

// ---------------------------------------------------------------- state

SyncState SyncController::buildState() const
{
    SyncState state;
    for (const MemoPage &page : _provider.memo().pages())
        state.pages.append(page.toJson());
    state.tasks = TaskItem::listToJson(_provider.memo().rawTasks());
    // Any locale other than ko is sent as "en".
    state.settings.insert(QStringLiteral("locale"),
                          _provider.locale() == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"));
    return state;
}

// Copies the text of each page by id. For _captureSyncedBaseline to be right, it must be taken
// together with buildState, with no suspension in between, so that both describe the same texts.
QHash<QString, QString> SyncController::pageSnapshot() const
{
    QHash<QString, QString> snapshot;
    for (const MemoPage &page : _provider.memo().pages())
        snapshot.insert(page.id, page.text);
    return snapshot;
}

void SyncController::setRefreshing(bool on)
{
    // Set before notifying, so that listeners reading the flag see the new value.
    _isRefreshingCloud = on;
    _provider.notifyListeners();
}

// Yields nothing when no token provider is set. An exception from the provider passes through to
// whoever awaits this.
QCoro::Task<std::optional<QString>> SyncController::freshToken()
{
    if (!_tokenProvider)
        co_return std::nullopt;
    co_return co_await _tokenProvider();
}

// ---------------------------------------------------------------- start and stop

QCoro::Task<> SyncController::_initCloudSync()
{
    // The controller may be destroyed while a coroutine is suspended. The guarded pointer lives in
    // the coroutine itself and is checked after each wait, before a member is touched again.
    QPointer<SyncController> self(this);
    // Stopped first so that no cycle fires during set-up. It is started again only in the last
    // steps, so an early return leaves it stopped.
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
    // Must come before the push and pull below, since both return at once while
    // isCloudSyncConfigured() is false.
    _cloudSync->configure(*token);

    _provider.seam("Task exchange");
    _provider.seam("Remote jobs");
    _provider.seam("Voice clients");
    _provider.seam("Browser agent token");
    _provider.seam("Vault back-end token");
    // Every model call goes through the proxy with the same bearer token, and
    // renews it the same way after a 401.
    ZarvoApiClient::instance().setAccessToken(*token);
    // The client is a shared instance and this callback holds a bare pointer to the controller,
    // which is why disconnect and dispose both replace it with an empty one.
    ZarvoApiClient::instance().setTokenRefresher([this] { return freshToken(); });

    _cloudSync->onTokenRefresh = [this] { return freshToken(); };
    // _pullFromCloud only logs whether a reply came; applying it happens through this callback. It
    // therefore has to be installed before the first pull.
    _cloudSync->onData = [this](const QJsonObject &reply) { _handleCloudData(reply); };
    _cloudSync->onVersion = [this](qint64, const QString &updatedAt) { _lastCloudSyncAt = updatedAt; };
    _cloudSync->onError = [](const QString &message) { zlog(kTag, QStringLiteral("Error: ") + message); };

    // Unconfirmed edits go up before the pull, giving the server a chance to hold them when it
    // answers. If the push fails, the ids stay dirty and the merge still gets to see them.
    if (!_dirtyPageIds.isEmpty()) {
        zlog(kTag, QStringLiteral("Pushing ") + QString::number(_dirtyPageIds.size())
                       + QStringLiteral(" dirty page(s) before pull"));
        // On a time-out the push keeps running next to the pull and, if it succeeds later, still
        // updates the baseline.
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

    // Cycles pull through their own controller once it exists.
    _provider.seam("Cycle pull-and-merge");

    _cloudSync->startPeriodicSync();
    // Created and connected once. A later initialisation only restarts it, so one tick never runs
    // the handler twice.
    if (!_cyclePullTimer) {
        _cyclePullTimer = new QTimer(this);
        connect(_cyclePullTimer, &QTimer::timeout, this, [this] {
            if (isCloudSyncConfigured())
                _provider.seam("Cycle pull-and-merge");
        });
    }
    _cyclePullTimer->start(_timings.cyclePullMs);
    zlog(kTag, QStringLiteral("Initialized for ") + email);
}

// Ends the cloud session but leaves the page bookkeeping in place; clearAccountState is what drops
// that. Inside this class the name hides QObject::disconnect, so an unqualified call lands here.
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
    _cloudSync->dispose();
    // The refresher captured this controller, so it must not stay in the shared client after the
    // controller is gone.
    ZarvoApiClient::instance().setTokenRefresher({});
    if (_cloudPushTimer)
        _cloudPushTimer->stop();
    if (_cyclePullTimer)
        _cyclePullTimer->stop();
}

// ---------------------------------------------------------------- push

void SyncController::openGuardWindow()
{
    // While this flag is set, _handleCloudData does not merge pulled pages and pushes the local
    // ones instead. The flag follows time, not the outcome of a push.
    _cloudPushPending = true;
    if (!_cloudPushTimer) {
        _cloudPushTimer = new QTimer(this);
        _cloudPushTimer->setSingleShot(true);
        connect(_cloudPushTimer, &QTimer::timeout, this, [this] { _cloudPushPending = false; });
    }
    // Starting a running timer begins the wait anew, so the window is counted from the last edit.
    // With a window of 5000 ms and edits at 0 and 3000 ms, it closes at 8000 ms.
    _cloudPushTimer->start(_timings.guardWindowMs);
}

// The debounced path for ordinary edits. Dirty marks are set at once, so they survive even if the
// push never gets to run.
void SyncController::_pushToCloud()
{
    if (!isCloudSyncConfigured())
        return;
    markChangedPages();
    openGuardWindow();
    // The body and the snapshot are built when the debounce fires, once per
    // burst: a keystroke costs the dirty check and two timer restarts.
    const quint64 generation = _accountGeneration;
    // The generation is captured at the time of the edit, not when the debounce fires. An account
    // change in between therefore also keeps the result out of the new account's bookkeeping.
    _cloudSync->pushDebounced([this, generation] {
        CloudSyncService::DebouncedPush job;
        job.state = buildState();
        QPointer<SyncController> self(this);
        // The snapshot is taken right after the state in the same call, so it matches what is
        // sent. The guarded pointer covers an answer that comes after the controller has gone.
        job.onSuccess = [self, generation, snapshot = pageSnapshot()] {
            if (self && self->_accountGeneration == generation)
                self->_captureSyncedBaseline(snapshot);
        };
        return job;
    });
}

QCoro::Task<bool> SyncController::_pushToCloudImmediate()
{
    // False stands for "not configured" as well as for a failed push; callers cannot tell the two
    // apart.
    if (!isCloudSyncConfigured())
        co_return false;
    QPointer<SyncController> self(this);
    markChangedPages();
    // Snapshot and pushed state are both built before the coroutine first suspends, so no edit can
    // slip between them.
    const QHash<QString, QString> snapshot = pageSnapshot();
    const quint64 generation = _accountGeneration;
    const bool ok = co_await _cloudSync->pushImmediate(buildState());
    if (!self)
        co_return ok;
    // Only a successful push for the same account may move the baseline. Otherwise the pages stay
    // dirty and are picked up again by the next push.
    if (ok && generation == _accountGeneration)
        _captureSyncedBaseline(snapshot);
    zlog("TaskComplete", QStringLiteral("☁️ Immediate push completed (ok=") + (ok ? QStringLiteral("true") : QStringLiteral("false"))
                             + QLatin1Char(')'));
    co_return ok;
}

// Like _pushToCloudImmediate, but it adds no dirty marks of its own: a failed push leaves the
// bookkeeping exactly as it was.
QCoro::Task<> SyncController::pushOnPause()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    zlog("Zarvo", QStringLiteral("App paused — pushing data immediately"));
    const QHash<QString, QString> snapshot = pageSnapshot();
    const quint64 generation = _accountGeneration;
    const bool ok = co_await _cloudSync->pushImmediate(buildState());
    if (self && ok && generation == _accountGeneration)
        _captureSyncedBaseline(snapshot);
}

QCoro::Task<> SyncController::pushForSave()
{
    if (!isCloudSyncConfigured())
        co_return;
    // No snapshot is taken and the outcome is not recorded, so neither the baseline nor the dirty
    // ids change here.
    co_await _cloudSync->push(buildState());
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
    try {
        const std::optional<QJsonObject> reply = co_await _cloudSync->pull(true);
        if (!self)
            co_return;
        // The counts come from the local memo, not from the reply, and so show what is held after
        // the pull.
        zlog(kTag, QStringLiteral("✅ Pull completed. Result: ")
                       + (reply ? QStringLiteral("data received") : QStringLiteral("no data/no change"))
                       + QStringLiteral(" (pages: ") + QString::number(_provider.memo().pages().size())
                       + QStringLiteral(", tasks: ") + QString::number(_provider.memo().rawTasks().size())
                       + QLatin1Char(')'));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog(kTag, QStringLiteral("❌ Pull failed: ") + errorText(e));
    }
    // Reached both after a pull and after a caught failure, so the busy state does not outlast an
    // error.
    setRefreshing(false);
}

// A quieter pull than _pullFromCloud: it does not switch the refreshing state, and an error ends
// in the log.
QCoro::Task<> SyncController::pullLatestFromCloud()
{
    if (!isCloudSyncConfigured())
        co_return;
    QPointer<SyncController> self(this);
    try {
        co_await _cloudSync->pull(true);
        if (!self)
            co_return;
        _provider.seam("Cycle pull-and-merge");
        _provider.seam("Cycle results");
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("pullLatestFromCloud error: ") + errorText(e));
    }
}

void SyncController::adoptFreshToken(const std::optional<QString> &token)
{
    // An empty or missing token leaves every client as it is.
    if (!token || token->isEmpty())
        return;
    _cloudSync->updateToken(*token);
    ZarvoApiClient::instance().setAccessToken(*token);
    _provider.seam("Task exchange");
    _provider.seam("Remote jobs");
}

// Returns false when the controller was destroyed on the way; the caller must then touch no
// member. Exceptions from the service pass through. The tag is kept as a bare pointer across the
// waits, so it should be a string literal.
QCoro::Task<bool> SyncController::pullThenPushBack(const char *tag)
{
    QPointer<SyncController> self(this);
    zlog(tag, QStringLiteral("① Pull from server..."));
    co_await _cloudSync->pull(true);
    if (!self)
        co_return false;
    // The merged state goes back up; no baseline is taken from it and a
    // pending debounced push stays as it is.
    zlog(tag, QStringLiteral("② Push merged state back..."));
    co_await _cloudSync->push(buildState());
    // Tested after the last wait, since the controller may also have gone during the push.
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
        // If this throws, the pull and push are skipped and the catch below ends the refresh.
        // syncOnResume differs here and goes on without a new token.
        const std::optional<QString> token = co_await freshToken();
        if (!self)
            co_return;
        adoptFreshToken(token);
        const bool alive = co_await pullThenPushBack("ManualSync");
        if (!alive)
            co_return;
        _provider.seam("Cycle pull-and-merge");
        _provider.seam("Cycle results");
        _provider.memo()._refreshDDays();
        zlog("ManualSync", QStringLiteral("✅ Complete (pages: ") + QString::number(_provider.memo().pages().size())
                               + QStringLiteral(", tasks: ") + QString::number(_provider.memo().rawTasks().size())
                               + QLatin1Char(')'));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        zlog("ManualSync", QStringLiteral("❌ Error: ") + errorText(e));
    }
    setRefreshing(false);
}

// Works with the token already in use, where manualRefreshCloudData asks for a fresh one first.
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
    // Stays empty if the refresh throws. adoptFreshToken then does nothing and the sync goes on
    // with the previous token.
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
    // Same order as at start-up: local edits first, then the pull. A push that exceeds its limit
    // runs on while the pull proceeds.
    if (!_dirtyPageIds.isEmpty()) {
        zlog("Zarvo", QStringLiteral("v4.0.7: resume — pushing ") + QString::number(_dirtyPageIds.size())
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
    // Unlike the pull at start-up, this one is awaited without a time limit.
    co_await _pullFromCloud();
    if (!self)
        co_return;
    _provider.memo()._refreshDDays();
    // The pull has already notified through setRefreshing, but that was before the refresh on the
    // line above.
    _provider.notifyListeners();
}

// ---------------------------------------------------------------- applying a pull

void SyncController::_handleCloudData(const QJsonObject &reply)
{
    // Applies a reply in a fixed order: pages, tasks, then settings. Tasks must follow pages
    // because they are checked against the lines of the current page, which the merge may just
    // have replaced. A missing or null section is left alone, while one of the wrong type throws.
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
            const QList<MemoPage> &local = memo.pages();
            // Only no page at all, or a single blank one, counts as nothing to lose. Two local
            // pages, even if both are blank, take the other branch and are pushed up.
            if (local.isEmpty() || (local.size() == 1 && isBlank(local.first().text))) {
                memo.replacePagesFromSync({MemoPage{}});
                pagesChanged = true;
                zlog(kTag, QStringLiteral("Server has empty pages (new account) — initialized blank"));
            } else {
                zlog(kTag, QStringLiteral("Server has empty pages but local has ") + QString::number(local.size())
                               + QStringLiteral(" pages — pushing local up"));
                // This function is not a coroutine, so the push is not awaited. It starts with the
                // call and continues after the returned task is dropped.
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
            // Replacing pages now could change the text under the user's cursor, so nothing from
            // the server is applied and the local state is pushed instead. This check comes before
            // the guard window, so focus decides when both hold.
            if (memo.memoFieldFocused()) {
                zlog(kTag, QStringLiteral("Pull skipped — memo field focused"));
                QHash<QString, QString> serverText;
                for (const MemoPage &s : server)
                    serverText.insert(s.id, s.text);
                for (const MemoPage &l : memo.pages()) {
                    const auto it = serverText.constFind(l.id);
                    // Only pages on which both sides already agree enter the baseline. If page A
                    // reads "x" on both sides and page B differs, A is recorded and B keeps its
                    // old entry.
                    if (it != serverText.cend() && sameText(*it, l.text))
                        _syncedPageBaseline.insert(l.id, l.text);
                }
                _pushToCloudImmediate();
            } else if (_cloudPushPending) {
                zlog(kTag, QStringLiteral("Pull skipped — local push in flight"));
                _pushToCloudImmediate();
            } else {
                // A reference to the live list, so the comparisons with the merged pages must be
                // made before replacePagesFromSync is called.
                const QList<MemoPage> &local = memo.pages();
                PageMergeResult merged = mergePages(local, server, _syncedPageBaseline, _dirtyPageIds);
                // An empty merge result is ignored, so a merge never leaves the user without
                // pages.
                if (!merged.pages.isEmpty()) {
                    // The baseline must be brought up to date before the push at the end of this
                    // branch. That push runs markChangedPages, which would otherwise mark pages
                    // just accepted from the server as local edits.
                    for (auto it = merged.baselineUpdates.cbegin(); it != merged.baselineUpdates.cend(); ++it)
                        _syncedPageBaseline.insert(it.key(), it.value());
                    for (const QString &id : std::as_const(merged.leftDirty))
                        _dirtyPageIds.remove(id);
                    // The size is compared first, which makes indexing both lists with the same i
                    // valid. Pages are compared by position, so a new order also counts: A, B
                    // against B, A differs at index 0.
                    bool changed = merged.pages.size() != local.size();
                    for (qsizetype i = 0; !changed && i < local.size(); ++i) {
                        const MemoPage &a = local[i];
                        const MemoPage &b = merged.pages[i];
                        changed = a.id != b.id || !sameText(a.text, b.text) || a.title != b.title;
                    }
                    if (changed) {
                        memo.replacePagesFromSync(std::move(merged.pages));
                        // Set only when an id, text or title changed or pages came or went. A
                        // change of looks alone does not rebuild tasks or start an analysis.
                        pagesChanged = true;
                    } else if (!samePagesShown(local, merged.pages)) {
                        // Only an emoji or a colour differs: still take it, so a
                        // workspace's look follows the other desktop.
                        memo.replacePagesFromSync(std::move(merged.pages));
                    }
                    if (merged.accepted > 0)
                        storeBaseline();
                    // The page list may have been moved out by now, so from here on only the
                    // counters and needPush of the merge result are read.
                    zlog(kTag, QStringLiteral("Merge: kept=") + QString::number(merged.decidedByBaseline)
                                   + QStringLiteral(" accepted=") + QString::number(merged.accepted)
                                   + QStringLiteral(" conflicts=") + QString::number(merged.conflicts)
                                   + QStringLiteral(" dirtyKept=") + QString::number(merged.dirtyKept)
                                   + QStringLiteral(" tsWins=") + QString::number(merged.tsWins)
                                   + QStringLiteral(" localChanged=")
                                   + (changed ? QStringLiteral("true") : QStringLiteral("false")));
                    storeDirtyIds();
                    if (merged.needPush)
                        _pushToCloudImmediate();
                }
            }
        }
    }

    // If the reply has no task list but the pages changed, the tasks are derived from the new page
    // text, provided it is not blank.
    if (tasksValue.isArray())
        applyPulledTasks(tasksValue.toArray(), pagesChanged);
    else if (pagesChanged && !memo.currentPageIsBlank())
        memo._primeTasksFromMemo();

    // Only the two known codes are applied. A missing or unknown locale leaves the present one as
    // it is.
    if (settingsValue.isObject()) {
        const QString locale = settingsValue.toObject().value(QStringLiteral("locale")).toString();
        if (locale == QLatin1String("ko"))
            _provider.setLocale(AppLocale::ko);
        else if (locale == QLatin1String("en"))
            _provider.setLocale(AppLocale::en);
    }

    // Done once, after all three sections, so that listeners see the combined result.
    _provider.notifyListeners();
    _provider.seam("Home-screen summary");
    if (pagesChanged && !memo.currentPageIsBlank() && _provider.isInitialized()) {
        memo._loadCompletedRawTexts();
        memo._triggerAnalysis();
    }
}

// Takes over the server's tasks or keeps the local ones, with no mixing of the two lists. When the
// pulled list is empty or belongs to another page and the pages changed, tasks are rebuilt from
// the current page instead.
void SyncController::applyPulledTasks(const QJsonArray &list, bool pagesChanged)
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
        QList<TaskItem> tasks;
        for (const QJsonValue &v : list) {
            if (!v.isObject())
                continue;
            if (std::optional<TaskItem> task = TaskItem::fromJson(v.toObject()))
                tasks.append(std::move(*task));
        }
        // Needed before the check below: std::all_of is true for an empty list, so a reply without
        // one readable task would count as ours and clear the board.
        if (tasks.isEmpty())
            return;
        // The pushed list is the pushing device's current page. It replaces
        // ours only when it is ours too: every task must be a line of the
        // page shown here, else another device editing another page would
        // empty or swap this board.
        const QSet<QString> lines = memo.currentPageLines();
        // One stray task rejects the whole list. With the lines "buy milk" and "call home", the
        // tasks "buy milk " and "pay rent" are refused: the first matches after trimming, the
        // second does not.
        const bool ours = std::all_of(tasks.cbegin(), tasks.cend(), [&](const TaskItem &task) {
            return lines.contains(task.rawText.trimmed());
        });
        if (!ours) {
            zlog(kTag, QStringLiteral("Tasks from cloud belong to another page — keeping local tasks"));
            if (pagesChanged && !memo.currentPageIsBlank())
                memo._primeTasksFromMemo();
            return;
        }
        const qsizetype before = tasks.size();
        QList<TaskItem> kept = memo._filterCompletedTasks(tasks);
        zlog(kTag, QStringLiteral("Tasks restored from cloud: ") + QString::number(before) + QStringLiteral(" → ")
                       + QString::number(kept.size()));
        memo.applySyncedTasks(std::move(kept));
    } catch (const std::exception &e) {
        // The error stops here, so pages already merged stay in place and _handleCloudData still
        // goes on to the settings and the notification.
        zlog(kTag, QStringLiteral("Failed to parse tasks: ") + errorText(e));
    }
}

#include "sync_controller.moc"
