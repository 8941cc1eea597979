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

// The same grouping in steps, so that a long list is grouped over several
// turns of the event loop: grouping 20,000 tasks held one for a millisecond.
class TaskRowGrouper
{
public:
    TaskRowGrouper(const QList<TaskItem> &tasks, int values, std::function<int(const TaskItem &)> valueOf,
                   std::function<QString(int)> labelOf);

    // Groups up to `count` more tasks; true once every task is grouped.
    bool step(qsizetype count);
    bool isDone() const { return _next >= _tasks.size(); }
    const QList<TaskItem> &tasks() const { return _tasks; }
    // The groups, once every task is grouped; the grouper is spent.
    QList<TaskRowGroup> take();

private:
    QList<TaskItem> _tasks;
    int _values;
    std::function<int(const TaskItem &)> _valueOf;
    std::function<QString(int)> _labelOf;
    qsizetype _next = 0;
    // Positions first, in plain lists: the groups share the task list only
    // once every position is known.
    QStringList _labels;
    QList<QList<int>> _rows;
    // Each value's group; one more slot for a value out of range.
    QList<int> _groupOf;
};
