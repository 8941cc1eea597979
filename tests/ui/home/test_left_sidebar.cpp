/*
 * Drives the left sidebar and its slot from both ends. Some tests change the provider's state
 * (locale, page, tab, width) and read what the widgets then show or repaint; others tap, click or
 * drag the widgets and read the state back from the home controller. Tests that measure, paint or
 * send real mouse events first wait for the window to be exposed, while the rest work on widgets
 * that are never shown.
 */
#include "workspace_fixture.h"
#include "paint_count.h"
#include "shown_texts.h"

#include "providers/home/home_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "widgets/home/left_sidebar.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/tap_box.h"

#include <QFontMetrics>
#include <QStackedWidget>
#include <QTest>

// Each test declares its fixture before the widget, so the widget is destroyed first and its
// provider outlives it.
class TestLeftSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header_data()
    {
        // The first three columns are input, the last three what the header must show in Korean.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<bool>("allProjects");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower-case initial") << "alpha" << "" << false << "A" << QStringLiteral("현재 프로젝트") << "alpha";
        QTest::newRow("emoji") << "Robots" << QStringLiteral("🤖") << false << QStringLiteral("🤖")
                               << QStringLiteral("현재 프로젝트") << "Robots";
        // A default title is translated before the badge takes its initial: "Page 2" is shown as
        // "프로젝트 2", so the badge reads "프" and not "P".
        QTest::newRow("default title") << "Page 2" << "" << false << QStringLiteral("프") << QStringLiteral("현재 프로젝트")
                                       << QStringLiteral("프로젝트 2");
        // The combined view overrides the page's own title and initial, although the page is still
        // called "alpha".
        QTest::newRow("all projects") << "alpha" << "" << true << QStringLiteral("⚡") << QStringLiteral("통합 보기")
                                      << QStringLiteral("전체 프로젝트");
    }

    void header()
    {
        QFETCH(QString, title);
        QFETCH(QString, emoji);
        QFETCH(bool, allProjects);
        QFETCH(QString, badge);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        // Pages are switched by zero-based index but named by id: index 1 is the page with id "2",
        // so the title set next belongs to the current page.
        f.memo().switchPage(1);
        f.memo().setPageMeta(QStringLiteral("2"), title, emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji));
        f.p().setLocale(AppLocale::ko);
        LeftSidebar sidebar(f.p());
        sidebar.resize(252, 600);
        // Only the other branch notifies by hand; entering the combined view has to show in the
        // already built sidebar without a further call here.
        if (allProjects)
            f.p().workspaces().enterAllProjects();
        else
            f.p().notifyListeners();
        QCOMPARE(sidebar.badgeText(), badge);
        QCOMPARE(sidebar.captionText(), caption);
        QCOMPARE(sidebar.titleText(), shown);
        // Brand blue for all projects, else the second palette colour.
        QCOMPARE(sidebar.accent(), allProjects ? QColor(0x25, 0x63, 0xEB) : QColor(0x8B, 0x5C, 0xF6));
    }

    // The segment labels read whole at the default width, in both languages,
    // at a size still readable; the sidebar's own texts follow the language.
    void segmentsReadWholeAtTheDefaultWidth_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("en") << false << QStringList{QStringLiteral("Chats"), QStringLiteral("Links"), QStringLiteral("Macros")};
        QTest::newRow("ko") << true << QStringList{QStringLiteral("채팅"), QStringLiteral("북마크"), QStringLiteral("자동화")};
    }

    void segmentsReadWholeAtTheDefaultWidth()
    {
        QFETCH(bool, korean);
        QFETCH(QStringList, labels);
        WorkspaceFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // The width is set both in the controller and on the widget, because the sidebar stands
        // alone here, without the slot around it.
        f.p().home().setLeftSidebarWidth(HomeController::kSidebarDefaultWidth);
        LeftSidebar sidebar(f.p());
        sidebar.setFixedWidth(int(HomeController::kSidebarDefaultWidth));
        sidebar.resize(int(HomeController::kSidebarDefaultWidth), 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // One size serves all three segments, so the longest label of a language decides how small
        // the text gets.
        const int px = sidebar.segmentTextPx();
        QVERIFY2(px >= 11, qPrintable(QString::number(px)));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sidebar.segmentLabel(i), labels[i]);
            QCOMPARE(sidebar.segments()[i]->toolTip(), labels[i]);
            // Leaves 4 pixels free: a segment 80 wide may hold a label of at most 76.
            const int room = sidebar.segments()[i]->width() - 4;
            // The font depends on the selection, so a label that fits in one state could still be
            // cut in the other.
            for (bool selected : {false, true})
                QVERIFY2(QFontMetrics(sidebar.segmentFont(px, selected)).horizontalAdvance(labels[i]) <= room,
                         qPrintable(labels[i]));
        }
        if (!korean) {
            for (const QString &text : {sidebar.captionText(), sidebar.collapseButton()->toolTip()})
                QVERIFY2(!hasHangul(text), qPrintable(text));
        }
    }

    // Each notification refreshes the sidebar: typing repaints none of it, a
    // new tab its segments, a new workspace its badge.
    void repaintsOnlyWhatChanged()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        LeftSidebar sidebar(f.p());
        sidebar.resize(252, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        PaintCount count;
        auto *badge = sidebar.findChild<QWidget *>(QStringLiteral("projectBadge"));
        QVERIFY(badge);
        for (QWidget *w : QList<QWidget *>{&sidebar, badge, sidebar.segments()[0], sidebar.segments()[1]})
            count.watch(w);
        // Repaints are only scheduled by update(), so the events must be processed before the
        // counts mean anything.
        const auto settle = [&] {
            sidebar.refresh();
            QApplication::processEvents();
        };
        // Uses up the paints left over from showing the window; clearing the counts afterwards
        // gives the checks a baseline of zero.
        settle();
        count.painted.clear();

        f.memo().updateMemo(QStringLiteral("a typed line"));
        settle();
        QCOMPARE(count.painted.size(), 0);

        // The sidebar starts on tab 0, so this changes two segments: one loses the selection and
        // the other gains it.
        f.p().home().setLeftSidebarTab(1);
        settle();
        QVERIFY(count.painted.value(sidebar.segments()[0]) > 0);
        QVERIFY(count.painted.value(sidebar.segments()[1]) > 0);

        // Drops the counts of the tab change, so that a painted badge can only come from the page
        // switch.
        count.painted.clear();
        f.memo().switchPage(1);
        settle();
        QVERIFY(count.painted.value(badge) > 0);
    }

    void segmentsSwitchTheListArea()
    {
        WorkspaceFixture f;
        LeftSidebar sidebar(f.p());
        QCOMPARE(sidebar.segments().size(), 3);
        QCOMPARE(sidebar.listArea()->currentWidget()->objectName(), QStringLiteral("chatHistoryList"));
        // tap() runs the segment's action directly, so no shown window or event loop is needed.
        // The tap has to change the controller's tab as well as the visible list.
        sidebar.segments()[1]->tap();
        QCOMPARE(f.p().home().leftSidebarTab(), 1);
        QCOMPARE(sidebar.listArea()->currentWidget()->objectName(), QStringLiteral("bookmarkList"));
        sidebar.segments()[2]->tap();
        QCOMPARE(sidebar.listArea()->currentWidget()->objectName(), QStringLiteral("recipeList"));
        // Its tooltip in the chosen language.
        QCOMPARE(sidebar.collapseButton()->toolTip(), QStringLiteral("Collapse sidebar"));
        // A sidebar that already exists must take up the new language on a notification, not just
        // when it is built.
        f.p().setLocale(AppLocale::ko);
        f.p().notifyListeners();
        QCOMPARE(sidebar.collapseButton()->toolTip(), QStringLiteral("사이드바 접기"));
    }

    // A real click goes through the window's hit test, which skips any
    // widget transparent to the mouse together with its children.
    void segmentsTakeRealClicks_data()
    {
        QTest::addColumn<int>("segment");
        QTest::newRow("북마크") << 1;
        QTest::newRow("자동화") << 2;
        QTest::newRow("채팅 after another") << 0;
    }

    void segmentsTakeRealClicks()
    {
        QFETCH(int, segment);
        WorkspaceFixture f;
        LeftSidebar sidebar(f.p());
        sidebar.resize(252, 600);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // The sidebar starts on tab 0, so clicking that segment would pass even if the click were
        // lost. Starting from tab 2 means a 0 can only come from the click.
        if (segment == 0)
            f.p().home().setLeftSidebarTab(2);
        TapBox *target = sidebar.segments()[segment];
        // The sidebar is itself the window, so its coordinates are those the window's mouse event
        // needs.
        const QPoint at = target->mapTo(&sidebar, target->rect().center());
        // Fails early, before the click, if another widget covers the segment or a child of it
        // would take the mouse.
        QCOMPARE(sidebar.childAt(at), static_cast<QWidget *>(target));
        QTest::mouseClick(sidebar.windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(f.p().home().leftSidebarTab(), segment);
        QCOMPARE(sidebar.listArea()->currentIndex(), segment);
    }

    void slotCollapsesAndResizes()
    {
        WorkspaceFixture f;
        f.p()._loadLeftSidebarState();
        LeftSidebarSlot slot(f.p());
        // The slot is never shown, so isVisible() would be false for its parts throughout;
        // isHidden() tells which of them were hidden explicitly.
        QVERIFY(!slot.sidebar()->isHidden() && !slot.handle()->isHidden() && slot.collapsedRail()->isHidden());
        QCOMPARE(slot.sidebar()->width(), 252);

        // The argument is a change in width, not a position: 252 + 30 = 282.
        slot.handle()->onDragUpdate(30);
        QCOMPARE(f.p().home().leftSidebarWidth(), 282.0);
        QCOMPARE(slot.sidebar()->width(), 282);
        // 282 - 500 would be negative, so the width stops at its minimum of 190.
        slot.handle()->onDragUpdate(-500);
        QCOMPARE(f.p().home().leftSidebarWidth(), 190.0);
        // A double click returns to the default 252, whatever width the drags left behind.
        slot.handle()->onDoubleClick();
        QCOMPARE(f.p().home().leftSidebarWidth(), 252.0);

        // Collapsing swaps the sidebar and its handle for the rail; expanding below brings the
        // sidebar back.
        slot.sidebar()->collapseButton()->tap();
        QVERIFY(slot.sidebar()->isHidden() && slot.handle()->isHidden() && !slot.collapsedRail()->isHidden());
        QCOMPARE(slot.collapsedRail()->width(), CollapsedSidebarRail::kWidth);
        QCOMPARE(slot.collapsedRail()->expandButton()->toolTip(), QStringLiteral("Expand sidebar"));
        f.p().setLocale(AppLocale::ko);
        f.p().notifyListeners();
        QCOMPARE(slot.collapsedRail()->expandButton()->toolTip(), QStringLiteral("사이드바 펼치기"));
        slot.collapsedRail()->expandButton()->tap();
        QVERIFY(!slot.sidebar()->isHidden());
    }
};

QTEST_MAIN(TestLeftSidebar)
#include "test_left_sidebar.moc"
