#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;

// The Google account session: who is signed in, signing in and out, and
// switching the per-account state when the account changes.
class SessionController : public QObject
{
    Q_OBJECT
public:
    explicit SessionController(ZarvoProvider &provider);
    ~SessionController() override;

    // The silent sign-in block of start-up. Returns once the account's data
    // are loaded (or the guest state is set); never throws.
    QCoro::Task<> signInAtStartup();

    bool isGoogleSignedIn() const;
    std::optional<QString> googleUserEmail() const;
    std::optional<QString> googleUserName() const;
    bool isSigningIn() const { return _isSigningIn; }
    std::optional<QString> signInError() const { return _signInError; }

    QCoro::Task<bool> googleSignIn();
    QCoro::Task<> googleSignOut();
    void _clearAllUserData();

private:
    ZarvoProvider &_provider;
    bool _isSigningIn = false;
    std::optional<QString> _signInError;
};
