/*
 * Checks how a list of tasks is split into labelled groups, both by groupTaskRows in one call and
 * by TaskRowGrouper in bounded steps. One data table drives both paths, so they must give the same
 * labels and the same task order. The remaining tests cover what a TaskRows refers to: the
 * caller's own list elements for as long as that list is unchanged, and the old contents once the
 * caller modifies it.
 */
#include "providers/board/task_rows.h"

#include <QTest>

namespace {

TaskItem task(const QString &id, TaskPriority priority)
{
    TaskItem t;
    t.id = id;
    t.rawText = id;
    t.displayText = id;
    t.priority = priority;
    return t;
}

QStringList idsOf(const TaskRows &rows)
{
    QStringList ids;
    for (qsizetype i = 0; i < rows.size(); ++i)
        ids << rows[i].id;
    return ids;
}

// Labels by value; values 1 and 3 share one, as two values can after translation.
QString labelOf(int value)
{
    switch (value) {
    case 0:
        return QStringLiteral("A");
    case 1:
    case 3:
        return QStringLiteral("B");
    case 2:
        return QStringLiteral("C");
    default:
        return QStringLiteral("?");
    }
}

} // namespace

class TestTaskRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupsInFirstOccurrenceOrder_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<QStringList>>("ids");
        QTest::newRow("empty") << QList<int>{} << QStringList{} << QList<QStringList>{};
        QTest::newRow("one value") << QList<int>{2, 2} << QStringList{"C"} << QList<QStringList>{{"t0", "t1"}};
        // Task i has value values[i]: t0 is 2 and opens "C", t1 is 0 and opens "A", then t2 and t4
        // join "C" and t3 joins "A".
        QTest::newRow("order of first occurrence, list order inside")
            << QList<int>{2, 0, 2, 0, 2} << QStringList{"C", "A"} << QList<QStringList>{{"t0", "t2", "t4"}, {"t1", "t3"}};
        QTest::newRow("two values of one label share its group")
            << QList<int>{3, 0, 1, 3} << QStringList{"B", "A"} << QList<QStringList>{{"t0", "t2", "t3"}, {"t1"}};
        // The tests pass 4 as the value count, so 7 and -1 both fall outside 0 to 3 and meet in
        // the "?" group.
        QTest::newRow("a value out of range takes the fallback label")
            << QList<int>{7, 0, -1} << QStringList{"?", "A"} << QList<QStringList>{{"t0", "t2"}, {"t1"}};
    }

    void groupsInFirstOccurrenceOrder()
    {
        QFETCH(QList<int>, values);
        QFETCH(QStringList, labels);
        QFETCH(QList<QStringList>, ids);
        QList<TaskItem> tasks;
        // The id carries the index, so the value callback can recover it: "t3" loses its first
        // character and yields values[3].
        for (int i = 0; i < values.size(); ++i)
            tasks << task(QStringLiteral("t%1").arg(i), TaskPriority::unclear);
        const QList<TaskRowGroup> groups = groupTaskRows(
            tasks, 4, [&](const TaskItem &t) { return values[t.id.mid(1).toInt()]; }, labelOf);
        QStringList gotLabels;
        QList<QStringList> gotIds;
        for (const TaskRowGroup &g : groups) {
            gotLabels << g.label;
            gotIds << idsOf(g.tasks);
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotIds, ids);

        // Grouped in steps (over turns of the event loop), the same groups.
        for (const qsizetype step : {1, 2}) {
            TaskRowGrouper grouper(
                tasks, 4, [&](const TaskItem &t) { return values[t.id.mid(1).toInt()]; }, labelOf);
            // Counts the calls that returned false; the final call, which returns true, is left
            // out.
            qsizetype steps = 0;
            while (!grouper.step(step))
                ++steps;
            // The call that handles the last task must itself report completion. Five tasks in
            // steps of 2 need three calls, so (5 + 1) / 2 - 1 = 2 unfinished ones. An empty list
            // gives -1, which qMax lifts to 0.
            QCOMPARE(steps, qMax<qsizetype>(0, (tasks.size() + step - 1) / step - 1));
            QList<QStringList> stepIds;
            QStringList stepLabels;
            for (const TaskRowGroup &g : grouper.take()) {
                stepLabels << g.label;
                stepIds << idsOf(g.tasks);
            }
            QCOMPARE(stepLabels, labels);
            QCOMPARE(stepIds, ids);
        }
    }

    void groupsShareTheListInsteadOfCopyingTasks()
    {
        QList<TaskItem> tasks{task("a", TaskPriority::urgent), task("b", TaskPriority::today),
                              task("c", TaskPriority::urgent)};
        const QList<TaskRowGroup> groups = groupTaskRows(
            tasks, kTaskPriorityCount, [](const TaskItem &t) { return int(t.priority); },
            [](int v) { return QString::number(v); });
        QCOMPARE(groups.size(), 2);
        // The very tasks of the list, not copies of them.
        QCOMPARE(&groups[0].tasks[1], &std::as_const(tasks)[2]);
        // as_const matters here: the non-const operator[] would detach the shared list, and the
        // address would then belong to a fresh copy.
        QCOMPARE(&groups[1].tasks[0], &std::as_const(tasks)[1]);
        // A later change of the caller's list leaves the groups as they were.
        tasks[2].displayText = QStringLiteral("changed");
        // The non-const access above detached the caller's list, so the group still reads the old
        // element.
        QCOMPARE(groups[0].tasks[1].displayText, QStringLiteral("c"));
        QCOMPARE(groups[0].tasks.toList().size(), 2);
    }

    void everyTaskOfAList()
    {
        const QList<TaskItem> tasks{task("a", TaskPriority::urgent), task("b", TaskPriority::today)};
        const TaskRows all(tasks);
        QCOMPARE(idsOf(all), (QStringList{"a", "b"}));
        QVERIFY(TaskRows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTaskRows)
#include "test_task_rows.moc"
