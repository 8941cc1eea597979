#pragma once

#include "bearer_tokens.h"
#include "dev_store.h"
#include "http_adapter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct DevServerOptions
{
    quint16 port = 0; // 0: any free port
    QString databasePath = QStringLiteral(":memory:");
    bool enableControl = false; // the test-only /__control/ routes

    // Google: the OAuth client the stand-in accepts, seed accounts (a JSON
    // file; empty: one default account), the lifetime of every access token
    // the server issues (Google's and the back-end's are one set), and
    // whether the consent page approves at once with the first account.
    QString googleClientId = QStringLiteral("zarvo-dev-client");
    QString googleClientSecret = QStringLiteral("zarvo-dev-secret");
    QString googleAccountsPath{};
    int googleTokenLifetimeSec = 3600;
    bool googleAutoApprove = false;

    // Slack app-level tokens apps.connections.open accepts, as given on the
    // command line (tests add theirs through the stand-in). Each also
    // authorises the route that pushes a message into the open sockets.
    QStringList slackAppTokens{};

    // A few mails in the Outlook mailbox the Microsoft consent signs in
    // (mail_routes.h); off for tests, which fill the mailboxes themselves.
    bool seedOutlookInbox = false;

    // Canned replies of the AI routes (a JSON file; see reply_script.h). Empty: none, every AI call gets 503.
    QString replyScriptPath{};

    // Wheels and the pip installer the package index serves (package_routes.h). Empty: no index.
    QString pythonPackagesDir{};

    // The stand-in's "now" (UTC); tests move it to expire tokens. Empty: the real clock.
    std::function<QDateTime()> clock{};
};

// The local stand-in for the back-end and the outside services: routes, the
// tokens it issued and its SQLite state (tokens included, so they outlive a
// restart on the same database file). Routes are registered on
// construction; start() opens the store and listens on 127.0.0.1.
class DevServer
{
public:
    explicit DevServer(const DevServerOptions &options = {});
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    bool start();
    QString errorString() const;
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT, empty before start()

    HttpAdapter &http();
    DevStore &store();
    BearerTokens &tokens();
    const DevServerOptions &options() const;
    QDateTime now() const; // UTC

private:
    DevServerOptions _options;
    QString _error;
    // Declared before _http: route handlers refer to them, so they must outlive it.
    DevStore _store;
    BearerTokens _tokens;
    HttpAdapter _http;
};
