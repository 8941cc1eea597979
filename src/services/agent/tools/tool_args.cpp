/*
 * Reads typed values out of a tool call's JSON arguments. A missing key and an explicit null are
 * treated alike, giving the fallback or, for required values, an error. A present value of the
 * wrong type raises ToolArgumentError in every reader and is never converted or replaced by the
 * fallback.
 */
#include "services/agent/tools/tool_args.h"

#include <QJsonValue>
#include <QVariant>

namespace {

bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

[[noreturn]] void wrongType(const QString &name, const char *type)
{
    // Both values go into one arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    throw ToolArgumentError(QStringLiteral("argument \"%1\" must be %2").arg(name, QLatin1String(type)).toStdString());
}

[[noreturn]] void missing(const QString &name)
{
    throw ToolArgumentError(QStringLiteral("required argument \"%1\" is missing").arg(name).toStdString());
}

// The JSON reader stores a whole number as an integer and anything with a
// fraction as a double, which is of the wrong type here. ("3.0" reads as
// the integer 3: the reader keeps no trace of the point.)
std::optional<qint64> integerOf(const QJsonValue &v)
{
    // True for any JSON number, whole or not, so the variant's type decides: 60 is accepted, 2.5
    // is not, and the text "60" already stops here.
    if (!v.isDouble())
        return std::nullopt;
    const QVariant variant = v.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return std::nullopt;
}

} // namespace

namespace ToolArgs {

std::optional<QString> maybeString(const QJsonObject &args, const QString &name)
{
    const QJsonValue v = args.value(name);
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(name, "a string");
    return v.toString();
}

QString requiredString(const QJsonObject &args, const QString &name)
{
    // An empty string is present and passes.
    const std::optional<QString> value = maybeString(args, name);
    if (!value)
        missing(name);
    return *value;
}

QString optionalString(const QJsonObject &args, const QString &name, const QString &fallback)
{
    return maybeString(args, name).value_or(fallback);
}

bool optionalBool(const QJsonObject &args, const QString &name, bool fallback)
{
    const QJsonValue v = args.value(name);
    if (absent(v))
        return fallback;
    if (!v.isBool())
        wrongType(name, "a boolean");
    return v.toBool();
}

qint64 optionalInt(const QJsonObject &args, const QString &name, qint64 fallback)
{
    const QJsonValue v = args.value(name);
    if (absent(v))
        return fallback;
    const std::optional<qint64> n = integerOf(v);
    if (!n)
        wrongType(name, "an integer");
    // No range is checked here; callers bound the number themselves.
    return *n;
}

qint64 requiredInt(const QJsonObject &args, const QString &name)
{
    // Tested first, so the fallback 0 below is never what the caller gets.
    if (absent(args.value(name)))
        missing(name);
    return optionalInt(args, name, 0);
}

} // namespace ToolArgs
