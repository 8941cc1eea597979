/*
 * Runs the narrow home layout, the wide top bar and the browser-agent drop zone against a
 * fixture's provider, and checks what they show and which controller state they change. The text
 * functions behind the date, the urgent line and the job counter are tested on their own from data
 * rows; the widget tests then check that the same texts reach the labels. Input goes in as taps or
 * as drag events sent straight to a widget, and results are read back from the widgets and from
 * the home and sync controllers. The widget tests share a replaceable clock, which is reset after
 * each test so that a fixed time can't leak into the next one.
 */
#include "workspace_fixture.h"

#include "providers/home/home_controller.h"
#include "providers/sync/sync_controller.h"
#include "utils/clock.h"
#include "widgets/home/browser_agent_drop_zone.h"
#include "widgets/home/narrow_home_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_drag.h"
#include "widgets/home/top_bar.h"

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// The text doubles as the id, so a test can look a task up by what it says, and two tasks in one
// list need different texts. Leaving dDay out means no deadline at all, which differs from 0, the
// day itself.
TaskItem task(const QString &text, TaskPriority priority, std::optional<qint64> dDay = std::nullopt, bool done = false)
{
    TaskItem t;
    t.id = text;
    t.rawText = text;
    t.displayText = text;
    t.priority = priority;
    t.dDay = dDay;
    t.isCompleted = done;
    return t;
}

// Panels without the memo pad and the board: only named places.
QWidget *plainPanel(int tab, QWidget *parent)
{
    // The object name is how the tests tell which tab is showing: tab 3 becomes "panel3". The
    // parent passed in owns the widget.
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("panel%1").arg(tab));
    return w;
}

} // namespace

class TestNarrowHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, also after a failed one. An
    // empty source takes away the fixed time that some tests install.
    void cleanup() { Clock::setSource({}); }

    void topDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("koShort");
        QTest::addColumn<QString>("enShort");
        QTest::newRow("morning") << QDateTime(QDate(2025, 3, 7), QTime(9, 7)) << QStringLiteral("2025년 3월 7일 (금)  09:07")
                                 << "Fri, Mar 7, 2025  09:07" << QStringLiteral("3월 7일 (금)") << "Mar 7";
        // Midnight and 23:59 pin the 24-hour form with leading zeros: 0:00 must read "00:00", not
        // "12:00" or "0:00". The two spaces before the time are part of the expected text.
        QTest::newRow("midnight") << QDateTime(QDate(2025, 12, 28), QTime(0, 0)) << QStringLiteral("2025년 12월 28일 (일)  00:00")
                                  << "Sun, Dec 28, 2025  00:00" << QStringLiteral("12월 28일 (일)") << "Dec 28";
        QTest::newRow("evening") << QDateTime(QDate(2026, 1, 5), QTime(23, 59)) << QStringLiteral("2026년 1월 5일 (월)  23:59")
                                 << "Mon, Jan 5, 2026  23:59" << QStringLiteral("1월 5일 (월)") << "Jan 5";
    }

    void topDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, ko);
        QFETCH(QString, en);
        QFETCH(QString, koShort);
        QFETCH(QString, enShort);
        QCOMPARE(TopBarText::topDate(AppLocale::ko, now), ko);
        QCOMPARE(TopBarText::topDate(AppLocale::en, now), en);
        QCOMPARE(TopBarText::shortDate(AppLocale::ko, now), koShort);
        QCOMPARE(TopBarText::shortDate(AppLocale::en, now), enShort);
    }

    void urgentLine_data()
    {
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<QString>("line"); // empty: none
        QTest::newRow("none urgent") << QList<TaskItem>{task("a", TaskPriority::today)} << "";
        QTest::newRow("completed urgent") << QList<TaskItem>{task("a", TaskPriority::urgent, 0, true)} << "";
        // The urgent task is second in the list and still found. Its bullet is stripped from the
        // title, and a dDay of 0 is written "D-DAY", so "• call" gives "D-DAY  call".
        QTest::newRow("due today") << QList<TaskItem>{task("b", TaskPriority::today), task("• call", TaskPriority::urgent, 0)}
                                   << "D-DAY  call";
        // The first urgent task in list order wins, even though the second one has a deadline in
        // two days. Without a deadline the line is the bare title, with no prefix.
        QTest::newRow("no deadline") << QList<TaskItem>{task("send", TaskPriority::urgent), task("x", TaskPriority::urgent, 2)}
                                     << "send";
    }

    void urgentLine()
    {
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(QString, line);
        // No line at all and an empty line compare equal here, so the rows can write "" for the
        // case where nothing is urgent.
        QCOMPARE(TopBarText::urgentLine(tasks).value_or(QString()), line);
    }

    void urgentPillFitsItsLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("korean") << QStringLiteral("D-1  보고서 제출 내일까지");
        QTest::newRow("english") << QStringLiteral("D-1  Submit report by tomorrow");
        QTest::newRow("due today") << QStringLiteral("D-DAY  보고서 제출");
        QTest::newRow("no d-day") << QStringLiteral("Call the bank");
    }

    // At the width it asks for, the pill shows its whole line; only a
    // narrower one cuts the title and keeps the D-day.
    void urgentPillFitsItsLine()
    {
        QFETCH(QString, line);
        UrgentPill pill;
        pill.setText(line);
        QCOMPARE(pill.shownText(pill.sizeHint().width()), line);
        if (line.startsWith(QStringLiteral("D-"))) {
            const QString shorter = pill.shownText(pill.sizeHint().width() - 30);
            // The part that must survive runs through the two blanks after the D-day. For "D-1
            // Submit report by tomorrow" the blanks start at index 3, so the first 5 characters,
            // "D-1  ", have to stay while the title ends in an ellipsis.
            QVERIFY2(shorter.startsWith(line.left(line.indexOf(QStringLiteral("  ")) + 2)), qPrintable(shorter));
            QVERIFY(shorter.endsWith(QChar(0x2026)));
        }
    }

    void fiveTabsAndReTapDoesNotNotify()
    {
        WorkspaceFixture f;
        NarrowHomeLayout narrow(f.p(), plainPanel);
        QCOMPARE(narrow.navItems().size(), 5);
        QCOMPARE(narrow.currentPanel()->objectName(), QStringLiteral("panel0"));
        // Counts notifications from here on. A tap on the tab already shown must add none, while
        // the move from tab 0 to tab 3 adds exactly one, however many properties it touches.
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        narrow.navItems()[0]->tap();
        QVERIFY(spy.isEmpty());
        narrow.navItems()[3]->tap();
        QCOMPARE(f.p().home().mobileTab(), 3);
        QCOMPARE(narrow.currentPanel()->objectName(), QStringLiteral("panel3"));
        QCOMPARE(spy.size(), 1);
        narrow.navItems()[3]->tap();
        QCOMPARE(spy.size(), 1);
        // Another value shows the memo pad.
        f.p().home().setMobileTab(9);
        QCOMPARE(narrow.currentPanel()->objectName(), QStringLiteral("panel0"));
    }

    void narrowBarShowsDateBadgeAndUrgentRow()
    {
        WorkspaceFixture f({QStringLiteral("보고서 제출")});
        Clock::setSource([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 7)); });
        QList<TaskItem> tasks{task(QStringLiteral("보고서 제출"), TaskPriority::urgent, 0)};
        // The replacement analyzer ignores its text and finishes without awaiting anything, so the
        // test can go on to build the layout with no wait. The lambda holds its own copy of the
        // list.
        f.memo().setAiAnalyzer([tasks](QString) -> QCoro::Task<QList<TaskItem>> { co_return tasks; });
        f.memo()._analyzeWithGemini();
        NarrowHomeLayout narrow(f.p(), plainPanel);
        // Switched after the layout is built, so the labels below show that an existing bar
        // follows a language change.
        f.p().setLocale(AppLocale::ko);
        QCOMPARE(narrow.dateLabel()->text(), QStringLiteral("3월 7일 (금)"));
        QCOMPARE(narrow.languageLabel()->text(), QStringLiteral("KO"));
        // The row around the pill is what gets hidden, not the pill itself. The layout is never
        // shown in this test, so isVisible() would be false either way; isHidden() reads the
        // widget's own flag and works without a window.
        QVERIFY(!narrow.urgentPill()->parentWidget()->isHidden());
        QCOMPARE(narrow.urgentPill()->text(), QStringLiteral("D-DAY  보고서 제출"));
        // Completing the one urgent task leaves nothing for the line, so the row has to go without
        // any further call from the test.
        f.memo().toggleTaskCompletion(tasks[0].id);
        QVERIFY(narrow.urgentPill()->parentWidget()->isHidden());
        // The menu button toggles the settings flag the wide layout shows.
        narrow.menuButton()->tap();
        QVERIFY(f.p().home().showSettings());
    }

    void refreshDoesNothingWhileSignedOut()
    {
        WorkspaceFixture f;
        NarrowHomeLayout narrow(f.p(), plainPanel);
        QVERIFY(!narrow.refreshButton()->isHidden());
        QVERIFY(narrow.refreshSpinner()->isHidden());
        narrow.refreshButton()->tap();
        QVERIFY(!f.p().sync().isRefreshingCloud());
    }

    void wideBarShowsDateAndBadge()
    {
        WorkspaceFixture f;
        Clock::setSource([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 7)); });
        TopBar bar(f.p());
        QCOMPARE(bar.dateLabel()->text(), QStringLiteral("Fri, Mar 7, 2025  09:07"));
        QCOMPARE(bar.languageLabel()->text(), QStringLiteral("EN"));
        QVERIFY(bar.urgentPill()->isHidden());
        bar.settingsButton()->tap();
        QVERIFY(f.p().home().showSettings());
    }

    // ------------------------------------------------------------ drop zone

    void dropZoneCounter_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("counter");
        QTest::newRow("idle") << 0 << 0 << "0/3";
        QTest::newRow("two running") << 2 << 0 << "2/3";
        // The queue length appears only when something waits: 3 running and 2 waiting give "3/3 ·
        // 2", while an empty queue adds no suffix.
        QTest::newRow("full with a queue") << 3 << 2 << QStringLiteral("3/3 · 2");
    }

    void dropZoneCounter()
    {
        QFETCH(int, running);
        QFETCH(int, waiting);
        QFETCH(QString, counter);
        QCOMPARE(BrowserAgentDropZone::counterText(running, waiting), counter);
    }

    void dropZoneTexts()
    {
        WorkspaceFixture f;
        BrowserAgentDropZone zone(f.p());
        QVERIFY(!zone.isBusy());
        QCOMPARE(zone.titleText(), QStringLiteral("MULTI AGENT ZONE"));
        QCOMPARE(zone.detailText(), QStringLiteral("  ·  Browser-Use parallel runner"));
        zone.setAgentState({3, 2, QStringLiteral("Opening the page")});
        QVERIFY(zone.isBusy());
        QCOMPARE(zone.detailText(), QStringLiteral("  ·  Opening the page"));
    }

    void onlyTasksHighlightTheZone_data()
    {
        QTest::addColumn<bool>("isTask");
        QTest::newRow("a task") << true;
        QTest::newRow("a file") << false;
    }

    void onlyTasksHighlightTheZone()
    {
        QFETCH(bool, isTask);
        WorkspaceFixture f;
        BrowserAgentDropZone zone(f.p());
        zone.resize(300, 38);
        zone.show();
        // The events below only point to this data and don't take it over, so it has to outlive
        // all of them and is deleted at the end.
        QMimeData *mime = isTask ? TaskDrag::mimeData(task(QStringLiteral("book"), TaskPriority::today)) : new QMimeData;
        if (!isTask)
            mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &enter);
        // A drag event starts out ignored, so being accepted means that the zone itself said yes.
        // A refused file must leave both the highlight and the title as they were.
        QCOMPARE(enter.isAccepted(), isTask);
        QCOMPARE(zone.isHighlighted(), isTask);
        QCOMPARE(zone.titleText(), isTask ? QStringLiteral("DROP TASK HERE") : QStringLiteral("MULTI AGENT ZONE"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&zone, &leave);
        QVERIFY(!zone.isHighlighted());

        if (isTask) {
            // The leave above ended the first drag, so the drop needs a new enter. This shows that
            // the highlight can come back and that a drop clears it just as a leave does.
            QDragEnterEvent again(QPoint(20, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&zone, &again);
            QVERIFY(zone.isHighlighted());
            QDropEvent drop(QPointF(20, 10), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&zone, &drop);
            QVERIFY(drop.isAccepted());
            QVERIFY(!zone.isHighlighted());
        }
        delete mime;
    }

    // A picture to look at, made only when ZARVO_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the narrow layout");
        WorkspaceFixture f({QStringLiteral("긴급 보고서 제출 오늘\n장보기\n발표 준비 3/20")});
        f.p().setLocale(AppLocale::ko);
        QList<TaskItem> tasks{task(QStringLiteral("보고서 제출"), TaskPriority::urgent, 0),
                              task(QStringLiteral("장보기"), TaskPriority::today)};
        f.memo().setAiAnalyzer([tasks](QString) -> QCoro::Task<QList<TaskItem>> { co_return tasks; });
        f.memo()._analyzeWithGemini();
        // No panel factory is passed here, unlike in the other tests, so the pictures show the
        // layout's own panels instead of the named placeholders.
        NarrowHomeLayout narrow(f.p());
        narrow.resize(420, 780);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        QTest::qWait(300);
        QVERIFY(narrow.grab().save(dir + QStringLiteral("/narrow_memo.png")));
        f.p().home().setMobileTab(1);
        QTest::qWait(300);
        QVERIFY(narrow.grab().save(dir + QStringLiteral("/narrow_board.png")));

        TopBar bar(f.p());
        bar.resize(1280, 54);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::qWait(200);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/top_bar.png")));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it; without it
// the Q_OBJECT members would not link.
QTEST_MAIN(TestNarrowHome)
#include "test_narrow_home.moc"
