#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct CalendarEventEntries;

// An entry of the local calendar store, made from a task dropped on a day.
struct CalendarEvent
{
    QString id;  // "evt_" and milliseconds since the epoch
    QString taskDisplayText;
    QString taskRawText;
    TaskPriority priority = TaskPriority::unclear;
    TaskCategory category = TaskCategory::general;
    QDateTime date;
    QDateTime createdAt;

    // Absent on a priority or category that is no index of its enumeration.
    // A missing or unreadable date or creation time becomes the current time.
    static std::optional<CalendarEvent> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // The JSON text of the list, in list order.
    static QString encodeList(const QList<CalendarEvent> &events);
    // The list is read whole: bad JSON, a non-array, a non-object element or
    // a rejected element makes the whole decode absent, and the store then
    // starts empty rather than keeping a partial list.
    static std::optional<QList<CalendarEvent>> decodeList(const QString &text);

    // The store's reader: entry by entry, so that one unreadable entry costs
    // only itself.
    static CalendarEventEntries decodeEntries(const QString &text);
};

struct CalendarEventEntries
{
    QList<CalendarEvent> events;
    QStringList skipped;  // which elements were left out, and why
    bool readable = false; // false: the text is no JSON list at all
};
