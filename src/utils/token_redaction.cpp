#include "utils/token_redaction.h"

#include "utils/redaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace TokenRedaction {

bool isSecretKey(const QString &key)
{
    // Compared without case, "_" and "-", so that access_token, accessToken
    // and Access-Token are one name.
    QString k = key.toLower();
    k.remove(QLatin1Char('_'));
    k.remove(QLatin1Char('-'));
    static const QStringList names = {
        QStringLiteral("accesstoken"), QStringLiteral("refreshtoken"), QStringLiteral("idtoken"),
        QStringLiteral("token"),       QStringLiteral("ephemeralkey"), QStringLiteral("clientsecret"),
        QStringLiteral("authorization"), QStringLiteral("bearer"),     QStringLiteral("apikey"),
    };
    return names.contains(k);
}

QString redactText(const QString &text)
{
    // Token characters of OAuth bearer tokens (RFC 6750 b64token); six at
    // least, so that prose ("the bearer of news") stays as it is.
    static const QRegularExpression bearer(
        QStringLiteral("(\\b[Bb][Ee][Aa][Rr][Ee][Rr][ \\t]+)[A-Za-z0-9\\-._~+/]{6,}=*"));
    QString out = text;
    // Most texts hold no bearer at all: a plain search first spares the pattern.
    if (out.contains(QLatin1String("bearer"), Qt::CaseInsensitive))
        out.replace(bearer, QStringLiteral("\\1") + Redaction::mask());
    return Redaction::apply(out);
}

namespace {

// Inside a credential's own value (an ephemeral key arrives as
// {"client_secret": {"value": "..."}}) every scalar is masked.
QJsonValue redactIn(const QJsonValue &value, bool secret)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = redactIn(it.value(), secret || isSecretKey(it.key()));
        return object;
    }
    if (value.isArray()) {
        QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i] = redactIn(list[i], secret);
        return list;
    }
    if (secret && !value.isNull() && !value.isUndefined())
        return Redaction::mask();
    if (value.isString())
        return redactText(value.toString());
    return value;
}

} // namespace

QJsonValue redact(const QJsonValue &value)
{
    return redactIn(value, false);
}

QJsonDocument redact(const QJsonDocument &document)
{
    if (document.isObject())
        return QJsonDocument(redact(QJsonValue(document.object())).toObject());
    if (document.isArray())
        return QJsonDocument(redact(QJsonValue(document.array())).toArray());
    return document;
}

} // namespace TokenRedaction
