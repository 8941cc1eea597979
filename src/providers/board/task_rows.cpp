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
    // Positions first, in plain lists: the groups share the task list only
    // once every position is known.
    QStringList labels;
    QList<QList<int>> rows;
    // One more slot for a value out of range.
    QList<int> groupOf(values + 1, -1);
    for (int i = 0; i < tasks.size(); ++i) {
        int value = valueOf(tasks[i]);
        if (value < 0 || value >= values)
            value = values;
        int &at = groupOf[value];
        if (at < 0) {
            const QString label = labelOf(value);
            at = int(labels.indexOf(label));
            if (at < 0) {
                at = int(labels.size());
                labels.append(label);
                rows.append(QList<int>());
            }
        }
        rows[at].append(i);
    }
    QList<TaskRowGroup> groups;
    groups.reserve(labels.size());
    for (qsizetype g = 0; g < labels.size(); ++g)
        groups.append(TaskRowGroup{labels[g], TaskRows(tasks, std::move(rows[g]))});
    return groups;
}
