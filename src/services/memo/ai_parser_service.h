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
    // The same at a given moment: what a worker thread runs, with the clock
    // read on the thread that asked.
    QList<TaskItem> parseNotesAt(const QString &text, const QDateTime &now) const;

    // The one order of every task list: priority, then D-day (tasks with one
    // first, smaller first), then line index. Negative when a comes first.
    static int compareTasks(const TaskItem &a, const TaskItem &b);

    // The alarm time a memo text asks for, relative to now: "30분 후",
    // "1시간 30분 뒤", "in 2 hours", "오후 3시 30분", "3pm", "10:30 pm". A
    // clock time falls on the day the text names ("내일 오후 3시", "12/20
    // 15:00", "next friday at 3"), or on the coming one when it names none;
    // a text that names a day the rules cannot place has no clock time.
    static std::optional<QDateTime> extractAlarmTime(const QString &text, const QDateTime &now);
    // The reminder a text asks for as a duration from now ("1시간 뒤 알림",
    // "remind me in 2 hours"); none when it asks for none.
    static std::optional<QDateTime> relativeReminder(const QString &text, const QDateTime &now);

    // The mark of a line the Slack intake kept as it came because the AI
    // could not sort its message. Such a line is read with no date and no
    // alarm: a date in a chat message is no commitment until the user or the
    // AI analysis sorts it, so it rings nothing and goes to no calendar.
    static constexpr QStringView kUnsortedIntakeMark = u"Slack | ";
    static bool isUnsortedIntakeLine(QStringView trimmedLine) { return trimmedLine.startsWith(kUnsortedIntakeMark); }
};
