/*
 * Turns a tool's parameter table into one JSON schema object, adding a property per row and
 * gathering the required names in table order.
 */
#include "services/agent/tools/tool_schema.h"

#include <QJsonArray>

namespace ToolSchema {

QJsonObject build(const QList<ToolParam> &params, const QString &objectType)
{
    QJsonObject properties;
    QJsonArray required;
    for (const ToolParam &p : params) {
        QJsonObject property;
        property.insert(QStringLiteral("type"), p.type);
        // The comparison ignores case, so "ARRAY" also gets an "items" entry, while the type
        // itself is written as the table spells it.
        if (p.type.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0) {
            QJsonObject items = p.items;
            if (items.isEmpty())
                items.insert(QStringLiteral("type"), QStringLiteral("string"));
            property.insert(QStringLiteral("items"), items);
        }
        if (!p.enumValues.isEmpty())
            property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(p.enumValues));
        property.insert(QStringLiteral("description"), p.description);
        // The insert stores a copy, so the property must be complete by here.
        properties.insert(p.name, property);
        if (p.required)
            required.append(p.name);
    }
    QJsonObject schema;
    schema.insert(QStringLiteral("type"), objectType);
    schema.insert(QStringLiteral("properties"), properties);
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), required);
    return schema;
}

} // namespace ToolSchema
