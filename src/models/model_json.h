#pragma once

#include <QDateTime>
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

// Field readers and writers shared by the JSON models. A reader answers
// either a value or "absent" (missing or null); the readers that can reject
// a record tell a value of the wrong kind apart from an absent one, so each
// model decides whether that rejects the record or falls back to a default.
namespace ModelJson {

// Outcome of reading a typed field: absent, a value, or the wrong kind.
template<typename T>
struct Field
{
    std::optional<T> value;
    bool wrongKind = false;
};

// The text form of any value: absent for missing or null, a text unchanged,
// numbers, bools, lists and objects as their JSON rendering.
std::optional<QString> safeStr(const QJsonValue &value);

// Only a JSON integer counts; a fraction or a number past 64 bits is the wrong kind.
Field<qint64> readInt(const QJsonValue &value);
Field<bool> readBool(const QJsonValue &value);
// Only a JSON string counts; a number or a list is the wrong kind, not its text.
Field<QString> readText(const QJsonValue &value);
// An integer that is not an index below count is the wrong kind too.
Field<int> readIndex(const QJsonValue &value, int count);

// Extended ISO-8601 with milliseconds, local time without zone designator
// ("2024-03-05T14:30:00.000"); a UTC value ends with "Z".
QString writeDateTime(const QDateTime &dateTime);

// Accepts a date alone (midnight local time), a date with a time (optional
// seconds and fraction) and an optional zone ("Z" or an offset, read as UTC).
// Out-of-range parts (month 13, 30 February, hour 25) do not parse. Years run
// from -999999 to +999999 as written; an offset that moves the UTC moment
// past either end does not parse, so whatever is read writes back readable.
std::optional<QDateTime> parseDateTime(const QString &text);

// The text form of the value parsed as a date-time; absent when it does not parse.
std::optional<QDateTime> readDateTime(const QJsonValue &value);

// The object as compact JSON text with its keys in the given order (a
// QJsonObject sorts them); keys the object lacks are left out.
QByteArray orderedJson(const QJsonObject &json, std::initializer_list<const char *> keys);

// Appends a string as a JSON value, quotes included: the bytes
// QJsonDocument writes for it in compact form.
void appendJsonString(QByteArray &out, QStringView text);

} // namespace ModelJson
