/*
 * Checks when the onboarding tour opens by itself, what finishing it stores, and how its named
 * keys are kept. Each test builds a provider on a preference file in its own temporary directory,
 * so nothing stored by one test reaches another. The clock is replaced for the whole process by a
 * fixed moment, and stored open times are written relative to it. The automatic check is called
 * twice in one run, because its answer depends on the stored values and also on whether it has
 * already been made.
 */
#include "test_helpers.h"

#include "providers/home/home_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/clock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-05-20T09:00:00Z"), Qt::ISODate);
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr qint64 kDay = 86'400'000;
} // namespace

class TestOnboardingController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too, so the 40-day jump at the end of automaticCheck is undone
    // before the next row.
    void init()
    {
        Clock::setSource([] { return kNow; });
    }
    void cleanup() { Clock::setSource({}); }

    void automaticCheck_data()
    {
        QTest::addColumn<bool>("hasDone");
        QTest::addColumn<qint64>("lastOpenAgoMs"); // -1: no stored open time
        QTest::addColumn<bool>("shows");
        QTest::newRow("fresh profile") << false << qint64(-1) << true;
        QTest::newRow("never done, opened yesterday") << false << kDay << true;
        QTest::newRow("done, six days ago") << true << 6 * kDay << false;
        // The limit is inclusive: 604,800,000 ms since the last open shows the tour again,
        // 604,740,000 ms does not.
        QTest::newRow("done, a minute short of seven days") << true << 7 * kDay - 60'000 << false;
        QTest::newRow("done, seven days ago") << true << 7 * kDay << true;
        QTest::newRow("done, thirty days ago") << true << 30 * kDay << true;
        QTest::newRow("done, no stored open time") << true << qint64(-1) << false;
    }

    void automaticCheck()
    {
        QFETCH(bool, hasDone);
        QFETCH(qint64, lastOpenAgoMs);
        QFETCH(bool, shows);
        QTemporaryDir dir;
        NoProtection protection;
        auto p = providerOnStore(dir.filePath(QStringLiteral("prefs.json")), protection, [&](PreferenceStore &store) {
            if (hasDone)
                store.setBool(QStringLiteral("zarvo_onboarding_done"), true);
            // With -1 the key stays absent, which is a different case from a stored zero.
            if (lastOpenAgoMs >= 0)
                store.setInt(QStringLiteral("zarvo_last_open_ms"), kNow.toMSecsSinceEpoch() - lastOpenAgoMs);
        });
        OnboardingController &o = OnboardingController::of(*p);
        // Attached after the provider is built, so signals from its construction are not counted.
        QSignalSpy changed(p.get(), &ZarvoProvider::changed);
        o.maybeStartOnboarding();
        QCOMPARE(o.onboardingActive(), shows);
        // Either way: the layers waiting for the decision hear of it.
        QCOMPARE(changed.size(), 1);
        // The stored open time becomes now in every case.
        QCOMPARE(p->storage().prefs().getInt(QStringLiteral("zarvo_last_open_ms")), kNow.toMSecsSinceEpoch());

        // Once per run, however often the home screen asks.
        if (shows)
            o.finishOnboarding();
        // The open time stored above is now 40 days old and every row has its done mark, so the
        // stored values alone would call for the tour. Staying closed proves the once-per-run
        // rule.
        Clock::setSource([] { return kNow.addDays(40); });
        o.maybeStartOnboarding();
        QVERIFY(!o.onboardingActive());
    }

    void finishStoresDoneAndReplayClosesSettings()
    {
        QTemporaryDir dir;
        NoProtection protection;
        auto p = providerOnStore(dir.filePath(QStringLiteral("prefs.json")), protection);
        OnboardingController &o = OnboardingController::of(*p);
        p->home().setShowSettings(true);
        o.startOnboarding();
        QVERIFY(o.onboardingActive());
        QVERIFY(!p->home().showSettings());
        // Starting leaves the key absent. A tour that is cut short therefore still counts as never
        // done at the next launch.
        QVERIFY(!p->storage().prefs().getBool(QStringLiteral("zarvo_onboarding_done")).has_value());
        o.finishOnboarding();
        QVERIFY(!o.onboardingActive());
        QCOMPARE(p->storage().prefs().getBool(QStringLiteral("zarvo_onboarding_done")), std::optional<bool>(true));
    }

    void keyRegistryKeepsOneEntryPerName()
    {
        QTemporaryDir dir;
        NoProtection protection;
        auto p = providerOnStore(dir.filePath(QStringLiteral("prefs.json")), protection);
        QObject target;
        // The lookup returns a reference that can be assigned to. The controller is fetched anew
        // on each line, so the entry must live in the provider's one controller.
        OnboardingController::of(*p).onboardingKey(QStringLiteral("memoInput")) = &target;
        QCOMPARE(OnboardingController::of(*p).onboardingKey(QStringLiteral("memoInput")).data(), &target);
        // An unknown name gives a null entry, not a failure.
        QVERIFY(OnboardingController::of(*p).onboardingKey(QStringLiteral("chatBar")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestOnboardingController)
#include "test_onboarding_controller.moc"
