#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class DevServer;

// One account the stand-in's Google knows.
struct GoogleSeedAccount
{
    QString email;
    QString name;
    // The primary calendar's summary; absent leaves it out of the reply.
    bool hasCalendarSummary = true;
    QString calendarSummary;
};

// Seed accounts from a JSON file:
//   {"accounts": [{"email": "a@b", "name": "A", "calendarSummary": "A" | null}]}
// "calendarSummary" defaults to the name; null leaves it out. An empty path
// gives the one default account. Throws std::runtime_error on a bad file.
QList<GoogleSeedAccount> loadGoogleSeedAccounts(const QString &path);

// What the app expects of Google: the consent page (the account, "Allow" and
// "Deny"; or an immediate approval when the server is told to), the token
// endpoint (authorization code with PKCE S256, refresh token), user info,
// the primary calendar (its events: calendar_routes.h). Access tokens expire after
// the configured lifetime, and the API routes accept only unexpired tokens
// this server issued. State lives in the server's store.
//
//   GET  /o/oauth2/v2/auth                  consent page (or 302 with the code)
//   POST /o/oauth2/v2/auth/consent          form: consent, account, decision=allow|deny
//   POST /token                             grant_type=authorization_code | refresh_token
//   GET  /oauth2/v3/userinfo                bearer
//   GET  /calendar/v3/calendars/primary     bearer
void addGoogleRoutes(DevServer &server);

// Helpers shared with the other identity stand-ins (Microsoft's).
// application/x-www-form-urlencoded fields; the first of a repeated key wins.
QHash<QString, QString> oauthFormFields(const QByteArray &body);
// An installed app's redirect: http to a loopback host at a port.
bool isLoopbackRedirectUri(const QUrl &url);
// url with the parameters appended, every key and value fully percent-encoded.
QUrl withQueryParams(QUrl url, const QList<QPair<QString, QString>> &params);
