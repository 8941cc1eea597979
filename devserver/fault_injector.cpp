/*
 * Hands out armed faults by request path, first armed first, until each one's count is used up.
 */
#include "fault_injector.h"

void FaultInjector::add(const QString &path, int count, const Fault &fault)
{
    if (count <= 0)
        return;
    _armed[path].append(Armed{count, fault});
}

std::optional<Fault> FaultInjector::take(const QString &path)
{
    const auto it = _armed.find(path);
    if (it == _armed.end())
        return std::nullopt;
    QList<Armed> &queue = it.value();
    // add() ignores counts below 1 and emptied queues are erased, so first() has an entry.
    const Fault fault = queue.first().fault;
    if (--queue.first().remaining == 0)
        queue.removeFirst();
    if (queue.isEmpty())
        _armed.erase(it);
    return fault;
}

void FaultInjector::clear()
{
    _armed.clear();
}
