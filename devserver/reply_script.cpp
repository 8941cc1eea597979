/*
 * Turns JSON into queues of canned replies, one per tag, and hands them out from the front.
 * fromFile parses the file and passes its object to fromJson, which sends each list entry through
 * push; push settles status, content type and bytes, and pushRaw appends the result to _queues.
 * take removes what it returns, so each reply is used once. Malformed input ends in fail, which
 * throws.
 */
#include "reply_script.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar body: serialised inside a list, then unwrapped.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // 42 is serialised as "[42]", four bytes, and the middle two are kept; a string keeps its
    // quotes.
    return list.mid(1, list.size() - 2);
}

// {"status": N} with at most a "body" beside it is the wrapped form.
bool isWrapped(const QJsonObject &object)
{
    if (!object.contains(QStringLiteral("status")))
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One foreign key makes the object an ordinary body: {"status": 500, "note": "x"} is sent
        // whole with status 200.
        if (it.key() != QLatin1String("status") && it.key() != QLatin1String("body"))
            return false;
    }
    return true;
}

} // namespace

ReplyScript ReplyScript::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the reply script %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("reply script %1 is not JSON: %2").arg(path, error.errorString()));
    if (!doc.isObject())
        fail(QStringLiteral("reply script %1 must be a JSON object of tag -> list of replies").arg(path));
    try {
        return fromJson(doc.object());
    } catch (const std::exception &e) {
        // Thrown again with the path in front, since fromJson knows only the tag.
        fail(QStringLiteral("reply script %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

ReplyScript ReplyScript::fromJson(const QJsonObject &script)
{
    ReplyScript result;
    for (auto it = script.begin(); it != script.end(); ++it) {
        if (!it.value().isArray())
            fail(QStringLiteral("the replies of \"%1\" must be a list").arg(it.key()));
        // The first bad reply throws and the half-filled result is dropped. A tag with an empty
        // list gets no queue at all.
        for (const QJsonValue &reply : it.value().toArray())
            result.push(it.key(), reply);
    }
    return result;
}

void ReplyScript::push(const QString &tag, const QJsonValue &reply)
{
    if (reply.isObject() && isWrapped(reply.toObject())) {
        const QJsonObject wrapped = reply.toObject();
        const QJsonValue status = wrapped.value(QStringLiteral("status"));
        const double number = status.toDouble(-1);
        // A status given as the text "500" fails the type test, 200.5 fails the floor test, and 99
        // or 600 fails the range.
        if (!status.isDouble() || number != std::floor(number) || number < 100 || number > 599)
            fail(QStringLiteral("a reply of \"%1\" has a status that is not from 100 to 599").arg(tag));
        const QJsonValue body = wrapped.value(QStringLiteral("body"));
        // A wrapped string goes out as plain text without quotes, whereas a bare string reply
        // passes through jsonBytes and keeps them. An absent body gives no bytes, but an explicit
        // null is sent as "null".
        if (body.isString())
            pushRaw(tag, int(number), body.toString().toUtf8(), "text/plain; charset=utf-8");
        else if (body.isUndefined())
            pushRaw(tag, int(number), QByteArray());
        else
            pushRaw(tag, int(number), jsonBytes(body));
        return;
    }
    pushRaw(tag, 200, jsonBytes(reply));
}

void ReplyScript::pushRaw(const QString &tag, int status, const QByteArray &body, const QByteArray &contentType)
{
    _queues[tag].append(ScriptedReply{status, contentType, body});
}

std::optional<ScriptedReply> ReplyScript::take(const QString &tag)
{
    // find is used because operator[] would add an empty queue for an unknown tag.
    auto it = _queues.find(tag);
    if (it == _queues.end() || it->isEmpty())
        return std::nullopt;
    return it->takeFirst();
}

qsizetype ReplyScript::remaining(const QString &tag) const
{
    // An unknown tag yields an empty list, hence 0.
    return _queues.value(tag).size();
}

void ReplyScript::clear()
{
    _queues.clear();
}
