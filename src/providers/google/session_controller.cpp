#include "providers/google/session_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "services/voice/hey_zarvo_wake_service.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/mail/mail_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/cycles/cycle_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/board/expiry_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/endpoints.h"
#include "services/google/google_calendar_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/log.h"
#include "utils/turn_slicer.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Runs one account-loading step; a failure is logged with its own line and
// the next step runs.
template<typename Fn>
void softStep(const char *tag, const char *failure, Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        zlog(tag, QString::fromLatin1(failure) + errorText(e));
    } catch (...) {
        zlog(tag, QString::fromLatin1(failure) + QStringLiteral("unknown error"));
    }
}

// Starts cloud sync. It reports its own failures, but whatever it still
// raises costs only the sync: it is logged with the step's line and the
// sign-in goes on.
QCoro::Task<> initCloudSyncSoftly(SyncController &sync, const char *tag)
{
    try {
        co_await sync._initCloudSync();
    } catch (const std::exception &e) {
        zlog(tag, QStringLiteral("Cloud sync failed (non-fatal): ") + errorText(e));
    } catch (...) {
        zlog(tag, QStringLiteral("Cloud sync failed (non-fatal): unknown error"));
    }
}

} // namespace

SessionController::SessionController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _googleCalendar(new GoogleCalendarService(this))
{
    // The OAuth client is a setting of the installation, read at each sign-in.
    _googleCalendar->setOAuthClientSource([this] {
        const StorageService &storage = _provider.storage();
        return GoogleOAuthClient::fromSettings(storage.isAttached() ? &storage.prefs() : nullptr);
    });
    // Cloud sync asks the session for the account's access token (and for a
    // fresh one after a 401).
    _provider.sync().setAccessTokenProvider([this] { return _googleCalendar->getAccessToken(); });
    _provider.sync().setAccessTokenRenewer([this] { return _googleCalendar->renewAccessToken(); });
}

SessionController::~SessionController() = default;

QCoro::Task<> SessionController::signInAtStartup(bool deferSync)
{
    QPointer<SessionController> self(this);
    try {
        const bool adopted = co_await _googleCalendar->adoptStoredToken();
        if (!self)
            co_return;
        if (!adopted) {
            _provider.enterGuestState();
            co_return;
        }

        // A file without an identity learns it from the check: its data
        // would otherwise load under the bare keys, so it waits for it.
        if (deferSync && _googleCalendar->email()) {
            // The account's stored pages show at once; nothing is asked of
            // the network until the home screen has painted.
            enterStoredAccount();
            _startupProbePending = true;
            _startupSyncPending = true;
            _provider.setNeedsLogin(false);
            _provider.notifyListeners();
            co_return;
        }

        const quint64 session = _sessionGeneration;
        const GoogleCalendarService::ProbeOutcome outcome = co_await _googleCalendar->probeStoredToken();
        if (!self || session != _sessionGeneration)
            co_return;
        if (outcome != GoogleCalendarService::ProbeOutcome::valid) {
            _provider.enterGuestState();
            co_return;
        }
        enterStoredAccount();
        completeStoredAccount();
        _provider.notifyListeners();

        if (deferSync) {
            _startupSyncPending = true;
            _provider.setNeedsLogin(false);
            co_return;
        }
        co_await finishStartupSync();
    } catch (const std::exception &e) {
        zlog("Init", QStringLiteral("Auto-login failed (non-fatal): ") + errorText(e));
        if (!self)
            co_return;
        _provider.setNeedsLogin(true);
        _provider.setSyncingAfterLogin(false);
        _provider.memo().resetToDefaultPage();
    }
}

void SessionController::enterStoredAccount()
{
    _provider.setUserEmail(_googleCalendar->email());
    _provider.setUserName(_googleCalendar->name());
    _provider._loadUserData();
    _provider.setSyncingAfterLogin(true);
}

void SessionController::completeStoredAccount()
{
    if (_googleCalendar->authClient())
        _provider.mail().bindGmail(_googleCalendar->authClient());
    // Recorded only after loading, so that the legacy-key migration inside
    // it still sees the previous account.
    _provider.storage().prefs().setString(QString::fromLatin1(PrefKeys::lastUser),
                                          _googleCalendar->email().value_or(QString()));
}

void SessionController::leaveStoredAccount()
{
    // What was typed meanwhile stays under the account's own keys for its
    // next sign-in.
    _provider.memo().savePagesNow();
    _provider.chat().saveNow();
    _clearAllUserData();
    _provider.setUserEmail(std::nullopt);
    _provider.setUserName(std::nullopt);
    _provider.setSyncingAfterLogin(false);
    _provider.enterGuestState();
    _provider.notifyListeners();
}

QCoro::Task<bool> SessionController::finishStartupSync()
{
    QPointer<SessionController> self(this);
    _startupSyncPending = false;
    if (std::exchange(_startupProbePending, false)) {
        const quint64 session = _sessionGeneration;
        GoogleCalendarService::ProbeOutcome outcome = GoogleCalendarService::ProbeOutcome::rejected;
        try {
            outcome = co_await _googleCalendar->probeStoredToken();
        } catch (const std::exception &e) {
            zlog("Init", QStringLiteral("Auto-login failed (non-fatal): ") + errorText(e));
        }
        // A sign-out or another sign-in while the check was out decides the
        // session; the old token's answer changes nothing.
        if (!self || session != _sessionGeneration
            || outcome == GoogleCalendarService::ProbeOutcome::superseded)
            co_return false;
        if (outcome != GoogleCalendarService::ProbeOutcome::valid) {
            leaveStoredAccount();
            co_return true;
        }
        completeStoredAccount();
    }
    co_await initCloudSyncSoftly(_provider.sync(), "Init");
    if (!self)
        co_return false;
    _provider.setSyncingAfterLogin(false);
    softStep("Init", "Fetch events failed (non-fatal): ", [&] { _provider.calendar().fetchGoogleEvents(); });
    _provider.setNeedsLogin(false);
    // The whole window's refresh takes a turn of its own: the reply that
    // ended the sync came back in a turn with whatever else was waiting (a
    // typed key, the events' request), and a key waited for all of it.
    TurnSlicer turns;
    co_await turns.yield();
    if (!self)
        co_return false;
    _provider.notifyListeners();
    co_return true;
}

bool SessionController::isGoogleSignedIn() const
{
    return _googleCalendar->authClient() != nullptr;
}

std::optional<QString> SessionController::googleUserEmail() const
{
    return _googleCalendar->email();
}

std::optional<QString> SessionController::googleUserName() const
{
    return _googleCalendar->name();
}

QCoro::Task<bool> SessionController::googleSignIn()
{
    QPointer<SessionController> self(this);
    // A sign-in runs its own first sync.
    _startupSyncPending = false;
    _isSigningIn = true;
    _signInError.reset();
    _provider.notifyListeners();

    bool result = false;
    try {
        result = co_await _googleCalendar->signIn();
        if (!self)
            co_return false;
        if (!result) {
            _signInError = _provider.s().tx("SessionController", "Sign in was cancelled.");
        } else {
            _signInError.reset();
            // The new account owns the session: a start-up check still out
            // speaks for the old one.
            ++_sessionGeneration;
            _startupProbePending = false;
            _clearAllUserData();
            const std::optional<QString> email = _googleCalendar->email();
            _provider.setUserEmail(email);
            _provider.setUserName(_googleCalendar->name());
            zlog("Auth", QStringLiteral("Signed in as: ") + email.value_or(QString()));
            softStep("Auth", "Load user data failed (non-fatal): ", [&] { _provider._loadUserData(); });
            // After loading: the legacy-key migration must still see the
            // previous account.
            _provider.storage().prefs().setString(QString::fromLatin1(PrefKeys::lastUser), email.value_or(QString()));
            if (_googleCalendar->authClient())
                softStep("Auth", "Gmail init failed (non-fatal): ",
                         [&] { _provider.mail().bindGmail(_googleCalendar->authClient()); });

            _provider.setSyncingAfterLogin(true);
            _provider.notifyListeners();
            co_await initCloudSyncSoftly(_provider.sync(), "Auth");
            if (!self)
                co_return false;
            _provider.setSyncingAfterLogin(false);
            softStep("Auth", "Fetch events failed (non-fatal): ", [&] { _provider.calendar().fetchGoogleEvents(); });
            _provider.setNeedsLogin(false);
            softStep("Auth", "Load cycle tasks failed (non-fatal): ", [&] { _provider.cycles()._loadCycleTasks(); });
            _provider.cycles()._pullCycleResultsFromServer();
            if (!_provider.memo().currentPageIsBlank())
                _provider.memo()._triggerAnalysis();
            _provider.voiceMode()._syncHeyZarvoWakeRunning();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        _signInError = QStringLiteral("Sign-in failed: ") + errorText(e);
        _isSigningIn = false;
        _provider.setSyncingAfterLogin(false);
        _provider.notifyListeners();
        co_return false;
    }
    _isSigningIn = false;
    _provider.notifyListeners();
    co_return result;
}

QCoro::Task<> SessionController::googleSignOut()
{
    QPointer<SessionController> self(this);
    _startupSyncPending = false;
    _startupProbePending = false;
    ++_sessionGeneration;
    // Disconnecting cloud sync below also stops the cycle pull timer.
    // The account's data are written under its keys (and pushed) while its
    // token is still set.
    co_await _provider.saveAll();
    if (!self)
        co_return;
    _provider.sync().disconnect();
    // The vault's logins stay on the device; only its back-end token goes.
    _provider.credentials().setAuthToken(std::nullopt);
    _provider.remote().disconnect();
    _provider.browser().browserUse().setAuthToken(std::nullopt);
    _provider.voiceMode().wake().stop();
    co_await _googleCalendar->signOut();
    if (!self)
        co_return;
    _clearAllUserData();
    _provider.setUserEmail(std::nullopt);
    _provider.setUserName(std::nullopt);
    _signInError.reset();
    _provider.setNeedsLogin(true);
    _provider.notifyListeners();
}

void SessionController::_clearAllUserData()
{
    // Pages, tasks, completion memory, the memo line count and revision.
    _provider.memo().clearAccountData();
    _provider.cycles().clearAccountData();
    _provider.chat().clearAccountData();
    _provider.browserLocal().clearAccountData();
    _provider.voiceMode().clearAccountData();
    _provider.calendar().clearAccountData();
    _provider.expiry().clearForAccount();
    _provider.sync().clearAccountState();
    zlog("Auth", QStringLiteral("All user data cleared from memory"));
}
