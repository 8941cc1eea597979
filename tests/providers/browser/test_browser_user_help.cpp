/*
 * Checks how a browser run asks its user for help and goes on afterwards. BrowserUserHelp::signal
 * decides whether the newest step needs a question, questionOf picks the text shown for a waiting
 * run, and continued appends the reply to the task for the run that follows. The first two get a
 * status built by hand, the third plain strings and a map of secrets. Qt Test calls a slot once
 * for each row of the _data slot that shares its name.
 */
#include "providers/browser/browser_user_help.h"

#include <QTest>

class TestBrowserUserHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The run that goes on after the user's answer: a secret reaches the
    // model by its placeholder name only; a plain answer is read as an order.
    void continuedInstruction_data()
    {
        // The column names and types must match the QFETCH lines in continuedInstruction, or the
        // fetch fails when the row runs.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("secretKeys");
        QTest::addColumn<QString>("added");
        QTest::newRow("answer") << QStringLiteral("the second account") << QStringList()
                                << QStringLiteral("\n[Zarvo user clarification — MUST obey]\nthe second account");
        QTest::newRow("secret") << QString() << QStringList{QStringLiteral("zarvo_user_reply_secret")}
                                << QStringLiteral("\n[Zarvo user secret — apply immediately]\nUse these sensitive "
                                                  "placeholders exactly as-is where the site expects a credential: "
                                                  "{zarvo_user_reply_secret}\nNever print substituted secret values "
                                                  "to the visible output summary.");
        // With both present the secret wins: "also this" is absent from the expected text. The
        // placeholders follow key order, {a} before {b}.
        QTest::newRow("secret beside an answer") << QStringLiteral("also this") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                                 << QStringLiteral("\n[Zarvo user secret — apply immediately]\nUse these sensitive "
                                                                   "placeholders exactly as-is where the site expects a "
                                                                   "credential: {a}, {b}\nNever print substituted secret "
                                                                   "values to the visible output summary.");
    }

    void continuedInstruction()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, secretKeys);
        QFETCH(QString, added);
        QMap<QString, QString> secrets;
        // The value differs from its key because the key may stand in the text as a placeholder.
        // Key a gets "hunter2-a", so one search for hunter2 finds a leak of either value.
        for (const QString &key : secretKeys)
            secrets.insert(key, QStringLiteral("hunter2-") + key);
        const QString task = QStringLiteral("Open example.com");
        const QString out = BrowserUserHelp::continued(task, answer, secrets);
        QCOMPARE(out, task + added);
        QVERIFY(!out.contains(QStringLiteral("hunter2")));
    }

    void question_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("goal");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("question");
        QTest::newRow("its own question") << "Which card?" << "goal" << "memory" << "Which card?";
        QTest::newRow("the last goal") << "" << "goal" << "memory" << "goal";
        QTest::newRow("the last memory") << "" << "" << "memory" << "memory";
        QTest::newRow("nothing") << "" << "-" << "" << "Agent awaiting input.";
    }

    void question()
    {
        QFETCH(QString, asked);
        QFETCH(QString, goal);
        QFETCH(QString, memory);
        QFETCH(QString, question);
        ComputerUseStatus status = ComputerUseStatus::make(QStringLiteral("awaiting_user"));
        if (!asked.isEmpty())
            status.awaitingQuestion = asked;
        // A goal of "-" means a run without steps. An empty goal still adds a step, which is how
        // the fallback to the memory is reached.
        if (goal != QLatin1String("-")) {
            ComputerUseStep last;
            last.number = 3;
            last.nextGoal = goal;
            last.memory = memory;
            status.steps << last;
        }
        QCOMPARE(BrowserUserHelp::questionOf(status, S::of(false)), question);
    }

    // A step is asked about once, never while the run already waits, and
    // the question shown is cut whole.
    void signalOfTheNewestStep()
    {
        BrowserAgentRun run;
        ComputerUseStatus status = ComputerUseStatus::make(QStringLiteral("running"));
        ComputerUseStep last;
        last.number = 4;
        last.nextGoal = QStringLiteral("Enter the password");
        status.steps << last;
        QCOMPARE(BrowserUserHelp::signal(run, status).first, true);
        // Step 4 now counts as asked about, so the unchanged status must not signal again.
        run.lastAssistStep = 4;
        QCOMPARE(BrowserUserHelp::signal(run, status).first, false);
        // -1 no longer matches step 4, so the refusal below can come only from the question still
        // open.
        run.lastAssistStep = -1;
        run.assistQuestion = QStringLiteral("Which account?");
        run.assistCompleter = std::make_shared<BrowserAssistCompleter>();
        QCOMPARE(BrowserUserHelp::signal(run, status).first, false);
        run.assistQuestion.reset();
        run.assistCompleter.reset();

        // The emoji is a surrogate pair, so the memory is 239 + 2 = 241 UTF-16 units. A cut after
        // 240 would leave half a pair; the expected text drops the whole emoji and ends in an
        // ellipsis, 240 units in all. The memory is the text shown here although nextGoal is still
        // set.
        status.steps.last().memory = QString(239, QLatin1Char('m')) + QStringLiteral("😀");
        const auto [needed, question] = BrowserUserHelp::signal(run, status);
        QVERIFY(needed);
        QCOMPARE(question, QString(239, QLatin1Char('m')) + QStringLiteral("…"));
    }
};

QTEST_GUILESS_MAIN(TestBrowserUserHelp)
#include "test_browser_user_help.moc"
