#pragma once

// What the loopback API benches serve: tasks of a typical length and pages
// of a given size, the same in every program that measures the API.

#include "models/memo_page.h"
#include "models/task_item.h"

#include <QList>
#include <QString>

inline QList<TaskItem> sampleTasks(int count)
{
    QList<TaskItem> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QStringLiteral("task-%1").arg(i);
        t.rawText = QStringLiteral("Task number %1 about the quarterly report").arg(i);
        t.displayText = t.rawText;
        t.priority = TaskPriority(i % kTaskPriorityCount);
        tasks.append(t);
    }
    return tasks;
}

inline QList<MemoPage> samplePages(int count, int characters)
{
    QList<MemoPage> pages;
    pages.reserve(count);
    for (int i = 0; i < count; ++i) {
        MemoPage p;
        p.id = QString::number(i);
        p.title = QStringLiteral("Page %1").arg(i);
        p.text = QString(characters, QLatin1Char('a'));
        pages.append(p);
    }
    return pages;
}
