#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// A required argument that is absent or null, or an argument of the wrong
// JSON type. It ends the agent's whole run instead of becoming a result.
class ToolArgumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reading a tool's arguments by their schema types. An optional argument that
// is absent or null gives its default; an integer must be a JSON integer (a
// number with a fraction is of the wrong type).
namespace ToolArgs {

QString requiredString(const QJsonObject &args, const QString &name);
QString optionalString(const QJsonObject &args, const QString &name, const QString &fallback);
// None when absent or null.
std::optional<QString> maybeString(const QJsonObject &args, const QString &name);
bool optionalBool(const QJsonObject &args, const QString &name, bool fallback);
qint64 optionalInt(const QJsonObject &args, const QString &name, qint64 fallback);
qint64 requiredInt(const QJsonObject &args, const QString &name);

} // namespace ToolArgs
