// The board's order of a derived list: by priority, a dated task before an
// undated one, the dated by their day and the undated by their line, equal
// tasks in the order they came in; the same order the parser compares by.

#include "providers/memo/derived_task_list.h"
#include "services/memo/ai_parser_service.h"

#include <QTest>

#include <algorithm>

namespace {

// "u3" urgent dated in 3 days, "s-" scheduled undated; the line is the position.
QList<TaskItem> tasksOf(const QStringList &specs)
{
    QList<TaskItem> tasks;
    for (qsizetype i = 0; i < specs.size(); ++i) {
        const QString &spec = specs.at(i);
        TaskItem t;
        t.id = QString::number(i);
        t.rawText = spec;
        static const QString letters = QStringLiteral("udtsom");
        t.priority = TaskPriority(letters.indexOf(spec.at(0)));
        const QString day = spec.mid(1, spec.indexOf(QLatin1Char('@')) < 0 ? -1 : spec.indexOf(QLatin1Char('@')) - 1);
        if (day != QLatin1String("-"))
            t.dDay = day.toLongLong();
        const qsizetype at = spec.indexOf(QLatin1Char('@'));
        t.lineIndex = at < 0 ? int(i) : spec.mid(at + 1).toInt();
        tasks.append(t);
    }
    return tasks;
}

QStringList idsOf(const QList<TaskItem> &tasks)
{
    QStringList ids;
    for (const TaskItem &t : tasks)
        ids.append(t.id);
    return ids;
}

} // namespace

class TestDerivedTaskList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortKeepsTheParsersOrder_data()
    {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<bool>("shared");
        QTest::newRow("in order") << QStringList{"u1", "u2", "d-", "t0", "m-"} << false;
        QTest::newRow("priorities reversed") << QStringList{"m-", "o4", "s-", "t2", "d9", "u-"} << false;
        QTest::newRow("dated before undated") << QStringList{"t-", "t5", "t-", "t-1", "t0"} << false;
        QTest::newRow("equal days keep their order") << QStringList{"d3", "d1", "d3", "d1", "d3"} << false;
        QTest::newRow("undated by their line") << QStringList{"s-@9", "s-@2", "s-@5", "s-@2"} << false;
        QTest::newRow("past and future days") << QStringList{"u-30", "u7", "u-2", "u0", "u-30"} << false;
        QTest::newRow("a list held elsewhere too") << QStringList{"m-", "u3", "u1", "o-", "u3"} << true;
        QTest::newRow("one task") << QStringList{"o-"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void sortKeepsTheParsersOrder()
    {
        QFETCH(QStringList, specs);
        QFETCH(bool, shared);
        const QList<TaskItem> given = tasksOf(specs);
        QList<TaskItem> expected = given;
        std::stable_sort(expected.begin(), expected.end(), [](const TaskItem &a, const TaskItem &b) {
            return AiParserService::compareTasks(a, b) < 0;
        });
        QList<TaskItem> tasks = given;
        if (!shared)
            tasks.detach();
        DerivedTaskList::sort(tasks);
        QCOMPARE(idsOf(tasks), idsOf(expected));
        // A list held elsewhere is left as it was.
        QCOMPARE(idsOf(given), idsOf(tasksOf(specs)));
    }
};

QTEST_GUILESS_MAIN(TestDerivedTaskList)
#include "test_derived_task_list.moc"
