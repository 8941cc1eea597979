/*
 * Turns one JSON object from a Notion search into a NotionItem without ever failing. Small helpers
 * read a string or a time and fall back to empty when the type is wrong, so fromJson can fill the
 * fields one after another. Databases carry their title at the top level, while other objects keep
 * it among their properties.
 */
#include "services/notion/notion_item.h"

#include <QJsonArray>

namespace {

// Text that neither ISO format accepts gives none instead of an invalid QDateTime, so a reader of
// lastEditedTime needs to test only the optional.
std::optional<QDateTime> parseTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

// A value that is not an array reads as an empty list and gives an empty text. Runs "Pro" and
// "ject" give "Project".
QString NotionItem::joinPlainText(const QJsonValue &richText)
{
    QString out;
    const QJsonArray list = richText.toArray();
    for (const QJsonValue &part : list)
        out += textOf(part.toObject().value(QStringLiteral("plain_text")));
    return out;
}

NotionItem NotionItem::fromJson(const QJsonObject &json)
{
    NotionItem item;
    item.id = textOf(json.value(QStringLiteral("id")));
    if (json.value(QStringLiteral("object")).isString())
        item.object = json.value(QStringLiteral("object")).toString();
    item.url = textOf(json.value(QStringLiteral("url")));
    item.lastEditedTime = parseTime(json.value(QStringLiteral("last_edited_time")));

    QString title;
    if (item.object == QLatin1String("database")) {
        title = joinPlainText(json.value(QStringLiteral("title")));
    } else {
        // Qt's JSON objects keep their keys sorted, so properties are visited
        // by name; a page has one title property, and blank ones are passed
        // over whatever the order.
        const QJsonObject properties = json.value(QStringLiteral("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const QJsonObject property = it.value().toObject();
            if (property.value(QStringLiteral("type")).toString() != QLatin1String("title"))
                continue;
            const QString text = joinPlainText(property.value(QStringLiteral("title")));
            if (!text.trimmed().isEmpty()) {
                title = text;
                break;
            }
        }
    }
    // Trimming serves only the test: "  " becomes "(Untitled)", but " Plan " keeps its blanks.
    item.title = title.trimmed().isEmpty() ? QStringLiteral("(Untitled)") : title;
    return item;
}
