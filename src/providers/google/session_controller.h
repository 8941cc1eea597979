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
    // no request goes out: the stored token's account is entered at once,
    // and the token's check and the first cloud sync are left for
    // finishStartupSync().
    QCoro::Task<> signInAtStartup(bool deferSync = false);
    bool startupSyncPending() const { return _startupSyncPending; }
    // The stored token is in use but its check has not answered yet.
    bool startupProbePending() const { return _startupProbePending; }
    // What a silent sign-in left: the token's check (a token that fails it
    // leads to the login screen, as at start-up), then the first cloud sync;
    // never throws. False when a sign-out or another sign-in came first and
    // nothing of start-up's is left to do.
    QCoro::Task<bool> finishStartupSync();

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
    // Start-up's account with the stored token, shown before its check.
    void enterStoredAccount();
    // After a good check: what needs a working client.
    void completeStoredAccount();
    // A stored account whose token failed its check after the home showed:
    // the same login state a failure at start-up gives.
    void leaveStoredAccount();

    ZarvoProvider &_provider;
    GoogleCalendarService *_googleCalendar;
    bool _isSigningIn = false;
    bool _startupSyncPending = false;
    bool _startupProbePending = false;
    // Moves on with every sign-in and sign-out: a check answered after one
    // of them no longer speaks for the session.
    quint64 _sessionGeneration = 0;
    std::optional<QString> _signInError;
};
