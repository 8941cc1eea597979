#pragma once

#include "models/mail_map.h"
#include "services/google/google_calendar_service.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DataProtection;
class GmailService;
class GoogleAuthClient;
class QNetworkAccessManager;

// Up to five further Google accounts whose inboxes are read beside the
// signed-in one: each with its own read-only consent, its own self-renewing
// client and its own GmailService. They live in one file in the
// application-support folder, their tokens sealed with the data protection;
// nothing here is ever logged with a token.
class ExtraGmailAccountsService : public QObject
{
    Q_OBJECT
public:
    // One consent for the scopes: true with the credentials, or false with
    // the reason (see GoogleCalendarService::runConsent).
    using Consent = std::function<QCoro::Task<bool>(QStringList, GoogleCredentials *, QString *)>;
    using OAuthSource = std::function<GoogleOAuthClient()>;

    // protection() gives the data protection of stored tokens (null: none).
    ExtraGmailAccountsService(Consent consent, OAuthSource oauthClient, std::function<DataProtection *()> protection,
                              QObject *parent = nullptr);
    ~ExtraGmailAccountsService() override;

    static constexpr int kMaxAccounts = 5;
    static const QStringList &scopes();
    // "<application support>/zarvo_extra_gmail_accounts.json"
    static QString accountsFile();
    // How long a restore may take to renew and probe one account.
    static std::chrono::milliseconds &probeTimeout();

    // Restores the accounts of the file. An account whose restore meets a
    // passing failure (no answer, time-out, 5xx) is kept in the file for the
    // next start; only a revoked grant drops it.
    QCoro::Task<> init();
    // One consent and the account it gave; absent at the limit (no consent
    // then) or on failure; the address when it was already there.
    QCoro::Task<std::optional<QString>> addAccount();
    QCoro::Task<> removeAccount(QString email);
    // The n newest inbox mails of every account, account after account, each
    // tagged with "account".
    QCoro::Task<QList<MailMap>> fetchRecentEmails(int n);
    QStringList accountEmails() const;
    bool hasAccounts() const { return !_accounts.isEmpty(); }

    // Tests only: an account with an access token the peer issued.
    void addAccountForTests(const QString &email, const QString &accessToken);

    // The user's language for the texts its mail services write; set by the
    // owner. Korean when unset.
    std::function<bool()> korean;

private:
    GmailService *newGmail();
    struct Account
    {
        QString email;
        QPointer<GoogleAuthClient> client;
        GmailService *gmail = nullptr;
    };
    enum class RestoreOutcome { restored, dropped, kept };

    QCoro::Task<RestoreOutcome> _restoreAccount(QJsonObject entry, Account *out);
    GoogleAuthClient *makeClient(const GoogleCredentials &credentials);
    void closeClient(GoogleAuthClient *client);
    bool _save();
    std::optional<QString> seal(const QString &token);
    std::optional<QString> unseal(const QString &stored);

    Consent _consent;
    OAuthSource _oauthSource;
    std::function<DataProtection *()> _protection;
    QNetworkAccessManager *_network;
    QList<Account> _accounts;
    // File entries kept through a passing failure, written back as they were.
    QList<QJsonObject> _kept;
};
