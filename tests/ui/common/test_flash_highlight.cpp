/*
 * Drives a flash in real time through its active flag and counts how often it reports its end. A
 * change of the flag from false to true starts a run, and a run that reaches its end calls back
 * once. Starting needs a turn of the event loop, so the tests wait with QTRY macros. The last test
 * checks the strength and shift curves as plain functions of progress.
 */
#include "widgets/common/flash_highlight.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

class TestFlashHighlight : public QObject
{
    Q_OBJECT

private:
    // The full run plus 1500 ms of slack for a late start or a slow machine.
    static constexpr int kWait = FlashHighlight::kDurationMs + 1500;

    // The callback holds a reference to this, so a test declares its probe before the flash and it
    // is destroyed after it.
    struct Probe
    {
        int done = 0;
    };

    // The result has no parent; the caller must delete it.
    static FlashHighlight *make(bool active, Probe &probe)
    {
        return new FlashHighlight(new QLabel(QStringLiteral("task")), active, [&probe] { ++probe.done; },
                                  Qt::red, 10);
    }

private Q_SLOTS:
    void builtActiveFlashesOnceAfterTheFirstFrame()
    {
        Probe probe;
        std::unique_ptr<FlashHighlight> flash(make(true, probe));
        // Nothing before the first frame.
        QVERIFY(!flash->isFlashing());
        QTRY_VERIFY(flash->isFlashing());
        QTRY_COMPARE_WITH_TIMEOUT(probe.done, 1, kWait);
        QVERIFY(!flash->isFlashing());
        // Still active in a new configuration: no second flash.
        flash->setActive(true);
        // Time for a wrongly started second run to show itself.
        QTest::qWait(50);
        QVERIFY(!flash->isFlashing());
        QCOMPARE(probe.done, 1);
    }

    void activeTurningTrueFlashesAtOnce()
    {
        Probe probe;
        std::unique_ptr<FlashHighlight> flash(make(false, probe));
        QTest::qWait(20);
        QVERIFY(!flash->isFlashing());
        flash->setActive(true);
        QTRY_VERIFY(flash->isFlashing());
        QTRY_COMPARE_WITH_TIMEOUT(probe.done, 1, kWait);
    }

    void restartingTheFlagRestartsTheFlashAndReportsOnce()
    {
        Probe probe;
        std::unique_ptr<FlashHighlight> flash(make(false, probe));
        flash->setActive(true);
        // Well past the start, so the drop back to 0 can be told from normal progress.
        QTRY_VERIFY(flash->progress() > 0.3);
        // True again while flashing: nothing new.
        flash->setActive(true);
        const qreal before = flash->progress();
        QTRY_VERIFY(flash->progress() > before);
        // False lets it run; true again restarts from 0.
        flash->setActive(false);
        QVERIFY(flash->isFlashing());
        const qreal reached = flash->progress();
        flash->setActive(true);
        // Read with no event loop turn in between: setActive(true) itself must put progress back.
        QVERIFY(flash->progress() < reached);
        QCOMPARE(probe.done, 0);
        QTRY_COMPARE_WITH_TIMEOUT(probe.done, 1, kWait);
        // The run that was cut short must not report late, which would make the count 2.
        QTest::qWait(100);
        QCOMPARE(probe.done, 1);
    }

    // Deleted before the event loop turns, so the pending start must die with the object. The wait
    // outlasts a whole run, so a stray one would have reported.
    void removedBeforeTheFirstFrameNeverFlashes()
    {
        Probe probe;
        delete make(true, probe);
        QTest::qWait(FlashHighlight::kDurationMs + 200);
        QCOMPARE(probe.done, 0);
    }

    void removedMidFlashReportsNothing()
    {
        Probe probe;
        // QPointer does not own the flash, so the test deletes it by hand.
        QPointer<FlashHighlight> flash = make(true, probe);
        QTRY_VERIFY(flash->isFlashing());
        delete flash.data();
        QTest::qWait(FlashHighlight::kDurationMs + 200);
        QCOMPARE(probe.done, 0);
    }

    void look_data()
    {
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("strength");
        QTest::addColumn<qreal>("shift");
        QTest::newRow("idle at 0") << 0.0 << 0.0 << 0.0;
        QTest::newRow("idle at 1") << 1.0 << 0.0 << 0.0;
        QTest::newRow("peak") << 0.5 << 1.0 << 0.0;
        // Strength follows sin(pi * t): 1 at 0.5 and about 0.77 at 0.28, where the shift is
        // already 0.
        QTest::newRow("settled shift") << 0.28 << std::sin(M_PI * 0.28) << 0.0;
    }

    void look()
    {
        QFETCH(qreal, t);
        QFETCH(qreal, strength);
        QFETCH(qreal, shift);
        // An absolute tolerance, since QCOMPARE's relative one for doubles is of no use around 0,
        // and sin(pi) is not exactly 0.
        QVERIFY(qAbs(FlashHighlight::strength(t) - strength) < 1e-9);
        QVERIFY(qAbs(FlashHighlight::shift(t) - shift) < 1e-9);
        // Early in the flash the view starts almost 10 px to the left.
        QVERIFY(FlashHighlight::shift(0.001) > 9.5);
    }
};

QTEST_MAIN(TestFlashHighlight)
#include "test_flash_highlight.moc"
