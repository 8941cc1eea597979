#pragma once

#include "http_adapter.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class DevStore;

// Access tokens the stand-in has handed out. They live in the server's store
// with their expiry, so a token outlives a restart of the stand-in exactly as
// long as it would outlive one of the real peers. There is one set for every
// route family: the Google token endpoint issues them, and the back-end
// routes (sync, AI, cycles) accept the same tokens, as the real back-end
// accepts the signed-in account's Google access token. Routes that a real
// peer guards with "Authorization: Bearer <token>" wrap their handler with
// protect() or ask accountOf().
class BearerTokens
{
public:
    // `now` is the server's clock (UTC); tokens expire by it.
    BearerTokens(DevStore &store, std::function<QDateTime()> now, int lifetimeSec);

    // A new random token for `account`, accepted until the lifetime has
    // passed. An empty account gives a token of no account, which the routes
    // that need none accept (and those that need one refuse). Throws
    // std::runtime_error when the store cannot keep it.
    QString issue(const QString &account = {}, const QString &scope = {},
                  const QString &grant = QStringLiteral("direct"));
    // The account an unexpired token of this server was issued for (empty
    // for a token of no account); nothing for any other token.
    std::optional<QString> accountOf(const QString &token) const;
    std::optional<QString> accountOf(const HttpRequest &request) const;
    bool accepts(const HttpRequest &request) const;
    int lifetimeSec() const { return _lifetimeSec; }

    // The token of an "Authorization: Bearer <token>" header (the scheme in
    // any case); empty when there is none.
    static QString tokenOf(const HttpRequest &request);
    // `bytes` random bytes as unpadded base64url text.
    static QString randomText(int bytes);
    // The handler runs only for an unexpired issued token; anything else gets 401 JSON.
    HttpHandler protect(HttpHandler handler) const;
    static HttpResponse unauthorized();

private:
    DevStore &_store;
    std::function<QDateTime()> _now;
    int _lifetimeSec;
};
