/*
 * Groups tasks into labelled sections that hold row numbers into one shared list. TaskRowGrouper
 * walks the list in steps and remembers the group of each value; groupTaskRows does the same in a
 * single step. take comes last, after step has returned true.
 */
#include "providers/board/task_rows.h"

#include <algorithm>
#include <numeric>

TaskRows::TaskRows(const QList<TaskItem> &all)
    : _all(all)
    , _rows(all.size())
{
    std::iota(_rows.begin(), _rows.end(), 0);
}

TaskRows::TaskRows(const QList<TaskItem> &all, QList<int> rows)
    : _all(all)
    , _rows(std::move(rows))
{
}

QList<TaskItem> TaskRows::toList() const
{
    QList<TaskItem> out;
    out.reserve(_rows.size());
    for (const int row : _rows)
        out.append(_all[row]);
    return out;
}

QList<TaskRowGroup> groupTaskRows(const QList<TaskItem> &tasks, int values,
                                  const std::function<int(const TaskItem &)> &valueOf,
                                  const std::function<QString(int)> &labelOf)
{
    TaskRowGrouper grouper(tasks, values, valueOf, labelOf);
    grouper.step(tasks.size());
    return grouper.take();
}

TaskRowGrouper::TaskRowGrouper(const QList<TaskItem> &tasks, int values, std::function<int(const TaskItem &)> valueOf,
                               std::function<QString(int)> labelOf)
    : _tasks(tasks)
    , _values(values)
    , _valueOf(std::move(valueOf))
    , _labelOf(std::move(labelOf))
    , _groupOf(values + 1, -1)
{
}

bool TaskRowGrouper::step(qsizetype count)
{
    // A negative count groups nothing, and one past the end stops at the last task.
    const qsizetype end = std::min(_tasks.size(), _next + std::max<qsizetype>(count, 0));
    for (; _next < end; ++_next) {
        int value = _valueOf(_tasks.at(_next));
        // Values out of range share the extra last slot: with _values = 3, both -1 and 7 become 3.
        if (value < 0 || value >= _values)
            value = _values;
        int &at = _groupOf[value];
        if (at < 0) {
            const QString label = _labelOf(value);
            // Reached once per value; a label already known joins its existing group.
            at = int(_labels.indexOf(label));
            if (at < 0) {
                at = int(_labels.size());
                _labels.append(label);
                _rows.append(QList<int>());
            }
        }
        _rows[at].append(int(_next));
    }
    return isDone();
}

QList<TaskRowGroup> TaskRowGrouper::take()
{
    QList<TaskRowGroup> groups;
    groups.reserve(_labels.size());
    for (qsizetype g = 0; g < _labels.size(); ++g)
        groups.append(TaskRowGroup{_labels[g], TaskRows(_tasks, std::move(_rows[g]))});
    // With the labels gone, a second take returns no groups.
    _labels.clear();
    _rows.clear();
    return groups;
}
