#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class GoogleCalendarService;

// The Google account session: who is signed in, signing in and out, and
// switching the per-account state when the account changes.
class SessionController : public QObject
{
    Q_OBJECT
public:
    explicit SessionController(ZarvoProvider &provider);
    ~SessionController() override;

    // The silent sign-in block of start-up. Returns once the account's data
    // are loaded (or the guest state is set); never throws. With deferSync
    // the account's first cloud sync is left for finishStartupSync().
    QCoro::Task<> signInAtStartup(bool deferSync = false);
    bool startupSyncPending() const { return _startupSyncPending; }
    // The first cloud sync of a silent sign-in that left it; never throws.
    QCoro::Task<> finishStartupSync();

    bool isGoogleSignedIn() const;
    std::optional<QString> googleUserEmail() const;
    std::optional<QString> googleUserName() const;
    bool isSigningIn() const { return _isSigningIn; }
    std::optional<QString> signInError() const { return _signInError; }

    // Interactive sign-in and account switch; the result of the consent.
    QCoro::Task<bool> googleSignIn();
    // Saves, disconnects, signs out of Google and clears the account's
    // data in memory; the login screen follows.
    QCoro::Task<> googleSignOut();
    // Empties every per-account part of the state in memory (the store is
    // not touched).
    void _clearAllUserData();

    // The Google account (sign-in half; the calendar work builds on it).
    GoogleCalendarService &googleCalendar() const { return *_googleCalendar; }

private:
    ZarvoProvider &_provider;
    GoogleCalendarService *_googleCalendar;
    bool _isSigningIn = false;
    bool _startupSyncPending = false;
    std::optional<QString> _signInError;
};
