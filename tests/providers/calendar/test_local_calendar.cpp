// The local calendar store in the state: entries made from dropped tasks,
// stored per account and read back entry by entry; the per-day lookups the
// panel reads; the panel's side, kept across a restart.

#include "stored_prefs.h"
#include "workspace_fixture.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/home/home_controller.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QFile>
#include <QSignalSpy>

namespace {

// The odd hour and the 123 ms matter: an entry left at the drop time, or a creation time or id cut
// to whole seconds, would fail the comparisons below.
const QDateTime kNow(QDate(2026, 3, 3), QTime(14, 25, 7, 123));

// Built through AccountKey from the signed-in address, since the entries belong to an account.
// Seeding or reading the bare name would miss what the controller loads and writes.
QString entriesKey()
{
    return AccountKey::forAccount(QStringLiteral("zarvo_calendar_events"), WorkspaceFixture::kEmail);
}

// The text serves as both the first and second argument of the fixture's task, so every task in
// one test needs its own text.
TaskItem dated(const QString &text, const QDateTime &deadline, TaskPriority priority = TaskPriority::scheduled)
{
    TaskItem t = BoardFixture::task(text, text, priority);
    t.deadline = deadline;
    return t;
}

// Passing std::nullopt makes an undated event, which the sorted list has to place after the dated
// ones.
GoogleEvent google(const QString &title, std::optional<QDateTime> date)
{
    GoogleEvent e;
    e.title = title;
    e.date = date;
    return e;
}

// The values kept aside for the entries' key, as written to the file.
QStringList asideValues(ProviderFixture &f)
{
    // Reads the file through storedOnDisk, so a copy held only in memory would not count. Keys
    // match by their prefix up to ".corrupt-"; the rest of the key is left open and only the
    // values are returned.
    QStringList out;
    const QJsonObject all = storedOnDisk(f.prefs());
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.key().startsWith(entriesKey() + QStringLiteral(".corrupt-")))
            out << it.value().toString();
    return out;
}

QStringList titles(const QList<GoogleEvent> &events)
{
    QStringList out;
    for (const GoogleEvent &e : events)
        out << e.title;
    return out;
}

QStringList texts(const QList<TaskItem> &tasks)
{
    QStringList out;
    for (const TaskItem &t : tasks)
        out << t.displayText;
    return out;
}

} // namespace

class TestLocalCalendar : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;

private Q_SLOTS:
    // The root and the keyring switch have to be set before the first provider is built. The clock
    // stands still for the whole class, so ids and creation times can be compared exactly.
    void initTestCase()
    {
        AppPaths::setRootForTests(_root.path());
        qputenv("ZARVO_KEYRING", "off");
        Clock::setSource([] { return kNow; });
    }

    // An empty source takes the fixed time away again.
    void cleanupTestCase() { Clock::setSource({}); }

    void droppedTaskBecomesAStoredEntryAtLocalMidnight()
    {
        WorkspaceFixture f;
        CalendarController &cal = f.p().calendar();
        // Created after the fixture, so signals from its setup are not counted and the drop alone
        // has to account for the single notification.
        QSignalSpy notified(&f.p(), &ZarvoProvider::changed);
        TaskItem task = BoardFixture::task(QStringLiteral("t1"), QStringLiteral("보고서 제출"), TaskPriority::urgent,
                                           TaskCategory::startup);
        // The raw text differs from the display text and has spaces at both ends, so the entry
        // must carry it over untrimmed and apart from the display text.
        task.rawText = QStringLiteral("  보고서 제출 3/5 ");
        // Dropped on the 5th at an odd hour: the entry sits at midnight.
        cal.addCalendarEvent(task, QDateTime(QDate(2026, 3, 5), QTime(17, 42)));

        QCOMPARE(cal.calendarEvents().size(), 1);
        const CalendarEvent e = cal.calendarEvents().first();
        // The id is "evt_" followed by the creation time in milliseconds, which is predictable
        // only because the clock is fixed.
        QCOMPARE(e.id, QStringLiteral("evt_") + QString::number(kNow.toMSecsSinceEpoch()));
        QCOMPARE(e.date, QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        QCOMPARE(e.createdAt, kNow);
        QCOMPARE(e.taskDisplayText, QStringLiteral("보고서 제출"));
        QCOMPARE(e.taskRawText, task.rawText);
        QCOMPARE(e.priority, TaskPriority::urgent);
        QCOMPARE(e.category, TaskCategory::startup);
        QVERIFY(cal.isEventFlashPending(e.id));
        QCOMPARE(notified.count(), 1);

        // Stored under the account's own key, in the list form.
        const auto stored = CalendarEvent::decodeList(f.prefs().getString(entriesKey()).value_or(QString()));
        // Decoding can fail as a whole, so the result is tested before it is dereferenced.
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        // Comparing the JSON forms covers every field the entry writes, so a field lost on the way
        // to the store and back shows up here.
        QCOMPARE(stored->first().toJson(), e.toJson());

        // The flash is consumed once; the same drop again is a second entry.
        cal.consumeEventFlash(e.id);
        QVERIFY(!cal.isEventFlashPending(e.id));
        cal.addCalendarEvent(task, QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        QCOMPARE(cal.calendarEvents().size(), 2);
        // Lookups compare the day and ignore the hour: 23:00 on the 5th finds both entries,
        // although they sit at midnight. The 4th finds none.
        QCOMPARE(cal.getEventsForDate(QDateTime(QDate(2026, 3, 5), QTime(23, 0))).size(), 2);
        QVERIFY(cal.getEventsForDate(QDateTime(QDate(2026, 3, 4), QTime(0, 0))).isEmpty());
    }

    // One unreadable item is enough for setAside to be true, even when its neighbours load. In the
    // second row priority 9 drops evt_2, while category 1 is accepted, so evt_1 and evt_3 remain
    // in their stored order.
    void storedEntriesAreReadOneByOne_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("all readable") << R"([{"id":"evt_1","date":"2026-03-05T00:00:00"},{"id":"evt_2"}])"
                                      << QStringList{"evt_1", "evt_2"} << false;
        QTest::newRow("bad priority skipped")
            << R"([{"id":"evt_1"},{"id":"evt_2","priority":9},{"id":"evt_3","category":1}])"
            << QStringList{"evt_1", "evt_3"} << true;
        QTest::newRow("non-object skipped") << R"([3,{"id":"evt_2"},"x"])" << QStringList{"evt_2"} << true;
        QTest::newRow("not a list") << R"({"id":"evt_1"})" << QStringList{} << true;
        QTest::newRow("broken JSON") << "[{" << QStringList{} << true;
    }

    void storedEntriesAreReadOneByOne()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(bool, setAside);
        // The callback seeds the store while the fixture is being set up, so the provider meets
        // the raw text on its first load. Writing it afterwards would test nothing but the store.
        WorkspaceFixture f({QString()}, [&](PreferenceStore &store) { store.setString(entriesKey(), stored); });
        QStringList got;
        for (const CalendarEvent &e : f.p().calendar().calendarEvents())
            got << e.id;
        QCOMPARE(got, ids);

        // The raw value is kept aside before anything is written over it.
        const QStringList expected = setAside ? QStringList{stored} : QStringList{};
        // The copy is the whole original text, readable items included, and there is exactly one.
        // Fully readable input leaves no copy.
        QCOMPARE(asideValues(f), expected);

        // The next write keeps what was readable and adds the new entry.
        f.p().calendar().addCalendarEvent(BoardFixture::task(QStringLiteral("n"), QStringLiteral("new"), TaskPriority::today),
                                          kNow);
        const auto back = CalendarEvent::decodeList(f.prefs().getString(entriesKey()).value_or(QString()));
        QVERIFY(back);
        // With a bad priority, two readable entries plus the new one make 3; with broken JSON it
        // is 0 + 1 = 1.
        QCOMPARE(back->size(), ids.size() + 1);
        // The write must neither drop the copy nor add a second one.
        QCOMPARE(asideValues(f), expected);
    }

    // A missing key is not an empty list. Reloading without it keeps the entry in memory, and only
    // clearing the account data empties the list.
    void absentKeyLeavesTheListAndClearingEmptiesIt()
    {
        WorkspaceFixture f;
        CalendarController &cal = f.p().calendar();
        cal.addCalendarEvent(BoardFixture::task(QStringLiteral("a"), QStringLiteral("a"), TaskPriority::today), kNow);
        f.prefs().remove(entriesKey());
        cal._loadCalendarEvents();
        QCOMPARE(cal.calendarEvents().size(), 1);
        cal.clearAccountData();
        QVERIFY(cal.calendarEvents().isEmpty());
    }

    void dayLookupsAndSortedLists()
    {
        BoardFixture f;
        CalendarController &cal = f.p().calendar();
        const QDate d6(2026, 3, 6);
        // The tasks are given out of deadline order, so listing order and sorted order cannot be
        // confused below.
        f.setTasks({dated(QStringLiteral("late"), QDateTime(d6, QTime(23, 0))),
                    BoardFixture::task(QStringLiteral("u"), QStringLiteral("undated"), TaskPriority::someday),
                    dated(QStringLiteral("early"), QDateTime(QDate(2026, 3, 2), QTime(8, 0)), TaskPriority::urgent),
                    dated(QStringLiteral("same day"), QDateTime(d6, QTime(0, 0)))});
        // The two events on the 6th share 00:30 exactly, so only a stable sort keeps b before c.
        cal.setGoogleEventsForTests({google(QStringLiteral("no date"), std::nullopt),
                                     google(QStringLiteral("b 6th"), QDateTime(d6, QTime(0, 30))),
                                     google(QStringLiteral("a 4th"), QDateTime(QDate(2026, 3, 4), QTime(9, 0))),
                                     google(QStringLiteral("c 6th"), QDateTime(d6, QTime(0, 30)))});

        const QDateTime day(d6, QTime(12, 0));
        // A day lookup filters without sorting: "late" at 23:00 stays ahead of "same day" at 00:00
        // because it was listed first.
        QCOMPARE(texts(cal.getTasksForDate(day)), (QStringList{"late", "same day"}));
        QCOMPARE(titles(cal.getGoogleEventsForDate(day)), (QStringList{"b 6th", "c 6th"}));
        // Undated tasks are left out of this list, whereas the sorted events keep theirs at the
        // end.
        QCOMPARE(texts(cal.tasksWithDates()), (QStringList{"early", "same day", "late"}));
        // Undated last; equal dates keep the listing's order.
        QCOMPARE(titles(cal.sortedGoogleEvents()), (QStringList{"a 4th", "b 6th", "c 6th", "no date"}));
    }

    // Choosing the same day twice gives two notifications. A shortcut for equal values would break
    // callers that count on the signal.
    void selectingNotifiesEvenWhenUnchanged()
    {
        BoardFixture f;
        CalendarController &cal = f.p().calendar();
        QSignalSpy notified(&f.p(), &ZarvoProvider::changed);
        const QDateTime day(QDate(2026, 3, 21), QTime(0, 0));
        cal.selectCalendarDate(day);
        QCOMPARE(notified.count(), 1);
        QCOMPARE(cal.selectedCalendarDate(), std::optional<QDateTime>(day));
        cal.selectCalendarDate(day);
        QCOMPARE(notified.count(), 2);
        cal.selectCalendarDate(std::nullopt);
        QVERIFY(!cal.selectedCalendarDate());
    }

    void sideIsKeptAcrossARestartAndThePanelStartsHidden()
    {
        // Both providers open this one file, so whatever the second one knows has come through the
        // disk.
        const QString store = _root.filePath(QStringLiteral("side.json"));
        NoProtection protection;
        {
            // The first provider lives in its own scope, so it is disposed of and destroyed before
            // the second opens the same store.
            auto provider = providerOnStore(store, protection);
            provider->init();
            // Loading finishes through the event loop, so the state is read only once the provider
            // reports itself initialized.
            QTRY_VERIFY(provider->isInitialized());
            QVERIFY(!provider->calendarOnRight());
            QSignalSpy notified(provider.get(), &ZarvoProvider::changed);
            // The same side again writes nothing and says nothing.
            provider->setCalendarOnRight(false);
            QVERIFY(!provider->storage().prefs().contains(QStringLiteral("zarvo_calendar_on_right")));
            QCOMPARE(notified.count(), 0);
            // Opening the panel and moving it give one notification each, hence the count of 2. It
            // is opened so that the restart has a visible state to forget.
            provider->home().toggleCalendar();
            provider->setCalendarOnRight(true);
            QCOMPARE(notified.count(), 2);
            QCOMPARE(provider->storage().prefs().getBool(QStringLiteral("zarvo_calendar_on_right")), std::optional<bool>(true));
            QVERIFY(provider->home().showCalendar());
            // The write has to reach the file before the provider goes, or the second one could
            // load the old side.
            QVERIFY(provider->storage().prefs().waitForWrites());
            provider->dispose();
        }
        auto again = providerOnStore(store, protection);
        again->init();
        QTRY_VERIFY(again->isInitialized());
        QVERIFY(again->calendarOnRight());
        // The panel was showing before the restart, so being hidden now proves that its visibility
        // is not restored along with its side.
        QVERIFY(!again->home().showCalendar());
        again->dispose();
    }
};

// No window is needed, but the waits above do need the event loop of the core application this
// main sets up.
QTEST_GUILESS_MAIN(TestLocalCalendar)
#include "test_local_calendar.moc"
