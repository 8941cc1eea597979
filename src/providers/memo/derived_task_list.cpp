#include "providers/memo/derived_task_list.h"


#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

void DerivedTaskList::replace(QList<TaskItem> tasks)
{
    _items = std::move(tasks);
    ++_version;
}

void DerivedTaskList::replaceAt(qsizetype index, TaskItem task)
{
    _items[index] = std::move(task);
    ++_version;
}

qsizetype DerivedTaskList::indexOf(const QString &id) const
{
    const auto it = std::find_if(_items.cbegin(), _items.cend(), [&](const TaskItem &t) { return t.id == id; });
    return it == _items.cend() ? -1 : it - _items.cbegin();
}

void DerivedTaskList::removeId(const QString &id)
{
    QList<TaskItem> rest = _items;
    rest.removeIf([&](const TaskItem &t) { return t.id == id; });
    replace(std::move(rest));
}

bool DerivedTaskList::refreshDDays(const QDate &today)
{
    // Read through first: the list is shared with the board, and writing to
    // it copies every task, which on most days nothing calls for.
    bool changed = false;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const TaskItem &task = _items.at(i);
        if (!task.deadline)
            continue;
        const qint64 d = daysUntil(*task.deadline, today);
        if (task.dDay != std::optional<qint64>(d)) {
            TaskItem::Changes c;
            c.dDay = d;
            _items[i] = task.copyWith(c);
            changed = true;
        }
    }
    if (changed)
        ++_version;
    return changed;
}

void DerivedTaskList::sort(QList<TaskItem> &tasks)
{
    // compareTasks' order, read from the three numbers it looks at, copied
    // once into a small array: a task is hundreds of bytes, and sorting
    // 20,000 of them by reading the tasks themselves took a millisecond of
    // the turn that lands an analysis. Same priority, a dated task before
    // an undated one, the dated by their day, the undated by their line.
    struct Key
    {
        int priority;
        int undated;
        qint64 rank;
        bool operator<(const Key &o) const
        {
            return std::tie(priority, undated, rank) < std::tie(o.priority, o.undated, o.rank);
        }
    };
    std::vector<Key> keys;
    keys.reserve(size_t(tasks.size()));
    for (const TaskItem &t : std::as_const(tasks))
        keys.push_back({int(t.priority), t.dDay ? 0 : 1, t.dDay ? *t.dDay : qint64(t.lineIndex)});
    // The local parser's list comes in this order already: one pass tells.
    if (std::is_sorted(keys.cbegin(), keys.cend()))
        return;
    // The order is found on positions and the tasks moved once into it: a
    // stable sort of the tasks themselves moved each of them many times and
    // copied them into its buffer.
    QList<int> order(tasks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    const QList<TaskItem> &read = tasks;
    QList<TaskItem> sorted;
    sorted.reserve(tasks.size());
    if (tasks.isDetached()) {
        for (const int i : std::as_const(order))
            sorted.append(std::move(tasks[i]));
    } else {
        for (const int i : std::as_const(order))
            sorted.append(read[i]);
    }
    tasks = std::move(sorted);
}

qint64 DerivedTaskList::daysUntil(const QDateTime &deadline, const QDate &today)
{
    return today.daysTo(deadline.date());
}
