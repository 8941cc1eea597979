/*
 * Holds the bodies of the tool outcome's constructor, its two factories, which differ only in the
 * success flag, and the JSON form that reads the same stored values.
 */
#include "services/agent/tools/tool_result.h"

ToolResult::ToolResult(bool success, QString output, std::optional<QJsonObject> metadata)
    : _success(success)
    , _output(std::move(output))
    , _metadata(std::move(metadata))
{
}

ToolResult ToolResult::ok(QString output, std::optional<QJsonObject> metadata)
{
    return ToolResult(true, std::move(output), std::move(metadata));
}

ToolResult ToolResult::failure(QString output, std::optional<QJsonObject> metadata)
{
    return ToolResult(false, std::move(output), std::move(metadata));
}

QJsonObject ToolResult::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("success"), _success);
    json.insert(QStringLiteral("output"), _output);
    // Tests presence, not content: metadata that is an empty object is still written as {}.
    if (_metadata)
        json.insert(QStringLiteral("metadata"), *_metadata);
    return json;
}
