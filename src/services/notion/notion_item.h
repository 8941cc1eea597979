#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One Notion search hit: a page or a database.
struct NotionItem
{
    QString id;
    QString object = QStringLiteral("page");
    QString title;
    QString url;
    std::optional<QDateTime> lastEditedTime;

    // Tolerates missing and mistyped values: a hit without "id" keeps an
    // empty id, a blank title becomes "(Untitled)".
    static NotionItem fromJson(const QJsonObject &json);
    // The "plain_text" values of a rich-text list, joined without separator.
    static QString joinPlainText(const QJsonValue &richText);
};
