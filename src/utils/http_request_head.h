#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Reading an HTTP request head before its body is read, shared by the app's
// loopback API and the back-end stand-in (header-only: the stand-in links
// no app library).
namespace HttpRequestHead {

// Digits only: no sign, no blanks inside, no more than fit.
inline std::optional<qint64> contentLength(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 18)
        return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return value.toLongLong();
}

// The body length the head announces. A refusal status goes to `refusal`
// (and 0 is returned): 411 for a transfer coding, 400 for an unreadable or
// disagreeing Content-Length, 413 for a body over maxBody.
inline qint64 bodyLength(const QByteArray &head, qint64 maxBody, int &refusal)
{
    std::optional<qint64> length;
    const QList<QByteArray> lines = head.split('\n');
    // The first line is the request line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding" && value.toLower() != "identity") {
            refusal = 411;
            return 0;
        }
        if (name != "content-length")
            continue;
        const std::optional<qint64> announced = contentLength(value);
        if (!announced || (length && *length != *announced)) {
            refusal = 400;
            return 0;
        }
        length = announced;
    }
    if (length && *length > maxBody) {
        refusal = 413;
        return 0;
    }
    return length.value_or(0);
}

} // namespace HttpRequestHead
