#include "bearer_tokens.h"

#include <QRandomGenerator>

QString BearerTokens::randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString BearerTokens::issue()
{
    const QString token = randomText(32);
    _issued.insert(token);
    return token;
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

bool BearerTokens::accepts(const HttpRequest &request) const
{
    const QString token = tokenOf(request);
    return !token.isEmpty() && _issued.contains(token);
}

HttpHandler BearerTokens::protect(HttpHandler handler) const
{
    return [this, handler = std::move(handler)](const HttpRequest &request) {
        if (accepts(request))
            return handler(request);
        HttpResponse denied = HttpResponse::error(401, QStringLiteral("invalid or missing bearer token"));
        denied.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")});
        return denied;
    };
}
