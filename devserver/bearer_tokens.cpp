#include "bearer_tokens.h"

#include <QRandomGenerator>

QString BearerTokens::issue()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString token = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    _issued.insert(token);
    return token;
}

bool BearerTokens::accepts(const HttpRequest &request) const
{
    const QByteArray value = request.header(QByteArrayLiteral("Authorization")).trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space <= 0)
        return false;
    // The scheme name is case-insensitive; the token is not.
    if (value.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray token = value.mid(space + 1).trimmed();
    return !token.isEmpty() && _issued.contains(QString::fromLatin1(token));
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
