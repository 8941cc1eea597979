#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One canned answer of an AI route.
struct ScriptedReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// The stand-in has no model: its AI routes answer from queues of canned
// replies, one queue per operation tag (for the Gemini proxy, the request's
// "endpoint" field). A script file is a JSON object
//   { "<tag>": [reply, reply, ...], ... }
// where a reply is either the JSON body to send with status 200, or
//   {"status": 500, "body": <JSON value, or a text sent as it is>}
// Replies are used up in order; an empty queue means "no reply".
class ReplyScript
{
public:
    // Throws std::runtime_error naming what is wrong with the file.
    static ReplyScript fromFile(const QString &path);
    static ReplyScript fromJson(const QJsonObject &script);

    // Appends one reply in either form above; throws std::runtime_error on a malformed one.
    void push(const QString &tag, const QJsonValue &reply);
    // Appends a reply with this status and a raw body.
    void pushRaw(const QString &tag, int status, const QByteArray &body, const QByteArray &contentType = "application/json");

    std::optional<ScriptedReply> take(const QString &tag);
    qsizetype remaining(const QString &tag) const;
    void clear();

private:
    QHash<QString, QList<ScriptedReply>> _queues;
};
