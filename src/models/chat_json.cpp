/*
 * Reads typed fields out of one JSON object without ever failing. The value readers share one
 * path: a missing or null value gives the fallback silently, a value of the wrong kind gives it
 * and adds a note, and anything else is converted. The reader keeps a reference to the object and
 * a bare pointer to the problem list, so both must outlive it.
 */
#include "models/chat_json.h"

#include <QJsonValue>

#include <cmath>

namespace ChatJson {

namespace {
// The range of instants a JavaScript date can hold: about 273,790 years either side of the epoch.
constexpr double kMaxEpochMs = 8.64e15;
}

// Without a problem list the notes are dropped and reading goes on as usual.
void Reader::note(const QString &problem)
{
    if (_problems)
        _problems->append(problem);
}

void Reader::wrongKind(const char *key)
{
    // For example: message: "isUser" has the wrong type.
    note(_what + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" has the wrong type"));
}

QString Reader::text(const char *key, const QString &fallback)
{
    const QJsonValue v = _json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString()) {
        wrongKind(key);
        return fallback;
    }
    return v.toString();
}

std::optional<QString> Reader::optionalText(const char *key)
{
    const QJsonValue v = _json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        wrongKind(key);
        return std::nullopt;
    }
    return v.toString();
}

bool Reader::boolean(const char *key, bool fallback)
{
    const QJsonValue v = _json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool()) {
        wrongKind(key);
        return fallback;
    }
    return v.toBool();
}

qint64 Reader::truncatedNumber(const char *key, qint64 fallback)
{
    const QJsonValue v = _json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    const double d = v.toDouble(std::nan(""));
    // Converting a double beyond qint64's range is undefined, so the size is checked first; 9.0e18
    // lies just under the type's limit of about 9.22e18. What passes is cut towards zero: -2.9
    // becomes -2.
    if (!v.isDouble() || !std::isfinite(d) || std::fabs(d) > 9.0e18) {
        wrongKind(key);
        return fallback;
    }
    return qint64(std::trunc(d));
}

QDateTime Reader::timestamp(const char *key, const QDateTime &fallback)
{
    const QJsonValue v = _json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    const double d = v.toDouble(std::nan(""));
    // The limit itself is still accepted and fits qint64 easily, so the cast below cannot
    // overflow.
    if (!v.isDouble() || !std::isfinite(d) || std::fabs(d) > kMaxEpochMs) {
        wrongKind(key);
        return fallback;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(d)));
}

// Adds no note, which lets the caller word its own and decide what the value costs.
bool Reader::hasNonText(const char *key) const
{
    const QJsonValue v = _json.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull() && !v.isString();
}

} // namespace ChatJson
