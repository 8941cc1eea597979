#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A link in the left sidebar, bound to one workspace or (absent) to all.
struct Bookmark
{
    Bookmark(QString id, QString label, QString url, std::optional<QDateTime> createdAt = std::nullopt,
             std::optional<QString> workspaceId = std::nullopt);

    QString id;  // "bm_" and microseconds since the epoch; fixed ids for the defaults
    QString label;
    QString url;
    QDateTime createdAt;
    std::optional<QString> workspaceId;

    // Absent on a missing or non-text id and on a non-text value in any other field.
    static std::optional<Bookmark> fromJson(const QJsonObject &json);
    // workspaceId only when present.
    QJsonObject toJson() const;
    // The same as compact JSON text, keys in the order id, label, url,
    // createdAt, workspaceId.
    QByteArray toOrderedJson() const;

    // Gmail, Notion, Google Calendar and YouTube, made now, bound to no workspace.
    static QList<Bookmark> defaults();
};
