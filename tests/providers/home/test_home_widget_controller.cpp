// The day's summary for a home-screen widget, and what a widget collected
// while the app was closed, through the folder stand-in of a widget host.
#include "providers/calendar/calendar_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "platform/folder_home_widget.h"
#include "models/task_item.h"
#include "test_helpers.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The frozen present of these tests. Deadlines are set relative to it, and the expected day label
// and D-day badges follow from it.
const QDateTime kNow(QDate(2026, 5, 5), QTime(10, 0));

// The text doubles as the id, so texts within one list should differ. dDay counts calendar days,
// not hours: a deadline one hour after kNow gives 0, one two days later gives 2, and without a
// deadline it stays empty.
TaskItem task(const QString &text, TaskPriority priority, std::optional<QDateTime> deadline = std::nullopt)
{
    TaskItem t;
    t.id = text;
    t.rawText = text;
    t.displayText = text;
    t.priority = priority;
    t.deadline = deadline;
    if (deadline)
        t.dDay = kNow.date().daysTo(deadline->date());
    return t;
}

QStringList titles(const QList<HomeWidgetSummary::Item> &items)
{
    QStringList out;
    for (const auto &item : items)
        out.append(item.title);
    return out;
}

// Written without text mode, so line endings reach the disk as given. The file is closed on
// return, before the controller reads it. A failed QVERIFY leaves only this helper; the calling
// test goes on but is marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// init() and cleanup() give each test a new provider and widget. The directory stays for the whole
// run, so cleanup() has to remove what a later test could read from it.
class TestHomeWidgetController : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Declared before _provider and therefore destroyed after it, so it outlives the provider
    // built with it.
    NoProtection _protection;
    std::unique_ptr<ZarvoProvider> _provider;
    // Not owned: the controller receives the widget itself. The pointer serves for asking the
    // paths of the widget's files and is good only while that widget is installed.
    FolderHomeWidget *_widget = nullptr;

    HomeWidgetController &controller() { return _provider->homeWidget(); }

private Q_SLOTS:
    void init()
    {
        // The root path and the clock are set before the provider is created, so that it already
        // starts with both.
        AppPaths::setRootForTests(_dir.path());
        Clock::setSource([] { return kNow; });
        _provider = signedInProvider(_dir.filePath(QStringLiteral("prefs.json")), _protection,
                                     QStringLiteral("kim@example.com"), {QStringLiteral("first")});
        // With no analyzer given and both pauses at zero, the tests depend neither on an AI answer
        // nor on waiting times.
        _provider->memo().setAiAnalyzer({});
        _provider->memo().timings().analysisGapMs = 0;
        _provider->memo().timings().editPauseMs = 0;
        auto widget = std::make_unique<FolderHomeWidget>(_dir.filePath(QStringLiteral("widget")));
        // Must be taken before the move below, which leaves the local pointer empty.
        _widget = widget.get();
        controller().setHomeWidgetForTests(std::move(widget));
        // Empties the task list, while the memo keeps its line "first". The zero counts in
        // nothingGivesZeroCountsAndEmptyLists() rest on this.
        _provider->memo().applySyncedTasks({});
    }

    // The reverse of init(). The provider goes first, so that it no longer uses the files and the
    // clock when they are taken away.
    void cleanup()
    {
        _provider.reset();
        Clock::setSource({});
        QDir(_dir.filePath(QStringLiteral("widget"))).removeRecursively();
        QFile::remove(_dir.filePath(QStringLiteral("prefs.json")));
        // The store itself: the database beside the old file name.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(_dir.filePath(QStringLiteral("prefs.db") + QLatin1String(suffix)));
    }

    void nothingGivesZeroCountsAndEmptyLists()
    {
        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        QCOMPARE(summary.urgentCount, 0);
        QCOMPARE(summary.todayCount, 0);
        QCOMPARE(summary.eventCount, 0);
        QVERIFY(summary.urgentItems.isEmpty() && summary.todayItems.isEmpty() && summary.events.isEmpty());
        // The time is written with milliseconds and without a zone offset.
        QCOMPARE(summary.updatedAt, QStringLiteral("2026-05-05T10:00:00.000"));
    }

    // The listed urgent items are the first of the whole list ordered by
    // priority, then deadline (none last), then the list's own order.
    void urgentItemsAreTheFirstInOrder_data()
    {
        QTest::addColumn<int>("deadlines"); // how many distinct deadlines; 0: none
        QTest::newRow("no deadlines") << 0;
        QTest::newRow("one deadline shared") << 1;
        QTest::newRow("a few deadlines") << 3;
        // Even here deadlines repeat: 1 + k % 40 gives day 2 for k = 1 as well as for k = 41.
        QTest::newRow("many deadlines") << 40;
    }

    // Works out the expected order with a plain sort of the whole list and compares its first
    // three entries with the ones in the summary.
    void urgentItemsAreTheFirstInOrder()
    {
        QFETCH(int, deadlines);
        QList<TaskItem> tasks;
        for (int i = 0; i < 60; ++i) {
            // Scrambled, each kind many times: the order among equals shows.
            const int k = (i * 37) % 60;
            // 37 and 60 share no factor, so k takes each value from 0 to 59 once. A multiple of 4
            // stays undated and a multiple of 3 is urgent. For i = 1, k is 37: priority deadline
            // and, with three deadlines, 1 + 37 % 3 = 2 days ahead.
            std::optional<QDateTime> deadline;
            if (deadlines > 0 && k % 4 != 0)
                deadline = kNow.addDays(1 + k % deadlines);
            tasks.append(task(QStringLiteral("task %1").arg(i), k % 3 ? TaskPriority::deadline : TaskPriority::urgent,
                              deadline));
            // Drops the dDay that task() worked out, leaving priority, deadline and list order to
            // decide.
            tasks.last().dDay.reset();
        }
        _provider->memo().applySyncedTasks(tasks);

        // Starts from the controller's own list, since its order is the one that settles ties.
        QList<TaskItem> expected = _provider->memo().rawTasks();
        // The sort must be stable: for equal tasks the comparison is false both ways, and a plain
        // std::sort could then change their order.
        std::stable_sort(expected.begin(), expected.end(), [](const TaskItem &a, const TaskItem &b) {
            if (a.priority != b.priority)
                return int(a.priority) < int(b.priority);
            if (a.deadline && b.deadline)
                return *a.deadline < *b.deadline;
            // Reached when at most one of the two has a deadline; the dated one goes first.
            return a.deadline.has_value() && !b.deadline.has_value();
        });
        QStringList first;
        for (const TaskItem &t : expected.first(3))
            first.append(t.cleanDisplayText());
        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        // The count covers all matching tasks, although only three are listed.
        QCOMPARE(summary.urgentCount, 60);
        QCOMPARE(titles(summary.urgentItems), first);
    }

    // An urgent task due the same day appears in both lists with the same title and badge, while a
    // completed one is in neither. The leading bullet is not part of the title.
    void urgentTaskDueTodayIsInBothLists()
    {
        _provider->memo().applySyncedTasks({task(QStringLiteral("• file taxes"), TaskPriority::urgent, kNow.addSecs(3600)),
                                    task(QStringLiteral("done already"), TaskPriority::today)});
        // This is a copy, so marking a task as completed has no effect until the list is applied
        // again.
        QList<TaskItem> tasks = _provider->memo().rawTasks();
        tasks[1].isCompleted = true;
        _provider->memo().applySyncedTasks(tasks);

        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        const HomeWidgetSummary::Item expected{QStringLiteral("file taxes"), QStringLiteral("D-DAY"),
                                               QStringLiteral("urgent")};
        QCOMPARE(summary.urgentItems, QList{expected});
        QCOMPARE(summary.todayItems, QList{expected});
        QCOMPARE(summary.todayCount, 1);
    }

    void urgentItemsByPriorityThenDeadline()
    {
        const QDateTime later = kNow.addDays(3);
        _provider->memo().applySyncedTasks({task(QStringLiteral("deadline soon"), TaskPriority::deadline, kNow.addDays(1)),
                                    task(QStringLiteral("urgent undated"), TaskPriority::urgent),
                                    task(QStringLiteral("someday"), TaskPriority::someday),
                                    task(QStringLiteral("urgent later"), TaskPriority::urgent, later),
                                    task(QStringLiteral("urgent sooner"), TaskPriority::urgent, kNow.addDays(2))});
        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        // "someday" is not counted. "deadline soon" is the fourth and drops off the list of three,
        // although its date is the earliest, because priority is compared before the deadline.
        QCOMPARE(summary.urgentCount, 4);
        QCOMPARE(titles(summary.urgentItems),
                 (QStringList{QStringLiteral("urgent sooner"), QStringLiteral("urgent later"),
                              QStringLiteral("urgent undated")}));
        // Without a D-day the badge is the priority word, in the user's language.
        QCOMPARE(summary.urgentItems[2].badge, QStringLiteral("Urgent"));
        // Due on May 7 with the clock at May 5, so two days remain.
        QCOMPARE(summary.urgentItems[0].badge, QStringLiteral("D-2"));
        QCOMPARE(summary.locale, QStringLiteral("en"));
    }

    void badgeWords_data()
    {
        QTest::addColumn<TaskPriority>("priority");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("en");
        QTest::newRow("urgent") << TaskPriority::urgent << QStringLiteral("긴급") << QStringLiteral("Urgent");
        QTest::newRow("deadline") << TaskPriority::deadline << QStringLiteral("마감임박") << QStringLiteral("Due soon");
        QTest::newRow("today") << TaskPriority::today << QStringLiteral("오늘") << QStringLiteral("Today");
    }

    void badgeWords()
    {
        QFETCH(TaskPriority, priority);
        QFETCH(QString, ko);
        QFETCH(QString, en);
        _provider->memo().applySyncedTasks({task(QStringLiteral("undated"), priority)});
        // One provider serves both languages in turn, so the words must follow the locale at the
        // time the summary is built.
        for (const bool korean : {true, false}) {
            _provider->setLocale(korean ? AppLocale::ko : AppLocale::en);
            const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
            // The row's priority decides which list holds the task, so both are joined. The check
            // for emptiness matters, as the loop below would pass without a single item.
            const QList<HomeWidgetSummary::Item> items = summary.urgentItems + summary.todayItems;
            QVERIFY(!items.isEmpty());
            for (const HomeWidgetSummary::Item &item : items)
                QCOMPARE(item.badge, korean ? ko : en);
        }
    }

    // Neither language pads the day or month with a zero: January 9 is "1월 9일" in Korean. English
    // uses a short month name.
    void todayLabel_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::newRow("ko") << AppLocale::ko << QDate(2026, 5, 5) << QStringLiteral("5월 5일");
        QTest::newRow("en") << AppLocale::en << QDate(2026, 5, 5) << QStringLiteral("May 5");
        QTest::newRow("en december") << AppLocale::en << QDate(2026, 12, 31) << QStringLiteral("Dec 31");
        QTest::newRow("ko january") << AppLocale::ko << QDate(2027, 1, 9) << QStringLiteral("1월 9일");
    }

    void todayLabel()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QDate, day);
        QFETCH(QString, label);
        // Replaces the clock from init() for this row. The day is captured by value, so the source
        // does not depend on this function's locals; cleanup() removes it.
        Clock::setSource([day] { return QDateTime(day, QTime(9, 0)); });
        _provider->setLocale(locale);
        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        QCOMPARE(summary.todayLabel, label);
        QCOMPARE(summary.locale, locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"));
    }

    void todaysEventsLocalFirstWithoutBlankTitles()
    {
        const QDateTime midnight = kNow.date().startOfDay();
        _provider->calendar().addCalendarEvent(task(QStringLiteral("dentist"), TaskPriority::today), midnight);
        _provider->calendar().addCalendarEvent(task(QStringLiteral("tomorrow"), TaskPriority::today),
                                               midnight.addDays(1));
        GoogleEvent standup{QStringLiteral("stand-up"), {}, kNow.addSecs(1800), false, QStringLiteral("g1")};
        // Dated today, so only its blank title can keep it out.
        GoogleEvent blank{QStringLiteral("  "), {}, kNow, false, QStringLiteral("g2")};
        // Has a title but no date, so it cannot belong to today.
        GoogleEvent undated{QStringLiteral("no date"), {}, std::nullopt, false, QStringLiteral("g3")};
        _provider->calendar().setGoogleEventsForTests({standup, blank, undated});

        const HomeWidgetSummary summary = controller()._buildHomeWidgetSummary();
        // Five events go in and two remain: the one for tomorrow, the blank one and the undated
        // one are not counted either.
        QCOMPARE(summary.eventCount, 2);
        QCOMPARE(summary.events, (QList<HomeWidgetSummary::Event>{{QStringLiteral("dentist"), QStringLiteral("zarvo")},
                                                                  {QStringLiteral("stand-up"), QStringLiteral("google")}}));
    }

    void summaryReachesTheWidgetAfterADataChange()
    {
        // The quotes and the line break have to be escaped in the file, and parsing must give back
        // the same text.
        _provider->memo().applySyncedTasks({task(QStringLiteral("call \"mom\"\n"), TaskPriority::today)});
        controller()._updateHomeWidgetSummary();
        QFile file(_widget->summaryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Kept as raw bytes because QJsonObject sorts its keys, so the parsed object could not
        // show the order they were written in.
        const QByteArray bytes = file.readAll();
        const QJsonObject json = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(json.value(QStringLiteral("todayCount")).toInt(), 1);
        QCOMPARE(json.value(QStringLiteral("todayItems")).toArray().at(0).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("call \"mom\"\n"));
        // The keys keep the order a widget host reads them in.
        QVERIFY2(bytes.startsWith("{\"updatedAt\":\"2026-05-05T10:00:00.000\",\"locale\":\"en\",\"todayLabel\":\"May 5\","
                                 "\"urgentCount\":0,\"todayCount\":1,\"eventCount\":0,\"urgentItems\":[],\"todayItems\":"),
                 bytes.constData());
        // Together with the check of the beginning this fixes events as the last key, without
        // spelling out the items in between.
        QVERIFY(bytes.endsWith(",\"events\":[]}"));

        // A line typed by the user reaches the widget without another call.
        QFile::remove(_widget->summaryPath());
        // The old file was removed just before, so finding one afterwards proves a new write.
        _provider->memo()._appendWidgetMemoLine(QStringLiteral("water plants"));
        QVERIFY(QFile::exists(_widget->summaryPath()));
    }

    // Quick adds are joined to the end of the memo. Both "\r\n" and "\n" end a line, and the empty
    // line between the two entries is dropped.
    void quickAddLinesBecomeMemoLinesOnce()
    {
        // The folder has to exist first, as opening a file for writing does not create it.
        QDir().mkpath(_dir.filePath(QStringLiteral("widget")));
        writeFile(_widget->quickAddsPath(), "buy milk\r\n\ncall 엄마\n");
        const int revision = _provider->memo().memoRevision();
        controller()._bootstrapHomeWidget();
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("first\nbuy milk\ncall 엄마"));
        QVERIFY(_provider->memo().memoRevision() > revision);
        // The file is removed once its lines are taken; left in place, it would offer the same
        // lines at the next resume.
        QVERIFY(!QFile::exists(_widget->quickAddsPath()));
        QVERIFY(QFile::exists(_widget->summaryPath()));
        // Turning the lines into tasks may end after the bootstrap has returned, so this waits
        // until the three lines have at least three tasks.
        QTRY_VERIFY(_provider->memo().rawTasks().size() >= 3);

        // Taken once: the next resume adds nothing.
        _provider->onAppResumed();
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("first\nbuy milk\ncall 엄마"));
    }

    // Only "free" and "structured" give a request, and a line break at the end does not matter.
    // QByteArray("") is empty but not null and makes an empty file, while QByteArray() is null and
    // makes none.
    void launchMode_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<std::optional<QString>>("request");
        QTest::newRow("free") << QByteArray("free\n") << std::optional<QString>(QStringLiteral("free"));
        QTest::newRow("structured") << QByteArray("structured") << std::optional<QString>(QStringLiteral("structured"));
        QTest::newRow("other") << QByteArray("voice") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray("") << std::optional<QString>();
        QTest::newRow("no file") << QByteArray() << std::optional<QString>();
    }

    void launchMode()
    {
        QFETCH(QByteArray, file);
        QFETCH(std::optional<QString>, request);
        if (!file.isNull()) {
            QDir().mkpath(_dir.filePath(QStringLiteral("widget")));
            writeFile(_widget->launchModePath(), file);
        }
        _provider->onAppResumed();
        QCOMPARE(_provider->quickAddRequest(), request);
        // The file is gone even when its word was not accepted, so "voice" is not read again at
        // each resume.
        QVERIFY(!QFile::exists(_widget->launchModePath()));
        // After this the request is spent, and another resume finds no file to make a new one
        // from.
        _provider->consumeQuickAddRequest();
        _provider->onAppResumed();
        QVERIFY(!_provider->quickAddRequest());
    }

    // With the plain HomeWidgetService in place of the folder one, bootstrap and resume still run
    // but bring in neither memo lines nor a request.
    void desktopBridgeAddsNothing()
    {
        // This replaces the widget from init(), so _widget must not be used in the rest of this
        // test.
        controller().setHomeWidgetForTests(std::make_unique<HomeWidgetService>());
        controller()._bootstrapHomeWidget();
        _provider->onAppResumed();
        QCOMPARE(_provider->memo().memoText(), QStringLiteral("first"));
        QVERIFY(!_provider->quickAddRequest());
    }
};

QTEST_GUILESS_MAIN(TestHomeWidgetController)
#include "test_home_widget_controller.moc"
