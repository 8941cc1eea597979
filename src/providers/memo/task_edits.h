#pragma once

#include "models/task_item.h"
#include "models/task_user_edit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class DerivedTaskList;
class MemoPages;

// What an edit of a task sets; absent fields stay as they are.
struct TaskEdit
{
    std::optional<QDateTime> deadline{};
    std::optional<QString> text{};
    std::optional<QString> details{};
    std::optional<TaskPriority> priority{};
    std::optional<TaskCategory> category{};
    std::optional<QString> url{};
    std::optional<QString> urlInfo{};
};

// The user's edits of the current page's tasks, kept with the page by the
// normalised text of each task's line and laid over what every analysis
// derives from that line, for as long as the line stands.
class TaskEdits
{
public:
    TaskEdits(MemoPages &pages, DerivedTaskList &tasks);

    const TaskUserEdits &current() const;
    // Fits the current page's edits to its lines as they are now: an edit
    // whose line was changed follows it when the new line is recognisably
    // the same task (one text holds the other, or at least half of the
    // words are shared), and goes with its line when the line is removed.
    // True when anything changed.
    bool reconcile();
    // The same fitting of these edits to this text, on any thread: the
    // edits as they fit, or nothing when they fit as they are.
    static std::optional<TaskUserEdits> reconciled(const TaskUserEdits &edits, const QString &text);
    // Makes fitted edits (of the current page's edits and text) the page's.
    void adopt(TaskUserEdits fitted);
    // The tasks with the current page's edits laid over them.
    QList<TaskItem> apply(QList<TaskItem> tasks) const;
    static QList<TaskItem> apply(QList<TaskItem> tasks, const TaskUserEdits &edits, const QString &pageText);
    // Which tasks an edit is laid over (a task's position, the edit's key),
    // found on any thread; and those edits laid over the tasks.
    using Match = std::pair<qsizetype, QString>;
    static QList<Match> matches(const QList<TaskItem> &tasks, const TaskUserEdits &edits, const QString &pageText);
    static QList<TaskItem> applyMatches(QList<TaskItem> tasks, const TaskUserEdits &edits, const QList<Match> &matched);
    // Whether a changed line still stands for the same task as before.
    static bool sameTaskLine(const QString &oldNormalized, const QString &newNormalized);

    // Applies an edit to the task with this id (a new text rewrites its
    // line) and keeps what differs from the task as it stood. The task
    // before the edit, or nothing when no task has this id. A new title
    // replaces the title's words on the line only: its date words and
    // bullet stay.
    std::optional<TaskItem> update(const QString &id, const TaskEdit &edit);
    // Keeps what a tool or an image capture chose for the task of a line.
    void keepChoices(const QString &line, const TaskEdit &choices);

private:
    void record(const TaskItem &before, const QString &oldLine, const QString &newLine, const TaskEdit &edit,
                bool readingLost = false);
    void store(const QString &oldLine, const QString &newLine, const TaskUserEdit &change);

    MemoPages &_pages;
    DerivedTaskList &_tasks;
};
