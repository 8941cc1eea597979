#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// What the user set on one task by hand (the detail dialog, the chat, voice,
// the loopback API). A task is derived again from its memo line by every
// analysis; this record is laid over the derived task for as long as the
// line stands, so an explicit choice outlives the analyses that follow it.
// Only the fields the user changed are present.
struct TaskUserEdit
{
    std::optional<QString> details;
    std::optional<TaskPriority> priority;
    std::optional<TaskCategory> category;
    std::optional<QDateTime> deadline;
    std::optional<QString> url;
    std::optional<QString> urlInfo;
    // The reminder a line's own date words gave it, kept where a new title
    // took those words away.
    std::optional<QDateTime> alarmDateTime;

    bool isEmpty() const
    {
        return !details && !priority && !category && !deadline && !url && !urlInfo && !alarmDateTime;
    }
    // The fields `later` holds replace ours.
    void takeFrom(const TaskUserEdit &later);
    // The task with these fields laid over it (the D-day follows a new deadline).
    TaskItem appliedTo(const TaskItem &task, const QDate &today) const;

    // Fields of the wrong kind are left out; absent when nothing usable is left.
    static std::optional<TaskUserEdit> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const TaskUserEdit &other) const = default;
};

// The edits of one page, by the normalised text of the task's line.
using TaskUserEdits = QMap<QString, TaskUserEdit>;

namespace TaskUserEditJson {
TaskUserEdits read(const QJsonValue &value);
QJsonObject write(const TaskUserEdits &edits);
} // namespace TaskUserEditJson
