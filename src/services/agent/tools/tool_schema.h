#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One parameter of a tool, as the tool's table states it.
struct ToolParam
{
    QString name;
    QString type; // "string", "integer", "boolean", "array", "object", ...
    bool required = false;
    QString description;
    QStringList enumValues{};   // "enum" when not empty
    QJsonObject items{};        // "items" of an array; {"type": "string"} when empty
};

namespace ToolSchema {

// {"type": objectType, "properties": {...}, "required": [...]}, the
// "required" key only when some parameter is required.
QJsonObject build(const QList<ToolParam> &params, const QString &objectType = QStringLiteral("object"));

} // namespace ToolSchema
