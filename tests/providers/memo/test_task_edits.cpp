// The rules of the user's task edits on their own: which derived task an
// edit is laid over, and when a changed line still stands for its task.
#include "providers/memo/task_edits.h"

#include <QTest>

class TestTaskEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page is "Call mom\nBuy milk" and the edit is kept under "buy milk". Lines count from 0,
    // so index 1 names the edit's own line, 0 the other line, 2 lies past the end and -1 names
    // none.
    void editFindsItsTask_data()
    {
        QTest::addColumn<QString>("rawText");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<bool>("edited");
        QTest::newRow("its line's text") << QStringLiteral("Buy milk") << 1 << true;
        // Matches by text alone: without case and extra spaces it equals the edit's key.
        QTest::newRow("case and spaces") << QStringLiteral("  BUY   milk") << -1 << true;
        // The AI may word the task its own way; the line it names decides.
        QTest::newRow("other words, line named") << QStringLiteral("Purchase milk") << 1 << true;
        QTest::newRow("other words, another line named") << QStringLiteral("Purchase milk") << 0 << false;
        QTest::newRow("other words, no line") << QStringLiteral("Purchase milk") << -1 << false;
        QTest::newRow("other words, past the page") << QStringLiteral("Purchase milk") << 2 << false;
    }

    void editFindsItsTask()
    {
        QFETCH(QString, rawText);
        QFETCH(int, lineIndex);
        QFETCH(bool, edited);
        TaskUserEdit edit;
        // The task itself has no details, so finding some in the result means the edit was laid
        // over it.
        edit.details = QStringLiteral("2 litres");
        TaskItem task;
        task.id = QStringLiteral("t");
        task.rawText = rawText;
        task.lineIndex = lineIndex;
        const QList<TaskItem> out =
            TaskEdits::apply({task}, TaskUserEdits{{QStringLiteral("buy milk"), edit}}, QStringLiteral("Call mom\nBuy milk"));
        QCOMPARE(out.constFirst().details.has_value(), edited);
    }

    void sameTaskLine_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("same");
        QTest::newRow("one holds the other") << "buy milk" << "buy milk at the shop" << true;
        QTest::newRow("three of four words") << "prepare pitch deck" << "prepare the pitch deck" << true;
        // Shared words are measured against the longer line, and half is enough: here 1 of 2,
        // above 3 of 4, below only 1 of 3.
        QTest::newRow("exactly half the words") << "alpha beta" << "alpha gamma" << true;
        QTest::newRow("a third of the words") << "call the bank" << "call mom" << false;
        // If single letters counted, "a" would be 1 shared word of 2 and the lines would pass as
        // the same.
        QTest::newRow("one-letter words do not count") << "a b" << "a c" << false;
        // An empty string is contained in any text, so the rule that one line holds the other must
        // not apply to it.
        QTest::newRow("nothing left") << "buy milk" << "" << false;
    }

    void sameTaskLine()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, same);
        QCOMPARE(TaskEdits::sameTaskLine(before, after), same);
    }
};

QTEST_GUILESS_MAIN(TestTaskEdits)
#include "test_task_edits.moc"
