#pragma once

#include "models/mail_map.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class GmailService;
class ExtraGmailAccountsService;
class OutlookService;
class GoogleAuthClient;

// The mail share of the state: the signed-in account's Gmail, the extra
// Gmail accounts and the Outlook mailbox, the chat's inbox answer, sending
// with its chat report, and the pages of the latest-items sheet.
class MailController : public QObject
{
    Q_OBJECT
public:
    explicit MailController(ZarvoProvider &provider);
    ~MailController() override;

    GmailService &gmail() const { return *_gmail; }
    ExtraGmailAccountsService &extraGmail() const { return *_extraGmail; }
    OutlookService &outlook() const { return *_outlook; }

    // Start-up: both restores run on without being waited for.
    void startRestores();
    // After every sign-in that produced an authenticated client.
    void bindGmail(GoogleAuthClient *client);

    static bool _isRecentGmailInboxIntent(const QString &text);
    // The request to summarise the inbox: the instruction, then the mails as data.
    static QString summaryPrompt(const QString &instruction, const QString &mails);
    // Reads and summarises the inbox into the chat; posts every message itself.
    QCoro::Task<> _checkGmail();
    // Sends and reports in the chat; true when sent.
    QCoro::Task<bool> sendGmail(QString body, QString subject, QString to);
    QCoro::Task<MailPage> loadGmailLatest(int count, std::optional<QString> pageToken = std::nullopt);
    QCoro::Task<MailPage> loadOutlookLatest(std::optional<QString> pageToken = std::nullopt);

    bool isGmailReady() const;
    bool isOutlookReady() const;
    bool hasOutlookClientId() const;
    QCoro::Task<> setOutlookClientId(QString clientId);
    QCoro::Task<std::optional<QString>> connectOutlook();
    bool isExtraGmailSupported() const { return true; }
    QStringList extraGmailAccountEmails() const;
    QCoro::Task<std::optional<QString>> addExtraGmailAccount();
    QCoro::Task<> removeExtraGmailAccount(QString email);

private:
    void post(const QString &text);

    ZarvoProvider &_provider;
    GmailService *_gmail;
    ExtraGmailAccountsService *_extraGmail;
    OutlookService *_outlook;
};
