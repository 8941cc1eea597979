/*
 * Registers a check for one tag that tests whether a payload has the shape of an image request.
 * checkImagePayload returns the first mismatch as text, or nothing when the payload fits.
 */
#include "share_image_routes.h"

#include "ai_routes.h"
#include "dev_server.h"

#include <QJsonArray>

namespace {

std::optional<QString> checkImagePayload(const QJsonObject &payload)
{
    // Missing or wrongly typed values turn into empty arrays, objects or strings, so they need no
    // tests of their own and fail the checks that follow.
    const QJsonArray contents = payload.value(QStringLiteral("contents")).toArray();
    if (contents.size() != 1)
        return QStringLiteral("contents must hold one entry");
    const QJsonArray parts = contents.first().toObject().value(QStringLiteral("parts")).toArray();
    if (parts.size() != 2 || !parts.at(0).toObject().value(QStringLiteral("text")).isString())
        return QStringLiteral("parts must be [{text}, {inline_data}]");
    const QJsonObject inlineData = parts.at(1).toObject().value(QStringLiteral("inline_data")).toObject();
    const QString mime = inlineData.value(QStringLiteral("mime_type")).toString();
    if (!mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("inline_data.mime_type must be an image type");
    const QByteArray data = inlineData.value(QStringLiteral("data")).toString().toLatin1();
    // Strict decoding stops at a character outside the standard alphabet, such as "-" or "_".
    // Empty data would decode without error, so it is tested separately.
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (data.isEmpty() || !decoded)
        return QStringLiteral("inline_data.data must be standard Base64");
    const QJsonObject config = payload.value(QStringLiteral("generationConfig")).toObject();
    if (config.value(QStringLiteral("responseMimeType")).toString() != QLatin1String("application/json")
        || !config.value(QStringLiteral("temperature")).isDouble())
        return QStringLiteral("generationConfig must ask for a JSON reply with a temperature");
    return std::nullopt;
}

} // namespace

void addShareImageRoutes(DevServer &server)
{
    aiStandIn(server).setPayloadCheck(QStringLiteral("share-receiver.image"), checkImagePayload);
}
