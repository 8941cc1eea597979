/*
 * Checks how past-due tasks are gathered for a dialog, offered once, and removed from the memo
 * when the user confirms. Each test builds a signed-in provider with memo pages, feeds tasks in
 * through applySyncedTasks as an analysis would, then calls the expiry check by hand. The check
 * reads those tasks and a fixed clock; removal goes back to the memo and changes both its text and
 * its task list. A test therefore needs its provider first, synced tasks second and the check
 * last, since the pending list stays empty until a check has run.
 */
#include "providers/board/expiry_controller.h"
#include "providers/memo/memo_controller.h"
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

namespace {

const QString kEmail = QStringLiteral("kim@example.com");

TaskItem task(const QString &id, const QString &text, int line, std::optional<QDateTime> deadline)
{
    TaskItem t;
    t.id = id;
    t.rawText = text;
    t.displayText = text;
    t.lineIndex = line;
    t.deadline = deadline;
    return t;
}

// Keeps the order of the tasks, so a comparison with a list of ids also checks their order.
QStringList idsOf(const QList<TaskItem> &tasks)
{
    QStringList out;
    for (const TaskItem &t : tasks)
        out << t.id;
    return out;
}

} // namespace

class TestExpiry : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    NoProtection _protection;
    std::unique_ptr<ZarvoProvider> _provider;
    // Built from a reference to the provider made in the same makeProvider call, so use it only
    // while that provider lives.
    ExpiryController *_expiry = nullptr;
    QDateTime _now;
    // The folder is shared by all tests, so each provider gets its own file (p1.json, p2.json) and
    // starts without the pages an earlier one saved.
    int _serial = 0;

    MemoController &memo() { return _provider->memo(); }
    QDateTime today(int h, int m) const { return QDateTime(_now.date(), QTime(h, m)); }

    void makeProvider(const QStringList &pages)
    {
        _provider = signedInProvider(_dir.filePath(QStringLiteral("p%1.json").arg(++_serial)), _protection, kEmail, pages);
        _expiry = new ExpiryController(*_provider);
    }

    // "보고서 제출" was due yesterday at 23:59, "장보기" has no deadline,
    // "발표 준비" is due today at midnight.
    void standardBoard()
    {
        // The second page repeats the first line of the first page, so a removal by text alone
        // could hit the wrong page.
        makeProvider({QStringLiteral("보고서 제출\n장보기\n발표 준비"), QStringLiteral("보고서 제출\n다른 일")});
        TaskItem shopping = task(QStringLiteral("b"), QStringLiteral("장보기"), 1, std::nullopt);
        // A negative D-day without a deadline: it must not be enough to list the task.
        shopping.dDay = -3;
        memo().applySyncedTasks({task(QStringLiteral("a"), QStringLiteral("보고서 제출"), 0, today(0, 0).addSecs(-60)),
                                 shopping,
                                 task(QStringLiteral("c"), QStringLiteral("발표 준비"), 2, today(0, 0))});
    }

private Q_SLOTS:
    // The clock stands exactly at midnight, the edge between yesterday and today: a deadline one
    // minute earlier is past, one at this very moment is not.
    void init()
    {
        _now = QDateTime(QDate(2024, 3, 7), QTime(0, 0));
        Clock::setSource([this] { return _now; });
    }

    void cleanup()
    {
        // The provider goes while the test clock is still set; then the clock drops the lambda
        // that holds this fixture.
        _provider.reset();
        Clock::setSource({});
    }

    void pastDue_data()
    {
        QTest::addColumn<int>("deadlineDays"); // relative to today; 99: no deadline
        QTest::addColumn<QTime>("deadlineTime");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("listed");
        QTest::newRow("yesterday 23:59") << -1 << QTime(23, 59) << false << true;
        QTest::newRow("today 00:00") << 0 << QTime(0, 0) << false << false;
        QTest::newRow("three days ago at noon") << -3 << QTime(12, 0) << false << true;
        QTest::newRow("completed") << -1 << QTime(9, 0) << true << false;
        QTest::newRow("no deadline, negative D-day") << 99 << QTime() << false << false;
    }

    void pastDue()
    {
        QFETCH(int, deadlineDays);
        QFETCH(QTime, deadlineTime);
        QFETCH(bool, completed);
        QFETCH(bool, listed);
        makeProvider({QStringLiteral("일")});
        TaskItem t = task(QStringLiteral("x"), QStringLiteral("일"), 0, std::nullopt);
        if (deadlineDays != 99)
            t.deadline = QDateTime(_now.date().addDays(deadlineDays), deadlineTime);
        t.dDay = -5; // stale: the check recomputes it
        t.isCompleted = completed;
        memo().applySyncedTasks({t});
        _expiry->_checkExpiredTasks();
        QCOMPARE(_expiry->hasPendingExpiredTasks(), listed);
        // D-day counts calendar days, not elapsed time: 23:59 yesterday is one minute ago yet
        // gives -1, and noon three days ago is two and a half days back yet gives -3. The
        // completed task is recomputed too, though it is not listed.
        if (t.deadline)
            QCOMPARE(*memo().rawTasks().first().dDay, qint64(deadlineDays));
    }

    void checkOffersOnceAndKeepsWhatIsPending()
    {
        standardBoard();
        QSignalSpy changed(_provider.get(), &ZarvoProvider::changed);
        _expiry->_checkExpiredTasks();
        QCOMPARE(idsOf(_expiry->expiredTasks()), QStringList{QStringLiteral("a")});
        QVERIFY(_expiry->hasExpiredTasksToOffer());
        QVERIFY(changed.size() >= 1);

        // An empty result does not empty a list that is still pending.
        memo().applySyncedTasks({});
        _expiry->_checkExpiredTasks();
        QCOMPARE(idsOf(_expiry->expiredTasks()), QStringList{QStringLiteral("a")});

        // Closed without the button: still pending, never offered again.
        _expiry->markExpiredDialogShown();
        QVERIFY(_expiry->hasPendingExpiredTasks());
        QVERIFY(!_expiry->hasExpiredTasksToOffer());
        memo().applySyncedTasks({task(QStringLiteral("z"), QStringLiteral("다른 일"), 1, today(0, 0).addDays(-2))});
        _expiry->_checkExpiredTasks();
        QCOMPARE(idsOf(_expiry->expiredTasks()), QStringList{QStringLiteral("a")});
    }

    // Confirming by id while the ids still match: the line, its task and the pending entry go
    // together, and the dialog counts as shown.
    void confirmingRemovesTheLinesAndTheTasks()
    {
        standardBoard();
        _expiry->_checkExpiredTasks();
        // Taken before the removal, to show that removing lines leaves the revision as it was.
        const int revision = memo().memoRevision();
        _expiry->removeExpiredTasks(QStringList{QStringLiteral("a")});
        QCOMPARE(memo().memoText(), QStringLiteral("장보기\n발표 준비"));
        QCOMPARE(idsOf(memo().rawTasks()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(!_expiry->hasPendingExpiredTasks());
        QVERIFY(_expiry->expiredDialogShown());
        QCOMPARE(memo().memoRevision(), revision);
        // Not remembered as completed: the same line written again is a task again.
        QVERIFY(memo().completedRawTexts().isEmpty());
        // Writes the pages now, so that the read below does not depend on a later save.
        memo().savePagesNow();
        const QString stored = _provider->storage().prefs().getString(
            AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail)).value_or(QString());
        // The stored pages are JSON, where a line break is a backslash and an n; hence the doubled
        // backslash here.
        QVERIFY(stored.contains(QStringLiteral("장보기\\n발표 준비")));

        // After the answer no later check brings the dialog back in this run.
        memo().applySyncedTasks({task(QStringLiteral("d"), QStringLiteral("발표 준비"), 1, today(0, 0).addDays(-1))});
        _expiry->_checkExpiredTasks();
        QVERIFY(!_expiry->hasPendingExpiredTasks());
    }

    // Passing the listed tasks, not just their ids, lets the removal find the line by its text:
    // "a" is gone by then, yet "a2" and its line are removed.
    void listedTasksAreRemovedAfterAnAnalysisGaveThemNewIds()
    {
        standardBoard();
        _expiry->_checkExpiredTasks();
        const QList<TaskItem> listed = _expiry->expiredTasks();
        // While the dialog is open the page is analysed again.
        memo().applySyncedTasks({task(QStringLiteral("a2"), QStringLiteral("보고서 제출"), 0, today(0, 0).addSecs(-60)),
                                 task(QStringLiteral("c2"), QStringLiteral("발표 준비"), 2, today(0, 0))});
        _expiry->removeExpiredTasks(listed);
        QCOMPARE(memo().memoText(), QStringLiteral("장보기\n발표 준비"));
        QCOMPARE(idsOf(memo().rawTasks()), QStringList{QStringLiteral("c2")});
    }

    // With ids alone there is no text to fall back on, so a stale id leaves the memo as it is. The
    // dialog still counts as answered.
    void idsAloneRemoveNothingOnceTheTasksGotNewIds()
    {
        standardBoard();
        _expiry->_checkExpiredTasks();
        memo().applySyncedTasks({task(QStringLiteral("a2"), QStringLiteral("보고서 제출"), 0, today(0, 0).addSecs(-60))});
        _expiry->removeExpiredTasks(QStringList{QStringLiteral("a")});
        QCOMPARE(memo().memoText(), QStringLiteral("보고서 제출\n장보기\n발표 준비"));
        QVERIFY(_expiry->expiredDialogShown());
    }

    void textMatchNeverReachesAnotherPage()
    {
        standardBoard();
        _expiry->_checkExpiredTasks();
        const QList<TaskItem> listed = _expiry->expiredTasks();
        memo().switchPage(1); // holds a line with the same text
        // Waits for the analysis to end, so that the text taken next is compared with a settled
        // page.
        QTRY_VERIFY(!memo().isAnalyzing());
        const QString before = memo().memoText();
        _expiry->removeExpiredTasks(listed);
        QCOMPARE(memo().memoText(), before);
        QCOMPARE(memo().pages().first().text, QStringLiteral("보고서 제출\n장보기\n발표 준비"));
    }

    // "a" is still past due in the memo after the clearing, so the second check would list it
    // again if the dialog's shown mark had been cleared too.
    void signingInStartsTheListEmptyButKeepsTheAnswer()
    {
        standardBoard();
        _expiry->_checkExpiredTasks();
        _expiry->markExpiredDialogShown();
        _expiry->clearForAccount();
        QVERIFY(!_expiry->hasPendingExpiredTasks());
        _expiry->_checkExpiredTasks();
        QVERIFY(!_expiry->hasPendingExpiredTasks());
    }
};

QTEST_GUILESS_MAIN(TestExpiry)
#include "test_expiry.moc"
