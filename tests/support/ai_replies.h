#pragma once

// Gemini responses as the AI tests script them, and the proxy requests the
// stand-in recorded, read back.

#include "ai_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The object a JSON text holds; empty when it holds none.
inline QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A response whose first candidate answers `text`, with its grounding
// metadata when one is given.
inline QJsonObject modelReply(const QString &text, const QJsonObject &grounding = {})
{
    QJsonObject part;
    part.insert(QStringLiteral("text"), text);
    QJsonObject content;
    content.insert(QStringLiteral("parts"), QJsonArray{part});
    QJsonObject candidate;
    candidate.insert(QStringLiteral("content"), content);
    if (!grounding.isEmpty())
        candidate.insert(QStringLiteral("groundingMetadata"), grounding);
    QJsonObject reply;
    reply.insert(QStringLiteral("candidates"), QJsonArray{candidate});
    return reply;
}

// The Gemini request body a proxy request carried.
inline QJsonObject payloadOf(const RecordedAiRequest &request)
{
    return request.body.value(QStringLiteral("payload")).toObject();
}

// The prompt of a proxy request: the text of its last part (attached files
// stand before it).
inline QString promptOf(const RecordedAiRequest &request)
{
    const QJsonArray parts =
        payloadOf(request).value(QStringLiteral("contents")).toArray().at(0).toObject().value(QStringLiteral("parts")).toArray();
    return parts.last().toObject().value(QStringLiteral("text")).toString();
}

// A function call part {"functionCall": {"name": name, "args": args}}.
inline QJsonObject functionCallPart(const QString &name, const QJsonObject &args = {})
{
    QJsonObject call;
    call.insert(QStringLiteral("name"), name);
    call.insert(QStringLiteral("args"), args);
    QJsonObject part;
    part.insert(QStringLiteral("functionCall"), call);
    return part;
}

// A response whose first candidate holds exactly these parts.
inline QJsonObject partsReply(const QJsonArray &parts)
{
    QJsonObject content;
    content.insert(QStringLiteral("role"), QStringLiteral("model"));
    content.insert(QStringLiteral("parts"), parts);
    QJsonObject candidate;
    candidate.insert(QStringLiteral("content"), content);
    QJsonObject reply;
    reply.insert(QStringLiteral("candidates"), QJsonArray{candidate});
    return reply;
}

// A response that calls one tool.
inline QJsonObject functionCallReply(const QString &name, const QJsonObject &args = {})
{
    return partsReply(QJsonArray{functionCallPart(name, args)});
}
