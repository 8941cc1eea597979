#pragma once

#include "models/shared_optional.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QDebug;

// Stored by index; the order is part of the stored form.
enum class TaskPriority { urgent, deadline, today, scheduled, someday, unclear };
enum class TaskCategory { classwork, startup, investment, personal, general };

inline constexpr int kTaskPriorityCount = 6;
inline constexpr int kTaskCategoryCount = 5;

// The value name ("urgent", "general"), as learning events and prompts use it.
QString taskPriorityName(TaskPriority priority);
QString taskCategoryName(TaskCategory category);
// The printed form: "TaskPriority.urgent", "TaskCategory.general".
QString printedName(TaskPriority priority);
QString printedName(TaskCategory category);
QDebug operator<<(QDebug debug, TaskPriority priority);
QDebug operator<<(QDebug debug, TaskCategory category);

// One checklist item of an enriched task.
struct SubTask
{
    QString id;
    QString title;
    bool isCompleted = false;

    // Absent when isCompleted holds anything but a bool.
    static std::optional<SubTask> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    SubTask copyWith(bool completed) const;
};

// One task derived from one memo line. A plain value: a change makes a new
// instance, and tasks are matched by the fields the caller cares about
// (usually the trimmed rawText), never by identity.
struct TaskItem
{
    QString id;
    QString rawText;
    QString displayText;
    SharedOptional<QString> details;
    TaskPriority priority = TaskPriority::unclear;
    TaskCategory category = TaskCategory::general;
    std::optional<QDateTime> deadline;
    std::optional<qint64> dDay;  // whole days to the deadline: >0 ahead, 0 today, <0 past
    bool needsClarification = false;
    SharedOptional<QString> clarificationHint;
    bool isCompleted = false;
    int lineIndex = 0;
    SharedOptional<QString> url;
    SharedOptional<QString> urlInfo;
    std::optional<QDateTime> alarmDateTime;
    SharedOptional<QList<SubTask>> subtasks;
    SharedOptional<QString> enrichedInfo;
    SharedOptional<QString> sourceUrl;
    std::optional<QDateTime> enrichedAt;
    bool isEnriching = false;  // in memory only, never stored
    SharedOptional<QString> imagePath;

    // What copyWith may set; a field left empty keeps the old value, so a
    // copy can set but never clear a field. Meant for designated
    // initialisers: task.copyWith({.displayText = title, .isEnriching = true}).
    struct Changes
    {
        std::optional<QString> rawText{};
        std::optional<QString> displayText{};
        std::optional<QString> details{};
        std::optional<TaskPriority> priority{};
        std::optional<TaskCategory> category{};
        std::optional<QDateTime> deadline{};
        std::optional<qint64> dDay{};
        std::optional<QString> url{};
        std::optional<QString> urlInfo{};
        std::optional<QList<SubTask>> subtasks{};
        std::optional<QString> enrichedInfo{};
        std::optional<QString> sourceUrl{};
        std::optional<QDateTime> enrichedAt{};
        std::optional<bool> isEnriching{};
    };

    // Absent when a value of the wrong kind sits in an enumeration, bool or
    // integer field, an enumeration index is out of range, or subtasks is not
    // a list. Bad subtask items are dropped without rejecting the task.
    static std::optional<TaskItem> fromJson(const QJsonObject &json);
    // Every stored key, absent values as null.
    QJsonObject toJson() const;
    // Appends toJson() as QJsonDocument writes it in compact form, without
    // building it: a push writes twenty thousand of them, and the object
    // made only to be written cost most of the time.
    void appendJson(QByteArray &out) const;
    // Whether toJson() of both would be alike, without building either: a
    // board compares each shown task with its new form at every refresh.
    bool sameStoredFields(const TaskItem &other) const;

    // Reads item by item; items that are not objects or are rejected are skipped.
    static QList<TaskItem> listFromJson(const QJsonArray &array);
    static QJsonArray listToJson(const QList<TaskItem> &tasks);

    TaskItem copyWith(const Changes &changes) const;

    // "D-DAY", "D-3", "D+2"; absent without a dDay.
    std::optional<QString> dDayText() const;
    // displayText without its leading bullets ("•", "·", "-", "*") and the blanks around them.
    QString cleanDisplayText() const;
    bool hasEnrichment() const;
    bool hasSubtasks() const;
    int subtasksDone() const;
    bool hasImage() const;
};
