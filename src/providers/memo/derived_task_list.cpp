#include "providers/memo/derived_task_list.h"

#include "services/memo/ai_parser_service.h"

#include <algorithm>
#include <numeric>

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
    // The order is found on positions and the tasks moved once into it: a
    // stable sort of the tasks themselves moved each of them many times and
    // copied them into its buffer.
    QList<int> order(tasks.size());
    std::iota(order.begin(), order.end(), 0);
    const QList<TaskItem> &read = tasks;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return AiParserService::compareTasks(read[a], read[b]) < 0; });
    if (std::is_sorted(order.cbegin(), order.cend()))
        return;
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
