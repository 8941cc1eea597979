#include "utils/idle_slices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

class TestIdleSlices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three slicers due in every turn: each turn runs one slice, and every
    // slicer still gets its turns.
    void oneSliceRunsInATurnAndNoSlicerStarves()
    {
        quint64 turn = 0;
        const auto awake = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                                   [&turn] { ++turn; });
        constexpr int kSlices = 5;
        QList<quint64> ranIn[3];
        QTimer timers[3];
        for (int i = 0; i < 3; ++i) {
            QTimer &timer = timers[i];
            timer.setSingleShot(true);
            timer.setInterval(0);
            connect(&timer, &QTimer::timeout, this, [&, i] {
                if (IdleSlices::claim())
                    ranIn[i].append(turn);
                if (ranIn[i].size() < kSlices)
                    timers[i].start();
            });
            timer.start();
        }
        QTRY_VERIFY(ranIn[0].size() == kSlices && ranIn[1].size() == kSlices && ranIn[2].size() == kSlices);
        disconnect(awake);
        QSet<quint64> turns;
        for (const QList<quint64> &slices : ranIn)
            for (quint64 t : slices)
                turns.insert(t);
        QCOMPARE(turns.size(), 3 * kSlices);
    }

    // Off the main thread nothing is held back.
    void otherThreadsAlwaysRun()
    {
        bool first = false;
        bool second = false;
        QThread *thread = QThread::create([&] {
            first = IdleSlices::claim();
            second = IdleSlices::claim();
        });
        thread->start();
        QVERIFY(thread->wait(10'000));
        delete thread;
        QVERIFY(first);
        QVERIFY(second);
    }
};

QTEST_MAIN(TestIdleSlices)
#include "test_idle_slices.moc"
