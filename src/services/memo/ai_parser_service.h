#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Turns memo text into tasks by fixed Korean and English rules, with no
// network call: the fallback when the AI analysis fails, the first task list
// at start-up, and the tasks of pages other than the current one. Stateless;
// its keyword tables and patterns are built once per process.
class AiParserService
{
public:
    // The tasks of a memo text in compareTasks order; tasks that compare
    // equal keep their line order. Never fails, whatever the text.
    QList<TaskItem> parseNotes(const QString &text) const;

    // The one order of every task list: priority, then D-day (tasks with one
    // first, smaller first), then line index. Negative when a comes first.
    static int compareTasks(const TaskItem &a, const TaskItem &b);

    // Which alarm rules apply: all of them, or all but the final clock-time
    // rule ("10:30 pm"), which the AI analysis leaves to the model.
    enum class AlarmRules { all, withoutClockTime };

    // The alarm time a memo text asks for, relative to now: "30분 후",
    // "1시간 30분 뒤", "2h later", "오늘 9시", "오후 3시", "오전 12시",
    // "10:30 pm". Hours already past today roll to tomorrow.
    static std::optional<QDateTime> extractAlarmTime(const QString &text, const QDateTime &now,
                                                     AlarmRules rules = AlarmRules::all);
};
