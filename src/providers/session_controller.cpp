#include "providers/session_controller.h"

#include "providers/zarvo_provider.h"
#include "utils/log.h"

SessionController::SessionController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

SessionController::~SessionController() = default;

QCoro::Task<> SessionController::signInAtStartup()
{
    // The Google account session is not part of this build yet, so the silent
    // sign-in always finds no usable account.
    zlog("Zarvo", QStringLiteral("Google silent sign-in is not available in this build; skipped"));
    _provider.enterGuestState();
    co_return;
}

bool SessionController::isGoogleSignedIn() const
{
    return false;
}

std::optional<QString> SessionController::googleUserEmail() const
{
    return std::nullopt;
}

std::optional<QString> SessionController::googleUserName() const
{
    return std::nullopt;
}

QCoro::Task<bool> SessionController::googleSignIn()
{
    co_return false;
}

QCoro::Task<> SessionController::googleSignOut()
{
    co_return;
}

void SessionController::_clearAllUserData()
{
}
