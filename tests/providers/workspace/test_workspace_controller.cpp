#include "l10n/strings.h"
#include "workspace_fixture.h"

#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "services/sync/cloud_sync_service.h"
#include "theme/workspace_colors.h"
#include "utils/clock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

Bookmark bookmark(const QString &id, std::optional<QString> workspace)
{
    return Bookmark(id, id, QStringLiteral("https://example.com/") + id, std::nullopt, std::move(workspace));
}

QStringList bookmarkIds(const QList<Bookmark> &list)
{
    QStringList ids;
    for (const Bookmark &b : list)
        ids << b.id;
    return ids;
}

} // namespace

class TestWorkspaceController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Clock::setSource({}); }

    void displayName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "무제";
        QTest::newRow("blank") << "   " << "무제";
        QTest::newRow("default title") << "Page 7" << QStringLiteral("프로젝트 7");
        QTest::newRow("several blanks") << "Page   12" << QStringLiteral("프로젝트 12");
        QTest::newRow("ideographic space") << QStringLiteral("Page\u30007") << QStringLiteral("프로젝트 7");
        QTest::newRow("padded") << "  Page 7 " << QStringLiteral("프로젝트 7");
        QTest::newRow("no blank") << "Page7" << "Page7";
        QTest::newRow("lower case") << "page 3" << "page 3";
        QTest::newRow("full-width digit") << QStringLiteral("Page \uFF17") << QStringLiteral("Page \uFF17");
        QTest::newRow("more after the number") << "Page 7 notes" << "Page 7 notes";
        QTest::newRow("own name") << "  구글 해커톤  " << "구글 해커톤";
    }

    void displayName()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        MemoPage page;
        page.title = title;
        QCOMPARE(WorkspaceColors::displayName(page), shown);
    }

    void displayNameWithoutPage() { QCOMPARE(WorkspaceColors::displayName(nullptr), QStringLiteral("무제")); }

    // The fallback names follow the language; the user's own title never does.
    void displayNameInEachLanguage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::newRow("empty") << "" << "Untitled" << QStringLiteral("무제");
        QTest::newRow("default title") << "Page 7" << "Project 7" << QStringLiteral("프로젝트 7");
        // The name the app gave a page it added reads in the language too.
        QTest::newRow("added page") << "Project 3" << "Project 3" << QStringLiteral("프로젝트 3");
        QTest::newRow("added page, more after") << "Project 3b" << "Project 3b" << "Project 3b";
        QTest::newRow("own name") << QStringLiteral("구글 해커톤") << QStringLiteral("구글 해커톤") << QStringLiteral("구글 해커톤");
    }

    void displayNameInEachLanguage()
    {
        QFETCH(QString, title);
        MemoPage page;
        page.title = title;
        QTEST(WorkspaceColors::displayName(page, S::of(false)), "en");
        QTEST(WorkspaceColors::displayName(page, S::of(true)), "ko");
    }

    // The page tabs show a stored title as it stands, but the app's own
    // default names in the user's language.
    void tabTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::newRow("default page") << "Page 1" << "Page 1" << QStringLiteral("페이지 1");
        QTest::newRow("added page") << "Project 2" << "Project 2" << QStringLiteral("프로젝트 2");
        QTest::newRow("lower case is the user's") << "page 2" << "page 2" << "page 2";
        QTest::newRow("own name") << QStringLiteral("구글 해커톤") << QStringLiteral("구글 해커톤") << QStringLiteral("구글 해커톤");
    }

    void tabTitle()
    {
        QFETCH(QString, title);
        QTEST(WorkspaceColors::tabTitle(title, S::of(false)), "en");
        QTEST(WorkspaceColors::tabTitle(title, S::of(true)), "ko");
    }

    void accentFor_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("colorValue"); // -1: none
        QTest::addColumn<QColor>("accent");
        QTest::newRow("first") << 0 << qint64(-1) << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("wraps at eight") << 8 << qint64(-1) << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("negative counts as 0") << -3 << qint64(-1) << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("fourth") << 3 << qint64(-1) << QColor(0xF5, 0x9E, 0x0B);
        QTest::newRow("last") << 15 << qint64(-1) << QColor(0x63, 0x66, 0xF1);
        QTest::newRow("own colour wins") << 2 << qint64(0x80112233) << QColor(0x11, 0x22, 0x33, 0x80);
    }

    void accentFor()
    {
        QFETCH(int, index);
        QFETCH(qint64, colorValue);
        QFETCH(QColor, accent);
        MemoPage page;
        if (colorValue >= 0)
            page.colorValue = quint32(colorValue);
        QCOMPARE(WorkspaceColors::accentFor(page, index), accent);
    }

    void cutLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("six whole") << "abcdef" << "abcdef";
        QTest::newRow("seven cut") << "abcdefg" << QStringLiteral("abcdef…");
        QTest::newRow("korean") << QStringLiteral("학교 로봇 프로젝트") << QStringLiteral("학교 로봇 …");
        QTest::newRow("pair inside") << QStringLiteral("ab😀cdef") << QStringLiteral("ab😀cd…");
        QTest::newRow("pair across the cut") << QStringLiteral("abcde😀x") << QStringLiteral("abcde…");
        QTest::newRow("flag across the cut") << QStringLiteral("abcd🇰🇷x") << QStringLiteral("abcd…");
        QTest::newRow("combining mark across the cut") << QStringLiteral("abcdee\u0301x") << QStringLiteral("abcde…");
        QTest::newRow("one long emoji") << QStringLiteral("👨‍👩‍👧‍👦 family") << QStringLiteral("👨‍👩‍👧‍👦…");
        QTest::newRow("emoji exactly six units") << QStringLiteral("😀😀😀") << QStringLiteral("😀😀😀");
    }

    void cutLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(WorkspaceColors::cutLabel(text, 6), label);
    }

    void initialOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initial");
        QTest::newRow("untitled") << QStringLiteral("무제") << QStringLiteral("무");
        QTest::newRow("lower case") << "alpha" << "A";
        QTest::newRow("emoji") << QStringLiteral("🚀 launch") << QStringLiteral("🚀");
        QTest::newRow("combining") << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
        QTest::newRow("empty") << "" << "";
    }

    void initialOf()
    {
        QFETCH(QString, text);
        QFETCH(QString, initial);
        QCOMPARE(WorkspaceColors::initialOf(text), initial);
    }

    void activeGettersFollowTheMode()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        WorkspaceController &ws = f.p().workspaces();
        f.memo().switchPage(1);
        QCOMPARE(ws.activeWorkspaceId(), QStringLiteral("2"));
        QCOMPARE(ws.activeWorkspaceIndex(), 1);
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        ws.enterAllProjects();
        ws.enterAllProjects();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(ws.activeWorkspaceId(), QStringLiteral("__all__"));
        QCOMPARE(ws.activeWorkspaceIndex(), -1);
        QCOMPARE(ws.activeWorkspace()->id, QStringLiteral("2"));
    }

    void addWorkspace_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("storedIcon"); // empty: none
        QTest::newRow("blank title") << "  " << "" << "Project 3" << "";
        QTest::newRow("trimmed") << "  Hackathon " << QStringLiteral(" 🚀 ") << "Hackathon" << QStringLiteral("🚀");
        QTest::newRow("blank icon") << "Robots" << "   " << "Robots" << "";
    }

    void addWorkspace()
    {
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QString, storedTitle);
        QFETCH(QString, storedIcon);
        WorkspaceFixture f({QStringLiteral("alpha"), QStringLiteral("beta")});
        WorkspaceController &ws = f.p().workspaces();
        QVERIFY(!f.memo().rawTasks().isEmpty());
        ws.enterAllProjects();
        const int linesBefore = f.memo().memoLineCount();
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);

        const QString id = ws.addWorkspace(title, icon);

        QCOMPARE(f.memo().pages().size(), 3);
        const MemoPage &page = f.memo().pages().constLast();
        QCOMPARE(page.id, id);
        QCOMPARE(page.title, storedTitle);
        QCOMPARE(page.emoji.value_or(QString()), storedIcon);
        QVERIFY(page.text.isEmpty() && !page.colorValue && !page.updatedAt);
        QCOMPARE(f.memo().currentPageIndex(), 2);
        QVERIFY(f.memo().rawTasks().isEmpty());
        // Adding leaves the mode and the line counter of the previous page alone.
        QVERIFY(ws.allProjectsMode());
        QCOMPARE(f.memo().memoLineCount(), linesBefore);
        QVERIFY(spy.size() >= 1);
        QCOMPARE(f.aiCalls, 0);
        QCOMPARE(f.storedPages().constLast().id, id);
    }

    void addedWorkspacesNeverShareAnId()
    {
        WorkspaceFixture f;
        Clock::setSource([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0)); });
        WorkspaceController &ws = f.p().workspaces();
        const QString a = ws.addWorkspace(QStringLiteral("a"));
        const QString b = ws.addWorkspace(QStringLiteral("b"));
        QVERIFY(a != b);
        QCOMPARE(f.pageIds().size(), 3);
    }

    void setActiveWorkspace_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("allMode");
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("currentAfter");
        QTest::addColumn<bool>("allModeAfter");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<int>("analyses");
        QTest::newRow("already active") << 0 << false << "1" << 0 << false << false << 0;
        QTest::newRow("active while all projects") << 0 << true << "1" << 0 << false << true << 0;
        QTest::newRow("another one") << 0 << false << "3" << 2 << false << true << 1;
        QTest::newRow("another one while all projects") << 1 << true << "1" << 0 << false << true << 1;
        QTest::newRow("unknown id") << 1 << true << "nope" << 1 << true << false << 0;
        QTest::newRow("the all id") << 1 << false << "__all__" << 1 << false << false << 0;
    }

    void setActiveWorkspace()
    {
        QFETCH(int, current);
        QFETCH(bool, allMode);
        QFETCH(QString, select);
        QFETCH(int, currentAfter);
        QFETCH(bool, allModeAfter);
        QFETCH(bool, notified);
        QFETCH(int, analyses);
        WorkspaceFixture f({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        f.memo().switchPage(current);
        if (allMode)
            f.memo().setAllProjectsMode(true);
        QTRY_VERIFY(!f.memo().isAnalyzing());
        f.aiCalls = 0;
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);

        f.p().workspaces().setActiveWorkspace(select);

        QCOMPARE(f.memo().currentPageIndex(), currentAfter);
        QCOMPARE(f.memo().allProjectsMode(), allModeAfter);
        QCOMPARE(!spy.isEmpty(), notified);
        QCOMPARE(f.aiCalls, analyses);
    }

    void updateWorkspaceMeta_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("titleAfter");
        QTest::addColumn<QString>("iconAfter"); // empty: none
        QTest::newRow("rename and icon") << QStringLiteral(" 🤖 ") << "  Robots  " << "Robots" << QStringLiteral("🤖");
        QTest::newRow("blank name keeps the title") << QStringLiteral("📈") << "   " << "Page 2" << QStringLiteral("📈");
        QTest::newRow("blank icon removes it") << " " << "Invest" << "Invest" << "";
    }

    void updateWorkspaceMeta()
    {
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, titleAfter);
        QFETCH(QString, iconAfter);
        WorkspaceFixture f({QStringLiteral("one"), QStringLiteral("two")});
        const QDateTime now(QDate(2025, 3, 1), QTime(9, 30));
        Clock::setSource([now] { return now; });
        SyncController &sync = f.p().sync();
        sync.cloudSync().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        sync.cloudSync().timings().debounceMs = 600'000;
        sync.cloudSync().configure(QStringLiteral("token"));
        f.p().workspaces().updateWorkspaceMeta(QStringLiteral("1"), QStringLiteral("🚀"), QStringLiteral("Old"));
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);

        f.p().workspaces().updateWorkspaceMeta(QStringLiteral("2"), icon, title);

        const MemoPage &page = f.memo().pages().at(1);
        QCOMPARE(page.title, titleAfter);
        QCOMPARE(page.emoji.value_or(QString()), iconAfter);
        // The edit is dated and sent, so that the other devices take it.
        QCOMPARE(page.updatedAt, std::optional<QDateTime>(now));
        QVERIFY(sync.cloudSync().debounceTimer()->isActive());
        QVERIFY(sync.cloudPushPending());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(f.storedPages().at(1).title, titleAfter);
        sync.disconnect();
    }

    void updateUnknownWorkspaceChangesNothing()
    {
        WorkspaceFixture f({QStringLiteral("one")});
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        f.p().workspaces().updateWorkspaceMeta(QStringLiteral("9"), QStringLiteral("🚀"), QStringLiteral("x"));
        QVERIFY(spy.isEmpty());
        QCOMPARE(f.memo().pages().at(0).title, QStringLiteral("Page 1"));
    }

    void removeWorkspace_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QStringList>("idsAfter");
        QTest::addColumn<QString>("activeAfter");
        QTest::newRow("before the active one") << 3 << 2 << "1" << QStringList{"2", "3"} << "3";
        QTest::newRow("after the active one") << 3 << 0 << "2" << QStringList{"1", "3"} << "1";
        QTest::newRow("the active one") << 3 << 1 << "2" << QStringList{"1", "3"} << "3";
        QTest::newRow("the active last one") << 3 << 2 << "3" << QStringList{"1", "2"} << "2";
        QTest::newRow("unknown id") << 2 << 0 << "9" << QStringList{"1", "2"} << "1";
        QTest::newRow("the only one") << 1 << 0 << "1" << QStringList{"1"} << "1";
    }

    void removeWorkspace()
    {
        QFETCH(int, pageCount);
        QFETCH(int, current);
        QFETCH(QString, remove);
        QFETCH(QStringList, idsAfter);
        QFETCH(QString, activeAfter);
        QStringList texts;
        for (int i = 0; i < pageCount; ++i)
            texts << QStringLiteral("task on page %1").arg(i + 1);
        WorkspaceFixture f(texts);
        f.memo().switchPage(current);
        QTRY_VERIFY(!f.memo().isAnalyzing());

        f.p().workspaces().removeWorkspace(remove);

        QCOMPARE(f.pageIds(), idsAfter);
        QCOMPARE(f.p().workspaces().activeWorkspaceId(), activeAfter);
        QTRY_VERIFY(!f.memo().isAnalyzing());
        // The board shows the active workspace's own tasks.
        QCOMPARE(rawTexts(f.memo().rawTasks()), QStringList{f.memo().memoText()});
        QStringList stored;
        for (const MemoPage &page : f.storedPages())
            stored << page.id;
        QCOMPARE(stored, idsAfter);
    }

    void removeWorkspaceTakesOnlyItsBookmarks()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        WorkspaceController &ws = f.p().workspaces();
        ChatController &chat = f.p().chat();
        chat.setBookmarks({bookmark(QStringLiteral("mine"), QStringLiteral("1")),
                         bookmark(QStringLiteral("other"), QStringLiteral("2")),
                         bookmark(QStringLiteral("everywhere"), std::nullopt),
                         bookmark(QStringLiteral("all view"), QStringLiteral("__all__")),
                         bookmark(QStringLiteral("mine too"), QStringLiteral("1"))});
        ws.removeWorkspace(QStringLiteral("1"));
        const QStringList kept{QStringLiteral("other"), QStringLiteral("everywhere"), QStringLiteral("all view")};
        QCOMPARE(bookmarkIds(chat.bookmarks()), kept);
        chat._loadBookmarks();
        QCOMPARE(bookmarkIds(chat.bookmarks()), kept);
    }

    // With several pages the board shows the tasks whose line stands on the
    // current page. A keystroke that leaves those lines standing hands out
    // the same list (the views tell a change by its identity); one that
    // changes a task's line hands out the list without that task.
    void currentPageTasksChangeOnlyWithTheirLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QStringList>("shown");
        const QString page = QStringLiteral("report due 3/7\ncall the bank\n");
        QTest::newRow("typing on a line of its own") << page + QStringLiteral("wri") << true
                                                     << QStringList{"report due 3/7", "call the bank"};
        QTest::newRow("typing at a task's end") << QStringLiteral("report due 3/7\ncall the bank now\n") << false
                                                << QStringList{"report due 3/7"};
        QTest::newRow("a task's line cleared") << QStringLiteral("\ncall the bank\n") << false
                                               << QStringList{"call the bank"};
    }

    void currentPageTasksChangeOnlyWithTheirLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, same);
        QFETCH(QStringList, shown);
        WorkspaceFixture f({QStringLiteral("report due 3/7\ncall the bank\n"), QStringLiteral("other page")});
        f.memo()._analyzeWithGemini();
        QTRY_COMPARE(f.memo().rawTasks().size(), 2);
        QTRY_VERIFY(!f.memo().isAnalyzing());
        const QList<TaskItem> before = f.memo().tasks();
        QCOMPARE(before.size(), 2);

        // The same number of lines: no analysis starts.
        f.memo().updateMemo(text);
        QCOMPARE(f.memo().rawTasks().size(), 2);
        const QList<TaskItem> after = f.memo().tasks();
        QCOMPARE(after.isSharedWith(before), same);
        QCOMPARE(rawTexts(after), shown);
        QVERIFY(f.memo().tasks().isSharedWith(after));
    }

    void overviewUsesLastAnalysisForTheCurrentPage()
    {
        WorkspaceFixture f({QStringLiteral("alpha 3/7\nbeta"), QStringLiteral("gamma\ndelta")});
        // The analysis of the current page answers differently from the parser.
        TaskItem only;
        only.id = QStringLiteral("t");
        only.rawText = QStringLiteral("from the AI");
        f.memo().setAiAnalyzer([only](QString) -> QCoro::Task<QList<TaskItem>> { co_return QList<TaskItem>{only}; });
        f.memo()._analyzeWithGemini();
        QTRY_COMPARE(f.memo().rawTasks().size(), 1);
        f.memo().setAllProjectsMode(true);

        const QList<ProjectOverview> projects = f.p().workspaces().buildProjectsOverview();

        QCOMPARE(projects.size(), 2);
        QCOMPARE(projects[0].index, 0);
        QCOMPARE(rawTexts(projects[0].tasks), QStringList{QStringLiteral("from the AI")});
        QCOMPARE(projects[1].index, 1);
        QCOMPARE(projects[1].page.id, QStringLiteral("2"));
        QCOMPARE(projects[1].tasks.size(), 2);
    }

    void projectOverviewLists()
    {
        const QDateTime day(QDate(2025, 3, 1), QTime(0, 0));
        const auto task = [&](const QString &text, int dayOffset, bool done) {
            TaskItem t;
            t.rawText = text;
            t.isCompleted = done;
            if (dayOffset >= 0)
                t.deadline = day.addDays(dayOffset);
            return t;
        };
        ProjectOverview p{MemoPage{}, 0,
                          {task(QStringLiteral("late"), 5, false), task(QStringLiteral("undated"), -1, false),
                           task(QStringLiteral("done"), 1, true), task(QStringLiteral("soon"), 2, false)}};
        QCOMPARE(rawTexts(p.openTasks()), (QStringList{"late", "undated", "soon"}));
        QCOMPARE(rawTexts(p.datedOpenTasks()), (QStringList{"soon", "late"}));
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceController)
#include "test_workspace_controller.moc"
