/*
 * Ties the signed-in account to two services: one that runs jobs sent to this machine and one that
 * exchanges tasks with other users. The constructor sets the consent check and the running-job
 * tracking, and installHandlers adds the callbacks that need the preference store.
 * startAfterSignIn then gives both services the token and starts them, adoptToken passes on a
 * newer one, and disconnect takes the account away. What the services report is kept here as the
 * last status, inbox, profile and running job, and the provider is notified so that views can
 * follow.
 */
#include "providers/remote/remote_controller.h"

#include "models/task_item.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/storage_service.h"
#include "services/google/google_calendar_service.h"
#include "services/agent/approval_gate.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/remote_job_consent.h"
#include "services/remote/task_exchange_service.h"
#include "utils/log.h"

#include <QPointer>

#include <exception>

RemoteController::RemoteController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _remoteDispatch(new RemoteDispatchService(this))
    , _taskExchange(new TaskExchangeService(this))
{
    // Set from the start, not with the other handlers: no job may ever run
    // without the folder consent.
    _remoteDispatch->consent = [this](RemoteJobAsk job) { return remoteJobConsent()->check(std::move(job)); };
    // An end report clears the record only if it names the job on record: after A starts, B starts
    // and A ends, B is still shown as running.
    _remoteDispatch->onJobRunning = [this](const RemoteJobAsk &job, bool running) {
        if (running)
            _runningJob = job;
        else if (_runningJob && _runningJob->id == job.id)
            _runningJob.reset();
        _provider.notifyListeners();
    };
}

// The object is built once and then reused, so the first call must not come before the provider's
// storage is up. The locale is passed as a function and read when needed, so a language change
// takes effect without rebuilding.
RemoteJobConsent *RemoteController::remoteJobConsent() const
{
    // Made on first use: the gate and the store come up after the controllers.
    if (!_consent)
        _consent = std::make_unique<RemoteJobConsent>(_provider.approvals(), &_provider.storage().prefs(),
                                                      [this] { return _provider.locale() == AppLocale::ko; });
    return _consent.get();
}

RemoteController::~RemoteController() = default;

bool RemoteController::hasRemoteAuth() const
{
    const std::optional<QString> email = _provider.userEmail();
    // A remembered address is not enough: while the provider asks for a new login, the account
    // counts as signed out.
    return email && !email->isEmpty() && !_provider.needsLogin();
}

// A standard exception from the calendar service is logged and becomes an empty optional, so
// callers handle a failed fetch and a missing token in the same way.
QCoro::Task<std::optional<QString>> RemoteController::getRemoteAccessToken()
{
    QPointer<RemoteController> self(this);
    try {
        std::optional<QString> token = co_await _provider.session().googleCalendar().getAccessToken();
        co_return token;
    } catch (const std::exception &e) {
        if (self)
            zlog("RemoteCoding", QStringLiteral("token fetch failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> RemoteController::_ensureRemoteDispatchRunning()
{
    // Checked before the token is fetched, so no request is made while receiving is off or nobody
    // is signed in.
    if (!_provider.remoteReceiveEnabled() || !hasRemoteAuth())
        co_return;
    QPointer<RemoteController> self(this);
    const std::optional<QString> token = co_await getRemoteAccessToken();
    if (!self)
        co_return;
    if (!token || token->isEmpty()) {
        zlog("RemoteDispatch", QStringLiteral("token empty — skip auto-start"));
        co_return;
    }
    // The account is set before the token and the start, the same order as in startAfterSignIn.
    _remoteDispatch->setAccount(_provider.userEmail());
    // A dispatcher that is already running just gets the new token; it is not started again, and
    // listeners are not notified.
    if (_remoteDispatch->isRunning()) {
        _remoteDispatch->configure(*token);
        co_return;
    }
    _remoteDispatch->configure(*token);
    _remoteDispatch->start();
    _provider.notifyListeners();
}

// Kept apart from the constructor because it needs the preference store. Each handler is assigned
// to a single slot, so calling this again replaces the handlers rather than doubling them.
void RemoteController::installHandlers()
{
    // Results kept across restarts live in the preference store.
    _remoteDispatch->pendingReports().setStore(&_provider.storage().prefs());
    _remoteDispatch->onTokenRefresh = [this] { return getRemoteAccessToken(); };
    _remoteDispatch->korean = [this] { return _provider.locale() == AppLocale::ko; };

    _remoteDispatch->onStatus = [this](const QString &icon, const QString &title, const QString &detail) {
        // The dash appears only with a detail: icon "✅", title "Done" and detail "3 files" give "✅
        // Done — 3 files", and without the detail "✅ Done".
        _lastRemoteStatus = icon + QLatin1Char(' ') + title
                            + (detail.isEmpty() ? QString() : QStringLiteral(" — ") + detail);
        _provider.notifyListeners();
    };
    _taskExchange->onInbox = [this](const QList<QJsonObject> &records) {
        // The poll answers every 10 s, nearly always with the same inbox: a
        // notification then would rebuild and repaint the whole home for
        // nothing, the app's main cost at rest.
        if (records == _incomingExchangeTasks)
            return;
        _incomingExchangeTasks = records;
        _provider.notifyListeners();
    };
    // The events are not stored here; a non-empty batch only makes the listeners refresh.
    _taskExchange->onEvents = [this](const QList<QJsonObject> &events) {
        if (!events.isEmpty())
            _provider.notifyListeners();
    };
}

void RemoteController::startAfterSignIn(const QString &token)
{
    // The token goes in first, since both the polling and the profile request below work through
    // this service.
    _taskExchange->setToken(token);
    _taskExchange->startPolling();
    // Not awaited: a QCoro task starts running when called, so the profile arrives later and sends
    // its own notification.
    refreshTaskExchangeProfile();
    if (_provider.remoteReceiveEnabled()) {
        _remoteDispatch->setAccount(_provider.userEmail());
        _remoteDispatch->configure(token);
        _remoteDispatch->start();
    }
}

void RemoteController::adoptToken(const QString &token)
{
    // An empty token is ignored, so the services keep the one they have. Nothing is started here;
    // both just continue with the new token.
    if (token.isEmpty())
        return;
    _taskExchange->setToken(token);
    _remoteDispatch->configure(token);
}

// This name hides QObject::disconnect inside the class, so undoing a signal connection here needs
// the QObject:: prefix.
void RemoteController::disconnect()
{
    _taskExchange->disconnect();
    _remoteDispatch->clearAuth();
    _remoteDispatch->setAccount(std::nullopt);
}

QStringList RemoteController::remoteAllowedFolders() const
{
    return remoteJobConsent()->allowedFolders();
}

void RemoteController::removeRemoteAllowedFolder(const QString &folder)
{
    // Goes through the same consent object that checks incoming jobs, so the list shown and the
    // list applied are one.
    remoteJobConsent()->removeFolder(folder);
    _provider.notifyListeners();
}

std::optional<QString> RemoteController::taskExchangeNickname() const
{
    // No profile yet and a nickname that is not a string both give an empty optional, so the
    // caller need not tell them apart.
    if (!_taskExchangeProfile)
        return std::nullopt;
    const QJsonValue nickname = _taskExchangeProfile->value(QStringLiteral("nickname"));
    if (!nickname.isString())
        return std::nullopt;
    return nickname.toString();
}

QCoro::Task<bool> RemoteController::refreshTaskExchangeProfile()
{
    QPointer<RemoteController> self(this);
    const std::optional<QJsonObject> profile = co_await _taskExchange->getProfile();
    // A failed fetch leaves the earlier profile in place and returns false without a notification.
    if (!self || !profile)
        co_return false;
    _taskExchangeProfile = profile;
    _provider.notifyListeners();
    co_return true;
}

QString RemoteController::profileNickname(const QString &nickname)
{
    const QString trimmed = nickname.trimmed();
    // Puts the nickname in the form with one leading sign: " mia " becomes "@mia", and "@mia"
    // stays as it is.
    return trimmed.startsWith(QLatin1Char('@')) ? trimmed : QStringLiteral("@") + trimmed;
}

QString RemoteController::profileName(const QString &name, const std::optional<QString> &googleName)
{
    // The typed name comes first, then the Google name, then the fixed one: "  " with no Google
    // name gives "Zarvo User".
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (googleName)
        return *googleName;
    return QStringLiteral("Zarvo User");
}

// The strings are taken by value because a coroutine can outlive its caller's arguments.
QCoro::Task<bool> RemoteController::updateTaskExchangeProfile(QString name, QString nickname)
{
    QPointer<RemoteController> self(this);
    const QString saveName = profileName(name, _provider.session().googleUserName());
    const QString saveNickname = profileNickname(nickname);
    const std::optional<QJsonObject> profile = co_await _taskExchange->saveProfile(saveName, saveNickname);
    if (!self || !profile)
        co_return false;
    // Keeps the profile the service returned, not the values that were sent.
    _taskExchangeProfile = profile;
    _provider.notifyListeners();
    co_return true;
}

QCoro::Task<bool> RemoteController::sendTaskToNickname(QString taskId, QString nickname, std::optional<QString> note)
{
    QPointer<RemoteController> self(this);
    // A copy, so the task stays valid even if the list changes during the wait below.
    std::optional<TaskItem> task;
    for (const TaskItem &t : _provider.memo().rawTasks())
        if (t.id == taskId)
            task = t;
    const QString trimmed = nickname.trimmed();
    // An unknown task id or a blank nickname ends here, before anything is sent.
    if (!task || trimmed.isEmpty())
        co_return false;
    const QString receiver = trimmed.startsWith(QLatin1Char('@')) ? trimmed : QStringLiteral("@") + trimmed;
    const QJsonObject body = task->toJson();
    const bool sent = co_await _taskExchange->sendTask(note, receiver, body);
    if (!self)
        co_return false;
    if (sent)
        _provider.notifyListeners();
    co_return sent;
}
