/*
 * Opens the connector picker over a window and taps its tiles as a user would. After the taps it
 * compares two lists that can differ: the pinned ids in the provider, and the picker's own list
 * with its count pill and tile marks. Other cases check the number of columns at given window
 * widths, the card's height limit and the close button. Each case makes its own Fixture, so pins
 * do not carry over between them.
 */
#include "workspace_fixture.h"

#include "widgets/connectors/connector_picker_sheet.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
const QStringList kDefault{"notion", "slack", "teams", "gmail"};

// The window is a member here and the provider comes from the base, so the window, and with it the
// sheet it owns, is destroyed before the provider the sheet was given.
struct Fixture : ProviderFixture
{
    QWidget window;
    Fixture(int width = 700)
    {
        provider = providerOnStore(storePath(), protection);
        window.resize(width, 700);
        window.show();
    }
    ConnectorPickerSheet *open()
    {
        auto *sheet = new ConnectorPickerSheet(p(), &window);
        // open() shows the dialog and returns, so the test can go on to click in it; exec() would
        // wait for it to close.
        sheet->open();
        return sheet;
    }
    void tap(ConnectorPickerSheet *sheet, const QString &id)
    {
        ConnectorTile *tile = sheet->tile(id);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
};

// Collects ids in the order of the tiles, not in the order of pinning. It can equal kDefault only
// because the default tiles stand in that same order.
QStringList marked(ConnectorPickerSheet *sheet)
{
    QStringList ids;
    for (ConnectorTile *t : sheet->tiles())
        if (t->isPinned())
            ids << t->platform().id;
    return ids;
}
} // namespace

class TestConnectorPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheDefaultPinned()
    {
        Fixture f;
        auto *sheet = f.open();
        QCOMPARE(sheet->pinned(), kDefault);
        QCOMPARE(sheet->pillText(), QStringLiteral("4 pinned"));
        QCOMPARE(marked(sheet), QStringList({"notion", "slack", "teams", "gmail"}));
        QCOMPARE(sheet->tiles().size(), 16);
        QCOMPARE(sheet->categoryOrder(),
                 QStringList({"Workspace", "Messaging", "Mail", "Calendar", "AI", "Office", "Design", "Project"}));
        // Drive comes last in the catalog but joins the first group.
        QCOMPARE(sheet->tile(QStringLiteral("drive"))->property("category").toString(), QStringLiteral("Workspace"));
        QCOMPARE(ConnectorTile::statusLabel(PlatformStatus::account, LinkState::connected), QStringLiteral("Connected"));
        // Without a link state, an account platform reads as not connected.
        QCOMPARE(ConnectorTile::statusLabel(PlatformStatus::account), QStringLiteral("Not connected"));
        QCOMPARE(ConnectorTile::statusLabel(PlatformStatus::comingSoon), QStringLiteral("Soon"));
        QCOMPARE(ConnectorTile::statusLabel(PlatformStatus::external), QStringLiteral("Open"));
    }

    // A tap toggles a pin whatever the platform's status. A new id goes to the end and a removed
    // one closes the gap: four pins become five with claude, six with jira, five without slack and
    // four without claude, so the pill is back at 4 with a different set.
    void tapsAppendAndRemove()
    {
        Fixture f;
        auto *sheet = f.open();
        f.tap(sheet, QStringLiteral("claude")); // external
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"notion", "slack", "teams", "gmail", "claude"}));
        f.tap(sheet, QStringLiteral("jira")); // coming soon
        f.tap(sheet, QStringLiteral("slack"));
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"notion", "teams", "gmail", "claude", "jira"}));
        f.tap(sheet, QStringLiteral("claude"));
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"notion", "teams", "gmail", "jira"}));
        QCOMPARE(sheet->pillText(), QStringLiteral("4 pinned"));
        QVERIFY(sheet->tile(QStringLiteral("jira"))->isPinned());
        QVERIFY(!sheet->tile(QStringLiteral("claude"))->isPinned());
    }

    void unpinningAllKeepsThePickerEmptyUntilReset()
    {
        Fixture f;
        auto *sheet = f.open();
        for (const QString &id : kDefault)
            f.tap(sheet, id);
        // The store falls back to the default row; the picker keeps its own empty list.
        QCOMPARE(f.p().pinnedPlatformIds(), kDefault);
        QCOMPARE(sheet->pillText(), QStringLiteral("0 pinned"));
        QVERIFY(marked(sheet).isEmpty());
        f.tap(sheet, QStringLiteral("figma"));
        // Shows that the picker saves its own list. Had it added to the provider's, which had
        // fallen back to the default, there would be five ids here and not one.
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"figma"}));
        // Reset has to bring both sides together again, so the provider, the picker's list, the
        // pill and the marks are all checked.
        QTest::mouseClick(static_cast<QPushButton *>(sheet->resetButton()), Qt::LeftButton);
        QCOMPARE(f.p().pinnedPlatformIds(), kDefault);
        QCOMPARE(sheet->pinned(), kDefault);
        QCOMPARE(sheet->pillText(), QStringLiteral("4 pinned"));
        QCOMPARE(marked(sheet), kDefault);
    }

    void columnsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The rows sit on both sides of each step: 560 is the first width with four columns and
        // 880 the first with five.
        QTest::newRow("559") << 559 << 3;
        QTest::newRow("560") << 560 << 4;
        QTest::newRow("879") << 879 << 4;
        QTest::newRow("880") << 880 << 5;
    }
    void columnsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(ConnectorPickerSheet::columnsFor(width), columns);
        Fixture f(width);
        auto *sheet = f.open();
        // Polled, as the sheet may take the window's width only after it opens.
        QTRY_COMPARE(sheet->width(), width);
        QCOMPARE(sheet->columns(), columns);
        // The first row of the AI group holds exactly that many tiles.
        const int top = sheet->tile(QStringLiteral("chatgpt"))->y();
        int inRow = 0;
        // Each comparison adds 1 for a tile level with the first.
        for (const char *id : {"chatgpt", "claude", "gemini", "cursor"})
            inRow += sheet->tile(id)->y() == top;
        // The group has four tiles here: with three columns the last one wraps, giving 3, and with
        // five columns the row still holds only 4.
        QCOMPARE(inRow, std::min(columns, 4));
    }

    void sheetStaysWithinItsShareOfTheWindow()
    {
        Fixture f(400);
        // Made low before opening, so that the limit on the card's height is tested with little
        // room.
        f.window.resize(400, 300);
        auto *sheet = f.open();
        QTRY_COMPARE(sheet->height(), 300);
        QWidget *card = sheet->findChild<QWidget *>(QStringLiteral("dialogCard"));
        // A card not yet laid out could have height 0 and would meet the limit without proving
        // anything.
        QTRY_VERIFY(card->height() > 0);
        QVERIFY(card->height() <= int(300 * ConnectorPickerSheet::kMaxHeightShare));
        // The card stands on the sheet's bottom edge; both values count the last pixel row inside,
        // 299 for a height of 300.
        QCOMPARE(card->geometry().bottom(), sheet->rect().bottom());
    }

    void closeButtonCloses()
    {
        Fixture f;
        auto *sheet = f.open();
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy finished(sheet, &QDialog::finished);
        QWidget *close = sheet->closeButton();
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QCOMPARE(finished.count(), 1);
        // The sheet is still used after closing, so closing must hide it and not delete it on the
        // spot.
        QVERIFY(!sheet->isVisible());
    }
};

QTEST_MAIN(TestConnectorPicker)
#include "test_connector_picker.moc"
