#pragma once

#include "http_adapter.h"

#include <QSet>
#include <QString>

// Access tokens the stand-in has handed out. Routes that a real peer guards
// with "Authorization: Bearer <token>" wrap their handler with protect().
class BearerTokens
{
public:
    // A new random token, accepted from now on.
    QString issue();
    bool accepts(const HttpRequest &request) const;
    // The token of an "Authorization: Bearer <token>" header (the scheme in
    // any case); empty when there is none.
    static QString tokenOf(const HttpRequest &request);
    // `bytes` random bytes as unpadded base64url text.
    static QString randomText(int bytes);
    // The handler runs only for an issued token; anything else gets 401 JSON.
    HttpHandler protect(HttpHandler handler) const;

private:
    QSet<QString> _issued;
};
