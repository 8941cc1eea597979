#pragma once

#include "models/task_item.h"

#include <QList>
#include <QString>

// A pulled task list is the pushing device's current page's. It replaces
// the board's only when every task is a line of the page shown here (lines
// and task texts compared trimmed), else another device editing another
// page would empty or swap this board.
namespace PulledTasks {

// Whether every task is a line of pageText. No line or task text is copied:
// at 20,000 lines the set of copied lines took 5 ms of the window's thread.
bool areLinesOf(const QString &pageText, const QList<TaskItem> &tasks);

// Whether both lists hold the same tasks in the same order, every stored
// field alike.
bool sameStored(const QList<TaskItem> &a, const QList<TaskItem> &b);

// The answer for one page text, found on a worker before the pull is
// applied; it stands only while the page still holds that very text.
struct Check
{
    QString pageText;
    bool ours = false;
    // The page's list as the check found it, and whether the pulled list
    // is that one again (as every start pulls what this device pushed).
    QList<TaskItem> held;
    bool sameAsHeld = false;
    // The very text: the same characters in the same place. The check
    // holds its own reference, so a page changed since has let go of it.
    bool holdsFor(const QString &current) const
    {
        return pageText.constData() == current.constData() && pageText.size() == current.size();
    }
};

} // namespace PulledTasks
