/*
 * Checks a pulled task list against what the device shows: whether the page's text holds its
 * tasks, and whether it repeats a list already held.
 */
#include "providers/sync/pulled_tasks.h"

#include <QSet>
#include <QStringView>

#include <algorithm>

namespace PulledTasks {

bool areLinesOf(const QString &pageText, const QList<TaskItem> &tasks)
{
    // The views point into pageText's characters, so the set is only usable while that text lives.
    QSet<QStringView> lines;
    const QStringView page(pageText);
    // For "a\nb" the starts are 0 and 2; then 4 exceeds size 3.
    for (qsizetype from = 0; from <= page.size();) {
        qsizetype end = page.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = page.size();
        const QStringView line = page.sliced(from, end - from).trimmed();
        if (!line.isEmpty())
            lines.insert(line);
        from = end + 1;
    }
    return std::all_of(tasks.cbegin(), tasks.cend(),
                       [&](const TaskItem &task) { return lines.contains(QStringView(task.rawText).trimmed()); });
}

bool sameStored(const QList<TaskItem> &a, const QList<TaskItem> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].sameStoredFields(b[i]))
            return false;
    }
    return true;
}

} // namespace PulledTasks
