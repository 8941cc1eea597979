/*
 * Builds a stored-data key from a hash of the e-mail exactly as passed: another letter case or a
 * stray blank yields another key.
 */
#include "utils/account_key.h"

namespace AccountKey {

quint32 hash(const QString &email)
{
    quint32 h = 2166136261u;
    const QByteArray bytes = email.toUtf8();
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended.
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return h;
}

QString hashHex(const QString &email)
{
    return QString::number(hash(email), 16);
}

QString forAccount(const QString &baseKey, const QString &email)
{
    if (email.isEmpty())
        return baseKey;
    return baseKey + QStringLiteral("_u") + hashHex(email);
}

} // namespace AccountKey
