// The API's task and page lists are written without QJsonDocument; a tool
// must read exactly the bytes the models' own JSON form gives.
#include "services/local_server/local_api_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// QJsonDocument's compact output is the reference here; the tests compare bytes, so a difference
// in key order, spacing or escaping fails them.
QByteArray viaQt(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Sets values that strain an encoder: a quote, a tab, a backslash at the very end of a string, a
// newline, and Korean and symbol characters beyond ASCII.
TaskItem fullTask()
{
    TaskItem t;
    t.id = QStringLiteral("id-\"1\"");
    t.rawText = QStringLiteral("• 보고서 제출 due: 2026-05-06\t✅");
    t.displayText = QStringLiteral("보고서 제출\\");
    t.details = QStringLiteral("line\nbreak");
    t.priority = TaskPriority::deadline;
    t.category = TaskCategory::startup;
    t.deadline = QDateTime(QDate(2026, 5, 6), QTime(18, 30));
    t.dDay = -12;
    t.needsClarification = true;
    t.clarificationHint = QString();
    t.isCompleted = true;
    t.lineIndex = 7;
    t.url = QStringLiteral("https://example.com/a?b=c&d=/e");
    t.urlInfo = QStringLiteral("info");
    // This time is in UTC while the deadline is in local time, so both kinds of QDateTime pass
    // through the comparison.
    t.alarmDateTime = QDateTime(QDate(2026, 5, 6), QTime(9, 0), Qt::UTC);
    t.subtasks = QList<SubTask>{{QStringLiteral("s1"), QStringLiteral("first"), true},
                                {QStringLiteral("s2"), QStringLiteral("둘째"), false}};
    t.enrichedInfo = QStringLiteral("enriched");
    t.sourceUrl = QStringLiteral("src");
    // Midnight plus 5 ms: only the millisecond part of the time is non-zero.
    t.enrichedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 5));
    t.imagePath = QStringLiteral("/tmp/a b.png");
    return t;
}

} // namespace

class TestLocalApiJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tasksMatchTheirJsonForm_data()
    {
        QTest::addColumn<TaskItem>("task");
        QTest::newRow("defaults") << TaskItem{};
        QTest::newRow("every field") << fullTask();
        TaskItem noSubtasks = fullTask();
        noSubtasks.subtasks = QList<SubTask>{};
        noSubtasks.dDay = 0;
        QTest::newRow("empty subtasks, D-day 0") << noSubtasks;
        TaskItem big = fullTask();
        // The qint64 operand widens the sum to 2147483652; in plain qint32 arithmetic it would
        // overflow.
        big.dDay = std::numeric_limits<qint32>::max() + qint64(5);
        big.lineIndex = -3;
        QTest::newRow("large numbers") << big;
    }

    // Runs once for each row of the _data function. The task is written alone first, then in a
    // list with a default task after it, which also checks the brackets and the comma between
    // items.
    void tasksMatchTheirJsonForm()
    {
        QFETCH(TaskItem, task);
        QByteArray one;
        LocalApiJson::appendTask(one, task);
        QCOMPARE(one, viaQt(task.toJson()));

        QByteArray list;
        LocalApiJson::appendTasks(list, {task, TaskItem{}});
        QCOMPARE(list, QJsonDocument(QJsonArray{task.toJson(), TaskItem{}.toJson()}).toJson(QJsonDocument::Compact));
    }

    void pagesMatchTheirJsonForm_data()
    {
        QTest::addColumn<MemoPage>("page");
        QTest::newRow("default") << MemoPage{};
        MemoPage full;
        full.id = QStringLiteral("17");
        full.title = QStringLiteral("업무 \"A\"");
        full.text = QStringLiteral("a\r\nb\u0001");
        // Outside the basic plane: two UTF-16 units in the QString, one four-byte sequence in
        // UTF-8.
        full.emoji = QStringLiteral("🚀");
        // As an unsigned number this is 4279312947, above the qint32 maximum, so a signed 32-bit
        // conversion would show up as a negative value.
        full.colorValue = 0xff112233u;
        full.updatedAt = QDateTime(QDate(2026, 5, 5), QTime(9, 1, 2, 345));
        QTest::newRow("every field") << full;
    }

    void pagesMatchTheirJsonForm()
    {
        QFETCH(MemoPage, page);
        QByteArray list;
        // The same page twice is enough to check the separator between items.
        LocalApiJson::appendPages(list, {page, page});
        QCOMPARE(list, QJsonDocument(QJsonArray{page.toJson(), page.toJson()}).toJson(QJsonDocument::Compact));
    }
};

QTEST_GUILESS_MAIN(TestLocalApiJson)
#include "test_local_api_json.moc"
