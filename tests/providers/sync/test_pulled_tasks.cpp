/*
 * Tests the check that the text of each pulled task is a whole line of a page, once surrounding
 * whitespace is trimmed. Named cases hold both the tested function and a simple set-based
 * reference to the same expected answers, then random pages compare the two with each other. A
 * last test covers the remembered check, which holds for one particular string buffer and not for
 * equal text elsewhere.
 */
#include "providers/sync/pulled_tasks.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

TaskItem taskOf(const QString &rawText)
{
    TaskItem task;
    task.rawText = rawText;
    return task;
}

// The page's lines as copies, trimmed, the empty ones left out: the
// reading the board has always made of "a line of the page".
bool linesByCopy(const QString &page, const QList<TaskItem> &tasks)
{
    QSet<QString> lines;
    for (const QString &line : page.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines.insert(t);
    }
    // An empty task list gives true. A blank task trims to an empty string, which is never put in
    // the set, so it gives false.
    return std::all_of(tasks.cbegin(), tasks.cend(),
                       [&](const TaskItem &task) { return lines.contains(task.rawText.trimmed()); });
}

} // namespace

class TestPulledTasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tasksAreLinesOfThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<bool>("ours");
        // Trimming also strips the ideographic space and the carriage return, so the third line
        // counts as "발표 준비".
        const QString page = QStringLiteral("  write report\t\n\n발표 준비\u3000\r\n- [ ] buy milk\nlast");
        QTest::newRow("every line") << page << QStringList{"write report", "발표 준비", "- [ ] buy milk", "last"} << true;
        QTest::newRow("padded as the page is not") << page << QStringList{" last ", "\twrite report"} << true;
        QTest::newRow("one not a line") << page << QStringList{"write report", "write"} << false;
        // "buy milk" occurs inside "- [ ] buy milk", so a plain substring search would wrongly
        // accept it.
        QTest::newRow("a part of a line") << page << QStringList{"buy milk"} << false;
        QTest::newRow("empty text") << page << QStringList{QString()} << false;
        QTest::newRow("blank text") << page << QStringList{"  "} << false;
        QTest::newRow("across lines") << page << QStringList{"write report\n발표 준비"} << false;
        QTest::newRow("empty page") << QString() << QStringList{"x"} << false;
        QTest::newRow("no tasks") << page << QStringList{} << true;
        QTest::newRow("page ends with a newline") << QStringLiteral("a\n") << QStringList{"a"} << true;
        QTest::newRow("one line, no newline") << QStringLiteral("a") << QStringList{"a"} << true;
    }

    void tasksAreLinesOfThePage()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, tasks);
        QFETCH(bool, ours);
        QList<TaskItem> list;
        for (const QString &text : tasks)
            list.append(taskOf(text));
        QCOMPARE(PulledTasks::areLinesOf(page, list), ours);
        // The reference must meet the same table, since the random test below has no other source
        // of right answers.
        QCOMPARE(linesByCopy(page, list), ours);
    }

    // Random pages of short lines of spaces, letters and line ends, and
    // tasks drawn from their lines and pieces: the answer without copies
    // is the answer with them.
    void answersAsTheLinesCopied()
    {
        // The fixed seed gives the same pages on each run, so a failure can be repeated.
        QRandomGenerator random(110);
        const QString alphabet = QStringLiteral("ab \t\r\u3000\u00a0발\n");
        for (int round = 0; round < 3000; ++round) {
            QString page;
            const int length = int(random.bounded(40));
            for (int i = 0; i < length; ++i)
                page += alphabet.at(random.bounded(int(alphabet.size())));
            // Splitting an empty page still yields one empty line, so there is always a line to
            // draw from below.
            const QStringList lines = page.split(QLatin1Char('\n'));
            QList<TaskItem> tasks;
            const int count = int(random.bounded(4));
            for (int i = 0; i < count; ++i) {
                QString text = lines.at(random.bounded(int(lines.size())));
                // The empty check keeps the random bound above zero. A cut from "ab" at 1 leaves
                // "b", a line only if another line trims to that.
                if (random.bounded(4) == 0 && !text.isEmpty())
                    text = text.mid(random.bounded(int(text.size())));
                tasks.append(taskOf(text));
            }
            QCOMPARE(PulledTasks::areLinesOf(page, tasks), linesByCopy(page, tasks));
        }
    }

    void aCheckHoldsOnlyForItsOwnText()
    {
        const QString page = QStringLiteral("a\nb");
        const PulledTasks::Check check{page, true};
        QVERIFY(check.holdsFor(page));
        // The copy shares its characters with the page until one of them is modified.
        QString same = page;
        QVERIFY(check.holdsFor(same));
        // The same characters elsewhere: a page replaced since, even by its equal.
        QVERIFY(!check.holdsFor(QString(page.constData(), page.size())));
        // Appending detaches the copy into a buffer of its own.
        same.append(QLatin1Char('c'));
        QVERIFY(!check.holdsFor(same));
    }
};

QTEST_GUILESS_MAIN(TestPulledTasks)
#include "test_pulled_tasks.moc"
