#include "utils/idle_slices.h"
#include "utils/turn_slicer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <optional>

#include <qcoro/qcorotask.h>

class TestIdleSlices : public QObject
{
    Q_OBJECT

private:
    // How many turns the slices ran in, all of them together.
    static qsizetype distinctTurns(const QList<quint64> (&ranIn)[3])
    {
        QSet<quint64> turns;
        for (const QList<quint64> &slices : ranIn)
            for (quint64 t : slices)
                turns.insert(t);
        return turns.size();
    }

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
        QCOMPARE(distinctTurns(ranIn), 3 * kSlices);
    }

    // Loops of coroutines (the calendar's passes) that give the loop its
    // turn take one of their own each time, also beside each other and the
    // timers' slices, and none of them is left out.
    void turnSlicersTakeATurnEach()
    {
        quint64 turn = 0;
        const auto awake = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                                   [&turn] { ++turn; });
        constexpr int kSlices = 5;
        QList<quint64> ranIn[3];
        const auto loop = [&](int i) -> QCoro::Task<> {
            TurnSlicer slicer(0);
            co_await slicer.ownTurn();
            ranIn[i].append(turn);
            while (ranIn[i].size() < kSlices) {
                if (slicer.due())
                    co_await slicer.yield();
                ranIn[i].append(turn);
            }
        };
        // One takes the turn they start in; the others wait for their own.
        std::optional<QCoro::Task<>> loops[2];
        QTimer::singleShot(0, this, [&] {
            loops[0].emplace(loop(0));
            loops[1].emplace(loop(1));
        });
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (ranIn[2].size() < kSlices && IdleSlices::claim())
                ranIn[2].append(turn);
        });
        timer.start();
        QTRY_VERIFY(ranIn[0].size() == kSlices && ranIn[1].size() == kSlices && ranIn[2].size() == kSlices);
        disconnect(awake);
        QCOMPARE(distinctTurns(ranIn), 3 * kSlices);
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
