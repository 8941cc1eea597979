#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

// Raw server replies shown in developer mode can carry the account's
// credentials. Before such a reply reaches the screen, every credential in
// it is masked: the values of access, refresh and id tokens, ephemeral keys
// and Authorization fields, and any "Bearer <token>" inside a text.
namespace TokenRedaction {

// The masked copy of a JSON value (objects and lists walked all the way down).
QJsonValue redact(const QJsonValue &value);
QJsonDocument redact(const QJsonDocument &document);
// "Bearer abc.def" -> "Bearer ••••" anywhere in the text, and the known
// secrets of the log filter masked as well.
QString redactText(const QString &text);
// Whether a JSON key names a credential ("access_token", "refreshToken",
// "Authorization", "client_secret", ...).
bool isSecretKey(const QString &key);

} // namespace TokenRedaction
