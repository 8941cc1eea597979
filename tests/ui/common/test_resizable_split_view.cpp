/*
 * Drives a split view, two panes with a divider between them, and reads back its share, geometry
 * and collapsed state. Each case starts from a fresh view of 1000 by 600 px, so a share times 1000
 * is the left pane's width in pixels. The divider is moved by a pixel offset through dragDivider()
 * or by mouse events. The cases that change the theme flag or the app's language put them back,
 * since both outlive the view.
 */
#include "paint_count.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/resizable_split_view.h"
#include "widgets/common/resize_handle.h"
#include "widgets/common/tap_box.h"

#include <QScopeGuard>
#include <QTest>

class TestResizableSplitView : public QObject
{
    Q_OBJECT

private:
    // The home screen's split at 1000 px.
    static std::unique_ptr<ResizableSplitView> make()
    {
        // The numbers are the initial share, the minimum, the maximum and the share below which
        // the left pane collapses, as the drag rows bear out.
        auto view = std::make_unique<ResizableSplitView>(new QWidget, new QWidget, 0.6, 0.05, 0.8, 0.12);
        view->resize(1000, 600);
        view->show();
        return view;
    }

private Q_SLOTS:
    // The home refreshes its handles at every notification: only a new
    // theme repaints the bar.
    void dividerRepaintsOnlyForANewTheme()
    {
        auto view = make();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        ResizeHandle *divider = view->divider();
        PaintCount count;
        count.watch(divider);
        // Delivers the paints left over from showing the view and then clears the tally, so that
        // only paints caused by refresh() are counted.
        PaintCount::flush();
        count.painted.clear();

        divider->refresh();
        PaintCount::flush();
        QCOMPARE(count.of(divider), 0);

        const bool wasDark = AppTheme::isDark;
        // A failed check returns from the function at once; the guard restores the global flag on
        // that path too.
        const auto restore = qScopeGuard([&] { AppTheme::isDark = wasDark; });
        AppTheme::isDark = !wasDark;
        divider->refresh();
        PaintCount::flush();
        QVERIFY(count.of(divider) > 0);
    }

    void startsShownAtTheInitialShare()
    {
        auto view = make();
        QCOMPARE(view->ratio(), 0.6);
        QCOMPARE(view->leftPane()->width(), 600);
        QCOMPARE(view->divider()->geometry(), QRect(600, 0, 5, 600));
        // The divider takes 5 px after the left pane's 600, so the right pane starts at 605 and
        // gets 1000 - 605 = 395.
        QCOMPARE(view->rightPane()->geometry(), QRect(605, 0, 395, 600));
    }

    void drag_data()
    {
        QTest::addColumn<qreal>("target");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("past the maximum stops at 0.8") << 0.9 << false << 0.8;
        QTest::newRow("inside the bounds") << 0.45 << false << 0.45;
        QTest::newRow("at the threshold stays shown") << 0.12 << false << 0.12;
        // 0.1 is above the minimum of 0.05 but below the threshold of 0.12, so the pane collapses.
        // The share stays at the 0.6 it had before the drag, ready for restoring.
        QTest::newRow("below the threshold collapses") << 0.1 << true << 0.6;
        QTest::newRow("below the minimum collapses") << 0.01 << true << 0.6;
    }

    void drag()
    {
        QFETCH(qreal, target);
        QFETCH(bool, collapsed);
        QFETCH(qreal, ratio);
        auto view = make();
        // Turns the target share into an offset from the initial 600 px: 0.45 gives (0.45 - 0.6) *
        // 1000 = -150.
        view->dragDivider((target - 0.6) * 1000);
        QCOMPARE(view->isCollapsed(), collapsed);
        QVERIFY(qAbs(view->ratio() - ratio) < 1e-9);
    }

    void collapsedStripAndRestore()
    {
        auto view = make();
        view->dragDivider(-150); // 0.45
        // The left edge would land at 450 - 400 = 50 px. The collapse must keep 0.45, which the
        // expand button brings back below.
        view->dragDivider(-400); // 0.05: collapses
        QVERIFY(view->isCollapsed());
        QVERIFY(view->leftPane()->isHidden());
        QVERIFY(view->divider()->isHidden());
        QCOMPARE(view->collapsedStrip()->geometry(), QRect(0, 0, 36, 600));
        QCOMPARE(view->rightPane()->geometry(), QRect(36, 0, 964, 600));
        QCOMPARE(view->expandButton()->toolTip(), QStringLiteral("Open memo pad"));
        // The app's language is put in effect app-wide; the view follows it.
        installAppTranslations(AppLocale::ko);
        // Polled, as the view need not have the new text by the time the call returns.
        QTRY_COMPARE(view->expandButton()->toolTip(), QStringLiteral("메모 패드 열기"));
        installAppTranslations(AppLocale::en);
        QTRY_COMPARE(view->expandButton()->toolTip(), QStringLiteral("Open memo pad"));
        QTRY_VERIFY(view->buttonScale() > 0.9);

        QTest::mouseClick(view->expandButton(), Qt::LeftButton);
        QVERIFY(!view->isCollapsed());
        QVERIFY(qAbs(view->ratio() - 0.45) < 1e-9);
        QCOMPARE(view->leftPane()->width(), 450);
    }

    void mouseDragOnTheDivider()
    {
        auto view = make();
        ResizeHandle *divider = view->divider();
        QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(2, 300));
        // The point is relative to the divider: grabbed at x 2 and moved to x 102, it goes 100 px,
        // from 600 to 700. The release repeats the point and must not drag further, even though
        // the divider may have moved under it by then.
        QTest::mouseMove(divider, QPoint(102, 300));
        QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(102, 300));
        QVERIFY(qAbs(view->ratio() - 0.7) < 1e-9);
    }

    void resizingKeepsTheShare()
    {
        auto view = make();
        view->dragDivider(-100); // 0.5
        view->resize(1400, 600);
        // Half of 1400; a pane that kept its pixels would still be 500 wide.
        QCOMPARE(view->leftPane()->width(), 700);
    }
};

QTEST_MAIN(TestResizableSplitView)
#include "test_resizable_split_view.moc"
