#pragma once

#include "models/task_item.h"

#include <QDate>
#include <QList>
#include <QString>

// The task list derived from the current page, shared by the memo's parts:
// the analysis replaces it, completion and the user's edits change it, the
// views read it. The version rises with every change, so a view derived
// from the list knows when it is stale.
class DerivedTaskList
{
public:
    const QList<TaskItem> &items() const { return _items; }
    quint64 version() const { return _version; }

    void replace(QList<TaskItem> tasks);
    // Replaces the task at a position (one of items()).
    void replaceAt(qsizetype index, TaskItem task);
    // Position of the task with this id, or -1.
    qsizetype indexOf(const QString &id) const;
    void removeId(const QString &id);
    // D-days follow the date; true when any changed.
    bool refreshDDays(const QDate &today);

    // The board's order.
    static void sort(QList<TaskItem> &tasks);
    // Calendar days from today to the date of a moment, as the parser counts
    // them: a day of 23 or 25 hours at a daylight-saving change is still one day.
    static qint64 daysUntil(const QDateTime &deadline, const QDate &today);

private:
    QList<TaskItem> _items;
    quint64 _version = 0;
};
