#include "platform/home_widget_service.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "theme/app_theme.h"
#include "utils/account_key.h"
#include "utils/app_paths.h"

#include <QAbstractEventDispatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// A widget host that notes each call made to it.
class NotingHomeWidget : public HomeWidgetService
{
public:
    explicit NotingHomeWidget(QStringList &calls)
        : _calls(calls)
    {
    }
    bool hasHost() const override { return true; }
    void updateSummary(const HomeWidgetSummary &) override { _calls.append(QStringLiteral("summary")); }
    std::optional<QString> consumeInitialQuickAddMode() override
    {
        _calls.append(QStringLiteral("launch mode"));
        return std::nullopt;
    }
    QStringList consumePendingQuickAdds() override
    {
        _calls.append(QStringLiteral("quick adds"));
        return {};
    }

private:
    QStringList &_calls;
};

} // namespace

class TestZarvoProvider : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    NoProtection _protection;
    int _storeSerial = 0;

    // A provider over its own fresh store; prepare() may fill the store first.
    std::unique_ptr<ZarvoProvider> makeProvider(const std::function<void(PreferenceStore &)> &prepare = {})
    {
        return providerOnStore(_dir.filePath(QStringLiteral("prefs-%1.json").arg(++_storeSerial)), _protection, prepare);
    }

    static void runInit(ZarvoProvider &provider)
    {
        provider.init();
        QTRY_VERIFY(provider.isInitialized());
    }

    // A provider whose steps after start-up wait for runAfterStart(), with
    // a widget host that notes its calls in `calls`.
    std::unique_ptr<ZarvoProvider> providerAwaitingAfterStart(QStringList &calls)
    {
        auto provider = makeProvider();
        provider->setDeferAfterStart(true);
        runInit(*provider);
        provider->homeWidget().setHomeWidgetForTests(std::make_unique<NotingHomeWidget>(calls));
        return provider;
    }

    // Which of the observable steps after start-up have run, in their order:
    // the widget's (quick adds, launch mode, summary), the briefing's check
    // (a fresh store has no briefing yet today), the inactivity timer.
    static QList<bool> stepsRun(ZarvoProvider &provider, const QStringList &calls)
    {
        const QStringList widget{QStringLiteral("quick adds"), QStringLiteral("launch mode"), QStringLiteral("summary")};
        QTimer *inactivity = provider.briefing().inactivityTimer();
        return {calls == widget, provider.briefing().showMorningBriefing(), inactivity && inactivity->isActive()};
    }

    // Turns of the loop, each one a turn, a bounded number.
    static void turnLoop(int turns)
    {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Start-up reads the token file from the app-support folder: keep it
        // in this test's own folder, with the key file instead of a keyring.
        AppPaths::setRootForTests(_dir.path());
        qputenv("ZARVO_KEYRING", "off");
    }

    void freshStartIsGuestOnFirstLaunch()
    {
        auto provider = makeProvider();
        QSignalSpy spy(provider.get(), &ZarvoProvider::changed);
        runInit(*provider);
        QVERIFY(spy.count() >= 1);
        QVERIFY(provider->needsLogin());
        QVERIFY(provider->isFirstLaunch());
        QCOMPARE(provider->locale(), AppLocale::en);
        QVERIFY(!provider->isDarkMode());
        QVERIFY(!provider->userEmail());
        QVERIFY(provider->expiryTimer() && provider->expiryTimer()->isActive());
        QVERIFY(provider->cycleResultsTimer() && provider->cycleResultsTimer()->isActive());
    }

    void storedSettingsAreLoaded()
    {
        AppTheme::isDark = false;
        auto provider = makeProvider([](PreferenceStore &store) {
            store.setString(QStringLiteral("zarvo_locale"), QStringLiteral("ko"));
            store.setBool(QStringLiteral("zarvo_theme_dark"), true);
            store.setBool(QStringLiteral("zarvo_developer_mode"), true);
            store.setBool(QStringLiteral("zarvo_briefing_enabled"), false);
            store.setBool(QStringLiteral("zarvo_calendar_on_right"), true);
            store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
        });
        runInit(*provider);
        QCOMPARE(provider->locale(), AppLocale::ko);
        QVERIFY(provider->isDarkMode());
        QVERIFY(AppTheme::isDark);
        QVERIFY(provider->developerMode());
        QVERIFY(!provider->briefingEnabled());
        QVERIFY(provider->calendarOnRight());
        QVERIFY(!provider->isFirstLaunch());
        QCOMPARE(provider->s().priorityUrgent(), QStringLiteral("긴급"));
        AppTheme::isDark = false;
    }

    void throttledNotifyCoalesces()
    {
        // A burst inside one turn of the event loop: the throttle, not the
        // speed of the machine, decides that it becomes one notification.
        auto provider = makeProvider();
        QSignalSpy spy(provider.get(), &ZarvoProvider::changed);
        for (int i = 0; i < 10; ++i)
            provider->_throttledNotify();
        QCOMPARE(spy.count(), 0);
        QVERIFY(provider->notifyPending());
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(!provider->notifyPending());
        // Nothing of the burst is left to fire later.
        QTest::qWait(ProviderTimings{}.notifyThrottleMs * 2);
        QCOMPARE(spy.count(), 1);
    }

    void directNotifyKeepsPendingThrottle()
    {
        auto provider = makeProvider();
        QSignalSpy spy(provider.get(), &ZarvoProvider::changed);
        provider->_throttledNotify();
        provider->notifyListeners();
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE(spy.count(), 2);
    }

    void darkModeToggleStoresAndMirrors()
    {
        auto provider = makeProvider();
        runInit(*provider);
        provider->toggleDarkMode();
        QVERIFY(provider->isDarkMode());
        QVERIFY(AppTheme::isDark);
        QVERIFY(provider->storage().loadThemeDark());
        provider->toggleDarkMode();
        QVERIFY(!provider->isDarkMode());
        QVERIFY(!AppTheme::isDark);
        QVERIFY(!provider->storage().loadThemeDark());
    }

    void completeFirstLaunchStoresChoice()
    {
        auto provider = makeProvider();
        runInit(*provider);
        QVERIFY(provider->isFirstLaunch());
        provider->completeFirstLaunch(AppLocale::ko);
        QCOMPARE(provider->locale(), AppLocale::ko);
        QVERIFY(!provider->isFirstLaunch());
        QCOMPARE(provider->storage().loadLocale(), AppLocale::ko);
        // Written through at once, so a crash right after keeps the choice.
        QVERIFY(!provider->storage().prefs().hasPendingWrite());
    }

    void quickAddRequestIsConsumedOnce()
    {
        auto provider = makeProvider();
        QSignalSpy spy(provider.get(), &ZarvoProvider::changed);
        provider->consumeQuickAddRequest();
        QCOMPARE(spy.count(), 0);
        provider->requestQuickAdd(QStringLiteral("structured"));
        provider->consumeQuickAddRequest();
        QVERIFY(!provider->quickAddRequest());
        QCOMPARE(spy.count(), 2);
    }

    void userKeyFollowsAccount()
    {
        auto provider = makeProvider();
        QCOMPARE(provider->_userKey(QStringLiteral("zarvo_pages")), QStringLiteral("zarvo_pages"));
        provider->setUserEmail(QString());
        QCOMPARE(provider->_userKey(QStringLiteral("zarvo_pages")), QStringLiteral("zarvo_pages"));
        provider->setUserEmail(QStringLiteral("kim@example.com"));
        QCOMPARE(provider->_userKey(QStringLiteral("zarvo_pages")),
                 QStringLiteral("zarvo_pages_u") + AccountKey::hashHex(QStringLiteral("kim@example.com")));
    }

    void legacyMigration_data()
    {
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<bool>("ownPagesExist");
        QTest::addColumn<bool>("expectCopy");
        QTest::newRow("first account copies") << QString() << false << true;
        QTest::newRow("same last user copies") << QStringLiteral("kim@example.com") << false << true;
        QTest::newRow("other last user skips") << QStringLiteral("lee@example.com") << false << false;
        QTest::newRow("own data kept") << QString() << true << true;
    }

    void legacyMigration()
    {
        QFETCH(QString, lastUser);
        QFETCH(bool, ownPagesExist);
        QFETCH(bool, expectCopy);
        const QString email = QStringLiteral("kim@example.com");
        const QString suffix = QStringLiteral("_u") + AccountKey::hashHex(email);
        auto provider = makeProvider([&](PreferenceStore &store) {
            store.setString(QStringLiteral("zarvo_pages"), QStringLiteral("[legacy pages]"));
            store.setStringList(QStringLiteral("zarvo_completed_raw_texts"), {QStringLiteral("done")});
            store.setString(QStringLiteral("zarvo_cycle_tasks"), QStringLiteral("[cycles]"));
            if (!lastUser.isEmpty())
                store.setString(QStringLiteral("zarvo_last_user"), lastUser);
            if (ownPagesExist)
                store.setString(QStringLiteral("zarvo_pages") + suffix, QStringLiteral("[own pages]"));
        });
        PreferenceStore &prefs = provider->storage().prefs();
        provider->setUserEmail(email);
        provider->_migrateFromLegacyKeys();

        QCOMPARE(prefs.getBool(QStringLiteral("zarvo_migrated_") + AccountKey::hashHex(email)), std::optional<bool>(true));
        if (!expectCopy) {
            QVERIFY(!prefs.contains(QStringLiteral("zarvo_pages") + suffix));
            QVERIFY(!prefs.contains(QStringLiteral("zarvo_completed_raw_texts") + suffix));
            return;
        }
        QCOMPARE(prefs.getString(QStringLiteral("zarvo_pages") + suffix),
                 std::optional<QString>(ownPagesExist ? QStringLiteral("[own pages]") : QStringLiteral("[legacy pages]")));
        QCOMPARE(prefs.getStringList(QStringLiteral("zarvo_completed_raw_texts") + suffix),
                 std::optional<QStringList>(QStringList{QStringLiteral("done")}));
        QCOMPARE(prefs.getString(QStringLiteral("zarvo_cycle_tasks") + suffix), std::optional<QString>(QStringLiteral("[cycles]")));
        QVERIFY(!prefs.contains(QStringLiteral("zarvo_calendar_events") + suffix));
        // The bare keys stay in place.
        QVERIFY(prefs.contains(QStringLiteral("zarvo_pages")));
    }

    void migrationRunsOncePerAccount()
    {
        const QString email = QStringLiteral("kim@example.com");
        const QString own = QStringLiteral("zarvo_pages_u") + AccountKey::hashHex(email);
        auto provider = makeProvider([](PreferenceStore &store) {
            store.setString(QStringLiteral("zarvo_pages"), QStringLiteral("[v1]"));
        });
        PreferenceStore &prefs = provider->storage().prefs();
        provider->setUserEmail(email);
        provider->_migrateFromLegacyKeys();
        prefs.remove(own);
        prefs.setString(QStringLiteral("zarvo_pages"), QStringLiteral("[v2]"));
        provider->_migrateFromLegacyKeys();
        QVERIFY(!prefs.contains(own));
    }

    void migrationWithoutAccountWritesNothing()
    {
        auto provider = makeProvider([](PreferenceStore &store) {
            store.setString(QStringLiteral("zarvo_pages"), QStringLiteral("[v1]"));
        });
        QVERIFY(provider->storage().prefs().waitForWrites());
        provider->_migrateFromLegacyKeys();
        QCOMPARE(provider->storage().prefs().hasPendingWrite(), false);
    }

    void disposeStopsTimersAndFlushes()
    {
        auto provider = makeProvider();
        runInit(*provider);
        provider->setLocale(AppLocale::ko);
        QVERIFY(provider->storage().prefs().hasPendingWrite());
        provider->dispose();
        QVERIFY(!provider->expiryTimer()->isActive());
        QVERIFY(!provider->cycleResultsTimer()->isActive());
        QVERIFY(!provider->storage().prefs().hasPendingWrite());
    }

    // The steps after start-up each take a turn of the loop of their own, in
    // their order, once: together they held a key typed at the first frame.
    void stepsAfterStartRunOnceInOrderInTurnsOfTheirOwn()
    {
        QStringList calls;
        auto provider = providerAwaitingAfterStart(calls);
        QVERIFY(provider->afterStartPending());
        QVERIFY(provider->briefing().briefingEnabled());
        QVERIFY(!provider->briefing().showMorningBriefing());

        // What has run, seen at the start of every turn of the loop.
        QList<QList<bool>> seen;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        const QMetaObject::Connection watch =
            connect(dispatcher, &QAbstractEventDispatcher::awake, provider.get(), [&] {
                const QList<bool> now = stepsRun(*provider, calls);
                if (seen.isEmpty() || seen.last() != now)
                    seen.append(now);
            });
        provider->runAfterStart();
        QVERIFY(!provider->afterStartPending());
        // Nothing runs in the caller's turn.
        QCOMPARE(stepsRun(*provider, calls), (QList<bool>{false, false, false}));

        QTRY_COMPARE(stepsRun(*provider, calls), (QList<bool>{true, true, true}));
        disconnect(watch);
        // Never a step before the step ahead of it, and not all in one turn.
        // (What a step shows can come a turn after it ran, on a loaded
        // machine beside the next step's: one step more per turn is not
        // asked of what the loop sees.)
        const QList<QList<bool>> order{{false, false, false}, {true, false, false}, {true, true, false},
                                       {true, true, true}};
        for (const QList<bool> &state : std::as_const(seen))
            QVERIFY2(order.contains(state), qPrintable(QStringLiteral("out of order: %1%2%3")
                                                           .arg(state.value(0))
                                                           .arg(state.value(1))
                                                           .arg(state.value(2))));
        QVERIFY(seen.size() >= 3);

        // Once: asking again, or turns later, runs nothing again.
        provider->runAfterStart();
        turnLoop(20);
        QCOMPARE(calls, (QStringList{QStringLiteral("quick adds"), QStringLiteral("launch mode"),
                                     QStringLiteral("summary")}));
    }

    void stepsAfterStartAreSkippedOnceDisposed_data()
    {
        QTest::addColumn<int>("stepsBefore");
        QTest::newRow("before the first") << 0;
        QTest::newRow("after the widget's") << 1;
        QTest::newRow("after the briefing's") << 2;
    }

    void stepsAfterStartAreSkippedOnceDisposed()
    {
        QFETCH(int, stepsBefore);
        QStringList calls;
        auto provider = providerAwaitingAfterStart(calls);
        provider->runAfterStart();
        // Disposed at the start of the turn after the steps before it ran.
        bool disposed = false;
        const auto disposeOnTime = [&] {
            if (!disposed && stepsRun(*provider, calls).count(true) == stepsBefore) {
                provider->dispose();
                disposed = true;
            }
        };
        disposeOnTime();
        const QMetaObject::Connection watch =
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, provider.get(), disposeOnTime);
        QTRY_VERIFY(disposed);
        turnLoop(20);
        disconnect(watch);
        QList<bool> expected{false, false, false};
        for (int i = 0; i < stepsBefore; ++i)
            expected[i] = true;
        QCOMPARE(stepsRun(*provider, calls), expected);
        QCOMPARE(calls.size(), stepsBefore > 0 ? 3 : 0);
    }

    void pausePathRecordsLastActiveAndFlushes()
    {
        auto provider = makeProvider();
        runInit(*provider);
        provider->setDeveloperMode(true);
        provider->onAppPaused();
        provider->saveAll();
        QVERIFY(provider->storage().loadLastActive().has_value());
        QVERIFY(!provider->storage().prefs().hasPendingWrite());
    }
    // Quitting while work is in flight: whatever a controller's end or a
    // process's end wakes still finds the store and every controller.
    void teardownKeepsTheStoreUntilTheControllersAreGone()
    {
        auto provider = makeProvider();
        ZarvoProvider *raw = provider.get();
        // A controller of its own whose end uses the store, as a coroutine
        // resumed by a member's destructor does.
        auto *late = new QObject(raw);
        bool storeThere = false;
        QObject::connect(late, &QObject::destroyed, [raw, &storeThere] {
            storeThere = raw->storage().isAttached();
        });
        // A child process still running at the end, whose "finished" wakes
        // code that uses other controllers.
        auto *child = new QProcess(raw);
        int controllersGoneAtExit = -1;
        int controllersGone = 0;
        for (QObject *c : raw->children())
            if (c != child && c != late)
                QObject::connect(c, &QObject::destroyed, [&controllersGone] { ++controllersGone; });
        QObject::connect(child, &QProcess::finished, [&] {
            controllersGoneAtExit = controllersGone;
            raw->memo().memoText();
        });
        child->start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child->waitForStarted());

        provider.reset();
        QVERIFY(storeThere);
        QCOMPARE(controllersGoneAtExit, 0);
    }
};

QTEST_GUILESS_MAIN(TestZarvoProvider)
#include "test_zarvo_provider.moc"
