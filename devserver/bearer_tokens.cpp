/*
 * Issues random access tokens and checks them against the store on each request. issue() writes a
 * row with the account and an expiry in milliseconds, and both accountOf() forms, accepts() and
 * the handler made by protect() end in the same lookup by token text. Nothing is cached here, so a
 * row's presence and its expiry against the injected clock alone decide.
 */
#include "bearer_tokens.h"

#include "dev_store.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include <stdexcept>

BearerTokens::BearerTokens(DevStore &store, std::function<QDateTime()> now, int lifetimeSec)
    : _store(store)
    , _now(std::move(now))
    , _lifetimeSec(lifetimeSec)
{
}

QString BearerTokens::randomText(int bytes)
{
    // Left unfilled because the next line overwrites every byte. 32 bytes become 43 characters:
    // 256 bits at 6 per character, unpadded.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString BearerTokens::issue(const QString &account, const QString &scope, const QString &grant)
{
    const QString token = randomText(32);
    // The table carries its first user's name: the stand-in's Google issues
    // every access token.
    QSqlQuery q(_store.database());
    q.prepare(QStringLiteral("INSERT INTO google_access_tokens (token, email, scope, grant_type, expires_at)"
                             " VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(token);
    // A null text would bind as SQL NULL; the columns want text.
    q.addBindValue(account.isNull() ? QStringLiteral("") : account);
    q.addBindValue(scope.isNull() ? QStringLiteral("") : scope);
    q.addBindValue(grant);
    // Widened before multiplying: in plain int, a lifetime above 2,147,483 seconds would overflow
    // once turned into milliseconds.
    q.addBindValue(_now().toMSecsSinceEpoch() + qint64(_lifetimeSec) * 1000);
    if (!q.exec())
        throw std::runtime_error("cannot store the access token");
    return token;
}

std::optional<QString> BearerTokens::accountOf(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q(_store.database());
    q.prepare(QStringLiteral("SELECT email, expires_at FROM google_access_tokens WHERE token = ?"));
    q.addBindValue(token);
    // A failed query counts as an unknown token, so the caller answers 401.
    if (!q.exec() || !q.next())
        return std::nullopt;
    // The expiry instant itself is already too late.
    if (q.value(1).toLongLong() <= _now().toMSecsSinceEpoch())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<QString> BearerTokens::accountOf(const HttpRequest &request) const
{
    return accountOf(tokenOf(request));
}

bool BearerTokens::accepts(const HttpRequest &request) const
{
    // Tests for presence, not content: a token of no account yields an empty string and still
    // passes.
    return accountOf(request).has_value();
}

QString BearerTokens::tokenOf(const HttpRequest &request)
{
    const QByteArray value = request.header(QByteArrayLiteral("Authorization")).trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space <= 0)
        return {};
    // The scheme name is case-insensitive; the token is not.
    if (value.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromLatin1(value.mid(space + 1).trimmed());
}

HttpResponse BearerTokens::unauthorized()
{
    HttpResponse denied = HttpResponse::error(401, QStringLiteral("invalid, expired or missing bearer token"));
    denied.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")});
    return denied;
}

HttpHandler BearerTokens::protect(HttpHandler handler) const
{
    // The returned handler keeps this pointer, so the BearerTokens must outlive every route it
    // guards.
    return [this, handler = std::move(handler)](const HttpRequest &request) {
        if (accepts(request))
            return handler(request);
        return unauthorized();
    };
}
