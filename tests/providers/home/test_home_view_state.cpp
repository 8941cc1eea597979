/*
 * Checks how the home screen's layout state is loaded, limited to its range, stored and announced.
 * Each test takes the HomeController from the provider of a fresh WorkspaceFixture, and most watch
 * the provider's changed signal to tell a real change from a call without effect. Stored values
 * come in through _loadLeftSidebarState(), so a test that seeds preferences has to call it before
 * reading the controller. The setters limit the value first and compare it afterwards, which
 * decides whether anything is written or announced.
 */
#include "workspace_fixture.h"

#include "providers/home/home_controller.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString kShow = QStringLiteral("zarvo_show_left_sidebar");
const QString kWidth = QStringLiteral("zarvo_left_sidebar_width");
} // namespace

// The layout state of the home screen that lives in the state object: the
// sidebar (stored), the narrow layout's tab, the memo pad's sorted view and
// the overview flag (not stored).
class TestHomeViewState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A missing value gives the default, a shown sidebar 252 wide. Widths are held between 190 and
    // 460, so 120 loads as 190 and 600 as 460, while 300.5 keeps its fraction.
    void sidebarLoads_data()
    {
        QTest::addColumn<QVariant>("storedShow");  // invalid: missing
        QTest::addColumn<QVariant>("storedWidth");
        QTest::addColumn<bool>("show");
        QTest::addColumn<double>("width");
        QTest::newRow("defaults") << QVariant() << QVariant() << true << 252.0;
        QTest::newRow("too narrow") << QVariant(false) << QVariant(120.0) << false << 190.0;
        QTest::newRow("too wide") << QVariant(true) << QVariant(600.0) << true << 460.0;
        QTest::newRow("in range") << QVariant(true) << QVariant(300.5) << true << 300.5;
        // A width stored as an integer is accepted like a double.
        QTest::newRow("an integer") << QVariant() << QVariant(qint64(320)) << true << 320.0;
        // Text under either key is ignored and the default is used.
        QTest::newRow("wrong kinds") << QVariant(QStringLiteral("no")) << QVariant(QStringLiteral("wide")) << true << 252.0;
    }

    void sidebarLoads()
    {
        QFETCH(QVariant, storedShow);
        QFETCH(QVariant, storedWidth);
        QFETCH(bool, show);
        QFETCH(double, width);
        // Each value is written with the setter of its own type, because the stored kind is part
        // of what is tested. An invalid QVariant writes nothing. The callback fills the store
        // ahead of the load below.
        WorkspaceFixture f({QString()}, [&](PreferenceStore &prefs) {
            if (storedShow.typeId() == QMetaType::Bool)
                prefs.setBool(kShow, storedShow.toBool());
            else if (storedShow.isValid())
                prefs.setString(kShow, storedShow.toString());
            if (storedWidth.typeId() == QMetaType::Double)
                prefs.setDouble(kWidth, storedWidth.toDouble());
            else if (storedWidth.typeId() == QMetaType::LongLong)
                prefs.setInt(kWidth, storedWidth.toLongLong());
            else if (storedWidth.isValid())
                prefs.setString(kWidth, storedWidth.toString());
        });
        // Watches from before the load, which has to set the values without a changed signal.
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        f.p()._loadLeftSidebarState();
        HomeController &home = f.p().home();
        QCOMPARE(home.showLeftSidebar(), show);
        QCOMPARE(home.leftSidebarWidth(), width);
        QVERIFY(spy.isEmpty());
        // A value out of range is corrected in memory only.
        if (storedWidth.typeId() == QMetaType::Double)
            QCOMPARE(f.prefs().getDouble(kWidth), std::optional<double>(storedWidth.toDouble()));
    }

    // The last column covers both effects, the signal and the write. For 10 the width becomes 190,
    // which differs from the starting 252, so it is stored.
    void setSidebarWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("stored");
        QTest::newRow("inside") << 300.0 << 300.0 << true;
        QTest::newRow("below") << 10.0 << 190.0 << true;
        QTest::newRow("above") << 999.0 << 460.0 << true;
        // 252 is already in place, so nothing is announced or written.
        QTest::newRow("same") << 252.0 << 252.0 << false;
    }

    void setSidebarWidth()
    {
        QFETCH(double, width);
        QFETCH(double, after);
        QFETCH(bool, stored);
        WorkspaceFixture f;
        f.p()._loadLeftSidebarState();
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        f.p().home().setLeftSidebarWidth(width);
        QCOMPARE(f.p().home().leftSidebarWidth(), after);
        QCOMPARE(!spy.isEmpty(), stored);
        // The preference is missing at the start, so its mere presence shows that a write took
        // place.
        QCOMPARE(f.prefs().getDouble(kWidth).has_value(), stored);
    }

    // With the width at its lower bound, 180 and 100 both become 190 again, so dragging on causes
    // no further change.
    void dragPastTheBoundStoresOnce()
    {
        WorkspaceFixture f;
        HomeController &home = f.p().home();
        home.setLeftSidebarWidth(190);
        // Created after the move to 190, so that this first, real change is not counted.
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        home.setLeftSidebarWidth(180);
        home.setLeftSidebarWidth(100);
        QVERIFY(spy.isEmpty());
    }

    // The collapsed sidebar is stored but the chosen tab is not: the second provider starts hidden
    // and on tab 0.
    void collapsingSurvivesARestart()
    {
        WorkspaceFixture f;
        f.p().home().toggleLeftSidebar();
        f.p().home().setLeftSidebarTab(2);
        // A setter may return before its write is on disk, and the second store reads the same
        // file.
        QVERIFY(f.prefs().waitForWrites());
        // A new state object over the same preference file.
        auto store = std::make_unique<PreferenceStore>(f.prefs().filePath());
        QVERIFY(store->load());
        auto storage = std::make_unique<StorageService>();
        // The service takes over the store but gets only the address of the protection object, so
        // the fixture must outlive the second provider. It does, being declared first.
        storage->initWith(std::move(store), &f.protection);
        ZarvoProvider again;
        again.setStorageForTests(std::move(storage));
        again._loadLeftSidebarState();
        QVERIFY(!again.home().showLeftSidebar());
        QCOMPARE(again.home().leftSidebarTab(), 0);
    }

    void sameTabDoesNotNotify_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("narrow tab") << "mobile";
        QTest::newRow("sidebar tab") << "sidebar";
    }

    void sameTabDoesNotNotify()
    {
        QFETCH(QString, which);
        WorkspaceFixture f;
        HomeController &home = f.p().home();
        // These two helpers hide which tab a row is about, so both go through the same steps: 0 is
        // the starting value and silent, 3 notifies once, and 3 again is silent.
        const auto set = [&](int tab) {
            if (which == QLatin1String("mobile"))
                home.setMobileTab(tab);
            else
                home.setLeftSidebarTab(tab);
        };
        const auto get = [&] { return which == QLatin1String("mobile") ? home.mobileTab() : home.leftSidebarTab(); };
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        set(0);
        QVERIFY(spy.isEmpty());
        set(3);
        QCOMPARE(get(), 3);
        QCOMPARE(spy.size(), 1);
        set(3);
        QCOMPARE(spy.size(), 1);
    }

    void sortedViewFlag()
    {
        // One flag for every memo pad: off at start, each toggle notifies.
        WorkspaceFixture f;
        HomeController &home = f.p().home();
        QVERIFY(!home.sortedView());
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        home.toggleSortedView();
        QVERIFY(home.sortedView());
        home.toggleSortedView();
        QVERIFY(!home.sortedView());
        QCOMPARE(spy.size(), 2);
    }

    // Closing an overview that is not open does nothing. Opening and closing it afterwards give
    // one signal each, hence two.
    void overviewFlag()
    {
        WorkspaceFixture f;
        HomeController &home = f.p().home();
        QSignalSpy spy(f.provider.get(), &ZarvoProvider::changed);
        home.closeWorkspaceOverview();
        QVERIFY(spy.isEmpty());
        home.toggleWorkspaceOverview();
        QVERIFY(home.showWorkspaceOverview());
        // Opening the overview is not the all-projects view.
        QVERIFY(!f.memo().allProjectsMode());
        home.closeWorkspaceOverview();
        QVERIFY(!home.showWorkspaceOverview());
        QCOMPARE(spy.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestHomeViewState)
#include "test_home_view_state.moc"
