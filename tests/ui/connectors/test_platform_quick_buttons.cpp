/*
 * Drives the row of pinned platform dots with hand-made mouse events and compares what the dots
 * show with the pinned ids the provider holds. The widget tests build a fresh `Fixture`, put a
 * PlatformQuickButtons on its provider and read the row back through shownIds(). A drag has to go
 * through longPress() first and dropOn() second, because the move and release only mean a drop
 * once the row has a dragging id. The order arithmetic is also tested without widgets through the
 * static reorderedIds().
 */
#include "workspace_fixture.h"

#include "widgets/connectors/connector_picker_sheet.h"
#include "widgets/connectors/platform_quick_buttons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
// The base part is complete when this constructor body runs, so storePath() and `protection` can
// already be used to make the provider.
struct Fixture : ProviderFixture
{
    Fixture() { provider = providerOnStore(storePath(), protection); }
};

// Reads the ids from the dots themselves, in row order, so the result can be shorter than the
// stored pin list.
QStringList shownIds(PlatformQuickButtons &bar)
{
    QStringList ids;
    for (PlatformDot *dot : bar.row()->dots())
        ids << dot->platform().id;
    return ids;
}

// sendEvent() delivers synchronously, so the target's handler has finished when this returns.
// `buttons` is the state after the event: the left button for a press or a held move, none for the
// release.
void send(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// Holds the dot down until the long press starts the drag.
void longPress(PinnedPlatformsRow *row, PlatformDot *dot)
{
    const QPoint centre = dot->rect().center();
    send(dot, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // Polls with the event loop running, which lets the hold timer fire without a fixed wait here.
    QTRY_VERIFY(row->draggingId().has_value());
}

// Moves the held pointer over slot `slot` (its centre, in the row) and lets go.
void dropOn(PinnedPlatformsRow *row, PlatformDot *dragged, int slot)
{
    PlatformDot *target = row->dots().at(slot);
    // The target's geometry is in row coordinates, but the events go to the dot that took the
    // press, so the point is mapped into that dot. It usually lies outside the dot's own
    // rectangle.
    const QPoint inDragged = dragged->mapFrom(row, target->geometry().center());
    send(dragged, QEvent::MouseMove, inDragged, Qt::LeftButton);
    send(dragged, QEvent::MouseButtonRelease, inDragged, Qt::NoButton);
}
} // namespace

class TestPlatformQuickButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshProfileShowsTheDefaultRow()
    {
        Fixture f;
        PlatformQuickButtons bar(f.p());
        // Nothing has been pinned in this profile, so these four ids and their order are the
        // defaults.
        QCOMPARE(shownIds(bar), QStringList({"notion", "slack", "teams", "gmail"}));
        QCOMPARE(bar.row()->dots().first()->tip(), QStringLiteral("Notion  ·  Not connected  ·  hold & drag to reorder"));
        QCOMPARE(bar.row()->addButton()->tip(), QStringLiteral("Add connector"));
    }

    void rowSkipsIdsWithoutACatalogRow()
    {
        Fixture f;
        // "Notion" differs from the catalog id "notion" only in case and still gets no dot, so ids
        // match case-sensitively. Building the row only filters: the stored list keeps all four
        // entries.
        f.p().setPinnedPlatformIds({"gmail", "myspace", "Notion", "claude"});
        PlatformQuickButtons bar(f.p());
        QCOMPARE(shownIds(bar), QStringList({"gmail", "claude"}));
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"gmail", "myspace", "Notion", "claude"}));
    }

    void dropRule_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first onto last") << "a" << 3 << QStringList{"b", "c", "d", "a"};
        QTest::newRow("last onto first") << "d" << 0 << QStringList{"d", "a", "b", "c"};
        // The slot is the index in the finished order. Taking "b" out leaves a, c, d, and putting
        // it in at 2 gives a, c, b, d.
        QTest::newRow("second onto third") << "b" << 2 << QStringList{"a", "c", "b", "d"};
        QTest::newRow("slot past the end clamps") << "a" << 9 << QStringList{"b", "c", "d", "a"};
        QTest::newRow("unknown id keeps the order") << "x" << 0 << QStringList{"a", "b", "c", "d"};
    }
    void dropRule()
    {
        QFETCH(QString, dropped);
        QFETCH(int, slot);
        QFETCH(QStringList, order);
        QCOMPARE(PinnedPlatformsRow::reorderedIds({"a", "b", "c", "d"}, dropped, slot), order);
    }

    void longPressDragReordersAndStores()
    {
        Fixture f;
        // Declared after the fixture, so it is destroyed first and takes the bar with it while the
        // provider still exists.
        QWidget window;
        window.resize(400, 100);
        auto *bar = new PlatformQuickButtons(f.p(), &window);
        window.show();
        PinnedPlatformsRow *row = bar->row();
        PlatformDot *first = row->dots().first();
        longPress(row, first);
        // While dragged: its place faint, the others dimmed, the image shown.
        QVERIFY(first->placeholder());
        for (int i = 1; i < 4; ++i)
            QVERIFY(row->dots().at(i)->dimmed());
        QVERIFY(row->dragFeedback() && row->dragFeedback()->isVisible());
        dropOn(row, first, 3);
        // The new order is already stored when the release returns; the dots may follow later,
        // hence the polling compare after it.
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"slack", "teams", "gmail", "notion"}));
        QTRY_COMPARE(shownIds(*bar), QStringList({"slack", "teams", "gmail", "notion"}));
        QVERIFY(!bar->row()->draggingId());
    }

    void dropOnItsOwnSlotChangesNothing()
    {
        Fixture f;
        QWidget window;
        auto *bar = new PlatformQuickButtons(f.p(), &window);
        window.show();
        PinnedPlatformsRow *row = bar->row();
        PlatformDot *second = row->dots().at(1);
        longPress(row, second);
        dropOn(row, second, 1);
        QVERIFY(!row->draggingId());
        QVERIFY(!second->placeholder());
        QVERIFY(!row->dots().at(0)->dimmed());
        // Comparing pinned ids would prove nothing, since the defaults read the same whether
        // stored or not. The missing key shows that no write took place.
        QVERIFY(!f.prefs().contains(QStringLiteral("pinned_platform_quick_buttons")));
    }

    void reorderStoresOnlyTheShownIds()
    {
        Fixture f;
        f.p().setPinnedPlatformIds({"gmail", "myspace", "claude"});
        QWidget window;
        auto *bar = new PlatformQuickButtons(f.p(), &window);
        window.show();
        PinnedPlatformsRow *row = bar->row();
        longPress(row, row->dots().at(1));
        dropOn(row, row->dots().at(1), 0);
        // The row shows gmail and claude, so the drop at slot 0 writes claude, gmail. The hidden
        // "myspace" goes with this write, while merely showing the row leaves it stored.
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"claude", "gmail"}));
    }

    void addButtonOpensThePickerOverTheWindow()
    {
        Fixture f;
        QWidget window;
        window.resize(700, 500);
        auto *bar = new PlatformQuickButtons(f.p(), &window);
        window.show();
        QTest::mouseClick(bar->row()->addButton(), Qt::LeftButton, {}, bar->row()->addButton()->rect().center());
        auto *sheet = window.findChild<ConnectorPickerSheet *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // The sheet is a child widget laid over the window, not a top-level window of its own.
        QVERIFY(!sheet->isWindow());
        QCOMPARE(sheet->pillText(), QStringLiteral("4 pinned"));
    }

    void hoverAndPressScale()
    {
        Fixture f;
        QWidget window;
        auto *bar = new PlatformQuickButtons(f.p(), &window);
        window.show();
        PlatformDot *dot = bar->row()->dots().first();
        QCOMPARE(dot->targetScale(), 1.0);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(dot, &enter);
        QCOMPARE(dot->targetScale(), 1.07);
        // The target changes at once with the enter event, while the drawn scale gets there by
        // animation and has to be waited for.
        QTRY_COMPARE(dot->scale(), 1.07);
        send(dot, QEvent::MouseButtonPress, dot->rect().center(), Qt::LeftButton);
        // Pressing wins over hovering: no leave event was sent, yet the target drops from 1.07 to
        // 0.9.
        QCOMPARE(dot->targetScale(), 0.9);
    }
};

// The macro's main() creates the QApplication before the tests run. The .moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPlatformQuickButtons)
#include "test_platform_quick_buttons.moc"
