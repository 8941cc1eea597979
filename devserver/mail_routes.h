#pragma once

#include "http_adapter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

class DevServer;

// One request a mail route received, for tests to inspect.
struct MailRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QString account; // the bearer's account; empty when the token was refused
};

// Gmail v1 and Microsoft identity + Graph mail, the subsets the app speaks,
// with the mailboxes in the server's store (per account, the account behind
// the bearer token; a wrong or expired token gets 401).
//
// Gmail (bearer: a token of the stand-in's Google):
//   GET  /gmail/v1/users/me/messages       labelIds=INBOX, maxResults (1..500,
//        default 100), pageToken -> {"messages":[{"id","threadId"}],
//        "nextPageToken"?, "resultSizeEstimate"} newest first
//   GET  /gmail/v1/users/me/messages/<id>  format=full (default) | metadata
//        with metadataHeaders=... (only those top-level headers kept, no body)
//   POST /gmail/v1/users/me/messages/send  {"raw": base64url} -> {"id",
//        "threadId","labelIds":["SENT"]}; 400 when raw is not base64url
// Seeded inboxes: an "inbox" list on an account of the Google seed file
// (objects with subject, from, date, body, snippet; newest first), or, with
// no seed file, three mails for dev@zarvo.test; put in once per database.
//
// With DevServerOptions::seedOutlookInbox (the stand-in program's default),
// three mails in the Outlook mailbox (outlookAccount), put in once per database.
//
// Microsoft identity (common tenant, public clients: no secret accepted):
//   GET  /microsoft/common/oauth2/v2.0/authorize  client_id, response_type=code,
//        redirect_uri (loopback http), scope, state, code_challenge,
//        code_challenge_method=S256 -> 302 to the redirect with code and state
//        for the stand-in's mailbox (login_hint picks another address)
//   POST /microsoft/common/oauth2/v2.0/token      authorization_code (the
//        verifier checked against the challenge) or refresh_token; a
//        client_secret gets 401 invalid_client
// Graph (bearer: a token of the Microsoft routes above):
//   GET  /graph/v1.0/me                             {"mail","userPrincipalName"}
//   GET  /graph/v1.0/me/mailFolders/inbox/messages  $top (default 10), $skip,
//        $select, $orderby -> {"value":[...], "@odata.nextLink"?}
void addMailRoutes(DevServer &server);

// The state behind the mail routes of one server; lives as long as its
// HTTP adapter.
class MailStandIn : public QObject
{
    Q_OBJECT
public:
    MailStandIn(DevServer &server, QObject *parent);

    // A message in Gmail's "full" format; it becomes the newest of the inbox.
    void addGmail(const QString &account, const QJsonObject &message);
    // A plain message: one text/plain part holding body.
    static QJsonObject gmailMessage(const QString &id, const QString &subject, const QString &from,
                                    const QString &date, const QString &body, const QString &snippet = {});
    // The raw texts sent from an account, oldest first, decoded.
    QList<QByteArray> sentRaw(const QString &account) const;

    // A Graph message ("id", "subject", "from", ...); the newest of the inbox.
    void addOutlook(const QString &account, const QJsonObject &message);
    // The address the Microsoft consent signs in (default outlook@zarvo.test).
    QString outlookAccount = QStringLiteral("outlook@zarvo.test");
    // Token replies leave out "expires_in" (as some issuers do).
    bool omitExpiresIn = false;
    // Every token request's form fields, oldest first.
    const QList<QHash<QString, QString>> &tokenForms() const { return _tokenForms; }

    const QList<MailRequest> &requests() const { return _requests; }
    QList<MailRequest> requestsFor(const QString &pathPrefix) const;
    void clearRequests() { _requests.clear(); }

    // Route bodies (public for the route table).
    HttpResponse gmailList(const HttpRequest &request);
    HttpResponse gmailGet(const HttpRequest &request);
    HttpResponse gmailSend(const HttpRequest &request);
    HttpResponse msAuthorize(const HttpRequest &request);
    HttpResponse msToken(const HttpRequest &request);
    HttpResponse graphMe(const HttpRequest &request);
    HttpResponse graphInbox(const HttpRequest &request);

private:
    QString googleAccount(const HttpRequest &request);
    QString microsoftAccount(const HttpRequest &request) const;
    QJsonObject issueMicrosoft(const QString &account, const QString &scope, const QString &clientId);
    void record(const HttpRequest &request, const QString &account);
    void seedOnce();
    void seedOutlookOnce();

    DevServer &_server;
    bool _seedChecked = false;
    QList<MailRequest> _requests;
    QList<QHash<QString, QString>> _tokenForms;
};

MailStandIn &mailStandIn(DevServer &server);
