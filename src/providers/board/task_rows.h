#pragma once

#include "models/task_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

// Some of the tasks of one list, in list order, without copying them: the
// list itself (implicitly shared with whoever else holds it) and the
// positions of the chosen tasks in it. A task is a dozen strings and dates;
// a big page's board copied tens of thousands of them into its sections on
// every regroup.
class TaskRows
{
public:
    TaskRows() = default;
    // Every task of the list.
    explicit TaskRows(const QList<TaskItem> &all);
    TaskRows(const QList<TaskItem> &all, QList<int> rows);

    qsizetype size() const { return _rows.size(); }
    bool isEmpty() const { return _rows.isEmpty(); }
    const TaskItem &at(qsizetype i) const { return _all[_rows[i]]; }
    const TaskItem &operator[](qsizetype i) const { return at(i); }
    // The chosen tasks as a list of their own (a copy of each).
    QList<TaskItem> toList() const;

    void append(int row) { _rows.append(row); }
    // The same rows of the same list: a copy of these rows, not an equal list.
    bool isSameAs(const TaskRows &other) const
    {
        return _all.isSharedWith(other._all) && _rows.isSharedWith(other._rows) && _rows.size() == other._rows.size();
    }
    // Lets go of the rows and hands over the list they were taken from.
    QList<TaskItem> takeAll()
    {
        _rows = {};
        return std::exchange(_all, {});
    }

private:
    QList<TaskItem> _all;
    QList<int> _rows;
};

// One section of the board: a label and its tasks.
struct TaskRowGroup
{
    QString label;
    TaskRows tasks;
};

// The tasks grouped by a small integer value (a priority, a category), in
// the order their labels first occur; values with the same label share a
// group, a value out of range takes the label labelOf gives it. Each label
// is looked up once per value, not once per task: a label is a translation
// lookup.
QList<TaskRowGroup> groupTaskRows(const QList<TaskItem> &tasks, int values,
                                  const std::function<int(const TaskItem &)> &valueOf,
                                  const std::function<QString(int)> &labelOf);
