// What the user sets on a task by hand (details, priority, deadline...) stays
// over the task the analyses derive from its line: through later analyses,
// a restart and edits of the line; it goes with the line. Completing a task
// can be taken back for a few seconds; the day's completions are counted.

#include "pool_hold.h"
#include "workspace_fixture.h"

#include "providers/memo/memo_controller.h"
#include "utils/clock.h"

#include <QTest>

namespace {

const QDateTime kNow(QDate(2026, 12, 10), QTime(9, 0));

const TaskItem *findTask(const QList<TaskItem> &tasks, const QString &needle)
{
    for (const TaskItem &t : tasks)
        if (t.rawText.contains(needle))
            return &t;
    return nullptr;
}

void analyse(MemoController &memo)
{
    memo.analysisDebounce()->stop();
    memo._analyzeWithGemini();
    QTRY_VERIFY(!memo.isAnalyzing());
}

MemoController::TaskEdit dialogEdit()
{
    MemoController::TaskEdit edit;
    edit.details = QStringLiteral("Slides 20p");
    edit.priority = TaskPriority::urgent;
    edit.deadline = QDateTime(QDate(2026, 12, 18), QTime(0, 0));
    return edit;
}

} // namespace

class TestTaskUserEdits : public QObject
{
    Q_OBJECT

    std::unique_ptr<TimeZoneScope> _zone;

    static void verifyEdited(const QList<TaskItem> &tasks, const QString &needle)
    {
        const TaskItem *t = findTask(tasks, needle);
        QVERIFY2(t, qPrintable(needle));
        QCOMPARE(t->details, std::optional<QString>(QStringLiteral("Slides 20p")));
        QCOMPARE(t->priority, TaskPriority::urgent);
        QVERIFY(t->deadline);
        QCOMPARE(t->deadline->date(), QDate(2026, 12, 18));
        QCOMPARE(t->dDay, std::optional<qint64>(8));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZARVO_KEYRING", "off");
        _zone = std::make_unique<TimeZoneScope>("Asia/Seoul");
        Clock::setSource([] { return kNow; });
    }

    void cleanupTestCase()
    {
        Clock::setSource({});
        _zone.reset();
    }

    void dialogEditSurvivesAnalysesAndARestart()
    {
        WorkspaceFixture f({QStringLiteral("Prepare pitch deck\nBuy milk")});
        MemoController &memo = f.memo();
        analyse(memo);
        const TaskItem *deck = findTask(memo.rawTasks(), QStringLiteral("pitch deck"));
        QVERIFY(deck);
        QVERIFY(deck->priority != TaskPriority::urgent);
        memo.updateTask(deck->id, dialogEdit());
        verifyEdited(memo.rawTasks(), QStringLiteral("pitch deck"));

        // Three more lines, each analysed: every analysis makes new tasks
        // from the memo, and the edit is laid over the deck's again.
        for (int i = 0; i < 3; ++i) {
            memo.updateMemo(memo.memoText() + QStringLiteral("\nother line %1").arg(i));
            analyse(memo);
            verifyEdited(memo.rawTasks(), QStringLiteral("pitch deck"));
        }
        // The other tasks carry nothing of it.
        QVERIFY(!findTask(memo.rawTasks(), QStringLiteral("Buy milk"))->details);

        // A restart over the same store.
        memo.savePagesNow();
        QVERIFY(f.prefs().flush());
        QVERIFY(f.prefs().waitForWrites());
        f.provider->dispose();
        f.provider = signedInProvider(f.dir.filePath(QStringLiteral("prefs.json")), f.protection, WorkspaceFixture::kEmail);
        // The board before any analysis already shows it, and so does the first analysis.
        verifyEdited(f.memo().rawTasks(), QStringLiteral("pitch deck"));
        analyse(f.memo());
        verifyEdited(f.memo().rawTasks(), QStringLiteral("pitch deck"));
    }

    // A priority or a date the user set moves the task to its place on the
    // board, also on a page long enough to be read on a worker (which hands
    // its reading over in order).
    void editedTaskTakesItsPlace_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("read on this thread") << false;
        QTest::newRow("read on a worker") << true;
    }

    void editedTaskTakesItsPlace()
    {
        QFETCH(bool, onWorker);
        WorkspaceFixture f({QStringLiteral("Buy milk\nWalk the dog\nPrepare pitch deck")});
        MemoController &memo = f.memo();
        // The local parser reads the page.
        memo.setAiAnalyzer({});
        if (onWorker)
            memo.timings().offThreadParseLines = 0;
        analyse(memo);
        QVERIFY(memo.rawTasks().constFirst().rawText != QLatin1String("Prepare pitch deck"));
        memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());
        memo.updateMemo(memo.memoText() + QStringLiteral("\nCall the bank"));
        analyse(memo);
        verifyEdited(memo.rawTasks(), QStringLiteral("pitch deck"));
        QCOMPARE(memo.rawTasks().constFirst().rawText, QStringLiteral("Prepare pitch deck"));
    }

    // The user's edit made while a worker reads the page wins over what the
    // worker found for the edits as they were: an edit of the task, and a
    // key that changes the edited line.
    void editMadeWhileTheWorkerReadsStands_data()
    {
        QTest::addColumn<bool>("retype");
        QTest::newRow("the task edited") << false;
        QTest::newRow("its line changed") << true;
    }

    void editMadeWhileTheWorkerReadsStands()
    {
        QFETCH(bool, retype);
        WorkspaceFixture f({QStringLiteral("Buy milk\nPrepare pitch deck\nWalk the dog")});
        MemoController &memo = f.memo();
        memo.setAiAnalyzer({});
        memo.timings().offThreadParseLines = 0;
        memo.timings().editPauseMs = 600'000;
        analyse(memo);
        if (retype)
            memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());

        PoolHold hold;
        memo.updateMemo(memo.memoText() + QStringLiteral("\nCall the bank"));
        QVERIFY(memo.isAnalyzing());
        if (retype) {
            // The edited line gains a word; the list that lands was read
            // from the page before it.
            QStringList lines = memo.memoText().split(QLatin1Char('\n'));
            lines[1] = QStringLiteral("Prepare the pitch deck");
            memo.updateMemo(lines.join(QLatin1Char('\n')));
        } else {
            memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());
        }
        hold.release();
        QTRY_VERIFY(findTask(memo.rawTasks(), QStringLiteral("bank")));
        QTRY_VERIFY(!memo.isAnalyzing());
        verifyEdited(memo.rawTasks(), QStringLiteral("pitch deck"));
        QCOMPARE(memo.currentTaskEdits().size(), 1);
        QCOMPARE(memo.currentTaskEdits().firstKey(),
                 MemoController::_normalizeRawText(retype ? QStringLiteral("Prepare the pitch deck")
                                                          : QStringLiteral("Prepare pitch deck")));
        QCOMPARE(f.storedPages().first().taskEdits, memo.currentTaskEdits());
    }

    // An edit of the line keeps the edit while the line still stands for
    // the same task; a different task on the line, or no line, drops it.
    void editedLines_data()
    {
        QTest::addColumn<QString>("newLine");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("kept");
        // A page long enough to be read on a worker, which fits the edits too.
        QTest::addColumn<bool>("onWorker");
        for (const bool onWorker : {false, true}) {
            const char *where = onWorker ? ", read on a worker" : "";
            QTest::addRow("a word added%s", where)
                << QStringLiteral("Prepare the pitch deck") << QStringLiteral("pitch deck") << true << onWorker;
            QTest::addRow("text appended%s", where) << QStringLiteral("Prepare pitch deck (final version)")
                                                    << QStringLiteral("pitch deck") << true << onWorker;
            QTest::addRow("case and spaces%s", where)
                << QStringLiteral("  prepare   PITCH deck") << QStringLiteral("PITCH") << true << onWorker;
            QTest::addRow("a different task%s", where)
                << QStringLiteral("Call the bank") << QStringLiteral("bank") << false << onWorker;
            QTest::addRow("line removed%s", where) << QString() << QStringLiteral("pitch") << false << onWorker;
        }
    }

    void editedLines()
    {
        QFETCH(QString, newLine);
        QFETCH(QString, needle);
        QFETCH(bool, kept);
        QFETCH(bool, onWorker);
        WorkspaceFixture f({QStringLiteral("Buy milk\nPrepare pitch deck\nWalk the dog")});
        MemoController &memo = f.memo();
        if (onWorker) {
            memo.setAiAnalyzer({});
            memo.timings().offThreadParseLines = 0;
        }
        analyse(memo);
        memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());
        QStringList lines = memo.memoText().split(QLatin1Char('\n'));
        if (newLine.isEmpty())
            lines.removeAt(1);
        else
            lines[1] = newLine;
        memo.updateMemo(lines.join(QLatin1Char('\n')));
        analyse(memo);
        QCOMPARE(memo.currentTaskEdits().size(), kept ? 1 : 0);
        if (kept) {
            verifyEdited(memo.rawTasks(), needle);
            QCOMPARE(memo.currentTaskEdits().firstKey(), MemoController::_normalizeRawText(newLine));
        } else {
            for (const TaskItem &t : memo.rawTasks())
                QVERIFY2(!t.details, qPrintable(t.rawText));
        }
        // The neighbours never take it.
        QVERIFY(!findTask(memo.rawTasks(), QStringLiteral("milk"))->details);
        QVERIFY(!findTask(memo.rawTasks(), QStringLiteral("dog"))->details);
        // Whatever was decided is what is stored.
        QCOMPARE(f.storedPages().first().taskEdits, memo.currentTaskEdits());
    }

    // The dialog saves every field; only what the user changed is pinned, so
    // the parser's own priority keeps following the line.
    void savingUnchangedValuesPinsNothing()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk")});
        MemoController &memo = f.memo();
        analyse(memo);
        const TaskItem t = memo.rawTasks().first();
        MemoController::TaskEdit edit;
        edit.text = t.displayText;
        edit.priority = t.priority;
        edit.category = t.category;
        memo.updateTask(t.id, edit);
        QVERIFY(memo.currentTaskEdits().isEmpty());
    }

    // A new text in the dialog rewrites the line; the edit moves with it.
    void newTextMovesTheEditToTheRewrittenLine()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk\nPrepare pitch deck")});
        MemoController &memo = f.memo();
        analyse(memo);
        MemoController::TaskEdit edit = dialogEdit();
        edit.text = QStringLiteral("Send the pitch deck to Ana");
        memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, edit);
        QCOMPARE(memo.memoText(), QStringLiteral("Buy milk\nSend the pitch deck to Ana"));
        analyse(memo);
        verifyEdited(memo.rawTasks(), QStringLiteral("to Ana"));
    }

    // A new title in the dialog replaces the title's words only: the date
    // and time words the line was read by stay, so the next analysis still
    // gives the task its deadline, reminder and category. Where the title
    // is not the line's own words, those three are kept as the user's edits.
    void renamedTaskKeepsItsDate_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("dateWords");  // what the AI's title leaves out; empty: the parser's reading
        QTest::addColumn<QString>("aiTitle");    // a title in the AI's own words; empty: the line's
        QTest::addColumn<QString>("newLine");
        const QString ko = QStringLiteral("내일 오후 3시 팀 회의 준비");
        const QString en = QStringLiteral("tomorrow 3pm prepare the team meeting");
        QTest::newRow("ko, the parser's reading") << ko << QString() << QString() << ko + QStringLiteral(" + print slides");
        QTest::newRow("ko, the AI's title") << ko << QStringLiteral("내일 오후 3시 ") << QString()
                                           << ko + QStringLiteral(" + print slides");
        QTest::newRow("en, the parser's reading") << en << QString() << QString() << en + QStringLiteral(" + print slides");
        QTest::newRow("en, the AI's title") << en << QStringLiteral("tomorrow 3pm ") << QString()
                                           << en + QStringLiteral(" + print slides");
        QTest::newRow("ko, a title in the AI's words") << ko << QStringLiteral("내일 오후 3시 ") << QStringLiteral("회의 준비하기")
                                                      << QStringLiteral("회의 준비하기 + print slides");
    }

    void renamedTaskKeepsItsDate()
    {
        QFETCH(QString, line);
        QFETCH(QString, dateWords);
        QFETCH(QString, aiTitle);
        QFETCH(QString, newLine);
        WorkspaceFixture f({QStringLiteral("Buy milk\n") + line});
        MemoController &memo = f.memo();
        if (!dateWords.isEmpty()) {
            // The AI's reading: the title without the date words, a category of its own.
            memo.setAiAnalyzer([&memo, dateWords, aiTitle, line](QString text) -> QCoro::Task<QList<TaskItem>> {
                QList<TaskItem> tasks = memo.aiParser().parseNotes(text);
                for (TaskItem &t : tasks) {
                    if (!aiTitle.isEmpty() && t.rawText == line)
                        t.displayText = aiTitle;
                    else if (t.rawText.startsWith(dateWords))
                        t.displayText = t.rawText.mid(dateWords.size());
                    t.category = TaskCategory::startup;
                }
                co_return tasks;
            });
        }
        analyse(memo);
        const TaskItem before = *findTask(memo.rawTasks(), line);
        QVERIFY(before.deadline);
        QVERIFY(before.alarmDateTime);

        MemoController::TaskEdit edit;
        edit.text = before.cleanDisplayText() + QStringLiteral(" + print slides");
        edit.details = QStringLiteral("20 copies");
        edit.priority = TaskPriority::urgent;
        memo.updateTask(before.id, edit);
        QCOMPARE(memo.memoText(), QStringLiteral("Buy milk\n") + newLine);

        // One more line typed, and the next analysis.
        memo.updateMemo(memo.memoText() + QStringLiteral("\nWalk the dog"));
        analyse(memo);
        const TaskItem *after = findTask(memo.rawTasks(), QStringLiteral("print slides"));
        QVERIFY(after);
        QCOMPARE(after->deadline, before.deadline);
        QCOMPARE(after->alarmDateTime, before.alarmDateTime);
        QCOMPARE(after->category, before.category);
        QCOMPARE(after->details, std::optional<QString>(QStringLiteral("20 copies")));
        QCOMPARE(after->priority, TaskPriority::urgent);
        QCOMPARE(after->cleanDisplayText(), edit.text);
    }

    // "All projects" lays each page's own edits over its tasks, not only the open page's.
    void allProjectsShowOtherPagesEdits()
    {
        WorkspaceFixture f({QStringLiteral("Prepare pitch deck\nBuy milk"), QStringLiteral("Walk the dog")});
        MemoController &memo = f.memo();
        analyse(memo);
        memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());
        memo.switchPage(1);
        analyse(memo);
        memo.setAllProjectsMode(true);
        verifyEdited(memo._allProjectsTasks(), QStringLiteral("pitch deck"));
        QVERIFY(findTask(memo._allProjectsTasks(), QStringLiteral("Walk the dog")));
    }

    void undoRestoresTheCompletedLineAtItsPlace()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk\nPrepare pitch deck\nWalk the dog")});
        MemoController &memo = f.memo();
        memo.timings().undoCompletionMs = 600'000;
        analyse(memo);
        memo.updateTask(findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id, dialogEdit());
        const QString id = findTask(memo.rawTasks(), QStringLiteral("pitch deck"))->id;
        memo.toggleTaskCompletion(id);
        QCOMPARE(memo.memoText(), QStringLiteral("Buy milk\nWalk the dog"));
        QCOMPARE(memo.completedTodayCount(), 1);
        QVERIFY(memo.undoableCompletion());
        QCOMPARE(memo.undoableCompletion()->task.id, id);
        // A line typed meanwhile is analysed; the completed task stays away.
        memo.updateMemo(memo.memoText() + QStringLiteral("\nCall mom"));
        analyse(memo);
        QVERIFY(!findTask(memo.rawTasks(), QStringLiteral("pitch deck")));

        const int revision = memo.memoRevision();
        QVERIFY(memo.undoLastCompletion());
        QCOMPARE(memo.memoText(), QStringLiteral("Buy milk\nPrepare pitch deck\nWalk the dog\nCall mom"));
        QVERIFY(memo.memoRevision() > revision);
        QCOMPARE(memo.completedTodayCount(), 0);
        QVERIFY(!memo.undoableCompletion());
        QVERIFY(findTask(memo.rawTasks(), QStringLiteral("pitch deck")));
        // The memory forgot it and the edit came back with the line.
        QVERIFY(memo.completedRawTexts().isEmpty());
        analyse(memo);
        verifyEdited(memo.rawTasks(), QStringLiteral("pitch deck"));
        // Nothing left to take back.
        QVERIFY(!memo.undoLastCompletion());
        QCOMPARE(f.storedPages().first().text, memo.memoText());
    }

    void theUndoNoticeEndsAfterItsInterval()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk\nWalk the dog")});
        MemoController &memo = f.memo();
        memo.timings().undoCompletionMs = 50;
        analyse(memo);
        memo.toggleTaskCompletion(memo.rawTasks().first().id);
        QVERIFY(memo.undoableCompletion());
        QTRY_VERIFY(!memo.undoableCompletion());
        QVERIFY(!memo.undoLastCompletion());
        // Still counted and still reopenable by id (the loopback API).
        QCOMPARE(memo.completedTodayCount(), 1);
        QCOMPARE(memo.completedTasks().size(), 1);
        QVERIFY(memo.completedTasks().first().isCompleted);
    }

    // The day's completions and their way back outlive a restart; the next
    // day counts from zero.
    void completionsOfTheDaySurviveARestart()
    {
        WorkspaceFixture f({QStringLiteral("Buy milk\nWalk the dog")});
        analyse(f.memo());
        const QString id = findTask(f.memo().rawTasks(), QStringLiteral("milk"))->id;
        f.memo().toggleTaskCompletion(id);
        f.memo().savePagesNow();
        QVERIFY(f.prefs().flush());
        QVERIFY(f.prefs().waitForWrites());
        f.provider->dispose();
        f.provider = signedInProvider(f.dir.filePath(QStringLiteral("prefs.json")), f.protection, WorkspaceFixture::kEmail);
        QCOMPARE(f.memo().completedTodayCount(), 1);
        QVERIFY(f.memo().reopenCompletedTask(id));
        QCOMPARE(f.memo().memoText(), QStringLiteral("Buy milk\nWalk the dog"));
        f.memo().toggleTaskCompletion(id);
        Clock::setSource([] { return kNow.addDays(1); });
        QCOMPARE(f.memo().completedTodayCount(), 0);
        Clock::setSource([] { return kNow; });
    }
};

QTEST_GUILESS_MAIN(TestTaskUserEdits)
#include "test_task_user_edits.moc"
