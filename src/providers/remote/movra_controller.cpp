/*
 * Keeps a timer running that asks a cloud agent service for its status and its approval cards, and
 * posts new cards into the current chat tab. Start-up, switching on and a later sign-in lead to
 * _startMovraPolling, which arms the timer and polls at once. A poll fetches a token, then the
 * status, then the cards, and the last status and the ids already posted stay in memory. Changes
 * in the provider pass through followAccount, which pauses the timer at sign-out. The coroutines
 * hold a QPointer to the controller, because it can be destroyed while they wait.
 */
#include "providers/remote/movra_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/storage_service.h"
#include "utils/account_key.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

struct Heading
{
    const char *kind;
    const char *text;
};
// QT_TRANSLATE_NOOP only marks these texts for the translation tools; cardText translates the
// chosen one, so the table serves both locales. A kind that is not listed here gets the general
// heading.
const Heading kHeadings[] = {
    {"draft_ready", QT_TRANSLATE_NOOP("MovraController", "📝 A draft is ready")},
    {"budget_blocked", QT_TRANSLATE_NOOP("MovraController", "⏸️ Daily AI budget reached")},
    {"urgent_notification", QT_TRANSLATE_NOOP("MovraController", "🔔 Needs your attention")},
};

} // namespace

MovraController::MovraController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _movraAgent(new MovraAgentService(this))
{
    // The provider must already have its remote controller when this one is built, since the token
    // source keeps a pointer to it.
    RemoteController *remote = &provider.remote();
    _tokenSource = [remote] { return remote->getRemoteAccessToken(); };
    connect(&provider, &ZarvoProvider::changed, this, [this] { followAccount(); });
}

MovraController::~MovraController() = default;

void MovraController::dispose()
{
    // The flag outlasts the stopped timer: a coroutine that resumes later may still reach
    // _startMovraPolling, which then returns without arming anything.
    _disposed = true;
    if (_movraPollTimer)
        _movraPollTimer->stop();
}

bool MovraController::isPolling() const
{
    return _movraPollTimer && _movraPollTimer->isActive();
}

QString MovraController::tenantIdFor(const std::optional<QString> &email)
{
    // A missing address and an empty one are treated alike, so neither is hashed.
    if (!email || email->isEmpty())
        return QStringLiteral("anon");
    return QStringLiteral("u") + AccountKey::hashHex(*email);
}

QString MovraController::_movraTenantId() const
{
    return tenantIdFor(_provider.userEmail());
}

QCoro::Task<> MovraController::refreshToken()
{
    QPointer<MovraController> self(this);
    // Stays empty when the source throws, and is set on the agent even so: a failed fetch clears
    // the earlier token instead of leaving it in use.
    std::optional<QString> token;
    try {
        token = co_await _tokenSource();
    } catch (const std::exception &e) {
        if (self)
            zlog("Movra", QStringLiteral("token error: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        _movraAgent->setAuthToken(token);
}

QCoro::Task<> MovraController::_initMovra()
{
    QPointer<MovraController> self(this);
    if (_provider.storage().isAttached())
        _movraAgent->setStore(&_provider.storage().prefs());
    _movraAgent->init();
    // The starting point for followAccount, which acts on the difference between two readings of
    // the address.
    _lastEmail = _provider.userEmail();
    if (_movraAgent->isEnabled()) {
        co_await refreshToken();
        if (!self)
            co_return;
        _startMovraPolling();
    }
    _provider.notifyListeners();
}

QCoro::Task<bool> MovraController::setMovraEndpoint(QString url)
{
    // The coordinator is sent the account's token: an address that would
    // carry it in the clear is refused here, not found out at the first call.
    if (!MovraAgentService::isAllowedEndpoint(MovraAgentService::normalizeEndpoint(url)))
        co_return false;
    // Storage may have been attached after start-up, so the store is handed over again before a
    // setting changes.
    if (_provider.storage().isAttached())
        _movraAgent->setStore(&_provider.storage().prefs());
    _movraAgent->setEndpoint(url);
    _provider.notifyListeners();
    co_return true;
}

QCoro::Task<bool> MovraController::setMovraEnabled(bool on)
{
    QPointer<MovraController> self(this);
    if (_provider.storage().isAttached())
        _movraAgent->setStore(&_provider.storage().prefs());
    // Only switching on needs an endpoint; switching off goes on without one.
    if (on && !_movraAgent->isConfigured())
        co_return false;
    co_await refreshToken();
    if (!self)
        co_return false;
    const QString tenant = _movraTenantId();
    if (on) {
        const bool activated = co_await _movraAgent->activate(tenant);
        if (!self)
            co_return false;
        // The local switch is set after the coordinator has agreed, so a refused activation leaves
        // the setting as it was.
        if (!activated)
            co_return false;
        _movraAgent->setEnabled(true);
        // Cleared before polling starts, because _pollMovra returns early while it is set.
        _pausedBySignOut = false;
        _startMovraPolling();
        _provider.notifyListeners();
        co_return true;
    }
    const bool suspended = co_await _movraAgent->suspend(tenant);
    Q_UNUSED(suspended); // switching off holds locally whatever the coordinator says
    if (!self)
        co_return true;
    _movraAgent->setEnabled(false);
    _pausedBySignOut = false;
    // Dropping the pointer makes isPolling false at once and lets a later start build a new timer;
    // deleteLater leaves the old one alive until control is back in the event loop.
    if (_movraPollTimer) {
        _movraPollTimer->stop();
        _movraPollTimer->deleteLater();
        _movraPollTimer = nullptr;
    }
    _provider.notifyListeners();
    co_return true;
}

void MovraController::_startMovraPolling()
{
    if (_disposed)
        return;
    if (_movraPollTimer)
        _movraPollTimer->stop();
    else
        _movraPollTimer = new QTimer(this);
    _movraPollTimer->setInterval(_movraAgent->timings().pollMs);
    // A reused timer still has its earlier connection; without this, a second start would call
    // _pollMovra twice per tick.
    _movraPollTimer->disconnect(this);
    connect(_movraPollTimer, &QTimer::timeout, this, [this] { _pollMovra(); });
    _movraPollTimer->start();
    _pollMovra();
}

void MovraController::followAccount()
{
    const std::optional<QString> email = _provider.userEmail();
    const bool had = _lastEmail && !_lastEmail->isEmpty();
    const bool has = email && !email->isEmpty();
    // Stored before the branches, since _startMovraPolling comes back here through _pollMovra and
    // must then see no change of account.
    _lastEmail = email;
    if (had && !has) {
        // The pause is noted only if the timer was running, so a later sign-in does not start a
        // poll that was not on before.
        if (isPolling()) {
            _movraPollTimer->stop();
            _pausedBySignOut = true;
        }
        return;
    }
    if (!had && has && _pausedBySignOut && _movraAgent->isEnabled()) {
        _pausedBySignOut = false;
        _startMovraPolling();
    }
}

QCoro::Task<> MovraController::_pollMovra()
{
    // A tick that comes while an earlier poll still waits is dropped, not queued, so a slow
    // coordinator does not pile up requests.
    if (_movraPollInFlight || !_movraAgent->enabled() || !_movraAgent->isConfigured() || _disposed)
        co_return;
    // A sign-out not yet seen through a notification still stops this poll.
    followAccount();
    if (_pausedBySignOut)
        co_return;
    QPointer<MovraController> self(this);
    _movraPollInFlight = true;
    // The exception is held until the in-flight flag is cleared; if it left directly, the flag
    // would stay set and later polls would stop at the first check.
    std::exception_ptr failure;
    try {
        const std::optional<QString> emailBefore = _provider.userEmail();
        co_await refreshToken();
        if (!self)
            co_return;
        // Signed out while the token was fetched: nothing more goes out.
        if (emailBefore && !emailBefore->isEmpty() && !_provider.userEmail()) {
            // This exit skips the end of the method, so it has to clear the flag itself.
            _movraPollInFlight = false;
            followAccount();
            co_return;
        }
        // Read once after the token and used for both calls, so the status and the cards are asked
        // for under the same tenant.
        const QString tenant = _movraTenantId();
        std::optional<MovraStatus> status = co_await _movraAgent->status(tenant);
        if (!self)
            co_return;
        _movraStatus = status;
        const QList<MovraApprovalCard> cards = co_await _movraAgent->approvals(tenant);
        if (!self)
            co_return;
        for (const MovraApprovalCard &card : cards) {
            if (_movraAnnouncedIds.contains(card.jobId))
                continue;
            // Recorded before posting, so a card still waiting for approval at the next poll is
            // not posted again.
            _movraAnnouncedIds.insert(card.jobId);
            _announceMovraCard(card);
        }
        _provider.notifyListeners();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _movraPollInFlight = false;
    if (failure)
        std::rethrow_exception(failure);
}

QString MovraController::cardText(const MovraApprovalCard &card, bool korean)
{
    const S s = S::of(korean);
    QString heading = s.tx("MovraController", "Zarvo Movra notice");
    for (const Heading &h : kHeadings)
        if (card.kind == QLatin1String(h.kind))
            heading = s.tx("MovraController", h.text);
    // A body that is present wins even when it is empty; the summary stands in only when there is
    // none. In English, a draft_ready card with body " Hi " gives the draft heading, a blank line
    // and "Hi", plus the warning line if confidence is low.
    QString text = heading + QStringLiteral("\n\n") + (card.body ? card.body->trimmed() : card.summary.trimmed());
    if (card.lowConfidence)
        text += QLatin1Char('\n') + s.tx("MovraController", "⚠️ Low confidence — review before use.");
    return text;
}

void MovraController::_announceMovraCard(const MovraApprovalCard &card)
{
    _provider.chat().postToCurrentTab(cardText(card, _provider.locale() == AppLocale::ko));
    _provider.notifyListeners();
}
