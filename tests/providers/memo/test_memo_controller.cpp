/*
 * Builds whole signed-in providers on temporary stores and checks how a memo page becomes a task
 * list: when an edit starts an analysis, whose answer may land, and what is filtered, saved and
 * read back. A typical test calls makeProvider, changes a page through the memo controller, then
 * compares rawTasks (the list the last reading left) or tasks (the view scoped to pages). The
 * count in _aiCalls tells an analysis that ran at once from one still waiting. Tests that need a
 * fixed time set the clock source before building the provider, because loading already reads the
 * pages.
 */
#include "pool_hold.h"
#include "stored_prefs.h"
#include "providers/memo/memo_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "utils/account_key.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {
// Signs in every provider and also builds the per-account store keys, so a test can look up
// exactly the entry the provider reads and writes.
const QString kEmail = QStringLiteral("kim@example.com");

// Builds a local time, so its meaning depends on the zone in force when it is called; the
// clock-change test has to rebuild such values after it sets its own zone.
QDateTime at(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}
} // namespace

class TestMemoController : public QObject
{
    Q_OBJECT

private:
    // Holds the store files of all tests until the test object goes. Providers are locals of the
    // test functions, so they are gone before the directory is removed.
    QTemporaryDir _dir;
    // Handed to each provider from outside, so it is a member and outlives every provider built in
    // a test.
    NoProtection _protection;
    // Raised before each use to give every store file a name of its own (p1.json, p2.json and so
    // on). Without it a provider would start with the pages and completed texts left by an earlier
    // test or data row.
    int _serial = 0;
    // Counts calls to the analyzer installed by makeProvider. A test that installs its own
    // analyzer, or removes it, leaves this count untouched.
    int _aiCalls = 0;

    // A signed-in provider whose account holds the given pages.
    std::unique_ptr<ZarvoProvider> makeProvider(const QStringList &pages = {},
                                                const std::function<void(PreferenceStore &)> &prepare = {})
    {
        // The provider loads its pages in here, before the counting analyzer exists, so the
        // reading done at start-up is never part of _aiCalls.
        auto provider = signedInProvider(_dir.filePath(QStringLiteral("p%1.json").arg(++_serial)), _protection, kEmail,
                                         pages, prepare);
        MemoController &memo = provider->memo();
        // Short enough that a test can wait out a real pause. Tests that must not see the pause
        // end raise it to 600'000 ms, ten minutes, which is far longer than a QTRY macro waits.
        memo.timings().editPauseMs = 120;
        memo.timings().analysisGapMs = 300;
        // Starts the count afresh for each provider, so a test that builds a second one loses the
        // count of the first.
        _aiCalls = 0;
        // The AI answers with the local parser's reading, and counts calls.
        memo.setAiAnalyzer([this, &memo](QString text) -> QCoro::Task<QList<TaskItem>> {
            // Runs before the answer is produced, so a call counts as soon as it starts. The
            // captured controller reference stays good after makeProvider returns, because moving
            // the unique_ptr does not move the provider it owns.
            ++_aiCalls;
            co_return memo.aiParser().parseNotes(text);
        });
        return provider;
    }

private Q_SLOTS:
    // Several tests install a clock source that captures a local by reference. It has to go after
    // every test and every data row, or the next one would read a variable that no longer exists.
    void cleanup() { Clock::setSource({}); }

    void editInsideLineAnalysesAfterPause()
    {
        auto provider = makeProvider({QStringLiteral("보고서 작성")});
        MemoController &memo = provider->memo();
        // Two keystrokes inside one line: one analysis of the last text, after the pause.
        memo.updateMemo(QStringLiteral("보고서 작성하"));
        // The line count stays at one through both edits, so neither starts an analysis by itself;
        // the second edit begins the pause again instead of adding another analysis.
        memo.updateMemo(QStringLiteral("보고서 작성하기"));
        QCOMPARE(_aiCalls, 0);
        QTRY_COMPARE(_aiCalls, 1);
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{QStringLiteral("보고서 작성하기")});
        // Waits 360 ms, three pauses, so an analysis wrongly left over from the first keystroke
        // would have had time to run and raise the count to 2.
        QTest::qWait(memo.timings().editPauseMs * 3);
        QCOMPARE(_aiCalls, 1);
    }

    void newLineAnalysesAtOnceButNeverInsideTheGap()
    {
        // Time stands still, so the second new line is inside the gap however
        // slowly the machine runs.
        const QDateTime start = QDateTime::currentDateTime();
        // Captures the start by value, so the source depends on no local. The second call still
        // arrives although this clock never moves, so the rest of the gap is waited out without
        // it.
        Clock::setSource([start] { return start; });
        auto provider = makeProvider({QStringLiteral("a task")});
        MemoController &memo = provider->memo();
        // The page grows from one line to two, which starts an analysis inside this very call;
        // loading the page does not open a gap, so nothing holds it back.
        memo.updateMemo(QStringLiteral("a task\nsecond task"));
        QCOMPARE(_aiCalls, 1);
        memo.updateMemo(QStringLiteral("a task\nsecond task\nthird task"));
        QCOMPARE(_aiCalls, 1); // inside the gap: waits for the rest of it
        QTRY_COMPARE(_aiCalls, 2);
        QCOMPARE(memo.rawTasks().size(), 3);
    }

    void switchingPageIgnoresTheGap()
    {
        // The third page holds only spaces, to show that a blank page empties the list without
        // asking the AI.
        auto provider = makeProvider({QStringLiteral("one"), QStringLiteral("two things"), QStringLiteral("  ")});
        MemoController &memo = provider->memo();
        memo.updateMemo(QStringLiteral("one\nmore"));
        QCOMPARE(_aiCalls, 1);
        // Comes well inside the 300 ms gap opened by the edit above, yet the count reaches 2
        // without any waiting: a switch must show the new page's tasks, so it may not be held back
        // like typing.
        memo.switchPage(1);
        QCOMPARE(_aiCalls, 2);
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{QStringLiteral("two things")});
        memo.switchPage(2);
        QCOMPARE(_aiCalls, 2);
        QVERIFY(memo.rawTasks().isEmpty());
        // There are pages 0 to 2, so index 7 is out of range: the call is ignored and the current
        // page stays 2.
        memo.switchPage(7);
        QCOMPARE(memo.currentPageIndex(), 2);
    }

    void clearingThePageEmptiesListAfterPause()
    {
        auto provider = makeProvider({QStringLiteral("one task")});
        MemoController &memo = provider->memo();
        QCOMPARE(memo.rawTasks().size(), 1); // primed at load
        // Clearing counts as an edit that adds no line, so the old task stays on the board until
        // the 120 ms pause ends. The list is then emptied without a call to the AI, as there is no
        // text to read.
        memo.updateMemo(QString());
        QCOMPARE(memo.rawTasks().size(), 1);
        QTRY_VERIFY(memo.rawTasks().isEmpty());
        QCOMPARE(_aiCalls, 0);
    }

    void supersededAnswerIsDropped()
    {
        auto provider = makeProvider({QStringLiteral("slow page task"), QStringLiteral("fast page task")});
        MemoController &memo = provider->memo();
        bool slow = true;
        // The text is taken by value because the coroutine is suspended at the timer and must own
        // what it parses afterwards.
        memo.setAiAnalyzer([&](QString text) -> QCoro::Task<QList<TaskItem>> {
            // Only the first call sees true, so the first page's answer takes 150 ms while the
            // answer for the page switched to comes at once.
            const bool wait = std::exchange(slow, false);
            if (wait) {
                QTimer timer;
                timer.start(150);
                co_await timer;
            }
            co_return memo.aiParser().parseNotes(text);
        });
        // The returned task is not awaited: the coroutine runs up to its first suspension and then
        // returns here, which is why isAnalyzing is already true on the next line.
        memo._analyzeWithGemini();
        QVERIFY(memo.isAnalyzing());
        memo.switchPage(1);
        QTRY_VERIFY(!memo.isAnalyzing());
        // The slow answer needs 150 ms, so after 250 ms it has come back and had its chance to
        // overwrite the list. Checking earlier would prove nothing about dropping it.
        QTest::qWait(250);
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{QStringLiteral("fast page task")});
        QVERIFY(!memo.isAnalyzing());
    }

    // A long page is read on a worker thread: the analysis returns to the
    // event loop at once and the board follows when the reading is in; a
    // reading overtaken by a newer analysis or another page never lands.
    void longPagesAreReadOffTheUiThread()
    {
        auto provider = makeProvider({QStringLiteral("first task"), QStringLiteral("other page task")});
        MemoController &memo = provider->memo();
        // An empty analyzer leaves the reading to the local parser, which is the part that moves
        // to a worker for long pages.
        memo.setAiAnalyzer({});
        // A low line limit lets a few short lines take the worker's path instead of thousands.
        memo.timings().offThreadParseLines = 2;
        memo.timings().editPauseMs = 600'000;
        memo.updateMemo(QStringLiteral("first task\nsecond task"));
        // The explicit calls below are to be the only analyses, so whatever the edit left waiting
        // is cancelled. The wait that follows lets anything the edit had already started finish
        // first.
        memo.analysisDebounce()->stop();
        QTRY_VERIFY(!memo.isAnalyzing());

        memo._analyzeWithGemini();
        QTRY_VERIFY(!memo.isAnalyzing());
        QCOMPARE(rawTexts(memo.rawTasks()), (QStringList{QStringLiteral("first task"), QStringLiteral("second task")}));

        // Overtaken by a newer analysis: only the newer text's tasks land.
        memo._analyzeWithGemini();
        memo.updateMemo(QStringLiteral("third task\nfourth task"));
        memo.analysisDebounce()->stop();
        memo._analyzeWithGemini();
        QTRY_VERIFY(!memo.isAnalyzing());
        QCOMPARE(rawTexts(memo.rawTasks()), (QStringList{QStringLiteral("third task"), QStringLiteral("fourth task")}));

        // Overtaken by a page switch: the other page's reading stays.
        memo._analyzeWithGemini();
        // Nothing is awaited between the analysis and the switch, so the first page's reading is
        // still on its way when the page changes. Its tasks belong to a page no longer shown and
        // must not replace the new list.
        memo.switchPage(1);
        QTRY_VERIFY(!memo.isAnalyzing());
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{QStringLiteral("other page task")});
    }

    // A page long by its characters, even in one line, is read on a worker
    // thread as well: the start-up reading of the current page and the
    // reading of another page return at once, and their tasks follow.
    void oneLongLineIsReadOffTheUiThread()
    {
        // Takes the default limits, since the character limit is left as the app has it and the
        // test text is sized to reach it.
        const MemoTimings timings;
        const auto longLine = [&](const QString &form) {
            // One copy more than the whole division gives always reaches the limit, even after
            // trimming the one trailing space. With an 11-character form and a limit of 1000, 1000
            // / 11 + 1 is 91 copies, or 1001 characters, and 1000 once trimmed.
            return form.repeated(timings.offThreadParseChars / int(form.size()) + 1).trimmed();
        };
        const QString current = longLine(QStringLiteral("우유 1.5L 사기 "));
        const QString other = longLine(QStringLiteral("3.5시간 공부 "));
        // With no line break in the text, the number of lines cannot be what sends it to a worker;
        // only its length can.
        QCOMPARE(QString(current).count(QLatin1Char('\n')), 0);
        // The shared pool's workers wait until the first look: start-up spins
        // the event loop, and on a loaded machine a worker's reading could
        // land inside it, as if it had been read on this thread.
        PoolHold hold;
        auto provider = makeProvider({current, other});
        MemoController &memo = provider->memo();
        // Looked at while the workers are still held and kept in a local: once they are released,
        // a finished reading may land whenever the event loop runs.
        const bool readAtOnce = !memo.rawTasks().isEmpty();
        hold.release();
        QVERIFY(!readAtOnce);
        QTRY_COMPARE(rawTexts(memo.rawTasks()), QStringList{current});

        const MemoPage page = memo.pages().at(1);
        // The first request finds no reading and returns an empty list while a worker starts on
        // it. The next line asks again until the finished reading is handed out.
        QVERIFY(memo.parsedTasksOf(page).isEmpty());
        QTRY_COMPARE(rawTexts(memo.parsedTasksOf(page)), QStringList{other});
    }

    // A long page is read on a worker, which also drops the tasks the
    // completion memory holds. A task completed while the worker reads is
    // dropped all the same: the memory as it stands when the list lands wins.
    void completedTasksStayOffALongPageReadOnAWorker_data()
    {
        QTest::addColumn<bool>("completeMeanwhile");
        QTest::newRow("completed before") << false;
        QTest::newRow("completed while the worker reads") << true;
    }

    void completedTasksStayOffALongPageReadOnAWorker()
    {
        QFETCH(bool, completeMeanwhile);
        auto provider = makeProvider({QStringLiteral("buy milk\nwalk the dog")});
        MemoController &memo = provider->memo();
        memo.setAiAnalyzer({});
        memo.timings().editPauseMs = 600'000;
        // With the limit at 0 even this short page goes to a worker. It is set after loading, so
        // the two tasks the test starts from are read under the default limits.
        memo.timings().offThreadParseLines = 0;
        QTRY_COMPARE(memo.rawTasks().size(), 2);
        // Searches the list afresh on each call and returns a copy, so no pointer into the list is
        // kept while a completion or a landing reading replaces it.
        const auto milk = [&]() -> std::optional<TaskItem> {
            for (const TaskItem &t : memo.rawTasks())
                if (t.rawText == QLatin1String("buy milk"))
                    return t;
            return std::nullopt;
        };
        QVERIFY(milk());
        if (!completeMeanwhile)
            memo.toggleTaskCompletion(milk()->id);

        PoolHold hold;
        // The page as the worker reads it still holds the line.
        memo.updateMemo(QStringLiteral("buy milk\nwalk the dog\npay the rent"));
        // The added line starts an analysis at once, and the held pool keeps its reading from
        // finishing. This check makes sure the completion below really falls inside that reading.
        QVERIFY(memo.isAnalyzing());
        if (completeMeanwhile) {
            // The board still shows the list from before the edit, so the task is there to be
            // completed although a newer reading is under way.
            QVERIFY(milk());
            memo.toggleTaskCompletion(milk()->id);
        }
        hold.release();
        // The added line appears only with the worker's list, so seeing it proves that list has
        // landed. Looking for the completed task any earlier could pass on the old list alone.
        QTRY_VERIFY(rawTexts(memo.rawTasks()).contains(QStringLiteral("pay the rent")));
        QTRY_VERIFY(!memo.isAnalyzing());
        QVERIFY(!milk());
        QVERIFY(rawTexts(memo.rawTasks()).contains(QStringLiteral("walk the dog")));
    }

    void aiFailureFallsBackToParser()
    {
        auto provider = makeProvider({QStringLiteral("first")});
        MemoController &memo = provider->memo();
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception therefore comes out where the task is awaited, as a failed request would, and
        // not from the call itself.
        memo.setAiAnalyzer([](QString) -> QCoro::Task<QList<TaskItem>> {
            throw std::runtime_error("proxy returned 503");
            co_return {};
        });
        memo.updateMemo(QStringLiteral("first\nsecond"));
        // Compared without waiting: this analyzer fails without ever suspending, so the parser's
        // two tasks land inside updateMemo.
        QCOMPARE(rawTexts(memo.rawTasks()).size(), 2);
        // The steps after the new list run in the turns that follow.
        QTRY_VERIFY(!memo.isAnalyzing());
    }

    // One new line among known ones is marked and four new lines are not; the rows leave open
    // where between them the limit lies. A known line counts by its text, so a second copy of it
    // or added spaces do not make it new.
    void flashMarksOnlyAFewNewTasks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("flashing");
        QTest::newRow("one new") << QStringLiteral("alpha") << QStringLiteral("alpha\nbeta")
                                 << QStringList{QStringLiteral("beta")};
        QTest::newRow("four new") << QStringLiteral("alpha") << QStringLiteral("alpha\nb1\nb2\nb3\nb4") << QStringList{};
        // The page starts blank, so its list is empty and every task of the next reading is new.
        // Marking them would make a whole first list flash, so none is marked.
        QTest::newRow("from empty") << QStringLiteral(" ") << QStringLiteral("alpha") << QStringList{};
        // Lines around the one that changed are known without being new.
        QTest::newRow("one rewritten among others")
            << QStringLiteral("alpha\nbeta\ngamma\ndelta") << QStringLiteral("alpha\nbeta\ngamma, later\ndelta")
            << QStringList{QStringLiteral("gamma, later")};
        QTest::newRow("a known line written twice")
            << QStringLiteral("alpha\nbeta\ngamma") << QStringLiteral("alpha\nbeta\ngamma\nalpha") << QStringList{};
        QTest::newRow("a known line with spaces around it")
            << QStringLiteral("alpha\nbeta\ngamma") << QStringLiteral("alpha\n  beta  \ngamma") << QStringList{};
    }

    void flashMarksOnlyAFewNewTasks()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, flashing);
        auto provider = makeProvider({before});
        MemoController &memo = provider->memo();
        memo.updateMemo(after);
        QTRY_VERIFY(!memo.rawTasks().isEmpty());
        for (const TaskItem &t : memo.rawTasks())
            QCOMPARE(memo.isTaskFlashPending(t.rawText), flashing.contains(t.rawText.trimmed()));
        // Consuming takes the mark away, so a task flashes once and not again each time the board
        // is drawn. Rows that expect no flash have nothing to consume.
        if (!flashing.isEmpty()) {
            memo.consumeTaskFlash(flashing.first());
            QVERIFY(!memo.isTaskFlashPending(flashing.first()));
        }
    }

    // Completing a task does two things: it takes the line out of the page and stores the line's
    // normalised text under the account. Here "  Buy   Milk " is stored as "buy milk": trimmed, in
    // lower case, with runs of spaces made one.
    void completingRemovesLineAndStaysRemembered()
    {
        auto provider = makeProvider({QStringLiteral("회의 준비\n  Buy   Milk \n내일 운동")});
        MemoController &memo = provider->memo();
        const auto it = std::find_if(memo.rawTasks().cbegin(), memo.rawTasks().cend(),
                                     [](const TaskItem &t) { return t.rawText.contains(QStringLiteral("Milk")); });
        QVERIFY(it != memo.rawTasks().cend());
        const int revision = memo.memoRevision();
        memo.toggleTaskCompletion(it->id);
        QCOMPARE(memo.memoText(), QStringLiteral("회의 준비\n내일 운동"));
        QVERIFY(memo.memoRevision() > revision);
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_completed_raw_texts"), kEmail);
        QCOMPARE(provider->storage().prefs().getStringList(key), std::optional<QStringList>(QStringList{QStringLiteral("buy milk")}));

        // Writing the line again does not bring the task back.
        memo.updateMemo(QStringLiteral("회의 준비\n내일 운동\nbuy milk"));
        // The page still counts three lines after the completion, so writing a third line again is
        // no growth and the analysis comes after the pause. The AI does return "buy milk"; the
        // completion memory then drops it.
        QTRY_COMPARE(_aiCalls, 1);
        QVERIFY(!rawTexts(memo.rawTasks()).contains(QStringLiteral("buy milk")));
    }

    void rememberedTextHidesTasksContainingIt()
    {
        auto provider = makeProvider({QStringLiteral("회의 준비\n점심 약속")});
        MemoController &memo = provider->memo();
        // Picks the wanted task from either end of the two-item list, so the test does not depend
        // on how the board orders its tasks.
        memo.toggleTaskCompletion(memo.rawTasks().constFirst().rawText == QStringLiteral("회의 준비")
                                      ? memo.rawTasks().constFirst().id
                                      : memo.rawTasks().constLast().id);
        memo.updateMemo(QStringLiteral("점심 약속\n팀 회의 준비 자료"));
        QTRY_COMPARE(_aiCalls, 1);
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{QStringLiteral("점심 약속")});
    }

    // A task is dropped when, after normalising, its text contains a remembered text or is
    // contained in one. The rule is broad: "mi" goes because it lies inside "buy milk". Blank text
    // must be excluded first, since an empty string is contained in every text and such a task
    // would always be dropped.
    void completionFilter_data()
    {
        QTest::addColumn<QStringList>("remembered");
        QTest::addColumn<QString>("task");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("nothing remembered") << QStringList{} << QStringLiteral("call mom") << false;
        QTest::newRow("same after normalising") << QStringList{QStringLiteral("call mom")} << QStringLiteral("  Call   MOM ") << true;
        QTest::newRow("task contains remembered") << QStringList{QStringLiteral("회의 준비")} << QStringLiteral("팀 회의 준비 자료") << true;
        QTest::newRow("remembered contains task") << QStringList{QStringLiteral("팀 회의 준비 자료")} << QStringLiteral("회의 준비") << true;
        QTest::newRow("short task inside remembered") << QStringList{QStringLiteral("buy milk")} << QStringLiteral("mi") << true;
        QTest::newRow("unrelated") << QStringList{QStringLiteral("buy milk"), QStringLiteral("pay rent")} << QStringLiteral("call mom") << false;
        QTest::newRow("empty task text") << QStringList{QStringLiteral("buy milk")} << QStringLiteral("   ") << false;
    }

    void completionFilter()
    {
        QFETCH(QStringList, remembered);
        QFETCH(QString, task);
        QFETCH(bool, dropped);
        auto provider = makeProvider({QStringLiteral("x")}, [&](PreferenceStore &store) {
            store.setStringList(AccountKey::forAccount(QStringLiteral("zarvo_completed_raw_texts"), kEmail), remembered);
        });
        MemoController &memo = provider->memo();
        // Reads the remembered texts explicitly, so the filter below works on exactly what the row
        // put in the store.
        memo._loadCompletedRawTexts();
        TaskItem item;
        item.id = QStringLiteral("t");
        item.rawText = task;
        TaskItem done = item;
        done.isCompleted = true;
        QCOMPARE(memo._filterCompletedTasks({item}).isEmpty(), dropped);
        // A task already marked completed goes whatever is remembered, including in the rows where
        // its text matches nothing.
        QVERIFY(memo._filterCompletedTasks({done}).isEmpty());
    }

    void completionFilterKeepsOrder_data()
    {
        QTest::addColumn<QList<bool>>("completed");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none goes") << QList<bool>{false, false, false} << QStringList{"a", "b", "c"};
        QTest::newRow("first goes") << QList<bool>{true, false, false} << QStringList{"b", "c"};
        QTest::newRow("middle goes") << QList<bool>{false, true, false} << QStringList{"a", "c"};
        QTest::newRow("last goes") << QList<bool>{false, false, true} << QStringList{"a", "b"};
        QTest::newRow("every other goes") << QList<bool>{true, false, true} << QStringList{"b"};
        QTest::newRow("all go") << QList<bool>{true, true, true} << QStringList{};
    }

    void completionFilterKeepsOrder()
    {
        QFETCH(QList<bool>, completed);
        QFETCH(QStringList, kept);
        // Remembered texts take the other path through the filter.
        for (const bool remembered : {false, true}) {
            // Built anew for each pass, with or without a remembered text, so the same tasks and
            // the same expected ids check both paths of the filter.
            auto provider = makeProvider({QStringLiteral("x")}, [&](PreferenceStore &store) {
                if (remembered)
                    store.setStringList(AccountKey::forAccount(QStringLiteral("zarvo_completed_raw_texts"), kEmail),
                                        {QStringLiteral("pay rent")});
            });
            MemoController &memo = provider->memo();
            memo._loadCompletedRawTexts();
            QList<TaskItem> tasks;
            for (int i = 0; i < completed.size(); ++i) {
                TaskItem t;
                t.id = QString(QChar(u'a' + i));
                // Neither contains "pay rent" nor is contained in it, so the remembered text drops
                // nothing and only the completed flags decide what is kept.
                t.rawText = QStringLiteral("errand ") + t.id;
                t.isCompleted = completed[i];
                tasks << t;
            }
            const QList<TaskItem> out = memo._filterCompletedTasks(tasks);
            QStringList ids;
            for (const TaskItem &t : out)
                ids << t.id;
            QCOMPARE(ids, kept);
            // A list that loses nothing is handed back as it is, not copied.
            QCOMPARE(out.isSharedWith(tasks), kept.size() == tasks.size());
        }
    }

    // The given index is only a hint, as the page may have changed since the task was read. It
    // counts if that line matches the task; otherwise the page is searched, with an exact match
    // ahead of looser ones. In "moved, exact" index 1 holds "new top", so "fix bug" is found and
    // removed at index 2.
    void lineRemoval_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<QString>("rawText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("by index") << QStringLiteral("a1\nbb2\ncc3") << 1 << QStringLiteral("bb2") << QStringLiteral("a1\ncc3");
        QTest::newRow("moved, exact") << QStringLiteral("x\nnew top\nfix bug") << 1 << QStringLiteral("fix bug")
                                      << QStringLiteral("x\nnew top");
        // The task's own line wins over an earlier line that only contains it.
        QTest::newRow("exact before containment") << QStringLiteral("call mom later\nzz\ncall mom") << 1
                                                  << QStringLiteral("call mom") << QStringLiteral("call mom later\nzz");
        QTest::newRow("normalized") << QStringLiteral("one\nBUY   milk") << 0 << QStringLiteral("buy milk")
                                    << QStringLiteral("one");
        // Index 3 lies beyond this one-line page, so only the words can decide. All four words of
        // the task are in the line, which has just "today" besides; in the next row only "buy" is
        // shared and the line stays.
        QTest::newRow("similar words") << QStringLiteral("buy eggs and milk today") << 3
                                       << QStringLiteral("buy milk and eggs") << QString();
        QTest::newRow("too different") << QStringLiteral("buy bread") << 3 << QStringLiteral("buy milk and eggs")
                                       << QStringLiteral("buy bread");
        // Index 0 points at a blank line, and an empty line is contained in any text. Blank lines
        // must therefore be left out of the matching, or a task whose line is gone would take one
        // with it.
        QTest::newRow("blank lines never match") << QStringLiteral("\n  \nkeep") << 0 << QStringLiteral("gone")
                                                 << QStringLiteral("\n  \nkeep");
        QTest::newRow("empty raw text") << QStringLiteral("a\nb") << 0 << QString() << QStringLiteral("a\nb");
    }

    void lineRemoval()
    {
        QFETCH(QString, page);
        QFETCH(int, lineIndex);
        QFETCH(QString, rawText);
        QFETCH(QString, expected);
        auto provider = makeProvider({page});
        provider->memo()._removeLineFromMemo(lineIndex, rawText);
        QCOMPARE(provider->memo().memoText(), expected);
    }

    void completingATaskWithEmptyTextRemembersNothing()
    {
        auto provider = makeProvider({QStringLiteral("keep this")});
        MemoController &memo = provider->memo();
        memo._loadCompletedRawTexts();
        const int before = int(memo.completedRawTexts().size());
        // Three spaces normalise to nothing. An empty remembered text would be contained in every
        // later task and could hide the whole board, so neither the page nor the memory may
        // change.
        memo._removeLineFromMemo(0, QStringLiteral("   "));
        QCOMPARE(memo.memoText(), QStringLiteral("keep this"));
        QCOMPARE(int(memo.completedRawTexts().size()), before);
    }

    void updateTaskRewritesItsLine()
    {
        auto provider = makeProvider({QStringLiteral("- 장보기\n기타")});
        MemoController &memo = provider->memo();
        // Copies the task out of the list, because the update below may replace the list that the
        // iterator points into.
        const TaskItem task = *std::find_if(memo.rawTasks().cbegin(), memo.rawTasks().cend(),
                                            [](const TaskItem &t) { return t.rawText.contains(QStringLiteral("장보기")); });
        QCOMPARE(task.rawText, QStringLiteral("- 장보기"));
        const int revision = memo.memoRevision();
        // The new text is given without the list marker; the marker "- " belongs to the line and
        // is kept when the rest is rewritten.
        memo.updateTask(task.id, {.text = QStringLiteral("마트 가기")});
        QCOMPARE(memo.memoText(), QStringLiteral("- 마트 가기\n기타"));
        QVERIFY(memo.memoRevision() > revision);
    }

    void updateTaskDeadlineOnlyRecomputesDDay()
    {
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
        auto provider = makeProvider({QStringLiteral("발표 자료")});
        MemoController &memo = provider->memo();
        const QString id = memo.rawTasks().constFirst().id;
        // From 14 December 10:00 to 17 December 00:00 is 62 hours, which holds only two full days.
        // The expected 3 comes from counting dates (17 - 14). With no text given, the page's line
        // stays as it is.
        memo.updateTask(id, {.deadline = QDateTime(QDate(2026, 12, 17), QTime(0, 0))});
        QCOMPARE(memo.rawTasks().constFirst().dDay, std::optional<qint64>(3));
        QCOMPARE(memo.memoText(), QStringLiteral("발표 자료"));
    }

    void dDayCrossesMidnight()
    {
        // Declared before the provider, as the clock source refers to it and the provider reads
        // that clock for as long as it lives.
        QDateTime now(QDate(2026, 12, 14), QTime(23, 59, 30));
        Clock::setSource([&] { return now; });
        auto provider = makeProvider({QStringLiteral("제출")});
        MemoController &memo = provider->memo();
        memo.updateTask(memo.rawTasks().constFirst().id, {.deadline = QDateTime(QDate(2026, 12, 15), QTime(18, 0))});
        QCOMPARE(memo.rawTasks().constFirst().dDayText(), std::optional<QString>(QStringLiteral("D-1")));
        // Only 50 seconds later, but on the next date: the deadline of the 15th goes from D-1 to
        // D-DAY although its 18:00 has not come.
        now = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 20));
        provider->_checkExpiredTasks(); // what the 60 s timer runs
        QCOMPARE(memo.rawTasks().constFirst().dDayText(), std::optional<QString>(QStringLiteral("D-DAY")));
    }

    void dDaysAreCalendarDaysAcrossClockChanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("deadline");
        QTest::addColumn<qint64>("dDay"); // a day later it is one less
        // In New York 10 March 2024 lasts 23 hours, so counting whole 24-hour days between its
        // midnight and the next would give 0. Counting by date gives 1. On 3 November the day
        // lasts 25 hours, and the rows for it check the other direction.
        QTest::newRow("spring forward, due tomorrow") << at(2024, 3, 10, 9) << at(2024, 3, 11) << qint64(1);
        QTest::newRow("spring forward, due today") << at(2024, 3, 10, 9) << at(2024, 3, 10, 18) << qint64(0);
        QTest::newRow("over the change") << at(2024, 3, 9, 23) << at(2024, 3, 12) << qint64(3);
        QTest::newRow("fall back, due tomorrow") << at(2024, 11, 3, 9) << at(2024, 11, 4) << qint64(1);
        QTest::newRow("fall back, due yesterday") << at(2024, 11, 4, 9) << at(2024, 11, 3, 23) << qint64(-1);
    }

    void dDaysAreCalendarDaysAcrossClockChanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, deadline);
        QFETCH(qint64, dDay);
        const TimeZoneScope zone("America/New_York");
        if (!zone.known())
            QSKIP("no time-zone data for America/New_York");
        // The rows are read again as local times of the zone just set.
        now = QDateTime(now.date(), now.time());
        // The deadline needs the same rebuilding as the current time; if only one of them were
        // moved to the new zone, they could fall on dates that do not belong together.
        deadline = QDateTime(deadline.date(), deadline.time());

        Clock::setSource([&] { return now; });
        auto provider = makeProvider({QStringLiteral("제출")});
        MemoController &memo = provider->memo();
        memo.updateTask(memo.rawTasks().constFirst().id, {.deadline = deadline});
        QCOMPARE(memo.rawTasks().constFirst().dDay, std::optional<qint64>(dDay));
        // The same day again changes nothing, and copies nothing the board holds.
        const QList<TaskItem> held = memo.rawTasks();
        // The copy held above shares its data with the board's list. If the refresh wrote to any
        // task, even with an equal value, the list would detach and the check for sharing would
        // fail.
        memo._refreshDDays();
        QVERIFY(memo.rawTasks().isSharedWith(held));

        now = now.addDays(1);
        memo._refreshDDays();
        QCOMPARE(memo.rawTasks().constFirst().dDay, std::optional<qint64>(dDay - 1));
    }

    void otherPagesFollowTheDate()
    {
        QDateTime now = at(2026, 12, 14, 23);
        Clock::setSource([&] { return now; });
        auto provider = makeProvider({QStringLiteral("alpha"), QStringLiteral("12월 20일 보고서")});
        MemoController &memo = provider->memo();
        // Builds the overview again on every call and returns a copy of the second page's first
        // task, so each check sees what the app would show at that moment.
        const auto otherPageTask = [&] {
            const QList<ProjectOverview> overview = provider->workspaces().buildProjectsOverview();
            return overview.at(1).tasks.constFirst();
        };
        memo.setAllProjectsMode(true);
        // The other page's line names 20 December and the clock stands at 14 December, 23:00, so
        // the count is 20 - 14 = 6.
        QCOMPARE(memo.tasks().constLast().dDay, std::optional<qint64>(6));
        QCOMPARE(otherPageTask().dDay, std::optional<qint64>(6));
        const TaskPriority before = otherPageTask().priority;

        // The app keeps running for days; no page text changes.
        now = at(2026, 12, 20, 0).addSecs(30);
        // No timer slot or refresh is run after the clock moved, so the view itself has to notice
        // the new date. A list kept from the earlier reading would still say 6 here.
        QCOMPARE(memo.tasks().constLast().dDay, std::optional<qint64>(0));
        QCOMPARE(otherPageTask().dDay, std::optional<qint64>(0));
        QCOMPARE(otherPageTask().priority, TaskPriority::urgent);
        QVERIFY(before != TaskPriority::urgent);
    }

    void completingKeepsTheLineCount()
    {
        auto provider = makeProvider({QStringLiteral("first task\nsecond task\nthird task")});
        MemoController &memo = provider->memo();
        // With no gap to wait for, the only thing that can hold an analysis back below is the line
        // count, and the ten-minute pause keeps a slow machine from raising the count meanwhile.
        memo.timings().analysisGapMs = 0;
        memo.timings().editPauseMs = 600'000;
        QCOMPARE(memo.memoLineCount(), 3);
        memo.toggleTaskCompletion(memo.rawTasks().at(1).id);
        QCOMPARE(memo.memoText(), QStringLiteral("first task\nthird task"));
        QCOMPARE(memo.memoLineCount(), 3);
        // A new line that only makes up for the removed one waits for the pause.
        memo.updateMemo(QStringLiteral("first task\nthird task\nfourth task"));
        QCOMPARE(_aiCalls, 0);
        QVERIFY(memo.analysisDebounce()->isActive());
        memo.updateMemo(QStringLiteral("first task\nthird task\nfourth task\nfifth task"));
        // Four lines exceed the three still counted, so this edit is real growth and is analysed
        // inside the call.
        QCOMPARE(_aiCalls, 1);
    }

    void scopingFollowsTheCurrentPage()
    {
        auto provider = makeProvider({QStringLiteral("first task\nsecond task")});
        MemoController &memo = provider->memo();
        QCOMPARE(memo.tasks().size(), 2);
        // One page: a task whose line is gone is still listed.
        provider->storage().prefs().waitForWrites();
        memo.updateMemo(QStringLiteral("first task"));
        QCOMPARE(memo.tasks().size(), 2);

        auto two = makeProvider({QStringLiteral("first task\nsecond task"), QStringLiteral("other")});
        MemoController &m2 = two->memo();
        m2.updateMemo(QStringLiteral("first task"));
        // No new reading has run since the edit, so the board still holds both tasks. With two
        // pages the view keeps just those whose line is still on the current page.
        QCOMPARE(rawTexts(m2.tasks()), QStringList{QStringLiteral("first task")});
        m2.updateMemo(QStringLiteral("   "));
        QVERIFY(m2.tasks().isEmpty());
    }

    void viewsFollowPageTextsBetweenAnalyses()
    {
        auto provider = makeProvider({QStringLiteral("first task\nsecond task"), QStringLiteral("other")});
        MemoController &memo = provider->memo();
        QCOMPARE(memo.tasks().size(), 2);
        // Edits that keep the line count leave the task list as it is; the
        // view read before the edit must not be handed out again.
        memo.updateMemo(QStringLiteral("first task\nsecond"));
        // The task read as "second task" has no matching line now, so the view hides it while the
        // list keeps it. Putting the line back shows it again, with no analysis in between.
        QCOMPARE(rawTexts(memo.tasks()), QStringList{QStringLiteral("first task")});
        memo.updateMemo(QStringLiteral("first task\nsecond task"));
        QCOMPARE(memo.tasks().size(), 2);
        QCOMPARE(_aiCalls, 0);

        // Another page's text replaced by a pull shows in the all-projects view.
        memo.setAllProjectsMode(true);
        QCOMPARE(memo.tasks().size(), 3);
        QList<MemoPage> pages = memo.pages();
        pages[1].text = QStringLiteral("other\nmore");
        memo.replacePagesFromSync(pages);
        // Two tasks of the current page and two of the replaced one. The other page's tasks come
        // from its text as it now stands, so the view must not reuse the reading of the old text.
        QCOMPARE(memo.tasks().size(), 4);
    }

    void allProjectsViewJoinsEveryPage()
    {
        auto provider = makeProvider({QStringLiteral("alpha"), QStringLiteral("beta\ngamma")});
        MemoController &memo = provider->memo();
        memo.setAllProjectsMode(true);
        QStringList all = rawTexts(memo.tasks());
        // Sorted because the test is about which tasks are joined, not about the order in which
        // the view lists them.
        all.sort();
        QCOMPARE(all, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        // Completing a task of another page changes nothing.
        const QString otherId = memo.tasks().constLast().id;
        memo.toggleTaskCompletion(otherId);
        QCOMPARE(memo.tasks().size(), 3);
        memo.updateMemo(QStringLiteral("alpha\ndelta"));
        QTRY_COMPARE(_aiCalls, 1);
        // The current page gives alpha and delta, the other one beta and gamma. Were the other
        // page's task really completed above, this would be 3.
        QCOMPARE(memo.tasks().size(), 4);
    }

    void pagesAreSavedOncePerBurstUnderTheirAccount()
    {
        auto provider = makeProvider({QStringLiteral("one")});
        MemoController &memo = provider->memo();
        PreferenceStore &prefs = provider->storage().prefs();
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail);
        memo.updateMemo(QStringLiteral("one t"));
        memo.updateMemo(QStringLiteral("one tw"));
        // Checked before the event loop runs: the edits have only scheduled a save, and the store
        // still has the earlier text.
        QVERIFY(!prefs.getString(key)->contains(QStringLiteral("one tw")));
        QTRY_VERIFY(prefs.getString(key)->contains(QStringLiteral("one tw")));

        // A pending save goes out under the account that made it, before the
        // next account's data are loaded.
        memo.updateMemo(QStringLiteral("kim's text"));
        provider->setUserEmail(QStringLiteral("lee@example.com"));
        // This key is still the first account's. The waiting save has to be written before the
        // loading replaces the pages, or the text would be lost or end up under the second
        // account, which has no pages and so must show an empty memo.
        provider->_loadUserData();
        QVERIFY(prefs.getString(key)->contains(QStringLiteral("kim's text")));
        QCOMPARE(memo.memoText(), QString());
    }

    // A save re-encodes only the pages that changed; what lands in the store
    // is still exactly the whole list, through edits, page switches, removed
    // and replaced pages and a page whose id returns with other content.
    void storedPagesMatchAFullEncodeAfterEveryChange()
    {
        auto provider = makeProvider({QStringLiteral("one"), QStringLiteral("two \"quoted\" 한글"), QStringLiteral("three")});
        MemoController &memo = provider->memo();
        PreferenceStore &prefs = provider->storage().prefs();
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail);
        // Encodes every page from nothing on each call, so it can disagree with a save that reused
        // an outdated piece.
        const auto fullEncode = [&memo] {
            QJsonArray list;
            for (const MemoPage &page : memo.pages())
                list.append(page.toJson());
            return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        };
        // The steps run in order and each one starts from the pages the previous one left, so
        // moving or inserting a step changes what the later ones test. The quotes, tab, backslash
        // and line break in the texts check that joined pieces are escaped as a full encoding
        // would be.
        const std::vector<std::function<void()>> steps = {
            [&] { memo.updateMemo(QStringLiteral("one\nmore")); },
            [&] { memo.switchPage(1); },
            [&] { memo.updateMemo(QStringLiteral("two\ttab\n\\ back")); },
            [&] { memo.removePage(0); },
            [&] {
                QList<MemoPage> pages = memo.pages();
                std::reverse(pages.begin(), pages.end());
                pages.first().title = QStringLiteral("renamed");
                pages.first().emoji = QStringLiteral("🚀");
                pages.last().colorValue = 0xFF112233u;
                memo.replacePagesFromSync(pages);
            },
            [&] {
                // A piece kept by page id alone would still be found here and would store the old
                // text, so what is reused has to depend on the content as well.
                MemoPage page;
                page.id = memo.pages().constFirst().id; // same id, other content
                page.text = QStringLiteral("fresh");
                memo.replacePagesFromSync({page});
            },
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i]();
            // Saves straight away instead of waiting for the delayed save, so every step is
            // compared with the store before the next one changes the pages.
            memo.savePagesNow();
            QCOMPARE(prefs.getString(key).value_or(QString()), fullEncode());
            QVERIFY2(QJsonDocument::fromJson(prefs.getString(key)->toUtf8()).isArray(), qPrintable(QString::number(i)));
        }
    }

    void corruptStoredPagesAreKeptAside()
    {
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail);
        auto provider = makeProvider({}, [&](PreferenceStore &store) { store.setString(key, QStringLiteral("[{\"id\":\"1\",")); });
        MemoController &memo = provider->memo();
        QCOMPARE(memo.pages().size(), 1);
        QCOMPARE(memo.pages().constFirst().title, QStringLiteral("Page 1"));
        // A first edit leads to a save under the same key that held the unreadable text, so that
        // text has to be kept elsewhere or it would be overwritten.
        memo.updateMemo(QStringLiteral("new text"));
        bool keptAside = false;
        // The unreadable text survives under a side key.
        const QJsonObject all = storedOnDisk(provider->storage().prefs());
        for (auto it = all.begin(); it != all.end(); ++it)
            keptAside = keptAside || (it.key().startsWith(key + QStringLiteral(".corrupt-")) && it.value().toString() == QStringLiteral("[{\"id\":\"1\","));
        QVERIFY(keptAside);
    }

    void unreadableValueIsSetAsideOnce_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("stored");
        QTest::newRow("pages not JSON") << "zarvo_pages" << R"([{"id":"1",)";
        QTest::newRow("a page not an object") << "zarvo_pages" << R"([{"id":"1","title":"Work","text":"keep me"}, 42])";
        QTest::newRow("completed texts not a list") << "zarvo_completed_raw_texts" << "buy milk";
        QTest::newRow("dirty page ids not a list") << "zarvo_dirty_page_ids" << R"({"a":1})";
    }

    void unreadableValueIsSetAsideOnce()
    {
        QFETCH(QString, base);
        QFETCH(QString, stored);
        const QString key = AccountKey::forAccount(base, kEmail);
        // One path for all the starts below, unlike makeProvider, which takes a new file each
        // time; the test is about what a later start finds on the same store.
        const QString path = _dir.filePath(QStringLiteral("aside%1.json").arg(++_serial));
        qint64 nowMs = QDateTime(QDate(2026, 12, 14), QTime(9, 0)).toMSecsSinceEpoch();
        Clock::setSource([&] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
        // The returned provider is a temporary and is destroyed at the end of this statement, so
        // the file is no longer in use when the loop opens it again.
        signedInProvider(path, _protection, kEmail, {}, [&](PreferenceStore &store) { store.setString(key, stored); });
        for (int start = 0; start < 3; ++start) {
            // Moves the clock a minute per start. If a start set the value aside again under a
            // name taken from the time, it would get a new key and the count below would rise
            // above 1.
            nowMs += 60'000;
            auto provider = signedInProvider(path, _protection, kEmail);
            PreferenceStore &prefs = provider->storage().prefs();
            // The keys are read from the file and not from memory, so the pending writes have to
            // reach it first.
            QVERIFY(prefs.waitForWrites());
            QStringList aside;
            for (const QString &k : storedOnDisk(prefs).keys()) {
                if (k.startsWith(key + QStringLiteral(".corrupt-")))
                    aside << k;
            }
            QCOMPARE(aside.size(), 1);
            QCOMPARE(prefs.getString(aside.constFirst()), std::optional<QString>(stored));
            // What stands under the key now reads cleanly.
            QVERIFY(!prefs.contains(key) || prefs.getString(key) != std::optional<QString>(stored));
            // Applies to the row with one good page beside the number 42: the good page has to
            // stay readable at every start, not only at the first.
            if (stored.contains(QStringLiteral("keep me")))
                QCOMPARE(provider->memo().memoText(), QStringLiteral("keep me"));
        }
    }

    // One bad entry does not cost the whole list: the object is loaded as a page and the 42 is
    // passed over. Text that is not JSON at all leads to a default page instead.
    void pagesThatAreNotObjectsAreSkipped()
    {
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail);
        auto provider = makeProvider({}, [&](PreferenceStore &store) {
            store.setString(key, QStringLiteral("[{\"id\":\"1\",\"title\":\"Work\",\"text\":\"keep me\"}, 42]"));
        });
        QCOMPARE(provider->memo().pages().size(), 1);
        QCOMPARE(provider->memo().memoText(), QStringLiteral("keep me"));
    }

    // The only page cannot be removed, and an index past the end changes nothing. Removing the
    // current last page, index 2 of three, moves the choice to the page before it, index 1.
    void removePage_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("remove");
        QTest::addColumn<int>("pagesAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("only page") << 1 << 0 << 0 << 1 << 0;
        QTest::newRow("out of range") << 2 << 0 << 5 << 2 << 0;
        QTest::newRow("current last") << 3 << 2 << 2 << 2 << 1;
        QTest::newRow("other page") << 3 << 0 << 2 << 2 << 0;
    }

    void removePage()
    {
        QFETCH(int, pageCount);
        QFETCH(int, current);
        QFETCH(int, remove);
        QFETCH(int, pagesAfter);
        QFETCH(int, currentAfter);
        QStringList texts;
        // Every page gets one line of its own, so the board must hold exactly one task equal to
        // the current page's text, and a task left from the removed page would show.
        for (int i = 0; i < pageCount; ++i)
            texts << QStringLiteral("task on page %1").arg(i);
        auto provider = makeProvider(texts);
        MemoController &memo = provider->memo();
        memo.switchPage(current);
        memo.removePage(remove);
        QCOMPARE(memo.pages().size(), pagesAfter);
        QCOMPARE(memo.currentPageIndex(), currentAfter);
        // The board never shows the removed page's tasks.
        QCOMPARE(rawTexts(memo.rawTasks()), QStringList{memo.memoText()});
    }

    void appendingLines()
    {
        // The blank lines at the end are dropped before a line is added, so "second" directly
        // follows "first" and is not left below a gap.
        auto provider = makeProvider({QStringLiteral("first\n\n  \n")});
        MemoController &memo = provider->memo();
        const int revision = memo.memoRevision();
        memo._appendWidgetMemoLine(QStringLiteral("second"));
        QCOMPARE(memo.memoText(), QStringLiteral("first\nsecond"));
        QVERIFY(memo.memoRevision() > revision);

        memo.addExtractedTasksToMemo({QStringLiteral("  "), QString()});
        QCOMPARE(memo.memoText(), QStringLiteral("first\nsecond"));
        // Each line is trimmed and blank ones are skipped, so four lines result in the order
        // given. The call above, with nothing but blank lines, leaves the page as it was.
        memo.addExtractedTasksToMemo({QStringLiteral(" third "), QStringLiteral(""), QStringLiteral("fourth")});
        QCOMPARE(memo.memoText(), QStringLiteral("first\nsecond\nthird\nfourth"));
    }

    void appendToAccountWithoutPagesCreatesDefaultPage()
    {
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail);
        // An empty list is valid JSON, so it is accepted as an account without pages and no
        // default page is made at loading, unlike for unreadable text.
        auto provider = makeProvider({}, [&](PreferenceStore &store) { store.setString(key, QStringLiteral("[]")); });
        MemoController &memo = provider->memo();
        QVERIFY(memo.pages().isEmpty());
        memo.updateMemo(QStringLiteral("ignored"));
        QVERIFY(memo.pages().isEmpty());
        // Appending makes the missing page itself, with id "1", while updateMemo above has no page
        // to write to and drops its text. A line sent in from elsewhere is thus kept even for an
        // account without pages.
        memo._appendWidgetMemoLine(QStringLiteral("hello"));
        QCOMPARE(memo.pages().size(), 1);
        QCOMPARE(memo.pages().constFirst().id, QStringLiteral("1"));
        QCOMPARE(memo.memoText(), QStringLiteral("hello"));
    }
};

// Runs the tests on a core application without a window system; its event loop is what drives the
// timers, the workers' results and the QTRY waits. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMemoController)
#include "test_memo_controller.moc"
