#pragma once

#include <QByteArray>
#include <QStringView>

// JSON text written straight into a byte buffer, for answers whose shape is
// known: building a QJsonObject only to serialise it again costs more than
// the answer itself. The bytes are the ones QJsonDocument's compact form
// writes for the same values.
namespace JsonText {

// The string as a JSON string literal, quotes included.
void appendString(QByteArray &out, QStringView text);
QByteArray string(QStringView text);

} // namespace JsonText
